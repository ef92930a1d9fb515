#!/usr/bin/env bash
# Builds the browser version and prints how much of its song reaches a sound server's sink, idle
# and beside a busy machine, and how far the song as heard is from the pictures, in Chromium and
# Firefox, each beside a page that only plays the song. Options: [seconds] [rounds]; one round
# of 40-s runs takes about ten minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh --tests
bash tools/build-web.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target tessaloom_resources >/dev/null  # the song the sink is read against
tools/with-test-servers.sh /usr/bin/node bench/web/sound.js "$@"
