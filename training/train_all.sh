#!/usr/bin/env bash
# The whole model's training on one machine of 8 cores, timed: four networks of one recipe and
# seeds of their own side by side (2 threads each), then their velocity references side by side,
# then one ensemble, its velocity path (all 8 threads) and its calibration. Needs the cached
# training and calibration sets.
#
#   training/train_all.sh [work dir, default work/all]
#
# Writes <dir>/model.pt, <dir>/calibration.json and <dir>/wall.json (minutes of wall clock).
# TRAIN_SETS (comma-separated set numbers) chooses among the cached training sets, the eight of
# README.md's recipe unless set (all fifteen cached here outgrew the page cache of a 24 GB machine
# and left the runs waiting on the disk, at a quarter of the steps a minute);
# CALIB_SETS the calibration sets, the shipped one (8) unless set. SEEDS (four, space-separated)
# the networks' seeds, 1 2 3 4 unless set. STEPS is each network's cosine
# (60000 unless set), NET_MINUTES the most its run may take (50 unless set; it then ends annealed
# all the same, and on 8 cores the clock ends it first), PATH_MINUTES the velocity path's time
# (20 unless set), on PATH_SETS (the shipped path's sets unless set). The defaults keep the whole
# within 90 minutes on 8 cores (87.0 measured): every stage but the short calibration stops by
# its own clock.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
dir=${1:-work/all}
py=/usr/bin/python3
read -r -a seeds <<< "${SEEDS:-1 2 3 4}"
steps=${STEPS:-60000}
net_minutes=${NET_MINUTES:-50}
path_minutes=${PATH_MINUTES:-20}
path_sets=${PATH_SETS:-1,4,10,15,30,35}
sets=(--sets "${TRAIN_SETS:-1,4,5,7,9,10,15,17}")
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
    $py train.py --augment --dropout 0.1 --level-db 0 --seed "$s" --steps "$steps" --lr 2e-3 --minutes "$net_minutes" \
        --anneal-by-time --threads 2 "${sets[@]}" --checkpoint "$dir/run$s/ckpt.pt" --keep-dir "$dir/run$s" > "$dir/train_$s.log" 2>&1 &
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
$py ensemble.py "$dir/four.pt" "${vctx[@]}"
$py velocity_path.py "$dir/four.pt" "$dir/model.pt" --minutes "$path_minutes" --threads 8 --sets "$path_sets" \
    > "$dir/path.log" 2>&1
CALIB_THREADS=8 CALIB_SETS=${CALIB_SETS:-8} CKPT="$dir/model.pt" CALIB_OUT="$dir/calibration.json" \
    $py calibrate.py > "$dir/calibrate.log" 2>&1
end=$(date +%s)
awk -v a=$((trained - start)) -v b=$((end - start)) \
    'BEGIN { printf "{\"networks_minutes\": %.1f, \"wall_minutes\": %.1f}\n", a / 60, b / 60 }' | tee "$dir/wall.json"
