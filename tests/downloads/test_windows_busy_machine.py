"""The Windows download's song on a busy machine, under Wine: beside stress-ng, the load the
Linux piece's song is tested under (tests/support/busy_machine.py), the piece must lose hardly
more of the song than a plain Windows player, Wine's own PlaySound, loses in the same run, in the
same prefix, on the same sink, beside the download running silent, so that both share the
processors with the same pictures. Then the sound server is held for longer than the device watch
gives a PulseAudio device before it takes it as lost: under Wine the piece plays through WASAPI,
which follows the default device by itself and which Wine leaves without a request for as long
as its server does not answer, so the piece must come through without "Playback device stopped
responding." and play on, the sink no more silent after the hold than under the load alone.

The load's holds, which stop every processor for 0.15 s of each second, are left out: Wine's sound
driver asks the server for 15 to 20 ms whatever a program asks of it, so through them every
Windows player loses 7 to 10 s of 20, PlaySound as the piece, and runs of one player differ by
more than a second (docs/benchmarks.md): a comparison there would measure that spread. It loads
the machine on purpose, so it runs with no other test beside it."""

import os
import statistics
import subprocess
import time
import unittest

import numpy as np

import busy_machine
import frames
import resources
import song_hearing
import sound_server
import xvfb
from wine import WinePiece, WineTestCase, lines

SECONDS = 20.0  # of the song heard from its first sound, for each player
# Runs of each player, taking turns; each is judged by its middle run. Under Wine one run in a
# few loses seconds more than the others of the same player, the piece's as PlaySound's.
ROUNDS = 3
# Of each run, the song heard in order: one run in a few losing seconds more is judged by the
# middle run's bound, not failed on its own (the worst run seen lost 3.4 s of 20).
HEARD_SHARE = 0.5
# Longer than the 1 s in which the watch takes a silent PulseAudio device as lost
# (src/audio/device_watch.cpp).
SERVER_HELD = 1.5
# How much more of the sink may be silent after the server's hold than under the load alone.
HELD_SILENCE = 0.1
# Seconds the piece may lose beyond PlaySound's, per second of song. In one session of six
# measured the piece lost 2.4 to 3.4 s of each 20 where PlaySound lost 0.5 to 0.8 s (in the
# others both lost about a second or less in most runs), for a cause not yet known
# (docs/benchmarks.md); a piece losing a quarter of the song, as the Linux piece with the sound
# library's default buffer did, must not pass.
WINE_SHARE = 0.15
# Milliseconds of each fragment the sink is recorded in. The sink then runs in steps this long:
# with 5-ms steps, against Wine's 15 to 20 ms at the server, every Windows player lost 1.5 to 5 s
# of 20 beside the load, with 20-ms steps about a second or less.
RECORDED_IN = 20
PLAIN_PLAYER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plain_player.c")


def silent_share(recorded):
    """The share of the recorded frames that are silence."""
    frames = np.frombuffer(recorded, np.int16).reshape(-1, 2)
    return float((frames == 0).all(axis=1).mean()) if len(frames) else 1.0


class WineBoundTest(unittest.TestCase):
    def test_the_bound_lets_through_what_it_must_and_no_more(self):
        cases = (
            ("both within a second, as in most sessions", 0.944, 0.698, False),
            ("the session where the piece lost more", 2.846, 0.656, False),
            ("a quarter of the song", 5.0, 0.0, True),
            ("four seconds more than PlaySound", 4.8, 0.8, True),
        )
        for name, lost, yardstick, expected in cases:
            with self.subTest(name):
                self.assertEqual(busy_machine.lost_too_much(lost, yardstick, SECONDS, WINE_SHARE), expected)


class WindowsBusyMachineTest(WineTestCase):
    @classmethod
    def prepare(cls):
        cls.player = os.path.join(cls.scratch, "plain-player.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-O2", PLAIN_PLAYER, "-o", cls.player, "-lwinmm"],
                       check=True, timeout=120)

    def setUp(self):
        self.server = sound_server.SoundServer(self)
        self.song = song_hearing.read_song(os.path.join(self.unpacked, "resources", resources.SONG))
        self.load = busy_machine.BusyMachine()
        self.addCleanup(self.load.close)
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def seconds_lost(self, name, start):
        """The seconds of song a player lost, and the share of its run that was silence put in."""
        # Read by the waveform through the load's gaps: Wine 10's samples are the song's only
        # roughly past its first seconds (Wine 8's exactly).
        lost, hearing = busy_machine.song_lost(self, self.server.address, self.song, start, SECONDS,
                                               song_hearing.WINE_UNDER_LOAD, RECORDED_IN, HEARD_SHARE)
        print(f"{name}: {lost:.3f} s lost of {SECONDS:.0f} s: {hearing}", flush=True)
        return lost, hearing.gap_frames / hearing.sound

    def start_plain_player(self):
        # No server to reach: the download draws its pictures and plays nothing.
        nowhere = {"PULSE_SERVER": "unix:" + os.path.join(self.scratch, "none")}
        silent = WinePiece(self.unpacked, self.prefix, env=nowhere)
        self.assertTrue(frames.wait_for_frame(self.screen, silent.process, timeout=60), silent.output())
        player = subprocess.Popen(["wine", self.player, os.path.join("resources", resources.SONG)],
                                  cwd=self.unpacked, env=dict(self.prefix.env, **self.server.env),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            for process in (player, silent.process):
                process.kill()
                process.wait()
        return end

    def start_piece(self):
        run = WinePiece(self.unpacked, self.prefix, env=self.server.env)
        self.assertTrue(frames.wait_for_frame(self.screen, run.process, timeout=60), run.output())

        def end():
            self.server.stop()
            time.sleep(SERVER_HELD)
            self.server.resume()
            time.sleep(2.0)
            self.after_hold = silent_share(self.recorded(2.0))
            self.screen.hold_key("Escape", process=run.process)
            status = run.wait()
            self.assertEqual((status, run.stdout(), lines(run.stderr())), (0, "", []))
        return end

    def recorded(self, seconds):
        recording = sound_server.StampedRecording(self.server.address, latency_msec=RECORDED_IN)
        time.sleep(seconds)
        return recording.stop()

    def test_the_piece_loses_hardly_more_than_a_plain_player_and_comes_through_a_held_server(self):
        player, tessaloom = [], []
        for _ in range(ROUNDS):
            player.append(self.seconds_lost("PlaySound", self.start_plain_player)[0])
            lost, gaps = self.seconds_lost("the piece", self.start_piece)
            tessaloom.append(lost)
            # Wine 10 under the load leaves the sink silent up to a fifth of the time, the piece's
            # as PlaySound's, held or not.
            self.assertLess(self.after_hold, gaps + HELD_SILENCE,
                            f"after the server's hold the sink is silent {self.after_hold:.0%} of 2 s,"
                            f" under the load alone {gaps:.0%}")
        yardstick, lost = statistics.median(player), statistics.median(tessaloom)
        self.assertFalse(busy_machine.lost_too_much(lost, yardstick, SECONDS, WINE_SHARE),
                         f"the piece's middle run lost {lost:.3f} s, PlaySound's {yardstick:.3f} s")


if __name__ == "__main__":
    unittest.main()
