#!/usr/bin/env bash
# Builds Release with the floor programs, then measures the piece against them on a private X
# server and PulseAudio sink and prints the table. Arguments go to bench/compare.py
# (--rounds, --startups, --speed, --phases); a full run takes about five minutes: its runs
# are held 256 s in all, beside 51 start-ups and shutdowns.
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/lib.sh
run_bench "" compare.py "$@"
