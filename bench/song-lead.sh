#!/usr/bin/env bash
# Builds Release with the benchmark's stamps library, then measures how far the pictures run ahead
# of the song heard on a sound server of its own, and the output latency of the piece's stream
# beside paplay's, and prints the table. Arguments go to bench/song_lead.py (--rounds, --server
# pulseaudio|pipewire|pipewire-alsa, --binary); five rounds take about a minute and a half.
set -euo pipefail
cd "$(dirname "$0")/.."

. tools/lib.sh
run_bench --tests song_lead.py "$@"
