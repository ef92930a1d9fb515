#!/usr/bin/env bash
# Builds Release with the benchmark's stamps library, then measures how far the pictures run ahead
# of the song heard on a sound server of its own, and the output latency of the piece's stream
# beside paplay's, and prints the table. Arguments go to bench/song_lead.py (--rounds, --server
# pulseaudio|pipewire|pipewire-alsa, --binary); five rounds take about a minute and a half.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TESSALOOM_BENCH_BUILD:-build/bench}
bash tools/setup-debian.sh --tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOOM_WERROR=ON >/dev/null
cmake --build "$build" --target bench -j "$(nproc)"
tools/with-test-servers.sh /usr/bin/python3 bench/song_lead.py --build "$(realpath "$build")" "$@"
