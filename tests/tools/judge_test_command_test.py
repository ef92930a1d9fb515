"""The test-command judge of the fresh-root check (tools/judge-test-command.sh), without a root:
stand-in test commands print what tools/test.sh and CTest print and end as asked. A test command
that fails, or prints a preset with a failed test, a preset with no summary, no preset at all or
not every preset asked for, must fail it; the right one must pass and have its summaries shown."""

import os
import shlex
import subprocess
import tempfile
import unittest

JUDGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "judge-test-command.sh")


def preset(name, failed=0, total=3, seconds="12.34"):
    """What tools/test.sh and CTest print for one preset."""
    passed = (total - failed) * 100 // total
    return [f"test.sh: tests of preset {name}", "    Start 1: song_hearing",
            f"{passed}% tests passed, {failed} tests failed out of {total}", "",
            f"Total Test time (real) =  {seconds} sec"]


PRESETS = "release web"
CASES = [
    # name, what the test command prints, its exit status, whether the judge passes it, what it says
    ("every preset passed", preset("release") + preset("web", seconds="5.00"), 0, True,
     "    web      3 of 3 tests passed, 0 failed (5.00 s)"),
    ("the test command fails after its presets passed", preset("release") + preset("web"), 3, False,
     "the test command failed with 3"),
    ("a preset fails and so does the command", preset("release") + preset("web", failed=1), 8, False,
     "the test command failed with 8"),
    ("a preset printed with a failed test, the command ending with 0", preset("release") + preset("web", failed=1),
     0, False, "preset web: 1 of 3 tests failed"),
    ("a preset with no summary", preset("release") + ["test.sh: tests of preset web", "No tests were found!!!"],
     0, False, "preset web printed no summary"),
    ("no preset at all", ["nothing to do"], 0, False, "the test command ran no preset"),
    ("a preset asked for not run", preset("release"), 0, False, "preset web did not run"),
]


def judge(log, lines, status, presets=PRESETS):
    script = "".join(f"printf '%s\\n' {shlex.quote(line)}\n" for line in lines) + f"exit {status}\n"
    options = ["--presets", presets] if presets is not None else []
    return subprocess.run(["bash", JUDGE, *options, log, "--", "bash", "-c", script],
                          capture_output=True, text=True, timeout=60)


class TestCommandJudge(unittest.TestCase):
    def test_cases(self):
        for name, lines, status, passes, said in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                log = os.path.join(scratch, "test.log")
                result = judge(log, lines, status)
                report = f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}"
                self.assertEqual(result.returncode, 0 if passes else 1, report)
                self.assertIn(said, result.stdout + result.stderr, report)
                self.assertIn(f"  exit {status} after ", result.stdout, report)
                with open(log) as f:
                    self.assertEqual(f.read().splitlines(), lines, "the log is not the command's output")
                if passes:
                    self.assertEqual(result.stderr, "", report)
                    self.assertIn("    release  3 of 3 tests passed, 0 failed (12.34 s)", result.stdout, report)

    def test_without_presets_asked_for_any_preset_run_will_do(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = judge(os.path.join(scratch, "test.log"), preset("debug"), 0, presets=None)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_refuses_arguments_it_cannot_read(self):
        for arguments in ([], ["log"], ["log", "--"], ["log", "test"], ["--presets"], ["--presets", "release", "log"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run(["bash", JUDGE, *arguments], capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("usage: tools/judge-test-command.sh", result.stderr)


if __name__ == "__main__":
    unittest.main()
