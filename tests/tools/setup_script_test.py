"""The set-up script's decisions on fake machines: which release it finds, which packages it takes
from where, and which apt source and pin files it writes or removes. Each case lays out a fake
/etc in a scratch folder and runs the script there in its dry mode (apt and dpkg are not run), so
the machine's own apt configuration is never read or touched."""

import itertools
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.environ.get(
    "TESSALOOM_SETUP_SCRIPT",
    os.path.join(os.path.dirname(__file__), "..", "..", "tools", "setup-debian.sh"))
WEB_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "setup-web.sh")

SOURCE = "etc/apt/sources.list.d/tessaloom-trixie.sources"
PIN = "etc/apt/preferences.d/tessaloom-trixie"
MIRROR = "http://archive.invalid/debian/"

BOOKWORM_OS = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n'
TRIXIE_OS = 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n'
BULLSEYE_OS = 'PRETTY_NAME="Debian GNU/Linux 11 (bullseye)"\nID=debian\nVERSION_ID="11"\nVERSION_CODENAME=bullseye\n'
UBUNTU_OS = 'PRETTY_NAME="Ubuntu 24.04 LTS"\nID=ubuntu\nID_LIKE=debian\nVERSION_ID="24.04"\nVERSION_CODENAME=noble\n'

BOOKWORM_DEB822 = (
    f"Types: deb\nURIs: {MIRROR}\nSuites: bookworm bookworm-updates\nComponents: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
    "Types: deb\nURIs: http://security.invalid/debian-security/\nSuites: bookworm-security\n"
    "Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")
BOOKWORM_ONE_LINE = (
    f"deb http://security.invalid/debian-security bookworm-security main\n"
    f"deb {MIRROR} bookworm main contrib\n")
TRIXIE_DEB822 = BOOKWORM_DEB822.replace("bookworm", "trixie")

# What the old script left on a Debian 13 machine: apt refuses every command while it is there.
HALF_WRITTEN_SOURCE = (
    "Types: deb\nURIs: \nSuites: trixie\nComponents: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")
OLD_PIN = "Package: *\nPin: release n=trixie\nPin-Priority: 100\n"

EXPECTED_SOURCE = (
    f"Types: deb\nURIs: {MIRROR}\nSuites: trixie\nComponents: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")
# Exactly these from Debian 13, by a pin of their own; every other trixie package stays below
# Debian 12's, so that their dependencies (and the C library) come from Debian 12.
EXPECTED_PIN = (
    "Package: libglfw3 libglfw3-dev libminiaudio-dev\nPin: release n=trixie\nPin-Priority: 990\n\n"
    "Package: *\nPin: release n=trixie\nPin-Priority: 100\n")
TRIXIE_ONLY = {"libglfw3", "libglfw3-dev", "libminiaudio-dev"}


def case(name, files, exit_code, written=None, packages=None, message=()):
    """files: path under the fake root -> content. written: what SOURCE and PIN must hold after the
    run (None = absent). packages: 'trixie-pinned' or 'own'. message: what a refusal must say."""
    return dict(name=name, files=files, exit_code=exit_code, written=written or {},
                packages=packages, message=message)


PINNED = {SOURCE: EXPECTED_SOURCE, PIN: EXPECTED_PIN}
# An unknown system gets the list to install by hand and where the presets are described.
UNSUPPORTED = ("GLFW 3.4", 'as docs/testing.md shows under "Test builds"')

