"""The frame comparison against the differences it must count and the ones it must let pass: a
channel more than the allowed levels off, up or down, counts its pixel once; anything within the
levels does not. No screen or binary is needed."""

import unittest

from frames import LEVELS, differing_pixels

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


if __name__ == "__main__":
    unittest.main()
