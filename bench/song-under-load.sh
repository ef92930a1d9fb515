#!/usr/bin/env bash
# Builds Release with the benchmark's stamps library, then measures how much of the song reaches
# a sound server of its own, idle and beside stress-ng, for the piece and for paplay, and prints
# the table. Arguments go to bench/song_under_load.py (--rounds, --seconds, --binary); one round
# of 40 s runs takes about five minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/lib.sh
run_bench --tests song_under_load.py "$@"
