"""What tools/release.sh leaves in dist/: the four downloads named after the project's version and
their checksums, each archive one top folder named like it holding the files its viewer needs and
nothing from the build tree or the tests, the video at 1080p60 with the song, and a second run
with nothing changed rewriting nothing."""

import hashlib
import json
import os
import stat
import subprocess
import tarfile
import unittest
import zipfile

DIST = os.environ.get("TESSALOOM_DIST", "")
VERSION = os.environ.get("TESSALOOM_VERSION", "")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RESOURCES = {f"resources/{name}" for name in (
    "shader.vs", "shader.fs", "endcube.vs", "endcube.fs",
    "marble.jpg", "awesomeface.png", "container.jpg", "song-150bpm.wav")}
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
            path = os.path.join(DIST, f"tessaloom-{VERSION}-{kind}")
            top = os.path.basename(path).rsplit(".tar.gz", 1)[0].rsplit(".zip", 1)[0]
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
