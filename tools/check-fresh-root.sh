#!/usr/bin/env bash
# Proves the README's two commands on fresh minimal roots of a Debian release, as root. Each root
# is made with debootstrap from the archive address this machine's apt configuration already
# uses, gets the current commit (git archive of HEAD) and nothing else from this check: the X
# server the piece opens its window on runs outside the root, its socket bound in, and the window
# is found and Escape pressed from outside too (tools/judge-run-command.sh); the test command is
# judged by tools/judge-test-command.sh.
#   root 1: `bash tools/run.sh` on a root where nothing else has run: the window appears at
#           1920x1080, a held Escape ends it with 0, a second set-up run changes nothing.
#   root 2: `bash tools/test.sh`, then `bash tools/run.sh` there with the same checks.
# Prints the time, the megabytes each command installed and the tests passed per preset. The roots
# and their logs stay for a look, except with --run-only (root 1 alone, then removed: CI's smoke).
# A machine that reaches the registries through a proxy signing with a certificate authority of
# its own trusts that authority; the roots' programs must too. The host's extra authorities (the
# .crt files under /usr/local/share/ca-certificates, Debian's place for local ones) are handed to
# each root's Node.js (NODE_EXTRA_CA_CERTS), which npm fetches with; --authorities FILE hands a PEM
# file of others instead, --authorities none hands none. Nothing in a root's trust store changes.
#   usage: tools/check-fresh-root.sh [--run-only] [--authorities FILE|none] bookworm|trixie [folder for the roots]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: tools/check-fresh-root.sh [--run-only] [--authorities FILE|none] bookworm|trixie [folder for the roots]"

