#!/usr/bin/env bash
# Judges the README's run command as a viewer meets it, on the X server in DISPLAY: RUN, started
# in a session of its own, must open a window named Tessaloom of 1920x1080, and Escape, held
# until RUN ends, must end it with 0. Given SET-UP and STATE, set-up run once more must then print
# nothing and leave what STATE prints as it was. Says what it saw, a line each; a failure ends it
# with 1 and a line saying why. Whatever RUN started is stopped on every way out.
#   usage: tools/judge-run-command.sh [--window-within S] [--settle S] [--escape-within S] LOG
#            -- RUN... [-- SET-UP... -- STATE...]
#   LOG: RUN's output. --window-within: seconds RUN has to open the window, set-up and build
#   included (1200); --settle: seconds the piece plays before Escape (3); --escape-within:
#   seconds a held Escape has to end RUN (60). No argument of the commands may be a bare --.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

usage="usage: tools/judge-run-command.sh [--window-within S] [--settle S] [--escape-within S] LOG -- RUN... [-- SET-UP... -- STATE...]"
window_within=1200 settle=3 escape_within=60
while [ $# -gt 0 ]; do
  case "$1" in
    --window-within) window_within=${2:?$usage}; shift 2 ;;
    --settle) settle=${2:?$usage}; shift 2 ;;
    --escape-within) escape_within=${2:?$usage}; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 3 ] && [ "$2" = -- ] || fail "$usage"
log=$1
shift 2
# The commands, split at each bare --.
run=() setup=() state=() part=0
for argument in "$@"; do
  if [ "$argument" = -- ]; then part=$((part + 1)); continue; fi
  case $part in 0) run+=("$argument") ;; 1) setup+=("$argument") ;; 2) state+=("$argument") ;; esac
done
[ "${#run[@]}" -gt 0 ] || fail "$usage"
case $part in
  0) ;;
  2) [ "${#setup[@]}" -gt 0 ] && [ "${#state[@]}" -gt 0 ] || fail "$usage" ;;
  *) fail "$usage" ;;
esac

window=""  # the window RUN opened, once found
main() {
  local started=$SECONDS geometry status=0
  # Its own session, so that all it starts can be stopped together.
  setsid "${run[@]}" >"$log" 2>&1 </dev/null &
  run_pid=$!
  trap stop_run EXIT
  window=$(window_of "$run_pid" "$window_within")
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  echo "  window $geometry after $((SECONDS - started)) s"
  [ "$geometry" = 1920x1080 ] || fail "the window is $geometry, not 1920x1080"

  sleep "$settle"
  # Held until the piece ends: it reads the key once a frame, and software-rendered frames are slow.
  xdotool keydown Escape
  ended_within "$run_pid" "$escape_within" || fail "a held Escape did not end the piece within $escape_within s"
  xdotool keyup Escape
  wait "$run_pid" || status=$?
  echo "  Escape: exit $status"
  [ "$status" -eq 0 ] || fail "the piece ended with $status after Escape, see $log"

  [ "${#setup[@]}" -gt 0 ] || return 0
  local before after again
  before=$("${state[@]}")
  again=$(timeout 600 "${setup[@]}" 2>&1) || fail "the second set-up run failed: $again"
  after=$("${state[@]}")
  [ "$before" = "$after" ] && [ -z "$again" ] ||
    fail "the second set-up run changed the machine or did something: $again"
  echo "  second set-up run: nothing changed"
}

# The window named Tessaloom, once PID has opened it; fails when PID ends first or SECONDS pass.
window_of() { # pid seconds
  local deadline=$((SECONDS + $2)) window
  until window=$(xdotool search --name '^Tessaloom$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
    kill -0 "$1" 2>/dev/null || fail "the run command ended with no window, see $log"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window from the run command after $2 s, see $log"
    sleep 0.25
  done
  echo "$window"
}

# Whether PID ends within SECONDS.
ended_within() { # pid seconds
  local tenths
  for ((tenths = 0; tenths < $2 * 10; tenths++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# Stops all RUN started and returns once it has ended and its window is gone, so that what comes
# next (another run, the root's clean-up) never meets it; what ignores the stop is killed after 5 s.
stop_run() {
  xdotool keyup Escape 2>/dev/null || true
  kill -- "-$run_pid" 2>/dev/null || kill "$run_pid" 2>/dev/null || true
  local tenths
  for ((tenths = 0; tenths < 50; tenths++)); do
    kill -0 -- "-$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$run_pid" 2>/dev/null || true
  # The X server lets a window go a moment after its client has ended.
  for ((tenths = 0; tenths < 50; tenths++)); do
    [ -n "$window" ] && xdotool getwindowname "$window" >/dev/null 2>&1 || break
    sleep 0.1
  done
}

main
