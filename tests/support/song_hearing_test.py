"""The song reading against recordings made here, each with the verdict it must give: the breaks
a sound server, a browser and Wine really make are allowed and reported, and every other change
to the song is caught where it happens; the program's command line as the C++ tests call it. No
screen, binary or sound server is needed."""

import json
import os
import random
import subprocess
import sys
import tempfile
import unittest
import wave

import numpy as np

from song_hearing import AAC, BROWSER, EXACT, RATE, WAVEFORM_WINDOW, WINE, WINE_UNDER_LOAD, hear

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "song_hearing.py")
N = RATE  # frames of the synthetic songs: one second, longer than the half-second skip limit


def noise(channels, seed):
    """Noise that differs in each channel, is never silent in any frame and never repeats."""
    rng = np.random.default_rng(seed)
    values = rng.integers(1, 16000, size=(N, channels)) * rng.choice((-1, 1), size=(N, channels))
    return values.astype(np.int16)


STEREO, MONO = noise(2, 18), noise(1, 19)


# The parts recordings are made of, as int32 (frames, 2) arrays of a song.
def song(start, end, of=STEREO):
    return np.repeat(of[start:end], 2 // of.shape[1], axis=1).astype(np.int32)


def silence(frames):
    return np.zeros((frames, 2), dtype=np.int32)


def tone(frames):
    """A 440 Hz tone on both channels, loud from its first frame."""
    wave_ = np.round(8000 * np.cos(2 * np.pi * 440 * np.arange(frames) / RATE)).astype(np.int32)
    return np.stack([wave_, wave_], axis=1)


def swapped(start, end):
    return song(start, end)[:, ::-1]


def mixed(start, end):
    """Each channel the mean of both: the channels not told apart."""
    both = song(start, end).sum(axis=1) // 2
    return np.stack([both, both], axis=1)


def louder(start, end):
    """The song's frames with every sample one step up."""
    return song(start, end) + 1


def left_only(start, end, of=MONO):
    part = song(start, end, of)
    part[:, 1] = 0
    return part


def recording(*parts):
    return np.concatenate(parts).astype(np.int16)


NOT_FOUND = dict(first=None, heard=0, gap_frames=0, jumps=[], replayed=0, end=None, end_at=None)

# name, song, recording, the reading it must give, whether it is the song heard whole enough
# (problem(0.5) with the judgement's defaults: from its first 50 ms, no break over 50 ms, no stray
# sound).
EXACT_CASES = (
    ("a clean copy after silence, missing the song's first frames", STEREO,
     recording(silence(1000), song(100, N), silence(5000)),
     dict(first=100, heard=N - 100, gap_frames=0, jumps=[], replayed=0, foreign_at=None, end=N,
          end_at=1000 + N - 100), True),
    ("a clean copy that starts inside the song at the recording's first frame", STEREO,
     recording(song(300, N), silence(2000)),
     dict(first=300, heard=N - 300, gap_frames=0, jumps=[], foreign_at=None, end=N, end_at=N - 300), True),
    ("a gap of silence put in", STEREO,
     recording(song(0, 8000), silence(300), song(8000, N), silence(2000)),
     dict(first=0, heard=N, gap_frames=300, jumps=[0], foreign_at=None, end=N, end_at=N + 300), True),
    ("a skip forward", STEREO,
     recording(song(0, 8000), song(8500, N), silence(2000)),
     dict(first=0, heard=N - 500, gap_frames=0, jumps=[500], foreign_at=None, end=N, end_at=N - 500), True),
    ("a gap and then a skip, as a server catches up", STEREO,
     recording(song(0, 8000), silence(200), song(8300, N), silence(2000)),
     dict(first=0, heard=N - 300, gap_frames=200, jumps=[300], foreign_at=None, end=N, end_at=N - 100), True),
    ("a stretch heard twice: a short jump backward", STEREO,
     recording(song(0, 8000), song(7900, N)),
     dict(first=0, heard=N, gap_frames=0, jumps=[0], replayed=100, stray=100, foreign_at=None, end=N,
          end_at=N + 100), False),
    ("a jump backward past the probe", STEREO,
     recording(song(0, 8000), song(7000, N)),
     dict(first=0, heard=8000, jumps=[], replayed=0, foreign_at=8000, end=8000, end_at=8000), False),
    ("a long jump backward", STEREO,
     recording(song(0, 8000), song(5000, N)),
     dict(first=0, heard=8000, jumps=[], foreign_at=8000, end=8000, end_at=8000), False),
    ("a skip forward longer than half a second", STEREO,
     recording(song(0, 5000), song(5000 + RATE // 2 + 1000, N)),
     dict(first=0, heard=N - RATE // 2 - 1000, jumps=[RATE // 2 + 1000], foreign_at=None, end=N), False),
    ("a foreign sound put in", STEREO,
     recording(song(0, 8000), tone(200), song(8000, N)),
     dict(first=0, heard=8000, gap_frames=0, jumps=[], foreign_at=8000, end=8000, end_at=8000), False),
    ("a foreign sound after a silence", STEREO,
     recording(song(0, 8000), silence(100), tone(200), song(8000, N)),
     dict(first=0, heard=8000, gap_frames=100, jumps=[], foreign_at=8100, end=8000, end_at=8000), False),
    ("a foreign sound after the song's end", STEREO,
     recording(song(0, N), silence(1000), tone(100), silence(1000)),
     dict(first=0, heard=N, gap_frames=0, jumps=[], foreign_at=N + 1000, stray=100, end=N, end_at=N), False),
    ("one frame one step off", STEREO,
     recording(song(0, 8000), louder(8000, 8001), song(8001, N)),
     dict(first=0, heard=8000, jumps=[], foreign_at=8000, end=8000, end_at=8000), False),
    ("the whole song one step louder", STEREO,
     recording(silence(500), louder(0, N)), dict(NOT_FOUND, foreign_at=500, sound_at=500), False),
    ("channels swapped throughout", STEREO, recording(swapped(0, N)), dict(NOT_FOUND, foreign_at=0), False),
    ("channels mixed to their mean", STEREO, recording(mixed(0, N)), dict(NOT_FOUND, foreign_at=0), False),
    ("channels swapped from the middle on", STEREO,
     recording(song(0, 8000), swapped(8000, N)),
     dict(first=0, heard=8000, jumps=[], foreign_at=8000, end=8000, end_at=8000), False),
    ("no song at all", STEREO, recording(tone(N)), dict(NOT_FOUND, foreign_at=0, stray=N), False),
    ("nothing but silence", STEREO, recording(silence(N)),
     dict(NOT_FOUND, foreign_at=None, sound_at=None, sound=0), False),
    ("a mono song heard on both channels", MONO,
     recording(silence(500), song(0, N, MONO), silence(1000)),
     dict(first=0, heard=N, gap_frames=0, jumps=[], foreign_at=None, end=N, end_at=500 + N), True),
    ("a mono song heard on the left channel only", MONO,
     recording(silence(500), left_only(0, N)), dict(NOT_FOUND, foreign_at=500), False),
)


class ExactReadingTest(unittest.TestCase):
    def test_each_recording_gets_its_reading_and_verdict(self):
        for name, of, recorded, reading, whole in EXACT_CASES:
            with self.subTest(name):
                hearing = hear(recorded, of)
                self.assertEqual({key: getattr(hearing, key) for key in reading}, reading, str(hearing))
                self.assertEqual(hearing.problem(seconds=0.5) is None, whole, hearing.problem(seconds=0.5))

    def test_bytes_and_arrays_read_alike(self):
        recorded = recording(silence(300), song(0, 8000), silence(50), song(8100, N))
        self.assertEqual(hear(recorded.tobytes(), STEREO.tobytes()).summary(), hear(recorded, STEREO).summary())

    def test_the_judgement_takes_the_test_s_limits(self):
        hearing = hear(recording(song(0, 5000), song(5000 + RATE // 2 + 1000, N)), STEREO)
        self.assertIsNone(hearing.problem(seconds=0.4, skip_within=RATE))
        self.assertIn("passed over at once", hearing.problem(seconds=0.4, skip_within=RATE // 2))
        late = hear(recording(song(3000, N)), STEREO)
        self.assertIn("not from its beginning", late.problem(seconds=0.5))
        self.assertIsNone(late.problem(seconds=0.5, first_within=3000))
        self.assertIn("only 1.00 s", hear(recording(song(0, N)), STEREO).problem(seconds=1))

    def test_where_the_song_is_heard_again_after_a_break(self):
        # As a sound server restarted mid-piece leaves it: silence, then the song from further on.
        hearing = hear(recording(song(0, 10000), silence(8000), song(26000, N)), STEREO)
        self.assertEqual((hearing.jumps, hearing.gap_frames, hearing.behind), ([16000], 8000, -8000))
        again = hearing.stretch_from(10000)
        self.assertEqual((again.at, again.song_at), (18000, 26000))
        self.assertEqual(hearing.stretch_from(5000).song_at, 0)
        self.assertIsNone(hearing.stretch_from(N + 10000))


class BrowserReadingTest(unittest.TestCase):
    """The reading of a browser's media output: the exact reading's verdicts on every recording,
    but for a level off, which Firefox's floating-point path leaves on some loud samples."""

    def test_reads_every_exact_case_alike_but_a_level_off(self):
        one_level = {"one frame one step off": True, "the whole song one step louder": True}
        for name, of, recorded, reading, whole in EXACT_CASES:
            with self.subTest(name):
                if name in one_level:
                    self.assertIsNone(hear(recorded, of, BROWSER).problem(seconds=0.5), name)
                else:
                    self.assertEqual(hear(recorded, of, BROWSER).summary(), hear(recorded, of).summary())

    def test_accepts_loud_samples_a_level_up_and_nothing_further_off(self):
        loud = song(0, N)
        loud[np.abs(loud) >= 12000] += 1  # as Firefox leaves them
        hearing = hear(recording(silence(400), loud), STEREO, BROWSER)
        self.assertEqual((hearing.first, hearing.heard, hearing.stray), (0, N, 0), str(hearing))
        self.assertIsNotNone(hear(recording(silence(400), loud), STEREO).problem(seconds=0.5), "exact")
        further = song(0, N)
        further[np.abs(further) >= 12000] += 2
        self.assertIsNotNone(hear(recording(silence(400), further), STEREO, BROWSER).problem(seconds=0.5))


class WineReadingTest(unittest.TestCase):
    """The tolerant reading against the recordings Wine makes and the faults it must not let
    through, on a synthetic song: twelve seconds of noise."""

    SONG = np.frombuffer(random.Random(7).randbytes(12 * RATE * 4), dtype="<i2").reshape(-1, 2)

    def part(self, start, end):
        return self.SONG[int(start * RATE):int(end * RATE)]

    def silence(self, seconds):
        return silence(int(seconds * RATE))

    def problem(self, recorded, song=None, tolerance=WINE):
        hearing = hear(np.concatenate([self.silence(0.5), recorded]).astype(np.int16),
                       self.SONG if song is None else song, tolerance)
        return hearing, hearing.problem(seconds=6)

    def test_accepts_the_song_with_the_breaks_wine_puts_in_and_exact_does_not(self):
        rounded = self.part(0, 8).astype(np.int32).reshape(-1)
        rounded[::5] += np.where(rounded[::5] < 32767, 1, -1)  # Wine 10's floating-point mixing
        accepted = {
            "the song from its first 3 ms": (np.concatenate([self.part(0.003, 8), self.silence(1)]), False),
            # Silence put in, a few frames passed over, and a short replay of what was just heard.
            "the song with a gap, a skip and a replay": (np.concatenate(
                [self.part(0, 3), self.silence(0.05), self.part(3.004, 5), self.part(4.98, 5),
                 self.part(5, 8)]), True),
            "every fifth sample a level off": (rounded.reshape(-1, 2), False),
        }
        for name, (recorded, replays) in accepted.items():
            with self.subTest(name):
                hearing, problem = self.problem(recorded)
                self.assertIsNone(problem, str(hearing))
                self.assertEqual(hearing.stray > 0, replays, str(hearing))
        for name in ("the song with a gap, a skip and a replay", "every fifth sample a level off"):
            with self.subTest(f"exact: {name}"):
                self.assertIsNotNone(self.problem(accepted[name][0], tolerance=EXACT)[1])

    def test_where_the_samples_drift_the_loudness_must_follow_the_song(self):
        # A song of tones under a beat, loud and soft by turns as music is; from 3 s on the
        # recording is the song half a frame off, as resampling leaves it.
        n = np.arange(9 * RATE)
        shaped = (3000 * (1.5 + np.sin(2 * np.pi * n / (0.4 * RATE))) * np.sin(2 * np.pi * 220 * n / RATE)
                  * (1 + 0.5 * np.sin(2 * np.pi * n / (3.1 * RATE)))).astype(np.int32)
        shaped = np.repeat(shaped[:, None], 2, axis=1)

        def drifted(level=1.0, start=3 * RATE):
            half = shaped.copy()
            half[start:-1] = (level * (shaped[start:-1] + shaped[start + 1:]) / 2).astype(np.int32)
            return half

        hearing, problem = self.problem(drifted()[:8 * RATE], shaped)
        self.assertLess(hearing.heard, 6 * RATE, "the samples must not be followed past 3 s")
        self.assertIsNone(problem, str(hearing))
        steady = shaped.copy()
        steady[3 * RATE:] = (3000 * np.sin(2 * np.pi * 220 * n[3 * RATE:] / RATE)).astype(np.int32)[:, None]
        slower = np.concatenate([shaped[:3 * RATE],
                                 shaped[(3 * RATE + (n[3 * RATE:] - 3 * RATE) / 1.05).astype(int)]])
        faults = {
            "the drifted part at half the level": drifted(0.5),
            "the song drifted from 0.1 s on, at 0.8 times its level": drifted(0.8, RATE // 10),
            "a steady tone after 3 s": steady,
            "the song played 5% slower after 3 s": slower,
        }
        for fault, recorded in faults.items():
            with self.subTest(fault):
                hearing, problem = self.problem(recorded[:8 * RATE], shaped)
                self.assertIsNotNone(problem, str(hearing))

    def test_rejects_what_is_not_the_song_from_its_start_in_order(self):
        other = np.frombuffer(random.Random(8).randbytes(8 * RATE * 4), dtype="<i2").reshape(-1, 2)
        eight = self.part(0, 8).astype(np.int32)
        tenth = eight.reshape(-1).copy()
        tenth[::10] = np.where(tenth[::10] < 32764, tenth[::10] + 3, tenth[::10])
        faults = {
            "silence": self.silence(8),
            "another sound": other,
            "the song at half volume": eight // 2,
            "the song with every tenth sample three levels off": tenth.reshape(-1, 2),
            "the song from its second second": self.part(1, 9),
            "the song for 4 s": np.concatenate([self.part(0, 4), self.silence(4)]),
            "a fifth of a second replayed every second":
                np.concatenate([np.concatenate([self.part(t, t + 1), self.part(t + 0.8, t + 1)]) for t in range(8)]),
            "the song with noise in its gaps": np.concatenate([self.part(0, 4), other[:4 * RATE], self.part(4, 8)]),
        }
        for fault, recorded in faults.items():
            with self.subTest(fault):
                hearing, problem = self.problem(recorded)
                self.assertIsNotNone(problem, str(hearing))


def notes(seconds, seed):
    """A song of notes as music has them, an eighth of a second each, at random pitches and
    levels, decaying; the right channel a fifth above the left. It never repeats."""
    rng = np.random.default_rng(seed)
    note = RATE // 8
    t = np.arange(note) / RATE
    decay = np.exp(-t / 0.05)
    parts = []
    for _ in range(int(seconds * 8)):
        pitch, level = rng.uniform(150, 1200), rng.uniform(2000, 9000)
        parts.append(np.stack([level * decay * np.sin(2 * np.pi * pitch * t),
                               level * decay * np.sin(2 * np.pi * 1.5 * pitch * t)], axis=1))
    return np.round(np.concatenate(parts)).astype(np.int16)


def drummed_notes(seconds, seed):
    """notes() over a soft noise, as a song's drums: no stretch of it is like another, where
    notes alone match themselves a period on within a note."""
    tune = notes(seconds, seed)
    noise_ = np.convolve(np.random.default_rng(seed).normal(0, 1500, len(tune)), np.ones(8) / 8, "same")
    return np.clip(tune + np.round(noise_)[:, None], -32768, 32767).astype(np.int16)


def through_aac(samples):
    """16-bit stereo samples encoded as AAC by ffmpeg, as the video's song is, and decoded again."""
    with tempfile.TemporaryDirectory(prefix="song-hearing-aac-") as folder:
        encoded = os.path.join(folder, "song.m4a")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "s16le", "-ar", str(RATE), "-ac", "2", "-i", "-",
                        "-c:a", "aac", encoded], input=np.ascontiguousarray(samples, dtype="<i2").tobytes(),
                       check=True)
        return subprocess.run(["ffmpeg", "-v", "error", "-i", encoded, "-f", "s16le", "-ac", "2", "-ar", str(RATE),
                               "-"], capture_output=True, check=True).stdout


class AacReadingTest(unittest.TestCase):
    """The waveform reading against the song as AAC leaves it, really encoded, and the faults it
    must not let through: the place it gives is the stretch's own, and it follows the song only
    as far as the song goes on in order."""

    SONG = notes(6, seed=3)

    def part(self, start, end):
        return self.SONG[int(start * RATE):int(end * RATE)]

    def test_finds_the_stretch_and_follows_it_whole(self):
        for start in (0.0, 1.0, 3.3):
            with self.subTest(start=start):
                hearing = hear(through_aac(self.part(start, start + 2)), self.SONG, AAC)
                self.assertLessEqual(abs(hearing.first - int(start * RATE)), 22, str(hearing))
                self.assertGreaterEqual(hearing.heard, 2 * RATE - WAVEFORM_WINDOW, str(hearing))
                self.assertEqual(hearing.stray, 0, str(hearing))
        exact = hear(through_aac(self.part(1, 3)), self.SONG, EXACT)
        self.assertLess(exact.heard, RATE // 10, "the samples themselves are not the song's")

    def test_what_is_not_the_stretch_in_order_is_told(self):
        other = notes(2, seed=4)
        cut = np.concatenate([self.part(1, 2), self.part(2.1, 3.1)])
        # (recording, where the song must be found (None: not at all), most of it heard in order)
        faults = {
            "another song": (other, None, 0),
            "noise": (STEREO[:RATE], None, 0),
            "the song from 5 ms later": (self.part(1.005, 3), int(1.005 * RATE), 2 * RATE),
            "the song from 50 ms later": (self.part(1.05, 3), int(1.05 * RATE), 2 * RATE),
            "the song for 1 s, then another song": (np.concatenate([self.part(1, 2), other[:RATE]]),
                                                    RATE, RATE + WAVEFORM_WINDOW),
            "the song with 0.1 s cut out after 1 s": (cut, RATE, RATE + WAVEFORM_WINDOW),
        }
        for fault, (recorded, place, most) in faults.items():
            with self.subTest(fault):
                hearing = hear(through_aac(recorded), self.SONG, AAC)
                if place is None:
                    self.assertIsNone(hearing.first, str(hearing))
                    continue
                self.assertLessEqual(abs(hearing.first - place), 22, str(hearing))
                self.assertLessEqual(hearing.heard, most, str(hearing))
                if most < 2 * RATE - WAVEFORM_WINDOW:
                    self.assertGreater(hearing.stray, 0, str(hearing))


class WineUnderLoadReadingTest(unittest.TestCase):
    """The waveform reading through the gaps a busy machine puts in Wine's sound, on a song of
    notes: from 2 s on the recording is the song half a frame off, as Wine 10's resampling leaves
    it, and every tenth of a second a 25-ms silence is put in. The song's place after each gap is
    the real one, so what it falls behind is the silence less what was passed over; what is not
    the song in order is told."""

    RUN, GAP = RATE // 10, RATE // 40
    SONG = drummed_notes(12, seed=5)

    def resampled(self):
        song = self.SONG.astype(np.int32)
        half = song.copy()
        half[2 * RATE:-1] = (song[2 * RATE:-1] + song[2 * RATE + 1:]) // 2
        return half

    def through_gaps(self, song, seconds=8, skip_every=3, skip=220, fill=None, replay=0):
        """`seconds` of `song` in runs of RUN frames with a GAP of silence (or of `fill`) after
        each; every `skip_every`th gap the song goes on `skip` frames further, or, with `replay`,
        that many frames back. Returns the recording and the frames the song falls behind in it."""
        parts, place, behind, index = [silence(RATE // 2)], 0, 0, 0
        while place < seconds * RATE:
            parts.append(song[place:place + self.RUN])
            place += self.RUN
            parts.append(silence(self.GAP) if fill is None else fill[index * self.GAP:][:self.GAP])
            index += 1
            behind += self.GAP
            if index % skip_every == 0:
                place, behind = place + skip - replay, behind - skip + replay
        return np.concatenate(parts).astype(np.int16), behind - self.GAP

    def test_reads_what_the_song_fell_behind_through_the_gaps(self):
        cases = {
            "gaps, some passing 5 ms over": dict(),
            "gaps and no frame passed over": dict(skip=0),
            "gaps, some going 10 ms back, as Wine replays its buffer": dict(skip=0, replay=441),
        }
        for name, options in cases.items():
            with self.subTest(name):
                recorded, behind = self.through_gaps(self.resampled(), **options)
                hearing = hear(recorded, self.SONG, WINE_UNDER_LOAD)
                self.assertIsNone(hearing.problem(6), str(hearing))
                self.assertLessEqual(abs(hearing.behind - behind), 4, f"{hearing.behind} frames behind, not {behind}: {hearing}")
                # Half a frame off, a run may be placed a frame early: a frame heard again.
                self.assertEqual(hearing.replayed > RATE // 100, "replay" in options, str(hearing))
        self.assertIsNotNone(hear(self.through_gaps(self.resampled())[0], self.SONG, WINE).problem(6),
                             "the samples and the loudness alone cannot follow it")

    def test_rejects_what_is_not_the_song_in_order(self):
        resampled = self.resampled()
        slower = np.concatenate([resampled[:3 * RATE],
                                 resampled[3 * RATE + (np.arange(6 * RATE) / 1.05).astype(int)]])
        stopped = resampled.copy()
        stopped[4 * RATE:] = 0
        faults = {
            "silence": dict(song=np.zeros_like(resampled)),
            "another song": dict(song=drummed_notes(12, seed=6).astype(np.int32)),
            "the song from its second second": dict(song=resampled[RATE:]),
            "the song for 4 s": dict(song=stopped),
            "the song 5% slower after 3 s": dict(song=slower),
            "a tenth of a second passed over every third gap": dict(skip=RATE // 10),
            "a fifth of a second heard again every third gap": dict(skip=0, replay=RATE // 5),
            "noise in the gaps": dict(fill=STEREO.astype(np.int32)),
        }
        for fault, options in faults.items():
            with self.subTest(fault):
                recorded, _ = self.through_gaps(**dict(dict(song=resampled), **options))
                hearing = hear(recorded, self.SONG, WINE_UNDER_LOAD)
                self.assertIsNotNone(hearing.problem(6), str(hearing))


class ProgramTest(unittest.TestCase):
    """The command line, as the C++ audio tests call it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="song-hearing-")
        self.addCleanup(self.folder.cleanup)

    def wav(self, name, samples, channels=2, cut=0):
        """A 16-bit WAV file; `cut` bytes of its samples missing although its header counts them."""
        path = os.path.join(self.folder.name, name)
        with wave.open(path, "wb") as f:
            f.setnchannels(channels)
            f.setsampwidth(2)
            f.setframerate(RATE)
            f.writeframes(np.ascontiguousarray(samples, dtype="<i2").tobytes())
        if cut:
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) - cut)
        return path

    def run_program(self, *arguments, stdin=None):
        return subprocess.run([sys.executable, PROGRAM, *arguments], capture_output=True, text=True,
                              input=stdin, timeout=60)

    def test_hear_prints_the_reading_and_its_verdict(self):
        recorded = self.wav("recorded.wav", recording(silence(500), song(0, 8000, MONO), silence(300),
                                                      song(8000, N // 2, MONO), silence(2000)))
        # A song file cut inside its samples: what it holds is the song.
        song_file = self.wav("song.wav", MONO, channels=1, cut=2 * (N - N // 2))
        run = self.run_program("hear", recorded, song_file, "--seconds", "0.4")
        self.assertEqual(run.returncode, 0, run.stderr)
        reading = json.loads(run.stdout)
        self.assertEqual({key: reading[key] for key in ("first", "heard", "end", "end_at", "gap_frames",
                                                        "skipped", "largest_jump", "replayed", "foreign_at",
                                                        "frames", "problem")},
                         dict(first=0, heard=N // 2, end=N // 2, end_at=500 + N // 2 + 300, gap_frames=300,
                              skipped=0, largest_jump=0, replayed=0, foreign_at=None,
                              frames=500 + N // 2 + 300 + 2000, problem=None))
        self.assertEqual(reading["stretches"], [[500, 0, 8000, True], [8800, 8000, N // 2 - 8000, True]])
        strict = json.loads(self.run_program("hear", recorded, song_file, "--seconds", "0.6").stdout)
        self.assertEqual(strict["problem"], "only 0.50 s of the song heard in order")

    def test_a_file_it_cannot_read_is_named_with_exit_2(self):
        song_file = self.wav("song.wav", STEREO)
        text = os.path.join(self.folder.name, "notes.txt")
        with open(text, "w") as f:
            f.write("not a recording\n")
        missing = os.path.join(self.folder.name, "missing.wav")
        for arguments, message in (((missing, song_file), "No such file"),
                                   ((text, song_file), "notes.txt: not a WAV file"),
                                   ((self.wav("mono.wav", MONO, channels=1), song_file), "not 16-bit stereo")):
            with self.subTest(message):
                run = self.run_program("hear", *arguments)
                self.assertEqual((run.returncode, run.stdout), (2, ""))
                self.assertTrue(run.stderr.startswith("song_hearing: ") and message in run.stderr, run.stderr)


if __name__ == "__main__":
    unittest.main()
