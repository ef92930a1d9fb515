"""The real binary's window and frame loop: full-screen, grey, and ending on Escape or a close
request; no usable display or GL 3.3 core gives the window failure."""

import os
import time
import unittest

import frames
import piece
import xvfb


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.folder = piece.scratch_folder(self)
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def start_and_find_window(self, run):
        window = self.screen.find_window(process=run.process)
        self.assertIsNotNone(window, "no Tessaloom window appeared\n" + run.stdout() + run.stderr())
        return window

    def test_opens_full_screen_and_ends_on_escape(self):
        with piece.Piece(self.folder) as run:
            window = self.start_and_find_window(run)
            geometry = window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (1920, 1080))
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0)
        self.assertEqual(run.stdout(), "")

    def test_pointer_is_hidden_while_the_piece_runs(self):
        # The reading can see a pointer: the server's own one over the bare screen.
        self.assertGreater(self.screen.cursor_opaque_pixels(), 0)
        with piece.Piece(self.folder) as run:
            self.start_and_find_window(run)
            deadline = time.monotonic() + 10
            while self.screen.cursor_opaque_pixels() > 0 and time.monotonic() < deadline:
                time.sleep(0.05)
            # Hidden from then on, not for an instant: readings over a second of frames.
            readings = []
            for _ in range(10):
                readings.append(self.screen.cursor_opaque_pixels())
                time.sleep(0.1)
            self.assertEqual(readings, [0] * 10, "opaque pointer pixels while the piece runs")
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0)

    def test_close_request_ends_with_status_zero(self):
        with piece.Piece(self.folder) as run:
            window = self.start_and_find_window(run)
            self.screen.request_close(window)
            self.assertEqual(run.wait(), 0)

    def test_screen_is_cleared_to_dark_grey_after_the_scenes(self):
        # A clock forty times fast reaches the empty end (52 s) within two seconds.
        with piece.Piece(self.folder, speed=40) as run:
            self.start_and_find_window(run)
            picture = self.screen.wait_for_picture(
                lambda p: all(frames.is_grey(p.pixel(x, y)) for x, y in ((0, 0), (960, 540), (1919, 1079))))
            for x, y in ((0, 0), (960, 540), (1919, 1079), (100, 900)):
                self.assertTrue(frames.is_grey(picture.pixel(x, y)), (x, y, picture.pixel(x, y)))
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0)


class WindowFailureTest(unittest.TestCase):
    CASES = {
        "no X display at all": dict(unset=("DISPLAY", "WAYLAND_DISPLAY")),
        "an X display that does not exist": dict(env={"DISPLAY": ":999"}),
        "a GL driver below 3.3 core": dict(env={"MESA_GL_VERSION_OVERRIDE": "3.1"}),
    }

    def test_window_failure_prints_one_line_and_returns_minus_one(self):
        for name, options in self.CASES.items():
            with self.subTest(name):
                folder = piece.scratch_folder(self)
                with piece.Piece(folder, **options) as run:
                    self.assertEqual(run.wait(), 255)  # main's -1
                self.assertEqual(run.stdout(), "Failed to create GLFW window\n")


class LoaderFailureTest(unittest.TestCase):
    def test_no_gl_entry_points_prints_one_line_returns_minus_one_and_gives_the_mode_back(self):
        screen = xvfb.Screen()
        self.addCleanup(screen.close)
        mode = xvfb.ScreenMode(screen)
        self.addCleanup(mode.remove)
        mode.set(mode.small_mode)
        folder = piece.scratch_folder(self)
        broken = {"LD_PRELOAD": os.environ["TESSALOOM_NO_GL_ENTRY_POINTS"]}
        with piece.Piece(folder, env=broken) as run:
            self.assertEqual(run.wait(), 255)  # main's -1
        self.assertEqual(run.stdout(), "Failed to initialize GLAD\n")
        self.assertEqual(mode.size(), (1280, 720), "the window library was not terminated")


if __name__ == "__main__":
    unittest.main()
