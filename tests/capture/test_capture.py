"""The capture program as a user meets it, headless (no display), with the real ffmpeg and
ffprobe: the video's streams and pictures, the song under them, the default lengths, the
contact sheet, progress, and the errors that must leave no file behind. CTest provides
TESSALOOM_CAPTURE and TESSALOOM_STAGE_DIR."""

import json
import math
import os
import pty
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import wave

import song_hearing

CAPTURE = os.environ["TESSALOOM_CAPTURE"]
STAGE_DIR = os.environ["TESSALOOM_STAGE_DIR"]
SONG = os.path.join(STAGE_DIR, "resources", "song-150bpm.wav")


def headless_environment(**changes):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(changes)
    return environment


def capture(*arguments, env=None, stderr=subprocess.PIPE):
    return subprocess.run([CAPTURE, *arguments], cwd=STAGE_DIR, env=env or headless_environment(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, text=True, timeout=120)


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path],
                            capture_output=True, text=True, check=True)
    streams = json.loads(result.stdout)["streams"]
    return ({s["codec_type"]: s for s in streams}, len(streams))


def decode(path, pixel_format, extra=()):
    """Every frame or sample of a file as raw bytes, through ffmpeg."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, *extra, "-f", "rawvideo" if pixel_format else "s16le",
                           *(["-pix_fmt", pixel_format] if pixel_format else ["-ac", "2", "-ar", "44100"]), "-"],
                          capture_output=True, check=True).stdout


def song_seconds():
    with wave.open(SONG, "rb") as song:
        return song.getnframes() / song.getframerate()


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


class CaptureTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tessaloom-capture-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assertSucceeded(self, run):
        self.assertEqual(run.returncode, 0, run.stderr)


class VideoTest(CaptureTestCase):
    STRETCHES = [  # from, to, fps, frames, whether its frames are top-heavy and coloured
        ("27.9", "28.1", 30, 6, True),  # starts over the floor: the sky is on top
        ("51.9", "52.1", 20, 4, False),
    ]
    WIDTH, HEIGHT = 320, 180

    def test_video_holds_the_frames_and_the_song_of_its_stretch(self):
        for start, end, fps, frames, lopsided in self.STRETCHES:
            with self.subTest(start=start):
                video = self.path(f"at-{start}.mp4")
                pngs = self.path(f"frames-{start}")
                common = ["--from", start, "--to", end, "--fps", str(fps), "--size", f"{self.WIDTH}x{self.HEIGHT}"]
                self.assertSucceeded(capture(*common, "--output", video))
                self.assertSucceeded(capture(*common, "--frames-dir", pngs))

                streams, count = probe(video)
                self.assertEqual(count, 2)
                picture, sound = streams["video"], streams["audio"]
                self.assertEqual((picture["codec_name"], picture["pix_fmt"]), ("h264", "yuv420p"))
                self.assertEqual((picture["width"], picture["height"]), (self.WIDTH, self.HEIGHT))
                self.assertEqual(picture["r_frame_rate"], f"{fps}/1")
                self.assertEqual(int(picture["nb_read_frames"]), frames)
                seconds = frames / fps
                self.assertEqual(sound["codec_name"], "aac")
                self.assertAlmostEqual(float(sound["duration"]), seconds, delta=0.03)

                # The pictures, upright and in RGB order: close to the PNG frames, far from them flipped.
                decoded = decode(video, "rgb24")
                written = decode(os.path.join(pngs, "frame-%05d.png"), "rgb24")
                self.assertEqual(len(decoded), len(written))
                self.assertLess(mean_difference(decoded, written), 3.0)
                if lopsided:
                    for wrong in ("vflip", "colorchannelmixer=0:0:1:0:0:1:0:0:1:0:0:0"):  # red and blue swapped
                        mistaken = decode(os.path.join(pngs, "frame-%05d.png"), "rgb24", ["-vf", wrong])
                        self.assertGreater(mean_difference(decoded, mistaken), 3 * mean_difference(decoded, written), wrong)

                # The song's own stretch, heard by the one song checker as AAC leaves it: from the
                # stretch's start to within half a millisecond, whole, and nothing else.
                hearing = song_hearing.hear(decode(video, None), song_hearing.read_song(SONG), song_hearing.AAC)
                self.assertIsNotNone(hearing.first, str(hearing))
                self.assertLessEqual(abs(hearing.first - round(float(start) * song_hearing.RATE)), 22, str(hearing))
                self.assertEqual(hearing.sound_at, 0, str(hearing))
                self.assertGreaterEqual(hearing.heard, round(seconds * song_hearing.RATE) - song_hearing.WAVEFORM_WINDOW,
                                        str(hearing))
                self.assertEqual(hearing.stray, 0, str(hearing))

    def test_default_length_is_the_song_and_the_flag_stops_two_seconds_after_the_scenes(self):
        cases = [([], song_seconds()), (["--to-scenes-end"], 54.0)]
        for flag, seconds in cases:
            with self.subTest(flag=flag):
                video = self.path("whole.mp4")
                self.assertSucceeded(capture("--fps", "1", "--size", "32x18", "--output", video, *flag))
                streams, _ = probe(video)
                frames = math.ceil(seconds)  # every frame that starts before the end
                self.assertEqual(int(streams["video"]["nb_read_frames"]), frames)
                self.assertAlmostEqual(float(streams["audio"]["duration"]), frames, delta=0.03)


class ContactSheetTest(CaptureTestCase):
    def test_one_thumbnail_per_second_shows_the_middle_of_that_second(self):
        sheet, pngs = self.path("sheet.png"), self.path("frames")
        self.assertSucceeded(capture("--from", "26.5", "--to", "30", "--fps", "2", "--size", "480x270",
                                     "--contact-sheet", sheet, "--frames-dir", pngs))
        streams, _ = probe(sheet)
        gap, width, height = 4, 240, 135
        self.assertEqual((streams["video"]["width"], streams["video"]["height"]),
                         (4 * (width + gap) + gap, height + 2 * gap))
        cells = decode(sheet, "rgb24")
        row_bytes = (4 * (width + gap) + gap) * 3
        for cell, frame in enumerate((0, 2, 4, 6)):  # 26.5, 27.5, 28.5 and 29.5 s
            picture = decode(os.path.join(pngs, f"frame-{frame:05d}.png"), "rgb24")
            for half in range(2):  # top and bottom halves, so an upside-down thumbnail shows
                frame_half = picture[half * len(picture) // 2:(half + 1) * len(picture) // 2]
                cell_half = bytearray()
                for y in range(half * height // 2 + gap, (half + 1) * height // 2 + gap):
                    start = y * row_bytes + (gap + cell * (width + gap)) * 3
                    cell_half += cells[start:start + width * 3]
                self.assertAlmostEqual(sum(cell_half) / len(cell_half), sum(frame_half) / len(frame_half),
                                       delta=3.0, msg=f"thumbnail {cell}, half {half}")


class ProgressTest(CaptureTestCase):
    def test_plain_lines_when_not_a_terminal(self):
        run = capture("--from", "30", "--to", "30.5", "--fps", "10", "--size", "64x36", "--frames-dir", self.path("f"))
        self.assertSucceeded(run)
        self.assertIn("frame 5 of 5 (100%)", run.stderr)
        self.assertNotIn("\r", run.stderr)
        self.assertRegex(run.stdout, r"^captured 5 frames \(0\.50 s of the piece at 64x36, 10 fps\) in [0-9.]+ s: "
                                     r"[0-9.]+ frames/s, [0-9.]+ x real time\n$")

    def test_a_bar_on_a_terminal(self):
        controller, terminal = pty.openpty()
        try:
            run = capture("--from", "30", "--to", "30.5", "--fps", "10", "--size", "64x36", "--frames-dir",
                          self.path("f"), stderr=terminal)
            os.close(terminal)
            terminal = None
            shown = b""
            while True:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # the terminal's other side is closed
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if terminal is not None:
                os.close(terminal)
            os.close(controller)
        self.assertEqual(run.returncode, 0, shown)
        self.assertRegex(shown.decode(), r"\r\[#{30}\] 5/5 frames +[0-9.]+ fps +0:00 left")


class FailureTest(CaptureTestCase):
    BAD_ARGUMENTS = [
        (["--fps", "0"], "--fps"),
        (["--fps", "sixty"], "--fps"),
        (["--size", "1920"], "--size"),
        (["--size", "641x360"], "--size"),
        (["--from", "-1"], "--from"),
        (["--from", "5", "--to", "3"], "--to"),
        (["--from", "70"], "nothing to capture"),
        (["--to", "10", "--to-scenes-end"], "--to"),
        (["--preset", "instant"], "--preset"),
        (["--frames-dir", "f"], "--frames-dir"),  # together with --output
        (["--colour"], "--colour"),
        (["extra"], "extra"),
        (["--fps"], "--fps"),
    ]

    def assertFailedCleanly(self, run, status, mention):
        self.assertEqual(run.returncode, status, run.stderr)
        self.assertRegex(run.stderr, r"^tessaloom-capture: .+\n$")
        self.assertIn(mention, run.stderr)
        self.assertEqual(os.listdir(self.folder), [])

    def test_bad_arguments_are_named_and_write_nothing(self):
        for arguments, mention in self.BAD_ARGUMENTS:
            with self.subTest(arguments=arguments):
                run = capture("--output", self.path("out.mp4"), *arguments)
                self.assertFailedCleanly(run, 2, mention)

    def test_without_ffmpeg_on_the_path_nothing_is_written(self):
        run = capture("--from", "30", "--to", "30.1", "--output", self.path("out.mp4"),
                      env=headless_environment(PATH="/nonexistent"))
        self.assertFailedCleanly(run, 1, "ffmpeg")

    def test_a_stopped_capture_leaves_no_file(self):
        video = self.path("out.mp4")
        process = subprocess.Popen([CAPTURE, "--size", "320x180", "--output", video], cwd=STAGE_DIR,
                                   env=headless_environment(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 30
            while not os.listdir(self.folder) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.listdir(self.folder), "ffmpeg never started its file")
            process.send_signal(signal.SIGTERM)
            _, errors = process.communicate(timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, 130, errors)
        self.assertIn("interrupted", errors)
        self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    unittest.main()
