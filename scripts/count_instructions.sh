#!/usr/bin/env bash
# Instructions per frame of the host, counted by callgrind: exact and repeatable on a noisy machine,
# where bench/frame_bench measures time. Build first (cmake --preset default && cmake --build
# --preset default --target orbhost). The figures of docs/performance.md are counted both in the
# default build (the baseline instruction set) and in the native preset's build-native/ (the build
# machine's x86-64 level 3 instructions: cmake --preset native && cmake --build --preset native).
#
#   scripts/count_instructions.sh [BUILD_DIR] [CASE...]
#
# BUILD_DIR defaults to build/. Cases (default: all, one after the other):
#   autopilot  the default scenario flown to touchdown (the rocket's skydive-and-land autopilot,
#              the pad beside it): instructions inside the frame step per frame;
#   falling    the rocket falling belly first from 30 km beside the landed pad and mount, no
#              autopilot (frame_bench's skydiving rocket), 20 s: per frame;
#   startup    the default scenario with --duration 0: the whole process (load, one-line summary);
#   pads1000   1000 landed pads in a row 55 m apart by night, the rocket falling above them
#              (frame_bench's landed pads), 10 frames: per frame;
#   pads100    the same with 100 pads;
#   pads1000far  1000 landed pads 445 m apart (0.004 deg) by night, the rocket falling far above
#              them (frame_bench's far pads): no vessel calls for any light, so every pad looks at
#              every vessel, 10 frames: per frame.
# Each line: case, instructions per frame (or in total), frames counted.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(autopilot falling startup pads1000 pads100 pads1000far)
orbhost="$(cd "$build" && pwd)/orbhost"
[ -x "$orbhost" ] || { echo "count_instructions: no $orbhost (build it first)" >&2; exit 2; }
command -v valgrind > /dev/null || { echo "count_instructions: valgrind is not installed" >&2; exit 2; }
scenarios="$(pwd)/scenarios"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The frame step whose inclusive cost is counted.
step='sim::Simulation::step(double)'

environment() {  # MJD
  printf 'BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD %s\nEND_ENVIRONMENT\n\n' "$1"
  printf 'BEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\n\nBEGIN_SHIPS\n'
}
falling_rocket() {  # LON LAT
  printf 'KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS %s %s\n  ALT 30000\n  ATT 0 0 0\n' "$1" "$2"
  printf '  GSPEED 0 -300 100\nEND\n'
}
landed() {  # NAME CLASS LON LAT
  printf '%s:%s\n  STATUS Landed Earth\n  POS %s %s\n  HEADING 0\nEND\n' "$1" "$2" "$3" "$4"
}
pads_scenario() {  # COUNT SPACING_DEG
  environment 60000
  falling_rocket 0.02 0.02
  awk -v n="$1" -v d="$2" 'BEGIN { for (i = 0; i < n; ++i)
    printf "Pad%d:dorrick\n  STATUS Landed Earth\n  POS 0 %f\n  HEADING 0\nEND\n", i, d * i }'
  printf 'END_SHIPS\n'
}

# Runs orbhost under callgrind (ARGS...); prints the instructions collected (inside the step when
# TOGGLE is set) and leaves orbhost's output in $work/out.
count() {  # TOGGLE ARGS...
  local toggle="$1"
  shift
  local opts=(--tool=callgrind --callgrind-out-file="$work/callgrind.out")
  [ -n "$toggle" ] && opts+=(--toggle-collect="$toggle")
  # A run valgrind could not finish (an instruction it cannot decode, a crash) counts nothing: say
  # so and stop, rather than report what it counted up to there.
  local status=0
  valgrind "${opts[@]}" "$orbhost" "$@" > "$work/out" 2> "$work/err" || status=$?
  if [ "$status" -ne 0 ] || grep -q "unhandled instruction\|Process terminating" "$work/err"; then
    echo "count_instructions: the run under valgrind failed (exit $status): orbhost $*" >&2
    grep -m 5 "unhandled instruction\|Process terminating\|error" "$work/err" >&2 || true
    echo "(an instruction valgrind cannot decode? count a build without -DORBHOST_NATIVE=ON)" >&2
    exit 1
  fi
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/err"
}

# Frames flown: the summary's simulated time over the frame length 0.02 s.
frames() {
  sed -n 's/^summary: t=\([0-9.]*\) s.*/\1/p' "$work/out" | awk '{ printf "%d", $1 / 0.02 + 0.5 }'
}

report() {  # CASE INSTRUCTIONS FRAMES
  if [ "$3" -gt 0 ]; then
    printf '%-11s %12d instructions per frame (%d frames)\n' "$1" $(($2 / $3)) "$3"
  else
    printf '%-11s %12d instructions in total\n' "$1" "$2"
  fi
}

for c in "${cases[@]}"; do
  case "$c" in
    autopilot)
      n=$(count "$step" run "$scenarios/default.scn" --until landed --duration 300 --quiet)
      report "$c" "$n" "$(frames)"
      ;;
    falling)
      { environment 60000.5; falling_rocket -80.60 28.60; landed Pad dorrick -80.675 28.52
        landed Mount velk_pad -80.604 28.608; printf 'END_SHIPS\n'; } > "$work/falling.scn"
      n=$(count "$step" run "$work/falling.scn" --duration 20 --quiet)
      report "$c" "$n" "$(frames)"
      ;;
    startup)
      n=$(count "" run "$scenarios/default.scn" --duration 0 --quiet)
      report "$c" "$n" 0
      ;;
    pads1000 | pads100)
      pads_scenario "${c#pads}" 0.0005 > "$work/pads.scn"
      n=$(count "$step" run "$work/pads.scn" --duration 0.2 --quiet)
      report "$c" "$n" "$(frames)"
      ;;
    pads1000far)
      pads_scenario 1000 0.004 > "$work/pads.scn"
      n=$(count "$step" run "$work/pads.scn" --duration 0.2 --quiet)
      report "$c" "$n" "$(frames)"
      ;;
    *)
      echo "count_instructions: unknown case $c" >&2
      exit 2
      ;;
  esac
done
