"""What tools/release.sh leaves in dist/: the four downloads named after the project's version and
their checksums, each archive one top folder named like it holding the files its viewer needs and
nothing from the build tree or the tests, its members in name order and its bytes those of its
files alone, the Windows program a console program with a README.txt for Windows, the video at
1080p60 with the song, and a second run with nothing changed rewriting nothing."""

import hashlib
import json
import os
import shutil
import stat
import struct
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

import resources

DIST = os.environ.get("TESSALOOM_DIST", "")
VERSION = os.environ.get("TESSALOOM_VERSION", "")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RESOURCES = {f"resources/{name}" for name in resources.RESOURCES}
# Per archive: the files inside its top folder (folders not listed) and those that must run.
CONTENTS = {
    "linux-x86_64.tar.gz": ({"tessaloom", "tessaloom.sh", "README.txt"} | RESOURCES,
                            {"tessaloom", "tessaloom.sh"}),
    "windows-x86_64.zip": ({"tessaloom.exe", "README.txt"} | RESOURCES, set()),
    "web.zip": ({"index.html", "index.js", "index.wasm", "index.data"}, set()),
}
# A path into this checkout (its build tree, its tests) inside a file means the build leaked into
# the download.
LEAK = REPO.encode()


def members(path):
    """(name, is a folder, is executable, content) for every member of a tar.gz or zip; content is
    None for anything but a file or a folder (a link, a device)."""
    if path.endswith(".tar.gz"):
        with tarfile.open(path) as archive:
            for item in archive.getmembers():
                data = archive.extractfile(item).read() if item.isfile() else b"" if item.isdir() else None
                yield item.name, item.isdir(), item.isfile() and bool(item.mode & stat.S_IXUSR), data
    else:
        with zipfile.ZipFile(path) as archive:
            for item in archive.infolist():
                mode = item.external_attr >> 16
                data = b"" if item.is_dir() else archive.read(item)
                yield item.filename.rstrip("/"), item.is_dir(), bool(mode & stat.S_IXUSR), data


def release_epoch(checkout):
    """The release's time as tools/lib.sh reads it in `checkout`; git is not asked beyond it."""
    environment = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(checkout))
    environment.pop("GIT_DIR", None)
    return subprocess.run(["bash", "-c", ". tools/lib.sh && release_epoch"], cwd=checkout, env=environment,
                          capture_output=True, text=True, check=True).stdout.strip()


def archive_path(kind):
    """dist/'s archive of a kind, and its top folder's name."""
    path = os.path.join(DIST, f"tessaloom-{VERSION}-{kind}")
    return path, os.path.basename(path).rsplit(".tar.gz", 1)[0].rsplit(".zip", 1)[0]


def windows_file(name):
    path, top = archive_path("windows-x86_64.zip")
    with zipfile.ZipFile(path) as archive:
        return archive.read(f"{top}/{name}")


def copy_in_order(source, destination, reverse, other=False):
    """A copy of a folder made one entry at a time in name order or its reverse, so that a folder
    listing gives its entries in another order. `other`: as another user's checkout would have it,
    another owner, new times, and the modes of umask 007 (group-writable, nothing for others)."""
    os.makedirs(destination)
    for name in sorted(os.listdir(source), reverse=reverse):
        source_path, path = os.path.join(source, name), os.path.join(destination, name)
        if os.path.isdir(source_path):
            copy_in_order(source_path, path, reverse, other)
        else:
            shutil.copy2(source_path, path)
        if other:
            os.chown(path, 4321, 4321)
            mode = os.stat(path).st_mode & 0o777
            os.chmod(path, (mode | (mode & 0o700) >> 3) & 0o770)
            os.utime(path)
    if other:
        os.chown(destination, 4321, 4321)
        os.chmod(destination, 0o770)


