"""The piece's frames as the tests see them: the test X server's screen read whole or as a few
rows, what the rows show, and the capture tool's frame for a moment to compare the screen with.

    captured_frame(folder, seconds, width, height)  the capture tool's frame, RGB bytes
    screen_rgb(screen, width, height)               the screen's top-left corner, RGB bytes
    window_rgb(window, width, height)               an X window's top-left corner, RGB bytes
    differing_pixels(a, b, levels=LEVELS)           how many pixels differ by more than `levels`
    shown_difference(read, expected)                the same, once read() shows the frame
    resampled_difference(a, b, width)               how many blocks of two pictures differ, for a
                                                    compositor that resamples the client's picture
    read_rows(screen) -> rows; look(rows) -> name   a cheap reading of what is on screen
    wait_for_frame(screen, process)                 until the piece has presented a frame
    Picture(data); is_grey(colour)                  a screenshot's pixels; the clear colour

RGB bytes run top row first, three bytes a pixel. The test X server's screen is 1920x1080 at
depth 24, which X hands out as B, G, R and a pad byte a pixel."""

import os
import subprocess
import time

import numpy as np
from Xlib import X

import piece

CAPTURE = os.environ.get("TESSALOOM_CAPTURE", "")

# A screen is the captured frame when at most this share of its pixels differ by more than LEVELS:
# on the unchanged code a handful do (the piece reaches a moment through many frames, the capture
# through one). A missing depth test changes 2% of the screen or more, a stale viewport most of it.
TOLERATED_SHARE = 0.0005
LEVELS = 2
CLEAR_GREY = 26  # the piece's clear colour, 0.1, in 8 bits


def captured_frame(folder, seconds, width, height):
    """The capture tool's frame for `seconds` at width x height, as RGB bytes; `folder` holds the
    resources/ it reads, and the frame is written below it."""
    frames = os.path.join(folder, f"capture-{seconds}-{width}")
    subprocess.run([CAPTURE, "--from", f"{seconds:.3f}", "--to", f"{seconds + 0.01:.3f}", "--fps", "100",
                    "--size", f"{width}x{height}", "--frames-dir", frames],
                   cwd=folder, check=True, capture_output=True)
    png = os.path.join(frames, "frame-00000.png")
    return subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def screen_rgb(screen, width, height):
    """The top-left width x height of the screen (an xvfb.Screen) as RGB bytes."""
    return window_rgb(screen.root, width, height)


