#!/usr/bin/env bash
# Sets everything up and runs every test: the Release build with the process-level tests on a
# private X server and PulseAudio sink, then the Debug build's in-process tests and a memcheck
# run of the piece, then the sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer
# over the unit, GL and process tests, and ThreadSanitizer over the acceptance suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
cmake --preset release
cmake --build --preset release
tools/with-test-servers.sh ctest --preset release

cmake --preset debug
cmake --build --preset debug
tools/with-test-servers.sh ctest --preset debug
tools/with-test-servers.sh ctest --preset valgrind

cmake --preset asan
cmake --build --preset asan
tools/with-test-servers.sh ctest --preset asan

cmake --preset tsan
cmake --build --preset tsan
tools/with-test-servers.sh ctest --preset tsan
