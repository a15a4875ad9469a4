#!/usr/bin/env bash
# The shipped model's own recipe, laid out on one machine of 8 cores and timed: its four networks
# side by side on 2 threads each, each network's velocity reference as soon as the network ends,
# then the ensemble, its velocity path (all 8 threads) and the calibration. Every stage counts
# steps, not minutes, so a slower machine takes longer but trains the same. Needs the cached
# training, path and calibration sets.
#
#   training/train_shipped.sh [work dir, default work/shipped]
#   SEEDS="3 4 5 6" training/train_shipped.sh work/other   (the four networks' seeds; shipped: 0 0 1 2)
#   EMA=0.999 training/train_shipped.sh work/ema   (each network is the exponential average of its
#       weights; the third and fourth stop at step 20,000 of a 28,278-step cosine, as the first does)
#   CHOOSE_FIRST=1 training/train_shipped.sh work/c   (the first network runs its whole cosine, keeping
#       every 4000th step, and the best of steps 12,000 and on is chosen on the validation kit, as the
#       shipped first network was; choose_step.py)
#   CHOOSE_ALL=1 training/train_shipped.sh work/e   (every network is chosen so among its kept steps:
#       the first among 16,000..28,000, the second, stopped at step 36,000 of its cosine to fit the
#       budget, among 24,000..36,000 kept every 6000, the third and fourth among 12,000..20,000)
#   AVERAGE_ALL=1 training/train_shipped.sh work/a   (as CHOOSE_ALL, but each network is the average
#       of those kept steps, weights and batch norm statistics: average_steps.py; nothing is scored)
#   SETS=1,4,5,7,9,93,95,17 training/train_shipped.sh work/d   (the networks' and references' sets)
#   REF_STEPS="23500 25500 17000 17000" (the default) training/train_shipped.sh work/r   (the four
#       velocity references' steps: what each made in 15 minutes of the timed layout, the references
#       of the models before this one having run 15 minutes by the clock)
#   SECOND_STOP=42000 training/train_shipped.sh work/s   (with CHOOSE_ALL or AVERAGE_ALL: the step the
#       second network stops at, default 36,000; it is chosen among, or averaged over, its last
#       12,000 steps)
#   REF_THREADS="2 8 2 2" training/train_shipped.sh work/t   (each velocity reference's threads,
#       default 2 each)
#
# Writes <dir>/model.pt, <dir>/calibration.json and <dir>/wall.json (minutes of wall clock).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
dir=${1:-work/shipped}
py=/usr/bin/python3
sets=(--sets "${SETS:-1,4,5,7,9,10,15,17}")
common=(--augment --dropout 0.1 --lr 2e-3 --threads 2 --minutes 1000 "${sets[@]}")
# the first network was step 20,000 of a cosine its clock ended at 28,278; the second a cosine
# of 53,754 steps; the third and fourth 20,000 steps each with seeds of their own
read -r -a seeds <<< "${SEEDS:-0 0 1 2}"
[ "${#seeds[@]}" -eq 4 ] || { echo "SEEDS needs four seeds" >&2; exit 1; }
read -r -a ref_steps <<< "${REF_STEPS:-23500 25500 17000 17000}"
[ "${#ref_steps[@]}" -eq 4 ] || { echo "REF_STEPS needs four step counts" >&2; exit 1; }
read -r -a ref_threads <<< "${REF_THREADS:-2 2 2 2}"
[ "${#ref_threads[@]}" -eq 4 ] || { echo "REF_THREADS needs four thread counts" >&2; exit 1; }
second_stop=${SECOND_STOP:-36000}
[ $((second_stop % 6000)) -eq 0 ] && [ "$second_stop" -ge 18000 ] && [ "$second_stop" -le 53754 ] ||
    { echo "SECOND_STOP must be a multiple of 6000 from 18000 to 53754" >&2; exit 1; }
short="--steps 20000"
[ -z "${EMA:-}" ] || short="--steps 28278 --stop-at 20000"
first="--seed ${seeds[0]} --steps 28278 --stop-at 20000"
second="--seed ${seeds[1]} --level-db 0 --steps 53754"
third=$short
# the first kept step each network is chosen from; 0: not chosen, its last step is the network
choose_from=(0 0 0 0)
if [ -n "${CHOOSE_FIRST:-}${CHOOSE_ALL:-}${AVERAGE_ALL:-}" ]; then
    first="--seed ${seeds[0]} --steps 28278 --keep-every 4000"
    choose_from[0]=12000
