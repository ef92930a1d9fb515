#!/usr/bin/python3
"""Prints how much fine detail a frame holds: the mean gradient magnitude of its luma (0-255
steps per pixel, forward differences) and the share of pixels whose gradient is at least 4 steps,
that is where the eye finds an edge or a grain line rather than a smooth ramp. A blurred close-up
scores low on both whatever its colours; tiles of one flat colour score zero.

    tools/sharpness.py FRAME.png [FRAME.png ...]

Reads the images through ImageMagick's convert, so any size and format it decodes will do."""

import math
import subprocess
import sys

EDGE_STEP = 4.0


def luma_rows(path):
    size = subprocess.run(["/usr/bin/convert", path, "-format", "%w %h", "info:"],
                          check=True, capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    # Rec. 601 luma, the weights the project's image tests use too.
    data = subprocess.run(["/usr/bin/convert", path, "-alpha", "off", "-colorspace", "Rec601Luma",
                           "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    if len(data) != width * height:
        raise ValueError(f"{path}: expected {width * height} luma bytes, got {len(data)}")
    return [data[y * width:(y + 1) * width] for y in range(height)]


def sharpness(rows):
    """(mean gradient magnitude, share of edge pixels) over every pixel with a right and a lower
    neighbour."""
    total = 0.0
    edges = 0
    count = 0
    hypot = math.hypot
    for row, below in zip(rows, rows[1:]):
        for x in range(len(row) - 1):
            g = hypot(row[x + 1] - row[x], below[x] - row[x])
            total += g
            edges += g >= EDGE_STEP
        count += len(row) - 1
    return total / count, edges / count


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in paths:
        mean, edge_share = sharpness(luma_rows(path))
        print(f"{path}: mean gradient {mean:.2f}, edge pixels {100.0 * edge_share:.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
