"""The piece as a viewer meets it, from start to Escape: the three phases at their times and the
song as the sound server receives it. The close request and the window failures (no display,
no GL 3.3 core) are covered in tests/app/test_window.py."""

import os
import time
import unittest
from collections import Counter

import frames
import piece
import resources
import song_hearing
import sound_server
import xvfb

SPEED = 4  # the clock runs four times fast: the 52 s timeline takes 13 s
LAUNCH_SLACK = 1.5  # at most this long from starting the process to the window library's start
BOUNDARY_MARGIN = 1.0  # scene seconds kept clear of 28 and 52: the screen shows the last frame
FINAL_WALL_SECONDS = 17.5


class NormalRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = piece.scratch_folder(self)
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def test_three_phases_on_screen_the_song_on_the_sink_and_escape_ends_with_zero(self):
        sink = sound_server.PrivateSink(self)
        recording = sink.record()
        self.addCleanup(recording.stop)
        started = time.monotonic()
        with piece.Piece(self.folder, env=sink.env, speed=SPEED) as run:
            self.assertIsNotNone(self.screen.find_window(process=run.process),
                                 "no window\n" + run.stdout() + run.stderr())
            # Each reading, with the earliest and latest scene time it can have been taken at.
            readings = []
            while time.monotonic() - started < FINAL_WALL_SECONDS and run.process.poll() is None:
                before = time.monotonic()
                look = frames.look(frames.read_rows(self.screen))
                after = time.monotonic()
                readings.append((SPEED * (before - started - LAUNCH_SLACK), SPEED * (after - started), look))
                time.sleep(0.05)
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
        self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""))

        def looks(earliest, latest):
            return [look for low, high, look in readings if low >= earliest and high <= latest]

        scene1 = looks(float("-inf"), 28 - BOUNDARY_MARGIN)
        scene2 = looks(28 + BOUNDARY_MARGIN, 52 - BOUNDARY_MARGIN)
        end = looks(52 + BOUNDARY_MARGIN, float("inf"))
        piece.report("looks: " + "; ".join(f"{name} {sorted(Counter(looks).items())}" for name, looks in
                                           (("scene 1", scene1), ("scene 2", scene2), ("end", end))))
        # Before its first frame the window is still unpainted; the floor is always in view.
        self.assertIn("floor", scene1)
        self.assertLessEqual(set(scene1), {"unpainted", "floor"})
        # The camera is inside the turning crate for part of every quarter turn, outside it (and
        # seeing only the clear colour) for the rest.
        self.assertIn("crate", scene2)
        self.assertLessEqual(set(scene2), {"crate", "clear"})
        self.assertGreaterEqual(len(end), 3)
        self.assertEqual(set(end), {"clear"})

        recorded = recording.stop()
        song = song_hearing.read_song(os.path.join(piece.STAGE_DIR, "resources", resources.SONG))
        hearing = song_hearing.hear(recorded, song)
        piece.report(f"song on the sink: {hearing}")
        # Nothing but the song, exactly, from its beginning (the monitor may miss the first few
        # milliseconds); a break in the stream loses at most a few milliseconds and never plays
        # anything twice.
        self.assertIsNone(hearing.problem(seconds=8), str(hearing))


if __name__ == "__main__":
    unittest.main()
