#!/usr/bin/env bash
# Proves the README's two commands on fresh minimal roots of a Debian release, as root. Each root
# is made with debootstrap from the archive address this machine's apt configuration already
# uses, gets the current commit (git archive of HEAD) and nothing else from this check: the X
# server the piece opens its window on runs outside the root, its socket bound in, and the window
# is found and Escape pressed from outside too.
#   root 1: `bash tools/run.sh` on a root where nothing else has run: the window appears at
#           1920x1080, a held Escape ends it with 0, a second set-up run changes nothing.
#   root 2: `bash tools/test.sh`, then `bash tools/run.sh` there with the same checks.
# Prints the time, the megabytes each command installed and the tests passed per preset. The roots
# and their logs stay for a look, except with --run-only (root 1 alone, then removed: CI's smoke).
#   usage: tools/check-fresh-root.sh [--run-only] bookworm|trixie [folder for the roots]
set -euo pipefail

run_only=0
[ "${1:-}" != --run-only ] || { run_only=1; shift; }
release=${1:?usage: tools/check-fresh-root.sh [--run-only] bookworm|trixie [folder for the roots]}
roots=${2:-/var/tmp/tessaloom-roots}
repo=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-fresh-root: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap, chroot and mount need it"

# The check's own tools live outside the roots.
own_tools=()
command -v debootstrap >/dev/null || own_tools+=(debootstrap)
command -v Xvfb >/dev/null || own_tools+=(xvfb)
command -v xdotool >/dev/null || own_tools+=(xdotool)
if [ "${#own_tools[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${own_tools[@]}" >/dev/null
fi

host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' |
  awk -v c="$host_codename" '$2 == c { print $1; exit }')
[ -n "$mirror" ] || fail "no source for $host_codename in this machine's apt configuration"
release_file=$(mktemp /tmp/tessaloom-release.XXXXXX)
if ! timeout 60 /usr/lib/apt/apt-helper download-file "${mirror%/}/dists/$release/Release" \
    "$release_file" >/dev/null 2>&1; then
  rm -f "$release_file"
  fail "the Debian archive at $mirror cannot be reached: no fresh root could be made, nothing was proved"
fi
rm -f "$release_file"

