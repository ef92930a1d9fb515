#!/usr/bin/env bash
# Packs one download's folder into an archive whose bytes depend on its files alone: members in
# name order, every time set to EPOCH, owner and group 0, modes as umask 022 gives them (whatever
# the umask of the checkout), no name or time in the gzip header.
# The folder's own name is the archive's one top folder. tools/release.sh packs each download with
# it; the downloads' tests pack differently made copies of a folder with it, to show that the
# same files give the same bytes.
#   usage: tools/pack-archive.sh tar.gz|zip FOLDER ARCHIVE EPOCH
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: tools/pack-archive.sh tar.gz|zip FOLDER ARCHIVE EPOCH" >&2; exit 2; }
kind=$1 folder=$(realpath "$2") archive=$(realpath -m "$3") epoch=$4
parent=$(dirname "$folder") top=$(basename "$folder")
chmod -R go-w,a+rX "$folder"
find "$folder" -exec touch -h -d "@$epoch" {} +
case "$kind" in
  tar.gz)
    tar -C "$parent" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner -c "$top" |
      gzip -9 -n >"$archive" ;;
  zip)
    rm -f "$archive"
    (cd "$parent" && find "$top" -print | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$archive") ;;
  *) echo "pack-archive: $kind is neither tar.gz nor zip" >&2; exit 2 ;;
esac
