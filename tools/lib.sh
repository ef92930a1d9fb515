# shellcheck shell=bash
# Shell helpers the tools' scripts share; sourced (. tools/lib.sh), never run. Each script names
# itself for its messages in $tool before it sources this file (the file's name by default).
#   fail MESSAGE...                  "TOOL: MESSAGE" on standard error, then exit 1
#   as_root COMMAND...               COMMAND as root: as it is when this runs as root, else by sudo
#   missing_packages PACKAGE...      those of PACKAGES dpkg does not have installed, a line each
#                                    (a package/suite counts by its name)
#   apt_install PACKAGE...           apt's index updated and PACKAGES installed, quietly, without
#                                    recommends, as root
#   os_field NAME [ROOT]             NAME's value in the os-release of the system at ROOT (/)
#   archive_address SUITE [ROOT]     the Debian archive address apt's sources under ROOT (/) give
#                                    for SUITE (as written there: bookworm, trixie); empty if none
#   archive_answers ADDRESS SUITE    whether that archive serves SUITE's index within a minute
#   put SOURCE DEST MODE             DEST made a copy of SOURCE with MODE, written only if it differs
#   unmount_under FOLDER             every mount at or under FOLDER unmounted, deepest first
#   download_folder DEST MARKER      DEST's absolute path, if it can be a download's folder: not one
#                                    holding this checkout, and absent, empty or holding MARKER
#                                    (a file of the same download built earlier); else fails
#   put_resources BUILD DEST         the resource files the CMake build in BUILD staged (its
#                                    staged-resources.txt) put into DEST/resources, nothing else
#   release_epoch                    the time a release's files get, in seconds: the last commit's,
#                                    or CMakeLists.txt's in a copy without git (git archive gives
#                                    its files the commit's time); run in the checkout
#   run_bench SETUP_OPTION PROGRAM ARG...
#                                    a benchmark: the set-up (tools/setup-debian.sh SETUP_OPTION,
#                                    "" for the piece's alone), a Release build of the bench target
#                                    in $TESSALOOM_BENCH_BUILD (build/bench), then bench/PROGRAM
#                                    run by the system's Python under the test servers, told
#                                    --build and ARGs, importing tests/support (PYTHONPATH) with
#                                    the build's staged resource names, as the tests do; run in
#                                    the checkout

: "${tool:=$(basename "$0" .sh)}"

fail() { echo "$tool: $*" >&2; exit 1; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing_packages() { # package...
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "${package%%/*}" 2>/dev/null | grep -q '^install ok installed$' ||
      echo "$package"
  done
}

apt_install() { # package...
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

os_field() { # name [root]
  local file=${2:-}/etc/os-release
  [ -e "$file" ] || file=${2:-}/usr/lib/os-release
  [ -e "$file" ] || return 0
  sed -n "s/^$1=//p" "$file" | tr -d '"' | head -n 1
}

# Read from apt's source files themselves, deb822 and one-line alike, so that it works before apt
# has fetched anything and on a scratch layout; a stanza without an address (one cut short) is
# passed over. On the machine itself, apt's fetched indexes answer for sources that name the
# suite by an alias.
archive_address() { # suite [root]
  local deb822=() one_line=() file
  for file in "${2:-}"/etc/apt/sources.list.d/*.sources; do [ -f "$file" ] && deb822+=("$file"); done
  for file in "${2:-}"/etc/apt/sources.list "${2:-}"/etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && one_line+=("$file")
  done
  {
    [ "${#deb822[@]}" -eq 0 ] || awk -v suite="$1" '
      function stanza_end() { if (!found && deb && listed && uri != "") found = uri; uri = ""; deb = listed = 0 }
      FNR == 1          { stanza_end() }
      /^[ \t]*$/        { stanza_end() }
      tolower($1) == "types:"  { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:"   { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) listed = 1 }
      END               { stanza_end(); if (found) print found }' "${deb822[@]}"
    [ "${#one_line[@]}" -eq 0 ] || awk -v suite="$1" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }  # skip [options]
        if ($(i + 1) == suite) print $i
      }' "${one_line[@]}"
    # Sources that name the suite by its alias (stable, oldstable) resolve through what apt has
    # fetched, on the machine itself only.
    [ -n "${2:-}" ] || apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 2>/dev/null |
      awk -v suite="$1" '$2 == suite { print $1 }'
  } | awk 'NR == 1'  # reads to the end: head would leave apt-get writing to a closed pipe
}

archive_answers() { # address suite
  local release_file answered=0
  release_file=$(mktemp "${TMPDIR:-/tmp}/tessaloom-release.XXXXXX")
  if timeout 60 /usr/lib/apt/apt-helper download-file "${1%/}/dists/$2/Release" "$release_file" \
      >/dev/null 2>&1; then
    answered=1
  fi
  rm -f "$release_file"
  [ "$answered" -eq 1 ]
}

put() { # source destination mode
  if ! cmp -s "$1" "$2"; then
    install -m "$3" "$1" "$2.new"
    mv "$2.new" "$2"
  elif [ "$(stat -c %a "$2")" != "$3" ]; then
    chmod "$3" "$2"
  fi
}

unmount_under() { # folder
  local point
  awk -v t="$1" '$2 == t || index($2, t "/") == 1 { print $2 }' /proc/mounts | sort -r |
    while read -r point; do umount "$point" 2>/dev/null || umount -l "$point"; done
}

download_folder() { # dest marker
  local dest repo
  dest=$(realpath -m -- "$1")
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  case "$repo/" in
    "$dest/"*) fail "DEST must be a folder of its own, not $dest, which holds the repository" ;;
  esac
  [ ! -e "$dest" ] || [ -d "$dest" ] || fail "$dest exists and is not a folder"
  # What DEST holds beside the download is removed: only an earlier DEST may be reused.
  [ ! -d "$dest" ] || [ -z "$(ls -A -- "$dest")" ] || [ -f "$dest/$2" ] ||
    fail "$dest exists and holds something other than an earlier download: choose a new folder"
  echo "$dest"
}

put_resources() { # build dest
  local list=$1/staged-resources.txt name path
  [ -f "$list" ] || fail "the build in $1 staged no resources"
  mkdir -p "$2/resources"
  while read -r name; do
    [ -f "$1/stage/resources/$name" ] || fail "the build staged no resources/$name"
    put "$1/stage/resources/$name" "$2/resources/$name" 644
  done <"$list"
  for path in "$2"/resources/*; do
    grep -qxF -- "${path##*/}" "$list" || rm -rf -- "$path"  # left by an earlier build
  done
}

release_epoch() {
  git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt
}

run_bench() { # setup-option program arg...
  local setup=$1 program=$2 build=${TESSALOOM_BENCH_BUILD:-build/bench}
  shift 2
  bash tools/setup-debian.sh ${setup:+"$setup"}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOOM_WERROR=ON >/dev/null
  cmake --build "$build" --target bench -j "$(nproc)"
  # The support modules' environment as CTest gives it: their import path and the staged names.
  PYTHONPATH=$PWD/tests/support TESSALOOM_RESOURCE_NAMES=$(realpath "$build")/staged-resources.txt \
    tools/with-test-servers.sh /usr/bin/python3 "bench/$program" --build "$(realpath "$build")" "$@"
}
