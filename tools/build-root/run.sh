#!/bin/sh
# Runs PROGRAM with ARGUMENTS in the Debian 11 build root (tools/make-build-root.sh), in the folder
# this is started in: the checkout is mounted at its own path inside the root while
# tools/build-linux-download.sh builds, so every path CMake and make hand over means the same file
# there. The compilers beside this script are the Linux download's (the linux-download preset).
# A dependency file the compiler writes (-MF) keeps only the files this machine has: the root's
# own headers are not here, and make would take each missing one for a changed one and build
# everything again on every run.
#   usage: tools/build-root/run.sh PROGRAM [ARGUMENTS...]
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
root=$repo/build/debian-11-root
if [ ! -e "$root$repo/CMakeLists.txt" ]; then
  echo "build-root: the Debian 11 build root is not set up in $root: build the Linux download" \
    "with tools/build-linux-download.sh" >&2
  exit 1
fi
depfile="" previous=""
for argument in "$@"; do
  [ "$previous" != -MF ] || depfile=$argument
  previous=$argument
done
status=0
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LC_ALL=C TMPDIR=/tmp \
  /bin/sh -c 'cd "$0" && exec "$@"' "$PWD" "$@" || status=$?
if [ "$status" -eq 0 ] && [ -n "$depfile" ] && [ -f "$depfile" ]; then
  kept=$depfile.kept
  first=1
  for word in $(sed 's/\\$//' "$depfile"); do
    if [ "$first" -eq 1 ]; then
      printf '%s' "$word" >"$kept"  # the object, "name:"
      first=0
    elif [ -e "$word" ]; then
      printf ' \\\n %s' "$word" >>"$kept"
    fi
  done
  printf '\n' >>"$kept"
  mv "$kept" "$depfile"
fi
exit "$status"
