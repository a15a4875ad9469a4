"""Per-class onset thresholds chosen on kits no network heard (tried, not shipped).

The calibration picks each class's threshold on performances played mostly on the training kits,
where the networks are surer than on kits never heard. This plays a model on unheard families,
shifts every class's final onset logit alike by each step of a grid and scores the classes apart,
then moves each class's calibrated bias by the shift with the best pooled F there.

  python3 threshold_shift.py play MODEL.onnx --split val [--variants 3]   (SYNTH_STRONG=2 with variants)
  python3 threshold_shift.py choose work/shift_val_0.pkl work/shift_val_3.pkl ... --out work/cal_shift.json
Then CALIB=work/cal_shift.json python3 export.py OUT.onnx.
"""
import argparse
import json
import os
import pickle

import numpy as np

from common import CLASSES, HERE, SR, front_end
from decoder import decode, fmeasure, scores
from evaluate import render_set

SHIFTS = np.arange(-1.0, 1.01, 0.25)


def play(model, split, variants, threads):
    import ortrun
    rt = ortrun.Runtime(threads)
    sess = rt.session(model)
    runs = []
    for kit, name, x, ref in render_set(split, 30, 20, 20, None, variants):
        o, v = rt.run(sess, front_end(x))
        runs.append((ref, np.clip(o[0], 0, 1), np.clip(v[0], 0, 1), len(x)))
    return runs


def counts_by_shift(runs, shifts=SHIFTS):
    """{shift: {class: (tp, fp, fn)}}, every class's onset logit raised by shift (a lower threshold)."""
    out = {}
    for s in shifts:
        tot = {}
        for ref, o, v, n in runs:
            p = np.clip(o.astype(np.float64), 1e-7, 1 - 1e-7)
            shifted = (1 / (1 + np.exp(-(np.log(p / (1 - p)) + s)))).astype(np.float32)
            notes = decode(shifted, v, max_time=n / SR)  # quiet snares may be dropped: velocities count
            rc = {c: sorted(t for t, cc, _ in ref if cc == c) for c in range(9)}
            ec = {c: sorted(t for t, cc, _, _, _ in notes if cc == c) for c in range(9)}
            for c, v in scores(rc, ec).items():
                tot[c] = tuple(a + b for a, b in zip(tot.get(c, (0, 0, 0)), v))
        out[float(s)] = tot
    return out


def choose(counts, margin=0.005):
    """Per class, the shift with the best pooled F, kept only if it beats no shift by margin."""
    picks = []
    for c in range(9):
        f = {s: fmeasure(*t[c]) for s, t in counts.items()}
        best = max(f, key=lambda s: (f[s], -abs(s)))
        picks.append(best if f[best] >= f[0.0] + margin else 0.0)
        print(f"{CLASSES[c]:8s}", " ".join(f"{s:+.2f}:{v:.3f}" for s, v in sorted(f.items())), "->", picks[-1])
    return picks


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("play")
    p.add_argument("model")
    p.add_argument("--split", default="val")
    p.add_argument("--variants", type=int, default=0)
    p.add_argument("--threads", type=int, default=2)
    c = sub.add_parser("choose")
    c.add_argument("played", nargs="+")
    c.add_argument("--calib", default=os.path.join(HERE, "checkpoint", "calibration.json"))
    c.add_argument("--out", required=True)
    args = ap.parse_args()
    if args.cmd == "play":
        out = os.path.join(HERE, "work", f"shift_{args.split}_{args.variants}.pkl")
        with open(out, "wb") as fh:
            pickle.dump(play(args.model, args.split, args.variants, args.threads), fh)
        print(out)
        return
    runs = [r for f in args.played for r in pickle.load(open(f, "rb"))]
    picks = choose(counts_by_shift(runs))
    cal = json.load(open(args.calib))
    cal["bias"] = [b + s for b, s in zip(cal["bias"], picks)]
    cal["threshold_shift"] = picks
    with open(args.out, "w") as fh:
        json.dump(cal, fh, indent=1)
    print("shifts", picks)


if __name__ == "__main__":
    main()
