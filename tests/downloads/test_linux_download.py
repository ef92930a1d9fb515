"""The Linux download as a viewer meets it: the archive tools/release.sh writes, unpacked on a
fresh minimal Debian 13, or Debian 11 (TESSALOOM_RUNTIME_RELEASE=bullseye: glibc 2.31, the oldest
the download is for), that has only what a desktop has at run time (tools/make-runtime-root.sh:
the GL driver, the X11, Wayland and PulseAudio client libraries, no compiler), and started with
its start script from another folder, through chroot with a clean environment. The X server and
the sound server stay outside the root, as a desktop session's do; their sockets are bound in.
One root serves the whole file, because making it takes minutes; it is taken down on every way
out: processes in it killed, mounts released, folder removed."""

import atexit
import concurrent.futures
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

import desktops
import dist
import frames
import mutter
import piece
import resources
import song_hearing
import sound_server
import weston
import xvfb

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ARCHIVE_PATTERN = "tessaloom-*-linux-x86_64.tar.gz"
SUFFIX = ".tar.gz"
# Debian 13 and Debian 11 in the test command; the release check runs the same file on Debian 12
# by hand.
RELEASE = os.environ.get("TESSALOOM_RUNTIME_RELEASE", "trixie")
# Debian 11's Wayland-only desktop runs its own weston 9, in its root; the others this machine's.
OWN_COMPOSITOR = RELEASE == "bullseye"
# What the program may ask of the system's loader: glibc alone (before glibc 2.34 the threads and
# dlopen were in libpthread and libdl, which every later glibc keeps). GLFW, the C++ runtime and
# stb_image are linked in; the GL driver and the window and sound libraries are opened at run time.
SYSTEM_LIBRARIES = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "ld-linux-x86-64.so.2"}
# The oldest glibc the download runs on: Debian 11's, Ubuntu 20.04's.
GLIBC_FLOOR = (2, 31)
SONG_LINE = "Could not load file: resources/song-150bpm.wav\n"


def image_line(name):
    return f"Texture loading failed : pathresources/{name}\n"


