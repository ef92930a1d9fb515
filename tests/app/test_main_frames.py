"""What main draws, against what the same code draws offscreen: the real binary, full-screen on
the test X server with its clock stopped and moved to chosen moments, must show the very
frame that tessaloom-capture renders for that moment through the shared start-up and frame code.
Any step main adds, drops or reorders between creating its window and presenting a frame (the
depth test, the viewport callback, the order of its clock readings) shows up as a difference."""

import os
import subprocess
import time
import unittest

import piece

CAPTURE = os.environ.get("TESSALOOM_CAPTURE", "")

# At most this share of the pixels may differ by more than a couple of levels: on the unchanged
# code a handful do (the piece reaches a moment through many frames, the capture through one). A
# missing depth test changes 2% of the screen or more, a stale viewport most of it.
TOLERATED_SHARE = 0.0005
LEVELS = 2


def captured_frame(folder, seconds, width, height):
    """The capture tool's frame for `seconds` at width x height, as RGB bytes, top row first."""
    frames = os.path.join(folder, f"capture-{seconds}-{width}")
    subprocess.run([CAPTURE, "--from", f"{seconds:.3f}", "--to", f"{seconds + 0.01:.3f}", "--fps", "100",
                    "--size", f"{width}x{height}", "--frames-dir", frames],
                   cwd=folder, check=True, capture_output=True)
    png = os.path.join(frames, "frame-00000.png")
    return subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def screen_rgb(screen, width, height):
    """The top-left width x height of the screen as RGB bytes, top row first."""
    return piece.rgb_pixels(screen.root, width, height)


def differing_pixels(a, b, limit=None):
    """How many pixels of two RGB pictures differ by more than LEVELS in a channel; counting stops
    past `limit`, when one is given."""
    count = 0
    # Runs of equal bytes are passed over whole: a 4K frame that matches takes milliseconds.
    for start in range(0, len(a), 3 * 1024):
        end = start + 3 * 1024
        if a[start:end] == b[start:end]:
            continue
        for i in range(start, min(end, len(a)), 3):
            if (abs(a[i] - b[i]) > LEVELS or abs(a[i + 1] - b[i + 1]) > LEVELS
                    or abs(a[i + 2] - b[i + 2]) > LEVELS):
                count += 1
        if limit is not None and count > limit:
            break
    return count


def shown_difference(read, expected, timeout=60.0):
    """How many pixels of read()'s picture differ from expected: as soon as they are few enough,
    else once timeout seconds have passed. A frame reaches the screen a moment after the swap
    that presents it, through the X server or a compositor, and may follow a frame of another
    size first; the picture is judged again each time it changes."""
    tolerated = int(TOLERATED_SHARE * len(expected) // 3)
    deadline = time.monotonic() + timeout
    judged = None
    while True:
        shown = read()
        # While waiting, a picture is judged only as far as it takes to see it is not the frame.
        if shown != judged:
            judged = shown
            differing = differing_pixels(shown, expected, limit=tolerated)
            if differing <= tolerated:
                return differing
        if time.monotonic() > deadline:
            return differing_pixels(judged, expected)
        time.sleep(0.2)


class MainFramesTest(unittest.TestCase):
    # (seconds, what is on screen), in the order the clock reaches them.
    FULL_SIZE = ((2.0, "scene 1: the floor and both cubes"),
                 (10.5, "scene 1: the floor alone"),
                 (31.5, "scene 2: the inner faces fill the screen"))
    RESIZED = ((34.5, "scene 2 after a resize to 960x540"),
               (53.0, "the empty end after a resize"))

    def setUp(self):
        self.screen = piece.Screen()
        self.addCleanup(self.screen.close)

    def test_the_screen_is_the_captured_frame_at_each_moment(self):
        folder = piece.scratch_folder(self)
        clock = piece.SteppedClock(folder)
        with piece.Piece(folder, clock=clock) as run:
            window = self.screen.find_window(process=run.process)
            self.assertIsNotNone(window, run.stdout() + run.stderr())
            for seconds, moment in self.FULL_SIZE:
                with self.subTest(moment):
                    self.check_moment(clock, run, seconds, 1920, 1080)
            subprocess.run(["xdotool", "windowsize", str(window.id), "960", "540"], check=True)
            for seconds, moment in self.RESIZED:
                with self.subTest(moment):
                    self.check_moment(clock, run, seconds, 960, 540)
            self.assertEqual(run.stdout(), "")
        # Leaving the block kills the piece: on a stopped clock its audio thread's timed waits never
        # end. Escape and the close request are tested on the real clock.

    def check_moment(self, clock, run, seconds, width, height):
        clock.jump_to(seconds)
        expected = captured_frame(os.path.dirname(clock.path), seconds, width, height)
        # Several frames have been presented since the jump: capturing takes longer than that.
        self.assertIsNone(run.process.poll(), run.stderr())
        shown = screen_rgb(self.screen, width, height)
        differing = differing_pixels(shown, expected)
        print(f"{seconds} s at {width}x{height}: {differing} pixels differ by more than {LEVELS} levels",
              flush=True)
        self.assertLessEqual(differing, TOLERATED_SHARE * width * height)


if __name__ == "__main__":
    unittest.main()
