#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb, 1920x1080x24) and a private PulseAudio daemon
# whose null sink "out" can be recorded from "out.monitor" (tests/support/test_servers.py); stops
# both on every way out. Exports DISPLAY and PULSE_SERVER for the command.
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

# The servers are started, and stopped, by the same classes that start every X server and sound
# server of the tests.
exec /usr/bin/python3 "$(dirname "$0")/../tests/support/test_servers.py" "$@"
