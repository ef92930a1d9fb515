"""The piece on X11 monitors other than 1920x1080, each a private X server. A monitor that offers
no 1920x1080 mode gives the full-screen window its own size (the X server cannot switch it), and
the picture must fill that window, stretched to it with its 16:9 projection, from the very first
frame: a preloaded wrapper of the buffer swap stops the piece right after that frame, and the
screen is compared with the capture tool's frame at the window's size. A monitor that also
offers 1920x1080 is switched to it."""

import os
import unittest

import piece
import xvfb
from frames import LEVELS, captured_frame, screen_rgb, shown_difference, tolerated

STOP_AFTER_FIRST_FRAME = os.environ.get("TESSALOOM_STOP_AFTER_FIRST_FRAME", "")
# The clock stands still from the start, so the first frame is the piece's moment 0: scene 1's
# floor and both cubes, which a viewport smaller than the window would leave in a corner.
MOMENT = 0.0


class X11ScreensTest(unittest.TestCase):
    # (the monitor, the other sizes it offers, the window's size)
    MONITORS = (
        ((1280, 720), (), (1280, 720)),
        ((1920, 1080), (), (1920, 1080)),
        ((2560, 1440), (), (2560, 1440)),
        ((3840, 2160), (), (3840, 2160)),
        ((1920, 1200), (), (1920, 1200)),  # 16:10
        ((2560, 1440), ((1920, 1080),), (1920, 1080)),
    )

    def test_the_first_frame_fills_the_window_on_each_monitor(self):
        for monitor, modes, window_size in self.MONITORS:
            with self.subTest(monitor=monitor, modes=modes):
                self.check_first_frame(monitor, modes, window_size)

    def check_first_frame(self, monitor, modes, window_size):
        width, height = window_size
        folder = piece.scratch_folder(self)
        clock = piece.SteppedClock(folder)
        # Rendered before the piece starts: both take the two cores.
        expected = captured_frame(folder, MOMENT, width, height)
        with xvfb.XServer(*monitor, extra_modes=modes) as server, \
                piece.Piece(folder, env={"DISPLAY": server.name}, clock=clock,
                            preload=[STOP_AFTER_FIRST_FRAME]) as run:
            self.assertTrue(run.wait_until_stopped(), "no frame presented\n" + run.stdout() + run.stderr())
            window = server.screen.find_window(process=run.process)
            self.assertIsNotNone(window, "no Tessaloom window")
            geometry = window.get_geometry()
            corner = window.translate_coords(server.screen.root, 0, 0)
            self.assertEqual((-corner.x, -corner.y, geometry.width, geometry.height), (0, 0, width, height))
            if modes:
                self.assertEqual(server.modes[0].size(), window_size, "the monitor was not switched")
            differing = shown_difference(lambda: screen_rgb(server.screen, width, height), expected)
            print(f"{monitor[0]}x{monitor[1]} monitor, window {width}x{height}: {differing} pixels of the"
                  f" first frame differ by more than {LEVELS} levels", flush=True)
            self.assertLessEqual(differing, tolerated(width, height))
            self.assertEqual(run.stdout(), "")
        # Leaving the blocks kills the stopped piece, then its X server.


if __name__ == "__main__":
    unittest.main()
