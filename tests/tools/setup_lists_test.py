"""The test command's set-up installs everything the tests call. Reads the tests, the CMake files
and the scripts the test command runs for the programs, libraries and modules they use, maps each
to the Debian package that brings it, and checks that package against what
`tools/setup-debian.sh --tests` and `tools/setup-web.sh` install on Debian 12 and 13 (their dry
runs on fake machines), so that nothing depends on what this machine happens to have.

Programs are found by name in the shell scripts and CMake files (outside comments); in the Python
and C++ tests as the program of a subprocess (from the code's own structure: a name there that
the table below does not know fails the test, so a new program cannot slip past it), in the
browser tests as the program node starts; and as /usr/bin/... or lib....so paths anywhere."""

import ast
import os
import re
import sys
import tempfile
import unittest

from setup_script_test import BOOKWORM_DEB822, BOOKWORM_OS, TRIXIE_DEB822, TRIXIE_OS, lay_out, listed, run_setup

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SETUP_WEB = os.path.join(REPO, "tools", "setup-web.sh")

# Every program, library or module the tests and the test command's scripts may call, with the
# packages of the set-up lists it needs on Debian 12 and 13 (its own, or a listed package that
# depends on it, as named). A string beginning "base:" is on every Debian system (debootstrap's
# minbase), or is not ours to install, and says why.
PROGRAMS = {
    # the piece's build (setup-debian.sh, every mode)
    "cmake": "cmake", "ctest": "cmake", "make": "make", "pkg-config": "pkg-config",
    "g++": "g++", "gcc": "g++", "cc": "g++", "c++": "g++",
    "objdump": "g++",  # binutils, which g++ depends on
    "strip": "g++",    # binutils
    "glad": "python3-glad",
    # the downloads (--release)
    "ffmpeg": "ffmpeg", "ffprobe": "ffmpeg", "zip": "zip", "patch": "patch",
    "x86_64-w64-mingw32-gcc-posix": "g++-mingw-w64-x86-64",
    "x86_64-w64-mingw32-g++-posix": "g++-mingw-w64-x86-64",
    "x86_64-w64-mingw32-windres": "g++-mingw-w64-x86-64",
    # the tests (--tests)
    "python3": "python3", "Xlib": "python3-xlib", "numpy": "python3-numpy",
    "Xvfb": "xvfb", "xdotool": "xdotool",
    "convert": "imagemagick", "compare": "imagemagick",
    "libfaketime": "faketime",  # libfaketime.so.1, in libfaketime, which faketime depends on
    "faketime": "faketime",
    "pulseaudio": "pulseaudio", "pactl": "pulseaudio-utils", "parecord": "pulseaudio-utils",
    "paplay": "pulseaudio-utils", "pacat": "pulseaudio-utils", "parec": "pulseaudio-utils",
    "sox": "sox", "soxi": "sox",
    "valgrind": ("valgrind", "libc6-dbg"),  # memcheck reads glibc's symbols from libc6-dbg
    # Wine opens these libraries of the X server's extensions itself, and nothing depends on them.
    "wine": ("wine", "wine64", "libxcomposite1", "libxxf86vm1"),
    "wineboot": "wine", "wineserver": "wine", "wine64": "wine64",
    "debootstrap": "debootstrap",
    "weston": "weston", "weston-screenshooter": "weston", "weston-info": "weston",
    "mutter": "mutter", "dbus-run-session": "dbus-daemon", "gsettings": "libglib2.0-bin",
    "sway": "sway", "swaymsg": "sway", "grim": "grim", "wtype": "wtype",
    "stress-ng": "stress-ng",
    "pipewire": "pipewire", "wireplumber": "wireplumber",
    # pipewire-bin, which pipewire depends on
    "pw-cli": "pipewire", "pw-record": "pipewire", "pw-link": "pipewire", "pw-metadata": "pipewire",
    "dbus-daemon": "dbus-daemon",
    # the browser build and its tests (setup-web.sh)
    "emcmake": "emscripten", "emcc": "emscripten", "em++": "emscripten",
    "node": "nodejs", "npm": "npm", "chromium": "chromium", "firefox-esr": "firefox-esr",
    # WebKitGTK's driver, which starts its MiniBrowser (libwebkit2gtk-4.1-0, a dependency); the
    # page's sound goes through GStreamer to PulseAudio, and its video elements want GStreamer's GL
    "WebKitWebDriver": ("webkit2gtk-driver", "gstreamer1.0-pulseaudio", "gstreamer1.0-gl"),
    # not ours to install
    "git": "base: the checkout's own tool; release.sh falls back to a file's time without it",
    "sudo": "base: the README's commands run as root or through the user's own sudo",
    "bash": "base: minbase", "sh": "base: minbase", "apt-get": "base: minbase (apt)",
    "dpkg": "base: minbase", "dpkg-query": "base: minbase (dpkg)", "dpkg-deb": "base: minbase (dpkg)", "chroot": "base: minbase (coreutils)",
    "mount": "base: minbase (mount)", "umount": "base: minbase (mount)",
    "setsid": "base: minbase (util-linux)", "setpriv": "base: minbase (util-linux)", "tar": "base: minbase", "gzip": "base: minbase",
    "rm": "base: minbase (coreutils)", "cp": "base: minbase (coreutils)",
    "cat": "base: minbase (coreutils)", "env": "base: minbase (coreutils)", "date": "base: minbase (coreutils)",
}
# The project's own programs and files, which the build makes.
OWN = {"tessaloom", "tessaloom-capture", "tessaloom.sh", "tessaloom.exe", "make-runtime-root.sh",
       "tessaloom-make-resources", "libtessaloom_no_gl_entry_points.so"}

