"""The Wayland desktops the piece is tried on beside weston: GNOME's mutter nested in a private X
server of the output's size (mutter.py) and wlroots' sway headless (sway.py), each at the outputs
a viewer's monitor has. Both the source build's tests and the Linux download's use this table."""

import contextlib
import time

import mutter
import sway
import xvfb

# (compositor, output in pixels, scale). mutter's scale 2 is a window of half the output's size
# whose framebuffer grows once the compositor gives it the output's scale.
OUTPUTS = (("mutter", (1920, 1080), 1), ("mutter", (2560, 1440), 1), ("mutter", (2560, 1440), 2),
           ("sway", (1920, 1080), 1), ("sway", (2560, 1440), 1))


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


def wait_for_change(desktop, picture, process, timeout=60.0):
    """Whether the desktop's output shows something other than `picture` within timeout seconds,
    while process runs."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        if desktop.output_rgb() != picture:
            return True
        time.sleep(0.1)
    return False
