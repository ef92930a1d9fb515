"""What the tests' Wayland compositors share (weston.py, mutter.py, sway.py): one server process,
its log in a runtime folder of its own, which is the session's XDG_RUNTIME_DIR for the piece; a
context manager whose close() stops the process and removes that folder."""

import shutil
import signal
import subprocess
import time


class Compositor:
    """A subclass sets self.runtime and self.log_path, calls _start(), then _wait_until() with
    what makes it ready, and sets self.socket (its WAYLAND_DISPLAY) before clients come."""

    NAME = "the compositor"

    def _start(self, command, environment, **options):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, env=environment, stdout=log, stderr=log,
                                            stdin=subprocess.DEVNULL, **options)

    def _wait_until(self, ready, timeout=30.0):
        """Until ready() is true; fails with the log if the process ends or timeout seconds pass."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.NAME} ended with {self.process.returncode}:\n{self.log()}")
            if ready():
                return
            time.sleep(0.05)
        raise RuntimeError(f"{self.NAME} was not ready within {timeout:.0f} s:\n{self.log()}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def client_environment(self):
        """What a Wayland session gives its programs; DISPLAY must be left out by the caller."""
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime, "XDG_SESSION_TYPE": "wayland"}

    def wait_for_change(self, picture, process, timeout=60.0):
        """Whether the output (self.output_rgb()) shows something other than `picture` within
        timeout seconds, while process runs."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            if self.output_rgb() != picture:
                return True
            time.sleep(0.1)
        return False

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def _signal(self, number):
        self.process.send_signal(number)

    def close(self):
        if getattr(self, "process", None) is not None and self.process.poll() is None:
            self._signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._signal(signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)
