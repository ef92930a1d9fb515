#!/usr/bin/env bash
# Sets up what the piece needs (packages, build, resources) and runs it full-screen. Installs and
# builds the piece alone: nothing of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tessaloom: no display to open a window on (DISPLAY is not set); run this from a desktop session" >&2
  exit 1
fi

bash tools/setup-debian.sh
cmake --preset piece >/dev/null
cmake --build --preset piece
# The piece reads resources/ relative to its working directory: the staged copy in the build tree.
cd build/piece/stage
exec ../src/tessaloom
