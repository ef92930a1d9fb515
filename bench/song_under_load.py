"""How much of the song reaches the sound server on an idle machine and on a busy one (stress-ng
beside it: CPU, memory traffic, disk and many threads, as a build does; and the load's holds of
every processor, 0.15 s of each second): the seconds the song falls behind over SECONDS of it, for
the piece and, in the same run on the same sink, for paplay with the server's default buffer
(2 s), with the piece's (64 KiB, 371 ms) and with a quarter of it (16 KiB, 92 ms). The players take turns,
in the other order each round. For the piece also: when its song is first heard, after its first
frame. Each run has a PulseAudio server of its own.

Run it through bench/song-under-load.sh, which builds first and starts the X server."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import busy_machine
import frames
import song_hearing
import sound_server
import xvfb

PIECE_BUFFER_MILLISECONDS = 65536 * 1000 // (44100 * 4)
SMALLER_BUFFER_MILLISECONDS = 16384 * 1000 // (44100 * 4)


def play_paplay(address, song, latency):
    options = [] if latency is None else [f"--latency-msec={latency}"]
    process = subprocess.Popen(["paplay", *options, song], env=dict(os.environ, PULSE_SERVER=address))

    def end():
        process.terminate()
        process.wait()
    return end, None


def play_piece(address, folder, screen, stamps_library):
    stamps = os.path.join(folder, "stamps.txt")
    process = subprocess.Popen([ARGS.binary], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, PULSE_SERVER=address, LD_PRELOAD=stamps_library,
                                        TESSALOOM_BENCH_STAMPS=stamps))
    frames.wait_for_frame(screen, process, timeout=60)

    def end():
        screen.hold_key("Escape", process=process)
        if process.poll() is None:
            process.kill()
        process.wait()
    return end, stamps


def first_swap(stamps):
    with open(stamps) as f:
        return next(int(line.split()[1]) / 1e9 for line in f if line.startswith("s "))


def one_run(player, loaded, screen):
    """Seconds the song fell behind over ARGS.seconds from its first sound, and for the piece the
    seconds from its first frame to its first sound."""
    cleanups = sound_server.Cleanups()
    try:
        server = sound_server.SoundServer(cleanups)
        folder = tempfile.mkdtemp(prefix="tessaloom-bench-")
        cleanups.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copytree(os.path.join(ARGS.stage, "resources"), os.path.join(folder, "resources"))
        song_path = os.path.join(folder, "resources", "song-150bpm.wav")
        if loaded:
            cleanups.addCleanup(busy_machine.BusyMachine(holds=True).close)
            time.sleep(1.0)
        recording = sound_server.StampedRecording(server.address)
        if player == "piece":
            end, stamps = play_piece(server.address, folder, screen, ARGS.stamps)
        else:
            latency = {"paplay": None, "paplay-piece-buffer": PIECE_BUFFER_MILLISECONDS,
                       "paplay-16k": SMALLER_BUFFER_MILLISECONDS}[player]
            end, stamps = play_paplay(server.address, song_path, latency)
        while not any(recording.samples()):
            time.sleep(0.05)
        time.sleep(ARGS.seconds)
        samples = recording.stop()
        end()
        hearing = song_hearing.hear(samples, song_hearing.read_song(song_path))
        if hearing.first is None:
            raise RuntimeError(f"{player}: {hearing}")
        start = None if stamps is None else recording.time_of(hearing.sound_at) - first_swap(stamps)
        return hearing.behind / song_hearing.RATE, start
    finally:
        cleanups.run()


def main():
    screen = xvfb.Screen()
    players = ("piece", "paplay", "paplay-piece-buffer", "paplay-16k")
    lost = {(player, loaded): [] for player in players for loaded in (False, True)}
    starts = []
    for round_number in range(ARGS.rounds):
        order = players if round_number % 2 == 0 else tuple(reversed(players))
        for loaded in (False, True):
            for player in order:
                behind, start = one_run(player, loaded, screen)
                lost[(player, loaded)].append(behind)
                if start is not None and not loaded:
                    starts.append(start)
                print(f"round {round_number + 1}, {'under load' if loaded else 'idle'}: {player} "
                      f"{behind:.3f} s behind", file=sys.stderr, flush=True)
    names = {"piece": "the piece (64 KiB asked)", "paplay": "paplay, the server's default buffer (2 s)",
             "paplay-piece-buffer": f"paplay, the piece's buffer (--latency-msec={PIECE_BUFFER_MILLISECONDS})",
             "paplay-16k": f"paplay, 16 KiB (--latency-msec={SMALLER_BUFFER_MILLISECONDS})"}
    print(f"\nSeconds the song fell behind over {ARGS.seconds:.0f} s of it (median of {ARGS.rounds}; "
          f"load average {os.getloadavg()[0]:.1f} at the end)\n")
    print("| player | idle | under stress-ng |")
    print("|---|---|---|")
    for player in players:
        cells = [f"{statistics.median(lost[(player, loaded)]):.3f} s "
                 f"({', '.join(f'{x:.2f}' for x in lost[(player, loaded)])})" for loaded in (False, True)]
        print(f"| {names[player]} | {cells[0]} | {cells[1]} |")
    print(f"\nThe piece's song first heard {statistics.median(starts) * 1000:.0f} ms after its first frame "
          f"(idle runs: {', '.join(f'{s * 1000:.0f}' for s in starts)} ms)")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the Release build folder")
    parser.add_argument("--binary", help="the piece to measure (default: the build's)")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=40.0)
    ARGS = parser.parse_args()
    ARGS.binary = ARGS.binary or os.path.join(ARGS.build, "src", "tessaloom")
    ARGS.stage = os.path.join(ARGS.build, "stage")
    ARGS.stamps = os.path.join(ARGS.build, "bench", "libtessaloom_swap_stamps.so")
    main()
