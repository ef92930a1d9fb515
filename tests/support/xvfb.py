"""The tests' X servers: each started one way, by XServer (the test command's own, of the piece's
size, and private ones with screens of other sizes, a monitor of 1440p, 4K or 16:10 as a viewer's
desktop has it), and read and driven through Screen: its windows, pixels and input. A nested
Wayland compositor (weston.py, mutter.py) shows its output as an X window of the output's size,
and keys typed into that window reach the Wayland client with the keyboard.

    XServer(width, height, extra_modes)  an Xvfb of its own; .screen, .name, kill(), close()
    Screen(name)                         the test X server's screen, or that of the one named
    ScreenMode(screen, size)             a smaller mode added beside the screen's own
    small_screen(test)                   the test X server switched to 1280x720 for one test

As a program, for a shell script:
    xvfb.py serve WIDTH HEIGHT
        starts an XServer, prints its display name (DISPLAY) on a line, and stops it at SIGTERM
        or SIGINT
"""

import os
import select
import signal
import subprocess
import sys
import time

from Xlib import X, display as xdisplay
from Xlib.ext import randr
from Xlib.protocol import event as xevent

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
        self.screen = Screen(self.name)
        self.modes = [ScreenMode(self.screen, size) for size in extra_modes]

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


class Screen:
    """An X server's screen: windows, pixels and input. The test X server's, or that of the
    server named (":5")."""

    def __init__(self, name=None):
        self.display = xdisplay.Display(name)
        self.root = self.display.screen().root
        self.environment = dict(os.environ, DISPLAY=self.display.get_display_name())

    def close(self):
        self.display.close()

    def find_window(self, title=piece.TITLE, timeout=15.0, process=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self._window_named(self.root, title)
            if window is not None and window.get_attributes().map_state == X.IsViewable:
                return window
            if process is not None and process.poll() is not None:
                return None
            time.sleep(0.05)
        return None

    def watch_windows(self):
        """From now on, notes each window mapped on the screen, for window_appeared; what was
        noted before (an earlier piece's window) is forgotten."""
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        while self.display.pending_events():
            self.display.next_event()

    def window_appeared(self, process, title=piece.TITLE, timeout=15.0):
        """Whether a window named `title` was mapped since watch_windows, waiting until one is
        or `process` ends. One that came and went between two looks counts (a piece that fails
        at once lives for a moment, less than a look's interval on a loaded machine), as does
        one gone before its name could be read: only the piece opens windows on this screen."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ended = process.poll() is not None
            self.display.sync()  # every event the server made so far is in the queue after this
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != X.MapNotify:
                    continue
                try:
                    name = event.window.get_wm_name()
                except Exception:  # destroyed already
                    name = None
                if name in (title, None):
                    return True
            if ended:
                return False
            time.sleep(0.02)
        return False

    def _window_named(self, window, title):
        for child in window.query_tree().children:
            try:
                if child.get_wm_name() == title:
                    return child
                found = self._window_named(child, title)
            except Exception:  # a window may vanish while the tree is walked
                continue
            if found is not None:
                return found
        return None

    def screenshot(self):
        return frames.Picture(self.root.get_image(0, 0, piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT, X.ZPixmap, 0xFFFFFFFF).data)

    def wait_for_picture(self, predicate, timeout=15.0):
        """Screenshots until predicate(picture) holds; returns the last picture either way."""
        deadline = time.monotonic() + timeout
        picture = self.screenshot()
        while not predicate(picture) and time.monotonic() < deadline:
            time.sleep(0.1)
            picture = self.screenshot()
        return picture

    def hold_key(self, key="Escape", seconds=0.3, process=None):
        """Holds key down for seconds, or, given a process, until it ends (at most 10 s).
        A press and release within one frame would never be seen by a per-frame key poll, and
        while the piece loads it reads no events at all."""
        subprocess.run(["xdotool", "keydown", key], check=True, env=self.environment)
        try:
            if process is None:
                time.sleep(seconds)
            else:
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
        finally:
            subprocess.run(["xdotool", "keyup", key], check=True, env=self.environment)

    def cursor_opaque_pixels(self):
        """How many pixels of the pointer's image the server draws now. Screen grabs never
        include the pointer; XFixes hands out the image itself."""
        self.display.xfixes_query_version()  # XFixes answers nothing before its version is agreed
        image = self.display.xfixes_get_cursor_image(self.root)
        return sum(1 for argb in image.cursor_image if argb >> 24)

    def request_close(self, window):
        """What a window manager sends for the close button: WM_PROTOCOLS / WM_DELETE_WINDOW."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()


class ScreenMode:
    """The first output's current mode, and a smaller mode (1280x720 unless told) added beside
    the screen's own, which a full-screen window may switch to."""

    def __init__(self, screen, size=(1280, 720)):
        self.display = screen.display
        self.root = screen.root
        resources = randr.get_screen_resources(self.root)
        self.output, self.crtc = resources.outputs[0], resources.crtcs[0]
        self.full_mode = randr.get_crtc_info(self.display, self.crtc, resources.config_timestamp).mode
        width, height = size
        name = f"tessaloom-test-{width}x{height}"
        # Timings of a 60 Hz mode; the X server draws nothing with them.
        self.small_mode = self.root.xrandr_create_mode(
            dict(id=0, width=width, height=height, dot_clock=(width + 370) * (height + 30) * 60,
                 h_sync_start=width + 110, h_sync_end=width + 150, h_total=width + 370, h_skew=0,
                 v_sync_start=height + 5, v_sync_end=height + 10, v_total=height + 30,
                 name_length=len(name), flags=0),
            name).mode
        self.display.xrandr_add_output_mode(self.output, self.small_mode)
        self.display.sync()  # offered before anything else asks the server for its modes

    def size(self):
        info = randr.get_crtc_info(self.display, self.crtc, randr.get_screen_resources(self.root).config_timestamp)
        return info.width, info.height

    def wait_for_size(self, size, timeout=15.0):
        """The mode's size once it is `size`, or when the time is up: a full-screen window is mapped
        before its monitor is switched, so a slow machine can show the window in the old mode."""
        deadline = time.monotonic() + timeout
        while self.size() != size and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.size()

    def set(self, mode):
        timestamp = randr.get_screen_resources(self.root).config_timestamp
        self.display.xrandr_set_crtc_config(self.crtc, timestamp, 0, 0, mode, randr.Rotate_0, [self.output])
        self.display.sync()

    def remove(self):
        self.set(self.full_mode)
        self.display.xrandr_delete_output_mode(self.output, self.small_mode)
        self.display.xrandr_destroy_mode(self.small_mode)
        self.display.sync()


def small_screen(test):
    """The test X server's screen with its first output switched to a 1280x720 mode added beside
    its own, as a monitor whose mode the piece must give back: (Screen, ScreenMode), both put back
    when `test` ends."""
    screen = Screen()
    test.addCleanup(screen.close)
    mode = ScreenMode(screen)
    test.addCleanup(mode.remove)
    mode.set(mode.small_mode)
    return screen, mode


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


def _serve(width, height):
    """An XServer for a shell script: its name on a line, then held until SIGTERM or SIGINT."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
    with XServer(width, height) as server:
        print(server.name, flush=True)
        while True:
            signal.pause()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "serve" or not (sys.argv[2].isdigit() and sys.argv[3].isdigit()):
        print("usage: xvfb.py serve WIDTH HEIGHT", file=sys.stderr)
        sys.exit(2)
    _serve(int(sys.argv[2]), int(sys.argv[3]))
