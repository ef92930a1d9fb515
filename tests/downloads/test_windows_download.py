"""The Windows download as a viewer meets it: the zip tools/release.sh writes, unpacked, and
tessaloom.exe started from the unpacked folder under Wine, on the test X server with the test
sound server. One private Wine prefix serves the whole file (making it takes seconds); its
server is stopped and the scratch folder removed on every way out.

Wine's clock can be held as the Linux piece's is: libfaketime preloaded into the Wine process
reaches QueryPerformanceCounter, GLFW's timer on Windows, so the screen is compared exactly
with the capture tool's frame for the same moment. Wine's server and its own processes run on
the real clock, started before any held run: on a held clock their timeouts would never end."""

import array
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(REPO, "tests", "acceptance"), os.path.join(REPO, "tests", "app")]

import acceptance  # noqa: E402
import dist  # noqa: E402
import piece  # noqa: E402
import xvfb  # noqa: E402
from test_main_frames import (LEVELS, TOLERATED_SHARE, captured_frame,  # noqa: E402
                              differing_pixels, screen_rgb, shown_difference)

ARCHIVE_PATTERN = "tessaloom-*-windows-x86_64.zip"
SONG_LINE = "Could not load file: resources/song-150bpm.wav"
WIDTH, HEIGHT = piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT
FRAME_WAIT = 30.0  # the longest a held moment may take to reach the screen under Wine
# (seconds, what is on screen), in the order the held clock reaches them.
MOMENTS = ((2.0, "scene 1: the floor and both cubes"),
           (31.5, "scene 2: a close-up of the crate's inner faces"),
           (53.0, "the dark end"))


def image_line(name):
    return f"Texture loading failed : pathresources/{name}"


def lines(text):
    """The lines of a stream the Windows C runtime wrote: in text mode each ends in CR LF."""
    return text.replace("\r\n", "\n").splitlines()


STEP = 64  # frames: how far a search moves on past a stretch that is not the song
STRAY_SHARE = 0.05  # of the sound from its start, at most
# Levels a recorded sample may be off the song's. Wine 10 mixes in floating point and rounds
# about a fifth of the samples one level off (a correlation of 0.99999999 with the song at its
# place, the same level); Wine 8 passes them through exactly.
TOLERANCE = 2
PROBE_FRAMES = 64  # frames that must agree for a place in the song to be taken as found
FIRST_LIMIT = 2205  # the song must be heard from its first 50 ms on
REPLAY_WINDOW = 11025  # frames before the place reached that a stale replay is looked for in
JUMP_WINDOW = 2205  # frames past the place reached that the song may go on from after a gap
# Wine 10 also resamples its output a little: its samples follow the song exactly for seconds,
# then fall a fraction of a frame off. Where the samples cannot be followed, the recording is
# held against the song's loudness instead, 50 ms at a time from where the song was found.
LOUDNESS_WINDOW = 2205  # frames
LOUDNESS_FLOOR = 0.95  # correlation of the recording's loudness curve with the song's
LEVEL_SPREAD = 0.1  # the recording's level within this share of the song's


