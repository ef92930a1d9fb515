#!/usr/bin/env bash
# Judges the README's test command: TEST, its output in LOG, must end with 0 and every preset it
# ran ("test.sh: tests of preset NAME", tools/test.sh's line) must end with CTest's summary of no
# test failed; given PRESETS (names, space-separated), each of them must have run. Prints the exit
# status and time, then each preset's summary, a line each; a failure ends it with 1 and a line
# saying why.
#   usage: tools/judge-test-command.sh [--presets "NAME..."] LOG -- TEST...
set -euo pipefail
. "$(dirname "$0")/lib.sh"

usage='usage: tools/judge-test-command.sh [--presets "NAME..."] LOG -- TEST...'
presets=""
if [ "${1:-}" = --presets ]; then
  [ $# -ge 2 ] || fail "$usage"
  presets=$2
  shift 2
fi
[ $# -ge 3 ] && [ "$2" = -- ] || fail "$usage"
log=$1
shift 2

started=$SECONDS status=0
"$@" >"$log" 2>&1 </dev/null || status=$?
echo "  exit $status after $((SECONDS - started)) s"
# A line a preset: its name, "yes", its tests failed, its tests and its time; or its name and
# "none" where it printed no summary (CTest's "100% tests passed, 0 tests failed out of 180").
summaries=$(awk '
  function report() { if (name != "") print name, (passed == "" ? "none" : passed " " failed " " total " " time) }
  /^test.sh: tests of preset / { report(); name = $NF; passed = ""; time = "?" }
  / tests passed, [0-9]+ tests failed out of [0-9]+$/ { passed = "yes"; failed = $(NF - 5); total = $NF }
  /^Total Test time/ { time = $(NF - 1) }
  END { report() }' "$log")
while read -r name passed failed total time; do
  [ -n "$name" ] || continue
  if [ "$passed" = none ]; then
    echo "    $name: no summary"
  else
    printf '    %-8s %s of %s tests passed, %s failed (%s s)\n' "$name" "$((total - failed))" "$total" "$failed" "$time"
  fi
done <<<"$summaries"

[ "$status" -eq 0 ] || fail "the test command failed with $status, see $log"
[ -n "$summaries" ] || fail "the test command ran no preset, see $log"
while read -r name passed failed total time; do
  [ "$passed" != none ] || fail "preset $name printed no summary, see $log"
  [ "$failed" -eq 0 ] || fail "preset $name: $failed of $total tests failed, see $log"
done <<<"$summaries"
for name in $presets; do
  grep -q "^$name " <<<"$summaries" || fail "preset $name did not run, see $log"
done
