"""The frame comparison against the differences it must count and the ones it must let pass: a
channel more than the allowed levels off, up or down, counts its pixel once; anything within the
levels does not. The wait for a frame to reach the screen, against pictures that are not it, and
the reading of an X window in bands, against a window made up here. No screen or binary is
needed."""

import unittest

import numpy as np

from frames import (BLOCK, LEVELS, RESAMPLED_LEVELS, TOLERATED_SHARE, differing_pixels, resampled_difference,
                    shown_difference, window_rgb)

GREY = bytes([26, 26, 26]) * 8  # eight pixels of the clear grey


def changed(picture, pixel, channel, by):
    values = bytearray(picture)
    values[3 * pixel + channel] = max(0, min(255, values[3 * pixel + channel] + by))
    return bytes(values)


class DifferingPixelsTest(unittest.TestCase):
    def test_counts_each_pixel_off_by_more_than_the_levels_once(self):
        cases = (  # name, picture, levels, differing pixels
            ("the same picture", GREY, LEVELS, 0),
            ("every channel of every pixel LEVELS up", bytes(v + LEVELS for v in GREY), LEVELS, 0),
            ("every channel of every pixel LEVELS down", bytes(v - LEVELS for v in GREY), LEVELS, 0),
            ("red one level more up", changed(GREY, 3, 0, LEVELS + 1), LEVELS, 1),
            ("green one level more down", changed(GREY, 0, 1, -LEVELS - 1), LEVELS, 1),
            ("blue of the last pixel", changed(GREY, 7, 2, LEVELS + 1), LEVELS, 1),
            ("all three channels of one pixel", bytes(GREY[:3]) + bytes([99, 99, 99]) + GREY[6:], LEVELS, 1),
            ("black against white, no wrap-around", bytes(24), 254, 8),
            ("one level off with no levels allowed", changed(GREY, 5, 1, 1), 0, 1),
            ("two pixels", changed(changed(GREY, 1, 0, 9), 6, 2, -9), LEVELS, 2),
        )
        for name, picture, levels, count in cases:
            with self.subTest(name):
                expected = bytes([255]) * 24 if name.startswith("black") else GREY
                self.assertEqual(differing_pixels(picture, expected, levels), count)
                self.assertEqual(differing_pixels(expected, picture, levels), count)

    def test_refuses_pictures_that_are_not_two_of_one_size(self):
        for a, b in ((GREY, GREY[:-3]), (GREY[:-1], GREY[:-1])):
            with self.assertRaises(ValueError):
                differing_pixels(a, b)


class ShownDifferenceTest(unittest.TestCase):
    FRAME = bytes(range(256)) * 3 * 10  # 2560 pixels: one may differ (TOLERATED_SHARE)

    def reads(self, *pictures):
        """A read() that returns the pictures in turn, then the last one for ever."""
        shown = list(pictures)
        return lambda: shown.pop(0) if len(shown) > 1 else shown[0]

    def test_waits_through_other_pictures_for_the_frame(self):
        self.assertEqual(int(TOLERATED_SHARE * len(self.FRAME) / 3), 1)
        black, one_off = bytes(len(self.FRAME)), changed(self.FRAME, 100, 0, 9)
        cases = (  # name, the pictures read in turn, the difference returned
            ("the frame at once", (self.FRAME,), 0),
            ("black, then the frame", (black, black, self.FRAME), 0),
            ("black, then the frame one pixel off", (black, one_off), 1),
        )
        for name, pictures, differing in cases:
            with self.subTest(name):
                self.assertEqual(shown_difference(self.reads(*pictures), self.FRAME, timeout=5), differing)

    def test_never_passes_a_picture_that_is_not_the_frame(self):
        two_off, black = changed(changed(self.FRAME, 7, 1, 9), 900, 2, -9), bytes(len(self.FRAME))
        cases = (  # name, the pictures read in turn, the difference returned once the time is up
            ("black for ever", (black,), differing_pixels(black, self.FRAME)),
            ("two pixels off for ever", (two_off,), 2),
            ("two pixels off, then black", (two_off, two_off, black), differing_pixels(black, self.FRAME)),
        )
        for name, pictures, differing in cases:
            with self.subTest(name):
                self.assertEqual(shown_difference(self.reads(*pictures), self.FRAME, timeout=0.5), differing)


