#!/usr/bin/env bash
# Builds the browser version and prints its frames per second per phase in headless Chromium
# against a page that only clears the same canvas. Options: [seconds per measurement] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build-web.sh >/dev/null
/usr/bin/node bench/web/fps.js "$@"
