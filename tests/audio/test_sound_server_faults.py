"""The piece against a sound server that breaks while it plays, as desktops break theirs: killed,
hung, its sink removed, restarted on the same address. Whatever the server does, Escape or the
close request ends the piece with 0 within a second and gives the monitor its mode back, the
frames go on meanwhile, and a server that answers again hears the song again where the pictures
are. Each run has a PulseAudio of its own, since the faults take it down."""

import os
import subprocess
import sys
import time
import unittest
import wave

import frames
import piece
import pipewire
import song_hearing
import sound_server
import xvfb

FAULT_LINE = "Playback device stopped responding.\n"
ENDS_WITHIN = 1.0 * piece.SLOWDOWN  # seconds from the frame that saw Escape to the window library's end
CLOCK_WITHIN = 0.2  # seconds the song heard again may be off the place it had by the clock
RETURNS_WITHIN = 1.0 * piece.SLOWDOWN  # seconds from a server taking clients to the song heard on it
FAULT_SECONDS = 3.0  # how long the server stays broken before the piece is ended
SONG = os.path.join(piece.STAGE_DIR, "resources", "song-150bpm.wav")
# The benchmark's preloaded library, which stamps every buffer swap and glfwTerminate's return
# with the monotonic clock (bench/swap_stamps.c).
STAMPS_LIBRARY = os.environ.get("TESSALOOM_SWAP_STAMPS", "")


class FrameStamps:
    """The swaps and the end of the window library that the stamps library wrote, in seconds of
    the monotonic clock Python's time.monotonic() reads."""

    def __init__(self, path):
        self.swaps, self.terminated = [], None
        with open(path) as f:
            for kind, *fields in (line.split() for line in f):
                if kind == "s":
                    self.swaps.append(int(fields[0]) / 1e9)
                elif fields[0] == "terminated":
                    self.terminated = int(fields[1]) / 1e9

    def longest_frame(self, start, end):
        """The longest time between two swaps among the frames that end from `start` to `end`,
        the frame in progress at `end` counted as far as `end`."""
        ends = [t for t in self.swaps if start <= t <= end] + [end]
        previous = [t for t in self.swaps if t < start][-1:]
        times = previous + ends
        return max((b - a for a, b in zip(times, times[1:])), default=end - start)


def frames_went_on(longest, fault_length):
    """Whether the frame loop went on while the server misbehaved for `fault_length` seconds: a
    loop that waited on the server would sit out the fault (or hang), while a busy machine's
    frames were seen to take up to 1.3 s here. So its longest frame must be under two thirds of
    the fault."""
    return longest < fault_length * 2 / 3


class FramesWentOnTest(unittest.TestCase):
    """The frame reading and its tolerance against the frame loops they must tell apart."""

    def test_a_frame_loop_that_waits_is_seen(self):
        steady = [i * 0.04 for i in range(200)]  # 8 s of 40 ms frames
        cases = (
            ("steady frames", steady, True),
            ("one frame of 2.2 s", [t for t in steady if not 4.0 < t < 6.2], False),
            ("no frame after the fault's start", [t for t in steady if t <= 3.5], False),
            ("a busy machine's frames of 0.3 to 1.3 s", [0.0, 0.3, 1.6, 2.2, 3.4, 3.8, 5.1, 5.9, 7.0, 8.0], True),
        )
        for name, swaps, expected in cases:
            with self.subTest(name):
                stamps = FrameStamps.__new__(FrameStamps)
                stamps.swaps = swaps
                self.assertEqual(frames_went_on(stamps.longest_frame(3.0, 6.0), 3.0), expected)


