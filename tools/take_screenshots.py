"""Runs the piece as a viewer sees it and photographs the screen in each phase: the flight at
8 s, the end cube at 31.5 s (halfway through a quarter turn, with the eye inside the cube) and
the empty end at 54 s, each kept at half size, and a strip of all three.
Usage: take_screenshots.py OUTPUT_FOLDER."""

import os
import subprocess
import sys
import tempfile
import time

import piece
import xvfb

SPEED = 1
SHOTS = (("scene-1.png", 8.0), ("scene-2.png", 31.5), ("end.png", 54.0))


def main(output):
    os.makedirs(output, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="tessaloom-shots-")
    subprocess.run(["cp", "-r", os.path.join(piece.STAGE_DIR, "resources"), folder], check=True)
    screen = xvfb.Screen()
    with piece.Piece(folder, speed=SPEED) as run:
        started = time.monotonic()  # the piece's clock starts a few milliseconds later
        if screen.find_window(process=run.process) is None:
            sys.exit("no window appeared:\n" + run.stdout() + run.stderr())
        for name, at in SHOTS:
            time.sleep(max(0.0, started + at / SPEED - time.monotonic()))
            path = os.path.join(output, name)
            screen.screenshot().save_png(path)
            subprocess.run(["/usr/bin/convert", path, "-resize", "960x540", path], check=True)
        screen.hold_key("Escape", process=run.process)
        run.wait()
    paths = [os.path.join(output, name) for name, _ in SHOTS]
    subprocess.run(["/usr/bin/convert", *paths, "-resize", "640x360", "+append",
                    os.path.join(output, "phases.png")], check=True)


if __name__ == "__main__":
    main(sys.argv[1])
