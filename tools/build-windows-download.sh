#!/usr/bin/env bash
# Builds the Windows x64 piece on Debian with mingw-w64 and writes the folder a viewer unpacks and
# starts: tessaloom.exe (static, stripped at link), resources/ (the eight files the piece reads) and
# README.txt. GLFW 3.4 is built once from Debian's own source package into build/glfw-mingw; the
# images and the song come from the desktop build's resource generator (the piece preset), so
# every download shows the same bytes. A second run rebuilds only what changed.
#   usage: tools/build-windows-download.sh DEST (as build/downloads/tessaloom-1.0.0-windows-x86_64)
set -euo pipefail

fail() { echo "build-windows-download: $*" >&2; exit 1; }
if [ $# -ne 1 ] || [ -z "$1" ]; then fail "usage: tools/build-windows-download.sh DEST"; fi
dest=$1
# DEST is replaced whole: refuse what cannot be a download folder of ours.
case "$(basename -- "$dest")" in
  . | .. | /) fail "DEST must name a folder to write, not '$dest'" ;;
esac
[ ! -e "$dest" ] || [ -d "$dest" ] || fail "'$dest' exists and is not a folder"
# Only a folder this script wrote before (or an empty one) is replaced.
if [ -d "$dest" ] && [ -n "$(ls -A -- "$dest")" ] && [ ! -f "$dest/tessaloom.exe" ]; then
  fail "'$dest' holds other files: name a new folder"
fi
dest=$(realpath -m -- "$dest")
cd "$(dirname "$0")/.."
repo=$PWD
case "$repo/" in
  "$dest/"*) fail "DEST '$dest' would hold the repository itself" ;;
esac

bash tools/setup-debian.sh --release
bash tools/fetch-glfw-source.sh build/glfw-source

toolchain=$repo/cmake/mingw-w64.cmake
glfw_prefix=$repo/build/glfw-mingw/prefix
# The installed package file is written last: its presence means a whole GLFW install.
if [ ! -f "$glfw_prefix/lib/cmake/glfw3/glfw3Config.cmake" ]; then
  cmake -S build/glfw-source/glfw-3.4 -B build/glfw-mingw/build -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$glfw_prefix" \
    -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF >/dev/null
  cmake --build build/glfw-mingw/build -j 2 >/dev/null
  cmake --install build/glfw-mingw/build >/dev/null
fi

cmake --preset piece >/dev/null
cmake --build --preset piece --target tessaloom_generated_resources

cmake -S src/windows -B build/windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSALOOM_GLFW_PREFIX="$glfw_prefix" \
  -DTESSALOOM_HOST_RESOURCES="$repo/build/piece/stage/resources" >/dev/null
cmake --build build/windows -j 2

# Written beside DEST and moved into place: DEST is whole or absent, never half written.
partial=$dest.partial
rm -rf "$partial"
mkdir -p "$partial"
cp build/windows/tessaloom.exe "$partial/tessaloom.exe"
cp -r build/windows/stage/resources "$partial/resources"
# Windows' Notepad before 2018 shows a file without CR as one line.
sed 's/$/\r/' tools/downloads/README-windows.txt >"$partial/README.txt"
rm -rf "$dest"
mv "$partial" "$dest"

echo "build-windows-download: $dest ($(du -sh "$dest" | cut -f 1))"
