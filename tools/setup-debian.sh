#!/usr/bin/env bash
# Installs what Tessaloom needs, as root, on Debian 12 or 13: by default only what the piece needs
# to build and run; with --release also what the downloads are built with (tools/release.sh); with
# --tests all of that and everything the tests need.
# Debian 13 and later have GLFW 3.4 and miniaudio 0.11: every package comes from the system's own
# sources, and a Debian 13 source or pin that an earlier run left behind is removed. Debian 12 has
# neither: the Debian 13 ("trixie") suite is added as a low-priority source built from the archive
# address this machine already uses, and a pin takes exactly those packages from it, so nothing
# else is upgraded and their dependencies come from Debian 12. Any other system gets a list of
# what to install by hand, and nothing is written.
# Nothing is written before every value it needs was found. A second run changes nothing.
#   usage: tools/setup-debian.sh [--release | --tests]
set -euo pipefail

# TESSALOOM_SETUP_ROOT: the folder that stands for / (the tests point it at a fake layout).
# TESSALOOM_SETUP_DRY_RUN=1: apt and dpkg are not run; the steps are printed instead.
tool=setup
. "$(dirname "$0")/lib.sh"
root=${TESSALOOM_SETUP_ROOT:-}
dry_run=${TESSALOOM_SETUP_DRY_RUN:-0}
case "${1:-}" in
  "") mode=piece ;;
  --release) mode=release ;;
  --tests) mode=tests ;;
  *) echo "usage: tools/setup-debian.sh [--release | --tests]" >&2; exit 2 ;;
esac

piece_packages=(
  g++ cmake make pkg-config libstb-dev python3-glad
  libgl1 libgl1-mesa-dri libglx-mesa0  # the GL driver: Mesa, with its software renderer
  libpulse0  # the sound server's client library, which miniaudio opens; without it the piece is silent
)
download_packages=(
  libosmesa6 ffmpeg zip  # the video is rendered offscreen by the capture tool
  g++-mingw-w64-x86-64  # the Windows build
  # GLFW's own build, linked into the downloads: the headers of what it opens at run time, and
  # patch for our changes to its source (tools/downloads/glfw-patches/)
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev
  libwayland-dev libxkbcommon-dev wayland-protocols patch
  debootstrap  # the Debian 11 root the Linux download is compiled in; its tests' fresh systems
)
test_packages=(
  libgtest-dev python3 python3-numpy  # NumPy: the song checker reads recordings with it
  xvfb xauth xdotool python3-xlib imagemagick faketime
  pulseaudio pulseaudio-utils sox
  valgrind libc6-dbg  # memcheck needs glibc's symbols to tell the loader's own reads from ours
  wine wine64 libxcomposite1 libxxf86vm1  # the Windows download, started as a viewer would
  weston  # a Wayland session: the compositor nested in the test X server
  # GNOME's compositor, nested there too, on a session bus of its own with its own settings
  mutter dbus-daemon libglib2.0-bin
  sway grim wtype  # wlroots' compositor, headless, read back with grim and typed into with wtype
  stress-ng  # a busy machine, for the song under load
  pipewire wireplumber  # PipeWire as the sound server; WirePlumber needs a bus (dbus-daemon above)
  tzdata  # the time zones the archives are packed in, to show their bytes depend on none
)
# PipeWire's PulseAudio server and its ALSA plugin, which the tests start and name themselves
# (tests/support/pipewire.py), are not installed but unpacked into folders of the tests' own, at
# the version of PipeWire installed: pipewire-alsa's package conflicts with PulseAudio's, and
# pipewire-pulse's would enable itself for every user's session, taking a desktop's sound over
# from PulseAudio at the next login.
unpacked_packages=(pipewire-alsa pipewire-pulse)
unpacked_root=$root/usr/local/lib/tessaloom-tests
newer_packages=(libglfw3 libglfw3-dev libminiaudio-dev)  # from Debian 13 on Debian 12

trixie_source=$root/etc/apt/sources.list.d/tessaloom-trixie.sources
trixie_pin=$root/etc/apt/preferences.d/tessaloom-trixie

needs="GLFW 3.4, miniaudio 0.11, stb, glad 2 (its generator), a C++20 compiler, CMake 3.25 or later,
pkg-config and an OpenGL 3.3 driver; for the downloads also Mesa with OSMesa, ffmpeg, zip, mingw-w64,
patch, GLFW's build dependencies and debootstrap; for the tests also GoogleTest, Python 3 with NumPy,
Xvfb with xauth, xdotool, python3-xlib, ImageMagick, faketime, PulseAudio with its utilities, sox,
valgrind, Wine, Weston, mutter with dbus-daemon and gsettings, sway with grim and wtype,
stress-ng, PipeWire with WirePlumber, and PipeWire's pipewire-pulse and ALSA plugin unpacked
(not installed) under /usr/local/lib/tessaloom-tests and tzdata"

