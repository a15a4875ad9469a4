#!/usr/bin/env bash
# The whole ensemble's training on one machine of 8 cores, timed: four networks of one recipe and
# seeds of their own side by side (2 threads each), then their velocity references side by side,
# then one checkpoint and its calibration. Needs the cached training and calibration sets.
#
#   training/train_all.sh [work dir, default work/all]
#
# Writes <dir>/model.pt, <dir>/calibration.json and <dir>/wall.json (minutes of wall clock).
# TRAIN_SETS and CALIB_SETS (comma-separated set numbers) choose among the cached sets; all unless set.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
dir=${1:-work/all}
py=/usr/bin/python3
seeds=(1 2 3 4)
sets=()
[ -z "${TRAIN_SETS:-}" ] || sets=(--sets "$TRAIN_SETS")
# a run resumes from its checkpoint: a stale one would be counted as trained here
for s in "${seeds[@]}"; do
    [ ! -e "$dir/run$s/ckpt.pt" ] || { echo "$dir/run$s/ckpt.pt exists: choose an empty dir" >&2; exit 1; }
done
mkdir -p "$dir"
start=$(date +%s)

wait_all() {
    local failed=0
    for p in "$@"; do wait "$p" || failed=1; done
    [ "$failed" -eq 0 ] || { echo "a run failed; see $dir/*.log" >&2; exit 1; }
}

pids=()
for s in "${seeds[@]}"; do
    $py train.py --augment --dropout 0.1 --level-db 0 --seed "$s" --steps 20000 --lr 2e-3 --minutes 80 \
        --threads 2 "${sets[@]}" --checkpoint "$dir/run$s/ckpt.pt" --keep-dir "$dir/run$s" > "$dir/train_$s.log" 2>&1 &
    pids+=($!)
done
wait_all "${pids[@]}"
trained=$(date +%s)

pids=()
for s in "${seeds[@]}"; do
    $py velocity_head.py "$dir/run$s/ckpt.pt" "$dir/vctx_$s.pt" --minutes 15 --threads 2 "${sets[@]}" > "$dir/vctx_$s.log" 2>&1 &
    pids+=($!)
done
wait_all "${pids[@]}"

vctx=()
for s in "${seeds[@]}"; do vctx+=("$dir/vctx_$s.pt"); done
$py ensemble.py "$dir/model.pt" "${vctx[@]}"
CKPT="$dir/model.pt" CALIB_OUT="$dir/calibration.json" $py calibrate.py > "$dir/calibrate.log" 2>&1
end=$(date +%s)
awk -v a=$((trained - start)) -v b=$((end - start)) \
    'BEGIN { printf "{\"networks_minutes\": %.1f, \"wall_minutes\": %.1f}\n", a / 60, b / 60 }' | tee "$dir/wall.json"
