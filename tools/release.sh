#!/usr/bin/env bash
# Writes the downloads into dist/, named after the project's version:
#   tessaloom-VERSION-linux-x86_64.tar.gz   the piece for Linux, GLFW and the C++ runtime linked in
#   tessaloom-VERSION-windows-x86_64.zip    the piece for Windows 10/11, a static tessaloom.exe
#   tessaloom-VERSION-web.zip               the browser build, static files for any web host
#   tessaloom-VERSION.mp4                   the capture tool's 1080p60 video with the song
#   SHA256SUMS
# Each archive holds one top folder named like the archive. The archives are byte-for-byte the
# same for the same files (sorted names, fixed times and owners), and one is rewritten only when
# its content changed; the builds underneath are incremental, so a second run rebuilds nothing.
#   usage: tools/release.sh [--video-seconds N]   (N: a shorter video, from the start; the tests'
#                                                  way of keeping the release quick)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh

video_seconds=""
case "${1:-}" in
  "") ;;
  --video-seconds)
    video_seconds=${2:-}
    [[ "$video_seconds" =~ ^[0-9]+$ ]] && [ "$video_seconds" -gt 0 ] ||
      { echo "release: --video-seconds wants a whole number of seconds" >&2; exit 2; } ;;
  *) echo "usage: tools/release.sh [--video-seconds N]" >&2; exit 2 ;;
esac

bash tools/setup-debian.sh --release
bash tools/setup-web.sh

cmake --preset piece >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/piece/CMakeCache.txt)
[ -n "$version" ] || fail "the project has no version"
name=tessaloom-$version
stage=build/downloads  # the unpacked folders, as each archive holds them
dist=dist
mkdir -p "$stage" "$dist"

bash tools/build-linux-download.sh "$stage/$name-linux-x86_64"
bash tools/build-windows-download.sh "$stage/$name-windows-x86_64"
bash tools/build-web.sh
rm -rf "$stage/$name-web"
cp -r build/web/site "$stage/$name-web"

# Fixed times and owners make an archive a function of its files alone (tools/pack-archive.sh).
epoch=$(release_epoch)
# Replaces dist/$1 with the archive just written to $1.new, unless they are the same bytes.
keep_if_changed() { # archive name
  if cmp -s "$dist/$1.new" "$dist/$1"; then
    rm "$dist/$1.new"
  else
    mv "$dist/$1.new" "$dist/$1"
    echo "release: wrote $dist/$1"
  fi
}
pack() { # kind (tar.gz or zip), folder name
  bash tools/pack-archive.sh "$1" "$stage/$2" "$dist/$2.$1.new" "$epoch"
  keep_if_changed "$2.$1"
}
pack tar.gz "$name-linux-x86_64"
pack zip "$name-windows-x86_64"
pack zip "$name-web"

# The video: rendered again only when the capture tool or a resource is newer than it, or when a
# different length is asked for.
cmake --build --preset piece --target tessaloom-capture >/dev/null
video=$dist/$name.mp4
length_file=$stage/video-length
wanted_length=${video_seconds:-song}
capture=build/piece/src/capture/tessaloom-capture
if [ ! -f "$video" ] || [ "$(cat "$length_file" 2>/dev/null)" != "$wanted_length" ] ||
   [ -n "$(find "$capture" build/piece/stage/resources -newer "$video" -print -quit)" ]; then
  range=()
  [ -z "$video_seconds" ] || range=(--from 0 --to "$video_seconds")
  (cd build/piece/stage && "$OLDPWD/$capture" --output "$OLDPWD/$video.new.mp4" "${range[@]}")
  mv "$video.new.mp4" "$video"
  echo "$wanted_length" >"$length_file"
  echo "release: wrote $video"
fi

(cd "$dist" && sha256sum "$name-linux-x86_64.tar.gz" "$name-windows-x86_64.zip" "$name-web.zip" \
  "$name.mp4" >SHA256SUMS.new)
keep_if_changed SHA256SUMS
(cd "$dist" && ls -l --block-size=K "$name"* SHA256SUMS | awk '{ print "release: " $5 "\t" $9 }')