class RuntimeRoot:
    """A fresh runtime root under a scratch folder, its own /proc, /sys, /dev, /dev/shm and
    /dev/pts mounted, the test servers' socket folders bound in: the X server's, or, for a root
    of a Wayland-only desktop (session "wayland"), the folder the compositors' socket folders are
    made in. close() may be called any number of times and from any way out."""

    def __init__(self, session=None):
        self.session = session
        self.scratch = tempfile.mkdtemp(prefix="tessaloom-linux-download-", dir="/var/tmp")
        self.path = os.path.join(self.scratch, "root")
        self.mounted = []
        self.closed = False

    def make(self):
        started = time.monotonic()
        own_compositor = ["weston"] if self.session == "wayland" and OWN_COMPOSITOR else []
        made = subprocess.run([os.path.join(REPO, "tools", "make-runtime-root.sh"), RELEASE, self.path,
                               *([self.session] if self.session else []), *own_compositor],
                              capture_output=True, text=True, timeout=1800)
        if made.returncode != 0:
            raise RuntimeError(f"make-runtime-root.sh failed ({made.returncode}):\n{made.stdout}{made.stderr}")
        piece.report(made.stdout.strip() + f" ({time.monotonic() - started:.0f} s)")
        self.mount("-t", "proc", "proc", "proc")
        self.mount("-t", "sysfs", "sysfs", "sys")
        self.mount("--bind", "/dev", "dev")
        subprocess.run(["mount", "--make-private", self.inside("dev")], check=True)  # keeps /dev/shm below ours
        self.mount("-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "shm", "dev/shm")
        self.mount("-t", "devpts", "-o", "newinstance,ptmxmode=0666,mode=620", "devpts", "dev/pts")
        if self.session == "wayland":
            self.bind_folder(WAYLAND_RUNTIMES)
        if self.session != "wayland" or OWN_COMPOSITOR:  # the compositor's X server, then
            self.bind_folder("/tmp/.X11-unix")
        self.bind_folder(os.path.dirname(pulse_socket()))

    def inside(self, path):
        """The host's path of a path inside the root."""
        return os.path.join(self.path, path.lstrip("/"))

    def mount(self, *arguments):
        point = self.inside(arguments[-1])
        os.makedirs(point, exist_ok=True)
        subprocess.run(["mount", *arguments[:-1], point], check=True)
        self.mounted.append(point)

    def bind_folder(self, folder):
        """The host's folder at the same path inside the root: the servers' addresses hold as they are."""
        self.mount("--bind", folder, folder)

    def processes(self):
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/root") == self.path:
                        found.append(int(entry))
                except OSError:
                    continue  # gone, or not ours to read
        return found

    def kill_processes(self):
        for _ in range(50):
            pids = self.processes()
            if not pids:
                return
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)

    def close(self):
        if self.closed:
            return
        self.closed = True
        self.kill_processes()
        for point in reversed(self.mounted):
            if subprocess.run(["umount", point], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", point], capture_output=True)
        with open("/proc/mounts") as mounts:
            left = [line.split()[1] for line in mounts if line.split()[1].startswith(self.path + "/")]
        if left:
            # Removing the files under a bind mount would remove the host's own.
            print(f"mounts left under {self.path}: {left}; the root is not removed", file=sys.stderr)
            return
        subprocess.run(["rm", "-rf", "--one-file-system", self.scratch], check=False)


def pulse_socket():
    address = os.environ.get("PULSE_SERVER", "")
    if not address.startswith("unix:"):
        raise RuntimeError("PULSE_SERVER is not a socket: run under tools/with-test-servers.sh")
    return address[len("unix:"):]


ROOT = None  # a desktop's, X11 and Wayland
WAYLAND_ROOT = None  # a Wayland-only desktop's
FOLDER = ""  # the unpacked download, as a path inside each root
WAYLAND_RUNTIMES = ""  # where the compositors make their socket folders, bound into WAYLAND_ROOT
CLOCK_PROBE = ""  # the roots' release's libfaketime, on this machine


def setUpModule():
    global ROOT, WAYLAND_ROOT, FOLDER, WAYLAND_RUNTIMES, CLOCK_PROBE
    if os.geteuid() != 0:
        raise RuntimeError("chroot and mount need root")
    archive = dist.the_archive(ARCHIVE_PATTERN)
    pulse_socket()
    WAYLAND_RUNTIMES = tempfile.mkdtemp(prefix="tessaloom-wayland-")
    os.chmod(WAYLAND_RUNTIMES, 0o711)  # sway, run as an unprivileged user, makes its folder inside
    unittest.addModuleCleanup(shutil.rmtree, WAYLAND_RUNTIMES, ignore_errors=True)
    ROOT, WAYLAND_ROOT = RuntimeRoot(), RuntimeRoot("wayland")
    for root in (ROOT, WAYLAND_ROOT):
        # A failed test, an exception here or a signal: the root goes in each case.
        unittest.addModuleCleanup(root.close)
        atexit.register(root.close)
    # Both at once: most of the time goes on fetching and unpacking, not on the two cores.
    with concurrent.futures.ThreadPoolExecutor() as pool:
        for making in [pool.submit(root.make) for root in (ROOT, WAYLAND_ROOT)]:
            making.result()
    name = os.path.basename(archive)[:-len(SUFFIX)]
    with tarfile.open(archive) as tar:
        members = tar.getnames()
    outside = [m for m in members if m != name and not m.startswith(name + "/")]
    if outside:
        raise AssertionError(f"the archive holds more than its folder {name}/: {outside[:5]}")
    for root in (ROOT, WAYLAND_ROOT):
        subprocess.run(["tar", "-xzf", archive, "-C", root.inside("/opt")], check=True)
    FOLDER = f"/opt/{name}"
    probe_folder = tempfile.mkdtemp(prefix="tessaloom-clock-probe-")
    unittest.addModuleCleanup(shutil.rmtree, probe_folder, ignore_errors=True)
    CLOCK_PROBE = fetch_clock_probe(ROOT, probe_folder)


# The capture tool built as the download is (build/linux-download), for a root whose GL driver
# draws otherwise than this machine's: Debian 11's Mesa 20.3 filters the crate's texture up to 20
# levels off Mesa 22's, over 4% of the screen, so there the root's own driver draws the frames too.
ROOT_CAPTURE = os.environ.get("TESSALOOM_ROOT_CAPTURE", "")
CAPTURES = itertools.count()


def captured_frame(folder, seconds, width, height):
    """The capture tool's frame for `seconds` at width x height, as RGB bytes: this machine's
    (frames.captured_frame, in folder), or with TESSALOOM_ROOT_CAPTURE, that tool's, run in ROOT
    on the test X server with the download's resources."""
    if not ROOT_CAPTURE:
        return frames.captured_frame(folder, seconds, width, height)
    inside = "/tmp/capture-probe"
    if not os.path.exists(ROOT.inside(inside)):
        os.makedirs(ROOT.inside(inside))
        shutil.copy(ROOT_CAPTURE, ROOT.inside(inside))
        os.symlink(f"{FOLDER}/resources", ROOT.inside(f"{inside}/resources"))
    out = f"{inside}/frames-{next(CAPTURES)}"
    subprocess.run(["chroot", ROOT.path, "/usr/bin/env", "-i", f"DISPLAY={os.environ['DISPLAY']}",
                    "/bin/sh", "-c", 'cd "$0" && exec ./tessaloom-capture "$@"', inside,
                    "--from", f"{seconds:.3f}", "--to", f"{seconds + 0.01:.3f}", "--fps", "100",
                    "--size", f"{width}x{height}", "--frames-dir", out], check=True, capture_output=True)
    return subprocess.run(["/usr/bin/convert", ROOT.inside(f"{out}/frame-00000.png"), "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def compositor_root():
    """Where the Wayland-only desktop's weston runs: in its root, or (None) on this machine."""
    return WAYLAND_ROOT.path if OWN_COMPOSITOR else None


def fetch_clock_probe(root, folder):
    """The roots' release's own libfaketime, unpacked into folder (on this machine); returns its
    path. Fetched by the root's apt with lists and cache of its own in the root's /tmp, so that
    nothing of the root's packages or apt state changes: this machine's libfaketime asks for its
    own glibc, which an older root lacks."""
    apt = "/tmp/clock-probe-apt"
    private = [f"-oDir::State::Lists={apt}/lists", f"-oDir::Cache={apt}/cache", "-qq"]
    os.makedirs(root.inside(f"{apt}/lists/partial"))
    os.makedirs(root.inside(f"{apt}/cache/archives/partial"))
    try:
        for command in (["apt-get", *private, "update"],
                        ["sh", "-c", 'cd "$0" && exec apt-get "$@" download libfaketime', apt, *private]):
            subprocess.run(["chroot", root.path, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                            *command], check=True, capture_output=True, timeout=300)
        (package,) = [name for name in os.listdir(root.inside(apt)) if name.endswith(".deb")]
        subprocess.run(["dpkg-deb", "-x", root.inside(f"{apt}/{package}"), folder], check=True)
    finally:
        shutil.rmtree(root.inside(apt), ignore_errors=True)
    return os.path.join(folder, os.path.relpath(piece.FAKETIME_LIBRARY, "/"))


def held_clock(root):
    """A clock for the piece in root that stands still until moved (piece.SteppedClock), and the
    variables that give it to the piece. libfaketime is the test's probe, the root's release's
    own, copied into the root's /tmp for the run; the download and a viewer's machine lack it."""
    probe = root.inside("/tmp/clock-probe")
    os.makedirs(probe, exist_ok=True)
    shutil.copy(CLOCK_PROBE, probe)
    clock = piece.SteppedClock(probe)
    clock_env = {"LD_PRELOAD": "/tmp/clock-probe/libfaketime.so.1",
                 "FAKETIME_TIMESTAMP_FILE": "/tmp/clock-probe/clock.txt"}
    if RELEASE == "bullseye":
        # Debian 11's libfaketime 0.9.8, reading its file again on every call from the piece's
        # threads at once, now and then reads no offset: the screen flips between the moment and
        # the start. Read once a second, a jump is seen within a second (jump()).
        clock_env["FAKETIME_CACHE_DURATION"] = "1"
        assert set(clock_env) - {"LD_PRELOAD", "FAKETIME_CACHE_DURATION"} == set(clock.environment()) - {"FAKETIME_NO_CACHE"}
    else:
        clock_env["FAKETIME_NO_CACHE"] = "1"
        assert set(clock_env) - {"LD_PRELOAD"} == set(clock.environment())
    return clock, clock_env


def jump(clock, seconds):
    """clock (held_clock's) moved to seconds, once the piece can have read it."""
    clock.jump_to(seconds)
    if RELEASE == "bullseye":
        time.sleep(1.5)  # past libfaketime's cache of a second


def copy_of_download(folder_name):
    """A copy of the unpacked download at /opt/<folder_name>/<its name> in the root."""
    copy = f"/opt/{folder_name}/{os.path.basename(FOLDER)}"
    shutil.copytree(ROOT.inside(FOLDER), ROOT.inside(copy), symlinks=True)
    return copy


class RootRun(piece.Piece):
    """The piece started as a viewer starts it, inside the root: its start script (or `script`, a
    link to it), from another folder, with only the session's variables. Killed on leaving the block if still running.
    The exec chain (chroot, env, sh, the script) ends in the piece itself, so this process is it."""

    WAIT = 30.0

    def __init__(self, folder, log_dir, env=None, start_in="/tmp", root=None, session=None, script=None):
        """session: the desktop session's variables, an X11 session's on the test X server unless told."""
        self.root = root or ROOT
        environment = {"PULSE_SERVER": os.environ["PULSE_SERVER"]}
        environment.update(session or {"DISPLAY": os.environ["DISPLAY"], "XDG_SESSION_TYPE": "x11"})
        environment.update(env or {})
        command = ["chroot", self.root.path, "/usr/bin/env", "-i",
                   *(f"{name}={value}" for name, value in environment.items()),
                   "/bin/sh", "-c", 'cd "$1" && exec "$0"', script or f"{folder}/tessaloom.sh", start_in]
        self.start(command, cwd=None, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}, log_dir=log_dir)

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.root.kill_processes()


class LinuxDownloadTest(unittest.TestCase):
    def setUp(self):
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)
        self.logs = tempfile.mkdtemp(prefix="tessaloom-linux-download-logs-")
        self.addCleanup(shutil.rmtree, self.logs, ignore_errors=True)

    def start(self, folder=None, **options):
        return RootRun(folder or FOLDER, self.logs, **options)

    def end_with_escape(self, run):
        self.screen.hold_key("Escape", process=run.process)
        try:
            return run.wait()
        except subprocess.TimeoutExpired:
            self.fail("a held Escape did not end the piece\n" + run.output())

    def test_the_program_asks_the_system_for_glibc_alone(self):
        binary = ROOT.inside(f"{FOLDER}/tessaloom")
        headers = subprocess.run(["objdump", "-p", binary], check=True, capture_output=True, text=True).stdout
        needed = set(re.findall(r"^\s*NEEDED\s+(\S+)$", headers, re.MULTILINE))
        piece.report(f"NEEDED: {sorted(needed)}")
        self.assertIn("libc.so.6", needed)
        self.assertLessEqual(needed, SYSTEM_LIBRARIES)
        symbols = subprocess.run(["objdump", "-T", binary], check=True, capture_output=True, text=True).stdout
        versions = {tuple(map(int, v.split("."))) for v in re.findall(r"\bGLIBC_(\d+(?:\.\d+)+)\b", symbols)}
        newest = max(versions)
        piece.report(f"newest glibc symbol version: {'.'.join(map(str, newest))}")
        self.assertLessEqual(newest, GLIBC_FLOOR)
        # The C++ runtime and GCC's are linked in: nothing is asked of a system's libstdc++ or libgcc_s.
        self.assertEqual(re.findall(r"\b(?:GLIBCXX|CXXABI|GCC)_[\d.]+\b", symbols), [])
        # The README promises the piece to every glibc from the floor on; the start script checks for it.
        floor = ".".join(map(str, GLIBC_FLOOR))
        with open(ROOT.inside(f"{FOLDER}/README.txt"), encoding="utf-8") as readme:
            self.assertIn(f"glibc {floor} or later", readme.read())
        with open(ROOT.inside(f"{FOLDER}/tessaloom.sh"), encoding="utf-8") as script:
            self.assertIn(f"\nneeded={floor}\n", script.read())
        for name in ("tessaloom", "tessaloom.sh"):
            self.assertTrue(os.access(ROOT.inside(f"{FOLDER}/{name}"), os.X_OK), name)

    def test_full_screen_and_each_phase_is_the_captured_frame(self):
        clock, clock_env = held_clock(ROOT)
        capture_folder = piece.scratch_folder(self)
        with self.start(env=clock_env) as run:
            window = self.screen.find_window(timeout=60, process=run.process)
            self.assertIsNotNone(window, "no window\n" + run.output())
            geometry = window.get_geometry()
            corner = window.translate_coords(self.screen.root, 0, 0)
            self.assertEqual((geometry.width, geometry.height), (piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT))
            self.assertEqual((-corner.x, -corner.y), (0, 0))
            for seconds in (2.0, 31.5, 53.0):
                with self.subTest(seconds=seconds):
                    jump(clock, seconds)
                    expected = captured_frame(capture_folder, seconds, piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT)
                    self.assertIsNone(run.process.poll(), run.output())
                    shown = frames.screen_rgb(self.screen, piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT)
                    differing = frames.differing_pixels(shown, expected)
                    piece.report(f"{seconds} s: {differing} pixels differ by more than {frames.LEVELS} levels")
                    self.assertLessEqual(differing, frames.tolerated(piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT))
            self.assertEqual(run.stdout(), "")
        # On a held clock the audio thread's timed waits never end: leaving the block kills it.

    def test_the_song_is_heard_and_a_held_escape_ends_with_zero(self):
        recording = sound_server.StampedRecording(os.environ["PULSE_SERVER"])
        self.addCleanup(recording.stop)
        with self.start() as run:
            self.assertIsNotNone(self.screen.find_window(timeout=60, process=run.process), run.output())
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.output())
            self.assertEqual(frames.look(frames.read_rows(self.screen)), "floor")
            time.sleep(8)
            self.assertIsNone(run.process.poll(), run.output())
            status = self.end_with_escape(run)
        self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""))
        recorded = recording.stop()
        song = song_hearing.read_song(ROOT.inside(f"{FOLDER}/resources/{resources.SONG}"))
        hearing = song_hearing.hear(recorded, song)
        piece.report(f"song on the sink: {hearing}")
        # Nothing but the song, exactly, from its start but for the monitor's first moment.
        self.assertIsNone(hearing.problem(seconds=6), str(hearing))

    def test_a_missing_image_prints_its_line_and_the_piece_goes_on(self):
        # A folder name with a space: the start script must keep its own path whole.
        folder = copy_of_download("a folder with spaces")
        resources.break_file(ROOT.inside(folder), "container.jpg", resources.MISSING)
        with self.start(folder) as run:
            self.assertIsNotNone(self.screen.find_window(timeout=60, process=run.process), run.output())
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.output())
            status = self.end_with_escape(run)
        self.assertEqual((status, run.stdout(), run.stderr()), (0, image_line("container.jpg"), ""))

    def test_started_through_a_link_in_another_folder_and_paths_with_spaces(self):
        # As a viewer's desktop holds it: a link to the start script, in a folder of its own, both
        # names with spaces, to a download whose path has spaces too. The script must find the
        # folder it really is in.
        folder = copy_of_download("links and spaces")
        desktop = "/root/My Desktop"
        os.makedirs(ROOT.inside(desktop))
        link = f"{desktop}/Tessaloom piece"
        os.symlink(f"{folder}/tessaloom.sh", ROOT.inside(link))
        with self.start(folder, script=link, start_in="/") as run:
            self.assertIsNotNone(self.screen.find_window(timeout=60, process=run.process), run.output())
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.output())
            status = self.end_with_escape(run)
        self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""))

    def test_a_missing_song_ends_with_its_line_and_254_through_the_start_script(self):
        folder = copy_of_download("missing-song")
        resources.break_file(ROOT.inside(folder), resources.SONG, resources.MISSING)
        with self.start(folder) as run:
            try:
                status = run.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.fail("the piece went on without its song\n" + run.output())
        self.assertEqual((status, run.stdout(), run.stderr()), (254, "", SONG_LINE))

    def test_below_the_glibc_floor_the_start_script_says_so_in_one_line(self):
        # What the system says of its C library (getconf, or ldd's first line where getconf cannot
        # tell), and whether the script starts the program: here a copy without its song, which
        # ends at once with 254. The system's own tools answer in the other tests.
        floor = ".".join(map(str, GLIBC_FLOOR))
        older, newer = f"2.{GLIBC_FLOOR[1] - 1}", "2.100"
        cases = (
            ({"getconf": f"glibc {older}"}, older),
            ({"getconf": "glibc 2.4"}, "2.4"),  # older, though "2.4" > "2.31" as text
            ({"getconf": "glibc 1.99"}, "1.99"),
            ({"getconf": None, "ldd": "ldd (Debian GLIBC 2.28-10+deb10u2) 2.28"}, "2.28"),
            ({"getconf": f"glibc {floor}"}, None),
            ({"getconf": f"glibc {newer}"}, None),  # newer, though 2.100 < 2.31 as a number
            ({"getconf": "glibc 3.0"}, None),
            ({"getconf": None, "ldd": f"ldd (GNU libc) {floor}"}, None),
        )
        folder = copy_of_download("glibc-check")
        resources.break_file(ROOT.inside(folder), resources.SONG, resources.MISSING)
        for number, (answers, refused) in enumerate(cases):
            with self.subTest(answers=answers):
                tools = f"/tmp/system-tools-{number}"
                os.makedirs(ROOT.inside(tools))
                for name, line in answers.items():
                    with open(ROOT.inside(f"{tools}/{name}"), "w") as fake:
                        fake.write(f"#!/bin/sh\necho '{line}'\n" if line else "#!/bin/sh\nexit 1\n")
                    os.chmod(ROOT.inside(f"{tools}/{name}"), 0o755)
                with self.start(folder, env={"PATH": f"{tools}:/usr/bin:/bin"}) as run:
                    try:
                        status = run.wait(timeout=60)
                    except subprocess.TimeoutExpired:
                        self.fail("the start script did not end\n" + run.output())
                if refused:
                    line = f"tessaloom.sh: this system has glibc {refused}; Tessaloom needs glibc {floor} or later\n"
                    self.assertEqual((status, run.stdout(), run.stderr()), (1, "", line))
                else:
                    self.assertEqual((status, run.stdout(), run.stderr()), (254, "", SONG_LINE))

    def test_with_no_sound_server_it_runs_silently_and_escape_ends_with_zero(self):
        nowhere = {"PULSE_SERVER": "unix:/tmp/no-sound-server/native"}
        with self.start(env=nowhere) as run:
            self.assertIsNotNone(self.screen.find_window(timeout=60, process=run.process), run.output())
            self.assertTrue(frames.wait_for_frame(self.screen, run.process), run.output())
            time.sleep(3)
            self.assertIsNone(run.process.poll(), run.output())
            status = self.end_with_escape(run)
        self.assertEqual(status, 0, run.output())
        self.assertEqual(run.stdout(), "")
        own = [line for line in run.stderr().splitlines() if not piece.LIBRARY_NOISE.match(line)]
        self.assertEqual(own, [], run.output())
        piece.report(f"no sound server: status 0, {len(run.stderr().splitlines())} lines on standard error")


