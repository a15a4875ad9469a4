"""Per-class logit scale and bias, chosen on the validation kit family, so that the decoder's default
thresholds (0.9; 0.93 for mid and high tom) at sensitivity 0.5 are the best-F thresholds.

Calibrated logit = a * (z - z*) + logit(default), z* being the raw logit of the best threshold; a
keeps peaks below float saturation so that a hit never becomes a plateau of 1.0.
Writes checkpoint/calibration.json.
"""
import json
import math
import os

import numpy as np
import torch

from common import CLASSES, DEFAULT_THRESHOLDS, HERE, HOP, PEAK_RADIUS, SR, SUPPRESSION, build_modules
from decoder import fmeasure, match, pick_peaks, suppress
from train import CKPT, load_split

MAX_LOGIT = 13.0


def logit(p):
    return math.log(p / (1 - p))


def class_f(z_rows, ref_rows, c, thr_logit):
    tp = fp = fn = 0
    for z, ref in zip(z_rows, ref_rows):
        p = 1 / (1 + np.exp(-(z - thr_logit + logit(0.5))))  # threshold at 0.5 after the shift
        peaks = suppress(pick_peaks(p, 0.5, PEAK_RADIUS[c]), p, SUPPRESSION[c])
        r = list(np.nonzero(ref)[0] * HOP / SR)
        e = [f * HOP / SR for f in peaks]
        k = len(match(r, e))
        tp += k
        fp += len(e) - k
        fn += len(r) - k
    return fmeasure(tp, fp, fn), (tp, fp, fn)


def velocity_maps(ZV, O, V, report):
    """Per class, the velocity logit map a z + b with the least mean absolute error on the hits of
    every non-reserved kit (velocities as the network sees them: after loudness normalisation)."""
    scales, biases = [], []
    for c in range(9):
        m = O[:, c] > 0
        z = ZV[:, c][m].astype(np.float64)
        v = V[:, c][m].astype(np.float64)
        best = (np.mean(np.abs(1 / (1 + np.exp(-z)) - v)), 1.0, 0.0)
        before = best[0]
        for a in np.arange(0.5, 2.01, 0.05):
            for b in np.arange(-1.5, 1.51, 0.05):
                e = np.mean(np.abs(1 / (1 + np.exp(-(a * z + b))) - v))
                if e < best[0] - 1e-9:
                    best = (e, a, b)
        scales.append(float(best[1]))
        biases.append(float(best[2]))
        report[CLASSES[c]].update({"velocity_mae_before": before * 127, "velocity_mae": best[0] * 127,
                                   "velocity_scale": best[1], "velocity_bias": best[2]})
        print(CLASSES[c], "velocity MAE", round(before * 127, 2), "->", round(best[0] * 127, 2), flush=True)
    return scales, biases


def main():
    torch.set_num_threads(int(os.environ.get("CALIB_THREADS", "4")))
    _, Net, _ = build_modules()
    net = Net.from_state(torch.load(os.environ.get("CKPT", CKPT))["net"])
    net.eval()
    # held-out performances on every non-reserved kit: the validation family alone (one kit) gave
    # thresholds that did not carry over to other kits
    F, O, V = load_split(os.environ.get("CALIB_SPLIT", "calib"), os.environ.get("CALIB_SETS"))
    F = np.concatenate(F)
    zs, zvs = [], []
    with torch.no_grad():
        for i in range(0, len(F), 16):
            lo, lv = net(torch.from_numpy(np.asarray(F[i:i + 16], dtype=np.float32)))
            zs.append(lo.numpy())
            zvs.append(lv.numpy())
    Z = np.concatenate(zs)
    ZV = np.concatenate(zvs)
    scale, bias, report = [], [], {}
    for c in range(9):
        rows = [Z[i, c] for i in range(len(Z))]
        refs = [O[i, c] for i in range(len(Z))]
        best = (-1, 0.0, None)
        for zt in np.arange(-10.0, 8.01, 0.25):
            f, cnt = class_f(rows, refs, c, zt)
            if f > best[0] + 1e-9:
                best = (f, zt, cnt)
        # refine around the best
        for zt in np.arange(best[1] - 0.25, best[1] + 0.25, 0.05):
            f, cnt = class_f(rows, refs, c, zt)
            if f > best[0] + 1e-9:
                best = (f, zt, cnt)
        f, zstar, cnt = best
        top = float(np.percentile(Z[:, c][O[:, c] > 0], 99.5)) if O[:, c].sum() else zstar + 5
        target = logit(DEFAULT_THRESHOLDS[c])
        a = 1.0 if top - zstar <= 0 else min(1.0, (MAX_LOGIT - target) / (top - zstar))
        scale.append(a)
        bias.append(target - a * zstar)
        report[CLASSES[c]] = {"val_f": f, "counts": cnt, "raw_threshold": 1 / (1 + math.exp(-zstar)),
                              "scale": a, "bias": target - a * zstar}
        print(CLASSES[c], report[CLASSES[c]], flush=True)
    vscale, vbias = velocity_maps(ZV, O, V, report)
    out = {"scale": scale, "bias": bias, "velocity_scale": vscale, "velocity_bias": vbias, "report": report,
           "val_mean_f": float(np.mean([r["val_f"] for r in report.values()]))}
    with open(os.environ.get("CALIB_OUT", os.path.join(HERE, "checkpoint", "calibration.json")), "w") as fh:
        json.dump(out, fh, indent=1)
    print("val mean F (frame-level, calibrated)", out["val_mean_f"])


if __name__ == "__main__":
    main()
