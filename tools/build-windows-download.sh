#!/usr/bin/env bash
# Builds the Windows x64 piece on Debian with mingw-w64 and writes the folder a viewer unpacks and
# starts: tessaloom.exe (static, stripped at link), resources/ (the eight files the piece reads) and
# README.txt. GLFW 3.4 is the static one both downloads share (tools/build-static-glfw.sh); the
# images and the song come from the desktop build's resource generator (the piece preset), so
# every download shows the same bytes. A second run rebuilds only what changed.
#   usage: tools/build-windows-download.sh DEST (as build/downloads/tessaloom-1.0.0-windows-x86_64)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

if [ $# -ne 1 ] || [ -z "$1" ]; then fail "usage: tools/build-windows-download.sh DEST"; fi
dest=$(download_folder "$1" tessaloom.exe)
cd "$(dirname "$0")/.."
repo=$PWD

bash tools/setup-debian.sh --release
glfw_prefix=$(bash tools/build-static-glfw.sh windows)

cmake --preset piece >/dev/null
cmake --build --preset piece --target tessaloom_generated_resources

cmake -S src/windows -B build/windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DTESSALOOM_GLFW_PREFIX="$glfw_prefix" \
  -DTESSALOOM_HOST_RESOURCES="$repo/build/piece/stage/resources" >/dev/null
cmake --build build/windows -j 2

# Written beside DEST and moved into place: DEST is whole or absent, never half written.
partial=$dest.partial
rm -rf "$partial"
mkdir -p "$partial"
cp build/windows/tessaloom.exe "$partial/tessaloom.exe"
put_resources build/windows "$partial"
# Windows' Notepad before 2018 shows a file without CR as one line.
sed 's/$/\r/' tools/downloads/README-windows.txt >"$partial/README.txt"
rm -rf "$dest"
mv "$partial" "$dest"

echo "build-windows-download: $dest ($(du -sh "$dest" | cut -f 1))"
