"""The song on a busy machine: with stress-ng beside it (CPU, memory traffic, disk and many
threads, as a build does) the piece must lose hardly more of the song than a plain player,
paplay, asking the sound server for the same buffer, loses in the same run on the same sink.
(paplay with the server's default buffer, 2 s, loses nothing; the sound library cannot start a
device with more than 64 KiB asked: docs/benchmarks.md.) It loads the machine on purpose, so it
runs with no other test beside it."""

import os
import subprocess
import time
import unittest

import busy_machine
import frames
import piece
import song_hearing
import sound_server

SECONDS = 20.0  # of the song heard from its first sound, for each player
# Seconds the piece may lose beyond what paplay lost, per second of song: with the sound library's
# default buffer the piece lost about a quarter of the song here.
ALLOWED_SHARE = 0.025
# The piece's buffer: 64 KiB of 16-bit stereo at 44.1 kHz (src/audio/music.cpp).
BUFFER_MILLISECONDS = 65536 * 1000 // (44100 * 4)
SONG = os.path.join(piece.STAGE_DIR, "resources", "song-150bpm.wav")


def lost_too_much(lost, yardstick, seconds):
    """Whether a player lost more of `seconds` of song than the yardstick did, beyond the share
    allowed."""
    return lost > yardstick + ALLOWED_SHARE * seconds


class LostTooMuchTest(unittest.TestCase):
    def test_the_bound_lets_through_what_it_must_and_no_more(self):
        cases = (
            ("nothing lost", 0.0, 0.0, False),
            ("a few short gaps", 0.3, 0.0, False),
            ("as much as the yardstick on a slow machine, and a little more", 2.4, 2.0, False),
            ("the library's default buffer: a quarter of the song", 5.0, 0.0, True),
            ("a second where the yardstick lost nothing", 1.0, 0.0, True),
        )
        for name, lost, yardstick, expected in cases:
            with self.subTest(name):
                self.assertEqual(lost_too_much(lost, yardstick, SECONDS), expected)


class BusyMachineTest(unittest.TestCase):
    def setUp(self):
        self.server = sound_server.SoundServer(self)
        self.song = song_hearing.read_song(SONG)
        self.addCleanup(busy_machine.BusyMachine().close)
        self.screen = piece.Screen()
        self.addCleanup(self.screen.close)

    def seconds_lost(self, start):
        """Starts a player with `start`, records SECONDS of the song from its first sound, ends
        the player; returns the seconds the song fell behind, and the hearing."""
        recording = sound_server.StampedRecording(self.server.address)
        player = start()
        deadline = time.monotonic() + 30
        while not any(recording.samples()) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(SECONDS)
        hearing = song_hearing.hear(recording.stop(), self.song)
        player()
        self.assertIsNone(hearing.problem(SECONDS * 0.8), str(hearing))
        return hearing.behind / song_hearing.RATE, hearing

    def start_paplay(self):
        process = subprocess.Popen(["paplay", f"--latency-msec={BUFFER_MILLISECONDS}", SONG],
                                   env=dict(os.environ, **self.server.env))

        def end():
            process.terminate()
            process.wait()
        return end

    def start_piece(self):
        run = piece.Piece(piece.scratch_folder(self), env=self.server.env)
        self.assertTrue(frames.wait_for_frame(self.screen, run.process, timeout=60), run.output())

        def end():
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0, run.output())
            self.assertEqual((run.stdout(), run.stderr()), ("", ""))
        return end

    def test_the_piece_loses_hardly_more_of_the_song_than_paplay_with_its_buffer(self):
        paplay, paplay_hearing = self.seconds_lost(self.start_paplay)
        tessaloom, tessaloom_hearing = self.seconds_lost(self.start_piece)
        print(f"under load, {SECONDS:.0f} s of the song: the piece fell {tessaloom:.3f} s behind, paplay with the "
              f"same buffer {paplay:.3f} s\n  the piece: {tessaloom_hearing}\n  paplay: {paplay_hearing}", flush=True)
        self.assertFalse(lost_too_much(tessaloom, paplay, SECONDS),
                         f"the piece lost {tessaloom:.3f} s, paplay {paplay:.3f} s")


if __name__ == "__main__":
    unittest.main()
