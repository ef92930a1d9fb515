#!/usr/bin/env bash
# Builds Release with the benchmark's stamps library, then measures how much of the song reaches
# a sound server of its own, idle and beside stress-ng, for the piece and for paplay, and prints
# the table. Arguments go to bench/song_under_load.py (--rounds, --seconds, --binary); one round
# of 40 s runs takes about five minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TESSALOOM_BENCH_BUILD:-build/bench}
bash tools/setup-debian.sh --tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOOM_WERROR=ON >/dev/null
cmake --build "$build" --target bench -j "$(nproc)"
tools/with-test-servers.sh /usr/bin/python3 bench/song_under_load.py --build "$(realpath "$build")" "$@"