class PieceOnServer:
    """The piece on self.server, a test server of sound_server's or pipewire's, ended as a
    viewer ends it, and where its song is heard against the clock."""

    def setUp(self):
        self.screen, self.mode = xvfb.small_screen(self)
        self.song = song_hearing.read_song(SONG)

    def start_piece(self, song=None):
        """The piece full-screen on the test's own server, its song (or `song`, 16-bit stereo
        samples at 44.1 kHz, in its place) reaching the sink, its frames stamped."""
        folder = piece.scratch_folder(self)
        if song is not None:
            with wave.open(os.path.join(folder, "resources", "song-150bpm.wav"), "wb") as f:
                f.setnchannels(2)
                f.setsampwidth(2)
                f.setframerate(song_hearing.RATE)
                f.writeframes(song.astype("<i2").tobytes())
        self.stamps = os.path.join(folder, "stamps.txt")
        run = piece.Piece(folder, env={**self.server.env, "LD_PRELOAD": STAMPS_LIBRARY,
                                       "TESSALOOM_BENCH_STAMPS": self.stamps})
        self.addCleanup(run.__exit__)
        self.window = self.screen.find_window(process=run.process)
        self.assertIsNotNone(self.window, run.output())
        self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.output())
        self.assertEqual(self.mode.wait_for_size((1920, 1080)), (1920, 1080))
        deadline = time.monotonic() + 10
        while not self.server.streams() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(self.server.streams(), "the song never reached the server\n" + run.output())
        time.sleep(1.0)  # well into the song, its device asked for frames again and again
        return run

    def end(self, run, ending="Escape", error=FAULT_LINE):
        """Ends the piece by Escape or a close request: with 0, the monitor's mode given back,
        within ENDS_WITHIN of the frame that saw it, and `error` on standard error. Returns the
        frame stamps."""
        if ending == "close request":
            self.screen.request_close(self.window)
        else:
            self.screen.hold_key("Escape", process=run.process)  # until it ends, 10 s at most
        try:
            status = run.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.fail(f"the piece did not end\n{run.output()}")
        self.assertEqual(status, 0, run.output())
        self.assertEqual(self.mode.size(), (1280, 720), "the monitor's mode was not given back")
        stamps = FrameStamps(self.stamps)
        self.assertIsNotNone(stamps.terminated, run.output())
        ended = stamps.terminated - stamps.swaps[-1]
        print(f"{self.id().rsplit('.', 1)[1]}: {ending}, the window library ended {ended:.3f} s after the "
              f"last frame", file=sys.stderr, flush=True)
        self.assertLess(ended, ENDS_WITHIN, "the piece took too long to end after its last frame")
        self.assertEqual((run.stdout(), run.stderr()), ("", error))
        return stamps

    def assert_frames_went_on(self, stamps, fault_start):
        longest = stamps.longest_frame(fault_start, fault_start + FAULT_SECONDS)
        self.assertTrue(frames_went_on(longest, FAULT_SECONDS), f"a frame of {longest:.3f} s while the server misbehaved")

    def heard_from(self, recording, after=0.0):
        """Where the song heard on `recording` stands against the clock (see clock_offset)."""
        hearing = song_hearing.hear(recording.stop(), self.song)
        self.assertIsNone(hearing.foreign_at, f"sound that is not the song: {hearing}")
        offset = sound_server.clock_offset(recording, hearing, after=after)
        self.assertIsNotNone(offset, f"no stretch of the song in order: {hearing}")
        return offset