def window_rgb(window, width, height):
    """The top-left width x height of an X window as RGB bytes. Read in bands of about a
    megabyte: python-xlib took over a minute for a 4K picture in one reply."""
    rows = max(1, (1 << 20) // (4 * width))
    rgb = bytearray(width * height * 3)
    for top in range(0, height, rows):
        band = min(rows, height - top)
        data = window.get_image(0, top, width, band, X.ZPixmap, 0xFFFFFFFF).data
        start, end = top * width * 3, (top + band) * width * 3
        rgb[start:end:3], rgb[start + 1:end:3], rgb[start + 2:end:3] = data[2::4], data[1::4], data[0::4]
    return bytes(rgb)


def differing_pixels(a, b, levels=LEVELS):
    """How many pixels of two equally large RGB pictures differ by more than `levels` in any of
    their three channels."""
    if len(a) != len(b) or len(a) % 3:
        raise ValueError(f"pictures of {len(a)} and {len(b)} bytes: not two RGB pictures of one size")
    if a == b:
        return 0
    difference = np.abs(np.frombuffer(a, np.uint8).astype(np.int16) - np.frombuffer(b, np.uint8))
    return int((difference.reshape(-1, 3).max(axis=1) > levels).sum())


def tolerated(width, height):
    """How many pixels of a width x height screen may differ from the captured frame."""
    return TOLERATED_SHARE * width * height


def shown_difference(read, expected, timeout=60.0, compare=differing_pixels, allowed=None):
    """How many pixels of read()'s picture differ from expected (or what compare(shown, expected)
    counts): as soon as they are few enough (tolerated, or `allowed`), else once timeout seconds
    have passed. A frame reaches the screen a while after the swap that presents it, through the
    X server or a compositor, and may follow frames of another size; the picture is judged again
    each time it changes."""
    allowed = TOLERATED_SHARE * len(expected) / 3 if allowed is None else allowed
    deadline = time.monotonic() + timeout
    judged, differing = None, None
    while True:
        shown = read()
        if shown != judged:
            judged = shown
            differing = compare(shown, expected)
            if differing <= allowed:
                return differing
        if time.monotonic() > deadline:
            return differing
        time.sleep(0.2)


# A compositor at a fractional scale shows the client's picture resampled (drawn at the next
# whole scale and shrunk), with a filter of its own: many pixels differ from the captured frame
# (a sixth by more than 2 levels, mutter 43 and sway 1.7 at 1.5). The two are compared as means
# over blocks of BLOCK x BLOCK pixels, each channel within RESAMPLED_LEVELS (those compositors:
# at most 5.0 and 5.5 levels), the right-hand block column left out: the compositor rounds the
# output's width in its own units down and leaves a column of its own there. A picture left in a
# corner, shrunk, shifted by a block, dimmed or from another moment differs far more.
BLOCK = 16
RESAMPLED_LEVELS = 8


def resampled_difference(a, b, width):
    """How many BLOCK x BLOCK blocks of two equally large RGB pictures, width pixels wide, differ
    in their mean by more than RESAMPLED_LEVELS in any channel, the last block column and any
    rows or columns short of a whole block left out."""
    if len(a) != len(b) or len(a) % (3 * width):
        raise ValueError(f"pictures of {len(a)} and {len(b)} bytes: not two RGB pictures {width} wide")
    height = len(a) // (3 * width)
    columns, rows = (width - 1) // BLOCK, height // BLOCK

    def means(picture):
        pixels = np.frombuffer(picture, np.uint8).reshape(height, width, 3)[:rows * BLOCK, :columns * BLOCK]
        return pixels.reshape(rows, BLOCK, columns, BLOCK, 3).mean(axis=(1, 3))

    return int((np.abs(means(a) - means(b)).max(axis=2) > RESAMPLED_LEVELS).sum())


# The screen, read as a few one-pixel rows: a whole screenshot costs a second while llvmpipe has
# both cores, a row costs milliseconds.
ROWS = (60, 540, 1020)
COLUMNS = range(24, piece.SCREEN_WIDTH, 48)


def read_rows(screen):
    rows = []
    for y in ROWS:
        data = screen.root.get_image(0, y, piece.SCREEN_WIDTH, 1, X.ZPixmap, 0xFFFFFFFF).data
        rows.append([(data[4 * x + 2], data[4 * x + 1], data[4 * x]) for x in COLUMNS])
    return rows


def _saturated(colour):
    return max(colour) - min(colour) > 40


def look(rows):
    """What the rows show: "unpainted" (black: no frame presented yet), "clear" (only the clear
    grey), "crate" (the end cube's coloured crate and face, whole or in part), "floor" (the
    unsaturated marble floor filling the bottom row), or "other"."""
    pixels = [p for row in rows for p in row]
    if all(p == (0, 0, 0) for p in pixels):
        return "unpainted"
    if all(is_grey(p) for p in pixels):
        return "clear"
    if any(_saturated(p) for p in pixels):
        return "crate"
    bottom = rows[-1]
    if sum(not is_grey(p) and max(p) > 60 for p in bottom) >= 0.9 * len(bottom):
        return "floor"
    return "other"


def wait_for_frame(screen, process, timeout=30.0):
    """Waits until the piece has presented a frame (the rows are no longer unpainted)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        if look(read_rows(screen)) != "unpainted":
            return True
        time.sleep(0.05)
    return False


class Picture:
    """A 1920x1080 screenshot; pixel(x, y) counts from the top-left corner, as X does."""

    def __init__(self, data):
        self.data = data

    def pixel(self, x, y):
        offset = (y * piece.SCREEN_WIDTH + x) * 4  # depth 24 comes as B, G, R, pad
        blue, green, red = self.data[offset], self.data[offset + 1], self.data[offset + 2]
        return red, green, blue

    def save_png(self, path):
        """Writes the picture through ImageMagick, for the README and for looking at failures."""
        subprocess.run(["/usr/bin/convert", "-size", f"{piece.SCREEN_WIDTH}x{piece.SCREEN_HEIGHT}",
                        "-depth", "8", "bgra:-", "-alpha", "off", path],
                       input=bytes(self.data), check=True)


def is_grey(colour, level=CLEAR_GREY, tolerance=1):
    return all(abs(channel - level) <= tolerance for channel in colour)
