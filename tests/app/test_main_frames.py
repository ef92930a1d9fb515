"""What main draws, against what the same code draws offscreen: the real binary, full-screen on
the test X server with its clock stopped and moved to chosen moments, must show the very
frame that tessaloom-capture renders for that moment through the shared start-up and frame code.
Any step main adds, drops or reorders between creating its window and presenting a frame (the
depth test, the viewport callback, the order of its clock readings) shows up as a difference."""

import os
import subprocess
import unittest

import piece
import xvfb
from frames import LEVELS, captured_frame, differing_pixels, screen_rgb, tolerated

class MainFramesTest(unittest.TestCase):
    # (seconds, what is on screen), in the order the clock reaches them.
    FULL_SIZE = ((2.0, "scene 1: the floor and both cubes"),
                 (10.5, "scene 1: the floor alone"),
                 (31.5, "scene 2: the inner faces fill the screen"))
    RESIZED = ((34.5, "scene 2 after a resize to 960x540"),
               (53.0, "the empty end after a resize"))

    def setUp(self):
        self.screen = xvfb.Screen()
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
        self.assertLessEqual(differing, tolerated(width, height))


if __name__ == "__main__":
    unittest.main()
