"""Drives the real tessaloom binary as a viewer meets it: its runs, their clocks, what they write
on their output streams and the memory they hold. The test command (tools/with-test-servers.sh)
provides DISPLAY and PULSE_SERVER; CTest provides TESSALOOM_BINARY and TESSALOOM_STAGE_DIR.

    SCREEN_WIDTH, SCREEN_HEIGHT, TITLE   the piece's window, as src/app/piece_window.h has it
    Piece(folder, env, speed, clock)     one run of the binary in folder, its streams in files
    SteppedClock(folder)                 a clock that stands still and jumps on request
    scratch_folder(test_case)            a folder with a fresh copy of the staged resources
    OWN_AUDIO_LINES, LIBRARY_NOISE       the piece's own sound lines; other libraries' prefixes
    shader_groups(text)                  the shader lines of standard output, by group
    resident_kib(pid)                    a live process's resident memory
    report(text)                         figures for the test's log
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Absent when only the piece's size is wanted (the benchmark's screen helpers).
BINARY = os.environ.get("TESSALOOM_BINARY", "")
STAGE_DIR = os.environ.get("TESSALOOM_STAGE_DIR", "")
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# How many times slower than a Release build the binary under test runs: a ThreadSanitizer
# build's preset says so. Limits on speed (not on hangs) are multiplied by it, and what only a
# full-speed build can promise (not one period of the song lost) is asked when it is 1.
SLOWDOWN = float(os.environ.get("TESSALOOM_SLOWDOWN", "1"))


def _piece_window():
    """The size and title the piece is built with, read from their one place in the source."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "app", "piece_window.h")
    with open(header) as f:
        text = f.read()
    width, height, title = (re.search(pattern, text) for pattern in (
        r"constexpr int kPieceWidth = (\d+);", r"constexpr int kPieceHeight = (\d+);",
        r'constexpr const char\* kPieceTitle = "([^"]+)";'))
    return int(width.group(1)), int(height.group(1)), title.group(1)


SCREEN_WIDTH, SCREEN_HEIGHT, TITLE = _piece_window()


def scratch_folder(test_case):
    """A working folder holding a fresh copy of the staged resources/, removed after the test."""
    folder = tempfile.mkdtemp(prefix="tessaloom-test-")
    test_case.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    shutil.copytree(os.path.join(STAGE_DIR, "resources"), os.path.join(folder, "resources"))
    return folder


