"""The real binary with a song it cannot read: one line on standard error, status -2, and the
window library terminated on the way out, which on a desktop gives the monitor back the video mode
the full-screen window switched it to. The test screen is put in a smaller mode first, so the
switch and its undoing can both be seen on the test X server."""

import os
import struct
import unittest

import piece
import xvfb

SONG = os.path.join("resources", "song-150bpm.wav")


def wav_bytes(seconds=2.0, rate=44100, channels=2):
    frames = int(seconds * rate)
    data = bytes(frames * channels * 2)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1,
                         channels, rate, rate * channels * 2, channels * 2, 16, b"data", len(data))
    return header + data


class SongFailureTest(unittest.TestCase):
    UNREADABLE = {
        "missing": None,
        "not audio": b"Tessaloom plays a song; this text is not one.\n",
        "empty": b"",
        "WAV cut inside its header": wav_bytes()[:30],
    }

    def setUp(self):
        self.screen, self.mode = xvfb.small_screen(self)

    def run_with_song(self, song):
        folder = piece.scratch_folder(self)
        path = os.path.join(folder, SONG)
        if os.path.exists(path):
            os.remove(path)
        if song is not None:
            with open(path, "wb") as f:
                f.write(song)
        return folder

    def test_a_readable_song_switches_the_mode_and_escape_gives_it_back(self):
        # Without this, an unchanged mode after a failure would prove nothing.
        folder = self.run_with_song(wav_bytes(seconds=30.0))
        with piece.Piece(folder) as run:
            self.assertIsNotNone(self.screen.find_window(process=run.process), run.stdout() + run.stderr())
            self.assertEqual(self.mode.wait_for_size((1920, 1080)), (1920, 1080))
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0)
        self.assertEqual(self.mode.size(), (1280, 720))
        self.assertEqual(run.stderr(), "")

    def test_unreadable_song_prints_the_path_returns_minus_two_and_gives_the_mode_back(self):
        for name, song in self.UNREADABLE.items():
            with self.subTest(name):
                folder = self.run_with_song(song)
                with piece.Piece(folder) as run:
                    self.assertEqual(run.wait(), 254)  # main's -2
                self.assertEqual(run.stderr(), "Could not load file: resources/song-150bpm.wav\n")
                self.assertEqual(run.stdout(), "")
                self.assertEqual(self.mode.size(), (1280, 720), "the window library was not terminated")
                self.mode.set(self.mode.small_mode)


if __name__ == "__main__":
    unittest.main()
