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
for image in marble.jpg container.jpg awesomeface.png; do
  /usr/bin/convert "$resources/$image" -resize 256x256 -strip "PNG32:$out/${image%.*}.png"
done
sox "$resources/song-150bpm.wav" -n remix - spectrogram -x 1000 -y 257 -z 90 \
  -t "song-150bpm.wav" -o "$out/song-sonogram.png"
