"""The check that a registered test file ran its cases (runs_cases.py), against small test files
of both kinds CTest registers: Python files run as programs and node --test files. Each file that
runs no case must fail it, whatever its own exit code says; a file that runs one must pass, and a
failing file keeps its own failure."""

import os
import subprocess
import sys
import tempfile
import unittest

RUNS_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runs_cases.py")
NODE = "/usr/bin/node"

PYTHON_CASE = "import unittest\n\nclass T(unittest.TestCase):\n    def test_one(self):\n        self.assertTrue(True)\n"
NODE_CASE = "'use strict';\nconst test = require('node:test');\n"

# name, file, its text, True when the check must pass it
FILES = [
    ("a Python file without unittest.main()", "case_test.py", PYTHON_CASE, False),
    ("a Python file that ends in unittest.main() and holds no case", "case_test.py",
     "import unittest\n\nif __name__ == '__main__':\n    unittest.main()\n", False),
    ("a Python file whose only case is skipped", "case_test.py",
     "import unittest\n\nclass T(unittest.TestCase):\n    @unittest.skip('not here')\n"
     "    def test_one(self):\n        pass\n\nunittest.main()\n", False),
    ("a Python file that prints a summary of its own and runs nothing", "case_test.py",
     "print('tests ran fine')\n", False),
    ("a Python file that runs its case", "case_test.py", PYTHON_CASE + "\nunittest.main()\n", True),
    ("a Python file with one case run and one skipped", "case_test.py",
     PYTHON_CASE + "    @unittest.skip('not here')\n    def test_two(self):\n        pass\n\nunittest.main()\n",
     True),
    ("a node file that holds no test", "case.test.js", NODE_CASE, False),
    ("a node file whose only test is skipped", "case.test.js",
     NODE_CASE + "test('one', { skip: true }, () => {});\n", False),
    ("a node file that runs its test", "case.test.js", NODE_CASE + "test('one', () => {});\n", True),
]


def run_checked(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    program = [sys.executable, path, "-v"] if name.endswith(".py") else [NODE, "--test", path]
    return subprocess.run([sys.executable, RUNS_CASES, *program], cwd=folder,
                          capture_output=True, text=True, timeout=60)


class RunsCasesTest(unittest.TestCase):
    def test_each_file_passes_only_when_it_ran_a_case(self):
        for what, name, text, passes in FILES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                result = run_checked(folder, name, text)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                if not passes:
                    self.assertIn("having run no test case", result.stderr)

    def test_a_node_file_that_runs_none_fails_it_beside_one_that_runs_its_test(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in [("one.test.js", NODE_CASE + "test('one', () => {});\n"),
                               ("none.test.js", NODE_CASE)]:
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            result = subprocess.run([sys.executable, RUNS_CASES, NODE, "--test", "one.test.js", "none.test.js"],
                                    cwd=folder, capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn(f"{os.path.join(os.path.realpath(folder), 'none.test.js')} holds no test", result.stderr)

    def test_a_failing_file_keeps_its_own_status_and_its_output_is_passed_on(self):
        for name, text, output in [
                ("case_test.py", "import sys\nprint('half way')\nsys.exit(3)\n", "half way"),
                ("case.test.js", NODE_CASE + "test('one', () => { throw new Error('broken'); });\n",
                 "broken")]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                result = run_checked(folder, name, text)
                self.assertEqual(result.returncode, 3 if name.endswith(".py") else 1)
                self.assertIn(output, result.stdout)
                self.assertNotIn("having run no test case", result.stderr)

    def test_without_a_command_it_says_how_to_use_it(self):
        result = subprocess.run([sys.executable, RUNS_CASES], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage: runs_cases.py", result.stderr)


if __name__ == "__main__":
    unittest.main()