class SoundServerFaultTest(PieceOnServer, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.server = sound_server.SoundServer(self)

    def test_hung_then_restarted_the_song_follows_the_clock_and_killed_escape_ends_the_piece(self):
        recording = sound_server.StampedRecording(self.server.address)
        run = self.start_piece()
        placed = self.heard_from(recording)

        hung = time.monotonic()
        self.server.stop()
        time.sleep(FAULT_SECONDS)
        self.server.resume()
        recording = sound_server.StampedRecording(self.server.address)
        time.sleep(3.0)
        # The sink catches up on the three seconds at once when the server goes on.
        after_hang = self.heard_from(recording, after=1.0)

        self.server.kill()
        time.sleep(1.5)
        recording, taking_clients = self.server.start_again()
        time.sleep(2.0)
        hearing = song_hearing.hear(recording.stop(), self.song)
        self.assertIsNotNone(hearing.first, "the song was not heard on the new server")
        returned = recording.time_of(hearing.sound_at) - taking_clients
        after_restart = self.heard_from(recording)

        killed = time.monotonic()
        self.server.kill()
        time.sleep(FAULT_SECONDS)
        stamps = self.end(run)
        self.assert_frames_went_on(stamps, hung)
        self.assert_frames_went_on(stamps, killed)
        self.assertLess(abs(after_hang - placed), CLOCK_WITHIN,
                        f"after the hang the song went on {after_hang - placed:+.3f} s off its place by the clock")
        print(f"the song placed {after_hang - placed:+.3f} s off the clock after the hang, "
              f"{after_restart - placed:+.3f} s after the restart, {returned:.3f} s after the new server "
              f"took clients", file=sys.stderr, flush=True)
        self.assertLess(returned, RETURNS_WITHIN, "the song came back too late on the new server")
        self.assertLess(abs(after_restart - placed), CLOCK_WITHIN,
                        f"the song came back {after_restart - placed:+.3f} s off its place by the clock")

    def test_sink_removed_then_a_close_request_ends_the_piece(self):
        run = self.start_piece()
        removed = time.monotonic()
        self.server.remove_sink()
        time.sleep(FAULT_SECONDS)
        self.assert_frames_went_on(self.end(run, "close request"), removed)

    def test_server_hung_at_escape_ends_the_piece(self):
        run = self.start_piece()
        self.server.stop()
        self.addCleanup(self.server.resume)
        self.end(run)


class PipeWireFaultTest(PieceOnServer, unittest.TestCase):
    """PipeWire, the sound server of Debian 13's, Ubuntu's and Fedora's desktops, reached through
    pipewire-pulse as the sound library prefers, or through PipeWire's ALSA plugin alone. The
    song is heard exactly from its beginning, and again at the clock's place once the part of
    the server that went away answers again."""

    def restarted(self, restart):
        """Plays the piece, then `restart(server)` (which returns when the server takes clients
        again) with the sink recorded throughout; returns how long after that the song was
        heard, and how far off its first place by the clock. The piece is then ended."""
        recording = pipewire.PipeWireRecording(self.server)
        run = self.start_piece()
        time.sleep(3.0)
        from_the_start = song_hearing.hear(recording.stop(), self.song)
        self.assertIsNone(from_the_start.problem(seconds=3), str(from_the_start))
        placed = self.heard_from(recording)
        broken = time.monotonic()
        recording, taking_clients = restart(self.server)
        time.sleep(3.0)
        hearing = song_hearing.hear(recording.stop(), self.song)
        self.assertIsNotNone(hearing.first, f"the song was not heard after the restart\n{run.output()}")
        returned = recording.time_of(hearing.sound_at) - taking_clients
        after_restart = self.heard_from(recording)
        self.assert_frames_went_on(self.end(run), broken)
        print(f"{self.id().rsplit('.', 1)[1]}: the song back {returned:.3f} s after the server took clients, "
              f"{after_restart - placed:+.3f} s off its place by the clock", file=sys.stderr, flush=True)
        return returned, after_restart - placed

    def test_a_song_played_whole_then_silence(self):
        """The song's first 5 s in its place: heard whole, exactly, to its last frame, and then
        nothing but silence, on both paths; nothing said."""
        short = self.song[:5 * song_hearing.RATE]
        for path, pulse in (("pipewire-pulse", True), ("the ALSA plugin alone", False)):
            with self.subTest(path):
                self.server = pipewire.PipeWire(self, pulse=pulse)
                recording = pipewire.PipeWireRecording(self.server)
                run = self.start_piece(song=short)
                time.sleep(6.0)
                hearing = song_hearing.hear(recording.stop(), short)
                self.end(run, error="")
                self.server.close()
                self.assertIsNone(hearing.problem(seconds=4.9), str(hearing))
                self.assertEqual(hearing.end, len(short), f"not heard to its last frame: {hearing}")
                # Exactly: in one stretch, not a frame of silence put in nor passed over. (The
                # ThreadSanitizer build, on two cores, passes over a period at times through
                # the ALSA plugin, its recorder at a real-time priority.)
                if piece.SLOWDOWN == 1:
                    self.assertEqual(len(hearing.stretches), 1, str(hearing))

    def test_pipewire_pulse_restarted(self):
        self.server = pipewire.PipeWire(self)

        def restart(server):
            server.kill("pipewire-pulse")
            recording = pipewire.PipeWireRecording(server)  # PipeWire itself goes on
            time.sleep(1.5)
            return recording, server.start(pulse_only=True)

        returned, off = self.restarted(restart)
        self.assertLess(returned, RETURNS_WITHIN, "the song came back too late")
        self.assertLess(abs(off), CLOCK_WITHIN, f"the song came back {off:+.3f} s off its place by the clock")

    def test_alsa_plugin_alone_pipewire_and_wireplumber_restarted(self):
        self.server = pipewire.PipeWire(self, pulse=False)

        def restart(server):
            server.kill()
            time.sleep(1.5)
            taking_clients = server.start()
            return pipewire.PipeWireRecording(server), taking_clients

        returned, off = self.restarted(restart)
        self.assertLess(returned, RETURNS_WITHIN, "the song came back too late")
        self.assertLess(abs(off), CLOCK_WITHIN, f"the song came back {off:+.3f} s off its place by the clock")


if __name__ == "__main__":
    unittest.main()
