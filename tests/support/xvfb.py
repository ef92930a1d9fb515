"""Private X servers with screens of other sizes than the test X server's 1920x1080: a monitor
of 1440p, 4K or 16:10 as a viewer's desktop has it, for the piece's window or for a nested
Wayland compositor's. A nested compositor (weston.py, mutter.py) shows its output as an X window
of the output's size, and keys typed into that window reach the Wayland client with the keyboard."""

import os
import select
import subprocess
import time

from Xlib import X

import frames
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

    def mapped_window(self):
        """The first mapped top-level window (a nested compositor's output), or None."""
        for child in self.screen.root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable:
                    return child
            except Exception:  # a window may vanish while the tree is read
                continue
        return None

    def window_rgb(self):
        """The mapped window's picture as RGB bytes, top row first."""
        window = self.mapped_window()
        geometry = window.get_geometry()
        return frames.window_rgb(window, geometry.width, geometry.height)

    def hold_key(self, process, key="Escape", timeout=20.0):
        """Presses key, holding it a second and a half each time, until process ends or timeout
        seconds have passed; returns the time.monotonic() of the last press, the one it ended
        on. A nested compositor gives its seat the keyboard once the pointer has come into its
        window, so the pointer goes there first; and a client sees a key go down only if it has
        the keyboard when it does, which a window just mapped may not yet."""
        environment = self.environment()
        subprocess.run(["xdotool", "mousemove", "10", "10"], check=True, env=environment)
        deadline = time.monotonic() + timeout
        last = None
        while process.poll() is None and time.monotonic() < deadline:
            subprocess.run(["xdotool", "keydown", key], check=True, env=environment)
            last = time.monotonic()
            try:
                process.wait(timeout=1.5)
            except subprocess.TimeoutExpired:
                pass
            finally:
                subprocess.run(["xdotool", "keyup", key], check=True, env=environment)
        return last

    def close(self):
        if getattr(self, "screen", None) is not None:
            self.screen.close()
            self.screen = None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                # Seen once, on Debian 13 under AddressSanitizer's load, after weston on it was
                # killed: a server of the test's own must not outlive it, nor fail a test that held.
                self.process.kill()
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
