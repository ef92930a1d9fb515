"""Measures the piece against floor programs of our own, side by side on this machine, and prints
each figure as a median over runs, its spread and its ratio to the floor, with the goal beside it.

Every program runs full-screen on the X server and PulseAudio sink that tools/with-test-servers.sh
provides, with bench's swap-stamping library preloaded; the piece is never changed or configured.
The programs take turns (piece, window floor, scene floors, then again), so that a change in the
machine's load falls on both sides of a ratio. Figures:

- frame time per scene: median interval between buffer swaps, over the frames whose first clock
  reading lies inside the scene (half a second clear of its edges), against bench_scene_floor for
  scenes 1 and 2 and against bench_window_floor for the empty end. faketime speeds the programs'
  clocks (all of them alike) so that a run reaches the end in seconds; the swap stamps use the
  real clock.
- exec to first presented frame: from just before the process is spawned to the return of its
  first buffer swap, in separate runs with no faketime, piece and window floor taking turns.
- peak resident memory: VmHWM just before the close request, against the window floor's plus the
  decoded size of the three images.
- audio thread: CPU time of the piece's miniaudio thread (the threads that kept the process's own
  name, apart from the main thread) over the run once playback has settled, per second of real
  time.

And what the look costs: the piece itself with a plain textured shader pair in place of its own
(bench/plain/: the transform, one image read, for the end cube the face mixed over the crate),
drawing the same geometry with the same images, taking turns with the piece as the floors do:
frame time per scene, the scene-2 close-ups on their own (bench_scene_floor with scene 2 held at
a moment when the camera is inside the cube, so no frame is the dark half of a turn) and exec to
first frame, whose difference is the time spent building the shaders.

Run it through bench/run.sh, which builds first and starts the servers."""

import argparse
import glob
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import resources
from xvfb import Screen  # the tests' own X helpers: window lookup, close request

SCENE_ONE = (0.0, 28.0)
SCENE_TWO = (28.0, 52.0)
EDGE = 0.5           # seconds of scene clock left out at each edge of a scene
PULSE_SETTLE = 2.0   # seconds after start-up before the audio thread is judged (Pulse stalls ~1 s)
MIB = 1024 * 1024

FRAME_GOAL = 1.10
STARTUP_GOAL = 1.5
MEMORY_HEADROOM = 16 * MIB
AUDIO_GOAL = 0.01
RENDERER = ["unknown renderer"]
LOOK_GOAL = 1.4                # frame time against the plain pair
SHADER_BUILD_GOAL = 0.040      # seconds of start-up over the plain pair
CLOSE_UPS = (28.5, 31.5)       # seconds of scene 2 with the camera inside the cube
CLOSE_UP_SECONDS = 8.0         # real seconds each held close-up runs for
FAKETIME_LIBRARY = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") or ["libfaketime.so.1"])[0]


def thread_times(pid):
    """{tid: (name, nanoseconds on a CPU)} for every thread of the process."""
    times = {}
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"{task_dir}/{tid}/schedstat") as f:
                on_cpu = int(f.read().split()[0])
        except OSError:  # the thread ended meanwhile
            continue
        times[int(tid)] = (name, on_cpu)
    return times


def memory(pid):
    """{"VmHWM": bytes, "RssAnon": bytes, "RssFile": bytes, ...} from the process's status."""
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name.startswith(("Vm", "Rss")):
                figures[name] = int(value.split()[0]) * 1024
    return figures


