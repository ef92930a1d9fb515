#!/usr/bin/env bash
# Sets everything up and runs every test: the Release build with the process-level tests on a
# private X server and PulseAudio sink, then the Debug build's in-process tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
cmake --preset release
cmake --build --preset release
tools/with-test-servers.sh ctest --preset release

cmake --preset debug
cmake --build --preset debug
tools/with-test-servers.sh ctest --preset debug