class Piece:
    """One run of the binary. Use as a context manager: it is killed if a test fails midway.
    Other ways of starting the piece (a download's start script, Wine) are subclasses that build
    their own command and environment and call start()."""

    WAIT = 20.0  # seconds wait() gives the piece to end, unless told otherwise

    def __init__(self, folder, env=None, unset=(), speed=None, clock=None, preload=()):
        environment = dict(os.environ)
        for name in unset:
            environment.pop(name, None)
        environment.update(env or {})
        timing = clock_environment(speed, clock)
        environment.update(timing)
        if preload:  # after libfaketime, when the clock has it
            environment["LD_PRELOAD"] = ":".join([*filter(None, [timing.get("LD_PRELOAD")]), *preload])
        self.start([BINARY], cwd=folder, env=environment, log_dir=folder)

    def start(self, command, cwd, env, log_dir):
        """Starts `command` with its standard streams written to stdout.txt and stderr.txt in
        log_dir and no input."""
        self.output_path = os.path.join(log_dir, "stdout.txt")
        self.error_path = os.path.join(log_dir, "stderr.txt")
        with open(self.output_path, "wb") as out, open(self.error_path, "wb") as err:
            self.process = subprocess.Popen(command, cwd=cwd, env=env,
                                            stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def wait(self, timeout=None):
        """The exit status as the shell sees it (main's -1 reads as 255)."""
        return self.process.wait(timeout=self.WAIT if timeout is None else timeout)

    def wait_until_stopped(self, timeout=60.0):
        """Whether the piece stopped itself (SIGSTOP) within timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with open(f"/proc/{self.process.pid}/stat") as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] == "T":
                        return True
            except OSError:
                pass  # ended meanwhile
            time.sleep(0.05)
        return False

    def stdout(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.error_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def output(self):
        """The status and both streams, for a failure's message."""
        return f"status {self.process.poll()}\nstdout: {self.stdout()!r}\nstderr: {self.stderr()!r}"


def clock_environment(speed=None, clock=None):
    """What libfaketime needs to run the piece's clock `speed` times fast, or on a SteppedClock."""
    if clock is not None:
        return {"LD_PRELOAD": FAKETIME_LIBRARY, **clock.environment()}
    if speed is not None:
        # What `faketime -f "+0 xN"` does, without its forking parent: the process started is the
        # piece itself, so killing it, its exit status and /proc/<pid> all reach the piece.
        return {"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": f"+0 x{speed}"}
    return {}


class SteppedClock:
    """A clock for the piece that stands still and jumps forward on request, so that a screenshot
    shows the piece at an exact moment. libfaketime reads its setting from a file on every clock
    reading: an offset, which moves the clock, and a rate of 0, which holds it there. Timed waits
    never end on such a clock: the audio thread's would keep the piece from ending, so a run on it
    is ended with a signal."""

    RATE = 0

    def __init__(self, folder):
        self.path = os.path.join(folder, "clock.txt")
        self.offset = 0.0
        self._write()

    def environment(self):
        return {"FAKETIME_TIMESTAMP_FILE": self.path, "FAKETIME_NO_CACHE": "1"}

    def jump_to(self, seconds):
        """Moves the clock forward so that it reads about `seconds` since the piece started
        (plus the start-up's real time times RATE)."""
        self.offset = seconds
        self._write()

    def _write(self):
        temporary = self.path + ".new"
        with open(temporary, "w") as f:
            f.write(f"+{self.offset:.6f} x{self.RATE}\n")
        os.replace(temporary, self.path)  # the piece never reads a half-written setting


# Every line the program itself can write, by stream. Anything else on a stream is not ours.
OWN_AUDIO_LINES = ("Could not load file: ", "Failed to open playback device.",
                   "Failed to start playback device.")

# With no sound server, miniaudio probes ALSA and JACK before its silent null backend, and their
# libraries write to standard error themselves. They are told from the program's own lines by
# these prefixes, which no line of ours has.
LIBRARY_NOISE = re.compile(r"^(ALSA lib |Cannot connect to server |jack server is not running"
                           r"|JackShmReadWritePtr::)")


_SHADER_HEADERS = re.compile(r"ERROR::SHADER::FILE_NOT_READ\n|ERROR::SHADER::VERTEX::COMPILATION_FAILED\n"
                             r"|ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n|linking failed")
_GROUP_NAMES = {"ERROR::SHADER::FILE_NOT_READ\n": "file", "ERROR::SHADER::VERTEX::COMPILATION_FAILED\n": "vertex",
                "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n": "fragment", "linking failed": "link"}


def shader_groups(text):
    """Splits the shader lines of standard output into (group, log) pairs, in order. Raises
    ValueError for text that is not made of such groups: a log is GL's own text, then the
    newline the program adds; the file line has no log."""
    headers = list(_SHADER_HEADERS.finditer(text))
    if not headers or headers[0].start() != 0:
        raise ValueError(f"not a shader line group: {text!r}")
    groups = []
    for header, following in zip(headers, headers[1:] + [None]):
        body = text[header.end():following.start() if following else len(text)]
        name = _GROUP_NAMES[header.group()]
        if name == "file":
            if body:
                raise ValueError(f"text after the file line: {body!r}")
            groups.append((name, None))
            continue
        if not body.endswith("\n") or not body[:-1]:
            raise ValueError(f"{name} group without a log and its newline: {body!r}")
        groups.append((name, body[:-1]))
    return groups


def resident_kib(pid):
    """VmRSS of a live process in KiB, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def report(text):
    """Figures for the log: CTest shows a test's output with -V or on failure."""
    print(text, file=sys.stderr, flush=True)
