"""GNOME's compositor for the piece: Debian's mutter, nested in an X server, on a session bus of
its own. Its one monitor is a dummy one of the X server's screen size (MUTTER_DEBUG_DUMMY_MODE_SPECS)
at a scale (MUTTER_DEBUG_DUMMY_MONITOR_SCALES), shown as an X window of that many pixels: the
picture is read back from that window, and keys typed into it reach the Wayland client that has
the keyboard (xvfb.XServer). A fractional scale needs mutter's experimental feature
"scale-monitor-framebuffer", set in a settings file of its own (GLib's keyfile back end), so that
nobody's desktop settings are read or written."""

import os
import subprocess
import tempfile

from compositor import Compositor

SOCKET = "tessaloom-mutter"
# What mutter says of a surface whose window geometry it cannot use, in its log.
INVALID_GEOMETRY = "Invalid window geometry"


class Mutter(Compositor):
    """mutter nested on x_server (an xvfb.XServer), its monitor the whole of that server's screen
    at `scale`. Its socket's folder is made in runtime_parent (the system's temporary folder
    unless told). A context manager; close() stops it, its bus with it, and removes that folder."""

    NAME = "mutter"

    def __init__(self, x_server, scale=1, runtime_parent=None):
        self.x_server, self.scale, self.socket = x_server, scale, SOCKET
        self.runtime = tempfile.mkdtemp(prefix="tessaloom-mutter-", dir=runtime_parent)
        self.log_path = os.path.join(self.runtime, "mutter.log")
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime,
                           XDG_CONFIG_HOME=os.path.join(self.runtime, "config"), GSETTINGS_BACKEND="keyfile",
                           DISPLAY=x_server.name,
                           MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{x_server.width}x{x_server.height}",
                           MUTTER_DEBUG_DUMMY_MONITOR_SCALES=f"{scale:g}")
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE"):
            environment.pop(name, None)
        if scale != int(scale):
            subprocess.run(["gsettings", "set", "org.gnome.mutter", "experimental-features",
                            "['scale-monitor-framebuffer']"], env=environment, check=True, capture_output=True)
        # dbus-run-session ends the bus when mutter ends; the three are one process group, ended
        # together by close().
        command = ["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                   f"--wayland-display={SOCKET}"]
        self._start(command, environment, start_new_session=True)
        try:
            self._wait_until(lambda: os.path.exists(os.path.join(self.runtime, SOCKET))
                             and x_server.mapped_window() is not None)
        except BaseException:
            self.close()
            raise

    def output_rgb(self):
        """The monitor's picture as RGB bytes, top row first."""
        return self.x_server.window_rgb()

    def press_key(self, process, key="Escape", timeout=20.0):
        """Holds key in the monitor's window until process ends; the time of the last press."""
        return self.x_server.hold_key(process, key, timeout)

    def _signal(self, number):
        os.killpg(self.process.pid, number)  # mutter and its bus with it
