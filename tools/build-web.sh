#!/usr/bin/env bash
# Builds the browser version into build/web/site/: index.html, index.js, index.wasm and
# index.data, plain static files any web host can serve. The images and the song come from the
# desktop build's resource generator (the piece preset), so both builds show the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
bash tools/setup-web.sh

cmake --preset piece >/dev/null
cmake --build --preset piece --target tessaloom_generated_resources

# emcc's optimiser needs Debian's acorn, which a node from outside Debian does not see by itself.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S src/web -B build/web -DCMAKE_BUILD_TYPE=Release \
  -DTESSALOOM_HOST_RESOURCES="$PWD/build/piece/stage/resources" >/dev/null
cmake --build build/web -j 2

site=build/web/site
bytes=$(stat -c %s "$site/index.html" "$site/index.js" "$site/index.wasm" "$site/index.data" |
  awk '{ total += $1 } END { print total }')
echo "build-web: $site ($((bytes / 1024)) KiB for a viewer to fetch)"
