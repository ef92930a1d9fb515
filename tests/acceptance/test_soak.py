"""The piece run again and again through its whole timeline, and left a long time in its final
phase, with its resident memory sampled: it must not grow. Prints the figures."""

import statistics
import time
import unittest

import frames
import piece
import xvfb

SPEED = 20  # the 52 s timeline in 2.6 s
TIMELINES = 3
TIMELINE_WALL_SECONDS = 4.0
FINAL_PHASE_WALL_SECONDS = 75.0  # 25 minutes of the piece's clock; the song (69 s) ends on the way
GROWTH_ALLOWED_KIB = 8 * 1024


class SoakTest(unittest.TestCase):
    def setUp(self):
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def run_piece(self, wall_seconds, interval):
        """Runs the piece for wall_seconds after its first frame, sampling VmRSS; ends it with a
        close request. Returns the samples as (seconds since the first frame, KiB)."""
        folder = piece.scratch_folder(self)
        with piece.Piece(folder, speed=SPEED) as run:
            window = self.screen.find_window(process=run.process)
            self.assertIsNotNone(window, run.stdout() + run.stderr())
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.stdout() + run.stderr())
            first_frame = time.monotonic()
            samples = []
            while time.monotonic() - first_frame < wall_seconds:
                resident = piece.resident_kib(run.process.pid)
                self.assertIsNotNone(resident, f"the piece ended by itself: {run.process.poll()}\n{run.stderr()}")
                samples.append((time.monotonic() - first_frame, resident))
                time.sleep(interval)
            self.screen.request_close(window)
            self.assertEqual(run.wait(), 0, run.stderr())
        self.assertEqual((run.stdout(), run.stderr()), ("", ""))
        return samples

    def test_resident_memory_does_not_grow(self):
        for number in range(1, TIMELINES + 1):
            samples = self.run_piece(TIMELINE_WALL_SECONDS, 0.1)
            piece.report(f"timeline {number}: VmRSS {samples[0][1]} KiB at the first frame, "
                         f"peak {max(kib for _, kib in samples)} KiB, {samples[-1][1]} KiB at the end "
                         f"({len(samples)} samples)")

        samples = self.run_piece(FINAL_PHASE_WALL_SECONDS, 0.5)
        # From 60 s of the piece's clock on, only the clear and the song (then silence) remain.
        final = [kib for seconds, kib in samples if seconds * SPEED >= 60]
        start, end = statistics.median(final[:10]), statistics.median(final[-10:])
        piece.report(f"final phase: VmRSS {start:.0f} KiB at its start, {end:.0f} KiB after "
                     f"{FINAL_PHASE_WALL_SECONDS * SPEED / 60:.0f} minutes of the piece's clock, "
                     f"min {min(final)} max {max(final)} KiB over {len(final)} samples")
        self.assertLessEqual(end - start, GROWTH_ALLOWED_KIB)


if __name__ == "__main__":
    unittest.main()
