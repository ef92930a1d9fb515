"""A sound server of a test's own, to break as a viewer's desktop breaks it, and recordings of its
sink stamped with the time each part arrived, so that where the song is can be set against the
clock.

    Cleanups()                  a test case's clean-up list, for a program that has no test case
    SoundServer(test_case)      a PulseAudio server with one null sink, "out", at an address of
                                its own (.env gives PULSE_SERVER); kill, stop, resume, remove its
                                sink, or start a new server on the same address
    StampedRecording(address)   a sink's monitor, raw, with the arrival time of each part: the
                                one recorder of the tests' sinks
    PrivateSink(test_case)      a null sink of one test's own on the test PulseAudio
    clock_offset(recording, hearing)   when the song's start would have been heard, by the clock,
                                judging from a stretch of the song heard in order

As a program, for the browser tests and the C++ tests:
    sound_server.py serve
        starts a SoundServer, prints its address (PULSE_SERVER) on a line, kills it when a line
        "kill" comes on standard input, and stops it when standard input closes
    sound_server.py listen SONG.wav [--tolerance exact|browser]
        records the sink of the server at PULSE_SERVER from when it prints "listening" until its
        standard input closes, then prints JSON: the song checker's reading of the recording, and
        "zeros": for each second of the song heard in order, [that second, the monotonic clock's
        time (CLOCK_MONOTONIC, seconds) at which the song's first frame would have been heard,
        judged within it as clock_offset judges]
    sound_server.py record OUT.wav [--sink NAME]
        records the monitor of NAME ("out" unless told) on the server at PULSE_SERVER: prints
        "recording" once its silence arrives, and when standard input closes writes what it
        recorded to OUT.wav, 16-bit stereo at 44.1 kHz (the audio tests in C++ record through it)
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

import song_hearing

SINK = "out"
# A freshly loaded null sink runs its first two seconds as one block and only then follows the
# latency its streams ask for: a stream that starts within them is heard late.
SINK_SETTLES = 2.5


class Cleanups:
    """What SoundServer expects of a test case, for a program that is none: a place to leave
    its clean-up, run by run() in the reverse order."""

    def __init__(self):
        self.steps = []

    def addCleanup(self, step, *arguments, **keywords):
        self.steps.append((step, arguments, keywords))

    def run(self):
        for step, arguments, keywords in reversed(self.steps):
            step(*arguments, **keywords)
        self.steps = []


class SoundServer:
    """A private PulseAudio, started at once and settled, stopped at the end of the test.
    .address is its PULSE_SERVER and .env the environment that leads a program to it."""

    def __init__(self, test_case):
        self.folder = tempfile.mkdtemp(prefix="tessaloom-sound-")
        test_case.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        test_case.addCleanup(self.close)
        self.socket = os.path.join(self.folder, "native")
        self.address = "unix:" + self.socket
        self.env = {"PULSE_SERVER": self.address}
        self.process = None
        self.process = self._launch(self.socket)

    def _launch(self, socket):
        """A server listening on `socket`, its sink settled, once it answers."""
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.folder)
        environment = dict(os.environ, HOME=runtime, XDG_RUNTIME_DIR=runtime)
        environment.pop("PULSE_SERVER", None)
        with open(os.path.join(self.folder, "pulse.log"), "ab") as log:
            process = subprocess.Popen(
                ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                 "--disable-shm=yes", "-n", f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
                 f"--load=module-null-sink sink_name={SINK} rate=44100 channels=2"],
                env=environment, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while self._pactl(socket, "info").returncode != 0:
            if time.monotonic() > deadline or process.poll() is not None:
                process.kill()
                process.wait()
                with open(os.path.join(self.folder, "pulse.log"), errors="replace") as log:
                    last = log.read().strip().splitlines()[-1:]
                raise RuntimeError("PulseAudio did not start" + "".join(f": {line}" for line in last))
            time.sleep(0.05)
        time.sleep(SINK_SETTLES)
        return process

    def _pactl(self, socket, *arguments):
        return subprocess.run(["pactl", *arguments], capture_output=True, text=True,
                              env=dict(os.environ, PULSE_SERVER="unix:" + socket))

    def pactl(self, *arguments):
        return self._pactl(self.socket, *arguments)

    def streams(self):
        """The playback streams the server has: one line each."""
        return self.pactl("list", "short", "sink-inputs").stdout.splitlines()

    def kill(self):
        """The server gone, as when a desktop restarts it; its socket file stays behind."""
        self.process.kill()
        self.process.wait()

    def stop(self):
        """The server hung: it neither reads nor answers until resumed."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def remove_sink(self):
        """The sink unplugged: its streams are killed and the server has no sink left."""
        module = next(line.split("\t")[0] for line in self.pactl("list", "short", "modules").stdout.splitlines()
                      if "module-null-sink" in line)
        self.pactl("unload-module", module)

    def start_again(self):
        """A new server on the same address, its sink settled and recorded before it takes its
        first client. Returns that StampedRecording and the moment it began taking clients."""
        waiting = self.socket + ".new"
        self.process = self._launch(waiting)
        recording = StampedRecording("unix:" + waiting)
        os.replace(waiting, self.socket)
        return recording, time.monotonic()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.kill()
            self.process.wait()


