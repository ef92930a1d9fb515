#!/usr/bin/env bash
# Starts Tessaloom from the folder this script is in, wherever it is started from: the piece
# reads its resources/ from its working directory. The piece's exit status is this script's.
#   usage: ./tessaloom.sh   (or from a file manager; Escape ends the piece)
set -euo pipefail

# readlink -f: a link to this script on the desktop still finds the folder the piece is in.
folder=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
cd "$folder"
[ -x ./tessaloom ] || { echo "tessaloom.sh: no program 'tessaloom' in $folder" >&2; exit 127; }
exec ./tessaloom "$@"
