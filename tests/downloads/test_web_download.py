"""The browser download as a viewer meets it: the zip unpacked and its folder put on a plain static
web host (Python's http.server, with its own content types). What differs from the browser
tests' own server is tested here: the files the host serves and their content types, and the
page started from that host and playing (tests/web/served.test.js, run against its address).
Everything else about the page is the web preset's, on the same files."""

import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.request
import zipfile

import dist

WEB_TESTS = os.environ.get("TESSALOOM_WEB_TESTS", "")
# Each file the page fetches, and the content types a browser takes it with: the wasm module is
# compiled as it streams in only when it comes as application/wasm.
CONTENT_TYPES = {
    "index.html": {"text/html"},
    "index.js": {"text/javascript", "application/javascript"},
    "index.wasm": {"application/wasm"},
    "index.data": {"application/octet-stream"},
}


def setUpModule():
    global SITE, URL, REQUESTS, SERVER
    archive = dist.the_archive("tessaloom-*-web.zip")
    folder = tempfile.mkdtemp(prefix="tessaloom-web-download-")
    unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
    with zipfile.ZipFile(archive) as zipped:
        zipped.extractall(folder)
    SITE = os.path.join(folder, os.path.basename(archive)[:-len(".zip")])
    REQUESTS = os.path.join(folder, "requests.log")
    with open(REQUESTS, "w") as log:
        SERVER = subprocess.Popen(
            ["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", SITE],
            stdout=subprocess.PIPE, stderr=log, text=True)
    unittest.addModuleCleanup(SERVER.wait)
    unittest.addModuleCleanup(SERVER.kill)
    banner = SERVER.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N (...) ..."
    if " port " not in banner:
        raise RuntimeError(f"http.server did not start: {banner!r}")
    URL = f"http://127.0.0.1:{banner.split(' port ')[1].split()[0]}/"


class WebDownloadTest(unittest.TestCase):
    def test_the_host_serves_each_file_as_packed_with_a_type_the_browser_takes(self):
        self.assertEqual(set(os.listdir(SITE)), set(CONTENT_TYPES))
        for name, types in CONTENT_TYPES.items():
            for path in ([name, ""] if name == "index.html" else [name]):
                with self.subTest(path=f"/{path}"):
                    with urllib.request.urlopen(URL + path, timeout=30) as response:
                        status, body = response.status, response.read()
                        content_type = response.headers.get_content_type()
                    with open(os.path.join(SITE, name), "rb") as f:
                        self.assertEqual((status, body == f.read()), (200, True))
                    self.assertIn(content_type, types)

    def test_the_page_served_by_the_host_starts_and_plays(self):
        # In each browser, as the web preset runs it: with the test X server and sound server.
        environment = dict(os.environ, TESSALOOM_WEB_URL=URL, TESSALOOM_WEB_SITE=SITE)
        for browser in ("chromium", "firefox"):
            with self.subTest(browser):
                already_logged = os.path.getsize(REQUESTS)
                result = subprocess.run(["/usr/bin/node", "--test", "served.test.js"], cwd=WEB_TESTS,
                                        env=dict(environment, TESSALOOM_BROWSER=browser),
                                        capture_output=True, text=True, timeout=600)
                print(result.stdout[-1500:], flush=True)
                self.assertEqual(result.returncode, 0, result.stdout[-4000:] + result.stderr[-2000:])
                self.assertRegex(result.stdout, r"# pass 1\b")
                # The page and everything it needs came from the host, not from the suite's own
                # server, and it asked for nothing the host does not have.
                with open(REQUESTS) as log:
                    log.seek(already_logged)
                    served = log.read()
                for name in (r"(index\.html)?", r"index\.js", r"index\.wasm", r"index\.data"):
                    self.assertRegex(served, rf'"GET /{name} HTTP/1.1" 200')
                self.assertNotRegex(served, r'HTTP/1.1" [45]\d\d', served)


if __name__ == "__main__":
    unittest.main()
