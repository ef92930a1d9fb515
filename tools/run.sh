#!/usr/bin/env bash
# Sets everything up (packages, build, resources) and runs the piece full-screen.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tessaloom: no display to open a window on (DISPLAY is not set); run this from a desktop session" >&2
  exit 1
fi

bash tools/setup-debian.sh
cmake --preset release >/dev/null
cmake --build --preset release
# The piece reads resources/ relative to its working directory: the staged copy in the build tree.
cd build/release/stage
exec ../src/tessaloom
