"""How a recording holds the song: the one reading every test that listens uses, from Python,
or as a program printing JSON from the C++ and browser tests.

A sound server's sink passes the song through unchanged, but real-time sound glitches on a busy
machine: the server runs dry and puts in silence, or drops frames that came too late, and Wine's
sound driver may fill a gap with a stale stretch of its buffer. So a recording is read as
stretches, each a run of recorded frames that follows a run of song frames, frame for frame
within a tolerance: those that go on from where the song had got to are the song heard in order;
the rest are the song heard again (a replay) or sound that is not the song (stray). Silence
between them is silence put in.

    hear(recorded, song, tolerance=EXACT) -> Hearing   the reading; .problem(seconds) judges it
    read_song(path), read_wav(path)                    a song's samples, a WAV file's

Recorded sound and songs are 16-bit stereo samples: bytes of interleaved little-endian samples,
or an int16 array of (frames, 2); a mono song is heard on both channels.

As a program (JSON on standard output; exit 2 with a line on standard error for a file it
cannot read):
    song_hearing.py hear RECORDING.wav SONG.wav [--tolerance exact|browser|wine|aac]
        [--seconds S [--first-within FRAMES] [--skip-within FRAMES]]
"""

import argparse
import dataclasses
import json
import struct
import sys
from dataclasses import dataclass, field

import numpy as np

RATE = 44100
FRAME = 4  # bytes of one 16-bit stereo frame
STEP = 64  # frames: how far a tolerant reading moves on past sound that is not the song
# Where the sound must start and how far a break may move the song on, unless a test says otherwise:
# the monitor may miss the first few milliseconds, and a server catching up drops a few.
FIRST_WITHIN = 2205
SKIP_WITHIN = 2205
# Where a reading cannot follow the samples (Wine resamples a little), its loudness, 50 ms at a time,
# must follow the song's from where the song was found: this correlation, and the level within
# this share of the song's.
LOUDNESS_WINDOW = 2205
LOUDNESS_FLOOR = 0.95
LEVEL_SPREAD = 0.1
# The waveform's window and floor for a lossy encoding (AAC): the video's AAC kept a correlation
# of 0.80 or more with the song in every 50-ms window of four stretches (0 to 1 s, 5 to 7 s, and
# the 0.2 s at 27.9 and 51.9 s); the song 1 ms, 10 ms or a window off, 0.37 at most.
WAVEFORM_WINDOW = 2205
WAVEFORM_FLOOR = 0.65
WAVEFORM_PROBE = RATE // 2
# Where a reading steps over gaps, the silences (every sample zero) that end a run of sound, and
# the shortest run placed on its own: the song has no such silence before its last two seconds.
WAVEFORM_GAP = 64
WAVEFORM_SHORTEST = 441
# A window of the song this quiet (its root mean square, in levels) is followed by a recording
# as quiet, whatever their correlation.
WAVEFORM_QUIET = 16


@dataclass(frozen=True)
class Tolerance:
    """How closely the recording must follow the song, and where the reading looks for it."""
    levels: int  # how far a recorded sample may be off the song's
    probe: int  # frames that must agree for a place in the song to be taken as found
    first_within: int | None  # song frames the first sound is looked for in; None: the whole song
    back: int  # frames before the place reached that a stretch may start at (the song heard again)
    ahead: int | None  # frames past the place reached that a stretch may start at; None: any
    steps_over_stray: bool  # read on past sound that is not the song, or end the reading there
    stray_share: float  # how much of the sound may be anything but the song in order
    follows_loudness: bool  # where the samples cannot be followed, the loudness may stand for them
    follows_waveform: bool = False  # the samples are never followed: the waveform stands for them


# A sink or a Linux program: the song's samples reach the recording unchanged, so any other sound
# ends the reading where it is found.
EXACT = Tolerance(levels=0, probe=256, first_within=None, back=256, ahead=None, steps_over_stray=False,
                  stray_share=0.0, follows_loudness=False)
