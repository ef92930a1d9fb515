#!/usr/bin/env bash
# Sets everything up and runs every test: the Release build with the process-level tests on a
# private X server and PulseAudio sink, then the Debug build's in-process tests and a memcheck
# run of the piece, then the sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer
# over the unit, GL and process tests, and ThreadSanitizer over the acceptance suite. After the
# Release tests, the browser build is built and tested in Chromium and Firefox, then the
# downloads are made and each is tested as its viewer gets it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the tests need is installed before the first configure: the test presets look for
# their tools (GoogleTest, Node.js, ...) when they configure.
bash tools/setup-debian.sh --tests
bash tools/setup-web.sh
# Runs one test preset under a line naming it (the fresh-root check counts the results by it).
run_tests() { # preset [command that runs ctest, e.g. with the test servers up]
  echo "test.sh: tests of preset $1"
  "${@:2}" ctest --preset "$1"
}
# Configures and builds a preset, then runs its tests with the test servers up.
build_and_test() {
  cmake --preset "$1"
  cmake --build --preset "$1"
  run_tests "$1" tools/with-test-servers.sh
}

build_and_test release
bash tools/build-web.sh
run_tests web tools/with-test-servers.sh  # the browser build, in Chromium and Firefox
bash tools/release.sh --video-seconds 2  # a short video keeps the tests quick
run_tests downloads tools/with-test-servers.sh  # each download as its viewer gets it
build_and_test debug
run_tests valgrind tools/with-test-servers.sh  # the Debug build's piece under memcheck
build_and_test asan
build_and_test tsan
