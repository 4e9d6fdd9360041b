#!/usr/bin/env bash
# A campaign on a real Slurm cluster: starts a single-node cluster on this machine
# (scripts/slurm_cluster.sh), submits a 4-shard campaign and its merge (scripts/slurm_campaign.sh),
# waits for the merge, and checks that the merged summary.json, runs.csv and trajectories.csv are
# those of the same campaign flown in one piece. The daemons it started are stopped however it
# ends. Exit 77 (skipped) where no cluster can be started (not root, Slurm or munge missing).
#
#   tests/slurm_campaign_test.sh ORBHOST
set -euo pipefail

orbhost="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
src="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/orbhost_slurm_test.XXXXXX")"
cleanup() {
  if [ -n "${watchdog:-}" ]; then kill "$watchdog" 2>/dev/null || true; fi
  "$src/scripts/slurm_cluster.sh" stop "$work/cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# Ends the test (and so stops the daemons) before a test driver's limit would kill it outright.
# Its sleep holds no output of the test open (a driver waits for those) and ends with it.
(
  sleep "${SLURM_TEST_LIMIT_S:-270}" </dev/null >/dev/null 2>&1 &
  sleeper=$!
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  wait "$sleeper" && echo "slurm_campaign_test: out of time" >&2 && kill -TERM $$
) &
watchdog=$!

status=0
env_line="$("$src/scripts/slurm_cluster.sh" start "$work/cluster")" || status=$?
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 77 ] && echo "slurm_campaign_test: skipped: no cluster can be started here"
  exit "$status"
fi
eval "$env_line"

args=("$src/scenarios/skydive_campaign.scn" --runs 24 --seed 9 --target Pad --alt 10000:15000
  --offset 1000:5000 --wind 0:12 --jobs 1)
read -r array_id merge_id < <("$src/scripts/slurm_campaign.sh" --orbhost "$orbhost" 4 "$work/slurm" "${args[@]}")
echo "slurm_campaign_test: submitted array job $array_id and merge job $merge_id"

# Meanwhile the same campaign in one piece, on this machine.
"$orbhost" campaign "${args[@]}" --quiet --out "$work/whole" >/dev/null

state=""
for _ in $(seq 1200); do
  state="$(scontrol show job "$merge_id" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | head -n 1)"
  case "$state" in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE) break ;;
  esac
  sleep 0.2
done
if [ "$state" != COMPLETED ]; then
  echo "slurm_campaign_test: the merge job ended $state" >&2
  scontrol show job "$array_id" >&2 || true
  tail -n 20 "$work"/slurm/slurm/*.out >&2 || true
  exit 1
fi

failures=0
for f in summary.json runs.csv trajectories.csv; do
  if ! cmp -s "$work/slurm/campaign/$f" "$work/whole/$f"; then
    echo "slurm_campaign_test: $f of the Slurm campaign differs from the campaign flown in one piece" >&2
    diff "$work/slurm/campaign/$f" "$work/whole/$f" | head -n 10 >&2 || true
    failures=1
  fi
done
# Each task flew its quarter of the runs (the array's size and places became N and K).
for k in 0 1 2 3; do
  rows="$(($(wc -l <"$work/slurm/shards/$k/runs.csv") - 1))"
  if [ "$rows" -ne 6 ]; then
    echo "slurm_campaign_test: shard $k flew $rows runs, not 6" >&2
    failures=1
  fi
done
[ -f "$work/slurm/campaign/report.html" ] || { echo "slurm_campaign_test: no report.html" >&2; failures=1; }
[ "$failures" -eq 0 ] && echo "slurm_campaign_test: the 4 shards merged equal the campaign flown in one piece"
exit "$failures"