# A browser's media element: Firefox turns the song's samples to floating point and back with a
# scale that rounds some samples of half full scale or more a level up (36 of 874,000 in 10 s).
BROWSER = dataclasses.replace(EXACT, levels=1)
# Wine: Wine 10 mixes in floating point and rounds about a fifth of the samples a level off (Wine 8
# passes them through exactly), and its driver, starved of the CPU, may replay up to a quarter of a
# second of its buffer in a gap. Stray sound is counted and stepped over; the song is looked for
# from its first 50 ms on, and may go on at most 50 ms further after a gap. Measured under Wine on
# two busy cores, stray sound stays under 0.01 s in 8 s: 5% of it is allowed. Wine 10 also
# resamples a little: its samples follow the song exactly for some 4 s, then a fraction of a
# frame off, so past that the loudness stands for them.
WINE = Tolerance(levels=2, probe=64, first_within=2205, back=11025, ahead=2205, steps_over_stray=True,
                 stray_share=0.05, follows_loudness=True)
# A lossy encoding, the video's AAC: its samples are the song's only roughly, so the reading
# follows the waveform instead. The song's place is where the recording's first WAVEFORM_PROBE
# frames correlate best with the song (both channels summed), and the song is heard in order
# for as long as each window after it correlates with the song's own at least WAVEFORM_FLOOR.
AAC = dataclasses.replace(EXACT, follows_waveform=True)
# Wine under load: Wine 10's resampling leaves its samples off the song's after some 4 s, and its
# loudness no longer follows the song's through the gaps a busy machine puts in (some 25 ms every
# tenth of a second), so the waveform stands for the samples, each run of sound between gaps placed
# where WINE lets the song go on.
WINE_UNDER_LOAD = dataclasses.replace(WINE, follows_waveform=True, follows_loudness=False)
TOLERANCES = {"exact": EXACT, "browser": BROWSER, "wine": WINE, "aac": AAC}


@dataclass
class Stretch:
    at: int  # the recorded frame it starts at
    song_at: int  # the song frame it starts with
    frames: int
    in_order: bool  # it goes on from where the song had got to (False: the song heard again)


