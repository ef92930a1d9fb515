"""The piece's resource files as the tests see them: their names, as the build stages them (the
one list, in cmake/Resources.cmake), and the ways a copy of one is broken for a test.

    RESOURCES, SONG                      every file the piece reads from resources/; the song's
    kind_of(name)                        "shader", "image" or "song"
    FAULTS, MISSING, FOLDER              the ways a file breaks: gone, a folder in its place,
                                         empty, garbage, cut short, cut early
    break_file(folder, name, fault)      breaks resources/<name> in folder
    stb_decodes(path)                    whether stb_image, the piece's image decoder, decodes it
"""

import ctypes
import os
import random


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
