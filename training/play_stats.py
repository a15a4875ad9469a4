"""What performances hold, measured the same way for each source, so that the generated patterns
can be held against real playing: how long an open hi-hat sounds before a hi-hat stroke cuts it,
what lands with a crash, what rings under later hits, tom runs, dynamics.

  python3 play_stats.py [--generated 2000]   # Groove (training, held-out) against both generators
Writes work/play_stats.json.
"""
import argparse
import json
import os

import numpy as np

from common import HERE, NOTE_CLASS
from synth import HIHATS, generate_pattern, generate_real, groove_files, read_performance

TOMS = (4, 5, 6)


def stats(perfs):
    """perfs: [[(seconds, note, velocity)]] -> figures of what was played."""
    opens, closer, crash_with, crash_under, tom_gaps, tom_pairs, tom_under = [], {}, [], [], [], [], []
    level, spread, ghosts, run_swell = [], [], [], []
    counts = np.zeros(9, dtype=int)
    for ev in perfs:
        if not ev:
            continue
        t = np.array([e[0] for e in ev])
        c = np.array([NOTE_CLASS[e[1]] for e in ev])
        v = np.array([e[2] for e in ev], dtype=float)
        counts += np.bincount(c, minlength=9)
        level.append(v.mean())
        spread.append(v.std())
        hh = np.sort(t[np.isin(c, HIHATS)])
        for i in np.flatnonzero(c == 3):
            later = hh[hh > t[i]]
            opens.append(later[0] - t[i] if len(later) else np.inf)
            if len(later):
                k = np.flatnonzero((t == later[0]) & np.isin(c, HIHATS))[0]
                name = {42: "closed", 22: "closed", 44: "pedal", 46: "open", 26: "open"}[ev[k][1]]
                closer[name] = closer.get(name, 0) + 1
        for i in np.flatnonzero(c == 7):
            near = set(c[np.abs(t - t[i]) <= 0.03])
            crash_with.append((0 in near, 1 in near))
            crash_under.append(bool(np.any(np.isin(c, (7, 8)) & (t < t[i] - 0.03) & (t >= t[i] - 2.0))))
        tt = np.flatnonzero(np.isin(c, TOMS))
        for a, b in zip(tt, tt[1:]):
            tom_gaps.append(t[b] - t[a])
            if t[b] - t[a] <= 0.25:
                tom_pairs.append(np.sign(c[b] - c[a]))  # toms run low (4) to high (6): -1 is a step down
        for i in tt:
            tom_under.append(bool(np.any(np.isin(c, (7, 8)) & (t < t[i] - 0.03) & (t >= t[i] - 1.0))))
        sn = v[c == 1]
        ghosts.extend(sn < 40)
        # runs of toms (gaps of at most 0.25 s, three hits or more): does the velocity rise?
        run = [tt[0]] if len(tt) else []
        for a, b in zip(tt, tt[1:]):
            if t[b] - t[a] <= 0.25:
                run.append(b)
                continue
            if len(run) >= 3:
                run_swell.append(np.polyfit(np.arange(len(run)), v[run], 1)[0])
            run = [b]
        if len(run) >= 3:
            run_swell.append(np.polyfit(np.arange(len(run)), v[run], 1)[0])
    opens = np.array(opens)
    fin = opens[np.isfinite(opens)]
    q = lambda a, p: float(np.percentile(a, p)) if len(a) else None
    pairs = np.array(tom_pairs)
    return {
        "hits": int(counts.sum()), "per_1000_hits": dict(zip(
            ["kick", "snare", "clsd HH", "open HH", "low tom", "mid tom", "high tom", "crash", "ride"],
            (1000 * counts / max(counts.sum(), 1)).round(1).tolist())),
        "open_hh": {"n": len(opens), "until_next_hihat_s": {"p25": q(fin, 25), "median": q(fin, 50), "p75": q(fin, 75)},
                    "share_cut_within_0.2s": float(np.mean(opens <= 0.2)) if len(opens) else None,
                    "share_cut_within_0.5s": float(np.mean(opens <= 0.5)) if len(opens) else None,
                    "share_ringing_over_1s": float(np.mean(opens > 1.0)) if len(opens) else None,
                    "cut_by": closer},
        "crash": {"n": len(crash_with),
                  "share_with_kick": float(np.mean([k for k, _ in crash_with])) if crash_with else None,
                  "share_with_snare": float(np.mean([s for _, s in crash_with])) if crash_with else None,
                  "share_over_a_cymbal_of_the_last_2s": float(np.mean(crash_under)) if crash_under else None},
        "toms": {"n": int(np.isin(np.arange(9), TOMS) @ counts),
                 "share_next_tom_within_0.25s": float(np.mean(np.array(tom_gaps) <= 0.25)) if tom_gaps else None,
                 "quick_pairs": len(pairs),
                 "quick_pairs_down_same_up": [float(np.mean(pairs == s)) for s in (-1, 0, 1)] if len(pairs) else None,
                 "share_over_a_cymbal_of_the_last_1s": float(np.mean(tom_under)) if tom_under else None,
                 "runs_of_3_or_more": len(run_swell),
                 "runs_velocity_slope_median": q(np.array(run_swell), 50)},
        "velocity": {"recording_mean": {"mean": float(np.mean(level)), "sd": float(np.std(level)),
                                        "min": float(np.min(level)), "max": float(np.max(level))},
                     "within_recording_sd_mean": float(np.mean(spread)),
                     "snare_share_under_40": float(np.mean(ghosts)) if ghosts else None},
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--generated", type=int, default=2000, help="generated patterns of 12 s")
    ap.add_argument("--seed", type=int, default=5)
    args = ap.parse_args()
    out = {}
    for split in ("train", "eval"):
        out[f"groove_{split}"] = stats([read_performance(f) for f in groove_files(split)])
    out["generated"] = stats([generate_pattern(np.random.default_rng([args.seed, i]), 12.0) for i in range(args.generated)])
    out["generated_real"] = stats([generate_real(np.random.default_rng([args.seed, i]), 12.0) for i in range(args.generated)])
    print(json.dumps(out, indent=1))
    os.makedirs(os.path.join(HERE, "work"), exist_ok=True)
    with open(os.path.join(HERE, "work", "play_stats.json"), "w") as fh:
        json.dump(out, fh, indent=1)


if __name__ == "__main__":
    main()
