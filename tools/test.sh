#!/usr/bin/env bash
# Sets everything up and runs every test: the Release build with the process-level tests on a
# private X server and PulseAudio sink, then the Debug build's in-process tests and a memcheck
# run of the piece, then the sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer
# over the unit, GL and process tests, and ThreadSanitizer over the acceptance suite. After the
# Release tests, the browser build is built and tested in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
# Configures and builds a preset, then runs its tests with the test servers up.
build_and_test() {
  cmake --preset "$1"
  cmake --build --preset "$1"
  tools/with-test-servers.sh ctest --preset "$1"
}

build_and_test release
bash tools/build-web.sh && ctest --preset web  # the browser build, tested in headless Chromium
build_and_test debug
tools/with-test-servers.sh ctest --preset valgrind  # the Debug build's piece under memcheck
build_and_test asan
build_and_test tsan