fi
if [ -n "${CHOOSE_ALL:-}${AVERAGE_ALL:-}" ]; then
    second="--seed ${seeds[1]} --level-db 0 --steps 53754 --stop-at $second_stop --keep-every 6000"
    third="--steps 20000 --keep-every 4000"
    choose_from=(16000 $((second_stop - 12000)) 12000 12000)
fi
{ [ -z "${CHOOSE_FIRST:-}${CHOOSE_ALL:-}${AVERAGE_ALL:-}" ] || [ -z "${EMA:-}" ]; } ||
    { echo "choosing or averaging is among plain steps, not with EMA" >&2; exit 1; }
{ [ -z "${AVERAGE_ALL:-}" ] || [ -z "${CHOOSE_FIRST:-}${CHOOSE_ALL:-}" ]; } ||
    { echo "AVERAGE_ALL averages the steps CHOOSE_ALL would choose among: set one" >&2; exit 1; }
members=(
    "$first"
    "$second"
    "--seed ${seeds[2]} --level-db 0 $third"
    "--seed ${seeds[3]} --level-db 0 $third"
)
# a run resumes from its checkpoint: a stale one would be counted as trained here
for i in 1 2 3 4; do
    [ ! -e "$dir/run$i/ckpt.pt" ] || { echo "$dir/run$i/ckpt.pt exists: choose an empty dir" >&2; exit 1; }
done
mkdir -p "$dir"
start=$(date +%s)

member() {
    local i=$1
    read -r -a args <<< "${members[$((i - 1))]}"
    local weights="$dir/run$i/ckpt.pt"
    if [ -n "${EMA:-}" ]; then
        weights="$dir/run$i/ema.pt"
        args+=(--ema "$EMA" --ema-out "$weights")
    fi
    $py train.py "${common[@]}" "${args[@]}" --checkpoint "$dir/run$i/ckpt.pt" --keep-dir "$dir/run$i" \
        > "$dir/train_$i.log" 2>&1
    echo "network $i $(( $(date +%s) - start )) s" >> "$dir/times.log"
    local from=${choose_from[$((i - 1))]}
    if [ "$from" -gt 0 ] && [ -n "${AVERAGE_ALL:-}" ]; then
        weights="$dir/net_$i.pt"
        $py average_steps.py "$dir/run$i" "$weights" --from "$from" > "$dir/average_$i.log" 2>&1
        echo "averaged $weights $(( $(date +%s) - start )) s" >> "$dir/times.log"
    elif [ "$from" -gt 0 ]; then
        weights=$($py choose_step.py "$dir/run$i" --from "$from" --threads 1 --jobs 3 2> "$dir/choice_$i.log")
        echo "chose $weights $(( $(date +%s) - start )) s" >> "$dir/times.log"
    fi
    $py velocity_head.py "$weights" "$dir/vctx_$i.pt" --steps "${ref_steps[$((i - 1))]}" --threads "${ref_threads[$((i - 1))]}" "${sets[@]}" \
        > "$dir/vctx_$i.log" 2>&1
    echo "reference $i $(( $(date +%s) - start )) s" >> "$dir/times.log"
}

pids=()
for i in 1 2 3 4; do
    member "$i" &
    pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" -eq 0 ] || { echo "a run failed; see $dir/*.log" >&2; exit 1; }

$py ensemble.py "$dir/four.pt" "$dir"/vctx_{1,2,3,4}.pt
$py velocity_path.py "$dir/four.pt" "$dir/model.pt" --steps 12358 --threads 8 --sets 1,4,10,15,30,35 \
    > "$dir/path.log" 2>&1
echo "path $(( $(date +%s) - start )) s" >> "$dir/times.log"
CALIB_THREADS=8 CALIB_SETS=8 CKPT="$dir/model.pt" CALIB_OUT="$dir/calibration.json" \
    $py calibrate.py > "$dir/calibrate.log" 2>&1
end=$(date +%s)
awk -v b=$((end - start)) 'BEGIN { printf "{\"wall_minutes\": %.1f}\n", b / 60 }' | tee "$dir/wall.json"
