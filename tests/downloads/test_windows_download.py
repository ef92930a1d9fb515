"""The Windows download as a viewer meets it: the zip tools/release.sh writes, unpacked, and
tessaloom.exe started from the unpacked folder under Wine, on the test X server with the test
sound server. One private Wine prefix serves the whole file (making it takes seconds); its
server is stopped and the scratch folder removed on every way out.

Wine's clock can be held as the Linux piece's is: libfaketime preloaded into the Wine process
reaches QueryPerformanceCounter, GLFW's timer on Windows, so the screen is compared exactly
with the capture tool's frame for the same moment. Wine's server and its own processes run on
the real clock, started before any held run: on a held clock their timeouts would never end."""

import os
import shutil
import subprocess
import time
import unittest

import frames
import piece
import resources
import song_hearing
import sound_server
import xvfb
from wine import WinePiece, WineTestCase, lines

SONG_LINE = "Could not load file: resources/song-150bpm.wav"
WIDTH, HEIGHT = piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT
FRAME_WAIT = 30.0  # the longest a held moment may take to reach the screen under Wine
# (seconds, what is on screen), in the order the held clock reaches them.
MOMENTS = ((2.0, "scene 1: the floor and both cubes"),
           (31.5, "scene 2: a close-up of the crate's inner faces"),
           (53.0, "the dark end"))


def image_line(name):
    return f"Texture loading failed : pathresources/{name}"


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

    APP_DEFAULT = r"HKCU\Software\Wine\AppDefaults\tessaloom.exe\Explorer"
    DESKTOPS = r"HKCU\Software\Wine\Explorer\Desktops"

    def __init__(self, prefix, x_server, size):
        self.prefix, name = prefix, f"tessaloom-{size[0]}x{size[1]}"
        self.reg("add", self.APP_DEFAULT, "/v", "Desktop", "/d", name, "/f")
        self.reg("add", self.DESKTOPS, "/v", name, "/d", f"{size[0]}x{size[1]}", "/f")
        # Named by its path, the wine launcher becomes explorer itself (named alone, it starts it
        # through start.exe and leaves it running when it ends), so killing this process ends it.
        self.explorer = subprocess.Popen(["wine", r"C:\windows\system32\explorer.exe",
                                          f"/desktop={name},{size[0]}x{size[1]}"],
                                         env=x_server.environment(prefix.env),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg(self, *arguments):
        subprocess.run(["wine", "reg", *arguments], env=self.prefix.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.explorer.kill()
        self.explorer.wait()
        self.reg("delete", self.APP_DEFAULT, "/f")


class WindowsDownloadTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        super().setUpClass()
        print(f"unpacked and a Wine prefix made in {time.monotonic() - started:.1f} s", flush=True)

    def setUp(self):
        self.screen = xvfb.Screen()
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
        capture_folder = os.path.join(self.scratch, "captured")
        shutil.copytree(os.path.join(self.unpacked, "resources"),
                        os.path.join(capture_folder, "resources"))
        # Rendered before the piece starts: both take the two cores.
        expected = {seconds: frames.captured_frame(capture_folder, seconds, WIDTH, HEIGHT)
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
                    print(f"{seconds} s: {differing} pixels differ by more than {frames.LEVELS} levels",
                          flush=True)
                    self.assertLessEqual(differing, frames.tolerated(WIDTH, HEIGHT))
            self.assertIsNone(run.process.poll(), run.stderr())
            self.assertEqual(run.stdout(), "")
        # Leaving the block kills the piece: on a held clock its timed waits never end.

    def settled_difference(self, expected):
        """How many pixels of the screen differ from expected once it shows the frame, or, when
        it never does within FRAME_WAIT, once it has stood still for a second."""
        deadline = time.monotonic() + FRAME_WAIT
        shown, still_since = None, time.monotonic()
        while True:
            latest = frames.screen_rgb(self.screen, WIDTH, HEIGHT)
            if latest != shown:
                shown, still_since = latest, time.monotonic()
            # Cheap checks first: the difference count takes seconds in Python.
            settled = time.monotonic() - still_since >= 1.0
            if shown == expected or time.monotonic() > deadline or settled:
                differing = frames.differing_pixels(shown, expected)
                if differing <= frames.tolerated(WIDTH, HEIGHT) or time.monotonic() > deadline:
                    return differing
            time.sleep(0.2)

    def test_the_song_plays_on_the_sink_and_a_held_escape_ends_with_zero(self):
        folder = self.folder_copy("run")
        # Fragments of 20 ms: with the recorder's default buffer the first second of a run was
        # sometimes missing.
        recording = sound_server.StampedRecording(os.environ["PULSE_SERVER"], latency_msec=20)
        self.addCleanup(recording.stop)
        self.assertTrue(recording.parts, "the sink's monitor records nothing")
        with WinePiece(folder, self.prefix) as run:
            window = self.screen.find_window(process=run.process, timeout=60)
            self.assertIsNotNone(window, run.stdout() + run.stderr())
            self.assert_full_screen(window)
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.stderr())
            time.sleep(8)
            self.assertIsNone(run.process.poll(), run.stderr())
            # Wine's sound driver may send a stale stretch of its buffer as the stream stops:
            # the song is followed up to the Escape.
            recorded_before_escape = len(recording.samples())
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, run.stdout()), (0, ""))
        self.assertEqual(lines(run.stderr()), [])

        before_escape = recorded_before_escape // song_hearing.FRAME * song_hearing.FRAME
        recorded = recording.stop()[:before_escape]
        song = song_hearing.read_song(os.path.join(folder, "resources", resources.SONG))
        # Read with Wine's tolerance: a level off, stale replays, and its loudness where it resamples.
        hearing = song_hearing.hear(recorded, song, song_hearing.WINE)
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
                        expected = frames.captured_frame(folder, 0.0, shown.width, shown.height)
                        differing = frames.shown_difference(
                            lambda: frames.window_rgb(window, shown.width, shown.height), expected)
                        print(f"{differing} pixels differ by more than {frames.LEVELS} levels", flush=True)
                        self.assertLessEqual(differing, frames.tolerated(shown.width, shown.height))
                    # Leaving the block kills the piece: on a held clock its timed waits never end.

    def test_a_missing_song_ends_with_its_line_and_minus_two(self):
        folder = self.folder_copy("no-song")
        os.remove(os.path.join(folder, "resources", resources.SONG))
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
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.stderr())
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
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.stderr())
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, run.stdout()), (0, ""), run.stderr())


if __name__ == "__main__":
    unittest.main()
