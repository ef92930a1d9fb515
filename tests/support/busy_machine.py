"""A busy machine, as a build makes one: stress-ng beside the piece, loading the processors,
memory traffic, the disk and thread switching at once. Every test and benchmark of the song on a
busy machine runs beside this one load.

    BusyMachine()             the load, from now until close() (or as a context manager)
    BusyMachine(holds=True)   also a job of real-time priority on each processor this process
                              may use, all of them held together for HOLD_SECONDS of every
                              HOLD_EVERY: nothing else runs there meanwhile, as where a machine's
                              other work stops a desktop's programs for a moment. The sound
                              library's default buffer loses the song through such holds, and a
                              player with 64 KiB asked of the server loses none (docs/benchmarks.md).
                              pause_holds() and resume_holds() stop and start them.
    song_lost(test, address, song, start, seconds)
                              how far a player falls behind in `seconds` of the song on a sink
    lost_too_much(lost, yardstick, seconds, share)
                              the bound a player is held to beside its yardstick

As a program, for the browser's test and benchmark:
    busy_machine.py                   runs the load until its standard input closes
    busy_machine.py --hold CPU        one of the holds (BusyMachine starts them)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import song_hearing
import sound_server

LOAD = ["stress-ng", "--cpu", "2", "--vm", "2", "--vm-bytes", "256M", "--hdd", "1", "--switch", "2"]
HOLD_SECONDS = 0.15
HOLD_EVERY = 1.0
# Seconds a player may lose beyond what its yardstick lost in the same run, per second of song:
# with the sound library's default buffer the Linux piece lost about a quarter of the song here.
ALLOWED_SHARE = 0.025


class BusyMachine:
    def __init__(self, holds=False):
        self.folder = tempfile.mkdtemp(prefix="tessaloom-load-")  # stress-ng's disk worker writes here
        self.process = subprocess.Popen(LOAD, cwd=self.folder, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.holds = [subprocess.Popen([sys.executable, os.path.abspath(__file__), "--hold", str(cpu)])
                      for cpu in (sorted(os.sched_getaffinity(0)) if holds else ())]

    def pause_holds(self):
        for hold in self.holds:
            hold.send_signal(signal.SIGSTOP)

    def resume_holds(self):
        for hold in self.holds:
            hold.send_signal(signal.SIGCONT)

    def close(self):
        for process in self.holds + [self.process]:
            process.send_signal(signal.SIGCONT)
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def song_lost(test, address, song, start, seconds, tolerance=song_hearing.EXACT, latency_msec=5,
              heard_share=0.8):
    """Starts a player with `start` (which returns the player's end), records `seconds` of the
    sink of the sound server at `address` (in fragments of `latency_msec`) from the player's first
    sound, ends the player; checks that `song` was heard in order for `heard_share` of it, and
    returns the seconds it fell behind and the hearing."""
    recording = sound_server.StampedRecording(address, latency_msec=latency_msec)
    end = start()
    deadline = time.monotonic() + 60
    while not any(recording.samples()) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(seconds)
    hearing = song_hearing.hear(recording.stop(), song, tolerance)
    end()
    test.assertIsNone(hearing.problem(seconds * heard_share), str(hearing))
    return hearing.behind / song_hearing.RATE, hearing


def lost_too_much(lost, yardstick, seconds, share=ALLOWED_SHARE):
    """Whether a player lost more of `seconds` of song than its yardstick did, beyond `share` of
    them."""
    return lost > yardstick + share * seconds


def hold(cpu):
    """Holds processor `cpu` for HOLD_SECONDS of every HOLD_EVERY of the monotonic clock (so that
    the holds of all processors come together), at the lowest real-time priority, until the
    process that started it ends."""
    parent = os.getppid()
    os.sched_setaffinity(0, {cpu})
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    while os.getppid() == parent:
        phase = time.monotonic() % HOLD_EVERY
        if phase < HOLD_SECONDS:
            while time.monotonic() % HOLD_EVERY < HOLD_SECONDS:
                pass
        else:
            time.sleep(HOLD_EVERY - phase)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--hold"]:
        hold(int(sys.argv[2]))
    else:
        with BusyMachine():
            print("busy", flush=True)
            sys.stdin.read()