main() {
  local run_only=0 authorities=(/usr/local/share/ca-certificates/*.crt)
  [ -e "${authorities[0]}" ] || authorities=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --run-only) run_only=1; shift ;;
      --authorities) authorities=("${2:?$usage}"); [ "$2" != none ] || authorities=(); shift 2 ;;
      -*) fail "$usage" ;;
      *) break ;;
    esac
  done
  release=${1:?$usage}
  roots=${2:-/var/tmp/tessaloom-roots}
  [ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap, chroot and mount need it"
  local file
  for file in "${authorities[@]}"; do [ -r "$file" ] || fail "no certificate authorities in $file"; done

  # The check's own tools live outside the roots.
  local own_tools
  mapfile -t own_tools < <(missing_packages debootstrap xvfb xdotool python3 python3-xlib python3-numpy)
  [ "${#own_tools[@]}" -eq 0 ] || apt_install "${own_tools[@]}"

  local host_codename mirror
  host_codename=$(os_field VERSION_CODENAME)
  mirror=$(archive_address "$host_codename")
  [ -n "$mirror" ] || fail "no source for $host_codename in this machine's apt configuration"
  archive_answers "$mirror" "$release" ||
    fail "the Debian archive at $mirror cannot be reached: no fresh root could be made, nothing was proved"

  # Every root of this run is $roots/$release-NAME-$stamp: the clean-up finds them by it.
  stamp=$(date -u +%Y%m%dT%H%M%S)
  remove_roots=$run_only
  mkdir -p "$roots"
  trap clean_up EXIT
  trap 'exit 130' INT TERM

  # The X server of the "desktop session", outside the roots; its socket folder is bound into each.
  # Started as the tests start theirs, in a process group of its own to stop it whole.
  xvfb_dir=$(mktemp -d /tmp/tessaloom-check-x.XXXXXX)
  setsid /usr/bin/python3 "$repo/tests/support/xvfb.py" serve 1920 1080 >"$xvfb_dir/display" \
    2>"$xvfb_dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
  [ -s "$xvfb_dir/display" ] || fail "Xvfb did not start: $(cat "$xvfb_dir/xvfb.log")"
  local display started_all=$SECONDS
  display=$(head -n 1 "$xvfb_dir/display")

  local target=$roots/$release-run-$stamp
  make_root "$target" "$mirror" "${authorities[@]}"
  check_run_command "$target" "$display"

  if [ "$run_only" -eq 0 ]; then
    target=$roots/$release-test-$stamp
    make_root "$target" "$mirror" "${authorities[@]}"
    check_test_command "$target"
    check_run_command "$target" "$display"
  fi
  echo "check-fresh-root: $release passed in $((SECONDS - started_all)) s"
}

# A fresh root at TARGET with its own /proc, /sys, /dev, /dev/shm and /dev/pts, the commit in
# /root/tessaloom and the certificate authorities in the files given, if any.
make_root() { # target mirror [authorities...]
  local target=$1 mirror=$2 started=$SECONDS
  shift 2
  echo "check-fresh-root: $release in $target (logs: $target.*.log)"
  mkdir -p "$target"
  timeout 900 debootstrap --variant=minbase "$release" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
    fail "debootstrap failed, see $target.debootstrap.log"
  echo "  debootstrap: $((SECONDS - started)) s"
  mount -t proc proc "$target/proc"
  mount -t sysfs sysfs "$target/sys"
  mount --bind /dev "$target/dev"
  mount --make-private "$target/dev"  # so the root's own /dev/shm below never reaches the host's
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$target/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$target/dev/pts"  # apt's log
  git -C "$repo" archive --prefix=tessaloom/ HEAD | tar -x -C "$target/root"
  echo "  commit: $(git -C "$repo" rev-parse --short HEAD)"
  [ $# -eq 0 ] || cat "$@" >"$target/root/host-authorities.pem"
}

# The clean environment a command in TARGET runs with, a variable a line.
root_environment() { # target
  printf '%s\n' HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  [ ! -f "$1/root/host-authorities.pem" ] || echo NODE_EXTRA_CA_CERTS=/root/host-authorities.pem
}

# The run command as the README gives it, from a desktop session on DISPLAY, judged; a second
# set-up run must leave apt's configuration and the installed packages as they were.
check_run_command() { # target display
  local target=$1 environment before
  mapfile -t environment < <(root_environment "$target")
  mkdir -p "$target/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$target/tmp/.X11-unix"
  before=$(installed_kib "$target")
  echo "  bash tools/run.sh:"
  DISPLAY=$2 bash "$repo/tools/judge-run-command.sh" "$target.run.log" \
    -- chroot "$target" /usr/bin/env -i "${environment[@]}" DISPLAY="$2" \
         bash -c 'cd /root/tessaloom && exec bash tools/run.sh' \
    -- chroot "$target" /usr/bin/env -i "${environment[@]}" \
         bash -c 'cd /root/tessaloom && bash tools/setup-debian.sh' \
    -- bash -c 'cd "$1/etc/apt" && find . -type f -exec md5sum {} + | sort &&
         chroot "$1" dpkg-query -W -f "\${Package} \${Version} \${Status}\n"' state "$target" ||
    fail "bash tools/run.sh failed the check on $target"
  echo "  bash tools/run.sh: $(( ($(installed_kib "$target") - before) / 1024 )) MB installed"
  umount "$target/tmp/.X11-unix"
}

# The test command as the README gives it, judged: every preset tools/test.sh runs must pass.
# Prints the tests passed per preset.
check_test_command() { # target
  local target=$1 environment before status=0
  mapfile -t environment < <(root_environment "$target")
  before=$(installed_kib "$target")
  echo "  bash tools/test.sh:"
  bash "$repo/tools/judge-test-command.sh" --presets "$(test_command_presets)" "$target.test.log" \
    -- chroot "$target" /usr/bin/env -i "${environment[@]}" bash -c 'cd /root/tessaloom && exec bash tools/test.sh' ||
    status=$?
  echo "  bash tools/test.sh: $(( ($(installed_kib "$target") - before) / 1024 )) MB installed"
  [ "$status" -eq 0 ] || fail "bash tools/test.sh failed, see $target.test.log"
}

# The presets tools/test.sh runs, by its own lines.
test_command_presets() {
  sed -n 's/^\(build_and_test\|run_tests\) \([a-z]*\).*/\2/p' "$repo/tools/test.sh" | tr '\n' ' '
}

# Installed-Size of every package in TARGET, in KiB.
installed_kib() { # target
  chroot "$1" dpkg-query -W -f '${Installed-Size}\n' | awk '{ s += $1 } END { print s + 0 }'
}

# Every process still running inside ROOT, whatever started it.
processes_in() { # root
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" != "$1" ] || echo "${process#/proc/}"
  done
}

# On every way out: the X server stopped, and in each root of this run every process killed and
# every mount undone; with --run-only the roots and their logs removed.
clean_up() {
  local root
  set +e  # every step runs, whatever the one before it returned
  [ -z "${xvfb_pid:-}" ] || { kill -- "-$xvfb_pid" 2>/dev/null || kill "$xvfb_pid"; wait "$xvfb_pid"; } 2>/dev/null
  [ -z "${xvfb_dir:-}" ] || rm -rf "$xvfb_dir"
  for root in "$roots/$release"-*-"$stamp"; do
    [ -d "$root" ] || continue
    processes_in "$root" | xargs -r kill -9 2>/dev/null
    unmount_under "$root"
    [ "$remove_roots" -eq 1 ] || continue
    if grep -q " $root/" /proc/mounts; then
      echo "check-fresh-root: mounts left under $root; it is not removed" >&2
    else
      rm -rf --one-file-system "$root" "$root".*.log
    fi
  done
}

main "$@"
