"""Drives the real tessaloom binary as a viewer meets it: full-screen on the test X server, its
sound on the test PulseAudio sink. The test command (tools/with-test-servers.sh) provides DISPLAY
and PULSE_SERVER; CTest provides TESSALOOM_BINARY and TESSALOOM_STAGE_DIR."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import wave

from Xlib import X, display as xdisplay
from Xlib.ext import randr
from Xlib.protocol import event as xevent

# Absent when only the screen helpers are wanted (the benchmark uses Screen alone).
BINARY = os.environ.get("TESSALOOM_BINARY", "")
STAGE_DIR = os.environ.get("TESSALOOM_STAGE_DIR", "")
TITLE = "Tessaloom"
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
CLEAR_GREY = 26  # 0.1 in 8 bits
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# How many times slower than a Release build the binary under test runs: a ThreadSanitizer
# build's preset says so. Limits on speed (not on hangs) are multiplied by it, and what only a
# full-speed build can promise (not one period of the song lost) is asked when it is 1.
SLOWDOWN = float(os.environ.get("TESSALOOM_SLOWDOWN", "1"))


def scratch_folder(test_case):
    """A working folder holding a fresh copy of the staged resources/, removed after the test."""
    folder = tempfile.mkdtemp(prefix="tessaloom-test-")
    test_case.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    shutil.copytree(os.path.join(STAGE_DIR, "resources"), os.path.join(folder, "resources"))
    return folder


class Piece:
    """One run of the binary. Use as a context manager: it is killed if a test fails midway.
    Other ways of starting the piece (a download's start script, Wine) are subclasses that build
    their own command and environment and call start()."""

    WAIT = 20.0  # seconds wait() gives the piece to end, unless told otherwise

    def __init__(self, folder, env=None, unset=(), speed=None, clock=None, preload=()):
        environment = dict(os.environ)
        for name in unset:
            environment.pop(name, None)
        environment.update(env or {})
        timing = clock_environment(speed, clock)
        environment.update(timing)
        if preload:  # after libfaketime, when the clock has it
            environment["LD_PRELOAD"] = ":".join([*filter(None, [timing.get("LD_PRELOAD")]), *preload])
        self.start([BINARY], cwd=folder, env=environment, log_dir=folder)

    def start(self, command, cwd, env, log_dir):
        """Starts `command` with its standard streams written to stdout.txt and stderr.txt in
        log_dir and no input."""
        self.output_path = os.path.join(log_dir, "stdout.txt")
        self.error_path = os.path.join(log_dir, "stderr.txt")
        with open(self.output_path, "wb") as out, open(self.error_path, "wb") as err:
            self.process = subprocess.Popen(command, cwd=cwd, env=env,
                                            stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def wait(self, timeout=None):
        """The exit status as the shell sees it (main's -1 reads as 255)."""
        return self.process.wait(timeout=self.WAIT if timeout is None else timeout)

    def wait_until_stopped(self, timeout=60.0):
        """Whether the piece stopped itself (SIGSTOP) within timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with open(f"/proc/{self.process.pid}/stat") as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] == "T":
                        return True
            except OSError:
                pass  # ended meanwhile
            time.sleep(0.05)
        return False

    def stdout(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.error_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def output(self):
        """The status and both streams, for a failure's message."""
        return f"status {self.process.poll()}\nstdout: {self.stdout()!r}\nstderr: {self.stderr()!r}"


def clock_environment(speed=None, clock=None):
    """What libfaketime needs to run the piece's clock `speed` times fast, or on a SteppedClock."""
    if clock is not None:
        return {"LD_PRELOAD": FAKETIME_LIBRARY, **clock.environment()}
    if speed is not None:
        # What `faketime -f "+0 xN"` does, without its forking parent: the process started is the
        # piece itself, so killing it, its exit status and /proc/<pid> all reach the piece.
        return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": f"+0 x{speed}"}
    return {}


class SteppedClock:
    """A clock for the piece that stands still and jumps forward on request, so that a screenshot
    shows the piece at an exact moment. libfaketime reads its setting from a file on every clock
    reading: an offset, which moves the clock, and a rate of 0, which holds it there. Timed waits
    never end on such a clock: the audio thread's would keep the piece from ending, so a run on it
    is ended with a signal."""

    RATE = 0

    def __init__(self, folder):
        self.path = os.path.join(folder, "clock.txt")
        self.offset = 0.0
        self._write()

    def environment(self):
        return {"FAKETIME_TIMESTAMP_FILE": self.path, "FAKETIME_NO_CACHE": "1"}

    def jump_to(self, seconds):
        """Moves the clock forward so that it reads about `seconds` since the piece started
        (plus the start-up's real time times RATE)."""
        self.offset = seconds
        self._write()

    def _write(self):
        temporary = self.path + ".new"
        with open(temporary, "w") as f:
            f.write(f"+{self.offset:.6f} x{self.RATE}\n")
        os.replace(temporary, self.path)  # the piece never reads a half-written setting


class Screen:
    """An X server's screen: windows, pixels and input. The test X server's, or that of the
    server named (":5")."""

    def __init__(self, name=None):
        self.display = xdisplay.Display(name)
        self.root = self.display.screen().root
        self.environment = dict(os.environ, DISPLAY=self.display.get_display_name())

    def close(self):
        self.display.close()

    def find_window(self, title=TITLE, timeout=15.0, process=None):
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

    def window_appeared(self, process, title=TITLE, timeout=15.0):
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
        return Picture(self.root.get_image(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, X.ZPixmap, 0xFFFFFFFF).data)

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


class Picture:
    """A 1920x1080 screenshot; pixel(x, y) counts from the top-left corner, as X does."""

    def __init__(self, data):
        self.data = data

    def pixel(self, x, y):
        offset = (y * SCREEN_WIDTH + x) * 4  # depth 24 comes as B, G, R, pad
        blue, green, red = self.data[offset], self.data[offset + 1], self.data[offset + 2]
        return red, green, blue

    def save_png(self, path):
        """Writes the picture through ImageMagick, for the README and for looking at failures."""
        subprocess.run(["/usr/bin/convert", "-size", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}",
                        "-depth", "8", "bgra:-", "-alpha", "off", path],
                       input=bytes(self.data), check=True)


def is_grey(colour, level=CLEAR_GREY, tolerance=1):
    return all(abs(channel - level) <= tolerance for channel in colour)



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

class SinkRecording:
    """Records the test PulseAudio sink's monitor into a WAV file while it lives, in fragments of
    5 ms: the monitor leaves out a new stream's first fragment, at most as long as the sink's
    latency, which a stream with a larger buffer raises."""

    def __init__(self, path, rate=44100, channels=2, device="out.monitor", latency_msec=5):
        self.path = path
        latency = [] if latency_msec is None else [f"--latency-msec={latency_msec}"]
        self.process = subprocess.Popen(
            ["parecord", f"--device={device}", f"--rate={rate}", f"--channels={channels}",
             "--format=s16le", "--file-format=wav", *latency, path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_until_recording(self, timeout=10.0):
        """Whether the sink's silence is reaching the file (0.2 s of it): a recording that
        connects only after the sound has started can begin with a stale fragment."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(self.path) and os.path.getsize(self.path) > 44 + 44100 * 4 // 5:
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            self.process.wait(timeout=10)

    def frames(self):
        """(rate, channels, raw 16-bit little-endian sample bytes)."""
        self.stop()
        with wave.open(self.path, "rb") as recording:
            return (recording.getframerate(), recording.getnchannels(),
                    recording.readframes(recording.getnframes()))
