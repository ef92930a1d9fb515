#!/usr/bin/env bash
# Starts Tessaloom from the folder this script is in, wherever it is started from: the piece
# reads its resources/ from its working directory. The piece's exit status is this script's.
# On a system whose C library is older than the program needs, it says so in one line and ends
# with 1 before starting it (the system's loader would print a line per missing symbol version).
#   usage: ./tessaloom.sh   (or from a file manager; Escape ends the piece)
set -euo pipefail

# The newest glibc the program asks for, written in when the download is built.
needed=@GLIBC@

# Whether glibc version $1 is older than $2 (MAJOR.MINOR each), compared as numbers: 2.4 < 2.31.
older_than() { # version floor
  local major=${1%%.*} minor=${1#*.} floor_major=${2%%.*} floor_minor=${2#*.}
  minor=${minor%%.*}
  [ "$major" -lt "$floor_major" ] || { [ "$major" -eq "$floor_major" ] && [ "$minor" -lt "$floor_minor" ]; }
}

# The system's glibc, as "glibc 2.31" from getconf, or from the first line of ldd's version
# where getconf cannot tell. Where neither can, the program is started and the loader speaks.
found=$(getconf GNU_LIBC_VERSION 2>/dev/null || true)
found=${found#glibc }
[[ "$found" =~ ^[0-9]+\.[0-9]+ ]] ||
  found=$(ldd --version 2>/dev/null | sed -n '1s/.* \([0-9][0-9]*\.[0-9][0-9.]*\)$/\1/p' || true)
if [[ "$found" =~ ^[0-9]+\.[0-9]+ ]] && older_than "$found" "$needed"; then
  echo "tessaloom.sh: this system has glibc $found; Tessaloom needs glibc $needed or later" >&2
  exit 1
fi

# readlink -f: a link to this script on the desktop still finds the folder the piece is in.
folder=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
cd "$folder"
[ -x ./tessaloom ] || { echo "tessaloom.sh: no program 'tessaloom' in $folder" >&2; exit 127; }
exec ./tessaloom "$@"
