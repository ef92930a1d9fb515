"""The song on a busy machine: with stress-ng beside it (CPU, memory traffic, disk and many
threads, as a build does) and a job of real-time priority holding every processor it may use for
0.15 s of every second (tests/support/busy_machine.py), the piece must lose hardly more of the
song than a plain player, paplay, asking the sound server for the same buffer, loses in the same run on the
same sink; paplay asking for a quarter of it must lose more, or the load could not tell a worse
buffer from the chosen one. Then the sound server is held for 0.82 s, which a device must come
through without "Playback device stopped responding." (paplay with the server's default buffer,
2 s, loses nothing; the sound library cannot start a device with more than 64 KiB asked:
docs/benchmarks.md.) It loads the machine on purpose, so it runs with no other test beside it."""

import os
import subprocess
import time
import unittest

import busy_machine
import frames
import piece
import song_hearing
import sound_server
import xvfb

SECONDS = 20.0  # of the song heard from its first sound, for each player
# The piece's buffer: 64 KiB of 16-bit stereo at 44.1 kHz (src/audio/music.cpp).
BUFFER_MILLISECONDS = 65536 * 1000 // (44100 * 4)
SONG = os.path.join(piece.STAGE_DIR, "resources", "song-150bpm.wav")
# Seconds the sound server is held once the song is judged. The piece takes a device as lost when
# it is not asked for frames for 1 s (src/audio/device_watch.cpp), or two of its periods where
# those are longer: 0.74 s with the 64 KiB buffer. Held 0.76 s, a bound of 0.74 s reported the
# device lost; held 0.88 s the 1-s bound did not, and held 0.95 s it did (the last request before
# the hold comes up to a tenth of a second before it).
SERVER_HELD = 0.82
# A smaller buffer, asked by paplay beside the others, to show that the load tells buffers apart:
# 16 KiB lost 1.8 s of 20 through the load's holds, and the library's default 2.7 s.
SMALLER_BUFFER_MILLISECONDS = 16384 * 1000 // (44100 * 4)


class LostTooMuchTest(unittest.TestCase):
    def test_the_bound_lets_through_what_it_must_and_no_more(self):
        cases = (
            ("nothing lost", 0.0, 0.0, False),
            ("a few short gaps", 0.3, 0.0, False),
            ("as much as the yardstick on a slow machine, and a little more", 2.4, 2.0, False),
            ("the library's default buffer: a quarter of the song", 5.0, 0.0, True),
            ("16 KiB through the load's holds", 1.776, 0.0, True),
            ("a second where the yardstick lost nothing", 1.0, 0.0, True),
        )
        for name, lost, yardstick, expected in cases:
            with self.subTest(name):
                self.assertEqual(busy_machine.lost_too_much(lost, yardstick, SECONDS), expected)


class BusyMachineTest(unittest.TestCase):
    def setUp(self):
        self.server = sound_server.SoundServer(self)
        self.song = song_hearing.read_song(SONG)
        self.load = busy_machine.BusyMachine(holds=True)
        self.addCleanup(self.load.close)
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def seconds_lost(self, start):
        return busy_machine.song_lost(self, self.server.address, self.song, start, SECONDS)

    def start_paplay(self, milliseconds=BUFFER_MILLISECONDS):
        process = subprocess.Popen(["paplay", f"--latency-msec={milliseconds}", SONG],
                                   env=dict(os.environ, **self.server.env))

        def end():
            process.terminate()
            process.wait()
        return end

    def start_piece(self):
        run = piece.Piece(piece.scratch_folder(self), env=self.server.env)
        self.assertTrue(frames.wait_for_frame(self.screen, run.process, timeout=60), run.output())

        def end():
            # The server held for longer than any hold of the load, and well within the bound the
            # piece gives a device before it is taken as lost: no "Playback device stopped
            # responding." The load's holds wait meanwhile, so that they add nothing to it.
            self.load.pause_holds()
            self.server.stop()
            time.sleep(SERVER_HELD)
            self.server.resume()
            time.sleep(2.0)
            self.load.resume_holds()
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0, run.output())
            self.assertEqual((run.stdout(), run.stderr()), ("", ""))
        return end

    def test_the_piece_loses_hardly_more_of_the_song_than_paplay_with_its_buffer(self):
        paplay, paplay_hearing = self.seconds_lost(self.start_paplay)
        smaller, smaller_hearing = self.seconds_lost(lambda: self.start_paplay(SMALLER_BUFFER_MILLISECONDS))
        tessaloom, tessaloom_hearing = self.seconds_lost(self.start_piece)
        print(f"under load, {SECONDS:.0f} s of the song: the piece fell {tessaloom:.3f} s behind, paplay with the "
              f"same buffer {paplay:.3f} s, paplay with {SMALLER_BUFFER_MILLISECONDS} ms {smaller:.3f} s\n"
              f"  the piece: {tessaloom_hearing}\n  paplay: {paplay_hearing}\n"
              f"  paplay, {SMALLER_BUFFER_MILLISECONDS} ms: {smaller_hearing}", flush=True)
        self.assertTrue(busy_machine.lost_too_much(smaller, paplay, SECONDS),
                        f"the load is too light to tell buffers apart: paplay lost {smaller:.3f} s with "
                        f"{SMALLER_BUFFER_MILLISECONDS} ms, {paplay:.3f} s with {BUFFER_MILLISECONDS} ms")
        self.assertFalse(busy_machine.lost_too_much(tessaloom, paplay, SECONDS),
                         f"the piece lost {tessaloom:.3f} s, paplay {paplay:.3f} s")


if __name__ == "__main__":
    unittest.main()
