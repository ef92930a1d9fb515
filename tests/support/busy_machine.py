"""A busy machine, as a build makes one: stress-ng beside the piece, loading the processors,
memory traffic, the disk and thread switching at once. Every test and benchmark of the song on a
busy machine runs beside this one load.

    BusyMachine()    the load, from now until close() (or as a context manager)

As a program, for the browser's test and benchmark:
    busy_machine.py    runs the load until its standard input closes
"""

import shutil
import subprocess
import sys
import tempfile

LOAD = ["stress-ng", "--cpu", "2", "--vm", "2", "--vm-bytes", "256M", "--hdd", "1", "--switch", "2"]


class BusyMachine:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tessaloom-load-")  # stress-ng's disk worker writes here
        self.process = subprocess.Popen(LOAD, cwd=self.folder, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


if __name__ == "__main__":
    with BusyMachine():
        print("busy", flush=True)
        sys.stdin.read()