def scene(width, height, shift=0):
    """The same picture at any size, with edges everywhere, as a float array: diagonal bands and
    a bright disc, moved right by `shift` pixels."""
    y, x = np.mgrid[0:height, 0:width].astype(float)
    u, v = (x + 0.5 - shift) / width, (y + 0.5) / height
    picture = np.stack([(u * 10 + v * 6) % 1 * 200, (u * 16 - v * 9) % 1 * 190, np.full_like(u, 26.0)], axis=2)
    picture[((u - 0.6) * width / height) ** 2 + (v - 0.4) ** 2 < 0.25 ** 2] = (230, 200, 60)
    return picture


def rgb(picture):
    return np.clip(np.rint(picture), 0, 255).astype(np.uint8).tobytes()


class ResampledDifferenceTest(unittest.TestCase):
    """A compositor at scale 1.5 shows the client's picture drawn at twice the size and shrunk,
    its own column at the right edge: that passes; a picture that is not the frame does not."""

    WIDTH, HEIGHT = 640, 360

    def test_lets_the_resampled_frame_through_and_nothing_else(self):
        frame = scene(self.WIDTH, self.HEIGHT)
        # Drawn at twice the size and shrunk by averaging, as a compositor's filter does.
        shrunk = scene(2 * self.WIDTH, 2 * self.HEIGHT).reshape(self.HEIGHT, 2, self.WIDTH, 2, 3).mean(axis=(1, 3))
        edge = shrunk.copy()
        edge[:, -1] = 0  # the compositor's own column
        cornered = np.zeros_like(frame)  # a stale viewport: the picture in the bottom-left 3/4
        cornered[self.HEIGHT // 4:, :3 * self.WIDTH // 4] = scene(3 * self.WIDTH // 4, self.HEIGHT - self.HEIGHT // 4)
        strip = frame.copy()
        strip[:, -2 * BLOCK:] = 0  # the picture short of the edge by two blocks
        cases = (  # name, picture, whether it passes
            ("the frame itself", frame, True),
            ("the frame drawn at twice the size and shrunk", shrunk, True),
            ("that, with the compositor's column at the right edge", edge, True),
            (f"every channel {RESAMPLED_LEVELS - 1} levels up", frame + RESAMPLED_LEVELS - 1, True),
            ("black", np.zeros_like(frame), False),
            ("the picture left in the bottom-left three quarters", cornered, False),
            ("the picture shifted by one block", scene(self.WIDTH, self.HEIGHT, shift=BLOCK), False),
            ("the picture 10% darker", frame * 0.9, False),
            ("the picture short of the right edge by two blocks", strip, False),
            (f"every channel {RESAMPLED_LEVELS + 2} levels up", frame + RESAMPLED_LEVELS + 2, False),
        )
        for name, picture, passes in cases:
            with self.subTest(name):
                differing = resampled_difference(rgb(picture), rgb(frame), self.WIDTH)
                self.assertEqual(differing == 0, passes, differing)

    def test_refuses_pictures_that_are_not_two_of_one_width(self):
        frame = rgb(scene(self.WIDTH, self.HEIGHT))
        for a, b, width in ((frame, frame[:-3], self.WIDTH), (frame, frame, self.WIDTH + 1)):
            with self.assertRaises(ValueError):
                resampled_difference(a, b, width)


class FakeWindow:
    """An X window of width x height whose pixel (x, y) is B, G, R = x % 256, y % 256, (x + y) % 7
    with a pad byte of 255, as get_image hands out depth 24; it counts the rows each request asks."""

    def __init__(self, width, height):
        self.width, self.height, self.requests = width, height, []

    def get_image(self, x, y, width, height, format, plane_mask):
        assert x == 0 and 0 <= y and y + height <= self.height and width <= self.width
        self.requests.append(height)
        data = bytes(v for row in range(y, y + height) for column in range(width)
                     for v in (column % 256, row % 256, (column + row) % 7, 255))
        return type("Image", (), {"data": data})


class WindowRgbTest(unittest.TestCase):
    def test_reads_every_row_once_as_rgb_in_bands_of_a_megabyte(self):
        for width, height in ((300, 5), (1000, 700), (3840, 300)):
            with self.subTest(size=(width, height)):
                window = FakeWindow(width, height)
                rgb = window_rgb(window, width, height)
                self.assertEqual(len(rgb), width * height * 3)
                self.assertEqual(sum(window.requests), height)
                self.assertTrue(all(4 * width * rows <= 1 << 20 for rows in window.requests), window.requests)
                for x, y in ((0, 0), (width - 1, 0), (7, height // 2), (width - 1, height - 1)):
                    offset = 3 * (y * width + x)
                    self.assertEqual(tuple(rgb[offset:offset + 3]), ((x + y) % 7, y % 256, x % 256), (x, y))


if __name__ == "__main__":
    unittest.main()
