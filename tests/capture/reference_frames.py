"""The look held still: the capture tool's frames at a handful of moments across the piece,
reduced to 320 x 180 by averaging blocks of 6 x 6 pixels, and the reference frames kept in
tests/capture/reference_frames/ to hold them to. Reduced that way, Debian 12's llvmpipe
(Mesa 22) and Debian 13's (Mesa 25) draw the same frames to within a level, while a change to
what the shaders or the images draw moves hundreds of the reduced pixels or more.

After changing the look on purpose, draw the references again from a Release build and review
the changed pictures in the diff:

    PYTHONPATH=tests/support /usr/bin/python3 tests/capture/reference_frames.py build/release
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

import frames

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE_DIR = os.path.join(HERE, "reference_frames")

# (seconds, what the frame shows), one moment for each part of the look.
MOMENTS = (
    (2.0, "scene 1 early: the floor, its lamps and both cubes"),
    (14.0, "scene 1 midway: a cube passing, the inlaid bands closing up"),
    (27.9, "scene 1 at the medallion, its star and rings under the brightest lamp"),
    (28.5, "scene 2: the close-up of the first face, its light at a phrase's crest"),
    (31.5, "scene 2: the second face"),
    (34.5, "scene 2: the third face"),
    (37.5, "scene 2: the fourth face"),
    (53.0, "the dark end"),
)
FULL_SIZE = (1920, 1080)
BLOCK = 6  # pixels a side averaged into one
SIZE = (FULL_SIZE[0] // BLOCK, FULL_SIZE[1] // BLOCK)


def reference_path(seconds):
    return os.path.join(REFERENCE_DIR, f"frame-{seconds:04.1f}s.png")


def reduced(rgb):
    """A full-size RGB frame averaged down to SIZE, as RGB bytes, top row first."""
    blocks = np.frombuffer(rgb, np.uint8).reshape(SIZE[1], BLOCK, SIZE[0], BLOCK, 3)
    return np.rint(blocks.mean(axis=(1, 3))).astype(np.uint8).tobytes()


def drawn_frame(resources, seconds):
    """The capture tool's frame for `seconds`, drawn at full size from `resources`, reduced."""
    with tempfile.TemporaryDirectory(prefix="tessaloom-reference-") as folder:
        os.symlink(os.path.abspath(resources), os.path.join(folder, "resources"))
        return reduced(frames.captured_frame(folder, seconds, *FULL_SIZE))


def reference_frame(seconds):
    return subprocess.run(["/usr/bin/convert", reference_path(seconds), "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def write_reference(rgb, seconds):
    subprocess.run(["/usr/bin/convert", "-size", f"{SIZE[0]}x{SIZE[1]}", "-depth", "8", "rgb:-",
                    "-strip", reference_path(seconds)], input=rgb, check=True)


def main(build):
    build = os.path.abspath(build)
    frames.CAPTURE = os.path.join(build, "src", "capture", "tessaloom-capture")
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    for seconds, moment in MOMENTS:
        write_reference(drawn_frame(os.path.join(build, "stage", "resources"), seconds), seconds)
        print(f"{reference_path(seconds)}: {moment}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "release"))
