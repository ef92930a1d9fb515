"""The browser download as a viewer meets it: the zip unpacked, its files served by a plain
static web server (Python's, with its own content types), and the browser suite run against that
copy. The pages that need a file taken out of the package are served from the unpacked copy by
the suite's own server."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

DIST = os.environ.get("TESSALOOM_DIST", "")
WEB_TESTS = os.environ.get("TESSALOOM_WEB_TESTS", "")
SUITES = ("phases", "sound", "ending", "failures", "page", "frames")


class WebDownloadTest(unittest.TestCase):
    def setUp(self):
        archives = glob.glob(os.path.join(DIST, "tessaloom-*-web.zip"))
        self.assertEqual(len(archives), 1, f"one web archive in {DIST}: {archives}")
        folder = tempfile.mkdtemp(prefix="tessaloom-web-download-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with zipfile.ZipFile(archives[0]) as archive:
            archive.extractall(folder)
        self.site = os.path.join(folder, os.path.basename(archives[0])[:-len(".zip")])
        self.requests = os.path.join(folder, "requests.log")
        with open(self.requests, "w") as log:
            self.server = subprocess.Popen(
                ["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                 "--directory", self.site],
                stdout=subprocess.PIPE, stderr=log, text=True)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.kill)
        banner = self.server.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N (...) ..."
        self.assertIn(" port ", banner)
        self.url = f"http://127.0.0.1:{banner.split(' port ')[1].split()[0]}/"

    def test_the_browser_suite_passes_on_the_served_copy(self):
        environment = dict(os.environ, TESSALOOM_WEB_URL=self.url, TESSALOOM_WEB_SITE=self.site)
        # As the web preset runs them: headless, and with no sound server, so Chromium's audio
        # goes to its own fake output, whose clock the sound tests hold the song against.
        for name in ("DISPLAY", "PULSE_SERVER"):
            environment.pop(name, None)
        for suite in SUITES:
            with self.subTest(suite):
                result = subprocess.run(["/usr/bin/node", "--test", f"{suite}.test.js"],
                                        cwd=WEB_TESTS, env=environment, capture_output=True,
                                        text=True, timeout=900)
                print(f"{suite}: exit {result.returncode}", flush=True)
                self.assertEqual(result.returncode, 0, result.stdout[-4000:] + result.stderr[-2000:])
                self.assertRegex(result.stdout, r"# pass [1-9]")
        # The pages came from the web server, not from the suite's own.
        with open(self.requests) as log:
            served = log.read()
        for name in (r"(index\.html)?", r"index\.js", r"index\.wasm", r"index\.data"):
            self.assertRegex(served, rf'"GET /{name} HTTP/1.1" 200')


if __name__ == "__main__":
    unittest.main()