def _agreeing_frames(recorded, at, song, place, limit):
    """How many frames from recorded frame `at` and song frame `place` on agree within
    TOLERANCE on both channels, counting at most `limit`."""
    count = min(limit, len(recorded) // 2 - at, len(song) // 2 - place)
    i, j = 2 * at, 2 * place
    for n in range(count):
        if (abs(recorded[i] - song[j]) > TOLERANCE
                or abs(recorded[i + 1] - song[j + 1]) > TOLERANCE):
            return n
        i += 2
        j += 2
    return count


def _next_sound(recorded, at):
    """The first frame from `at` on that is not silent."""
    while at < len(recorded) // 2 and not (recorded[2 * at] or recorded[2 * at + 1]):
        at += 1
    return at


class SongHearing:
    """How a recording made under Wine holds the song. Wine's sound driver, starved of the CPU
    by the software renderer, may fill a gap with a stale stretch of its buffer (the song again,
    from a little earlier) where the Linux piece leaves silence, and Wine 10 rounds samples a
    level off. So the recording is read as stretches, each agreeing with a stretch of the song
    within TOLERANCE: those that go on from where the song was count as heard in order, the rest
    (replays, and anything not in the song) as stray.
    first: the song frame the sound starts with; heard: song frames heard in order;
    stray: recorded frames of sound that are not the song in order; sound: recorded frames
    from the first sound on."""

    def __init__(self, recorded, song):
        recorded, song = array.array("h", recorded), array.array("h", song)
        self.first, self.heard, self.stray = None, 0, 0
        frames = len(recorded) // 2
        at = _next_sound(recorded, 0)
        self.sound = frames - at
        self._recorded, self._song, self._sound_at = recorded, song, at
        position = None
        while at < frames:
            if position is None:
                places = range(0, FIRST_LIMIT + 1)
            else:
                places = range(max(0, position - REPLAY_WINDOW), position + JUMP_WINDOW + 1)
            found = next((p for p in places if abs(recorded[2 * at] - song[2 * p]) <= TOLERANCE
                          and _agreeing_frames(recorded, at, song, p, PROBE_FRAMES) == PROBE_FRAMES),
                         None)
            if found is None:
                self.stray += STEP
                at = _next_sound(recorded, at + STEP)
                continue
            same = _agreeing_frames(recorded, at, song, found, frames)
            if position is not None and found < position:
                # A replay of what was already heard; where it runs on past that, the song goes
                # on in order again.
                same = min(same, position - found)
                self.stray += same
            else:
                if self.first is None:
                    self.first = found
                self.heard += same
                position = found + same
            at = _next_sound(recorded, at + same)
        self.stray = min(self.stray, self.sound)

    def __str__(self):
        return (f"starts at song frame {self.first}, {self.heard / 44100:.2f} s of the song heard"
                f" in order, {self.stray / 44100:.3f} s of stray sound in"
                f" {self.sound / 44100:.2f} s from the first sound")

    def problem(self, seconds):
        """Why this is not the song from its beginning for at least `seconds`, or None. Measured
        under Wine on two busy cores: stray sound stays under 0.01 s in 8 s; the monitor misses
        at most the first few milliseconds."""
        if self.first is None:
            return "the song is not in the recording from its beginning"
        if self.heard < seconds * 44100:
            problem = f"only {self.heard / 44100:.2f} s of the song heard in order"
        elif self.stray > STRAY_SHARE * self.sound:
            problem = f"{self.stray / 44100:.3f} s of the sound is not the song in order"
        else:
            return None
        loudness = self.loudness_problem(seconds)
        return None if loudness is None else f"{problem}; {loudness}"

    def loudness_problem(self, seconds):
        """Why the recording's loudness, from its first sound on, does not follow the song's
        from where the song was found, for `seconds`, or None."""
        windows = int(seconds * 44100) // LOUDNESS_WINDOW
        if self._sound_at + windows * LOUDNESS_WINDOW > len(self._recorded) // 2:
            return "the recording is too short to follow the song's loudness"
        recorded = _loudness(self._recorded, self._sound_at, windows)
        song = _loudness(self._song, self.first, windows)
        if min(recorded) == max(recorded) or min(song) == max(song):
            return "a loudness that does not change"
        correlation = statistics.correlation(recorded, song)
        level = sum(recorded) / sum(song)
        if correlation < LOUDNESS_FLOOR or abs(level - 1) > LEVEL_SPREAD:
            return (f"its loudness follows the song's at a correlation of {correlation:.3f}, at"
                    f" {level:.2f} times its level")
        return None


def _loudness(samples, start, windows):
    """The mean absolute sample of each LOUDNESS_WINDOW frames from frame `start` on."""
    curve = []
    for k in range(windows):
        begin = 2 * (start + k * LOUDNESS_WINDOW)
        curve.append(sum(map(abs, samples[begin:begin + 2 * LOUDNESS_WINDOW])) / (2 * LOUDNESS_WINDOW))
    return curve


class WinePrefix:
    """A private 64-bit Wine prefix and its server, kept running on the real clock for the whole
    file so that each start of the piece is quick. close() may be called any number of times."""

    def __init__(self, folder):
        self.env = dict(os.environ, WINEPREFIX=os.path.join(folder, "prefix"), WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all")
        self.server = self.keeper = None
        subprocess.run(["wineboot", "--init"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=300)
        # Wine would refresh the prefix on a later start if it judged it out of date, and a
        # refresh under a held clock never ends: this prefix is new and stays as it is.
        with open(os.path.join(self.env["WINEPREFIX"], ".update-timestamp"), "w") as f:
            f.write("disable\n")
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's own processes (services, devices, the desktop) are started by the first program
        # in the prefix and inherit its environment: a piece on a held clock would hold theirs
        # too, and every later start would hang. A shell waiting on its input starts them on the
        # real clock and keeps them running until close().
        self.keeper = subprocess.Popen(["wine", "cmd"], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.keeper is not None:
            self.keeper.stdin.close()  # the shell's input ends: it exits
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait()
            self.keeper = None
        if self.server is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
            self.server = None


def settled_sizes(window, desktop, still=3.0, timeout=90.0):
    """The geometries of window and desktop once neither has changed for `still` seconds: Wine
    changes the desktop's mode, and so both sizes, a while after the window appears."""
    deadline = time.monotonic() + timeout
    sizes, since = None, time.monotonic()
    while time.monotonic() < deadline:
        latest = window.get_geometry(), desktop.get_geometry()
        if sizes is None or [(g.width, g.height) for g in latest] != [(g.width, g.height) for g in sizes]:
            sizes, since = latest, time.monotonic()
        elif time.monotonic() - since >= still:
            break
        time.sleep(0.5)
    return sizes


class VirtualDesktop:
    """A Wine virtual desktop of `size` on x_server, which tessaloom.exe is run in while this
    lives (an application default in the prefix's registry). Its explorer runs on the real clock,
    started before the piece: a desktop started by a piece on a held clock would hold it too."""

    def __init__(self, prefix, x_server, size):
        self.prefix, name = prefix, f"tessaloom-{size[0]}x{size[1]}"
        self.reg("add", self.APP_DEFAULT, "/v", "Desktop", "/d", name, "/f")
        self.reg("add", self.DESKTOPS, "/v", name, "/d", f"{size[0]}x{size[1]}", "/f")
        self.explorer = subprocess.Popen(["wine", "explorer", f"/desktop={name},{size[0]}x{size[1]}"],
                                         env=x_server.environment(prefix.env),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    APP_DEFAULT = r"HKCU\Software\Wine\AppDefaults\tessaloom.exe\Explorer"
    DESKTOPS = r"HKCU\Software\Wine\Explorer\Desktops"

    def reg(self, *arguments):
        subprocess.run(["wine", "reg", *arguments], env=self.prefix.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.explorer.kill()
        self.explorer.wait()
        self.reg("delete", self.APP_DEFAULT, "/f")


class WinePiece(piece.Piece):
    """One run of `wine tessaloom.exe` in an unpacked folder. The wine launcher replaces itself
    with the Windows process, so the process here is the piece: its exit status, a kill and a
    held clock all reach it."""

    def __init__(self, folder, prefix, env=None, clock=None):
        environment = dict(prefix.env)
        environment.update(env or {})
        if clock is not None:
            environment["LD_PRELOAD"] = piece.FAKETIME_LIBRARY
            environment.update(clock.environment())
            # libfaketime would also move file times, and Wine compares those.
            environment["NO_FAKE_STAT"] = "1"
        self.output_path = os.path.join(folder, "stdout.txt")
        self.error_path = os.path.join(folder, "stderr.txt")
        with open(self.output_path, "wb") as out, open(self.error_path, "wb") as err:
            self.process = subprocess.Popen(["wine", "tessaloom.exe"], cwd=folder, env=environment,
                                            stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def wait(self, timeout=30.0):
        return self.process.wait(timeout=timeout)


class SinkRecording(piece.SinkRecording):
    """The test sink's monitor, recorded with a short latency: with parecord's default the first
    second of a run is sometimes missing."""

    def __init__(self, path):
        self.path = path
        self.process = subprocess.Popen(
            ["parecord", "--device=out.monitor", "--rate=44100", "--channels=2", "--format=s16le",
             "--file-format=wav", "--latency-msec=20", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_until_recording(self, timeout=10.0):
        """Whether the sink's silence is reaching the file: a recording that connects only after
        the song has started (both cores busy starting Wine) can begin with a stale fragment."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(self.path) and os.path.getsize(self.path) > 44 + 44100 * 4 // 5:
                return True
            time.sleep(0.05)
        return False


class WindowsDownloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        archive = dist.the_archive(ARCHIVE_PATTERN)
        cls.scratch = tempfile.mkdtemp(prefix="tessaloom-windows-")
        cls.prefix = None
        try:
            with zipfile.ZipFile(archive) as zipped:
                tops = {name.split("/", 1)[0] for name in zipped.namelist()}
                top = os.path.basename(archive)[:-len(".zip")]
                if tops != {top}:
                    raise AssertionError(f"the zip holds {sorted(tops)}, not one folder {top}")
                zipped.extractall(os.path.join(cls.scratch, "unpacked"))
            cls.unpacked = os.path.join(cls.scratch, "unpacked", top)
            cls.prefix = WinePrefix(cls.scratch)
        except BaseException:
            cls.tearDownClass()
            raise
        print(f"unpacked and a Wine prefix made in {time.monotonic() - started:.1f} s", flush=True)

    @classmethod
    def tearDownClass(cls):
        if cls.prefix is not None:
            cls.prefix.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.screen = piece.Screen()
        self.addCleanup(self.screen.close)

    def folder_copy(self, name):
        """A copy of the unpacked folder, for a case that breaks it."""
        folder = os.path.join(self.scratch, name)
        shutil.copytree(self.unpacked, folder)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    def assert_full_screen(self, window):
        geometry = window.get_geometry()
        position = window.translate_coords(self.screen.root, 0, 0)
        self.assertEqual((-position.x, -position.y, geometry.width, geometry.height),
                         (0, 0, WIDTH, HEIGHT))

    def test_the_screen_is_the_captured_frame_at_each_moment(self):
        frames = os.path.join(self.scratch, "captured")
        shutil.copytree(os.path.join(self.unpacked, "resources"),
                        os.path.join(frames, "resources"))
        # Rendered before the piece starts: both take the two cores.
        expected = {seconds: captured_frame(frames, seconds, WIDTH, HEIGHT)
                    for seconds, _ in MOMENTS}
        folder = self.folder_copy("held")
        clock = piece.SteppedClock(folder)
        with WinePiece(folder, self.prefix, clock=clock) as run:
            window = self.screen.find_window(process=run.process, timeout=60)
            self.assertIsNotNone(window, run.stdout() + run.stderr())
            self.assert_full_screen(window)
            for seconds, moment in MOMENTS:
                with self.subTest(moment):
                    clock.jump_to(seconds)
                    differing = self.settled_difference(expected[seconds])
                    print(f"{seconds} s: {differing} pixels differ by more than {LEVELS} levels",
                          flush=True)
                    self.assertLessEqual(differing, TOLERATED_SHARE * WIDTH * HEIGHT)
            self.assertIsNone(run.process.poll(), run.stderr())
            self.assertEqual(run.stdout(), "")
        # Leaving the block kills the piece: on a held clock its timed waits never end.

    def settled_difference(self, expected):
        """How many pixels of the screen differ from expected once it shows the frame, or, when
        it never does within FRAME_WAIT, once it has stood still for a second."""
        deadline = time.monotonic() + FRAME_WAIT
        shown, still_since = None, time.monotonic()
        while True:
            latest = screen_rgb(self.screen, WIDTH, HEIGHT)
            if latest != shown:
                shown, still_since = latest, time.monotonic()
            # Cheap checks first: the difference count takes seconds in Python.
            settled = time.monotonic() - still_since >= 1.0
            if shown == expected or time.monotonic() > deadline or settled:
                differing = differing_pixels(shown, expected)
                if differing <= TOLERATED_SHARE * WIDTH * HEIGHT or time.monotonic() > deadline:
                    return differing
            time.sleep(0.2)

    def test_the_song_plays_on_the_sink_and_a_held_escape_ends_with_zero(self):
        folder = self.folder_copy("run")
        recording = SinkRecording(os.path.join(folder, "recorded.wav"))
        self.addCleanup(recording.stop)
        self.assertTrue(recording.wait_until_recording(), "parecord records nothing")
        with WinePiece(folder, self.prefix) as run:
            window = self.screen.find_window(process=run.process, timeout=60)
            self.assertIsNotNone(window, run.stdout() + run.stderr())
            self.assert_full_screen(window)
            self.assertTrue(acceptance.wait_for_frame(self.screen, run.process), run.stderr())
            time.sleep(8)
            self.assertIsNone(run.process.poll(), run.stderr())
            # Wine's sound driver may send a stale stretch of its buffer as the stream stops:
            # the song is followed up to the Escape.
            recorded_before_escape = os.path.getsize(recording.path)
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, run.stdout()), (0, ""))
        self.assertEqual(lines(run.stderr()), [])

        rate, channels, recorded = recording.frames()
        self.assertEqual((rate, channels), (44100, 2))
        header = os.path.getsize(recording.path) - len(recorded)
        before_escape = (recorded_before_escape - header) // acceptance.FRAME * acceptance.FRAME
        recorded = recorded[:before_escape]
        song = acceptance.read_song(os.path.join(folder, "resources", acceptance.SONG))
        hearing = SongHearing(recorded, song)
        print(f"song on the sink: {hearing}", flush=True)
        self.assertIsNone(hearing.problem(seconds=6), str(hearing))

    def test_in_a_virtual_desktop_the_picture_fills_the_desktop(self):
        # Wine's own virtual desktop, of 2560x1440 and of 1280x720, on an X server that holds
        # either. The full-screen window asks for 1920x1080; Wine 8 answers by making the
        # desktop that size. Whatever size Wine gives, the window must cover the desktop and
        # the picture fill the window.
        folder = self.folder_copy("virtual-desktop")
        for size in ((2560, 1440), (1280, 720)):
            with self.subTest(desktop=size), xvfb.XServer(2560, 1440) as server:
                with VirtualDesktop(self.prefix, server, size):
                    clock = piece.SteppedClock(folder)
                    with WinePiece(folder, self.prefix, env=server.environment({}), clock=clock) as run:
                        window = server.screen.find_window(process=run.process, timeout=60)
                        self.assertIsNotNone(window, run.stdout() + run.stderr())
                        desktop = window.query_tree().parent
                        shown, covered = settled_sizes(window, desktop)
                        inside = window.translate_coords(desktop, 0, 0)
                        print(f"a desktop of {size[0]}x{size[1]}: Wine makes it {covered.width}x{covered.height},"
                              f" the window {shown.width}x{shown.height}", flush=True)
                        self.assertEqual((-inside.x, -inside.y, shown.width, shown.height),
                                         (0, 0, covered.width, covered.height))
                        expected = captured_frame(folder, 0.0, shown.width, shown.height)
                        differing = shown_difference(lambda: piece.rgb_pixels(window, shown.width, shown.height),
                                                     expected)
                        print(f"{differing} pixels differ by more than {LEVELS} levels", flush=True)
                        self.assertLessEqual(differing, TOLERATED_SHARE * shown.width * shown.height)
                    # Leaving the block kills the piece: on a held clock its timed waits never end.

    def test_a_missing_song_ends_with_its_line_and_minus_two(self):
        folder = self.folder_copy("no-song")
        os.remove(os.path.join(folder, "resources", acceptance.SONG))
        with WinePiece(folder, self.prefix) as run:
            status = run.wait(timeout=60)
        # main's -2 as a Linux shell sees it through Wine.
        self.assertEqual(status, 254, run.stdout() + run.stderr())
        self.assertEqual(lines(run.stderr()), [SONG_LINE])
        self.assertEqual(run.stdout(), "")

    def test_a_missing_image_is_named_on_standard_output_and_the_piece_goes_on(self):
        folder = self.folder_copy("no-image")
        os.remove(os.path.join(folder, "resources", "container.jpg"))
        with WinePiece(folder, self.prefix) as run:
            self.assertIsNotNone(self.screen.find_window(process=run.process, timeout=60),
                                 run.stdout() + run.stderr())
            self.assertTrue(acceptance.wait_for_frame(self.screen, run.process), run.stderr())
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, lines(run.stdout())), (0, [image_line("container.jpg")]))

    def test_with_no_sound_server_the_piece_runs_silent(self):
        folder = self.folder_copy("no-sound")
        # No PulseAudio to reach, and no sound card: Wine's sound drivers find no device.
        nowhere = {"PULSE_SERVER": "unix:" + os.path.join(folder, "none")}
        with WinePiece(folder, self.prefix, env=nowhere) as run:
            self.assertIsNotNone(self.screen.find_window(process=run.process, timeout=60),
                                 run.stdout() + run.stderr())
            self.assertTrue(acceptance.wait_for_frame(self.screen, run.process), run.stderr())
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, run.stdout()), (0, ""), run.stderr())


class SongHearingTest(unittest.TestCase):
    """The tolerant reading of the recording against the recordings it must accept and the
    faults it must not let through, on a synthetic song: no Wine, no servers."""

    RATE = 44100

    @classmethod
    def setUpClass(cls):
        cls.song = random.Random(7).randbytes(12 * cls.RATE * acceptance.FRAME)

    def part(self, start, end):
        frame = acceptance.FRAME
        return self.song[int(start * self.RATE) * frame:int(end * self.RATE) * frame]

    def silence(self, seconds):
        return bytes(int(seconds * self.RATE) * acceptance.FRAME)

    def problem(self, recorded):
        return SongHearing(recorded, self.song).problem(seconds=6)

    def test_accepts_the_song_with_the_breaks_wine_puts_in(self):
        clean = self.silence(0.5) + self.part(0.003, 8) + self.silence(1)
        self.assertIsNone(self.problem(clean))
        # Silence put in, a few frames passed over, and a short replay of what was just heard.
        broken = (self.silence(0.5) + self.part(0, 3) + self.silence(0.05) + self.part(3.004, 5)
                  + self.part(4.98, 5) + self.part(5, 8))
        hearing = SongHearing(broken, self.song)
        self.assertIsNone(hearing.problem(seconds=6), str(hearing))
        self.assertGreater(hearing.stray, 0)
        # Every fifth sample a level off, as Wine 10's floating-point mixing leaves it.
        rounded = array.array("h", self.part(0, 8))
        for i in range(0, len(rounded), 5):
            rounded[i] += 1 if rounded[i] < 32767 else -1
        hearing = SongHearing(self.silence(0.5) + bytes(rounded), self.song)
        self.assertIsNone(hearing.problem(seconds=6), str(hearing))

    def test_where_the_samples_drift_the_loudness_must_follow_the_song(self):
        # A song of tones under a beat, loud and soft by turns as music is; from 3 s on the
        # recording is the song half a frame off, as resampling leaves it.
        rate = self.RATE
        shaped = array.array("h", (int(3000 * (1.5 + math.sin(2 * math.pi * n / (0.4 * rate)))
                                       * math.sin(2 * math.pi * 220 * n / rate)
                                       * (1 + 0.5 * math.sin(2 * math.pi * n / (3.1 * rate))))
                                   for n in range(9 * rate) for _ in range(2)))

        def drifted(samples, level=1.0):
            half = array.array("h", samples)
            for i in range(2 * 3 * rate, len(samples) - 2):
                half[i] = int(level * (samples[i] + samples[i + 2]) / 2)
            return bytes(half)

        song = bytes(shaped)
        lead = self.silence(0.5)
        hearing = SongHearing(lead + drifted(shaped)[:8 * rate * acceptance.FRAME], song)
        self.assertLess(hearing.heard, 6 * rate, "the samples must not be followed past 3 s")
        self.assertIsNone(hearing.problem(seconds=6), str(hearing))
        steady = array.array("h", shaped)
        steady[2 * 3 * rate:] = array.array("h", (int(3000 * math.sin(2 * math.pi * 220 * n / rate))
                                                  for n in range(3 * rate, 9 * rate) for _ in range(2)))
        faults = {
            "the drifted part at half the level": drifted(shaped, 0.5),
            "a steady tone after 3 s": bytes(steady),
            "the song played 5% slower after 3 s": bytes(shaped[:2 * 3 * rate]) + bytes(array.array(
                "h", (shaped[2 * int(3 * rate + (n - 3 * rate) / 1.05) + c]
                      for n in range(3 * rate, 9 * rate) for c in range(2)))),
        }
        for fault, recorded in faults.items():
            with self.subTest(fault):
                hearing = SongHearing(lead + recorded[:8 * rate * acceptance.FRAME], song)
                self.assertIsNotNone(hearing.problem(seconds=6), str(hearing))

    def test_rejects_what_is_not_the_song_from_its_start_in_order(self):
        other = random.Random(8).randbytes(8 * self.RATE * acceptance.FRAME)
        quieter = bytes(array.array("h", (v // 2 for v in array.array("h", self.part(0, 8)))))
        replays = b"".join(self.part(t, t + 1) + self.part(t + 0.8, t + 1) for t in range(8))
        faults = {
            "silence": self.silence(8),
            "another sound": other,
            "the song at half volume": quieter,
            "the song with every tenth sample three levels off": bytes(array.array(
                "h", (v + 3 if i % 10 == 0 and v < 32764 else v
                      for i, v in enumerate(array.array("h", self.part(0, 8)))))),
            "the song from its second second": self.part(1, 9),
            "the song for 4 s": self.part(0, 4) + self.silence(4),
            "a fifth of a second replayed every second": replays,
            "the song with noise in its gaps":
                self.part(0, 4) + other[:4 * self.RATE * acceptance.FRAME] + self.part(4, 8),
        }
        for fault, recorded in faults.items():
            with self.subTest(fault):
                self.assertIsNotNone(self.problem(self.silence(0.5) + recorded))


if __name__ == "__main__":
    unittest.main()
