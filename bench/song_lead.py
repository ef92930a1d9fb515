"""How far the pictures run ahead of the song as it is heard, and why: for the piece, the time by
its clock (zero when the window library starts, stamped by the benchmark's stamps library) at
which the song's first frame is heard on a sound server's sink, judged from the song heard in
order as the sound-fault tests judge it; and the output latency the server gives its stream
(`pactl list sink-inputs`: buffer and sink latency) when it plays alone, beside paplay's with the server's default
buffer and with 50 ms asked (--latency-msec=50), in the same run, taking turns, in the other order
each round. The rest of the lead is the piece's start-up, longer on a busy machine (--busy:
stress-ng beside it, as the song-under-load benchmark runs it). Each run has a sound server of its own:
PulseAudio (the tests' own), or PipeWire through pipewire-pulse or through its ALSA plugin alone
(no pactl there: the lead only).

Run it through bench/song-lead.sh, which builds first and starts the X server."""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import busy_machine
import frames
import pipewire
import song_hearing
import sound_server
import xvfb

PLAYERS = ("piece", "paplay", "paplay-50")


def sound_server_of(kind, cleanups):
    """A fresh server of `kind`: the environment that leads a player to it, a function that
    starts recording its sink, and one giving its playback streams' latencies (or None)."""
    if kind == "pulseaudio":
        server = sound_server.SoundServer(cleanups)
        return (server.env, lambda: sound_server.StampedRecording(server.address),
                lambda: latencies(server.address))
    server = pipewire.PipeWire(cleanups, pulse=kind == "pipewire")
    return (server.env, lambda: pipewire.PipeWireRecording(server),
            (lambda: latencies(server.address)) if server.pulse else None)


def latencies(address):
    """[(buffer, sink)] in seconds, one pair per playback stream the server has."""
    listing = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True,
                             env=dict(os.environ, PULSE_SERVER=address)).stdout
    buffers = [int(m) / 1e6 for m in re.findall(r"Buffer Latency: (\d+) usec", listing)]
    sinks = [int(m) / 1e6 for m in re.findall(r"Sink Latency: (\d+) usec", listing)]
    return list(zip(buffers, sinks))


def events(stamps):
    """The stamped events' times, in seconds of the monotonic clock: the first of each name."""
    found = {}
    with open(stamps) as f:
        for kind, *fields in (line.split() for line in f):
            if kind == "e":
                found.setdefault(fields[0], int(fields[1]) / 1e9)
    return found


def one_run(kind, player, recorded, screen):
    """The stream's latencies sampled 1, 2, 3 and 4 s in, and, when `recorded` (the piece only),
    the lead heard and the start-up to the first frame. A recording of the sink at 5 ms makes
    a null sink run at that latency, so the latencies a stream gets alone are sampled in runs
    that do not record."""
    cleanups = sound_server.Cleanups()
    try:
        folder = tempfile.mkdtemp(prefix="tessaloom-bench-")
        cleanups.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copytree(os.path.join(ARGS.stage, "resources"), os.path.join(folder, "resources"))
        song_path = os.path.join(folder, "resources", "song-150bpm.wav")
        env, record, measure = sound_server_of(kind, cleanups)
        if ARGS.busy:
            cleanups.addCleanup(busy_machine.BusyMachine().close)
            time.sleep(1.0)
        recording = record() if recorded else None
        stamps = os.path.join(folder, "stamps.txt")
        if player == "piece":
            command = [ARGS.binary]
            env = dict(env, LD_PRELOAD=ARGS.stamps, TESSALOOM_BENCH_STAMPS=stamps)
        else:
            command = ["paplay", *(["--latency-msec=50"] if player == "paplay-50" else []), song_path]
        process = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, **env))
        if player == "piece":
            frames.wait_for_frame(screen, process, timeout=60)
        while recording is not None and not any(recording.samples()):
            time.sleep(0.05)
        sampled = []
        for _ in range(4):
            time.sleep(1.0)
            sampled += measure() if measure else []
        samples = recording.stop() if recording is not None else None
        if player == "piece":
            screen.hold_key("Escape", process=process)
        if process.poll() is None:
            process.terminate()
        process.wait()
        if recording is None:
            return sampled, None
        hearing = song_hearing.hear(samples, song_hearing.read_song(song_path))
        offset = sound_server.clock_offset(recording, hearing)
        if offset is None:
            raise RuntimeError(f"{kind}: the song was not heard in order: {hearing}")
        # The clock reads zero when the window library's start returns; the song starts just
        # before the first frame, which reads the clock first.
        stamped = events(stamps)
        return sampled, (offset - stamped["init"], stamped["clock"] - stamped["init"])
    finally:
        cleanups.run()


def spread(values, unit=1000, digits=0):
    return (f"{statistics.median(values) * unit:.{digits}f} ({min(values) * unit:.{digits}f} to "
            f"{max(values) * unit:.{digits}f})")


def main():
    screen = xvfb.Screen()
    runs = [(player, False) for player in PLAYERS] + [("piece", True)]
    if ARGS.server == "pipewire-alsa":
        runs = [("piece", True)]
    leads, startups = [], []
    buffers = {run: [] for run in runs}
    sinks = {run: [] for run in runs}
    for round_number in range(ARGS.rounds):
        for run in runs if round_number % 2 == 0 else reversed(runs):
            sampled, timing = one_run(ARGS.server, *run, screen)
            if timing is not None:
                leads.append(timing[0])
                startups.append(timing[1])
            buffers[run] += [b for b, _ in sampled]
            sinks[run] += [s for _, s in sampled]
            print(f"round {round_number + 1}: {run[0]}{', recorded' if run[1] else ''}" +
                  ("" if timing is None else f": lead {timing[0]:.3f} s, first frame at {timing[1]:.3f} s") +
                  "".join(f", {b * 1000:.0f} + {s * 1000:.0f} ms" for b, s in sampled), file=sys.stderr, flush=True)
    print(f"\nOn {ARGS.server}'s null sink{', stress-ng beside it' if ARGS.busy else ''}, {ARGS.rounds} rounds: "
          f"median (least to most)\n")
    print("| player | buffer latency, ms | sink latency, ms | together, ms |")
    print("|---|---|---|---|")
    names = {"piece": "the piece (64 KiB asked)", "paplay": "paplay, the server's default",
             "paplay-50": "paplay --latency-msec=50"}
    for run in runs:
        if buffers[run]:
            together = [b + s for b, s in zip(buffers[run], sinks[run])]
            print(f"| {names[run[0]]}{', its sink recorded at 5 ms' if run[1] else ''} | {spread(buffers[run])} | "
                  f"{spread(sinks[run])} | {spread(together)} |")
    print(f"\nThe song's first frame heard on the recorded sink {spread(leads, 1, 3)} s after the clock's zero; "
          f"the piece's first frame, just after the song started, at {spread(startups, 1, 3)} s; between the two "
          f"{spread([a - b for a, b in zip(leads, startups)], 1, 3)} s")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the Release build folder")
    parser.add_argument("--binary", help="the piece to measure (default: the build's)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--busy", action="store_true", help="stress-ng beside the players (a slower start-up)")
    parser.add_argument("--server", choices=("pulseaudio", "pipewire", "pipewire-alsa"), default="pulseaudio")
    ARGS = parser.parse_args()
    ARGS.binary = ARGS.binary or os.path.join(ARGS.build, "src", "tessaloom")
    ARGS.stage = os.path.join(ARGS.build, "stage")
    ARGS.stamps = os.path.join(ARGS.build, "bench", "libtessaloom_swap_stamps.so")
    main()
