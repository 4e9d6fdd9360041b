#!/usr/bin/env bash
# A campaign on a real Slurm cluster: starts a single-node cluster on this machine
# (scripts/slurm_cluster.sh), submits a 4-shard campaign and its merge (scripts/slurm_campaign.sh),
# waits for the merge, and checks that the merged summary.json, runs.csv and trajectories.csv are
# those of the same campaign flown in one piece. The daemons it started are stopped however it
# ends. Exit 77 (skipped) where no cluster can be started (not root, Slurm or munge missing).
#
#   tests/slurm_campaign_test.sh ORBHOST
#
# With --arguments first, no cluster is needed: a stand-in sbatch records what the script submits,
# and the script's reading of N and of --sbatch is checked (bad N refused before anything is
# submitted, leading zeros read as decimal, sbatch options never matched against file names).
set -euo pipefail

if [ "${1:-}" = --arguments ]; then
  src="$(cd "$(dirname "$0")/.." && pwd)"
  work="$(mktemp -d "${TMPDIR:-/tmp}/orbhost_slurm_args.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/bin" "$work/cwd"
  # The stand-in: one line per call with its arguments (one per line, then a blank line), and the
  # job script it was given; it answers a job id as sbatch --parsable does.
  cat >"$work/bin/sbatch" <<'STANDIN'
#!/usr/bin/env bash
n=1
while [ -e "$SBATCH_LOG/$n.args" ]; do n=$((n + 1)); done
printf '%s\n' "$@" >"$SBATCH_LOG/$n.args"
cat >"$SBATCH_LOG/$n.script"
echo "$((100 + n));cluster"
STANDIN
  chmod +x "$work/bin/sbatch"
  touch "$work/cwd/--partition=here" "$work/cwd/a-file"
  failures=0
  fail() { echo "slurm_campaign_test: $*" >&2; failures=1; }
  orbhost="$2"
  submit() {  # N [--sbatch OPTIONS]: runs the script in a folder of files; sets status, err
    local n="$1"
    shift
    rm -rf "$work/log" "$work/out"
    mkdir -p "$work/log"
    status=0
    (cd "$work/cwd" && PATH="$work/bin:$PATH" SBATCH_LOG="$work/log" \
      "$src/scripts/slurm_campaign.sh" --orbhost "$orbhost" "$@" "$n" "$work/out" x.scn --runs 4 \
      >"$work/stdout" 2>"$work/stderr") || status=$?
    err="$(cat "$work/stderr")"
  }
  # N that is not a decimal whole number from 1: refused, nothing submitted.
  for n in '' 0 00 000 -1 +3 1x ' 2' 0x10 1e3 9999999999; do
    submit "$n"
    if [ "$status" -ne 2 ] || [ -n "$(find "$work/log" -type f)" ] || [[ "$err" != *"N must be a whole number"* ]]; then
      fail "N '$n': exit $status, $(find "$work/log" -name "*.args" | wc -l) submissions, '$err' (expected a refusal)"
    fi
  done
  # Decimal N with and without leading zeros: the array's size and the merge's shards.
  for case in 1:0-0:0 08:0-7:7 010:0-9:9 0016:0-15:15; do
    IFS=: read -r n range last <<<"$case"
    submit "$n"
    if [ "$status" -ne 0 ]; then
      fail "N '$n': exit $status: $err"
      continue
    fi
    grep -qx -- "--array=$range" "$work/log/1.args" || fail "N '$n': not --array=$range: $(tr '\n' ' ' <"$work/log/1.args")"
    grep -q "seq 0 $last)" "$work/log/2.script" || fail "N '$n': the merge does not read shards 0 to $last"
    [ "$(cat "$work/stdout")" = "101 102" ] || fail "N '$n': printed '$(cat "$work/stdout")', not the two job ids"
  done
  # sbatch options split at blanks, taken as written: a pattern is not matched against file names.
  submit 2 --sbatch "--partition=* --time=1:00:00 ?-file"
  for k in 1 2; do
    for w in '--partition=*' --time=1:00:00 '?-file'; do
      grep -qxF -- "$w" "$work/log/$k.args" 2>/dev/null || fail "--sbatch: '$w' did not reach sbatch call $k as written"
    done
    grep -qxF -- --partition=here "$work/log/$k.args" 2>/dev/null && fail "--sbatch: the pattern became a file name"
  done
  # An option without its value is refused, not read as an unbound variable.
  "$src/scripts/slurm_campaign.sh" --sbatch >/dev/null 2>"$work/stderr" && fail "--sbatch without a value was taken"
  grep -q -- "--sbatch needs a value" "$work/stderr" || fail "--sbatch without a value: '$(cat "$work/stderr")'"
  [ "$failures" -eq 0 ] && echo "slurm_campaign_test: N and --sbatch read as documented"
  exit "$failures"
fi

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
