"""The look against its reference frames (reference_frames.py): the capture tool's frame at each
moment, reduced, may differ from the reference in at most BOUND_SHARE of its pixels by more than
LEVELS. And the comparison itself against the faults it must not let through, on synthetic
frames. CTest provides TESSALOOM_CAPTURE and TESSALOOM_STAGE_DIR."""

import os
import random
import unittest

import frames
import reference_frames as references

# Debian 12's and 13's llvmpipe give the same reduced frames to within one level everywhere;
# a pixel counts as changed past four. The smallest fault of the look measured, the medallion's
# star drawn with four points instead of eight, changes 517 reduced pixels at 27.9 s: the bound,
# 0.1% of the frame (57 pixels), is a ninth of that.
LEVELS = 4
BOUND_SHARE = 0.001


def changed_pixels(a, b):
    return frames.differing_pixels(a, b, levels=LEVELS)


def matches(expected, drawn):
    return changed_pixels(expected, drawn) <= BOUND_SHARE * len(expected) // 3


class ReferenceFramesTest(unittest.TestCase):
    def test_each_moment_looks_as_its_reference(self):
        resources = os.path.join(os.environ["TESSALOOM_STAGE_DIR"], "resources")
        for seconds, moment in references.MOMENTS:
            with self.subTest(moment):
                expected = references.reference_frame(seconds)
                drawn = references.drawn_frame(resources, seconds)
                changed = changed_pixels(expected, drawn)
                print(f"{seconds} s: {changed} of {len(drawn) // 3} pixels changed by more than"
                      f" {LEVELS} levels", flush=True)
                self.assertLessEqual(changed, BOUND_SHARE * len(drawn) // 3,
                                     f"{moment}: redraw the references if the look changed on purpose"
                                     " (see reference_frames.py)")


class ComparisonTest(unittest.TestCase):
    """Synthetic 320x180 frames like the reduced floor: tiles, veins and grain."""

    WIDTH, HEIGHT = references.SIZE

    @classmethod
    def setUpClass(cls):
        grain = random.Random(3)
        cls.picture = [[cls.colour(x, y, grain.randint(-6, 6)) for x in range(cls.WIDTH)]
                       for y in range(cls.HEIGHT)]

    @staticmethod
    def colour(x, y, grain):
        tile = 150 if (x // 40 + y // 40) % 2 else 90
        vein = -50 if (x * 7 + y * 3) % 53 < 2 else 0
        return (tile + vein + grain, tile + vein + grain, 110 + grain)

    def frame(self, change=lambda x, y, rgb: rgb):
        out = bytearray()
        for y in range(self.HEIGHT):
            for x in range(self.WIDTH):
                out += bytes(max(0, min(255, round(c))) for c in change(x, y, self.picture[y][x]))
        return bytes(out)

    def test_forgives_what_two_renderers_leave(self):
        original = self.frame()
        cases = {
            "the same frame": original,
            f"every channel {LEVELS} levels off": self.frame(lambda x, y, c: (c[0] + LEVELS, c[1] - LEVELS, c[2] + LEVELS)),
            "50 scattered pixels far off": self.frame(
                lambda x, y, c: (255 - c[0], c[1], c[2]) if (x * 131 + y * 71) % 1152 == 0 else c),
        }
        for name, drawn in cases.items():
            with self.subTest(name):
                self.assertTrue(matches(original, drawn), changed_pixels(original, drawn))

    def test_sees_what_a_change_to_the_look_does(self):
        original = self.frame()
        # Each fault must change several times the bound, like the star drawn with four points.
        cases = {
            "a 15 x 15 patch drawn another way (a star's point gone)": self.frame(
                lambda x, y, c: self.picture[y + 40][x] if 50 <= x < 65 and 45 <= y < 60 else c),
            "the light 10% brighter (a lamp moved nearer)": self.frame(lambda x, y, c: [v * 1.1 for v in c]),
            "the whole picture a reduced pixel to the right": self.frame(
                lambda x, y, c: self.picture[y][max(x - 1, 0)]),
            "a one-pixel line across the frame (a joint added)": self.frame(
                lambda x, y, c: (0, 0, 0) if x == 160 else c),
        }
        for name, drawn in cases.items():
            with self.subTest(name):
                changed = changed_pixels(original, drawn)
                self.assertGreaterEqual(changed, 3 * BOUND_SHARE * len(original) // 3, name)


if __name__ == "__main__":
    unittest.main()
