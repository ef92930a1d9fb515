"""Wine for the Windows download's tests: the archive unpacked, a private prefix kept running on
the real clock, and tessaloom.exe started in it.

    unpack_download(scratch)      the archive tools/release.sh wrote, unpacked into scratch; its folder
    WinePrefix(folder)            a private 64-bit prefix and its server, until close()
    WinePiece(folder, prefix)     one run of tessaloom.exe in an unpacked folder (a piece.Piece)
    lines(text)                   the lines of what the Windows C runtime wrote
    WineTestCase                  a test case whose tests share one unpacked download and one prefix
"""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import dist
import piece

ARCHIVE_PATTERN = "tessaloom-*-windows-x86_64.zip"


def unpack_download(scratch):
    """Unpacks the one Windows archive into scratch/unpacked; returns the folder it holds, after
    checking that the archive holds that one folder and nothing beside it."""
    archive = dist.the_archive(ARCHIVE_PATTERN)
    with zipfile.ZipFile(archive) as zipped:
        tops = {name.split("/", 1)[0] for name in zipped.namelist()}
        top = os.path.basename(archive)[:-len(".zip")]
        if tops != {top}:
            raise AssertionError(f"the zip holds {sorted(tops)}, not one folder {top}")
        zipped.extractall(os.path.join(scratch, "unpacked"))
    return os.path.join(scratch, "unpacked", top)


def lines(text):
    """The lines of a stream the Windows C runtime wrote: in text mode each ends in CR LF."""
    return text.replace("\r\n", "\n").splitlines()


class WinePrefix:
    """A private 64-bit Wine prefix and its server, kept running on the real clock for the whole
    file so that each start of the piece is quick. close() may be called any number of times."""

    def __init__(self, folder):
        self.env = dict(os.environ, WINEPREFIX=os.path.join(folder, "prefix"), WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all")
        self.server = self.keeper = None
        subprocess.run(["wineboot", "--init"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=300)
        # Wine would refresh the prefix on a later start if it judged it out of date, and a
        # refresh under a held clock never ends: this prefix is new and stays as it is.
        with open(os.path.join(self.env["WINEPREFIX"], ".update-timestamp"), "w") as f:
            f.write("disable\n")
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's own processes (services, devices, the desktop) are started by the first program
        # in the prefix and inherit its environment: a piece on a held clock would hold theirs
        # too, and every later start would hang. A shell waiting on its input starts them on the
        # real clock and keeps them running until close().
        self.keeper = subprocess.Popen(["wine", "cmd"], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.keeper is not None:
            self.keeper.stdin.close()  # the shell's input ends: it exits
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait()
            self.keeper = None
        if self.server is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
            self.server = None


class WinePiece(piece.Piece):
    """One run of `wine tessaloom.exe` in an unpacked folder. The wine launcher replaces itself
    with the Windows process, so the process here is the piece: its exit status, a kill and a
    held clock all reach it."""

    WAIT = 30.0

    def __init__(self, folder, prefix, env=None, clock=None):
        environment = dict(prefix.env)
        environment.update(env or {})
        if clock is not None:
            environment.update(piece.clock_environment(clock=clock))
            # libfaketime would also move file times, and Wine compares those.
            environment["NO_FAKE_STAT"] = "1"
        self.start(["wine", "tessaloom.exe"], cwd=folder, env=environment, log_dir=folder)


class WineTestCase(unittest.TestCase):
    """Tests sharing one scratch folder (cls.scratch) with the download unpacked in it
    (cls.unpacked) and one prefix (cls.prefix), removed on every way out. prepare(), run before
    the prefix is made, may add what the tests also need."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tessaloom-windows-")
        cls.prefix = None
        try:
            cls.unpacked = unpack_download(cls.scratch)
            cls.prepare()
            cls.prefix = WinePrefix(cls.scratch)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        if cls.prefix is not None:
            cls.prefix.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)
