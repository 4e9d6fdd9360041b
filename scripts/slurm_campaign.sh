#!/usr/bin/env bash
# Submits a landing campaign to Slurm: an array job of N shards, each task flying the runs i with
# i mod N = its place in the array (orbhost campaign --shard slurm) into OUT/shards/K, and a merge
# job that starts when every shard has ended well (--dependency=afterok) and writes the whole
# campaign's outputs and report into OUT/campaign (the jobs' own output goes to OUT/slurm).
#
#   scripts/slurm_campaign.sh [--orbhost PATH] [--sbatch "OPTIONS"] N OUT SCENARIO CAMPAIGN-OPTIONS...
#
# CAMPAIGN-OPTIONS are those of `orbhost campaign` apart from --out and --shard (--runs, --seed,
# --target, the dispersion, the limits, --jobs per shard, ...). OUT must be on a file system every
# node sees. Prints the two job ids ("ARRAY_ID MERGE_ID"); squeue shows them, scancel stops them. A
# shard that was stopped (time limit, node failure, scancel) is continued by submitting the same
# command again: each shard resumes from its journal, a finished one only rewrites its outputs.
set -euo pipefail

orbhost="$(cd "$(dirname "$0")/.." && pwd)/build/orbhost"
sbatch_options=""
while [ $# -gt 0 ]; do
  case "$1" in
    --orbhost | --sbatch)
      [ $# -ge 2 ] || { echo "slurm_campaign: $1 needs a value" >&2; exit 2; }
      if [ "$1" = --orbhost ]; then orbhost="$2"; else sbatch_options="$2"; fi
      shift 2
      ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
shards="$1"
out="$2"
shift 2
# N is decimal whatever its leading zeros (shell arithmetic would read 010 as octal and fail on 08),
# at least 1, and short enough to stay a number (Slurm's arrays are far smaller).
case "$shards" in
  '' | *[!0-9]*) digits="" ;;
  *) digits="${shards#"${shards%%[!0]*}"}" ;;
esac
if [ -z "$digits" ] || [ "${#digits}" -gt 9 ]; then
  echo "slurm_campaign: N must be a whole number from 1 to 999999999, got '$shards'" >&2
  exit 2
fi
shards="$digits"
for a in "$@"; do
  case "$a" in
    --out | --out=* | --shard | --shard=*) echo "slurm_campaign: $a is set by this script" >&2; exit 2 ;;
  esac
done
[ -x "$orbhost" ] || { echo "slurm_campaign: $orbhost is not a program (build first, or --orbhost PATH)" >&2; exit 2; }

mkdir -p "$out/shards" "$out/slurm"
out="$(cd "$out" && pwd)"

# The command lines, quoted for the job scripts.
campaign_args="$(printf ' %q' "$@")"
q_orbhost="$(printf '%q' "$orbhost")"
q_out="$(printf '%q' "$out")"

# A shard resumes what an earlier submission of it left (its journal), or starts afresh.
shard_script="#!/usr/bin/env bash
set -euo pipefail
dir=$q_out/shards/\$SLURM_ARRAY_TASK_ID
resume=()
if [ -f \"\$dir/campaign.json\" ]; then resume=(--resume); fi
exec $q_orbhost campaign$campaign_args --quiet --shard slurm --out \"\$dir\" \"\${resume[@]}\"
"
merge_script="#!/usr/bin/env bash
set -euo pipefail
shards=()
for k in \$(seq 0 $((shards - 1))); do shards+=($q_out/shards/\$k); done
overwrite=()
if [ -f $q_out/campaign/campaign.json ]; then overwrite=(--overwrite); fi
exec $q_orbhost campaign-merge \"\${shards[@]}\" --out $q_out/campaign \"\${overwrite[@]}\"
"

# The sbatch options are split into words at blanks, as written, and never matched against file
# names ("--partition=*" stays as it is).
read -r -d '' -a sbatch_words <<<"$sbatch_options" || true
array_id="$(sbatch --parsable "${sbatch_words[@]}" --job-name=orbhost-campaign --array=0-$((shards - 1)) \
  --output="$out/slurm/shard-%a.out" <<<"$shard_script")"
array_id="${array_id%%;*}"
merge_id="$(sbatch --parsable "${sbatch_words[@]}" --job-name=orbhost-merge --dependency=afterok:"$array_id" \
  --kill-on-invalid-dep=yes --output="$out/slurm/merge.out" <<<"$merge_script")"
merge_id="${merge_id%%;*}"
echo "$array_id $merge_id"
