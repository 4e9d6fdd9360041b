#!/usr/bin/env bash
# Flies the rows of the guidance table (docs/guidance.md) with both guidances and prints the table:
# each row a campaign, flown with two seeds, pooled by tools/guidance_table.py.
#
#   scripts/guidance_rows.sh [BUILD] [OUT] [RUNS]
#
# BUILD defaults to build/ (orbhost and modules/ built), OUT to BUILD/guidance_rows, RUNS (per seed
# and row) to 500: 1,000 runs a row and guidance. A campaign already complete in OUT is kept (the
# campaign's --resume finishes one that was stopped), so the script can be run again after a stop.
# Seeds 101 and 102: never the seeds the guidance was tuned on (1, 3, 5, 7, 11). GUIDANCES (default
# "specified precise") chooses the guidances flown.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$(cd "${1:-build}" && pwd)"
out="${2:-$build/guidance_rows}"
runs="${3:-500}"
orbhost="$build/orbhost"
[ -x "$orbhost" ] || { echo "guidance_rows: no $orbhost (build it first)" >&2; exit 2; }
mkdir -p "$out"
scenarios="$(pwd)/scenarios"
work="$out/scenarios"
mkdir -p "$work"

# Variants of the campaign scenario: the rocket 2 km west of the pad moving west at 60 m/s, and the
# scenario with turbulence in its environment.
sed -e '/^KX7:/,/^END/{s/^  POS 0.0000000 0.0000000/  POS -0.0180000 0.0000000/;s/^  GSPEED 0.0 -60.0 0.0/  GSPEED -60.0 -60.0 0.0/}' \
  "$scenarios/skydive_campaign.scn" > "$work/skydive_away.scn"
for level in moderate severe; do
  sed -e "s/^END_ENVIRONMENT/  TURBULENCE $level\nEND_ENVIRONMENT/" "$scenarios/skydive_campaign.scn" \
    > "$work/skydive_$level.scn"
done

readme=(--alt 10000:15000 --offset 1000:5000 --wind 0:12)
rows=()
row() {  # NAME TITLE SCENARIO ARGS...
  local name="$1" title="$2" scn="$3"
  shift 3
  rows+=("$name"$'\t'"$title")
  for guidance in ${GUIDANCES:-specified precise}; do
    for seed in 101 102; do
      local dir="$out/$name/$guidance/seed$seed"
      [ -f "$dir/summary.json" ] && continue
      local again=()
      [ -d "$dir" ] && again=(--resume)
      echo "guidance_rows: $name $guidance seed $seed" >&2
      "$orbhost" campaign "$scn" --runs "$runs" --out "$dir" --seed "$seed" --guidance "$guidance" \
        --modules "$build/modules" \
        --quiet "${again[@]}" "$@" > /dev/null
    done
  done
}

row readme "README dispersion" "$scenarios/skydive_campaign.scn" --target Pad "${readme[@]}"
row away "moving away, 60 m/s west" "$work/skydive_away.scn" --target Pad --alt 10000:15000 \
  --offset 0:1000 --wind 0:12
row far "5-8 km off" "$scenarios/skydive_campaign.scn" --target Pad --alt 10000:15000 \
  --offset 5000:8000 --wind 0:12
row wind "winds 12-20 m/s" "$scenarios/skydive_campaign.scn" --target Pad --alt 10000:15000 \
  --offset 1000:5000 --wind 12:20
row moderate "moderate turbulence" "$work/skydive_moderate.scn" --target Pad "${readme[@]}"
row severe "severe turbulence" "$work/skydive_severe.scn" --target Pad "${readme[@]}"
row high "from 15-20 km" "$scenarios/skydive_campaign.scn" --target Pad --alt 15000:20000 \
  --offset 1000:5000 --wind 0:12
row dt001 "frames of 0.01 s" "$scenarios/skydive_campaign.scn" --target Pad --dt 0.01 "${readme[@]}"
row dt005 "frames of 0.05 s" "$scenarios/skydive_campaign.scn" --target Pad --dt 0.05 "${readme[@]}"
row dt01 "frames of 0.1 s" "$scenarios/skydive_campaign.scn" --target Pad --dt 0.1 "${readme[@]}"
row retro "retro landing, drift (no target)" "$scenarios/retro_landing.scn" --max-miss 100000 \
  --alt 2000:4000 --vspeed 80:150 \
  --wind 0:12

printf '%s\n' "${rows[@]}" > "$out/rows.txt"
python3 tools/guidance_table.py "$out"
