"""The look held still: the capture tool's frames at a handful of moments across the piece,
reduced to 320 x 180 by averaging blocks of 6 x 6 pixels, against reference frames kept in
tests/capture/reference_frames/. Reduced that way, Debian 12's llvmpipe (Mesa 22) and Debian
13's (Mesa 25) draw the same frames to within two levels, while a change to what the shaders or
the images draw moves hundreds of the reduced pixels or more.

After changing the look on purpose, draw the references again from a Release build and review
the changed pictures in the diff:

    /usr/bin/python3 tests/capture/reference_frames.py build/release
"""

import os
import shutil
import subprocess
import sys
import tempfile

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


def drawn_frame(capture, resources, seconds):
    """The capture tool's full-size frame for `seconds`, reduced, as RGB bytes, top row first.
    ImageMagick's -scale averages whole blocks when the factor is a whole number."""
    folder = tempfile.mkdtemp(prefix="tessaloom-reference-")
    try:
        os.symlink(resources, os.path.join(folder, "resources"))
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        subprocess.run([capture, "--from", f"{seconds:.3f}", "--to", f"{seconds + 0.01:.3f}",
                        "--fps", "100", "--size", f"{FULL_SIZE[0]}x{FULL_SIZE[1]}",
                        "--frames-dir", "frames"],
                       cwd=folder, env=environment, check=True, capture_output=True, timeout=120)
        return read_rgb(os.path.join(folder, "frames", "frame-00000.png"),
                        ["-scale", f"{SIZE[0]}x{SIZE[1]}!"])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def read_rgb(png, operations=()):
    """A PNG's pixels as 8-bit RGB bytes, top row first, after ImageMagick's `operations`."""
    return subprocess.run(["/usr/bin/convert", png, *operations, "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def write_png(rgb, size, path):
    subprocess.run(["/usr/bin/convert", "-size", f"{size[0]}x{size[1]}", "-depth", "8", "rgb:-",
                    "-strip", path], input=rgb, check=True)


def main(build):
    build = os.path.abspath(build)
    capture = os.path.join(build, "src", "capture", "tessaloom-capture")
    resources = os.path.abspath(os.path.join(build, "stage", "resources"))
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    for seconds, moment in MOMENTS:
        write_png(drawn_frame(capture, resources, seconds), SIZE, reference_path(seconds))
        print(f"{reference_path(seconds)}: {moment}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "release"))