# Starts a program at a real-time priority where the user may give one (root may), else as it is.
_REAL_TIME = ("import os, sys\n"
              "try:\n"
              "    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))\n"
              "except OSError:\n"
              "    pass\n"
              "os.execvp(sys.argv[1], sys.argv[1:])")


def at_real_time_priority(command):
    """`command`, run at a real-time priority (its threads inherit it) where this user may give
    one: as a desktop's PipeWire gets one from RTKit, and so that a recorder keeps up with its
    server on a machine the tests load; a block the recorder lost would pass for the piece's."""
    return [sys.executable, "-c", _REAL_TIME, *command]


class StampedRecording:
    """The monitor of `sink` on the server at `address`, 16-bit stereo at 44.1 kHz, in fragments
    of `latency_msec` (the monitor leaves a new stream's first fragment out), each part noted with
    the monotonic time it arrived. Made once the sink's silence arrives: parec may take a second to
    begin on a busy machine. The one recorder of the tests' sinks."""

    def __init__(self, address, sink=SINK, latency_msec=5):
        self._record(["parec", f"--device={sink}.monitor", "--rate=44100", "--channels=2", "--format=s16le",
                      "--raw", f"--latency-msec={latency_msec}"], dict(os.environ, PULSE_SERVER=address))

    def _record(self, command, environment):
        """Starts `command`, which writes the sink's 16-bit stereo frames at 44.1 kHz, raw, on its
        standard output, and waits for its first part."""
        self.parts = []  # (arrival time, bytes)
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        deadline = time.monotonic() + 10
        while not self.parts and self.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)

    def _read(self):
        while data := os.read(self.process.stdout.fileno(), 65536):
            self.parts.append((time.monotonic(), data))

    def stop(self):
        """Ends the recording; returns its bytes. Also ends once its server is gone."""
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()
        return self.samples()

    def samples(self):
        """The bytes recorded so far."""
        return b"".join(data for _, data in self.parts)

    def time_of(self, frame):
        """When recorded frame `frame` arrived: the arrival of the part that holds it, less the
        frames after it in that part."""
        end = 0
        for arrival, data in self.parts:
            end += len(data) // song_hearing.FRAME
            if frame < end:
                return arrival - (end - 1 - frame) / song_hearing.RATE
        raise ValueError(f"frame {frame} is past the recording's {end} frames")


class PrivateSink:
    """A null sink on the test PulseAudio for one test: the piece plays into it through PULSE_SINK
    and only its own sound reaches the recording."""

    def __init__(self, test_case):
        self.name = f"acceptance_{os.getpid()}_{id(test_case) % 100000}"
        module = subprocess.run(["pactl", "load-module", "module-null-sink", f"sink_name={self.name}",
                                 "rate=44100", "channels=2"], capture_output=True, text=True, check=True)
        test_case.addCleanup(subprocess.run, ["pactl", "unload-module", module.stdout.strip()],
                             capture_output=True)
        self.env = {"PULSE_SINK": self.name}

    def record(self):
        """A StampedRecording of this sink's monitor."""
        return StampedRecording(os.environ["PULSE_SERVER"], sink=self.name)


