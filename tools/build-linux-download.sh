#!/usr/bin/env bash
# Builds the Linux download into folder DEST: the piece with GLFW and the C++ runtime linked in
# (so a viewer's machine needs no build tools and no GLFW), stripped, beside the resource files
# it reads, a start script and a README. It is compiled by Debian 11's gcc and g++ 10 in a
# Debian 11 root (tools/make-build-root.sh, made once in build/debian-11-root), linked against
# glibc 2.31 and a static C++ runtime built for it, so that it runs on glibc 2.31 and later;
# CMake, make, glad's generator and the resources are this machine's. While it builds, the
# checkout is mounted at its own path in the root, read-only but for the two build folders, with
# the header-only libraries (miniaudio, stb) and CMake's modules; every mount is undone on every
# way out. GLFW 3.4 is the static one both downloads share (tools/build-static-glfw.sh);
# the piece is built with the linux-download preset, the images and the song are the desktop
# build's (the piece preset), as the other downloads have them. A second run with nothing changed
# rebuilds and rewrites nothing. As root (debootstrap, mount, chroot).
#   usage: tools/build-linux-download.sh DEST   (e.g. build/downloads/tessaloom-1.0.0-linux-x86_64)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/.." && pwd)

usage="usage: tools/build-linux-download.sh DEST"
[ $# -eq 1 ] && [ -n "$1" ] || fail "$usage"
case "$1" in -*) fail "$usage" ;; esac
dest=$(download_folder "$1" tessaloom.sh)

bash "$repo/tools/setup-debian.sh" --release
[ "$(id -u)" -eq 0 ] || fail "run as root: the program is compiled in a Debian 11 root (chroot)"
build_root=$repo/build/debian-11-root
bash "$repo/tools/make-build-root.sh" "$build_root"

stripped=$(mktemp "${TMPDIR:-/tmp}/tessaloom-stripped.XXXXXX")
readme=$(mktemp "${TMPDIR:-/tmp}/tessaloom-readme.XXXXXX")
script=$(mktemp "${TMPDIR:-/tmp}/tessaloom-script.XXXXXX")
trap 'unmount_under "$build_root"; rm -f "$stripped" "$readme" "$script"' EXIT
trap 'exit 130' INT TERM
# The same path inside the root as here: what CMake and make hand the compilers means the same file.
mount_in_build_root() { # host path, ro|rw
  local inside=$build_root$1
  if [ -d "$1" ]; then mkdir -p "$inside"; else mkdir -p "$(dirname "$inside")"; touch "$inside"; fi
  mount --bind -o "$2" "$1" "$inside"
}
unmount_under "$build_root"  # left by a run that was killed outright
mkdir -p "$repo/build/linux-download" "$repo/build/glfw"
mount_in_build_root "$repo" ro
mount_in_build_root "$repo/build/linux-download" rw
mount_in_build_root "$repo/build/glfw" rw
mount_in_build_root /usr/include/miniaudio.h ro
mount_in_build_root /usr/include/stb ro
# CMake hands the compilers sources of its own modules when it tries them out.
cmake_minor=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
mount_in_build_root "$(realpath "$(dirname "$(command -v cmake)")/../share/cmake-$cmake_minor")" ro

glfw_prefix=$(bash "$repo/tools/build-static-glfw.sh" linux)
(cd "$repo" && cmake --preset piece >/dev/null &&
  cmake --build --preset piece --target tessaloom_generated_resources >/dev/null)

# Configured on every run, so that a changed preset reaches the tree; unchanged, nothing rebuilds.
(cd "$repo" && cmake --preset linux-download >/dev/null)
(cd "$repo" && cmake --build --preset linux-download)
# Not in the download: the capture tool built the same way, whose frames the download's tests on
# Debian 11 compare the screen with, drawn there by that system's own GL driver.
(cd "$repo" && cmake --build --preset linux-download --target tessaloom-capture >/dev/null)
build=$repo/build/linux-download
[ -x "$build/src/tessaloom" ] || fail "no tessaloom binary in build/linux-download/src"
glfw_used=$(grep -m 1 '^glfw3_DIR:' "$build/CMakeCache.txt" | cut -d= -f2-)
[ "$glfw_used" = "$glfw_prefix/lib/cmake/glfw3" ] ||
  fail "the build found GLFW in ${glfw_used:-no folder}, not in the static install $glfw_prefix"

# What the binary asks of the system's loader: glibc's own libraries. Before glibc 2.34 the
# threads and dlopen were in libpthread and libdl, which every later glibc still has, empty. The
# GL driver, the window system's and the sound server's client libraries are opened at run time
# by GLFW and miniaudio, and never appear here.
strip -o "$stripped" "$build/src/tessaloom"
needed=$(objdump -p "$stripped" | awk '$1 == "NEEDED" { print $2 }')
for library in $needed; do
  case "$library" in
    libc.so.6 | libm.so.6 | libpthread.so.0 | libdl.so.2 | ld-linux-x86-64.so.2) ;;
    *) fail "the binary needs $library from the system; only glibc's own libraries may be" ;;
  esac
done
glibc=$(objdump -T "$stripped" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V | tail -n 1)
# The floor is the build root's glibc, the one the program was linked and is tested against: the
# README names it and the start script checks for it. No symbol may ask for a newer one (as a
# compiler of this machine's, or its static C++ runtime, would make it).
floor=$(chroot "$build_root" getconf GNU_LIBC_VERSION | sed -n 's/^glibc //p')
[ -n "$floor" ] || fail "the build root tells no glibc version"
[ "$(printf '%s\n' "${glibc#GLIBC_}" "$floor" | sort -V | tail -n 1)" = "$floor" ] ||
  fail "the binary asks for $glibc, newer than the build root's glibc $floor"
sed "s/@GLIBC@/$floor/g" "$repo/tools/downloads/README-linux.txt" >"$readme"
sed "s/@GLIBC@/$floor/g" "$repo/tools/downloads/tessaloom.sh" >"$script"

# Files are replaced only when their content differs, so a second run leaves DEST untouched.
mkdir -p "$dest"
put "$stripped" "$dest/tessaloom" 755
put "$script" "$dest/tessaloom.sh" 755
put "$readme" "$dest/README.txt" 644
put_resources "$build" "$dest"
for path in "$dest"/*; do
  case "${path##*/}" in
    tessaloom | tessaloom.sh | README.txt | resources) ;;
    *) rm -rf "$path" ;;  # left by an earlier version of this script
  esac
done

echo "build-linux-download: needs $(echo $needed | tr ' ' ','), at most $glibc; glibc $floor or later"
echo "build-linux-download: $dest, $(du -sh --apparent-size "$dest" | cut -f1)"
