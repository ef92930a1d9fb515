#!/usr/bin/env bash
# Installs what the browser build and its tests need, beside tools/setup-debian.sh: Debian 12's
# emscripten (3.1.6, which builds offline from its own prebuilt system libraries), sox for the
# song's FLAC copy, Debian's Node.js and npm, Debian's Chromium and Firefox ESR and WebKitGTK
# (its WebDriver, with GStreamer's PulseAudio output for its sound) for the tests, and the test
# drivers from npm at the versions in tests/web/package-lock.json. A second run
# changes nothing.
# TESSALOOM_SETUP_ROOT and TESSALOOM_SETUP_DRY_RUN=1 as for tools/setup-debian.sh: the packages
# it would install are printed, and nothing is run or written.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
root=${TESSALOOM_SETUP_ROOT:-}

# On Debian 12, bookworm's emscripten by name: setup-debian.sh also lists trixie at low priority,
# and trixie's emscripten needs a newer binaryen and libc. Later releases take their own.
case "$(os_field VERSION_CODENAME "$root")" in
  bookworm) packages=(emscripten/bookworm chromium firefox-esr sox nodejs) ;;
  *) packages=(emscripten chromium firefox-esr sox nodejs) ;;
esac
packages+=(webkit2gtk-driver gstreamer1.0-pulseaudio gstreamer1.0-gl)
# Debian's npm, unless the installed nodejs package carries its own: some builds of nodejs do,
# and declare a conflict with Debian's.
dpkg-query --admindir="$root/var/lib/dpkg" -S /usr/bin/npm >/dev/null 2>&1 || packages+=(npm)
if [ "${TESSALOOM_SETUP_DRY_RUN:-0}" = 1 ]; then
  echo "setup-web: would install ${packages[*]}"
  exit 0
fi

if [ -n "$(missing_packages "${packages[@]}")" ]; then
  apt_install "${packages[@]}"
  echo "setup-web: ${packages[*]} installed"
fi

# npm ci only when the lock file changed since the last install.
stamp=tests/web/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ tests/web/package-lock.json -nt "$stamp" ]; then
  (cd tests/web && /usr/bin/npm ci --no-audit --no-fund --loglevel=error)
fi
