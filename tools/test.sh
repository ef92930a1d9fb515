#!/usr/bin/env bash
# Sets everything up and runs every test: the Release build with the process-level tests on a
# private X server and PulseAudio sink, then the Debug build's in-process tests and a memcheck
# run of the piece, then the sanitizer builds: AddressSanitizer with UndefinedBehaviorSanitizer
# over the unit, GL and process tests, and ThreadSanitizer over the acceptance suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
# Memcheck needs glibc's symbols to tell the loader's own reads from ours.
if ! dpkg-query -W -f='${Status}\n' valgrind libc6-dbg 2>/dev/null | grep -c '^install ok installed$' | grep -qx 2; then
  sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -qq
  sudo_if_needed apt-get install -y -qq --no-install-recommends valgrind libc6-dbg >/dev/null
fi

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
