"""Runs one registered test file's command and fails it when the file ran no case: CTest wraps
every Python and Node test with this, since a file that runs nothing passes by its exit code
alone (a Python file without unittest.main() ends with 0 in a twentieth of a second).

    runs_cases.py PROGRAM ARGUMENT...

The command's output is passed through as it comes, both streams on standard output. A case ran
when unittest's summary ("Ran N tests", less the skipped ones) or node --test's TAP summary
(what it writes to a pipe: "# pass N", "# fail N") says one did; node reports a file that holds
no test as a passing test named after the file's path, which is no case. The command's own failure is its exit code; a
command that ends with 0 having run no case (or unittest's own status for that, 5 from Python
3.12 on) ends with 1 and says so on standard error."""

import os
import re
import signal
import subprocess
import sys

UNITTEST_RAN = re.compile(r"^Ran (\d+) tests? in ", re.M)
UNITTEST_SKIPPED = re.compile(r"^(?:OK|FAILED) \(.*\bskipped=(\d+)", re.M)
NODE_COUNT = re.compile(r"^# (?:pass|fail|cancelled) (\d+)$", re.M)
NODE_TOP_LEVEL = re.compile(r"^(?:not )?ok \d+ - (.*?)(?: # .*)?$", re.M)


def cases_run(output, files=()):
    """The cases the output's summaries say ran (skipped ones left out), unittest's and node's
    added since one command may hold both, and the node files among `files` (absolute paths of
    the command's files) that ran none: node reports each such file as a test of its name."""
    empty = sorted({name for name in NODE_TOP_LEVEL.findall(output) if name in files})
    ran = sum(int(n) for n in UNITTEST_RAN.findall(output))
    ran -= sum(int(n) for n in UNITTEST_SKIPPED.findall(output))
    ran += sum(int(n) for n in NODE_COUNT.findall(output)) - len(empty)
    return ran, empty


def main(command):
    if not command:
        print("usage: runs_cases.py PROGRAM ARGUMENT...", file=sys.stderr)
        return 2
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # CTest ends a test that overruns with SIGTERM or SIGKILL to this process: pass it on.
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, lambda signum, frame: child.send_signal(signum))
    lines = []
    for line in iter(child.stdout.readline, b""):
        sys.stdout.buffer.write(line)
        sys.stdout.flush()
        lines.append(line.decode(errors="replace"))
    status = child.wait()
    output = "".join(lines)
    files = {os.path.abspath(a) for a in command[1:] if os.path.isfile(a)}
    ran, empty = cases_run(output, files)
    # From Python 3.12 on (Debian 13's) unittest itself ends with 5 when it ran no case.
    unittest_ran_none = UNITTEST_RAN.search(output) is not None and ran < 1
    if status != 0 and not unittest_ran_none:
        return status if status > 0 else 128 - status
    if ran < 1 or empty:
        print(f"runs_cases: {' '.join(command)} ended with {status} having run no test case"
              + "".join(f"\nruns_cases: {name} holds no test" for name in empty), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
