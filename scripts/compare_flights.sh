#!/usr/bin/env bash
# Flies every scenario in scenarios/ to its end and compares the results byte for byte: the check
# that a change of the host (a rearrangement, a speed-up, a new trace writer) left every flight
# exactly as it was.
#
#   scripts/compare_flights.sh fly BUILD OUT    fly with BUILD/orbhost, write the results into OUT
#   scripts/compare_flights.sh A B [WORK]       compare A with B (exit 1 on any difference)
#
# A and B are each either a build folder (one holding `orbhost` and `modules/`: its flights are
# flown into WORK/a resp. WORK/b, WORK defaulting to a temporary folder) or a folder of results
# written earlier by `fly` (compared as it is). Typical uses:
#
#   scripts/compare_flights.sh fly build /tmp/ref_flights     # record the reference, before a change
#   scripts/compare_flights.sh build /tmp/ref_flights         # after the change: same flights?
#   scripts/compare_flights.sh build-old build                # two builds side by side
#
# Each scenario is flown with its .events file when one lies beside it, and stops at its natural
# end: when the focus vessel has landed (capped at 600 s), or after the fixed time of the table
# below for the scenarios that never land. Per scenario the results are the dump (--dump), the
# trace (--trace, every 0.1 s), the save (--save), the host log (--log), what the run printed, and
# the files its events wrote (dumps, HUD pictures). Flights run two at a time; the whole check
# takes a few seconds in the default preset.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Scenarios that never land: a fixed flight time (s). All others: --until landed, at most 600 s.
declare -A fixed_s=([mount_pad]=60 [mount_night]=40)

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

is_build() { [ -x "$1/orbhost" ] && [ -d "$1/modules" ]; }

fly_one() {  # fly_one BUILD OUT SCENARIO
  local build=$1 out=$2 scn=$3
  local name
  name=$(basename "$scn" .scn)
  local dir="$out/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  local args=(run "$root/$scn" --modules "$build/modules" --dump "$dir/dump.json" --trace "$dir/trace.csv"
              --trace-every 0.1 --save "$dir/save.scn" --log "$dir/host.log")
  local ev="${scn%.scn}.events"
  [ -f "$ev" ] && args+=(--events "$root/$ev")
  if [ -n "${fixed_s[$name]:-}" ]; then
    args+=(--duration "${fixed_s[$name]}")
  else
    args+=(--until landed --duration 600)
  fi
  # Relative paths in events files are written in the scenario's folder of results.
  local rc=0
  (cd "$dir" && "$build/orbhost" "${args[@]}" >stdout.txt 2>stderr.txt) || rc=$?
  echo "$rc" >"$dir/exit_status"
  # The scenario's path as printed names the checkout: keep it relative, so that two trees compare.
  sed -i "s#$root/##g" "$dir/stdout.txt" "$dir/stderr.txt"
}

fly() {  # fly BUILD OUT
  local build out
  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  is_build "$build" || { echo "compare_flights: $1 holds no orbhost and modules/" >&2; exit 2; }
  local pids=() scn
  for scn in scenarios/*.scn; do
    fly_one "$build" "$out" "$scn" &
    pids+=($!)
    if [ ${#pids[@]} -ge 2 ]; then
      wait "${pids[0]}"
      pids=("${pids[@]:1}")
    fi
  done
  wait
  echo "compare_flights: flew $(ls scenarios/*.scn | wc -l) scenarios with $build into $out"
}

[ $# -ge 2 ] || usage
if [ "$1" = fly ]; then
  [ $# -eq 3 ] || usage
  fly "$2" "$3"
  exit 0
fi

a=$1 b=$2
work=${3:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
if is_build "$a"; then fly "$a" "$work/a" >/dev/null; a=$work/a; fi
if is_build "$b"; then fly "$b" "$work/b" >/dev/null; b=$work/b; fi

if diff -r -q "$a" "$b"; then
  echo "compare_flights: identical ($(find "$a" -type f | wc -l) files in $(ls "$a" | wc -l) flights)"
  exit 0
fi
echo "compare_flights: DIFFERENT (see the files above)" >&2
exit 1
