"""A real Wayland desktop for the piece: Debian's weston, with its X11 back end nested in an X
server. Its one output is an X window of the output's size, so the compositor's picture is read
back from that window, and keys typed into it reach the Wayland client that has the keyboard;
its input devices are the X server's, so it has a seat. Its headless back end has no input
device and so no seat at all: a compositor a Wayland client must start on without a keyboard.

weston's options changed between Debian 12's weston 10 and Debian 13's weston 14; the version
installed decides which are given. It is this machine's weston, or that of another system's root
(Debian 11's weston 9), run there through chroot: the root must have the X server's socket folder
and the runtime folder at the same paths as here."""

import os
import re
import shutil
import subprocess
import tempfile

from compositor import Compositor


SOCKET = "tessaloom-wayland"


def in_root(root, command, environment):
    """command run in the system at root (None: this one) with environment alone there."""
    if root is None:
        return command, environment
    variables = [f"{name}={value}" for name, value in environment.items() if name in ROOT_VARIABLES]
    return ["chroot", root, "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", *variables, *command], None


# What a compositor or client in another root is given of the environment.
ROOT_VARIABLES = {"DISPLAY", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}


def version(root=None):
    """The major version of the weston installed here, or in the system at root."""
    command, _ = in_root(root, ["weston", "--version"], {})
    text = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return int(re.search(r"weston (\d+)\.", text).group(1))


class Weston(Compositor):
    """weston on x_server (an xvfb.XServer), its output the whole of that server's screen at
    `scale`, or, with x_server None, headless with an output of headless_size. Its socket's folder
    is made in runtime_parent (the system's temporary folder unless told). A context manager;
    close() stops it and removes that folder. root: the folder of another system whose weston is
    run (None: this machine's)."""

    NAME = "weston"

    def __init__(self, x_server=None, scale=1, headless_size=(1920, 1080), runtime_parent=None, root=None):
        self.x_server, self.scale, self.socket, self.root = x_server, scale, SOCKET, root
        # The socket's folder, as a session's XDG_RUNTIME_DIR: private to its user.
        self.runtime = tempfile.mkdtemp(prefix="tessaloom-weston-", dir=runtime_parent)
        self.log_path = os.path.join(self.runtime, "weston.log")
        command = ["weston", f"--socket={SOCKET}", "--no-config", "--idle-time=0", *self._options(headless_size)]
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        environment.pop("WAYLAND_DISPLAY", None)
        if x_server is not None:
            environment["DISPLAY"] = x_server.name
        self._start(*in_root(root, command, environment))
        try:
            self._wait_until(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)) and (
                self.x_server is None or self.output_window() is not None))
        except BaseException:
            self.close()
            raise

    def _options(self, headless_size):
        # Renderers were chosen with --use-pixman and --use-gl before weston 14, now deprecated
        # aliases of --renderer.
        major = version(self.root)
        renderer = "--use-{}" if major < 14 else "--renderer={}"
        if self.x_server is None:
            # Read back with weston-screenshooter, which --debug allows, through the GL renderer
            # (Mesa's llvmpipe): the screenshooter's picture of the pixman renderer's output
            # shows the piece's clear grey as transparent black.
            # With no seat no window ever has the focus, and weston 14's desktop shell keeps its
            # panel over a full-screen window without it; its kiosk shell shows each window
            # full-screen with nothing over it. weston 10's desktop shell shows the window whole,
            # and its kiosk shell shows nothing of a window without a seat.
            width, height = headless_size
            shell = [] if major < 14 else ["--shell=kiosk-shell.so"]
            return ["--backend=headless-backend.so", f"--width={width}", f"--height={height}",
                    renderer.format("gl"), "--debug", *shell]
        # The output's size in its own units: the X window is scale times as large.
        width, height = self.x_server.width // self.scale, self.x_server.height // self.scale
        # The CPU renderer: the output's pixels are the client's, copied.
        return ["--backend=x11-backend.so", f"--width={width}", f"--height={height}",
                f"--scale={self.scale}", renderer.format("pixman")]

    def output_window(self):
        """The X window that shows the output, once it is mapped."""
        return self.x_server.mapped_window()

    def output_rgb(self):
        """The output's picture as RGB bytes, top row first."""
        return self.x_server.window_rgb()

    def screenshot_rgb(self):
        """The output's picture, read back through weston-screenshooter, as RGB bytes."""
        # In the runtime folder, which a root shares at the same path.
        folder = tempfile.mkdtemp(prefix="tessaloom-screenshot-", dir=os.path.dirname(self.runtime))
        try:
            command, environment = in_root(self.root, ["sh", "-c", 'cd "$0" && exec weston-screenshooter', folder],
                                           self._client_process_environment())
            subprocess.run(command, env=environment, check=True, capture_output=True, timeout=60)
            (name,) = os.listdir(folder)
            return subprocess.run(["/usr/bin/convert", os.path.join(folder, name), "-alpha", "off",
                                   "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def _client_process_environment(self):
        environment = dict(os.environ, **self.client_environment())
        environment.pop("DISPLAY", None)
        return environment

    def press_key(self, process, key="Escape", timeout=20.0):
        """Holds key in the output's window until process ends (xvfb.XServer.hold_key)."""
        return self.x_server.hold_key(process, key, timeout)