CASES = [
    case("debian 12, deb822 sources",
         {"etc/os-release": BOOKWORM_OS, "etc/apt/sources.list.d/debian.sources": BOOKWORM_DEB822},
         0, PINNED, "trixie-pinned"),
    case("debian 12, one-line sources.list",
         {"etc/os-release": BOOKWORM_OS, "etc/apt/sources.list": BOOKWORM_ONE_LINE},
         0, PINNED, "trixie-pinned"),
    case("debian 12, one-line list with options in sources.list.d",
         {"etc/os-release": BOOKWORM_OS, "etc/apt/sources.list.d/mirror.list":
          f"deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] {MIRROR} bookworm main\n"},
         0, PINNED, "trixie-pinned"),
    case("debian 12, half-written source from an earlier run is rewritten",
         {"etc/os-release": BOOKWORM_OS, "etc/apt/sources.list.d/debian.sources": BOOKWORM_DEB822,
          SOURCE: HALF_WRITTEN_SOURCE, PIN: OLD_PIN},
         0, PINNED, "trixie-pinned"),
    case("debian 12 with no bookworm source: stops, writes nothing",
         {"etc/os-release": BOOKWORM_OS, "etc/apt/sources.list": f"deb {MIRROR} stable main\n"},
         1, {}, None, ("no bookworm source",)),
    case("debian 13: own sources only",
         {"etc/os-release": TRIXIE_OS, "etc/apt/sources.list.d/debian.sources": TRIXIE_DEB822},
         0, {}, "own"),
    case("debian 13, half-written source and pin from an earlier run are removed",
         {"etc/os-release": TRIXIE_OS, "etc/apt/sources.list.d/debian.sources": TRIXIE_DEB822,
          SOURCE: HALF_WRITTEN_SOURCE, PIN: OLD_PIN},
         0, {}, "own"),
    case("debian testing (no VERSION_ID): own sources only",
         {"etc/os-release": 'PRETTY_NAME="Debian GNU/Linux forky/sid"\nID=debian\nVERSION_CODENAME=forky\n',
          "etc/apt/sources.list": f"deb {MIRROR} testing main\n"},
         0, {}, "own"),
    case("debian 11: not supported, nothing written",
         {"etc/os-release": BULLSEYE_OS, "etc/apt/sources.list": BOOKWORM_ONE_LINE.replace("bookworm", "bullseye")},
         1, {}, None, UNSUPPORTED),
    case("ubuntu: not supported, nothing written",
         {"etc/os-release": UBUNTU_OS, "etc/apt/sources.list": f"deb {MIRROR} noble main\n"},
         1, {}, None, UNSUPPORTED),
    case("no os-release: not supported, nothing written",
         {"etc/apt/sources.list": BOOKWORM_ONE_LINE},
         1, {}, None, UNSUPPORTED),
]


