#!/usr/bin/env bash
# The merge and the report of a campaign of a million runs, without flying one: writes RUNS runs
# as SHARDS shard folders (BUILD/bench/synthetic_campaign: the campaign's own draw and row code, so the
# merge checks every row as it checks a flown shard), merges them, then draws the report, and
# prints the wall time and peak memory of each (/usr/bin/time -v) and the sizes of what they wrote.
#
#   bench/campaign_scale_bench.sh BUILD WORK [RUNS [SHARDS]]   # defaults: 1000000 runs, 100 shards
#
# WORK/shards and WORK/merged are made afresh (WORK must not hold anything else of value there);
# with KEEP_SHARDS=1 the shards written by an earlier call with the same RUNS and SHARDS are used.
# The merge runs with ORBHOST_PYTHON=/bin/true so that its figures are its own, then the report is
# drawn by itself. The failed runs' scenarios load nothing, so their replays end at once: the
# merge's time is its reading, checking and writing, not flights.
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD WORK [RUNS [SHARDS]]}" && pwd)"
work="${2:?usage: $0 BUILD WORK [RUNS [SHARDS]]}"
runs="${3:-1000000}"
shards="${4:-100}"
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$work"
rm -rf "$work/merged"

# "Elapsed (wall clock) time (h:mm:ss or m:ss): M:SS.ss" as seconds; the peak resident set in MB.
wall_s() { awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$1"; }
cpu_s() { awk -F': ' '/User time|System time/ {s += $2} END {printf "%.1f", s}' "$1"; }
peak_mb() { awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$1"; }
size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.1f", b / 1048576}'; }

if [ "${KEEP_SHARDS:-0}" != 1 ] || [ ! -d "$work/shards/shard_$((shards - 1))" ]; then
  rm -rf "$work/shards"
  /usr/bin/time -v -o "$work/write.time" "$build/bench/synthetic_campaign" "$work/shards" "$runs" "$shards" >/dev/null
  echo "shards: $runs runs in $shards folders written in $(wall_s "$work/write.time") s; $(du -sh "$work/shards" | cut -f1) on disk"
fi

ORBHOST_PYTHON=/bin/true /usr/bin/time -v -o "$work/merge.time" \
  "$build/orbhost" campaign-merge "$work"/shards/shard_* --out "$work/merged" >"$work/merge.out" 2>"$work/merge.err"
merge_s="$(wall_s "$work/merge.time")"
merge_cpu_s="$(cpu_s "$work/merge.time")"
echo "merge: $merge_s s ($(awk -v s="$merge_s" -v n="$runs" 'BEGIN {printf "%.1f", 1e6 * s / n}') us a row)," \
  "CPU $merge_cpu_s s ($(awk -v s="$merge_cpu_s" -v n="$runs" 'BEGIN {printf "%.1f", 1e6 * s / n}') us a row)," \
  "peak $(peak_mb "$work/merge.time") MB; runs.csv $(size_mb "$work/merged/runs.csv") MB," \
  "trajectories.csv $(size_mb "$work/merged/trajectories.csv") MB" \
  "($(tail -n +2 "$work/merged/trajectories.csv" | cut -d, -f1 | uniq | wc -l) runs)"

/usr/bin/time -v -o "$work/report.time" /usr/bin/python3 -B "$root/tools/campaign_report.py" "$work/merged"
echo "report: $(wall_s "$work/report.time") s, CPU $(cpu_s "$work/report.time") s, peak $(peak_mb "$work/report.time") MB;" \
  "report.html $(size_mb "$work/merged/report.html") MB"
