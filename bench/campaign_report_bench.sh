#!/usr/bin/env bash
# CPU time of drawing a campaign's report (tools/campaign_report.py), the median of five draws.
#
#   bench/campaign_report_bench.sh DIR      # DIR: the output folder of a campaign
#
# A 200-run campaign to measure with:
#   build/orbhost campaign scenarios/skydive_campaign.scn --runs 200 --out build/c200 --target Pad \
#       --alt 10000:15000 --offset 1000:5000 --wind 0:12 --vspeed 40:90 --quiet
set -euo pipefail
dir="${1:?usage: $0 CAMPAIGN_DIR}"
script="$(cd "$(dirname "$0")/.." && pwd)/tools/campaign_report.py"
times=()
for _ in 1 2 3 4 5; do
  t="$( { /usr/bin/time -f '%U %S' /usr/bin/python3 "$script" "$dir" >/dev/null; } 2>&1 | tail -n 1)"
  times+=("$(awk '{printf "%.2f", $1 + $2}' <<<"$t")")
done
median="$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)"
echo "campaign report: $(($(wc -l <"$dir/runs.csv") - 1)) runs, CPU ${median} s (median of ${times[*]})"