class ArchivesTest(unittest.TestCase):
    def test_the_downloads_are_named_and_summed(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")
        names = {f"tessaloom-{VERSION}-{kind}" for kind in CONTENTS} | {f"tessaloom-{VERSION}.mp4"}
        self.assertEqual(set(os.listdir(DIST)), names | {"SHA256SUMS"})
        sums = {}
        with open(os.path.join(DIST, "SHA256SUMS")) as f:
            for line in f:
                digest, name = line.split()
                sums[name] = digest
        self.assertEqual(set(sums), names)
        for name, digest in sums.items():
            with open(os.path.join(DIST, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)

    def test_each_archive_is_one_folder_with_what_its_viewer_needs(self):
        for kind, (wanted, executables) in CONTENTS.items():
            path, top = archive_path(kind)
            with self.subTest(kind):
                files, runnable = set(), set()
                for name, is_folder, is_executable, data in members(path):
                    self.assertIsNotNone(data, f"{name}: neither a file nor a folder")
                    self.assertTrue(name == top or name.startswith(top + "/"), name)
                    self.assertNotIn("..", name.split("/"))
                    if is_folder:
                        continue
                    inner = name[len(top) + 1:]
                    files.add(inner)
                    if is_executable:
                        runnable.add(inner)
                    self.assertNotIn(LEAK, data, f"{name} holds a path into the checkout")
                self.assertEqual(files, wanted)
                self.assertLessEqual(executables, runnable)
                print(f"{os.path.basename(path)}: {os.path.getsize(path) / 1e6:.1f} MB, "
                      f"{len(files)} files", flush=True)

    def test_the_same_files_give_the_same_bytes_with_their_members_in_name_order(self):
        # Two copies of each staged folder, made in opposite orders (the second also with another
        # owner, new times and another umask's modes) on a file system that lists a folder in the
        # order it was filled, packed as tools/release.sh packs them with the release's time:
        # each must give the very archive in dist/. A release from another checkout of the same
        # commit is such a copy. So must the first copy packed by a packer in another time zone
        # (New York: zip keeps local times), and packed with the release's time as a copy of the
        # checkout without git reads it (the files' time, which git archive makes the commit's).
        epoch = release_epoch(REPO)
        scratch = tempfile.mkdtemp(prefix="tessaloom-repack-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        without_git = os.path.join(scratch, "checkout without git")
        os.makedirs(without_git)
        # As git archive gives it: CMakeLists.txt with the commit's time, which is the release's time
        # here (no git is needed for that: a fresh system's copy of the checkout has none), with this
        # checkout's lib.sh.
        shutil.copy(os.path.join(REPO, "CMakeLists.txt"), without_git)
        os.utime(os.path.join(without_git, "CMakeLists.txt"), (int(epoch), int(epoch)))
        os.makedirs(os.path.join(without_git, "tools"))
        shutil.copy(os.path.join(REPO, "tools", "lib.sh"), os.path.join(without_git, "tools"))
        epoch_without_git = release_epoch(without_git)
        zone = "America/New_York"
        offset = subprocess.run(["date", "-d", f"@{epoch}", "+%z"], env=dict(os.environ, TZ=zone),
                                capture_output=True, text=True, check=True).stdout.strip()
        self.assertIn(offset, ("-0500", "-0400"), f"{zone} is not a time zone here (tzdata)")
        packings = [  # how, copied in reverse order as another user's, the packer's time zone, the time
            ("in name order", False, False, "UTC", epoch),
            ("in reverse order, as another user's", True, True, "UTC", epoch),
            (f"in name order, in {zone}'s time zone", False, False, zone, epoch),
            ("in name order, with the time of a checkout without git", False, False, "UTC", epoch_without_git),
        ]
        for kind in CONTENTS:
            path, top = archive_path(kind)
            with self.subTest(kind):
                names = [name for name, *_ in members(path)]
                self.assertEqual(names, sorted(names, key=lambda name: name.split("/")))
                with open(path, "rb") as f:
                    released = f.read()
                for way, reverse, other, time_zone, time in packings:
                    copy = os.path.join(scratch, way, top)
                    copy_in_order(os.path.join(REPO, "build", "downloads", top), copy, reverse, other)
                    repacked = os.path.join(scratch, f"{way}.{kind}")
                    subprocess.run(["bash", os.path.join(REPO, "tools", "pack-archive.sh"), kind.split(".", 1)[1],
                                    copy, repacked, time], env=dict(os.environ, TZ=time_zone), check=True)
                    with open(repacked, "rb") as f:
                        self.assertTrue(f.read() == released, f"packed {way}, {kind} is not the release's")

    def test_the_windows_program_is_a_console_program(self):
        # Started from a terminal on Windows, only a console program's lines show there.
        exe = windows_file("tessaloom.exe")
        header = struct.unpack_from("<I", exe, 0x3C)[0]
        self.assertEqual(exe[header:header + 4], b"PE\0\0")
        optional = header + 24
        magic, subsystem = struct.unpack_from("<H", exe, optional)[0], struct.unpack_from("<H", exe, optional + 68)[0]
        self.assertEqual(magic, 0x20B, "not a 64-bit (PE32+) program")
        self.assertEqual(subsystem, 3, "not a console program (IMAGE_SUBSYSTEM_WINDOWS_CUI); 2 is a GUI program")

    def test_the_windows_readme_ends_each_line_in_cr_lf(self):
        # Notepad before Windows 10's of 2018 shows a file without CR as one long line.
        readme = windows_file("README.txt")
        self.assertTrue(readme.endswith(b"\r\n"))
        lines = readme[:-2].split(b"\r\n")
        self.assertGreater(len(lines), 5)
        bare = [n + 1 for n, line in enumerate(lines) if b"\n" in line or b"\r" in line]
        self.assertEqual(bare, [], "lines with a bare LF or CR")

    def test_the_video_is_1080p60_with_the_song(self):
        video = os.path.join(DIST, f"tessaloom-{VERSION}.mp4")
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", video],
                               check=True, capture_output=True, text=True)
        streams = {s["codec_type"]: s for s in json.loads(probe.stdout)["streams"]}
        self.assertEqual((streams["video"]["width"], streams["video"]["height"]), (1920, 1080))
        self.assertEqual(streams["video"]["r_frame_rate"], "60/1")
        self.assertEqual(int(streams["audio"]["sample_rate"]), 44100)
        self.assertGreater(float(streams["audio"]["duration"]), 1.0)

    def test_a_second_release_rewrites_nothing(self):
        # The same video length as the run that made dist/, so that only a change would show.
        with open(os.path.join(REPO, "build", "downloads", "video-length")) as f:
            length = f.read().strip()
        before = {name: os.stat(os.path.join(DIST, name)).st_mtime_ns for name in os.listdir(DIST)}
        command = ["bash", "tools/release.sh"] + ([] if length == "song" else ["--video-seconds", length])
        result = subprocess.run(command, cwd=REPO, capture_output=True, text=True, timeout=1200)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        self.assertNotIn("release: wrote", result.stdout)
        after = {name: os.stat(os.path.join(DIST, name)).st_mtime_ns for name in os.listdir(DIST)}
        self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
