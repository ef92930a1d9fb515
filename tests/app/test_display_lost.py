"""The display going away while the piece plays, as a viewer's session loses it: the X server
killed (a logout, a display server restarting, a forwarded X connection dropped), the piece's
window destroyed by another client, the Wayland compositor killed. Whatever the sound device is
doing then (playing, its server hung so that the device watch waits on a new device, its server
gone so that the watch tries again and again), the piece ends with an exit code, never a signal
(so no core dump), within a few seconds, its standard error holding the window system's own
lines and the piece's. Each case has an X server, and a sound server, of its own.

The piece runs with a stand-in for a slow clean-up at exit (tests/app/reads_at_exit.c), which
tells on standard error of a song read meanwhile: the song's device must be released before the
process's clean-up runs, so that nothing of the clean-up touches what a device thread reads."""

import os
import re
import subprocess
import sys
import time
import unittest

import frames
import piece
import sound_server
import weston
import xvfb

FAULT_LINE = "Playback device stopped responding.\n"
# Xlib's I/O error handler, before it calls exit(1), its lines ending in CR LF (read here as text):
# the server's end of the connection closed, or reset when it still held requests of the piece's.
X_CONNECTION_LOST = (r"(X connection to :\d+ broken \(explicit kill or server shutdown\)\.\n"
                     r"|XIO:  fatal IO error \d+ \([^)\n]*\) on X server \":\d+\"\n"
                     r"      after \d+ requests \(\d+ known processed\) with \d+ events remaining\.\n)")
# Xlib's protocol error handler, before it calls exit(1): the request that met the destroyed
# window, and its details on indented lines.
X_BAD_WINDOW = r"X Error of failed request:  Bad(Drawable|Window) \([^)\n]*\)\n(  [^\n]*\n)+"
ENDS_WITHIN = 5.0  # seconds from the display's loss to the piece's end: a hang, not a speed
READS_AT_EXIT = os.environ.get("TESSALOOM_READS_AT_EXIT", "")

BROKEN = "X connection to :7 broken (explicit kill or server shutdown).\n"
TERMINATE = "terminate called without an active exception\n"


def holds_only(pattern, text):
    """Whether `text` is lines of `pattern` and nothing else."""
    return re.fullmatch(pattern, text) is not None


class ErrorPatternTest(unittest.TestCase):
    """The patterns of standard error against the texts they must tell apart."""

    def test_the_window_systems_lines_pass_and_nothing_else(self):
        bad_drawable = ("X Error of failed request:  BadDrawable (invalid Pixmap or Window parameter)\n"
                        "  Major opcode of failed request:  130 (MIT-SHM)\n"
                        "  Serial number of failed request:  463\n")
        reset = ('XIO:  fatal IO error 104 (Connection reset by peer) on X server ":7"\n'
                 "      after 318 requests (318 known processed) with 0 events remaining.\n")
        cases = (
            (X_CONNECTION_LOST, BROKEN, True),
            (X_CONNECTION_LOST, reset, True),
            (X_CONNECTION_LOST, BROKEN + TERMINATE, False),
            (X_CONNECTION_LOST, reset.splitlines(keepends=True)[0], False),
            (X_CONNECTION_LOST, "", False),
            (re.escape(FAULT_LINE) + X_CONNECTION_LOST, FAULT_LINE + BROKEN, True),
            (re.escape(FAULT_LINE) + X_CONNECTION_LOST, BROKEN, False),
            (X_BAD_WINDOW, bad_drawable, True),
            (X_BAD_WINDOW, bad_drawable + TERMINATE, False),
            (X_BAD_WINDOW, bad_drawable.splitlines(keepends=True)[0], False),
            ("", "", True),
            (re.escape(FAULT_LINE), FAULT_LINE, True),
            ("", "a file read during the clean-up at exit\n", False),
        )
        for pattern, text, expected in cases:
            with self.subTest(text=text, pattern=pattern):
                self.assertEqual(holds_only(pattern, text), expected)


