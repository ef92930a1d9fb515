#!/usr/bin/env bash
# Builds the Linux download into folder DEST: the piece with GLFW and the C++ runtime linked in
# (so a viewer's machine needs no build tools and no GLFW), stripped, beside the resource files
# it reads, a start script and a README. GLFW 3.4 is the static one both downloads share
# (tools/build-static-glfw.sh); the piece is built with the linux-download preset. A second run
# with nothing changed rebuilds and rewrites nothing.
#   usage: tools/build-linux-download.sh DEST   (e.g. build/downloads/tessaloom-1.0.0-linux-x86_64)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/.." && pwd)

usage="usage: tools/build-linux-download.sh DEST"
[ $# -eq 1 ] && [ -n "$1" ] || fail "$usage"
case "$1" in -*) fail "$usage" ;; esac
dest=$(download_folder "$1" tessaloom.sh)

bash "$repo/tools/setup-debian.sh" --release
glfw_prefix=$(bash "$repo/tools/build-static-glfw.sh" linux)

# Configured on every run, so that a changed preset reaches the tree; unchanged, nothing rebuilds.
(cd "$repo" && cmake --preset linux-download >/dev/null)
(cd "$repo" && cmake --build --preset linux-download)
build=$repo/build/linux-download
[ -x "$build/src/tessaloom" ] || fail "no tessaloom binary in build/linux-download/src"
glfw_used=$(grep -m 1 '^glfw3_DIR:' "$build/CMakeCache.txt" | cut -d= -f2-)
[ "$glfw_used" = "$glfw_prefix/lib/cmake/glfw3" ] ||
  fail "the build found GLFW in ${glfw_used:-no folder}, not in the static install $glfw_prefix"

# What the binary asks of the system's loader. The GL driver, the window system's and the sound
# server's client libraries are opened at run time by GLFW and miniaudio, and never appear here.
stripped=$(mktemp "${TMPDIR:-/tmp}/tessaloom-stripped.XXXXXX")
readme=$(mktemp "${TMPDIR:-/tmp}/tessaloom-readme.XXXXXX")
trap 'rm -f "$stripped" "$readme"' EXIT
strip -o "$stripped" "$build/src/tessaloom"
needed=$(objdump -p "$stripped" | awk '$1 == "NEEDED" { print $2 }')
for library in $needed; do
  case "$library" in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
    *) fail "the binary needs $library from the system; only glibc's own libraries may be" ;;
  esac
done
glibc=$(objdump -T "$stripped" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V | tail -n 1)
# The README names the newest glibc this very binary needs: that of the system it was built on.
sed "s/@GLIBC@/${glibc#GLIBC_}/g" "$repo/tools/downloads/README-linux.txt" >"$readme"

# Files are replaced only when their content differs, so a second run leaves DEST untouched.
mkdir -p "$dest"
put "$stripped" "$dest/tessaloom" 755
put "$repo/tools/downloads/tessaloom.sh" "$dest/tessaloom.sh" 755
put "$readme" "$dest/README.txt" 644
put_resources "$build" "$dest"
for path in "$dest"/*; do
  case "${path##*/}" in
    tessaloom | tessaloom.sh | README.txt | resources) ;;
    *) rm -rf "$path" ;;  # left by an earlier version of this script
  esac
done

echo "build-linux-download: needs $(echo $needed | tr ' ' ','), at most $glibc"
echo "build-linux-download: $dest, $(du -sh --apparent-size "$dest" | cut -f1)"
