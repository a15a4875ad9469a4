"""Tom classes from the whole recording, after decoding: a trial, not part of the shipped model.

Each decoded tom note gets a pitch (the strongest new energy from 55 to 700 Hz in the 93 ms after
its onset, against the 93 ms before), and the recording's tom notes are then classed together:

  cuts            pitch-ordered notes cut into low | mid | high, maximising the summed log-posteriors
  pool:LAM:W      each note's log-posterior plus LAM times its pitch neighbours' mean (Gaussian, W semitones)
  dist:GAP:SHARE  pitch groups split at gaps of GAP semitones, groups of at least SHARE of the notes
                  taking distinct classes in pitch order
  distv:GAP:SHARE:LIM  the same from the notes no kick, snare or cymbal sounds with (activation under
                  LIM within a frame), and only where the groups' majorities are out of order; a moved
                  group's class reaches the other notes within a semitone of its pitches
  vs-MODE, vh-MODE  the same on soft (posterior) or hard (argmax) votes in place of log-posteriors

  python3 tom_order.py MODEL.onnx none cuts vs-pool:1:1 ... [--split tune] [--variants 3]
(variants with SYNTH_STRONG=2, as evaluate.py plays them)
Prints the mean F over the classes the kits play, the tom F and the tom confusion per mode; with
--context, how often a found tom hit took another tom's class, by the distance to the nearest hit of
another tom (does the network's context of about 0.8 s each side hold what tells them apart?).
"""
import argparse
import hashlib
import itertools
import json
import os
import pickle

import numpy as np

from common import HERE, HOP, SR, front_end
from decoder import decode
from evaluate import evaluate, render_set

TOMS = (4, 5, 6)
NFFT = 16384
LO, HI = 55.0, 700.0
GRID = 12 * np.log2(np.geomspace(LO, HI, 4 * int(12 * np.log2(HI / LO))) / 440) + 69  # quarter semitones
MIDI = 12 * np.log2(np.maximum(np.fft.rfftfreq(NFFT, 1 / SR), 1) / 440) + 69


def pitch(y, f, n=4096):
    """MIDI pitch of the strongest energy new at frame f."""
    s = f * HOP - 256
    win = np.hanning(2 * n)[n:]  # falls away from the attack

    def power(a):
        seg = np.zeros(n, np.float32)
        lo, hi = max(a, 0), min(a + n, len(y))
        if hi > lo:
            seg[lo - a:hi - a] = y[lo:hi]
        return np.abs(np.fft.rfft(seg * win, NFFT)) ** 2

    new = np.interp(GRID, MIDI, np.maximum(power(s) - power(s - n), 0))
    return GRID[int(np.argmax(np.convolve(new, np.hanning(7), "same")))]


def cuts(p, L):
    o = np.argsort(p, kind="stable")
    n = len(p)
    C = np.vstack([np.zeros((1, 3)), np.cumsum(L[o], axis=0)])
    best, arg = -np.inf, (0, 0)
    for i in range(n + 1):
        j = np.arange(i, n + 1)
        s = C[i, 0] + (C[j, 1] - C[i, 1]) + (C[n, 2] - C[j, 2])
        k = int(np.argmax(s))
        if s[k] > best + 1e-9:
            best, arg = s[k], (i, int(j[k]))
    cls = np.empty(n, int)
    cls[o[:arg[0]]], cls[o[arg[0]:arg[1]]], cls[o[arg[1]:]] = 0, 1, 2
    return cls


def pooled(p, L, lam, width):
    K = np.exp(-0.5 * ((p[:, None] - p[None, :]) / width) ** 2)
    np.fill_diagonal(K, 0)
    return np.argmax(L + lam * (K @ L) / np.maximum(K.sum(axis=1, keepdims=True), 1e-9), axis=1)


def distinct(p, V, gap, share, only_disorder=False):
    o = np.argsort(p)
    groups, cur = [], [o[0]]
    for a, b in zip(o[:-1], o[1:]):
        if p[b] - p[a] >= gap:
            groups.append(cur)
            cur = []
        cur.append(b)
    groups.append(cur)
    cls = np.argmax(V, axis=1)
    main = [g for g in groups if len(g) >= max(2, share * len(p))]
    if only_disorder:
        majority = [int(np.argmax(V[g].sum(axis=0))) for g in main]
        if all(a < b for a, b in zip(majority[:-1], majority[1:])):
            return cls
    if main:
        S = np.array([V[g].sum(axis=0) for g in main])
        pick = itertools.combinations if len(main) <= 3 else itertools.combinations_with_replacement
        best = max(pick(range(3), len(main)), key=lambda a: sum(S[i, c] for i, c in enumerate(a)))
        for g, c in zip(main, best):
            cls[g] = c
    return cls


def in_order(p, L, onset, frames, gap, share, lim):
    cls = np.argmax(L, axis=1)
    clean = np.array([onset[[0, 1, 7, 8], max(f - 1, 0):f + 2].max() < lim for f in frames])
    ci = np.where(clean)[0]
    if len(ci) < 2:
        return cls
    cc = distinct(p[ci], L[ci], gap, share, only_disorder=True)
    moved = cc != cls[ci]
    for k in range(len(p)):
        j = int(np.argmin(np.abs(p[ci] - p[k])))
        if abs(p[ci[j]] - p[k]) < 1.0 and (moved[j] or clean[k]):
            cls[k] = cc[j]
    return cls


