"""Classifies sampled screen rows with the desktop acceptance suite's own look(), so the browser
tests and the desktop tests name a picture the same way. Reads {"rows": [[[r, g, b], ...], ...]}
as JSON on standard input and prints the class."""
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "acceptance"), os.path.join(here, "..", "support")]

from acceptance import COLUMNS, ROWS, look  # noqa: E402

if __name__ == "__main__":
    if sys.argv[1:] == ["--grid"]:
        print(json.dumps({"rows": list(ROWS), "columns": list(COLUMNS)}))
    else:
        rows = json.load(sys.stdin)["rows"]
        print(look([[tuple(p) for p in row] for row in rows]))
