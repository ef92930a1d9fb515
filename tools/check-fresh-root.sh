#!/usr/bin/env bash
# Release check, run by hand as root (not part of CI): proves the README's two commands on a fresh
# minimal root of a Debian release. Makes the root with debootstrap from the archive address this
# machine's apt configuration already uses, copies the current commit in (git archive of HEAD),
# and runs there, exactly as written, `bash tools/test.sh`, then `bash tools/run.sh` on a private X
# server started inside the root: the window must appear and a held Escape must end it with 0.
# The root gets its own /proc, /sys, /dev, /dev/shm and /dev/pts mounts, released on every way out.
# Prints the time and the tests passed per preset; the root and its logs stay for a look.
#   usage: tools/check-fresh-root.sh bookworm|trixie [folder for the roots]
set -euo pipefail

release=${1:?usage: tools/check-fresh-root.sh bookworm|trixie [folder for the roots]}
roots=${2:-/var/tmp/tessaloom-roots}
repo=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-fresh-root: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: debootstrap, chroot and mount need it"

command -v debootstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' |
  awk -v c="$host_codename" '$2 == c { print $1; exit }')
[ -n "$mirror" ] || fail "no source for $host_codename in this machine's apt configuration"

target=$roots/$release-$(date -u +%Y%m%dT%H%M%S)
mkdir -p "$target"
mounted=() pids=()
clean_up() {
  local i
  set +e  # every step runs, whatever the one before it returned
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
  done
  ! grep -q " $target/" /proc/mounts || echo "check-fresh-root: mounts left under $target" >&2
}
trap clean_up EXIT
trap 'exit 130' INT TERM

echo "check-fresh-root: $release into $target (logs: $target.*.log)"
started=$SECONDS
debootstrap --variant=minbase "$release" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
  fail "debootstrap failed, see $target.debootstrap.log"
echo "  debootstrap: $((SECONDS - started)) s"

mount_in() { mount "$@"; mounted+=("${*: -1}"); }  # the last argument is the mount point
mount_in -t proc proc "$target/proc"
mount_in -t sysfs sysfs "$target/sys"
mount_in --bind /dev "$target/dev"
mount --make-private "$target/dev"  # so the root's own /dev/shm below never reaches the host's
mount_in -t tmpfs -o mode=1777,nosuid,nodev shm "$target/dev/shm"
mount_in -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$target/dev/pts"  # apt's log

git -C "$repo" archive --prefix=tessaloom/ HEAD | tar -x -C "$target/root"
echo "  commit: $(git -C "$repo" rev-parse --short HEAD)"
# A command inside the root with a clean environment; chroot and env exec it, so $! is its pid.
in_root=(chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

# The test command, as the README gives it.
started=$SECONDS
test_rc=0
"${in_root[@]}" bash -c 'cd /root/tessaloom && bash tools/test.sh' >"$target.test.log" 2>&1 || test_rc=$?
echo "  bash tools/test.sh: exit $test_rc after $((SECONDS - started)) s"
awk '/^Test project / { n = split($3, p, "/"); name = p[n]; if (name == "debug" && seen++) name = "valgrind" }
     /tests passed, .* tests failed out of/ { line = $0 }
     /^Total Test time/ { printf "    %-8s %s (%s s)\n", name, line, $(NF - 1) }' "$target.test.log"

# The run command, from a "desktop session": a private X server inside the root.
apt_before=$(cd "$target/etc/apt" && find . -type f -exec md5sum {} + | sort)
"${in_root[@]}" sh -c 'exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>/tmp/display' \
  2>"$target.xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$target/tmp/display" ] && break; sleep 0.1; done
[ -s "$target/tmp/display" ] || fail "Xvfb did not start in the root (no xvfb before the test command?)"
display=:$(head -n 1 "$target/tmp/display")
"${in_root[@]}" DISPLAY="$display" bash -c 'cd /root/tessaloom && exec bash tools/run.sh' >"$target.run.log" 2>&1 &
run_pid=$!
pids+=("$run_pid")
started=$SECONDS
window=""
until window=$("${in_root[@]}" DISPLAY="$display" xdotool search --name '^Tessaloom$' 2>/dev/null | head -n 1) &&
  [ -n "$window" ]; do
  kill -0 "$run_pid" 2>/dev/null || break
  [ $((SECONDS - started)) -lt 600 ] || break
  sleep 1
done
[ -n "$window" ] || fail "no window from bash tools/run.sh, see $target.run.log"
geometry=$("${in_root[@]}" DISPLAY="$display" xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
sleep 3
"${in_root[@]}" DISPLAY="$display" sh -c 'xdotool keydown Escape; sleep 0.3; xdotool keyup Escape'
run_rc=0
wait "$run_pid" || run_rc=$?
pids=("${pids[0]}")  # Xvfb only
apt_after=$(cd "$target/etc/apt" && find . -type f -exec md5sum {} + | sort)
echo "  bash tools/run.sh: window $geometry after $((SECONDS - started)) s; Escape: exit $run_rc"
[ "$apt_before" = "$apt_after" ] && echo "  second set-up run (in run.sh): apt configuration unchanged" ||
  echo "  second set-up run (in run.sh): apt configuration CHANGED"
[ "$test_rc" -eq 0 ] && [ "$run_rc" -eq 0 ] && [ "$apt_before" = "$apt_after" ]