@dataclass
class Hearing:
    """A recording read against the song. Frames are counted at the recording's rate; `at`
    fields are recorded frames, the others song frames."""
    frames: int  # the recording's length
    tolerance: Tolerance = field(default=EXACT, repr=False)
    sound_at: int | None = None  # the first recorded frame that is not silent
    sound: int = 0  # recorded frames from the first sound on
    first: int | None = None  # the song frame heard first; None: the song is not in the recording
    end: int | None = None  # the song frame the song heard in order got to (one past the last)
    end_at: int | None = None  # the recorded frame just past the last frame heard in order
    heard: int = 0  # song frames heard in order
    gap_frames: int = 0  # silence put in between the first sound and the song's end
    jumps: list = field(default_factory=list)  # song frames passed over at each break in the song
    replayed: int = 0  # song frames heard again
    stray: int = 0  # recorded frames of sound that are not the song in order (replays included)
    foreign_at: int | None = None  # the first recorded frame of sound that is not the song where it could be
    stretches: list = field(default_factory=list)
    _recorded: np.ndarray = field(default=None, repr=False)
    _song: np.ndarray = field(default=None, repr=False)

    @property
    def skipped(self):
        """Song frames passed over, in all."""
        return sum(self.jumps)

    @property
    def behind(self):
        """Frames the song fell behind the recording from its first sound to the last frame heard
        in order: silence put in, less song frames passed over."""
        if self.first is None:
            return 0
        return (self.end_at - self.sound_at) - (self.end - self.first)

    def stretch_from(self, at):
        """The stretch heard in order that holds recorded frame `at` or comes first after it:
        where the song was heard again after a break; None if none does."""
        return next((s for s in self.stretches if s.in_order and s.at + s.frames > at), None)

    def summary(self):
        """The figures as plain values, for JSON."""
        values = {f.name: getattr(self, f.name) for f in dataclasses.fields(self)
                  if not f.name.startswith("_") and f.name != "tolerance"}
        values["stretches"] = [[s.at, s.song_at, s.frames, s.in_order] for s in self.stretches]
        values.update(skipped=self.skipped, largest_jump=max(self.jumps, default=0), behind=self.behind)
        return values

    def __str__(self):
        if self.first is None:
            return (f"the song is not in the recording ({self.sound / RATE:.2f} s of sound,"
                    f" foreign sound at recorded frame {self.foreign_at})")
        return (f"starts at song frame {self.first}, {self.heard / RATE:.2f} s of the song heard in order"
                f" in {len(self.jumps) + 1} stretches, {self.gap_frames / RATE:.3f} s of silence put in,"
                f" {self.skipped} song frames passed over (at most {max(self.jumps, default=0)} at once),"
                f" {self.replayed} heard again, {self.stray / RATE:.3f} s of stray sound in"
                f" {self.sound / RATE:.2f} s from the first sound, foreign sound at {self.foreign_at}")

    def problem(self, seconds, first_within=FIRST_WITHIN, skip_within=SKIP_WITHIN):
        """Why this is not the song from its beginning, in order, for more than `seconds`, or
        None. The song must start by song frame `first_within`; a break may pass over at most
        `skip_within` frames; the tolerance says how much of the sound may be anything else, and
        whether a recording whose samples cannot be followed is still the song when its loudness
        follows the song's."""
        if self.first is None:
            return "the song is not in the recording from its beginning"
        if self.first > first_within:
            return f"the song is heard from {self.first / RATE:.3f} s on, not from its beginning"
        if self.heard <= seconds * RATE:
            problem = f"only {self.heard / RATE:.2f} s of the song heard in order"
        elif self.stray > self.tolerance.stray_share * self.sound:
            problem = (f"{self.stray / RATE:.3f} s of the sound is not the song in order"
                       f" (from recorded frame {self.foreign_at}, {self.replayed} frames heard again)")
        elif max(self.jumps, default=0) > skip_within:
            return f"{max(self.jumps)} song frames passed over at once"
        else:
            return None
        if not self.tolerance.follows_loudness:
            return problem
        loudness = self.loudness_problem(seconds)
        return None if loudness is None else f"{problem}; {loudness}"

    def loudness_problem(self, seconds):
        """Why the recording's loudness from its first sound on does not follow the song's from
        where the song was found, for `seconds`, or None."""
        windows = int(seconds * RATE) // LOUDNESS_WINDOW
        if self.sound_at + windows * LOUDNESS_WINDOW > self.frames:
            return "the recording is too short to follow the song's loudness"
        recorded = _loudness(self._recorded, self.sound_at, windows)
        song = _loudness(self._song, self.first, windows)
        if len(song) < windows:
            return "the song is too short to follow its loudness"
        if recorded.min() == recorded.max() or song.min() == song.max():
            return "a loudness that does not change"
        correlation = float(np.corrcoef(recorded, song)[0, 1])
        level = float(recorded.sum() / song.sum())
        if correlation < LOUDNESS_FLOOR or abs(level - 1) > LEVEL_SPREAD:
            return (f"its loudness follows the song's at a correlation of {correlation:.3f}, at"
                    f" {level:.2f} times its level")
        return None