# Words that name a program in a shell script or CMake file: matched outside comments, not as part
# of a longer name or a path into the project.
WORD = r"(?<![\w.+/-]){}(?![\w+-])"
SUBPROCESS_CALLS = {"run", "Popen", "check_output", "check_call", "call", "execvp", "execv", "spawnvp"}
# A program in a system folder, or a shared library anywhere.
SYSTEM_PATH = re.compile(r"^/(?:usr/)?s?bin/([\w.+-]+)$|^/\S*/(lib[\w+-]*\.so[\w.]*)$")


def files_under(folder, *suffixes):
    for directory, folders, names in os.walk(os.path.join(REPO, folder)):
        folders[:] = [f for f in folders if f != "node_modules"]
        for name in sorted(names):
            if name.endswith(suffixes):
                yield os.path.join(directory, name)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def without_comments(text, marker="#"):
    """The text with each comment dropped: MARKER at a line's start or after a space."""
    return re.sub(rf"(^|\s){re.escape(marker)}.*", r"\1", text, flags=re.M)


def named_programs(text):
    """The table's names that stand as words in TEXT."""
    return {name for name in PROGRAMS if re.search(WORD.format(re.escape(name)), text)}


def system_paths(strings):
    """Programs and libraries named by absolute system paths among STRINGS."""
    found = set()
    for string in strings:
        match = SYSTEM_PATH.match(string)
        if match:
            name = match.group(1) or match.group(2)
            found.add("libfaketime" if name.startswith("libfaketime") else name)
    return found


def python_calls(path):
    """(programs run as subprocesses with a literal name, modules imported, absolute paths)."""
    tree = ast.parse(read(path), path)
    lists = {}  # name -> every list or tuple literal assigned to it
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and isinstance(node.value, (ast.List, ast.Tuple)):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    lists.setdefault(target.id, []).append(node.value)
    programs, modules, strings = set(), set(), set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and getattr(node.func, "attr", None) in SUBPROCESS_CALLS and node.args:
            argv = node.args[0]
            candidates = lists.get(argv.id, []) if isinstance(argv, ast.Name) else [argv]
            for candidate in candidates:
                if isinstance(candidate, (ast.List, ast.Tuple)) and candidate.elts and \
                        isinstance(candidate.elts[0], ast.Constant) and isinstance(candidate.elts[0].value, str):
                    programs.add(os.path.basename(candidate.elts[0].value))
        elif isinstance(node, ast.Import):
            modules.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            modules.add(node.module.split(".")[0])
        elif isinstance(node, ast.Constant) and isinstance(node.value, str):
            strings.add(node.value)
    return programs, modules, system_paths(strings)


