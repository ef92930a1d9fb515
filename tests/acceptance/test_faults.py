"""The piece against broken resource files and a machine with no sound server: the exact lines on
the right stream, going on where a failure can be survived, the song's exit code where it cannot,
and never a crash or a hang. The window failures (no display, no GL 3.3 core) are covered in
tests/app/test_window.py."""

import os
import shutil
import time
import unittest

import frames
import piece
import resources
import xvfb

SONG_LINE = "Could not load file: resources/song-150bpm.wav\n"


def image_line(name):
    # The word "path" belongs to the line: the path itself follows it directly.
    return f"Texture loading failed : pathresources/{name}\n"


def expected_outcome(name, fault, path):
    """(shader groups or exact standard output, exact standard error, exit status or None if the
    piece goes on) for resources/<name> broken by fault, already applied at path."""
    kind = resources.kind_of(name)
    if kind == "shader":
        stage = "vertex" if name.endswith(".vs") else "fragment"
        if fault == resources.MISSING:
            # Neither text of the pair is kept: both stages compile from nothing.
            return ["file", "vertex", "fragment", "link"], "", None
        if fault == "cut early":
            return ["link"], "", None  # a #version line alone compiles; there is no main to link
        # A folder opens like a file and reads as empty text: no file line, that stage fails.
        return [stage, "link"], "", None
    if kind == "image":
        decodes = fault not in (resources.MISSING, resources.FOLDER) and resources.stb_decodes(path)
        return ("" if decodes else image_line(name)), "", None
    if fault == "cut short":
        return "", "", None  # the header is whole: the decoder opens it and plays what is there
    return "", SONG_LINE, 254  # main's -2


class ResourceFaultTest(unittest.TestCase):
    def setUp(self):
        self.screen = xvfb.Screen()
        self.addCleanup(self.screen.close)

    def test_every_resource_file_missing_a_folder_empty_garbage_and_cut(self):
        for name in resources.RESOURCES:
            for fault in resources.FAULTS:
                with self.subTest(file=name, fault=fault):
                    self.check(name, fault)

    def test_no_resources_folder_at_all(self):
        folder = piece.scratch_folder(self)
        shutil.rmtree(os.path.join(folder, "resources"))
        # With nothing to load the window lives for a moment only; the song faults above show it.
        with piece.Piece(folder) as run:
            self.assertEqual(run.wait(timeout=30), 254, run.stderr())
        self.assertEqual(run.stderr(), SONG_LINE)
        images = "".join(image_line(name) for name in ("marble.jpg", "awesomeface.png", "container.jpg"))
        stdout = run.stdout()
        self.assertTrue(stdout.endswith(images), stdout)
        # Each program: the file line, both stages from empty text, the link.
        self.check_shader_lines(stdout[:-len(images)], ["file", "vertex", "fragment", "link"] * 2)

    def check(self, name, fault):
        folder = piece.scratch_folder(self)
        path = resources.break_file(folder, name, fault)
        stdout, stderr, status = expected_outcome(name, fault, path)
        self.screen.watch_windows()
        with piece.Piece(folder) as run:
            # The window is open before any file is read, whatever happens to the files.
            self.assertTrue(self.screen.window_appeared(run.process),
                            f"no window; status {run.process.poll()}\n{run.stdout()}{run.stderr()}")
            if status is None:
                self.assertTrue(frames.wait_for_frame(self.screen, run.process),
                                f"no frame; status {run.process.poll()}\n{run.stdout()}{run.stderr()}")
                self.screen.hold_key("Escape", process=run.process)
                self.assertEqual(run.wait(), 0, run.stderr())
            else:
                self.assertEqual(run.wait(timeout=30), status, run.stderr())
                self.assertIsNone(self.screen.find_window(timeout=1.0), "the window outlived the piece")
        self.assertEqual(run.stderr(), stderr)
        if isinstance(stdout, str):
            self.assertEqual(run.stdout(), stdout)
        else:
            self.check_shader_lines(run.stdout(), stdout)
        piece.report(f"{name} {fault}: status {run.process.returncode}, "
                     f"{len(run.stdout().splitlines())} lines on standard output")

    def check_shader_lines(self, text, expected_groups):
        try:
            groups = piece.shader_groups(text)
        except ValueError as error:
            self.fail(str(error))
        self.assertEqual([group for group, log in groups], expected_groups, text)
        for group, log in groups:
            if log is None:
                continue
            # GL's log, cut to the program's 512-byte buffer; "linking failed" runs straight on.
            self.assertLessEqual(len(log), 511)
            self.assertIn("error", log.lower(), text)
            self.assertFalse(log[0].isspace(), text)


class NoSoundServerTest(unittest.TestCase):
    def test_runs_silently_through_the_song_and_prints_nothing_of_its_own(self):
        folder = piece.scratch_folder(self)
        screen = xvfb.Screen()
        self.addCleanup(screen.close)
        # A server address that leads nowhere: miniaudio's PulseAudio backend fails, ALSA finds no
        # card, JACK no server, and the null backend plays. At ten times the speed its clock runs
        # the 69 s song out in 7 s, so the silence after the song's end is part of the run.
        nowhere = {"PULSE_SERVER": "unix:" + os.path.join(folder, "no-server")}
        with piece.Piece(folder, env=nowhere, speed=10) as run:
            self.assertIsNotNone(screen.find_window(process=run.process), run.stdout() + run.stderr())
            self.assertTrue(frames.wait_for_frame(screen, run.process), run.stdout() + run.stderr())
            time.sleep(8.0)
            self.assertIsNone(run.process.poll(), run.stderr())
            self.assertEqual(frames.look(frames.read_rows(screen)), "clear")  # past 52 s
            screen.hold_key("Escape", process=run.process)
            self.assertEqual(run.wait(), 0, run.stderr())
        self.assertEqual(run.stdout(), "")
        lines = run.stderr().splitlines()
        own = [line for line in lines if not piece.LIBRARY_NOISE.match(line)]
        self.assertEqual(own, [], "lines on standard error that are not the audio libraries' own")
        piece.report(f"no sound server: status 0, {len(lines)} lines of ALSA/JACK noise on standard error")


if __name__ == "__main__":
    unittest.main()