class DisplayLostTest(unittest.TestCase):
    # (display fault, sound fault, exit status, standard error as a pattern of whole lines)
    CASES = (
        ("X server killed", None, 1, X_CONNECTION_LOST),
        ("X server killed", "sound server hung", 1, re.escape(FAULT_LINE) + X_CONNECTION_LOST),
        ("X server killed", "sound server killed", 1, re.escape(FAULT_LINE) + X_CONNECTION_LOST),
        ("window destroyed", None, 1, X_BAD_WINDOW),
        ("window destroyed", "sound server hung", 1, re.escape(FAULT_LINE) + X_BAD_WINDOW),
        ("compositor killed", None, 0, ""),
        ("compositor killed", "sound server hung", 0, re.escape(FAULT_LINE)),
    )

    def setUp(self):
        self.assertTrue(os.path.isfile(READS_AT_EXIT), "TESSALOOM_READS_AT_EXIT names no stand-in library")

    def test_the_display_lost_mid_piece_ends_it_with_a_code(self):
        for display_fault, sound_fault, status, error_pattern in self.CASES:
            with self.subTest(display=display_fault, sound=sound_fault):
                cleanups = sound_server.Cleanups()  # each case's servers and folder go with it
                try:
                    self.check(cleanups, display_fault, sound_fault, status, error_pattern)
                finally:
                    cleanups.run()

    def check(self, cleanups, display_fault, sound_fault, status, error_pattern):
        server = sound_server.SoundServer(cleanups)
        folder = piece.scratch_folder(cleanups)
        with xvfb.XServer(1920, 1080) as x_server:
            if display_fault == "compositor killed":
                with weston.Weston(x_server) as desktop:
                    bare = desktop.output_rgb()
                    with piece.Piece(folder, env={**server.env, **desktop.client_environment()},
                                     unset=("DISPLAY",), preload=(READS_AT_EXIT,)) as run:
                        self.assertTrue(desktop.wait_for_change(bare, process=run.process),
                                        "the piece's window never appeared\n" + run.output())
                        self.break_sound(cleanups, server, run, sound_fault)
                        lost = time.monotonic()
                        desktop.process.kill()
                        ended = self.wait_for_end(run, lost)
            else:
                screen = x_server.screen
                with piece.Piece(folder, env={**server.env, "DISPLAY": x_server.name},
                                 preload=(READS_AT_EXIT,)) as run:
                    window = screen.find_window(process=run.process)
                    self.assertIsNotNone(window, run.output())
                    self.assertTrue(frames.wait_for_frame(screen, run.process), run.output())
                    self.break_sound(cleanups, server, run, sound_fault)
                    lost = time.monotonic()
                    if display_fault == "window destroyed":
                        window.destroy()
                        screen.display.flush()
                    else:
                        x_server.kill()
                    ended = self.wait_for_end(run, lost)
        print(f"{display_fault}, {sound_fault or 'playing'}: status {run.process.returncode} "
              f"{ended:.3f} s after", file=sys.stderr, flush=True)
        self.assertEqual(run.process.returncode, status, run.output())
        self.assertEqual(run.stdout(), "")
        self.assertTrue(holds_only(error_pattern, run.stderr()), run.output())

    def break_sound(self, cleanups, server, run, fault):
        """The song playing on `server`, then `fault` done to the server and seen by the piece,
        which has then left its device and tries to open a new one."""
        deadline = time.monotonic() + 10
        while not server.streams() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(server.streams(), "the song never reached the sound server\n" + run.output())
        time.sleep(1.0)  # well into the song
        if fault is None:
            return
        if fault == "sound server hung":
            server.stop()
            cleanups.addCleanup(server.resume)
        else:
            server.kill()
        deadline = time.monotonic() + 10
        while FAULT_LINE not in run.stderr() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(FAULT_LINE, run.stderr(), "the piece never saw its sound server go")
        time.sleep(0.5)  # into the attempts at a new device

    def wait_for_end(self, run, lost):
        """Seconds from `lost` to the piece's end; fails if it has not ended within ENDS_WITHIN."""
        try:
            run.process.wait(timeout=ENDS_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail(f"the piece did not end within {ENDS_WITHIN} s of the display's loss\n{run.output()}")
        return time.monotonic() - lost


if __name__ == "__main__":
    unittest.main()
