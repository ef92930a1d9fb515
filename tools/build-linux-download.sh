#!/usr/bin/env bash
# Builds the Linux download into folder DEST: the piece with GLFW and the C++ runtime linked in
# (so a viewer's machine needs no build tools and no GLFW), stripped, beside the resource files
# it reads, a start script and a README. GLFW 3.4 is built once from Debian 13's source package
# into a static install under build/; the piece is built with the linux-download preset. A
# second run with nothing changed rebuilds and rewrites nothing.
#   usage: tools/build-linux-download.sh DEST   (e.g. build/downloads/tessaloom-1.0.0-linux-x86_64)
set -euo pipefail

usage="usage: tools/build-linux-download.sh DEST"
fail() { echo "build-linux-download: $*" >&2; exit 1; }
[ $# -eq 1 ] && [ -n "$1" ] || fail "$usage"
case "$1" in -*) fail "$usage" ;; esac
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$(dirname "$1")"
dest=$(realpath -m "$1")
[ "$dest" != "$repo" ] && [ "$dest" != / ] || fail "DEST must be a folder of its own, not $dest"
# Files in DEST that are not the download's are removed below: only an earlier DEST may be reused.
if [ -e "$dest" ] && [ -n "$(ls -A "$dest" 2>/dev/null)" ] &&
   ! { [ -f "$dest/tessaloom" ] && [ -f "$dest/tessaloom.sh" ]; }; then
  fail "$dest exists and holds something other than an earlier Linux download: choose a new folder"
fi

bash "$repo/tools/setup-debian.sh" --release
bash "$repo/tools/fetch-glfw-source.sh" "$repo/build/glfw-source"

# GLFW as a static library. X11 and Wayland are both in: GLFW 3.4 opens their client libraries
# itself at run time, so a machine with only one of them still starts the piece. The stamp is
# written last: a prefix without it is a build that was cut short, and is made again.
glfw_prefix=$repo/build/glfw-static
glfw_build=$repo/build/glfw-static-build
glfw_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=ON
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_LIBDIR=lib)
# Our own fixes, each with its reason at its head, go on a copy of the source in name order.
glfw_source=$repo/build/glfw-static-source
shopt -s nullglob
glfw_patches=("$repo"/tools/downloads/glfw-patches/*.patch)
shopt -u nullglob
glfw_stamp="glfw 3.4 ${glfw_options[*]} patches $(cat /dev/null "${glfw_patches[@]}" | sha256sum | cut -c 1-16)"
if [ "$(cat "$glfw_prefix/built-with" 2>/dev/null)" != "$glfw_stamp" ]; then
  echo "build-linux-download: building GLFW 3.4 (static) into $glfw_prefix"
  rm -rf "$glfw_prefix" "$glfw_build" "$glfw_source"
  cp -r "$repo/build/glfw-source/glfw-3.4" "$glfw_source"
  for glfw_patch in "${glfw_patches[@]}"; do
    patch -s -p1 -d "$glfw_source" <"$glfw_patch" || fail "$glfw_patch does not apply to GLFW 3.4"
  done
  cmake -S "$glfw_source" -B "$glfw_build" \
    -DCMAKE_INSTALL_PREFIX="$glfw_prefix" "${glfw_options[@]}" \
    >"$repo/build/glfw-static.log" 2>&1 ||
    fail "GLFW's configuration failed, see build/glfw-static.log"
  { cmake --build "$glfw_build" -j 2 && cmake --install "$glfw_build"; } \
    >>"$repo/build/glfw-static.log" 2>&1 ||
    fail "GLFW's build failed, see build/glfw-static.log"
  echo "$glfw_stamp" >"$glfw_prefix/built-with"
fi

# Configured on every run, so that a changed preset reaches the tree; unchanged, nothing rebuilds.
(cd "$repo" && cmake --preset linux-download >/dev/null)
(cd "$repo" && cmake --build --preset linux-download)
binary=$repo/build/linux-download/src/tessaloom
[ -x "$binary" ] || fail "no tessaloom binary in build/linux-download/src"
glfw_used=$(grep -m 1 '^glfw3_DIR:' "$repo/build/linux-download/CMakeCache.txt" | cut -d= -f2-)
[ "$glfw_used" = "$glfw_prefix/lib/cmake/glfw3" ] ||
  fail "the build found GLFW in ${glfw_used:-no folder}, not in the static install $glfw_prefix"

# What the binary asks of the system's loader. The GL driver, the window system's and the sound
# server's client libraries are opened at run time by GLFW and miniaudio, and never appear here.
stripped=$(mktemp "${TMPDIR:-/tmp}/tessaloom-stripped.XXXXXX")
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$binary"
needed=$(objdump -p "$stripped" | awk '$1 == "NEEDED" { print $2 }')
for library in $needed; do
  case "$library" in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
    *) fail "the binary needs $library from the system; only glibc's own libraries may be" ;;
  esac
done
glibc=$(objdump -T "$stripped" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V | tail -n 1)

# Files are replaced only when their content differs, so a second run leaves DEST untouched.
put() { # source destination mode
  if ! cmp -s "$1" "$2"; then
    install -m "$3" "$1" "$2.new"
    mv "$2.new" "$2"
  elif [ "$(stat -c %a "$2")" != "$3" ]; then
    chmod "$3" "$2"
  fi
}
mkdir -p "$dest/resources"
put "$stripped" "$dest/tessaloom" 755
put "$repo/tools/downloads/tessaloom.sh" "$dest/tessaloom.sh" 755
# The README names the newest glibc this very binary needs: that of the system it was built on.
readme=$(mktemp "${TMPDIR:-/tmp}/tessaloom-readme.XXXXXX")
trap 'rm -f "$stripped" "$readme"' EXIT
sed "s/@GLIBC@/${glibc#GLIBC_}/g" "$repo/tools/downloads/README-linux.txt" >"$readme"
put "$readme" "$dest/README.txt" 644
# Exactly the files the piece reads (src/app/resource_files.h and the song in src/app/globals.cpp).
resources=(shader.vs shader.fs endcube.vs endcube.fs marble.jpg awesomeface.png container.jpg
  song-150bpm.wav)
for name in "${resources[@]}"; do
  [ -f "$repo/build/linux-download/stage/resources/$name" ] ||
    fail "the build staged no resources/$name"
  put "$repo/build/linux-download/stage/resources/$name" "$dest/resources/$name" 644
done
for path in "$dest"/* "$dest"/resources/*; do
  name=${path#"$dest"/}
  case " tessaloom tessaloom.sh README.txt resources ${resources[*]/#/resources/} " in
    *" $name "*) ;;
    *) rm -rf "$path" ;;  # left by an earlier version of this script
  esac
done

echo "build-linux-download: needs $(echo $needed | tr ' ' ','), at most $glibc"
echo "build-linux-download: $dest, $(du -sh --apparent-size "$dest" | cut -f1)"
