"""The tests' two fixtures, on the real ctest: staging (an edited resource is staged again by ctest
alone, before the tests that read it) and the test servers (without them, the tests that need them
are not run and one line says to use tools/with-test-servers.sh). The end-to-end cases configure a
scratch copy of the source tree, so the tree and its build are never edited."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.environ.get("TESSALOOM_BUILD_DIR", "")
CTEST = os.environ.get("TESSALOOM_CTEST", "ctest")
CMAKE = os.path.join(os.path.dirname(CTEST), "cmake") if os.path.dirname(CTEST) else "cmake"
# The gtest programs whose cases load the staged resources (tests/support/scene_fixture.cpp and
# the staged files' own tests).
STAGE_READING_PROGRAMS = {"tessaloom_app_tests", "tessaloom_capture_tests", "tessaloom_resource_tests"}
SERVERS_LINE = "run them under tools/with-test-servers.sh"

# edited resource, what ctest is asked to run (it reads the staged resources, nothing is built)
RESTAGING_CASES = [
    ("shader.fs", ["-R", "^song_hearing$"]),
    ("endcube.vs", ["-L", "song_hearing"]),
]


def registered(build):
    listing = subprocess.run([CTEST, "--show-only=json-v1"], cwd=build, capture_output=True,
                             text=True, check=True, timeout=120)
    return json.loads(listing.stdout)["tests"]


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def no_build_output(folder, names):
    return [n for n in names if n in ("build", "dist", ".git", "node_modules")]


class ScratchBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tessaloom-fixtures.")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.source = os.path.join(cls.folder, "source")
        cls.build = os.path.join(cls.folder, "build")
        shutil.copytree(SOURCE, cls.source, ignore=no_build_output)
        subprocess.run([CMAKE, "-S", cls.source, "-B", cls.build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=ON"], check=True, capture_output=True, timeout=300)
        subprocess.run([CMAKE, "--build", cls.build, "--target", "tessaloom_resources"],
                       check=True, capture_output=True, timeout=600)

    def ctest(self, *arguments, env=None):
        return subprocess.run([CTEST, "--output-on-failure", *arguments], cwd=self.build, env=env,
                              capture_output=True, text=True, timeout=600)

    def test_ctest_alone_stages_an_edited_resource_before_a_test_reads_it(self):
        for name, selection in RESTAGING_CASES:
            with self.subTest(name=name, selection=selection):
                edited = os.path.join(self.source, "resources", name)
                staged = os.path.join(self.build, "stage", "resources", name)
                with open(edited, "a") as source:
                    source.write(f"// edited after staging, then {' '.join(selection)} run\n")
                run = self.ctest(*selection)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                with open(edited, "rb") as source, open(staged, "rb") as copy:
                    self.assertEqual(copy.read(), source.read(), f"{staged} is the stale copy")

    def test_without_the_servers_their_tests_are_not_run_and_one_line_says_why(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PULSE_SERVER")}
        run = self.ctest("-L", "servers", env=environment)
        self.assertNotEqual(run.returncode, 0)
        output = run.stdout + run.stderr
        self.assertEqual(len([line for line in output.splitlines() if SERVERS_LINE in line]), 1, output)
        ran = [t["name"] for t in registered(self.build) if t["name"] != "test_servers"
               and "servers" in properties(t).get("LABELS", [])]
        self.assertIn("app_window", ran)
        for name in ran:
            self.assertRegex(output, rf"{name} \.*\*\*\*Not Run", name)


class Registration(unittest.TestCase):
    """The real build's tests: each that reads the staged folder requires the staging, each that
    drives the piece or a browser on the test servers is labelled servers and requires them."""

    def test_every_reader_of_the_stage_and_user_of_the_servers_requires_its_fixture(self):
        self.assertTrue(BUILD, "TESSALOOM_BUILD_DIR is not set: run this through CTest")
        tests = registered(BUILD)
        names = [t["name"] for t in tests]
        self.assertTrue([n for n in names if "PlaybackThroughSoundServer" in n])
        for test in tests:
            found = properties(test)
            required = found.get("FIXTURES_REQUIRED", [])
            labels = found.get("LABELS", [])
            environment = " ".join(found.get("ENVIRONMENT", []))
            with self.subTest(test=test["name"]):
                program = os.path.basename(test.get("command", [""])[0])
                if "TESSALOOM_STAGE_DIR=" in environment or program in STAGE_READING_PROGRAMS:
                    self.assertIn("staged_resources", required)
                if ("process" in labels or "web" in labels and "browser" in found.get("RESOURCE_LOCK", [])
                        or "PlaybackThroughSoundServer" in test["name"]):
                    self.assertIn("servers", labels)
                if "servers" in labels and test["name"] != "test_servers":
                    self.assertIn("test_servers", required)


if __name__ == "__main__":
    unittest.main()
