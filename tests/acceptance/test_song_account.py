"""The acceptance suite's song account against recordings made here from a synthetic song, each
with the verdict it must give: the breaks a sound server really makes are allowed and reported,
and every other change to the song is caught where it happens. No screen, binary or sound server
is needed."""

import math
import random
import struct
import unittest

import acceptance

RATE = 44100
N = RATE  # frames of the synthetic song: one second


def _frames(values):
    return struct.pack(f"<{len(values)}h", *values)


def _song():
    """Stereo noise, different in each channel, never silent in any frame and never repeating."""
    rng = random.Random(18)
    return _frames([rng.choice((-1, 1)) * rng.randint(1, 16000) for _ in range(2 * N)])


SONG = _song()


def song(start, end):
    return SONG[start * acceptance.FRAME:end * acceptance.FRAME]


def silence(frames):
    return bytes(frames * acceptance.FRAME)


def tone(frames):
    """A 440 Hz tone on both channels, loud from its first frame."""
    samples = [round(8000 * math.cos(2 * math.pi * 440 * i / RATE)) for i in range(frames)]
    return _frames([s for sample in samples for s in (sample, sample)])


def swapped(start, end):
    values = struct.unpack(f"<{2 * (end - start)}h", song(start, end))
    return _frames([v for left, right in zip(values[0::2], values[1::2]) for v in (right, left)])


def louder(start, end):
    """The song's frames with every sample one step up."""
    values = struct.unpack(f"<{2 * (end - start)}h", song(start, end))
    return _frames([v + 1 for v in values])


# name, recording, verdict: (first, played, gaps, gap_frames, jumps, foreign_at)
CASES = (
    ("a clean copy after silence, missing the song's first frames",
     silence(1000) + song(100, N) + silence(5000), (100, N - 100, 0, 0, [], None)),
    ("a gap of silence put in",
     song(0, 8000) + silence(300) + song(8000, N) + silence(2000), (0, N, 1, 300, [0], None)),
    ("a skip forward",
     song(0, 8000) + song(8500, N), (0, N - 500, 1, 0, [500], None)),
    ("a gap and then a skip, as a server catches up",
     song(0, 8000) + silence(200) + song(8300, N), (0, N - 300, 1, 200, [300], None)),
    ("a stretch heard twice: a short jump backward",
     song(0, 8000) + song(7900, N), (0, N + 100, 1, 0, [-100], None)),
    ("a long jump backward",
     song(0, 8000) + song(5000, N), (0, 8000, 1, 0, [], 8000)),
    ("a foreign sound put in",
     song(0, 8000) + tone(200) + song(8000, N), (0, 8000, 1, 0, [], 8000)),
    ("a foreign sound after a silence",
     song(0, 8000) + silence(100) + tone(200) + song(8000, N), (0, 8000, 1, 100, [], 8100)),
    ("a foreign sound after the song's end",
     song(0, N) + silence(1000) + tone(100) + silence(1000), (0, N, 0, 0, [], N + 1000)),
    ("one frame one step off",
     song(0, 8000) + louder(8000, 8001) + song(8001, N), (0, 8000, 1, 0, [], 8000)),
    ("the whole song one step louder",
     silence(500) + louder(0, N), (None, 0, 0, 0, [], 500)),
    ("channels swapped throughout",
     swapped(0, N), (None, 0, 0, 0, [], 0)),
    ("channels swapped from the middle on",
     song(0, 8000) + swapped(8000, N), (0, 8000, 1, 0, [], 8000)),
    ("no song at all",
     tone(N), (None, 0, 0, 0, [], 0)),
    ("nothing but silence",
     silence(N), (None, 0, 0, 0, [], None)),
)


class SongAccountTest(unittest.TestCase):
    def test_each_recording_gets_its_verdict(self):
        for name, recorded, verdict in CASES:
            with self.subTest(name):
                account = acceptance.account_song(recorded, SONG)
                self.assertEqual((account.first, account.played, account.gaps, account.gap_frames, account.jumps,
                                  account.foreign_at), verdict, str(account))


if __name__ == "__main__":
    unittest.main()