def c_calls(text):
    """Programs a C or C++ test starts: the first word of its string literals that run as commands
    (posix_spawnp's file, the command lines given to popen or system through a helper)."""
    found = set(re.findall(r'posix_spawnp?\([^,]*,\s*"([^"]+)"', text))
    found.update(re.findall(r'(?:popen|system|commandOutput)\(\s*"([\w.+-]+)[ "]', text))
    found.update(system_paths(re.findall(r'"([^"\s]+)"', text)))
    return found


def javascript_calls(text):
    """(programs node starts with a literal name, modules required, absolute paths)."""
    programs = set(re.findall(r"\b(?:execFileSync|execFile|spawn|spawnSync|execSync)\(\s*['\"]([^'\"\s]+)", text))
    # A module inside a package ('selenium-webdriver/http') is its package's.
    modules = {re.match(r"(?:@[^/]+/)?[^/]+", m).group(0)
               for m in re.findall(r"require\(\s*['\"]([^'\"./][^'\"]*)['\"]\s*\)", text)}
    return programs, modules, system_paths(re.findall(r"['\"]([^'\"\s]+)['\"]", text))


def calls():
    """Every program, library or module used, with the files that use it: name -> {file}."""
    used = {}

    def add(names, path):
        for name in names:
            used.setdefault(name, set()).add(os.path.relpath(path, REPO))

    # The set-up scripts hold the lists themselves: every name in them would count as a call.
    scripts = [path for path in files_under("tools", ".sh") if not os.path.basename(path).startswith("setup-")]
    scripts.append(os.path.join(REPO, ".ci", "run"))
    cmake_files = [os.path.join(REPO, "CMakeLists.txt"), *files_under("cmake", ".cmake"),
                   *files_under("src", "CMakeLists.txt"), *files_under("tools", "CMakeLists.txt"),
                   *files_under("tests", "CMakeLists.txt"), *files_under("bench", "CMakeLists.txt")]
    for path in scripts + cmake_files:
        text = without_comments(read(path))
        add(named_programs(text), path)
        add(system_paths(re.findall(r"/[^\s\"';)]+", text)), path)
        add(re.findall(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([\w.+-]+)", text), path)
    for path in files_under("tests", ".py"):
        programs, modules, paths = python_calls(path)
        own_modules = {os.path.splitext(os.path.basename(p))[0] for p in files_under("tests", ".py")}
        add(programs | paths, path)
        add({m for m in modules if m not in sys.stdlib_module_names and m not in own_modules}, path)
    for path in files_under("tests", ".cpp", ".h", ".c"):
        add(c_calls(without_comments(read(path), "//")), path)
    for path in files_under("tests", ".js"):
        programs, modules, paths = javascript_calls(without_comments(read(path), "//"))
        add(programs | paths, path)
        add({"npm:" + m for m in modules if not m.startswith("node:")}, path)
    return used


def installed_lists():
    """Release -> the packages the test command's set-up installs there (a dry run each)."""
    found = {}
    for release, os_release, sources in (("Debian 12", BOOKWORM_OS, BOOKWORM_DEB822),
                                         ("Debian 13", TRIXIE_OS, TRIXIE_DEB822)):
        with tempfile.TemporaryDirectory() as root:
            lay_out(root, {"etc/os-release": os_release, "etc/apt/sources.list.d/debian.sources": sources})
            debian = run_setup(root, ("--tests",))
            web = run_setup(root, (), script=SETUP_WEB)
        for result in (debian, web):
            assert result.returncode == 0, result.stderr
        packages = listed(debian.stdout, "setup: would install ") | listed(web.stdout, "setup-web: would install ")
        found[release] = {package.split("/")[0] for package in packages}
    return found


def npm_packages():
    """The npm packages setup-web.sh installs (npm ci of tests/web's lock file)."""
    import json
    with open(os.path.join(REPO, "tests", "web", "package.json")) as f:
        manifest = json.load(f)
    return set(manifest.get("dependencies", {})) | set(manifest.get("devDependencies", {}))


def missing_packages(used, lists, npm):
    """Problems, one line each: what is used but not known, or known but not installed."""
    problems = []
    for name, where in sorted(used.items()):
        users = ", ".join(sorted(where))
        if name.startswith("npm:"):
            if name[4:] not in npm:
                problems.append(f"{name[4:]}: required by {users}, not in tests/web/package.json")
            continue
        if name in OWN:
            continue
        needed = PROGRAMS.get(name)
        if needed is None:
            problems.append(f"{name}: called by {users}, not in this test's table: add it with its package")
            continue
        for package in (needed,) if isinstance(needed, str) else needed:
            if not package.startswith("base:"):
                problems.extend(f"{name}: called by {users}, but {package} is not installed on {release}"
                                for release, packages in sorted(lists.items()) if package not in packages)
    return problems


class SetupLists(unittest.TestCase):
    def test_everything_the_tests_call_is_installed(self):
        used = calls()
        # The reading itself: the tests' own callers of these are found, or it reads nothing.
        for name, user in (("xdotool", "tests/support/xvfb.py"), ("pactl", "tests/audio/music_pulse_test.cpp"),
                           ("Xvfb", "tests/support/xvfb.py"), ("libfaketime", "tests/downloads/test_linux_download.py"),
                           ("wineserver", "tests/downloads/wine.py"), ("Xlib", "tests/support/frames.py"),
                           ("chromium", "tests/web/support/browsers.js"), ("npm:puppeteer-core", "tests/web/support/browsers.js"),
                           ("WebKitWebDriver", "tests/web/support/browsers.js"), ("npm:selenium-webdriver", "tests/web/support/browsers.js"),
                           ("sox", "cmake/Resources.cmake"), ("glad", "cmake/ThirdParty.cmake")):
            self.assertIn(user, used.get(name, set()), name)
        problems = missing_packages(used, installed_lists(), npm_packages())
        self.assertEqual(problems, [], "\n".join(problems))

    def test_catches_what_is_missing(self):
        lists = {"Debian 12": {"xdotool", "pulseaudio-utils"}, "Debian 13": {"pulseaudio-utils"}}
        used = {"xdotool": {"a.py"}, "parecord": {"b.cpp"}, "weston": {"c.py"}, "frobnicate": {"d.py"},
                "git": {"e.sh"}, "tessaloom": {"f.py"}, "npm:pngjs": {"g.js"}, "npm:leftpad": {"h.js"}}
        self.assertEqual(missing_packages(used, lists, {"pngjs"}), [
            "frobnicate: called by d.py, not in this test's table: add it with its package",
            "leftpad: required by h.js, not in tests/web/package.json",
            "weston: called by c.py, but weston is not installed on Debian 12",
            "weston: called by c.py, but weston is not installed on Debian 13",
            "xdotool: called by a.py, but xdotool is not installed on Debian 13",
        ])

    def test_reads_calls_from_code_not_prose(self):
        text = without_comments("# xdotool in a comment\nsox in.wav -n  # then valgrind\n")
        self.assertEqual(named_programs(text), {"sox"})
        self.assertEqual(named_programs("build/glfw-static/lib/libwine.a tools/make-runtime-root.sh"), set())
        self.assertEqual(c_calls('posix_spawnp(&pid, "parecord", a); commandOutput("pactl list")'),
                         {"parecord", "pactl"})
        self.assertEqual(javascript_calls("execFileSync('weston', []); require('pngjs'); '/usr/bin/chromium'"),
                         ({"weston"}, {"pngjs"}, {"chromium"}))
        self.assertEqual(javascript_calls("require('selenium-webdriver/http'); require('@scope/tool/part')")[1],
                         {"selenium-webdriver", "@scope/tool"})
        with tempfile.NamedTemporaryFile("w", suffix=".py") as f:
            f.write('import subprocess, Xlib\ncommand = ["stress-ng", "--cpu", "2"]\nsubprocess.Popen(command)\n'
                    'subprocess.run(["/usr/bin/weston", "--help"])\nprobe = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"\n')
            f.flush()
            self.assertEqual(python_calls(f.name), ({"stress-ng", "weston"}, {"subprocess", "Xlib"},
                                                    {"weston", "libfaketime"}))


if __name__ == "__main__":
    unittest.main()
