#!/bin/sh
# Writes small PNG previews of the generated images and a sonogram of the song into
# docs/images, for the README. Run after a build: tools/make-previews.sh [RESOURCE_DIR]
# (default build/piece/stage/resources, where `bash tools/run.sh` stages them). Needs
# ImageMagick's convert and sox.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
resources=${1:-"$here/build/piece/stage/resources"}
out="$here/docs/images"
mkdir -p "$out"
# Every image and the song staged, whatever their names (the one list is cmake/Resources.cmake's).
for image in "$resources"/*.jpg "$resources"/*.png; do
  name=$(basename "$image")
  /usr/bin/convert "$image" -resize 256x256 -strip "PNG32:$out/${name%.*}.png"
done
for song in "$resources"/*.wav; do
  sox "$song" -n remix - spectrogram -x 1000 -y 257 -z 90 -t "$(basename "$song")" -o "$out/song-sonogram.png"
done
