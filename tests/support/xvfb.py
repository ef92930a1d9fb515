"""Private X servers with screens of other sizes than the test X server's 1920x1080: a monitor
of 1440p, 4K or 16:10 as a viewer's desktop has it, for the piece's window or for a nested
Wayland compositor's."""

import os
import select
import subprocess
import time

import piece


class XServer:
    """An Xvfb with one screen of width x height at depth 24; its output offers that size alone,
    so a full-screen window cannot switch the monitor to another mode, unless extra_modes adds
    sizes (a monitor that also offers 1920x1080). A context manager; close() stops it."""

    def __init__(self, width, height, extra_modes=()):
        self.width, self.height = width, height
        read, write = os.pipe()
        try:
            # -noreset: a server that resets when its last client leaves refuses the next one
            # while it does.
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write)
        try:
            self.name = ":" + _read_line(read, timeout=15.0, what="Xvfb's display number")
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read)
        self.screen = piece.Screen(self.name)
        self.modes = [piece.ScreenMode(self.screen, size) for size in extra_modes]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def environment(self, base=None):
        """base (the test's own environment by default) with DISPLAY naming this server."""
        return dict(os.environ if base is None else base, DISPLAY=self.name)

    def kill(self):
        """The server gone at once, as a session's when it ends: its clients' connections closed
        by the system. The test's own connection goes first."""
        self.screen.close()
        self.screen = None
        self.process.kill()
        self.process.wait()

    def close(self):
        if getattr(self, "screen", None) is not None:
            self.screen.close()
            self.screen = None
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"no {what} within {timeout:.0f} s")
        chunk = os.read(fd, 64)
        if not chunk:
            raise RuntimeError(f"no {what}: the server ended")
        text += chunk
    return text.decode().strip()
