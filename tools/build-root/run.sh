#!/bin/sh
# Runs PROGRAM with ARGUMENTS in the Debian 11 build root (tools/make-build-root.sh), in the folder
# this is started in: the checkout is mounted at its own path inside the root while
# tools/build-linux-download.sh builds, so every path CMake and make hand over means the same file
# there. The compilers beside this script are the Linux download's (the linux-download preset).
#   usage: tools/build-root/run.sh PROGRAM [ARGUMENTS...]
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=$repo/build/debian-11-root
if [ ! -e "$root$repo/CMakeLists.txt" ]; then
  echo "build-root: the Debian 11 build root is not set up in $root: build the Linux download" \
    "with tools/build-linux-download.sh" >&2
  exit 1
fi
exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LC_ALL=C TMPDIR=/tmp \
  /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@"
