#!/usr/bin/env bash
# The quick check of a change: builds the release build where it changed (configuring it first if
# it is not there), then runs the test preset "check" with the test servers up: the unit and GL
# tests, the look against the reference frames, the song checker's and the frame comparison's own
# cases, the capture tool's and the tools' tests. The staging fixture restages what a test reads.
# The whole suite is still `ctest --preset release`; extra arguments go to ctest (-R NAME, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release
exec tools/with-test-servers.sh ctest --preset check "$@"
