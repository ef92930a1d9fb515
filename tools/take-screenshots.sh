#!/usr/bin/env bash
# Screenshots of the real binary in its three phases, for the README: builds Release, runs the
# piece full-screen on a private X server and writes docs/images/{scene-1,scene-2,end,phases}.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release
TESSALOOM_BINARY=$PWD/build/release/src/tessaloom TESSALOOM_STAGE_DIR=$PWD/build/release/stage \
  PYTHONPATH=$PWD/tests/support tools/with-test-servers.sh /usr/bin/python3 tools/take_screenshots.py docs/images