def clock_offset(recording, hearing, after=0.0, length=0.25):
    """The clock's time at which song frame 0 would have been heard, judging from the song heard
    in order in stretches of at least `length` seconds that start `after` seconds or more past
    the recording's first part; None if there is none. A busy machine's gaps only ever move the
    song later, and a part only ever arrives late, so the earliest reading is taken."""
    start = recording.parts[0][0] + after
    frames = int(length * song_hearing.RATE)
    readings = [recording.time_of(f) - (stretch.song_at + f - stretch.at) / song_hearing.RATE
                for stretch in hearing.stretches if stretch.in_order and stretch.frames >= frames
                for f in range(stretch.at, stretch.at + stretch.frames, 441)
                if recording.time_of(f) >= start]
    return min(readings, default=None)


def clock_offsets_by_second(recording, hearing):
    """clock_offset judged within each whole second of the song heard in order: [(the song's
    second, the clock's time at which its first frame would have been heard), ...]. Two clocks
    that drift apart (a sound server's against the system's) show as readings that move."""
    earliest = {}
    for stretch in hearing.stretches:
        if not stretch.in_order:
            continue
        for f in range(stretch.at, stretch.at + stretch.frames, 441):
            position = (stretch.song_at + f - stretch.at) / song_hearing.RATE
            reading = recording.time_of(f) - position
            second = int(position)
            earliest[second] = min(earliest.get(second, reading), reading)
    return sorted(earliest.items())


def _record_until_input_closes(sink, ready):
    """The StampedRecording of `sink` on the server at PULSE_SERVER, stopped, from when `ready` is
    printed until standard input closes; None, said on standard error, if its monitor gave nothing."""
    recording = StampedRecording(os.environ["PULSE_SERVER"], sink=sink)
    if not recording.parts:
        recording.stop()
        print("sound_server: the sink's monitor gave no sound", file=sys.stderr)
        return None
    print(ready, flush=True)
    sys.stdin.read()
    recording.stop()
    return recording


def _listen(arguments):
    parser = argparse.ArgumentParser(prog="sound_server.py listen")
    parser.add_argument("song")
    parser.add_argument("--tolerance", choices=sorted(song_hearing.TOLERANCES), default="exact")
    options = parser.parse_args(arguments)
    song = song_hearing.read_song(options.song)
    recording = _record_until_input_closes(SINK, "listening")
    if recording is None:
        return 2
    hearing = song_hearing.hear(recording.samples(), song, song_hearing.TOLERANCES[options.tolerance])
    summary = hearing.summary()
    summary["zeros"] = clock_offsets_by_second(recording, hearing)
    json.dump(summary, sys.stdout)
    print()
    return 0


def _record(arguments):
    parser = argparse.ArgumentParser(prog="sound_server.py record")
    parser.add_argument("path")
    parser.add_argument("--sink", default=SINK)
    options = parser.parse_args(arguments)
    recording = _record_until_input_closes(options.sink, "recording")
    if recording is None:
        return 2
    with wave.open(options.path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(song_hearing.RATE)
        out.writeframes(recording.samples())
    return 0


def _serve():
    cleanups = Cleanups()
    try:
        server = SoundServer(cleanups)
        print(server.address, flush=True)
        for line in sys.stdin:
            if line.strip() == "kill":
                server.kill()
                print("killed", flush=True)
    finally:
        cleanups.run()
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["serve"]:
        sys.exit(_serve())
    if sys.argv[1:2] == ["listen"]:
        sys.exit(_listen(sys.argv[2:]))
    if sys.argv[1:2] == ["record"]:
        sys.exit(_record(sys.argv[2:]))
    print("usage: sound_server.py serve | listen SONG.wav [--tolerance exact|browser] | record OUT.wav [--sink NAME]",
          file=sys.stderr)
    sys.exit(2)
