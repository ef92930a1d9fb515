#!/usr/bin/env bash
# Installs everything Tessaloom needs to build, run and test on Debian 12, as root.
# GLFW 3.4 and miniaudio 0.11 exist only in Debian 13 ("trixie"): that suite is added as a
# low-priority source built from the archive address this machine already uses, and exactly
# those packages are taken from it, so nothing else is upgraded. A second run changes nothing.
set -euo pipefail

# TESSALOOM_SETUP_ROOT: the folder that stands for / (the tests point it at a fake layout).
# TESSALOOM_SETUP_DRY_RUN=1: apt and dpkg are not run; the steps are printed instead.
root=${TESSALOOM_SETUP_ROOT:-}
dry_run=${TESSALOOM_SETUP_DRY_RUN:-0}

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

bookworm_packages=(
  g++ cmake make pkg-config libgtest-dev libstb-dev python3-glad
  libgl1 libgl1-mesa-dri libglx-mesa0 libosmesa6
  xvfb xauth xdotool python3-xlib imagemagick faketime
  pulseaudio pulseaudio-utils sox ffmpeg
  valgrind libc6-dbg  # memcheck needs glibc's symbols to tell the loader's own reads from ours
)
trixie_packages=(libglfw3/trixie libglfw3-dev/trixie libminiaudio-dev/trixie)

trixie_source=$root/etc/apt/sources.list.d/tessaloom-trixie.sources
trixie_pin=$root/etc/apt/preferences.d/tessaloom-trixie

# The archive address of the machine's own bookworm source, from deb822 or one-line lists.
archive_uri() {
  local uri
  uri=$(awk '
    /^URIs:/   { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uris }
    /^$/       { if (found) { print found; exit } uris = "" }
    END        { if (found) print found }' "$root"/etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  if [ -z "$uri" ] && [ -f "$root/etc/apt/sources.list" ]; then
    uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' "$root/etc/apt/sources.list")
  fi
  [ -n "$uri" ] || { echo "setup: no bookworm source found in the apt configuration" >&2; exit 1; }
  printf '%s\n' "$uri"
}

write_if_changed() { # path, content
  if [ ! -f "$1" ] || [ "$(cat "$1")" != "$2" ]; then
    echo "setup: writing $1"
    printf '%s\n' "$2" | sudo_if_needed tee "$1" >/dev/null
    sources_changed=1
  fi
}

missing_packages() {
  local name
  for name in "${bookworm_packages[@]}" libglfw3 libglfw3-dev libminiaudio-dev; do
    dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q '^install ok installed$' || echo "$name"
  done
}

sources_changed=0
write_if_changed "$trixie_source" "Types: deb
URIs: $(archive_uri)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
write_if_changed "$trixie_pin" "Package: *
Pin: release n=trixie
Pin-Priority: 100"

if [ "$dry_run" = 1 ]; then
  echo "setup: would install ${bookworm_packages[*]} ${trixie_packages[*]}"
  exit 0
fi

glfw_version=$(dpkg-query -W -f='${Version}' libglfw3-dev 2>/dev/null || true)
if [ "$sources_changed" -eq 0 ] && [ -z "$(missing_packages)" ] && [[ "$glfw_version" == 3.4* ]]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
sudo_if_needed apt-get update -qq
sudo_if_needed apt-get install -y -qq --no-install-recommends "${bookworm_packages[@]}" >/dev/null
sudo_if_needed apt-get install -y -qq --no-install-recommends "${trixie_packages[@]}" >/dev/null
echo "setup: dependencies installed"
