#!/usr/bin/env bash
# Installs what the browser build and its tests need, beside tools/setup-debian.sh: Debian 12's
# emscripten (3.1.6, which builds offline from its own prebuilt system libraries), Debian's
# Chromium for the tests, sox for the song's FLAC copy, and the test driver from npm at the
# versions in tests/web/package-lock.json. A second run changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Bookworm's versions by name: a machine that also lists trixie (setup-debian.sh adds it at low
# priority) must not take trixie's emscripten, which needs a newer binaryen and libc.
packages=(emscripten/bookworm chromium sox)

installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

missing=0
for package in "${packages[@]}"; do
  installed "${package%%/*}" || missing=1
done
if [ "$missing" -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -qq
  sudo_if_needed apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
  echo "setup-web: emscripten, chromium and sox installed"
fi

command -v npm >/dev/null || { echo "setup-web: node and npm are needed for the browser tests" >&2; exit 1; }
# npm ci only when the lock file changed since the last install.
stamp=tests/web/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ tests/web/package-lock.json -nt "$stamp" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
