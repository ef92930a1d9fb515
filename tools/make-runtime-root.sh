#!/usr/bin/env bash
# Makes FOLDER a fresh minimal Debian root (debootstrap, minbase) holding only what a desktop has
# at run time for the Linux download: Mesa's GL driver, the X11 and Wayland client libraries
# GLFW opens, the PulseAudio client library miniaudio opens, and (from Debian 12 on) libdecor
# without a plugin, which a desktop may have and which GLFW opens unless told not to. With
# "wayland", a Wayland-only desktop's: Mesa's EGL and GL driver, the Wayland client libraries and
# PulseAudio's, none of the X11 libraries GLFW opens for an X11 session. No compiler and no -dev
# package: that is checked afterwards, and the root is refused if one came in. The archive address
# is the one this machine's apt configuration already uses. Prints the megabytes installed. As root.
# With "wayland weston", the Wayland-only desktop has its release's own compositor too (weston),
# for a release whose weston is not this machine's (Debian 11's weston 9).
# The root has no mounts when this ends; a root that could not be made whole is removed.
#   usage: tools/make-runtime-root.sh bullseye|bookworm|trixie FOLDER [wayland [weston]]
set -euo pipefail
. "$(dirname "$0")/lib.sh"

usage="usage: tools/make-runtime-root.sh bullseye|bookworm|trixie FOLDER [wayland [weston]]"
[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = wayland ]; } ||
  { [ $# -eq 4 ] && [ "$3" = wayland ] && [ "$4" = weston ]; } || fail "$usage"
release=$1
case "$release" in bullseye | bookworm | trixie) ;; *) fail "$usage" ;; esac
[ -n "$2" ] || fail "$usage"
session=${3:-x11-and-wayland}
[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap needs it"
command -v debootstrap >/dev/null ||
  fail "debootstrap is missing: bash tools/setup-debian.sh --tests installs it"
target=$(realpath -m "$2")
[ "$target" != / ] || fail "FOLDER cannot be /"
if [ -e "$target" ] && [ -n "$(ls -A "$target" 2>/dev/null)" ]; then
  fail "$target exists and is not empty: a fresh root needs a folder of its own"
fi

# The Wayland client libraries GLFW 3.4 opens by name at run time, with Mesa's EGL and its GL
# driver (llvmpipe where there is no GPU), and what miniaudio plays through PulseAudio (or
# PipeWire's PulseAudio server) with.
packages=(
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libxkbcommon0 libegl1 libegl-mesa0
  libgl1-mesa-dri libpulse0
)
# GLFW 3.4 opens libdecor unless told not to; a desktop may have it without a plugin. Debian 11
# has no libdecor at all.
[ "$release" = bullseye ] || packages+=(libdecor-0-0)
[ "${4:-}" != weston ] || packages+=(weston)
if [ "$session" != wayland ]; then
  # The X11 ones, with GLX.
  packages+=(libgl1 libglx-mesa0
    libx11-6 libx11-xcb1 libxrandr2 libxinerama1 libxcursor1 libxi6 libxext6 libxrender1)
fi

host_codename=$(os_field VERSION_CODENAME)
mirror=$(archive_address "$host_codename")
[ -n "$mirror" ] ||
  fail "no source for ${host_codename:-this system} in this machine's apt configuration"
archive_answers "$mirror" "$release" ||
  fail "the Debian archive at $mirror cannot be reached: no root was made"

made=0
# debootstrap mounts /proc and /sys in the root while it works; a run cut short can leave them.
clean_up() {
  set +e
  unmount_under "$target"
  if [ "$made" -eq 0 ]; then
    if awk -v t="$target" 'index($2, t "/") == 1 { n++ } END { exit !n }' /proc/mounts; then
      echo "make-runtime-root: mounts left under $target; it is not removed" >&2
    else
      rm -rf --one-file-system "$target"
    fi
  fi
}
trap clean_up EXIT
trap 'exit 130' INT TERM

started=$SECONDS
mkdir -p "$target"
log=$target.debootstrap.log
echo "make-runtime-root: $release, $session, in $target (debootstrap's log: $log)"
include=$(IFS=,; echo "${packages[*]}")
timeout 1500 debootstrap --variant=minbase --include="$include" "$release" "$target" "$mirror" \
  >"$log" 2>&1 || fail "debootstrap failed, see $log"
unmount_under "$target"

# What a viewer's desktop would not have: a compiler or anything to build against.
status=$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f '${Package} ${db:Status-Status}\n')
dev=$(awk '$2 == "installed" && $1 ~ /-dev(:|$)/ { print $1 }' <<<"$status")
[ -z "$dev" ] || fail "the root has development packages: $(echo $dev)"
for compiler in gcc g++ cc c++ clang; do
  for folder in usr/bin bin usr/local/bin; do
    [ ! -e "$target/$folder/$compiler" ] && [ ! -L "$target/$folder/$compiler" ] ||
      fail "the root has a compiler: /$folder/$compiler"
  done
done
for package in "${packages[@]}"; do
  grep -qE "^$package(:[a-z0-9]+)? installed$" <<<"$status" ||
    fail "$package is not installed in the root"
done

kib=$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f '${Installed-Size}\n' |
  awk '{ s += $1 } END { print s + 0 }')
made=1
rm -f "$log"
echo "make-runtime-root: $target made in $((SECONDS - started)) s, $((kib / 1024)) MB installed"
