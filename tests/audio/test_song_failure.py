"""The real binary with a song it cannot read: one line on standard error, status -2, and the
window library terminated on the way out, which on a desktop gives the monitor back the video mode
the full-screen window switched it to. The test screen is put in a smaller mode first, so the
switch and its undoing can both be seen on the test X server."""

import os
import struct
import time
import unittest

from Xlib.ext import randr

import piece

SONG = os.path.join("resources", "song-150bpm.wav")


def wav_bytes(seconds=2.0, rate=44100, channels=2):
    frames = int(seconds * rate)
    data = bytes(frames * channels * 2)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1,
                         channels, rate, rate * channels * 2, channels * 2, 16, b"data", len(data))
    return header + data


class ScreenMode:
    """The first output's current mode, and a 1280x720 mode added beside the test screen's own."""

    def __init__(self, screen):
        self.display = screen.display
        self.root = screen.root
        resources = randr.get_screen_resources(self.root)
        self.output, self.crtc = resources.outputs[0], resources.crtcs[0]
        self.full_mode = randr.get_crtc_info(self.display, self.crtc, resources.config_timestamp).mode
        self.small_mode = self.root.xrandr_create_mode(
            dict(id=0, width=1280, height=720, dot_clock=74250000, h_sync_start=1390,
                 h_sync_end=1430, h_total=1650, h_skew=0, v_sync_start=725, v_sync_end=730,
                 v_total=750, name_length=len("tessaloom-test-720"), flags=0),
            "tessaloom-test-720").mode
        self.display.xrandr_add_output_mode(self.output, self.small_mode)

    def size(self):
        info = randr.get_crtc_info(self.display, self.crtc, randr.get_screen_resources(self.root).config_timestamp)
        return info.width, info.height

    def wait_for_size(self, size, timeout=15.0):
        """The mode's size once it is `size`, or when the time is up: a full-screen window is mapped
        before its monitor is switched, so a slow machine can show the window in the old mode."""
        deadline = time.monotonic() + timeout
        while self.size() != size and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.size()

    def set(self, mode):
        timestamp = randr.get_screen_resources(self.root).config_timestamp
        self.display.xrandr_set_crtc_config(self.crtc, timestamp, 0, 0, mode, randr.Rotate_0, [self.output])
        self.display.sync()

    def remove(self):
        self.set(self.full_mode)
        self.display.xrandr_delete_output_mode(self.output, self.small_mode)
        self.display.xrandr_destroy_mode(self.small_mode)
        self.display.sync()


class SongFailureTest(unittest.TestCase):
    UNREADABLE = {
        "missing": None,
        "not audio": b"Tessaloom plays a song; this text is not one.\n",
        "empty": b"",
        "WAV cut inside its header": wav_bytes()[:30],
    }

    def setUp(self):
        self.screen = piece.Screen()
        self.addCleanup(self.screen.close)
        self.mode = ScreenMode(self.screen)
        self.addCleanup(self.mode.remove)
        self.mode.set(self.mode.small_mode)

    def run_with_song(self, song):
        folder = piece.scratch_folder(self)
        path = os.path.join(folder, SONG)
        if os.path.exists(path):
            os.remove(path)
        if song is not None:
            with open(path, "wb") as f:
                f.write(song)
        return folder

    def test_a_readable_song_switches_the_mode_and_escape_gives_it_back(self):
        # Without this, an unchanged mode after a failure would prove nothing.
        folder = self.run_with_song(wav_bytes(seconds=30.0))
        with piece.Piece(folder) as run:
            self.assertIsNotNone(self.screen.find_window(process=run.process), run.stdout() + run.stderr())
            self.assertEqual(self.mode.wait_for_size((1920, 1080)), (1920, 1080))
            self.screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0)
        self.assertEqual(self.mode.size(), (1280, 720))
        self.assertEqual(run.stderr(), "")

    def test_unreadable_song_prints_the_path_returns_minus_two_and_gives_the_mode_back(self):
        for name, song in self.UNREADABLE.items():
            with self.subTest(name):
                folder = self.run_with_song(song)
                with piece.Piece(folder) as run:
                    self.assertEqual(run.wait(), 254)  # main's -2
                self.assertEqual(run.stderr(), "Could not load file: resources/song-150bpm.wav\n")
                self.assertEqual(run.stdout(), "")
                self.assertEqual(self.mode.size(), (1280, 720), "the window library was not terminated")
                self.mode.set(self.mode.small_mode)


if __name__ == "__main__":
    unittest.main()
