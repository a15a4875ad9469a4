"""The plug-in's drum decoder in numpy (peak picking, suppression, time offsets, hi-hat pass, ghost
filter), used for calibration and evaluation, plus onset matching for F-measures."""
import math

import numpy as np

from common import DEFAULT_THRESHOLDS, HOP, PEAK_RADIUS, SR, SUPPRESSION, TIME_OFFSET


def combined_threshold(t, s):
    t = min(max(t, 1e-6), 0.999999)
    s = min(max(s, 0.0), 1.0)
    e = s * t / ((1 - s) * (1 - t) + s * t)
    return float(np.float32(min(1.0, max(e, 0.06))))


def pick_peaks(row, e, r):
    F = len(row)
    if F == 0:
        return []
    pad = np.pad(row, r, mode="constant", constant_values=-np.inf)
    win = np.lib.stride_tricks.sliding_window_view(pad, 2 * r + 1).max(axis=1)
    cand = np.nonzero((row >= e) & (row == win))[0]
    peaks = []
    i = 0
    while i < len(cand):
        j = i
        while j + 1 < len(cand) and cand[j + 1] == cand[j] + 1:
            j += 1
        run = cand[i:j + 1]
        m = row[run].max()
        top = run[row[run] == m]
        peaks.append(int(top[len(top) // 2]))
        i = j + 1
    return peaks


def suppress(peaks, row, n):
    if n <= 0:
        return sorted(peaks)
    F = len(row)
    order = sorted(peaks, key=lambda p: (-row[p], p))
    taken = np.zeros(F, dtype=bool)
    kept = []
    for p in order:
        if taken[p]:
            continue
        kept.append(p)
        taken[max(p - (n - 1), 0):min(p + n, F)] = True
    return sorted(kept)


def decode(onset, velocity, thresholds=DEFAULT_THRESHOLDS, sensitivity=0.5, max_time=0.0, mode=1, ghost=True):
    """-> list of (time, class, velocity 0..1, frame, probability), ordered as the plug-in orders notes."""
    events = []
    F = onset.shape[1]
    for i in range(9):
        e = combined_threshold(thresholds[i], sensitivity)
        peaks = suppress(pick_peaks(onset[i], e, PEAK_RADIUS[i]), onset[i], SUPPRESSION[i])
        for f in peaks:
            t = max(f * HOP / SR + TIME_OFFSET[i], 0.0)
            events.append((i, f, t, float(onset[i, f])))
    if mode == 1:
        out = [ev for ev in events if ev[0] not in (2, 3)]
        cands = []
        for ev in events:
            if ev[0] in (2, 3):
                p = min(max(ev[3], 1e-6), 0.999999)
                t = min(max(float(np.float32(thresholds[ev[0]])), 1e-6), 0.999999)
                if np.float32(thresholds[ev[0]]) == np.float32(DEFAULT_THRESHOLDS[ev[0]]):
                    t = DEFAULT_THRESHOLDS[ev[0]]
                cands.append((math.log(p / (1 - p) * (1 - t) / t), ev))
        cands.sort(key=lambda c: (-c[0], c[1][1], c[1][0]))
        marks = {}
        for _, ev in cands:
            cls, f = ev[0], ev[1]
            other = 5 - cls
            if any(other in marks.get(g, ()) for g in (f - 1, f, f + 1)):
                continue
            out.append(ev)
            marks.setdefault(f, set()).add(cls)
        events = out
    events.sort(key=lambda ev: (ev[2], ev[0], ev[1]))
    notes = []
    for cls, f, t, p in events:
        if t < 0 or (max_time > 0 and t >= max_time):
            continue
        if ghost and cls == 1:
            v = math.floor(float(velocity[1, f]) * 127 + 0.5)
            if v <= 21 and p < 0.95:
                continue
        notes.append((float(np.float32(t)), cls, float(velocity[cls, f]), f, p))
    return notes


def match(ref, est, tol=0.05):
    """Greedy one-to-one matching of sorted onset times within tol. -> list of (ref index, est index)."""
    pairs = []
    j = 0
    used = np.zeros(len(est), dtype=bool)
    for i, r in enumerate(ref):
        best, bd = -1, tol + 1e-9
        k = j
        while k < len(est) and est[k] <= r + tol:
            d = abs(est[k] - r)
            if not used[k] and d <= bd:
                best, bd = k, d
            k += 1
        while j < len(est) and est[j] < r - tol:
            j += 1
        if best >= 0:
            used[best] = True
            pairs.append((i, best))
    return pairs


def scores(ref_by_class, est_by_class, tol=0.05):
    """Per group: (tp, fp, fn). Inputs are dicts group -> sorted list of times."""
    out = {}
    for c in set(ref_by_class) | set(est_by_class):
        r = ref_by_class.get(c, [])
        e = est_by_class.get(c, [])
        tp = len(match(r, e, tol))
        out[c] = (tp, len(e) - tp, len(r) - tp)
    return out


def fmeasure(tp, fp, fn):
    if tp + fp + fn == 0:
        return float("nan")
    return 2 * tp / max(2 * tp + fp + fn, 1)
