"""The wlroots compositors' side of the piece: Debian's sway, headless (wlroots' headless back end
and its CPU renderer), its one output given a mode and a scale with swaymsg, its picture read back
with grim and keys typed with wtype, which makes a virtual keyboard of its own each time.

sway refuses to run as root. Run by root (the test command in CI), it runs as the system's
"nobody" account, which every Debian system has, with a runtime folder of its own owned by that
account: nothing is added to the machine and nothing is left behind. The piece and the tools
stay the caller's user; root reaches the folder and its sockets whatever their owner."""

import glob
import json
import os
import pwd
import subprocess
import tempfile
import time

from compositor import Compositor

OUTPUT = "HEADLESS-1"
CONFIG = """\
default_border none
default_floating_border none
xwayland disable
"""


def unprivileged_ids():
    """The user and group sway runs as: nobody's when run by root, else the caller's own."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    nobody = pwd.getpwnam("nobody")
    return nobody.pw_uid, nobody.pw_gid


class Sway(Compositor):
    """sway headless with its output of `size` pixels at `scale`. Its runtime folder is made in
    runtime_parent (the system's temporary folder unless told), which that user must be able to
    pass through. A context manager; close() stops it and removes that folder."""

    NAME = "sway"

    def __init__(self, size=(1920, 1080), scale=1, runtime_parent=None):
        self.size, self.scale = size, scale
        uid, gid = unprivileged_ids()
        self.runtime = tempfile.mkdtemp(prefix="tessaloom-sway-", dir=runtime_parent)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(CONFIG)
        os.chown(self.runtime, uid, gid)
        self.log_path = os.path.join(self.runtime, "sway.log")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
                       "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
                       "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        command = ["sway", "-c", config]
        if os.geteuid() == 0:
            # setpriv becomes sway (exec), so this process is sway itself.
            command = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", *command]
        self._start(command, environment)
        try:
            self._wait_until(self._sockets_made)
            width, height = size
            self.message("output", OUTPUT, "mode", f"{width}x{height}", "scale", f"{scale:g}")
            self._wait_for_output()
        except BaseException:
            self.close()
            raise

    def _sockets_made(self):
        sockets = [path for path in glob.glob(os.path.join(self.runtime, "wayland-*")) if not path.endswith(".lock")]
        ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        if sockets and ipc:
            self.socket, self.ipc = os.path.basename(sockets[0]), ipc[0]
        return bool(sockets and ipc)

    def _wait_for_output(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            outputs = json.loads(self.message("-t", "get_outputs", "-r"))
            mode = [o for o in outputs if o["name"] == OUTPUT][0]["current_mode"]
            if (mode["width"], mode["height"]) == self.size:
                return
            time.sleep(0.05)
        raise RuntimeError(f"sway's output never took {self.size}:\n{self.log()}")

    def message(self, *arguments):
        """swaymsg's answer to arguments, on this sway's socket."""
        return subprocess.run(["swaymsg", "-s", self.ipc, *arguments], check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def _tool_environment(self):
        environment = dict(os.environ, **self.client_environment())
        environment.pop("DISPLAY", None)
        return environment

    def output_rgb(self):
        """The output's picture, read back with grim, as RGB bytes, top row first."""
        ppm = subprocess.run(["grim", "-o", OUTPUT, "-t", "ppm", "-"], env=self._tool_environment(),
                             check=True, capture_output=True, timeout=60).stdout
        return read_ppm(ppm)[2]

    def press_key(self, process, key="Escape", timeout=20.0):
        """Types key until process ends or timeout seconds have passed; returns the
        time.monotonic() at which the last key, the one it ended on, reached the compositor.
        Each wtype is a new virtual keyboard, which the client must have bound before a key of it
        counts, so it waits 1.5 s first; and it sends its key's press and release together, as
        it ends."""
        deadline = time.monotonic() + timeout
        last = None
        while process.poll() is None and time.monotonic() < deadline:
            subprocess.run(["wtype", "-s", "1500", "-P", key, "-s", "300", "-p", key], env=self._tool_environment(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            last = time.monotonic()
            try:
                process.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
        return last


def read_ppm(data):
    """A binary PPM's width, height and RGB bytes (maximum 255, no comments)."""
    fields, start = [], 0
    while len(fields) < 4:
        while data[start:start + 1].isspace():
            start += 1
        end = start
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[start:end])
        start = end
    magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maximum != 255:
        raise ValueError(f"not an 8-bit binary PPM: {fields}")
    pixels = data[start + 1:start + 1 + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise ValueError(f"a PPM of {width}x{height} with {len(pixels)} bytes of pixels")
    return width, height, pixels
