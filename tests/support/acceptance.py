"""What the tests of the real piece share beside driving it (piece.py) and reading its screen
(frames.py): the eight resource files and the ways they break, the reading of its output streams
and of its memory, and a private sink for its sound."""

import ctypes
import os
import random
import re
import subprocess
import sys

import piece



def resource_names():
    """The files the piece reads from resources/, as the build stages them (the one list, in
    cmake/Resources.cmake; CTest names the build's copy in TESSALOOM_RESOURCE_NAMES)."""
    path = os.environ.get("TESSALOOM_RESOURCE_NAMES", "")
    if not path:
        raise RuntimeError("TESSALOOM_RESOURCE_NAMES names no list of resources: run the tests with ctest")
    with open(path) as f:
        return tuple(line.strip() for line in f if line.strip())


RESOURCES = resource_names()
SONG = "song-150bpm.wav"

# Every line the program itself can write, by stream. Anything else on a stream is not ours.
OWN_AUDIO_LINES = ("Could not load file: ", "Failed to open playback device.",
                   "Failed to start playback device.")

# With no sound server, miniaudio probes ALSA and JACK before its silent null backend, and their
# libraries write to standard error themselves. They are told from the program's own lines by
# these prefixes, which no line of ours has.
LIBRARY_NOISE = re.compile(r"^(ALSA lib |Cannot connect to server |jack server is not running"
                           r"|JackShmReadWritePtr::)")


def kind_of(name):
    return {"vs": "shader", "fs": "shader", "jpg": "image", "png": "image", "wav": "song"}[name.rsplit(".", 1)[1]]


# Faults: how each breaks a copy of a file. "cut short" and "cut early" are two truncations,
# chosen per kind of file so that what the file still holds is known whatever its content.
def _cut_short(name, data):
    if kind_of(name) == "shader":
        return data[:data.rindex(b"}")]          # main's body never ends
    return data[:len(data) // 2]                 # images: half; song: inside the samples


def _cut_early(name, data):
    if kind_of(name) == "shader":
        return data[:data.index(b";") + 1]        # up to the first declaration: no main at all
    if kind_of(name) == "image":
        return data[:-2]                         # only the last two bytes gone
    return data[:30]                             # inside the format chunk of the header


# Faults that replace the file itself rather than its bytes.
MISSING = "missing"
FOLDER = "folder"

FAULTS = {
    MISSING: None,
    FOLDER: None,
    "empty": lambda name, data: b"",
    "garbage": lambda name, data: random.Random(name).randbytes(len(data)),
    "cut short": _cut_short,
    "cut early": _cut_early,
}


def break_file(folder, name, fault):
    """Breaks resources/<name> in folder; returns its path."""
    path = os.path.join(folder, "resources", name)
    if fault in (MISSING, FOLDER):
        os.remove(path)
        if fault == FOLDER:
            os.mkdir(path)
    else:
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(FAULTS[fault](name, data))
    return path


_stb = None


def stb_decodes(path):
    """Whether stb_image, the decoder the piece's image contract names, decodes the file."""
    global _stb
    if _stb is None:
        _stb = ctypes.CDLL("libstb.so.0")
        _stb.stbi_load.restype = ctypes.c_void_p
        _stb.stbi_load.argtypes = [ctypes.c_char_p] + [ctypes.POINTER(ctypes.c_int)] * 3 + [ctypes.c_int]
        _stb.stbi_image_free.argtypes = [ctypes.c_void_p]
    width, height, channels = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    pixels = _stb.stbi_load(path.encode(), ctypes.byref(width), ctypes.byref(height),
                            ctypes.byref(channels), 0)
    if pixels:
        _stb.stbi_image_free(pixels)
    return bool(pixels)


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

    def record(self, path):
        return piece.SinkRecording(path, device=f"{self.name}.monitor")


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
