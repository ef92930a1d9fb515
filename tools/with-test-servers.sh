#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb, 1920x1080x24) and a private PulseAudio daemon
# whose null sink "out" can be recorded from "out.monitor"; stops both on every way out.
# Exports DISPLAY, PULSE_SERVER and TESSALOOM_PULSE_RUNTIME for the command.
# With --check alone, starts nothing: ends with 0 when this script's servers are reachable
# (DISPLAY's socket, PULSE_SERVER answering), else prints one line saying to run under it and
# ends with 1 (the tests that need the servers require this check as a CTest fixture).
set -euo pipefail

if [ "${1:-}" = --check ]; then
  display_number="${DISPLAY:-}"
  display_number="${display_number#*:}"
  display_socket="/tmp/.X11-unix/X${display_number%%.*}"
  if [ -z "${DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ] || [ ! -S "$display_socket" ] ||
     ! timeout 10 pactl info >/dev/null 2>&1; then
    echo "These tests need the test X server and sound server: run them under tools/with-test-servers.sh (DISPLAY='${DISPLAY:-}', PULSE_SERVER='${PULSE_SERVER:-}')" >&2
    exit 1
  fi
  exit 0
fi

workdir=$(mktemp -d /tmp/tessaloom-servers.XXXXXX)
chmod 700 "$workdir"
xvfb_pid="" pulse_pid=""

stop_servers() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

wait_until() { # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# -noreset: by default the server resets itself whenever its last client disconnects, and a test
# that connects during that reset is refused.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
wait_until 10 test -s "$workdir/display" || { echo "test servers: Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$workdir/display")"

pulse_dir="$workdir/pulse"
mkdir -m 700 "$pulse_dir"
HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" pulseaudio --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --system=no --disable-shm=yes -n \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
  --load="module-null-sink sink_name=out rate=44100 channels=2" >"$workdir/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$pulse_dir/native"
export TESSALOOM_PULSE_RUNTIME="$pulse_dir"
wait_until 10 pactl info || { echo "test servers: PulseAudio did not start" >&2; cat "$workdir/pulse.log" >&2; exit 1; }

# GLFW would try Wayland first and print about a missing runtime folder; this is an X session.
export XDG_SESSION_TYPE=x11
"$@"
