"""One short run of the piece under Valgrind's memcheck: start-up with every resource, frames,
the song on the sink and a close request. No memory error and no leak may remain once the
system libraries' own (sanitizers/valgrind.supp) are set aside."""

import os
import re
import subprocess
import unittest

import frames
import piece
import xvfb

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sanitizers", "valgrind.supp")


class MemcheckTest(unittest.TestCase):
    def test_a_short_run_has_no_memory_error(self):
        folder = piece.scratch_folder(self)
        log = os.path.join(folder, "memcheck.txt")
        screen = xvfb.Screen()
        self.addCleanup(screen.close)
        # Libraries that Mesa unloads at exit keep their names in the stacks, so the suppressions
        # can name them.
        command = ["valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite",
                   "--keep-debuginfo=yes", "--num-callers=40", "--gen-suppressions=all",
                   f"--suppressions={SUPPRESSIONS}", f"--log-file={log}", piece.BINARY]
        with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
                open(os.path.join(folder, "stderr.txt"), "wb") as err:
            process = subprocess.Popen(command, cwd=folder, stdout=out, stderr=err,
                                       stdin=subprocess.DEVNULL)
        def log_text():
            with open(log) as f:
                return f.read()

        try:
            window = screen.find_window(timeout=240, process=process)
            self.assertIsNotNone(window, log_text())
            self.assertTrue(frames.wait_for_frame(screen, process, timeout=240), log_text())
            screen.request_close(window)
            status = process.wait(timeout=240)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        text = log_text()
        summary = re.search(r"ERROR SUMMARY: (\d+) errors from \d+ contexts \(suppressed: (\d+) from (\d+)\)", text)
        self.assertIsNotNone(summary, text)
        piece.report(f"memcheck: status {status}, {summary.group(1)} errors, "
                     f"{summary.group(2)} suppressed from {summary.group(3)} contexts")
        self.assertEqual(summary.group(1), "0", text)
        self.assertEqual(status, 0, text)


if __name__ == "__main__":
    unittest.main()
