"""Classifies sampled screen rows with the desktop tests' own look(), so the browser tests and
the desktop tests name a picture the same way. Reads {"rows": [[[r, g, b], ...], ...]} as JSON on
standard input and prints the class. Run with tests/support on PYTHONPATH."""
import json
import sys

from frames import COLUMNS, ROWS, look

if __name__ == "__main__":
    if sys.argv[1:] == ["--grid"]:
        print(json.dumps({"rows": list(ROWS), "columns": list(COLUMNS)}))
    else:
        rows = json.load(sys.stdin)["rows"]
        print(look([[tuple(p) for p in row] for row in rows]))