class Run:
    """One program run: its swap stamps, events, peak memory and audio-thread share."""

    def __init__(self, name, command, stage, scratch, screen, hold, speed=None, phases=False):
        self.name = name
        stamps_path = os.path.join(scratch, f"{name}.stamps")
        environment = dict(os.environ)
        environment["LD_PRELOAD"] = ARGS.stamps_library
        environment["TESSALOOM_BENCH_STAMPS"] = stamps_path
        if phases:
            environment["TESSALOOM_BENCH_PHASES"] = "1"
        if speed is not None and speed != 1:
            # libfaketime preloaded by hand rather than through the faketime command, so that the
            # process spawned is the program itself and /proc speaks of it.
            environment["LD_PRELOAD"] = FAKETIME_LIBRARY + ":" + ARGS.stamps_library
            environment["FAKETIME"] = f"+0 x{speed:g}"
        with open(os.path.join(scratch, f"{name}.out"), "wb") as out:
            self.spawned = time.monotonic_ns()
            process = subprocess.Popen(command, cwd=stage, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT)
            try:
                self._drive(process, screen, hold)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        with open(os.path.join(scratch, f"{name}.out"), errors="replace") as f:
            self.output = f.read()
        if self.exit_code != 0:
            raise RuntimeError(f"{name}: exit code {self.exit_code}\n{self.output}")
        self.events, self.swaps = read_stamps(stamps_path)
        if not self.swaps:
            raise RuntimeError(f"{name}: no buffer swap was stamped")

    def _drive(self, process, screen, hold):
        window = screen.find_window(process=process, timeout=30.0)
        if window is None:
            raise RuntimeError(f"{self.name}: no window appeared (exit code {process.poll()})")
        appeared = time.monotonic()
        settled = None
        if hold > PULSE_SETTLE + 1.0:
            time.sleep(PULSE_SETTLE)
            settled = (time.monotonic_ns(), thread_times(process.pid))
        time.sleep(max(0.0, hold - (time.monotonic() - appeared)))
        self.memory = memory(process.pid)
        self.peak_memory = self.memory["VmHWM"]
        self.audio_share = None
        if settled is not None:
            now = time.monotonic_ns()
            self.audio_share = audio_share(process.pid, settled, (now, thread_times(process.pid)))
        screen.request_close(window)
        try:
            self.exit_code = process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.exit_code = None

    def first_frame(self):
        """Seconds from spawning to the return of the first buffer swap."""
        return (self.swaps[0][0] - self.spawned) / 1e9

    def frame_time(self, start, end, period=None, offset=0.0):
        """Median swap-to-swap interval, in seconds, of the frames whose clock lies in the window.
        A floor that repeats a scene maps its clock into the scene with period and offset."""
        intervals = []
        for (previous, _), (stamp, clock) in zip(self.swaps, self.swaps[1:]):
            if clock < 0:
                continue
            if period is not None:
                clock = offset + clock % period
            if start + EDGE <= clock < end - EDGE:
                intervals.append((stamp - previous) / 1e9)
        if len(intervals) < 20:
            raise RuntimeError(f"{self.name}: only {len(intervals)} frames in {start}..{end} s")
        return statistics.median(intervals)


def audio_floor_share(seconds):
    """The audio floor's thread share, judged over the same settled stretch as the piece's."""
    process = subprocess.Popen([ARGS.audio_floor, str(seconds)], cwd=ARGS.stage, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(PULSE_SETTLE)
        before = (time.monotonic_ns(), thread_times(process.pid))
        time.sleep(seconds - PULSE_SETTLE - 0.5)
        share = audio_share(process.pid, before, (time.monotonic_ns(), thread_times(process.pid)))
        if process.wait(timeout=10) != 0:
            raise RuntimeError("audio floor: no playback device")
        return share
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def audio_share(pid, before, after):
    """CPU share of one core used by the threads that kept the process's name, main thread aside.
    miniaudio names none of its threads; Mesa's are named (llvmpipe-N)."""
    (t0, threads0), (t1, threads1) = before, after
    process_name = threads1.get(pid, ("", 0))[0]
    used = 0
    for tid, (name, on_cpu) in threads1.items():
        if tid == pid or name != process_name:
            continue
        used += on_cpu - threads0.get(tid, (name, 0))[1]
    return used / (t1 - t0)


def read_stamps(path):
    events, swaps = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields[0] == "e":
                events.append((fields[1], int(fields[2])))
            elif fields[0] == "s":
                swaps.append((int(fields[1]), float(fields[2])))
    return events, swaps


def median_of(memories, key):
    return statistics.median(m[key] for m in memories) / MIB


def spread(values):
    """Half the range over the median, as a percentage: the runs lie within median +- this."""
    middle = statistics.median(values)
    return 100.0 * (max(values) - min(values)) / 2.0 / middle if middle else 0.0


def image_bytes():
    names = [name for name in resources.RESOURCES if resources.kind_of(name) == "image"]
    output = subprocess.run([ARGS.image_bytes] + [os.path.join(ARGS.stage, "resources", n) for n in names],
                            check=True, capture_output=True, text=True).stdout
    return int(output.split("\n")[-2].split()[1])


def machine_line(renderer):
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} x {model}, {platform.release()}, {renderer}"


