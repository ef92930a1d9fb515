#!/usr/bin/env bash
# Builds GLFW 3.4 as a static library for a download and prints the install prefix its build
# takes it from (build/glfw/PLATFORM). Both downloads build from one source: Debian 13's source
# package (tools/fetch-glfw-source.sh) with our patches applied, tools/downloads/glfw-patches/
# *.patch in name order (each says at its top why). A second run with nothing changed builds
# nothing; a changed patch or option builds again. Progress goes to standard error.
#   usage: tools/build-static-glfw.sh linux|windows
set -euo pipefail
. "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/.." && pwd)

platform=${1:-}
common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF)
case "$platform" in
  # X11 and Wayland both: GLFW 3.4 opens their client libraries itself at run time, so a machine
  # with only one of them still starts the piece. Compiled, and its Wayland protocol code
  # generated, in the Debian 11 build root, as the piece is (tools/build-root/, mounted by
  # tools/build-linux-download.sh): a newer wayland-scanner's code calls what Debian 11's
  # libwayland-client lacks.
  linux) options=("${common[@]}" -DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=ON
           -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_LIBDIR=lib
           -DCMAKE_C_COMPILER="$repo/tools/build-root/gcc"
           -DWAYLAND_SCANNER_EXECUTABLE="$repo/tools/build-root/wayland-scanner") ;;
  windows) options=("${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake") ;;
  *) fail "usage: tools/build-static-glfw.sh linux|windows" ;;
esac

main() {
  local patches source prefix=$repo/build/glfw/$platform
  bash "$repo/tools/fetch-glfw-source.sh" "$repo/build/glfw-source" >&2
  mapfile -t patches < <(LC_ALL=C compgen -G "$repo/tools/downloads/glfw-patches/*.patch" | LC_ALL=C sort)
  source=$(patched_source "${patches[@]}")
  # The stamp is written last: a prefix without it is a build that was cut short, and is made again.
  local stamp
  stamp="glfw 3.4 ${options[*]}; $(cat "$source/patched-with")"
  if [ "$(cat "$prefix/built-with" 2>/dev/null)" != "$stamp" ]; then
    build "$source" "$prefix"
    echo "$stamp" >"$prefix/built-with"
  fi
  echo "$prefix"
}

# The fetched source with PATCHES applied, in a folder of its own, made again only when they
# change; prints its path. Its patched-with file names each patch with its checksum.
patched_source() { # patch...
  local source=$repo/build/glfw/source wanted=none patch
  [ $# -eq 0 ] || wanted=$(cd "$(dirname "$1")" && sha256sum "${@##*/}" | tr '\n' ' ')
  if [ "$(cat "$source/patched-with" 2>/dev/null)" != "$wanted" ]; then
    rm -rf "$source" "$source.partial"
    mkdir -p "$(dirname "$source")"
    cp -a "$repo/build/glfw-source/glfw-3.4" "$source.partial"
    for patch in "$@"; do
      echo "build-static-glfw: applying ${patch#"$repo"/}" >&2
      patch -d "$source.partial" -p1 --forward --batch --quiet -i "$patch" >&2 ||
        fail "${patch#"$repo"/} does not apply to GLFW 3.4's source"
    done
    echo "$wanted" >"$source.partial/patched-with"
    mv "$source.partial" "$source"  # whole or absent, never half patched
  fi
  echo "$source"
}

build() { # source prefix
  local log=$repo/build/glfw/$platform.log
  echo "build-static-glfw: building GLFW 3.4 for $platform into ${2#"$repo"/}" >&2
  rm -rf "$2" "$2-build"
  cmake -S "$1" -B "$2-build" -DCMAKE_INSTALL_PREFIX="$2" "${options[@]}" >"$log" 2>&1 ||
    fail "GLFW's configuration failed, see ${log#"$repo"/}"
  { cmake --build "$2-build" -j 2 && cmake --install "$2-build"; } >>"$log" 2>&1 ||
    fail "GLFW's build failed, see ${log#"$repo"/}"
}

main
