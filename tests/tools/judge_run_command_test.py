"""The run-command judge of the fresh-root check (tools/judge-run-command.sh), run on the test X
server against fake run commands (fake_run_command.py) that fail it each in one way, and one
that passes: a lenient judge would let a run command through that a viewer could not use."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGE = os.path.join(HERE, "..", "..", "tools", "judge-run-command.sh")
FAKE = [sys.executable, os.path.join(HERE, "fake_run_command.py")]

RIGHT = FAKE + ["Tessaloom", "1920x1080", "0"]
# Set-up commands run a second time, against a state that prints a file's content.
UNCHANGED = ["true"]
CHATTY = ["echo", "installing"]
CHANGING = ["sh", "-c", 'echo changed >>"$STATE_FILE"']
FAILING = ["false"]

CASES = [
    # name, run command, set-up, whether it passes, what the judge must say
    ("the right run command, set-up run again changing nothing", RIGHT, UNCHANGED, True,
     "second set-up run: nothing changed"),
    ("the right run command, no set-up given", RIGHT, None, True, "Escape: exit 0"),
    ("never a window", FAKE + ["none"], None, False, "no window from the run command after 3 s"),
    ("ends at once with no window", ["true"], None, False, "the run command ended with no window"),
    ("a window of another name", FAKE + ["Other", "1920x1080", "0"], None, False,
     "no window from the run command after 3 s"),
    ("the wrong size", FAKE + ["Tessaloom", "1280x720", "0"], None, False,
     "the window is 1280x720, not 1920x1080"),
    ("the wrong size, slow to stop", FAKE + ["Tessaloom", "1280x720", "0", "slow"], None, False,
     "the window is 1280x720, not 1920x1080"),
    ("the wrong size, deaf to a stop", FAKE + ["Tessaloom", "1280x720", "0", "deaf"], None, False,
     "the window is 1280x720, not 1920x1080"),
    ("one pixel short", FAKE + ["Tessaloom", "1920x1079", "0"], None, False,
     "the window is 1920x1079, not 1920x1080"),
    ("non-zero after Escape", FAKE + ["Tessaloom", "1920x1080", "3"], None, False,
     "the piece ended with 3 after Escape"),
    ("Escape ignored", FAKE + ["Tessaloom", "1920x1080", "ignore"], None, False,
     "a held Escape did not end the piece within 3 s"),
    ("set-up run again prints", RIGHT, CHATTY, False, "did something: installing"),
    ("set-up run again changes the machine", RIGHT, CHANGING, False, "changed the machine"),
    ("set-up run again fails", RIGHT, FAILING, False, "the second set-up run failed"),
]


def judge(log, run, setup=None, state_file=None, options=("--window-within", "3", "--settle", "1",
                                                          "--escape-within", "3")):
    command = ["bash", JUDGE, *options, log, "--", *run]
    if setup is not None:
        command += ["--", *setup, "--", "cat", state_file]
    environment = dict(os.environ, STATE_FILE=state_file or "")
    return subprocess.run(command, env=environment, capture_output=True, text=True, timeout=60)


class RunCommandJudge(unittest.TestCase):
    def test_cases(self):
        for name, run, setup, passes, said in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                state_file = os.path.join(scratch, "state")
                with open(state_file, "w") as f:
                    f.write("packages\n")
                result = judge(os.path.join(scratch, "run.log"), run, setup, state_file)
                report = f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}"
                self.assertEqual(result.returncode, 0 if passes else 1, report)
                self.assertIn(said, result.stdout + result.stderr, report)
                if passes:
                    self.assertIn("window 1920x1080", result.stdout, report)
                    self.assertEqual(result.stderr, "", report)
                # Whatever the run command left is stopped: no window of it stays for the next case.
                windows = subprocess.run(["xdotool", "search", "--name", "^(Tessaloom|Other)$"],
                                         capture_output=True, text=True)
                self.assertEqual(windows.stdout, "", f"a window stayed after the judge\n{report}")

    def test_refuses_arguments_it_cannot_read(self):
        for arguments in ([], ["log"], ["log", "--"], ["log", "run"], ["log", "--", "run", "--", "setup"],
                          ["log", "--", "run", "--", "--", "state"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run(["bash", JUDGE, *arguments], capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("usage: tools/judge-run-command.sh", result.stderr)


if __name__ == "__main__":
    unittest.main()
