"""Every Python and Node test registered with CTest runs through the check that it ran a case
(tests/support/runs_cases.py): reads the commands this build registered (ctest --show-only), so a
test added without the check fails here."""

import json
import os
import subprocess
import unittest

BUILD = os.environ.get("TESSALOOM_BUILD_DIR", "")
CTEST = os.environ.get("TESSALOOM_CTEST", "ctest")


def unchecked(tests):
    """The names of the tests among `tests` (ctest's json-v1 "tests") whose command starts Python
    or Node other than through runs_cases.py."""
    found = []
    for test in tests:
        command = test.get("command", [])
        program = os.path.basename(command[0]) if command else ""
        if program.startswith("python") or program == "node" or program.startswith("node"):
            if len(command) < 3 or os.path.basename(command[1]) != "runs_cases.py":
                found.append(test["name"])
    return found


class RegisteredTestsTest(unittest.TestCase):
    def test_every_python_and_node_test_runs_through_the_check(self):
        self.assertTrue(BUILD, "TESSALOOM_BUILD_DIR is not set: run this through CTest")
        listing = subprocess.run([CTEST, "--show-only=json-v1"], cwd=BUILD, capture_output=True,
                                 text=True, check=True, timeout=120)
        tests = json.loads(listing.stdout)["tests"]
        wrapped = [t["name"] for t in tests if t["name"] not in unchecked(tests)
                   and os.path.basename(t.get("command", [""])[0]).startswith(("python", "node"))]
        self.assertIn("song_hearing", wrapped)
        self.assertIn("web_sound_chromium", wrapped)
        self.assertEqual(unchecked(tests), [])

    def test_a_command_is_unchecked_when_it_starts_python_or_node_itself(self):
        tests = [
            {"name": "wrapped", "command": ["/usr/bin/python3", "/x/runs_cases.py", "/usr/bin/node", "--test", "a.test.js"]},
            {"name": "python", "command": ["/usr/bin/python3", "/x/test_a.py", "-v"]},
            {"name": "node", "command": ["/usr/bin/node", "--test", "a.test.js"]},
            {"name": "gtest", "command": ["/build/tests/tessaloom_math_tests", "--gtest_filter=A.B"]},
        ]
        self.assertEqual(unchecked(tests), ["python", "node"])


if __name__ == "__main__":
    unittest.main()
