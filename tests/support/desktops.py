"""The Wayland desktops the piece is tried on beside weston: GNOME's mutter nested in a private X
server of the output's size (mutter.py) and wlroots' sway headless (sway.py), each at the outputs
a viewer's monitor has. Both the source build's tests and the Linux download's use this table."""

import contextlib

import frames
import mutter
import sway
import xvfb

# (compositor, output in pixels, scale). mutter's scale 2 is a window of half the output's size
# whose framebuffer grows once the compositor gives it the output's scale.
OUTPUTS = (("mutter", (1920, 1080), 1), ("mutter", (2560, 1440), 1), ("mutter", (2560, 1440), 2),
           ("mutter", (2560, 1440), 1.5),
           ("sway", (1920, 1080), 1), ("sway", (2560, 1440), 1), ("sway", (2560, 1440), 1.5))


class Judge:
    """How a desktop's picture is held against the capture tool's frame. At a whole scale the
    output shows the client's pixels: pixel for pixel (frames.differing_pixels, tolerated). At a
    fractional one the compositor resamples them: block means (frames.resampled_difference),
    none allowed off. Nested mutter then shows its monitor at its size in its own units (1707x960
    for 2560x1440 at 1.5). The capture tool draws even sizes only: a picture of an odd width is
    compared over its even part. capture(width, height) gives the captured frame."""

    def __init__(self, compositor, output, scale, capture):
        width, height = output
        self.fractional = scale != int(scale)
        if self.fractional and compositor == "mutter":
            width, height = round(width / scale), round(height / scale)
        self.shown_width, self.width, self.height = width, width - width % 2, height
        self.expected = capture(self.width, self.height)
        self.unit = f"blocks of {frames.BLOCK}" if self.fractional else "pixels"
        self.allowed = 0 if self.fractional else frames.tolerated(self.width, self.height)

    def difference(self, desktop):
        """How far the desktop's picture is from the frame, once near enough or a minute on."""
        if not self.fractional:
            return frames.shown_difference(desktop.output_rgb, self.expected)
        return frames.shown_difference(lambda: self._even_part(desktop.output_rgb()), self.expected,
                                       compare=lambda a, b: frames.resampled_difference(a, b, self.width),
                                       allowed=self.allowed)

    def _even_part(self, rgb):
        if self.width == self.shown_width:
            return rgb
        row, kept = 3 * self.shown_width, 3 * self.width
        return b"".join(rgb[top:top + kept] for top in range(0, len(rgb), row))


@contextlib.contextmanager
def desktop(compositor, output, scale, runtime_parent=None):
    """The compositor running with that output; its socket's folder made in runtime_parent."""
    if compositor == "mutter":
        with xvfb.XServer(*output) as server, mutter.Mutter(server, scale, runtime_parent) as running:
            yield running
    elif compositor == "sway":
        with sway.Sway(output, scale, runtime_parent) as running:
            yield running
    else:
        raise ValueError(f"no compositor {compositor!r}")

