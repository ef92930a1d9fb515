"""The piece on a Wayland desktop: Debian's weston with its output nested in a private X server of
the output's size (tests/support/weston.py), the piece started with WAYLAND_DISPLAY and no
DISPLAY. A Wayland compositor never switches a monitor's mode for a client: the full-screen
window gets the output's size, told while the window is being made, and the picture must fill
it, stretched with its 16:9 projection, as the capture tool draws it at that size. At scale 2
the window learns its scale only once it is on the output, so its framebuffer grows after the
first frame: the picture must follow it.

Mesa's software renderer takes a Wayland window's new size one frame late: the first frame is
drawn into a buffer of the size the window was made at (1920x1080), whatever the viewport, and
the compositor shows that buffer as it is. The picture is judged from the frames after it.
The same holds on GNOME's mutter and on sway (tests/support/desktops.py), Escape included."""

import time
import unittest

import desktops
import piece
import weston
import xvfb
from frames import LEVELS, captured_frame, shown_difference, tolerated

class WaylandTest(unittest.TestCase):
    # Outputs at scale 1. The clock stands still, at the piece's moment 0.
    OUTPUTS = ((1280, 720), (1920, 1080), (2560, 1440), (3840, 2160), (1920, 1200))
    # On this output the piece then goes on, and its clock moves to each moment, as on X11.
    MOMENTS_OUTPUT = (2560, 1440)
    MOMENTS = ((2.0, "scene 1: the floor and both cubes"),
               (31.5, "scene 2: the inner faces fill the screen"),
               (53.0, "the empty end"))

    def start(self, folder, desktop, **options):
        return piece.Piece(folder, env=desktop.client_environment(), unset=("DISPLAY",), **options)

    def assert_shows(self, desktop, expected, size, what):
        differing = shown_difference(desktop.output_rgb, expected)
        print(f"{what}, {size[0]}x{size[1]}: {differing} pixels differ by more than {LEVELS} levels", flush=True)
        self.assertLessEqual(differing, tolerated(*size), what)

    def test_the_picture_fills_each_output(self):
        for output in self.OUTPUTS:
            with self.subTest(output=output), xvfb.XServer(*output) as server, weston.Weston(server) as desktop:
                folder = piece.scratch_folder(self)
                clock = piece.SteppedClock(folder)
                # The capture tool renders before the piece starts: both take the two cores.
                expected = captured_frame(folder, 0.0, *output)
                with self.start(folder, desktop, clock=clock) as run:
                    self.assert_shows(desktop, expected, output, "moment 0")
                    if output == self.MOMENTS_OUTPUT:
                        for seconds, moment in self.MOMENTS:
                            clock.jump_to(seconds)
                            self.assert_shows(desktop, captured_frame(folder, seconds, *output), output, moment)
                    self.assertEqual(run.stdout(), "")
                # Leaving the block kills the piece: on a held clock its audio thread's waits never end.

    def test_at_scale_two_the_picture_follows_the_framebuffer_as_it_grows(self):
        # 2560x1440 pixels at scale 2: a window of 1280x720 whose framebuffer is 1280x720 until
        # the compositor gives it the output's scale, and 2560x1440 from then on.
        output = (2560, 1440)
        with xvfb.XServer(*output) as server, weston.Weston(server, scale=2) as desktop:
            folder = piece.scratch_folder(self)
            clock = piece.SteppedClock(folder)
            expected = captured_frame(folder, 0.0, *output)
            with self.start(folder, desktop, clock=clock) as run:
                self.assert_shows(desktop, expected, output, "scale 2")
                self.assertIsNone(run.process.poll(), run.stderr())

    def test_escape_through_the_compositor_ends_the_piece_with_zero(self):
        with xvfb.XServer(1920, 1080) as server, weston.Weston(server) as desktop:
            folder = piece.scratch_folder(self)
            bare = desktop.output_rgb()
            with self.start(folder, desktop) as run:
                self.assertTrue(desktop.wait_for_change(bare, process=run.process),
                                "the piece's window never appeared\n" + run.stderr())
                desktop.press_key(run.process, "Escape")
                status = run.wait()
        self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""))


class GnomeAndWlrootsTest(unittest.TestCase):
    """The piece on GNOME's mutter and on sway (tests/support/desktops.py), at each output: the
    picture fills it, as the capture tool draws it at that size, with nothing said; then a second
    run on the real clock, which a held Escape ends with 0 and nothing said but libdecor's own
    lines."""

    def test_the_picture_fills_each_output_and_escape_ends_it(self):
        for compositor, output, scale in desktops.OUTPUTS:
            with self.subTest(compositor=compositor, output=output, scale=scale), \
                    desktops.desktop(compositor, output, scale) as desktop:
                what = f"{compositor} at scale {scale}"
                folder = piece.scratch_folder(self)
                clock = piece.SteppedClock(folder)
                judge = desktops.Judge(compositor, output, scale, lambda *size: captured_frame(folder, 0.0, *size))
                with piece.Piece(folder, env=desktop.client_environment(), unset=("DISPLAY",), clock=clock) as run:
                    differing = judge.difference(desktop)
                    print(f"{what}, {output[0]}x{output[1]}: {differing} {judge.unit} differ", flush=True)
                    self.assertLessEqual(differing, judge.allowed, f"{what}\n{run.output()}")
                    self.assertEqual(run.stdout(), "", what)
                # On a held clock the audio thread's waits never end (and the sound library says
                # so on standard error): leaving the block killed it.
                bare = desktop.output_rgb()
                with piece.Piece(folder, env=desktop.client_environment(), unset=("DISPLAY",)) as run:
                    self.assertTrue(desktop.wait_for_change(bare, run.process), f"{what}: no window\n{run.output()}")
                    pressed = desktop.press_key(run.process, "Escape")
                    status = run.wait()
                    print(f"{what}: ended {time.monotonic() - pressed:.2f} s after the Escape that ended it went down", flush=True)
                self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""), what)


if __name__ == "__main__":
    unittest.main()