def load_line():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def print_row(label, unit, piece, floor, ratios, goal_text, met):
    print(f"{label:<24} {statistics.median(piece) * unit[1]:9.2f} {unit[0]:<3} +-{spread(piece):4.1f}%"
          f" {statistics.median(floor) * unit[1]:9.2f} {unit[0]:<3} +-{spread(floor):4.1f}%"
          f"  {statistics.median(ratios):6.3f} [{min(ratios):.3f}-{max(ratios):.3f}]"
          f"  {goal_text:<16} {'met' if met else 'NOT MET'}")


def print_phases(run):
    """Where the piece's start-up goes, from one run with the breakdown stamps."""
    names = {"ctor": "exec and dynamic loading", "init": "glfwInit", "window": "full-screen window",
             "loaded": "GL entry points", "link": "shader programs", "mipmap": "images and textures",
             "uniform1i": "meshes and sampler units", "clock": "music start (to the loop)",
             "first swap": "first frame drawn and swapped"}
    points = [e for e in run.events if e[0] in ("ctor", "init", "window", "loaded", "clock")]
    for wanted in ("link", "mipmap", "uniform1i"):
        last = [e for e in run.events if e[0] == wanted]
        if last:
            points.append(last[-1])
    points.append(("first swap", run.swaps[0][0]))
    points.sort(key=lambda e: e[1])
    previous = run.spawned
    print(f"  start-up of one {run.name} run ({(run.swaps[0][0] - run.spawned) / 1e6:.1f} ms):")
    for name, stamp in points:
        print(f"    {names.get(name, name):<32} {(stamp - previous) / 1e6:8.1f} ms")
        previous = stamp


def plain_stage(scratch):
    """A copy of the staged resources with the plain shader pair in place of the piece's own."""
    stage = os.path.join(scratch, "plain")
    shutil.copytree(os.path.join(ARGS.stage, "resources"), os.path.join(stage, "resources"))
    plain = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plain")
    for name in ("shader.vs", "shader.fs", "endcube.vs", "endcube.fs"):
        shutil.copy(os.path.join(plain, name), os.path.join(stage, "resources", name))
    return stage