class LinuxDownloadWaylandTest(unittest.TestCase):
    """The download on a Wayland-only desktop: its root has the Wayland client libraries and Mesa's
    EGL alone (tools/make-runtime-root.sh ... wayland), the compositor is Debian's weston outside
    the root, nested in a private X server of the output's size (tests/support/weston.py), its
    socket's folder bound in; the piece gets WAYLAND_DISPLAY and no DISPLAY. The picture must fill
    each output, stretched with its 16:9 projection, as the capture tool draws it at that size
    (Mesa's software renderer draws the first frame at the window's first size; the frames after
    it are judged). The GLFW linked in carries our patch for compositors without an input seat."""

    # (output, scale): the one at scale 2 is 1280x720 to the piece until the compositor gives
    # it its scale, when its framebuffer grows.
    OUTPUTS = (((1280, 720), 1), ((2560, 1440), 1), ((3840, 2160), 1), ((1920, 1200), 1), ((2560, 1440), 2))
    # On this output the clock then moves to each moment, as on X11.
    MOMENTS_OUTPUT = ((2560, 1440), 1)
    MOMENTS = (2.0, 31.5, 53.0)

    def setUp(self):
        self.logs = tempfile.mkdtemp(prefix="tessaloom-linux-download-logs-")
        self.addCleanup(shutil.rmtree, self.logs, ignore_errors=True)

    def start(self, desktop, **options):
        session = desktop.client_environment()
        return RootRun(FOLDER, self.logs, root=WAYLAND_ROOT, session=session, **options)

    def assert_shows(self, read, expected, size, what, run):
        differing = frames.shown_difference(read, expected)
        piece.report(f"{what}, {size[0]}x{size[1]}: {differing} pixels differ by more than {frames.LEVELS} levels")
        self.assertLessEqual(differing, frames.tolerated(*size), f"{what}\n{run.output()}")
        self.assertIsNone(run.process.poll(), run.output())

    def test_the_picture_fills_each_output(self):
        capture_folder = piece.scratch_folder(self)
        for output, scale in self.OUTPUTS:
            with self.subTest(output=output, scale=scale), xvfb.XServer(*output) as server, \
                    weston.Weston(server, scale=scale, runtime_parent=WAYLAND_RUNTIMES, root=compositor_root()) as desktop:
                clock, clock_env = held_clock(WAYLAND_ROOT)
                expected = captured_frame(capture_folder, 0.0, *output)  # before the piece: both take the cores
                with self.start(desktop, env=clock_env) as run:
                    self.assert_shows(desktop.output_rgb, expected, output, f"moment 0 at scale {scale}", run)
                    if (output, scale) == self.MOMENTS_OUTPUT:
                        for seconds in self.MOMENTS:
                            jump(clock, seconds)
                            self.assert_shows(desktop.output_rgb, captured_frame(capture_folder, seconds, *output),
                                              output, f"{seconds} s", run)
                    self.assertEqual(run.stdout(), "", run.output())
                # On a held clock the audio thread's timed waits never end: leaving the block kills it.

    def test_escape_through_the_compositor_ends_it_with_zero_and_nothing_said(self):
        with xvfb.XServer(1920, 1080) as server, \
                weston.Weston(server, runtime_parent=WAYLAND_RUNTIMES, root=compositor_root()) as desktop:
            bare = desktop.output_rgb()
            with self.start(desktop) as run:
                self.assertTrue(desktop.wait_for_change(bare, process=run.process), "no window\n" + run.output())
                desktop.press_key(run.process, "Escape")
                try:
                    status = run.wait()
                except subprocess.TimeoutExpired:
                    self.fail("Escape did not end the piece\n" + run.output())
        self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""))

    def test_on_gnome_and_wlroots_it_fills_each_output_and_escape_ends_it(self):
        # On GNOME's mutter and on sway (tests/support/desktops.py): the picture fills the output
        # on a held clock; a second run, on the real clock, ends with 0 on a held Escape, nothing
        # said. The root has libdecor without a plugin, as a desktop may: our GLFW leaves it out,
        # so that it says nothing, and the window's geometry goes out with the first buffer only,
        # which mutter 43 would log as invalid ("... will result in client termination").
        capture_folder = piece.scratch_folder(self)
        for compositor, output, scale in desktops.OUTPUTS:
            with self.subTest(compositor=compositor, output=output, scale=scale), \
                    desktops.desktop(compositor, output, scale, runtime_parent=WAYLAND_RUNTIMES) as desktop:
                what = f"{compositor} at scale {scale}"
                clock, clock_env = held_clock(WAYLAND_ROOT)
                judge = desktops.Judge(compositor, output, scale,
                                       lambda *size: captured_frame(capture_folder, 0.0, *size))
                with self.start(desktop, env=clock_env) as run:
                    differing = judge.difference(desktop)
                    piece.report(f"{what}, {output[0]}x{output[1]}: {differing} {judge.unit} differ")
                    self.assertLessEqual(differing, judge.allowed, f"{what}\n{run.output()}")
                    self.assertIsNone(run.process.poll(), run.output())
                    self.assertEqual(run.stdout(), "", run.output())
                bare = desktop.output_rgb()
                with self.start(desktop) as run:
                    self.assertTrue(desktop.wait_for_change(bare, run.process), f"{what}: no window\n{run.output()}")
                    pressed = desktop.press_key(run.process, "Escape")
                    try:
                        status = run.wait()
                    except subprocess.TimeoutExpired:
                        self.fail(f"{what}: Escape did not end the piece\n{run.output()}")
                    piece.report(f"{what}: ended {time.monotonic() - pressed:.2f} s after the Escape that ended it went down")
                if compositor == "mutter":
                    said = [line for line in desktop.log().splitlines() if mutter.INVALID_GEOMETRY in line]
                    self.assertEqual(said, [], what)
                self.assertEqual((status, run.stdout(), run.stderr()), (0, "", ""), what)

    def test_on_a_compositor_without_a_seat_it_runs_without_input(self):
        # weston's headless back end has no input device, so no wl_seat at all: GLFW 3.4 as
        # released dies in glfwInit there (segmentation fault, 139).
        size = (1920, 1080)
        with weston.Weston(headless_size=size, runtime_parent=WAYLAND_RUNTIMES, root=compositor_root()) as desktop:
            clock, clock_env = held_clock(WAYLAND_ROOT)
            expected = captured_frame(piece.scratch_folder(self), 0.0, *size)
            with self.start(desktop, env=clock_env) as run:
                self.assert_shows(desktop.screenshot_rgb, expected, size, "moment 0 with no seat", run)
                self.assertEqual(run.stdout(), "", run.output())


if __name__ == "__main__":
    # A terminating signal goes the way of Ctrl-C, so that the root is still taken down.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    unittest.main()
