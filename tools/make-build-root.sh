#!/usr/bin/env bash
# Makes FOLDER the Debian 11 (bullseye) root the Linux download is compiled in, once: its gcc and
# g++ 10 and the headers GLFW's build needs. The download's program is linked there against
# glibc 2.31 and a static C++ runtime built for it, so it runs on glibc 2.31 and later (a static
# C++ runtime built for a newer C library asks that library's newer symbols). Everything else of
# the build (CMake, glad's generator, the resources) stays on this machine; tools/build-root/
# runs the root's compilers. debootstrap (minbase) from the archive address this machine's apt
# configuration already uses. A root made before with the same packages is kept as it is (a
# second run does nothing); one with other packages, or cut short, is made again. As root.
#   usage: tools/make-build-root.sh FOLDER   (build-linux-download.sh: build/debian-11-root)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] && [ -n "$1" ] || fail "usage: tools/make-build-root.sh FOLDER"
target=$(realpath -m "$1")
[ "$target" != / ] || fail "FOLDER cannot be /"
release=bullseye
# The compilers, and the X11 and Wayland headers and wayland-scanner GLFW 3.4 is built with: the
# protocol code it generates must call only what Debian 11's libwayland-client has.
packages=(g++ libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  libxkbcommon-dev libwayland-dev)
stamp="debian $release: ${packages[*]}"
[ "$(cat "$target/.tessaloom-build-root" 2>/dev/null)" != "$stamp" ] || exit 0

[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap needs it"
command -v debootstrap >/dev/null ||
  fail "debootstrap is missing: bash tools/setup-debian.sh --release installs it"
host_codename=$(os_field VERSION_CODENAME)
mirror=$(archive_address "$host_codename")
[ -n "$mirror" ] ||
  fail "no source for ${host_codename:-this system} in this machine's apt configuration"
archive_answers "$mirror" "$release" ||
  fail "the Debian archive at $mirror cannot be reached: no build root was made"

# Made beside FOLDER and moved into place: FOLDER is a whole root or absent.
partial=$target.partial
clean_up() {
  set +e
  unmount_under "$target"
  unmount_under "$partial"
  if awk -v t="$partial" '$2 == t || index($2, t "/") == 1 { n++ } END { exit !n }' /proc/mounts; then
    echo "make-build-root: mounts left under $partial; it is not removed" >&2
  else
    rm -rf --one-file-system "$partial"
  fi
}
trap clean_up EXIT
trap 'exit 130' INT TERM
clean_up
unmount_under "$target"
rm -rf --one-file-system "$target"

started=$SECONDS
mkdir -p "$(dirname "$target")"
log=$target.debootstrap.log
echo "make-build-root: Debian 11 ($release) build root in $target (debootstrap's log: $log)" >&2
include=$(IFS=,; echo "${packages[*]}")
timeout 1500 debootstrap --variant=minbase --include="$include" "$release" "$partial" "$mirror" \
  >"$log" 2>&1 || fail "debootstrap failed, see $log"
unmount_under "$partial"
echo "$stamp" >"$partial/.tessaloom-build-root"
mv "$partial" "$target"
rm -f "$log"
kib=$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f '${Installed-Size}\n' |
  awk '{ s += $1 } END { print s + 0 }')
echo "make-build-root: $target made in $((SECONDS - started)) s, $((kib / 1024)) MB installed" >&2