def _loudness(samples, start, windows):
    """The mean absolute sample of each LOUDNESS_WINDOW frames from frame `start` on."""
    part = samples[start:start + windows * LOUDNESS_WINDOW]
    part = part[:len(part) // LOUDNESS_WINDOW * LOUDNESS_WINDOW]
    return np.abs(part).reshape(-1, 2 * LOUDNESS_WINDOW).mean(axis=1)


def stereo(samples):
    """16-bit samples as an int32 array of (frames, 2): bytes or an array of interleaved stereo
    samples, or an array of (frames, 1 or 2)."""
    if isinstance(samples, np.ndarray) and samples.ndim == 2:
        array = samples
    else:
        array = np.frombuffer(bytes(samples), dtype="<i2")
        array = array[:len(array) // 2 * 2].reshape(-1, 2)
    if array.shape[1] == 1:
        array = np.repeat(array, 2, axis=1)
    if array.shape[1] != 2:
        raise ValueError(f"{array.shape[1]} channels: only mono and stereo are read")
    return array.astype(np.int32)


def _agreeing(recorded, at, song, place, levels):
    """How many frames from recorded frame `at` and song frame `place` on agree within `levels`
    on both channels (each given as its two channels)."""
    count = min(len(recorded[0]) - at, len(song[0]) - place)
    done, chunk = 0, 4096
    while done < count:
        n = min(chunk, count - done)
        wrong = np.flatnonzero(_off(recorded, slice(at + done, at + done + n),
                                    song, slice(place + done, place + done + n), levels))
        if wrong.size:
            return done + int(wrong[0])
        done, chunk = done + n, chunk * 2
    return count


def _off(recorded, frames, song, places, levels):
    """Whether each recorded frame is more than `levels` off its song frame on either channel."""
    if levels == 0:
        return (recorded[0][frames] != song[0][places]) | (recorded[1][frames] != song[1][places])
    return ((np.abs(recorded[0][frames] - song[0][places]) > levels)
            | (np.abs(recorded[1][frames] - song[1][places]) > levels))


def _place(recorded, at, song, low, high, tolerance):
    """The first song frame in [low, high] from which the song agrees with the recording's
    next tolerance.probe frames (fewer at the recording's end), or None."""
    n = min(tolerance.probe, len(recorded[0]) - at)
    high = min(high, len(song[0]) - n)
    if low > high:
        return None
    places = np.flatnonzero(~_off(recorded, at, song, slice(low, high + 1), tolerance.levels)) + low
    for k in range(1, n):
        if not places.size:
            return None
        places = places[~_off(recorded, at + k, song, places + k, tolerance.levels)]
    return int(places[0]) if places.size else None


def hear(recorded, song, tolerance=EXACT):
    """The reading of `recorded` against `song` (both 16-bit stereo samples; a mono song given
    as an array of (frames, 1) is heard on both channels)."""
    recorded, song = stereo(recorded), stereo(song)
    hearing = Hearing(frames=len(recorded), tolerance=tolerance, _recorded=recorded, _song=song)
    sounding = np.flatnonzero(recorded.any(axis=1))
    channels = (np.ascontiguousarray(recorded[:, 0]), np.ascontiguousarray(recorded[:, 1]))
    song_channels = (np.ascontiguousarray(song[:, 0]), np.ascontiguousarray(song[:, 1]))

    def next_sound(frame):
        index = np.searchsorted(sounding, frame)
        return int(sounding[index]) if index < len(sounding) else len(recorded)

    at = next_sound(0)
    if at == len(recorded):
        return hearing
    hearing.sound_at, hearing.sound = at, len(recorded) - at
    if tolerance.follows_waveform:
        return _hear_waveform(hearing, at, sounding, next_sound)
    position = None  # the song frame the song heard in order has got to
    while at < len(recorded):
        low, high = _search_range(tolerance, position, len(song))
        place = _place(channels, at, song_channels, low, high, tolerance)
        if place is None:
            if hearing.foreign_at is None:
                hearing.foreign_at = at
            if not tolerance.steps_over_stray:
                hearing.stray += len(sounding) - int(np.searchsorted(sounding, at))
                break
            hearing.stray += STEP
            after, at = at + STEP, next_sound(at + STEP)
        else:
            same = _agreeing(channels, at, song_channels, place, tolerance.levels)
            position, same = _take_stretch(hearing, position, at, place, same)
            after, at = at + same, next_sound(at + same)
        if at < len(recorded) and (position is None or position < len(song)):
            hearing.gap_frames += at - after  # silence after the song's end is not put in
    hearing.stray = min(hearing.stray, hearing.sound)
    return hearing


def _search_range(tolerance, position, song_frames):
    """The song frames [low, high] a stretch may start at, with the song heard in order up to
    song frame `position` (None: not yet found)."""
    if position is None:
        return 0, tolerance.first_within if tolerance.first_within is not None else song_frames
    return (max(0, position - tolerance.back),
            position + tolerance.ahead if tolerance.ahead is not None else song_frames)


def _take_stretch(hearing, position, at, place, same):
    """Adds the `same` recorded frames from `at`, which follow the song from song frame `place`,
    to the hearing, with the song heard in order up to song frame `position` (None: not yet
    found); returns where the song heard in order has got to and the frames taken."""
    if position is not None and place < position:
        # The song heard again; where it runs on past what was heard, the song goes on in order
        # from there.
        same = min(same, position - place)
        hearing.replayed += same
        hearing.stray += same
        hearing.stretches.append(Stretch(at, place, same, False))
        return position, same
    if position is None:
        hearing.first = place
    else:
        hearing.jumps.append(place - position)
    hearing.stretches.append(Stretch(at, place, same, True))
    hearing.heard += same
    hearing.end, hearing.end_at = place + same, at + same
    return place + same, same


def _best_place(probe, song, high):
    """The song frame in [0, high] whose next len(probe) frames correlate best with `probe` (one
    channel each, float), and that correlation."""
    n = len(probe)
    segment = song[:high + n]
    size = 1 << int(np.ceil(np.log2(len(segment) + n)))
    dots = np.fft.irfft(np.fft.rfft(segment, size) * np.conj(np.fft.rfft(probe, size)), size)[:high + 1]
    energy = np.concatenate([[0.0], np.cumsum(segment * segment)])
    norms = np.sqrt(np.maximum(energy[n:high + n + 1] - energy[:high + 1], 0.0)) * np.linalg.norm(probe)
    scores = np.divide(dots, norms, out=np.zeros_like(dots), where=norms > 0)
    place = int(np.argmax(scores))
    return place, float(scores[place])


def _waveform_follows(recorded, song):
    """Whether a window of the recording follows the song's (one channel each, float)."""
    quiet = WAVEFORM_QUIET * 2 * np.sqrt(len(song))  # the two channels are summed
    recorded_norm, song_norm = np.linalg.norm(recorded), np.linalg.norm(song)
    if song_norm < quiet:
        return recorded_norm < quiet
    return recorded_norm > 0 and float(recorded @ song) / (recorded_norm * song_norm) >= WAVEFORM_FLOOR


def _hear_waveform(hearing, at, sounding, next_sound):
    """hear() for a recording whose samples are not the song's, from its first sound at recorded
    frame `at`: the song is found by its waveform and followed a WAVEFORM_WINDOW at a time. A
    reading that steps over stray sound (a resampling player under load) then reads each later
    run of sound, between silences of WAVEFORM_GAP frames, alike, placed where the tolerance
    lets the song go on; otherwise (a lossy encoding, read in one piece) what sounds after the
    song stops following is stray."""
    tolerance, window = hearing.tolerance, WAVEFORM_WINDOW
    recorded = hearing._recorded.sum(axis=1).astype(np.float64)
    song = hearing._song.sum(axis=1).astype(np.float64)
    silences = _silences(hearing._recorded) if tolerance.steps_over_stray else np.zeros(0, dtype=np.int64)
    position = None  # the song frame the song heard in order has got to
    while at < len(recorded):
        index = np.searchsorted(silences, at, side="right")
        run_end = int(silences[index]) if index < len(silences) else len(recorded)
        low, high = _search_range(tolerance, position, len(song))
        place = _waveform_place(recorded[at:run_end], song, low, high)
        same = 0 if place is None else _waveform_followed(recorded, at, run_end, song, place)
        if same == 0:
            if hearing.foreign_at is None:
                hearing.foreign_at = at
            if not tolerance.steps_over_stray:
                hearing.stray += len(sounding) - int(np.searchsorted(sounding, at))
                break
            hearing.stray += int(np.searchsorted(sounding, run_end) - np.searchsorted(sounding, at))
            after, at = run_end, next_sound(run_end)
        else:
            position, same = _take_stretch(hearing, position, at, place, same)
            after, at = at + same, next_sound(at + same)
            if not tolerance.steps_over_stray:
                # A part of a window at the recording's end is not judged; sound past it is not
                # the song.
                later = sounding[np.searchsorted(sounding, after + window):]
                if later.size:
                    hearing.foreign_at, hearing.stray = after, int(later.size)
                break
        if at < len(recorded) and (position is None or position < len(song)):
            hearing.gap_frames += at - after
    hearing.stray = min(hearing.stray, hearing.sound)
    return hearing


def _silences(recorded):
    """The recorded frames that start a silence of WAVEFORM_GAP frames or more (every sample
    zero), in order."""
    silent = ~recorded.any(axis=1)
    edges = np.diff(np.concatenate([[0], silent.astype(np.int8), [0]]))
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    return starts[ends - starts >= WAVEFORM_GAP]


def _waveform_place(run, song, low, high):
    """The song frame in [low, high] where the song's waveform follows the run's first
    WAVEFORM_PROBE frames (at least WAVEFORM_SHORTEST of them), or None."""
    # Placed by up to WAVEFORM_PROBE frames: a window alone can lie inside one note, which matches
    # the note a period later nearly as well.
    probe = min(WAVEFORM_PROBE, len(run))
    high = min(high, len(song) - probe)
    if probe < WAVEFORM_SHORTEST or low > high:
        return None
    place, score = _best_place(run[:probe], song[low:], high - low)
    return low + place if score >= WAVEFORM_FLOOR else None


def _waveform_followed(recorded, at, run_end, song, place):
    """How many frames of the run of sound from recorded frame `at` to `run_end` follow the song
    from song frame `place`, a window at a time. A part of a window where the recording or the
    song ends is not judged; one where the run ends in silence is."""
    frames, limit = 0, min(run_end - at, len(song) - place)
    while frames < limit:
        n = min(WAVEFORM_WINDOW, limit - frames)
        if n < WAVEFORM_WINDOW and (at + frames + n == len(recorded) or place + frames + n == len(song)):
            break
        if not _waveform_follows(recorded[at + frames:][:n], song[place + frames:][:n]):
            break
        frames += n
    return frames


@dataclass
class Wav:
    rate: int
    channels: int
    samples: np.ndarray  # (frames, channels): int16 for 16-bit files, float32 for float files


def read_wav(path):
    """A WAV file's samples: 16-bit PCM or 32-bit float. The data runs to the file's end where
    its header promises more than the file holds (a file cut inside its samples, or a recording
    whose header was written before its length was known). Raises ValueError for anything else."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    layout, at = None, 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if name == b"fmt " and size >= 16:
            kind, channels, rate = struct.unpack_from("<HHI", data, body)
            bits = struct.unpack_from("<H", data, body + 14)[0]
            if kind == 0xFFFE and size >= 40:  # WAVE_FORMAT_EXTENSIBLE: the kind is in the sub-format
                kind = struct.unpack_from("<H", data, body + 24)[0]
            layout = (kind, channels, rate, bits)
        elif name == b"data":
            if layout is None:
                raise ValueError(f"{path}: data before its format")
            kind, channels, rate, bits = layout
            types = {(1, 16): "<i2", (3, 32): "<f4"}
            if (kind, bits) not in types or channels < 1:
                raise ValueError(f"{path}: {bits}-bit samples of format {kind}: only 16-bit PCM and 32-bit float")
            end = body + size if 0 < size and body + size <= len(data) else len(data)
            width = bits // 8 * channels
            samples = np.frombuffer(data[body:body + (end - body) // width * width], dtype=types[(kind, bits)])
            return Wav(rate, channels, samples.reshape(-1, channels))
        at = body + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def read_song(path):
    """The song's samples: a 16-bit WAV file of one or two channels at 44.1 kHz."""
    wav = read_wav(path)
    if wav.samples.dtype != np.int16 or wav.channels > 2:
        raise ValueError(f"{path}: the song must be 16-bit mono or stereo")
    if wav.rate != RATE:
        raise ValueError(f"{path}: {wav.rate} Hz, not {RATE}")
    return wav.samples


def _main(arguments):
    parser = argparse.ArgumentParser(prog="song_hearing.py", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    hearing = commands.add_parser("hear", help="read a recording against the song")
    hearing.add_argument("recording")
    hearing.add_argument("song")
    hearing.add_argument("--tolerance", choices=sorted(TOLERANCES), default="exact")
    hearing.add_argument("--seconds", type=float, help="judge it: the song heard in order for more than this")
    hearing.add_argument("--first-within", type=int, default=FIRST_WITHIN)
    hearing.add_argument("--skip-within", type=int, default=SKIP_WITHIN)
    options = parser.parse_args(arguments)
    try:
        song = read_song(options.song)
        recording = read_wav(options.recording)
        if recording.samples.dtype != np.int16 or recording.channels != 2 or recording.rate != RATE:
            raise ValueError(f"{options.recording}: not 16-bit stereo at {RATE} Hz")
        result = hear(recording.samples, song, TOLERANCES[options.tolerance])
        summary = result.summary()
        if options.seconds is not None:
            summary["problem"] = result.problem(options.seconds, options.first_within, options.skip_within)
    except (OSError, ValueError) as error:
        print(f"song_hearing: {error}", file=sys.stderr)
        return 2
    json.dump(summary, sys.stdout)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