mkdir -p "$roots"
mounted=() pids=() made_roots=() remove_roots=() xvfb_dir=""
# Every process still running inside one of this check's roots, whatever started it.
processes_in_roots() {
  local process root made
  for process in /proc/[0-9]*; do
    root=$(readlink "$process/root" 2>/dev/null) || continue
    for made in "${made_roots[@]}"; do [ "$root" != "$made" ] || echo "${process#/proc/}"; done
  done
}
clean_up() {
  local i pid root
  set +e  # every step runs, whatever the one before it returned
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  processes_in_roots | xargs -r kill -9 2>/dev/null
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
  done
  for root in "${remove_roots[@]}"; do
    if grep -q " $root/" /proc/mounts; then
      echo "check-fresh-root: mounts left under $root; it is not removed" >&2
    else
      rm -rf --one-file-system "$root" "$root".*.log
    fi
  done
  [ -z "$xvfb_dir" ] || rm -rf "$xvfb_dir"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

mount_in() { mount "$@"; mounted+=("${*: -1}"); }  # the last argument is the mount point

# A fresh root with its own /proc, /sys, /dev, /dev/shm and /dev/pts and the commit in
# /root/tessaloom; sets $target.
make_root() { # name
  target=$roots/$release-$1-$(date -u +%Y%m%dT%H%M%S)
  echo "check-fresh-root: $release, $1, in $target (logs: $target.*.log)"
  local started=$SECONDS
  mkdir -p "$target"
  made_roots+=("$target")
  timeout 900 debootstrap --variant=minbase "$release" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
    fail "debootstrap failed, see $target.debootstrap.log"
  echo "  debootstrap: $((SECONDS - started)) s"
  mount_in -t proc proc "$target/proc"
  mount_in -t sysfs sysfs "$target/sys"
  mount_in --bind /dev "$target/dev"
  mount --make-private "$target/dev"  # so the root's own /dev/shm below never reaches the host's
  mount_in -t tmpfs -o mode=1777,nosuid,nodev shm "$target/dev/shm"
  mount_in -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$target/dev/pts"  # apt's log
  git -C "$repo" archive --prefix=tessaloom/ HEAD | tar -x -C "$target/root"
  echo "  commit: $(git -C "$repo" rev-parse --short HEAD)"
  # A command inside the root, with a clean environment: in_root [variable=value...] command...
  in_root=(chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  # Where this machine reaches the registries through a proxy that signs with a certificate
  # authority of its own (added under /usr/local/share/ca-certificates), every program here needs
  # that authority, and so does the root: a fact of this network, not of the project. Node alone
  # is told of it, so no package or trust store in the root changes.
  local authorities=(/usr/local/share/ca-certificates/*.crt)
  if [ -e "${authorities[0]}" ]; then
    cat "${authorities[@]}" >"$target/root/network-authorities.pem"
    in_root+=(NODE_EXTRA_CA_CERTS=/root/network-authorities.pem)
  fi
}


# Installed-Size of every package in the root, in KiB.
installed_kib() { chroot "$target" dpkg-query -W -f '${Installed-Size}\n' | awk '{ s += $1 } END { print s + 0 }'; }
# apt's configuration and the installed packages: what a set-up run may change.
machine_state() {
  (cd "$target/etc/apt" && find . -type f -exec md5sum {} + | sort)
  chroot "$target" dpkg-query -W -f '${Package} ${Version} ${Status}\n'
}

# The X server of the "desktop session", outside the roots; its socket folder is bound into each.
xvfb_dir=$(mktemp -d /tmp/tessaloom-check-x.XXXXXX)
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$xvfb_dir/display" \
  2>"$xvfb_dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
[ -s "$xvfb_dir/display" ] || fail "Xvfb did not start: $(cat "$xvfb_dir/xvfb.log")"
display=:$(head -n 1 "$xvfb_dir/display")

# The run command as the README gives it, from a desktop session: the window must appear at
# 1920x1080 within $1 seconds and a held Escape must end the piece with 0; then a second set-up
# run must change nothing.
check_run_command() { # seconds allowed for set-up and build
  local started=$SECONDS before after window="" geometry run_pid run_rc=0
  mkdir -p "$target/tmp/.X11-unix"
  mount_in --bind /tmp/.X11-unix "$target/tmp/.X11-unix"
  before=$(installed_kib)
  # In a session of its own, so that everything it started can be stopped together.
  setsid "${in_root[@]}" DISPLAY="$display" bash -c 'cd /root/tessaloom && exec bash tools/run.sh' \
    >"$target.run.log" 2>&1 &
  run_pid=$!
  pids+=("$run_pid")
  until window=$(DISPLAY=$display xdotool search --name '^Tessaloom$' 2>/dev/null | head -n 1) &&
    [ -n "$window" ]; do
    kill -0 "$run_pid" 2>/dev/null || fail "bash tools/run.sh ended with no window, see $target.run.log"
    [ $((SECONDS - started)) -lt "$1" ] || fail "no window from bash tools/run.sh after $1 s, see $target.run.log"
    sleep 1
  done
  geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  echo "  bash tools/run.sh: window $geometry after $((SECONDS - started)) s," \
    "$(( ($(installed_kib) - before) / 1024 )) MB installed"
  [ "$geometry" = 1920x1080 ] || fail "the window is $geometry, not 1920x1080"
  sleep 3
  # Held until the piece ends: it reads the key once a frame, and software-rendered frames are slow.
  DISPLAY=$display xdotool keydown Escape
  for _ in $(seq 600); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  DISPLAY=$display xdotool keyup Escape
  kill -0 "$run_pid" 2>/dev/null && fail "a held Escape did not end the piece within 60 s"
  wait "$run_pid" || run_rc=$?
  pids=("${pids[0]}")  # only the X server is left
  umount "$target/tmp/.X11-unix"
  unset 'mounted[${#mounted[@]}-1]'
  echo "  Escape: exit $run_rc"
  [ "$run_rc" -eq 0 ] || fail "the piece ended with $run_rc after Escape, see $target.run.log"

  before=$(machine_state)
  local again
  again=$(timeout 600 "${in_root[@]}" bash -c 'cd /root/tessaloom && bash tools/setup-debian.sh' 2>&1) ||
    fail "the second set-up run failed: $again"
  after=$(machine_state)
  [ "$before" = "$after" ] && [ -z "$again" ] ||
    fail "the second set-up run changed the machine or did something: $again"
  echo "  second set-up run: nothing changed"
}

started_all=$SECONDS
make_root run
[ "$run_only" -eq 0 ] || remove_roots+=("$target")
check_run_command 1200

if [ "$run_only" -eq 0 ]; then
  make_root test
  started=$SECONDS before=$(installed_kib) test_rc=0
  "${in_root[@]}" bash -c 'cd /root/tessaloom && exec bash tools/test.sh' >"$target.test.log" 2>&1 || test_rc=$?
  echo "  bash tools/test.sh: exit $test_rc after $((SECONDS - started)) s," \
    "$(( ($(installed_kib) - before) / 1024 )) MB installed"
  awk '/^test.sh: tests of preset / { name = $NF }
       /tests passed, .* tests failed out of/ { line = $0 }
       /^Total Test time/ { printf "    %-8s %s (%s s)\n", name, line, $(NF - 1) }' "$target.test.log"
  [ "$test_rc" -eq 0 ] || fail "bash tools/test.sh failed, see $target.test.log"
  check_run_command 1200
fi
echo "check-fresh-root: $release passed in $((SECONDS - started_all)) s"
