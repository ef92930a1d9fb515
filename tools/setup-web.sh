#!/usr/bin/env bash
# Installs what the browser build and its tests need, beside tools/setup-debian.sh: Debian 12's
# emscripten (3.1.6, which builds offline from its own prebuilt system libraries), sox for the
# song's FLAC copy, Debian's Node.js and npm, Debian's Chromium for the tests, and the test driver
# from npm at the versions in tests/web/package-lock.json. A second run changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# On Debian 12, bookworm's emscripten by name: setup-debian.sh also lists trixie at low priority,
# and trixie's emscripten needs a newer binaryen and libc. Later releases take their own.
. /etc/os-release
case "${VERSION_CODENAME:-}" in
  bookworm) packages=(emscripten/bookworm chromium sox nodejs) ;;
  *) packages=(emscripten chromium sox nodejs) ;;
esac
# Debian's npm, unless the installed nodejs package carries its own: some builds of nodejs do,
# and declare a conflict with Debian's.
dpkg-query -S /usr/bin/npm >/dev/null 2>&1 || packages+=(npm)

installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

missing=0
for package in "${packages[@]}"; do
  installed "${package%%/*}" || missing=1
done
if [ "$missing" -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -qq
  sudo_if_needed apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
  echo "setup-web: ${packages[*]} installed"
fi

# npm ci only when the lock file changed since the last install.
stamp=tests/web/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ tests/web/package-lock.json -nt "$stamp" ]; then
  (cd tests/web && /usr/bin/npm ci --no-audit --no-fund --loglevel=error)
fi