# Which release this is, decided before anything is written.
id=$(os_field ID "$root") version=$(os_field VERSION_ID "$root") name=$(os_field PRETTY_NAME "$root")
if [ "$id" = debian ] && [ "$version" = 12 ]; then
  release=12
elif [ "$id" = debian ] && { [ -z "$version" ] || { [[ "$version" =~ ^[0-9]+$ ]] && [ "$version" -ge 13 ]; }; }; then
  release=13  # 13 or later; testing and unstable carry no VERSION_ID
else
  fail "this set-up knows Debian 12 and 13 only, and this is ${name:-an unknown system}.
Install by hand: $needs.
Then build and test with the CMake presets, as docs/testing.md shows under \"Test builds\"."
fi

# The machine's files need root; a scratch layout standing for / (the tests') is the caller's own.
as_owner() { if [ -n "$root" ]; then "$@"; else as_root "$@"; fi; }
# Writes CONTENT to PATH unless it holds it already; succeeds only when it wrote.
write_if_changed() { # path content
  [ ! -f "$1" ] || [ "$(cat "$1")" != "$2" ] || return 1
  echo "setup: writing $1"
  printf '%s\n' "$2" | as_owner tee "$1" >/dev/null
}
# Removes PATH, left by an earlier run; succeeds only when there was one.
remove_if_present() { # path
  [ -e "$1" ] || return 1
  echo "setup: removing $1, left by an earlier run: Debian 13 is this system's own release"
  as_owner rm -f "$1"
}

sources_changed=0
if [ "$release" = 12 ]; then
  uri=$(archive_address bookworm "$root")
  [ -n "$uri" ] || fail "no bookworm source found in the apt configuration under $root/etc/apt; nothing was written"
  write_if_changed "$trixie_source" "Types: deb
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" && sources_changed=1
  # By name, not as package/trixie on apt's command line: that would take their dependencies from
  # Debian 13 as well, and with them Debian 13's C library.
  write_if_changed "$trixie_pin" "Package: ${newer_packages[*]}
Pin: release n=trixie
Pin-Priority: 990

Package: *
Pin: release n=trixie
Pin-Priority: 100" && sources_changed=1
else
  remove_if_present "$trixie_source" && sources_changed=1
  remove_if_present "$trixie_pin" && sources_changed=1
fi

packages=("${piece_packages[@]}" "${newer_packages[@]}")
[ "$mode" = piece ] || packages+=("${download_packages[@]}")
[ "$mode" != tests ] || packages+=("${test_packages[@]}")
if [ "$dry_run" = 1 ]; then
  echo "setup: release: ${name:-Debian $release}"
  echo "setup: would install ${packages[*]}"
  [ "$release" != 12 ] || echo "setup: pinned to trixie: ${newer_packages[*]}"
  [ "$mode" != tests ] || echo "setup: would unpack ${unpacked_packages[*]} into $unpacked_root"
  exit 0
fi

# Unpacks PACKAGE into its folder unless it holds that package at the installed PipeWire's version.
unpack() { # package
  local folder=$unpacked_root/$1 version scratch
  version=$(dpkg-query -W -f='${Version}' pipewire)
  [ "$(cat "$folder/version" 2>/dev/null)" != "$version" ] || return 0
  scratch=$(mktemp -d)
  (cd "$scratch" && as_root apt-get download -qq -o APT::Sandbox::User=root "$1=$version")
  as_root rm -rf "$folder"
  as_root mkdir -p "$folder"
  as_root dpkg-deb -x "$scratch/$1_"*.deb "$folder"
  echo "$version" | as_root tee "$folder/version" >/dev/null
  rm -rf "$scratch"
  echo "setup: $1 $version unpacked into $folder"
}
unpack_all() {
  local package
  [ "$mode" = tests ] || return 0
  for package in "${unpacked_packages[@]}"; do unpack "$package"; done
}

glfw_version=$(dpkg-query -W -f='${Version}' libglfw3-dev 2>/dev/null || true)
if [ "$sources_changed" -eq 0 ] && [ -z "$(missing_packages "${packages[@]}")" ] &&
   [[ "$glfw_version" == 3.4* ]]; then
  unpack_all
  exit 0
fi
apt_install "${packages[@]}"
unpack_all
echo "setup: dependencies installed"
