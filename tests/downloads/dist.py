"""What the downloads' tests share: the one archive of a kind in the folder tools/release.sh
writes (TESSALOOM_DIST, set by CTest)."""

import glob
import os

DIST = os.environ.get("TESSALOOM_DIST", "")


def the_archive(pattern):
    """The one archive matching `pattern` in TESSALOOM_DIST; fails clearly when there is none or
    more."""
    if not DIST:
        raise RuntimeError("TESSALOOM_DIST is not set: run this through CTest")
    found = sorted(glob.glob(os.path.join(DIST, pattern)))
    if len(found) != 1:
        raise AssertionError(f"{len(found)} archives {pattern} in {DIST} (one wanted): {found}"
                             " -- tools/release.sh writes it")
    return found[0]