def reassign(notes, y, onset, mode):
    idx = [k for k, nt in enumerate(notes) if nt[1] in TOMS]
    if mode == "none" or len(idx) < 2:
        return notes
    F = onset.shape[1]
    frames = [min(F - 1, int(round(notes[k][0] * SR / HOP))) for k in idx]
    p = np.array([pitch(y, f) for f in frames])
    P = np.array([onset[4:7, max(f - 1, 0):f + 2].max(axis=1) for f in frames]) + 1e-3
    P /= P.sum(axis=1, keepdims=True)
    L = np.log(P)
    if mode[:2] in ("vs", "vh"):
        L = np.eye(3)[np.argmax(P, axis=1)] if mode[:2] == "vh" else P
        mode = mode[3:]
    name, *arg = mode.split(":")
    cls = {"cuts": lambda: cuts(p, L), "pool": lambda: pooled(p, L, float(arg[0]), float(arg[1])),
           "dist": lambda: distinct(p, L, float(arg[0]), float(arg[1])),
           "distv": lambda: in_order(p, L, onset, frames, *map(float, arg))}[name]()
    out = list(notes)
    for k, c in zip(idx, cls):
        out[k] = (out[k][0], TOMS[int(c)]) + tuple(out[k][2:])
    seen, res = set(), []
    for nt in out:  # one note per tom class and time
        key = (nt[1], round(nt[0], 3))
        if nt[1] in TOMS and key in seen:
            continue
        seen.add(key)
        res.append(nt)
    return res


def context(runs, edges=(0, 0.4, 0.8, 1.6, 3.2, np.inf)):
    counts, lowered = {}, {}
    for kit, name, n, y, o, v, ref in runs:
        notes = decode(o, v, max_time=n / SR)
        toms = [(t, c) for t, c, _ in ref if c in TOMS]
        mids = [t for t, c in toms if c == 5]
        if len(mids) >= 4:  # a recording's mid-tom pitch against how many of its hits are called low
            calls = [[cc for tt, cc, *_ in notes if cc in TOMS and abs(tt - t) < 0.05] for t in mids]
            found = [c[0] for c in calls if c]
            if found:
                lowered.setdefault(kit.split("_v")[0], []).append(
                    (np.median([pitch(y, int(round(t * SR / HOP))) for t in mids]), np.mean(np.array(found) == 4)))
        for t, c in toms:
            called = [cc for tt, cc, *_ in notes if cc in TOMS and abs(tt - t) < 0.05]
            if called:
                d = min([abs(tt - t) for tt, cc in toms if cc != c] or [np.inf])
                a = counts.setdefault(kit.split("_v")[0], np.zeros((len(edges) - 1, 2), int))
                a[min(np.searchsorted(edges, d, side="right"), len(edges) - 1) - 1, int(called[0] != c)] += 1
    for kit, a in counts.items():
        print(kit, "another tom's class, by the nearest other tom:",
              ", ".join(f"{edges[i]}-{edges[i + 1]} s {a[i, 1]} of {a[i].sum()}" for i in range(len(a))))
    for kit, pairs in lowered.items():
        a = np.array(pairs)
        if len(a) > 2 and a[:, 1].std() > 0:
            print(kit, f"mid tom: correlation {np.corrcoef(a[:, 0], a[:, 1])[0, 1]:.2f} between a recording's pitch and "
                  f"the share called low tom, over {len(a)} recordings")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("modes", nargs="+")
    ap.add_argument("--split", default="tune")
    ap.add_argument("--kits")
    ap.add_argument("--variants", type=int, default=0)
    ap.add_argument("--context", action="store_true")
    args = ap.parse_args()
    digest = hashlib.sha256(open(args.model, "rb").read()).hexdigest()[:12]  # activations cached per model
    tag = f"{digest}_{args.split}_{args.kits or 'all'}_{args.variants}"
    path = os.path.join(HERE, "work", "tom_order", tag + ".pkl")
    if os.path.exists(path):
        runs = pickle.load(open(path, "rb"))
    else:
        import ortrun
        rt = ortrun.Runtime(2)
        sess = rt.session(args.model)
        runs = []
        for kit, name, x, ref in render_set(args.split, 30, 20, 20, args.kits and args.kits.split(","),
                                            args.variants):
            y = front_end(x)
            o, v = rt.run(sess, y)
            runs.append((kit, name, len(x), y, np.clip(o[0], 0, 1), np.clip(v[0], 0, 1), ref))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        pickle.dump(runs, open(path, "wb"))
    if args.context:
        context(runs)
    for mode in args.modes:
        r = evaluate([(kit, name, ref, reassign(decode(o, v, max_time=n / SR), y, o, mode), o)
                      for kit, name, n, y, o, v, ref in runs])
        played = [r["f_per_class"][c] for c, (tp, fp, fn) in r["counts"].items() if tp + fn > 0]
        toms = " ".join(f"{c} {r['f_per_class'][c]:.3f}" for c in ("low tom", "mid tom", "high tom"))
        print(f"{mode}: mean F {np.mean(played):.4f}, velocity MAE {r['velocity_mae']:.2f}, {toms}")
        print("  ", json.dumps(r["tom_confusion"]))


if __name__ == "__main__":
    main()