def main():
    bench = ARGS.build + "/bench"
    piece = [os.path.join(ARGS.build, "src", "tessaloom")]
    window_floor = [os.path.join(bench, "bench_window_floor")]
    scene_floor = [os.path.join(bench, "bench_scene_floor")]
    speed = ARGS.speed
    piece_hold = (SCENE_TWO[1] + 2.0) / speed + 0.5   # into the empty end, with start-up to spare
    screen = Screen()
    load_before = load_line()

    figures = {key: [] for key in ("piece1", "floor1", "piece2", "floor2", "pieceEnd", "floorEnd",
                                   "pieceMemory", "floorMemory", "audio", "audioFloor",
                                   "pieceStart", "floorStart", "plain1", "plain2", "plainStart")}
    for moment in CLOSE_UPS:
        figures[f"close{moment}"] = []
        figures[f"closePlain{moment}"] = []
    details = {}
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="tessaloom-bench-") as scratch:
        plain = plain_stage(scratch)
        for round_number in range(ARGS.startups):
            # Turn the order each time, so none always follows the same one's shutdown.
            order = [("piece", piece, ARGS.stage), ("floor", window_floor, ARGS.stage), ("plain", piece, plain)]
            turn = round_number % len(order)
            for name, command, stage in order[turn:] + order[:turn]:
                run = Run(f"start-{name}", command, stage, scratch, screen, hold=0.0)
                figures[f"{name}Start"].append(run.first_frame())
        for round_number in range(ARGS.rounds):
            runs = [("piece", lambda: Run("piece", piece, ARGS.stage, scratch, screen, piece_hold, speed)),
                    ("window", lambda: Run("window", window_floor, ARGS.stage, scratch, screen,
                                           ARGS.floor_seconds / speed + 1.0, speed)),
                    ("scene1", lambda: Run("scene1", scene_floor + ["scene1"], ARGS.stage, scratch, screen,
                                           (SCENE_ONE[1] + 1.0) / speed + 0.5, speed)),
                    ("scene2", lambda: Run("scene2", scene_floor + ["scene2"], ARGS.stage, scratch, screen,
                                           (SCENE_TWO[1] - SCENE_TWO[0] + 1.0) / speed + 0.5, speed)),
                    ("audio", lambda: audio_floor_share(ARGS.audio_seconds)),
                    ("plain", lambda: Run("plain", piece, plain, scratch, screen, piece_hold, speed))]
            for moment in CLOSE_UPS:
                held = scene_floor + ["scene2", str(moment)]
                runs.append((f"close{moment}", lambda held=held: Run("close-up", held, ARGS.stage, scratch,
                                                                    screen, CLOSE_UP_SECONDS)))
                runs.append((f"closePlain{moment}", lambda held=held: Run("plain close-up", held, plain, scratch,
                                                                         screen, CLOSE_UP_SECONDS)))
            if round_number % 2:
                runs.reverse()
            for name, make in runs:
                run = make()
                if name == "audio":
                    figures["audioFloor"].append(run)
                    continue
                if name.startswith("close"):
                    figures[name].append(run.frame_time(0.0, 1e9))
                    continue
                if name == "plain":
                    figures["plain1"].append(run.frame_time(*SCENE_ONE))
                    figures["plain2"].append(run.frame_time(*SCENE_TWO))
                    continue
                details.setdefault(name, []).append(run.memory)
                if name == "piece":
                    figures["piece1"].append(run.frame_time(*SCENE_ONE))
                    figures["piece2"].append(run.frame_time(*SCENE_TWO))
                    figures["pieceEnd"].append(run.frame_time(SCENE_TWO[1], 1e9))
                    figures["pieceMemory"].append(run.peak_memory)
                    figures["audio"].append(run.audio_share)
                elif name == "window":
                    figures["floorEnd"].append(run.frame_time(0.0, 1e9))
                    figures["floorMemory"].append(run.peak_memory)
                elif name == "scene1":
                    RENDERER[0] = run.output.partition("renderer: ")[2].split("\n")[0] or RENDERER[0]
                    figures["floor1"].append(run.frame_time(*SCENE_ONE, period=SCENE_ONE[1]))
                else:
                    length = SCENE_TWO[1] - SCENE_TWO[0]
                    figures["floor2"].append(run.frame_time(*SCENE_TWO, period=length, offset=SCENE_TWO[0]))
            latest = " ".join(f"{key} {values[-1]:.4g}" for key, values in figures.items()
                              if values and "Start" not in key)
            print(f"round {round_number + 1} of {ARGS.rounds} ({time.monotonic() - started:.0f} s): {latest}",
                  file=sys.stderr)
        phases = Run("piece", piece, ARGS.stage, scratch, screen, hold=0.0, phases=True) if ARGS.phases else None
        floor_phases = Run("window floor", window_floor, ARGS.stage, scratch, screen, hold=0.0) if ARGS.phases else None

    images = image_bytes()
    pair = lambda a, b: [x / y if y else float("inf") for x, y in zip(figures[a], figures[b])]
    print()
    print(f"machine: {machine_line(RENDERER[0])}")
    print(f"load average (1, 5, 15 min): {load_before} before, {load_line()} after;"
          f" {ARGS.rounds} rounds at faketime x{speed}, {ARGS.startups} start-ups each;"
          f" {time.monotonic() - started:.0f} s")
    print()
    print(f"{'figure':<24} {'piece (median +-spread)':>26} {'floor (median +-spread)':>26}"
          f"  {'ratio [range]':<21}  {'goal':<16} verdict")
    ms = ("ms", 1e3)
    for label, piece_key, floor_key in (("frame, scene 1", "piece1", "floor1"),
                                        ("frame, scene 2", "piece2", "floor2"),
                                        ("frame, empty end", "pieceEnd", "floorEnd")):
        ratios = pair(piece_key, floor_key)
        print_row(label, ms, figures[piece_key], figures[floor_key], ratios, f"<= {FRAME_GOAL:.2f}x",
                  statistics.median(ratios) <= FRAME_GOAL)
    ratios = pair("pieceStart", "floorStart")
    print_row("exec to first frame", ms, figures["pieceStart"], figures["floorStart"], ratios,
              f"<= {STARTUP_GOAL:.2f}x", statistics.median(ratios) <= STARTUP_GOAL)
    floor_memory = [m + images for m in figures["floorMemory"]]
    memory_ratios = [p / f for p, f in zip(figures["pieceMemory"], floor_memory)]
    excess = statistics.median(figures["pieceMemory"]) - statistics.median(floor_memory)
    print_row("peak resident memory", ("MiB", 1 / MIB), figures["pieceMemory"], floor_memory, memory_ratios,
              "<= floor+16 MiB", excess <= MEMORY_HEADROOM)
    print_row("audio thread, % of core", ("%", 100), figures["audio"], figures["audioFloor"],
              pair("audio", "audioFloor"), "< 1% of a core", statistics.median(figures["audio"]) < AUDIO_GOAL)
    print()
    print(f"memory floor = window floor's peak {statistics.median(figures['floorMemory']) / MIB:.2f} MiB"
          f" + decoded images {images / MIB:.2f} MiB; the piece is {excess / MIB:+.2f} MiB from it")
    print("at the close request, median MiB:  " + "   ".join(
        f"{name}: peak {median_of(details[name], 'VmHWM'):.1f} (anonymous {median_of(details[name], 'RssAnon'):.1f},"
        f" file {median_of(details[name], 'RssFile'):.1f})" for name in ("piece", "window", "scene1", "scene2")))
    print("audio floor: miniaudio's default device in the song's format with a callback that writes nothing")
    print()
    print("the look's cost: the piece's own shaders against the plain pair of bench/plain/")
    print(f"{'figure':<24} {'own (median +-spread)':>26} {'plain (median +-spread)':>26}"
          f"  {'ratio [range]':<21}  {'goal':<16} verdict")
    look_rows = [("frame, scene 1", "piece1", "plain1"), ("frame, scene 2", "piece2", "plain2")]
    look_rows += [(f"frame, close-up {m:g} s", f"close{m}", f"closePlain{m}") for m in CLOSE_UPS]
    for label, own_key, plain_key in look_rows:
        ratios = pair(own_key, plain_key)
        print_row(label, ms, figures[own_key], figures[plain_key], ratios, f"<= {LOOK_GOAL:.2f}x",
                  statistics.median(ratios) <= LOOK_GOAL)
    build = statistics.median(figures["pieceStart"]) - statistics.median(figures["plainStart"])
    print_row("exec to first frame", ms, figures["pieceStart"], figures["plainStart"],
              pair("pieceStart", "plainStart"), f"<= +{SHADER_BUILD_GOAL * 1e3:.0f} ms", build <= SHADER_BUILD_GOAL)
    print(f"the piece's shaders take {build * 1e3:+.1f} ms of start-up over the plain pair's")
    if phases is not None:
        print()
        print_phases(phases)
        print_phases(floor_phases)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--rounds", type=int, default=3, help="turns of piece and frame floors")
    parser.add_argument("--startups", type=int, default=7, help="start-up runs of each program")
    parser.add_argument("--speed", type=float, default=4, help="faketime speed of the frame runs")
    parser.add_argument("--floor-seconds", type=float, default=12.0,
                        help="clock seconds the window floor runs for")
    parser.add_argument("--audio-seconds", type=float, default=7.0,
                        help="real seconds the audio floor plays for")
    parser.add_argument("--stage", help="folder holding resources/ (default: the build's stage)")
    parser.add_argument("--phases", action="store_true", help="also break one start-up into steps")
    ARGS = parser.parse_args()
    ARGS.stage = ARGS.stage or os.path.join(ARGS.build, "stage")
    ARGS.stamps_library = os.path.join(ARGS.build, "bench", "libtessaloom_swap_stamps.so")
    ARGS.image_bytes = os.path.join(ARGS.build, "bench", "bench_image_bytes")
    ARGS.audio_floor = os.path.join(ARGS.build, "bench", "bench_audio_floor")
    main()