def snapshot(root):
    """Every file under the fake root with its content and modification time."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path) as f:
                found[os.path.relpath(path, root)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


def run_setup(root, args=(), script=SCRIPT):
    env = dict(os.environ, TESSALOOM_SETUP_ROOT=root, TESSALOOM_SETUP_DRY_RUN="1")
    return subprocess.run(["bash", script, *args], env=env, capture_output=True, text=True, timeout=60)


def lay_out(root, files):
    # apt's two folders exist on every Debian, even when empty.
    for folder in ("etc/apt/sources.list.d", "etc/apt/preferences.d"):
        os.makedirs(os.path.join(root, folder))
    for path, content in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(content)


def listed(stdout, prefix):
    """The names on the lines that start with prefix."""
    lines = [line[len(prefix):] for line in stdout.splitlines() if line.startswith(prefix)]
    return set(" ".join(lines).split())


# What the piece needs to build and run, what only the downloads are built with, and what only
# the tests need: the run command must install none of the last two, the release command none of
# the last.
PIECE = {"libminiaudio-dev", "libglfw3-dev", "libstb-dev", "python3-glad", "cmake", "g++",
         "pkg-config", "libgl1-mesa-dri"}
DOWNLOADS_ONLY = {"g++-mingw-w64-x86-64", "libosmesa6", "ffmpeg", "zip", "libx11-dev",
                  "libwayland-dev", "patch", "debootstrap"}
TESTS_ONLY = {"libgtest-dev", "xvfb", "valgrind", "pulseaudio", "sox", "imagemagick", "python3",
              "wine", "weston", "mutter", "sway", "grim", "wtype", "stress-ng",
              "pipewire", "wireplumber"}
# Per argument: the lists it must install and the lists it must not.
MODES = {(): ((), (DOWNLOADS_ONLY, TESTS_ONLY)),
         ("--release",): ((DOWNLOADS_ONLY,), (TESTS_ONLY,)),
         ("--tests",): ((DOWNLOADS_ONLY, TESTS_ONLY), ())}


class SetupScriptDecisions(unittest.TestCase):
    def test_cases(self):
        for c, args in itertools.product(CASES, MODES):
            with self.subTest(c["name"], args=args), tempfile.TemporaryDirectory() as root:
                lay_out(root, c["files"])
                before = snapshot(root)

                result = run_setup(root, args)
                report = f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}"
                self.assertEqual(result.returncode, c["exit_code"], report)
                after = snapshot(root)

                # Our two files hold exactly what the case expects, or are absent; apt would refuse
                # a source with an empty address, so none may ever be left behind.
                for path in (SOURCE, PIN):
                    content = after.get(path, (None,))[0]
                    self.assertEqual(content, c["written"].get(path), f"{path}\n{report}")
                # Nothing else is written, changed or removed.
                others = lambda snap: {p: v for p, v in snap.items() if p not in (SOURCE, PIN)}
                self.assertEqual(others(after), others(before), report)

                if c["exit_code"] != 0:
                    for words in c["message"]:
                        self.assertIn(words, result.stderr)
                    self.assertEqual(after, before, "a refusal must change nothing")
                    self.assertNotIn("would install", result.stdout)
                    continue

                names = listed(result.stdout, "setup: would install ")
                self.assertLessEqual(TRIXIE_ONLY, names, report)
                from_trixie = listed(result.stdout, "setup: pinned to trixie: ")
                self.assertEqual(from_trixie, TRIXIE_ONLY if c["packages"] == "trixie-pinned" else set(),
                                 report)
                self.assertLessEqual(PIECE, names, report)
                wanted, unwanted = MODES[args]
                for group in wanted:
                    self.assertLessEqual(group, names, report)
                for group in unwanted:
                    self.assertEqual(names & group, set(), report)
                # PipeWire's ALSA plugin (which conflicts with PulseAudio) and its PulseAudio server
                # (which would take a desktop's sound over) are unpacked for the tests alone.
                unpacked = listed(result.stdout.replace(" into ", "\n"), "setup: would unpack ")
                self.assertEqual(unpacked, {"pipewire-alsa", "pipewire-pulse"} if args == ("--tests",) else set(), report)
                self.assertEqual(names & unpacked, set(), report)

                # A second run on the machine the first one left changes nothing.
                again = run_setup(root, args)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(snapshot(root), after, again.stdout)
                self.assertNotIn("writing", again.stdout)
                self.assertNotIn("removing", again.stdout)

    def test_unknown_argument_changes_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            lay_out(root, CASES[0]["files"])
            before = snapshot(root)
            result = run_setup(root, ("--test",))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("usage: tools/setup-debian.sh [--release | --tests]", result.stderr)
            self.assertEqual(snapshot(root), before)


class WebSetupDecisions(unittest.TestCase):
    """setup-web.sh's packages per release, in its dry run on a fake machine."""

    def test_packages_per_release(self):
        for os_release, emscripten in ((BOOKWORM_OS, "emscripten/bookworm"), (TRIXIE_OS, "emscripten")):
            with self.subTest(emscripten), tempfile.TemporaryDirectory() as root:
                lay_out(root, {"etc/os-release": os_release})
                before = snapshot(root)
                result = run_setup(root, script=WEB_SCRIPT)
                self.assertEqual(result.returncode, 0, result.stderr)
                # Bookworm's own emscripten by name: trixie's, pinned low, needs a newer libc. No
                # nodejs there carries npm, so Debian's is added.
                self.assertEqual(listed(result.stdout, "setup-web: would install "),
                                 {emscripten, "chromium", "firefox-esr", "sox", "nodejs", "webkit2gtk-driver",
                                  "gstreamer1.0-pulseaudio", "gstreamer1.0-gl", "npm"}, result.stdout)
                self.assertEqual(snapshot(root), before)


if __name__ == "__main__":
    unittest.main()
