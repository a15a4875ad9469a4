"""Evaluate a model on held-out kits and held-out performances, through the plug-in's front end and
decoder at default sensitivity (onset tolerance 50 ms).

  python3 evaluate.py MODEL.onnx [--split eval|val|check|tune] [--seconds 30] [--files 20]
Writes per-kit WAV and reference CSV to work/eval/ (for the C++ tool) and a JSON summary.
"""
import argparse
import json
import os
import sys
import time

import numpy as np
import soundfile as sf

from common import CLASSES, COLLAPSE5, DEFAULT_THRESHOLDS, HERE, NOTE_CLASS, PEAK_RADIUS, SR, SUPPRESSION, front_end, kits
from decoder import decode, fmeasure, match, pick_peaks, scores
from synth import Bank, generate_pattern, groove_files, read_performance, render

EVAL_SEED = 9001  # training clips draw their patterns from seeds 1..3

FIVE = ["kick", "snare", "hi-hat", "toms", "cymbals"]


def render_realistic(split, nfiles, only=None, performances="eval"):
    """Held-out Groove performances, whole, played as a drum module plays them: every note rings
    until the piece is struck again or, for an open hi-hat, until the next closed or pedal stroke
    cuts it; cymbals ring on under later hits; each recording at a level of its own. The drum
    kit's edge and rim keys (22, 26, 58, ...) sound their piece's own sound.
    performances "val": the validation drummers' (never trained on, but the calibration's), whose
    fills and crashes the held-out sessions lack."""
    for kit in kits(split):
        if only and kit["name"] not in only:
            continue
        bank = Bank(kit)
        for i, f in enumerate(groove_files(performances)[:nfiles]):
            ev = read_performance(f)
            n = (int((ev[-1][0] + 2.0) * SR) // 512 + 1) * 512
            rng = np.random.default_rng([7, i, 200])
            level = rng.uniform(-20, 0)
            x, _, _ = render(bank, ev, n, rng, augment=False, module=True, level_db=level)
            ref = [(t, NOTE_CLASS[k], v) for t, k, v in ev if NOTE_CLASS[k] in bank.classes]
            name = f.split(os.sep)[-3] + "_" + os.path.basename(f)
            yield kit["name"], name, x, ref  # hours of audio: one performance at a time


def render_set(split, seconds, nfiles, ngenerated=0, only=None, variants=0):
    """Held-out Groove performances, then (the Groove sessions hold only a few toms and crashes)
    generated performances of a seed no training clip uses, with fills and crash accents.
    variants > 0: each kit that many times through the training's sound variation (set SYNTH_STRONG),
    so that a single unseen kit stands for several (kits "<name>_v<k>")."""
    files = groove_files("eval")[:nfiles]
    out = []
    n = int(seconds * SR)
    for kit in kits(split):
        if only and kit["name"] not in only:
            continue
        bank = Bank(kit)
        perfs = [(os.path.basename(f), [(t, k, v) for t, k, v in read_performance(f) if t < seconds]) for f in files]
        perfs += [(f"generated_{i:02d}.mid", generate_pattern(np.random.default_rng([EVAL_SEED, i]), seconds))
                  for i in range(ngenerated)]
        for variant in range(variants) if variants else [None]:
            for i, (name, ev) in enumerate(perfs):
                rng = np.random.default_rng([7, i] if variant is None else [7, i, 100 + variant])
                x, _, _ = render(bank, ev, n, rng, augment=variant is not None)
                ref = [(t, NOTE_CLASS[k], v) for t, k, v in ev if NOTE_CLASS[k] in bank.classes]
                out.append((kit["name"] if variant is None else f"{kit['name']}_v{variant}", name, x, ref))
    return out


def shape_checks(onset, checks):
    """Counts of what the calibration must avoid, at the default thresholds, before the decoder's
    suppression and hi-hat pass."""
    above = {}
    for c in range(9):
        row = onset[c]
        thr = np.float32(DEFAULT_THRESHOLDS[c])
        peaks = pick_peaks(row, thr, PEAK_RADIUS[c])
        checks["peaks"] += len(peaks)
        hi = row >= thr
        checks["plateaus"] += int(np.sum(hi[1:] & (row[1:] == row[:-1])))
        w = max(SUPPRESSION[c], 1)
        checks["double peaks within suppression"] += int(np.sum(np.diff(peaks) < w)) if len(peaks) > 1 else 0
        above[c] = set(peaks)
    checks["closed+open hi-hat within 1 frame"] += sum(1 for f in above[2] if {f - 1, f, f + 1} & above[3])


def transcribe_notes(tool, model, x):
    """Notes of the plug-in's own pipeline (zantic_transcribe): [(time, class, velocity 0..1, 0, onset)]."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as td:
        wav, csv = os.path.join(td, "in.wav"), os.path.join(td, "notes.csv")
        sf.write(wav, x, SR, subtype="FLOAT")
        subprocess.run([tool, "--model", model, "--output", csv, wav], check=True, capture_output=True)
        notes = []
        for line in open(csv).read().splitlines()[1:]:
            t, name, _, vel, onset = line.split(",")
            notes.append((float(t), CLASSES.index(name), float(vel) / 127.0, 0, float(onset)))
    return notes


def run_items(items, infer, transcribe=None):
    """-> [(kit, name, ref, notes, onset)], inference seconds, audio seconds."""
    runs = []
    t_inf = n_audio = 0.0
    for kit, name, x, ref in items:
        n = len(x)
        y = front_end(x)
        t = time.time()
        onset, vel = infer(y)
        t_inf += time.time() - t
        n_audio += n / SR
        notes = decode(onset, vel, max_time=n / SR) if transcribe is None else transcribe(x)
        runs.append((kit, name, ref, notes, onset))
    return runs, t_inf, n_audio


def tom_confusion(runs):
    """True tom hits by the tom class that was called for them: their own class as scored, else a
    note of another tom left unmatched there, else missed. Toms are told apart by pitch within a kit."""
    toms = [c for c in range(9) if COLLAPSE5[c] == COLLAPSE5[CLASSES.index("low tom")]]
    conf = {CLASSES[c]: dict.fromkeys([CLASSES[d] for d in toms] + ["missed"], 0) for c in toms}
    for _, _, ref, notes, _ in runs:
        left_r, left_e = [], []
        for c in toms:
            r = sorted(t for t, cc, _ in ref if cc == c)
            e = sorted(t for t, cc, _, _, _ in notes if cc == c)
            pairs = match(r, e)
            conf[CLASSES[c]][CLASSES[c]] += len(pairs)
            hit_r, hit_e = {i for i, _ in pairs}, {j for _, j in pairs}
            left_r += [(t, c) for i, t in enumerate(r) if i not in hit_r]
            left_e += [(t, c) for j, t in enumerate(e) if j not in hit_e]
        left_r.sort()
        left_e.sort()
        pairs = match([t for t, _ in left_r], [t for t, _ in left_e])
        for i, j in pairs:
            conf[CLASSES[left_r[i][1]]][CLASSES[left_e[j][1]]] += 1
        for i in set(range(len(left_r))) - {i for i, _ in pairs}:
            conf[CLASSES[left_r[i][1]]]["missed"] += 1
    return conf


def around(t, events, c, tol=0.05):
    """The classes other than c among events [(time, class)] within tol of t, as "kick,snare"; "-": none."""
    return ",".join(sorted({CLASSES[cc] for tt, cc in events if cc != c and abs(tt - t) <= tol})) or "-"


def most(counts, n=6):
    return dict(sorted(counts.items(), key=lambda kv: -kv[1])[:n])


def missed_hits(runs, bands=(0, 30, 50, 70, 90, 128)):
    """Per class, how its true hits were missed: share missed by the MIDI velocity they were played
    at, and what else was called within the tolerance of each miss ("-": nothing)."""
    out = {}
    for c in range(9):
        found, missed, called = [], [], {}
        for _, _, ref, notes, _ in runs:
            rr = sorted((t, v) for t, cc, v in ref if cc == c)
            hit = {i for i, _ in match([t for t, _ in rr], sorted(t for t, cc, _, _, _ in notes if cc == c))}
            for i, (t, v) in enumerate(rr):
                (found if i in hit else missed).append(v)
                if i not in hit:
                    key = around(t, [(tt, cc) for tt, cc, _, _, _ in notes], c)
                    called[key] = called.get(key, 0) + 1
        if not missed:
            continue
        m, f = np.histogram(missed, bands)[0], np.histogram(found, bands)[0]
        out[CLASSES[c]] = {"missed": len(missed), "of": len(missed) + len(found),
                           "missed_by_velocity": {f"{a}-{b - 1}": f"{x}/{x + y}" for a, b, x, y in
                                                  zip(bands, bands[1:], m, f) if x + y},
                           "called_instead": most(called)}
    return out


def false_hits(runs):
    """Per class, what was played within the tolerance of each of its notes that matched no hit of its
    own ("-": nothing)."""
    out = {}
    for c in range(9):
        played, n = {}, 0
        for _, _, ref, notes, _ in runs:
            ee = sorted(t for t, cc, _, _, _ in notes if cc == c)
            matched = {j for _, j in match(sorted(t for t, cc, _ in ref if cc == c), ee)}
            for j, t in enumerate(ee):
                if j in matched:
                    continue
                n += 1
                key = around(t, [(tt, cc) for tt, cc, _ in ref], c)
                played[key] = played.get(key, 0) + 1
        if n:
            out[CLASSES[c]] = {"false": n, "played_instead": most(played)}
    return out


def recording_offsets(errs):
    """errs: {recording: [(predicted - true velocity, true velocity)]}. A recording's level is hidden by
    the loudness normalisation; how much of the error is one offset per recording, and does it follow
    the level played? -> mean and spread of the recordings' median offsets, their correlation with the
    recordings' mean true velocity, and the MAE left once each recording's own offset is taken away."""
    errs = {k: np.array(v, dtype=float) for k, v in errs.items() if len(v)}
    if len(errs) < 2:
        return None
    off = {k: float(np.median(v[:, 0])) for k, v in errs.items()}
    level = [float(v[:, 1].mean()) for v in errs.values()]
    return {"mean": float(np.mean(list(off.values()))), "sd": float(np.std(list(off.values()))),
            "corr_with_level": float(np.corrcoef(list(off.values()), level)[0, 1]),
            "mae_without": float(np.mean(np.concatenate([np.abs(v[:, 0] - off[k]) for k, v in errs.items()])))}


def evaluate(runs, t_inf=0.0, n_audio=0.0):
    tot = {}
    tot5 = {}
    by_recording = {}  # (kit, performance) -> [(predicted - true velocity, true velocity)]
    per_kit = {}
    checks = {"plateaus": 0, "double peaks within suppression": 0, "closed+open hi-hat within 1 frame": 0, "peaks": 0}
    for kit, name, ref, notes, onset in runs:
        shape_checks(onset, checks)
        rc = {c: sorted(t for t, cc, _ in ref if cc == c) for c in range(9)}
        ec = {c: sorted(t for t, cc, _, _, _ in notes if cc == c) for c in range(9)}
        s = scores(rc, ec)
        r5 = {g: sorted(t for t, cc, _ in ref if COLLAPSE5[cc] == g) for g in range(5)}
        e5 = {g: sorted(t for t, cc, _, _, _ in notes if COLLAPSE5[cc] == g) for g in range(5)}
        s5 = scores(r5, e5)
        for c, v in s.items():
            tot[c] = tuple(a + b for a, b in zip(tot.get(c, (0, 0, 0)), v))
            pk = per_kit.setdefault(kit, {})
            pk[c] = tuple(a + b for a, b in zip(pk.get(c, (0, 0, 0)), v))
        for g, v in s5.items():
            tot5[g] = tuple(a + b for a, b in zip(tot5.get(g, (0, 0, 0)), v))
        for c in range(9):
            rr = sorted((t, v) for t, cc, v in ref if cc == c)
            ee = sorted((t, v) for t, cc, v, _, _ in notes if cc == c)
            for i, j in match([a for a, _ in rr], [a for a, _ in ee]):
                by_recording.setdefault((kit, name), []).append((ee[j][1] * 127 - rr[i][1], rr[i][1]))
    f9 = {CLASSES[c]: fmeasure(*tot[c]) for c in sorted(tot)}
    f5 = {FIVE[g]: fmeasure(*tot5[g]) for g in sorted(tot5)}
    kitf = {k: float(np.nanmean([fmeasure(*v[c]) for c in v])) for k, v in per_kit.items()}
    vel_err = [abs(e) for v in by_recording.values() for e, _ in v]
    pr = {CLASSES[c]: {"p": tp / max(tp + fp, 1), "r": tp / max(tp + fn, 1)} for c, (tp, fp, fn) in sorted(tot.items())}
    return {"f_per_class": f9, "p_r_per_class": pr, "mean_f": float(np.nanmean(list(f9.values()))), "f5": f5,
            "mean_f5": float(np.nanmean(list(f5.values()))), "velocity_mae": float(np.mean(vel_err)) if vel_err else None,
            "velocity_offset_by_recording": recording_offsets(by_recording),
            "counts": {CLASSES[c]: tot[c] for c in sorted(tot)}, "tom_confusion": tom_confusion(runs),
            "misses": missed_hits(runs), "false": false_hits(runs),
            "f_per_kit_class": {k: {CLASSES[c]: fmeasure(*v[c]) for c in sorted(v)} for k, v in per_kit.items()},
            "mean_f_per_kit": kitf,
            "activation_shape": checks, "audio_seconds": n_audio, "inference_seconds": t_inf}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("--split", default="eval")
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--files", type=int, help="Groove performances (default 20; with --realistic all)")
    ap.add_argument("--generated", type=int, default=20, help="generated performances after the Groove ones")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--transcribe", help="score the notes of this zantic_transcribe binary instead of the Python decoder")
    ap.add_argument("--kits", help="comma-separated kit names: only these of the split")
    ap.add_argument("--out", help="write the summary here (default work/eval_<split>[_transcribe][_variants].json)")
    ap.add_argument("--write", action="store_true", help="also write WAV and reference CSV for the C++ tool")
    ap.add_argument("--realistic", action="store_true",
                    help="every held-out Groove performance, whole, played as a drum module plays it (--files, default all)")
    ap.add_argument("--performances", default="eval", help="with --realistic: eval (held-out sessions) or val (validation drummers)")
    ap.add_argument("--variants", type=int, default=0,
                    help="play each kit this many times through the training's sound variation (with SYNTH_STRONG=2)")
    args = ap.parse_args()
    if args.variants and os.environ.get("SYNTH_STRONG") != "2":
        print("--variants without SYNTH_STRONG=2 plays only the milder variation of the early cycles", file=sys.stderr)
    import ortrun
    rt = ortrun.Runtime(args.threads)
    sess = rt.session(args.model)

    def infer(y):
        o, v = rt.run(sess, y)
        return np.clip(o[0], 0, 1), np.clip(v[0], 0, 1)

    only = args.kits.split(",") if args.kits else None
    if args.realistic:
        items = render_realistic(args.split, args.files or 1000, only, args.performances)
    else:
        items = render_set(args.split, args.seconds, args.files or 20, args.generated, only, args.variants)
    if args.write:
        items = list(items)
        for kit, name, x, ref in items:
            d = os.path.join(HERE, "work", "eval", kit)
            os.makedirs(d, exist_ok=True)
            sf.write(os.path.join(d, name[:-4] + ".wav"), x, SR, subtype="FLOAT")
            with open(os.path.join(d, name[:-4] + ".csv"), "w") as fh:
                for t, c, v in ref:
                    fh.write(f"{t:.6f},{c},{v}\n")
    tr = (lambda x: transcribe_notes(args.transcribe, args.model, x)) if args.transcribe else None
    runs, t_inf, n_audio = run_items(items, infer, tr)
    res = evaluate(runs, t_inf, n_audio)
    for part, keep in (("groove", lambda r: not r[1].startswith("generated_")),
                       ("generated", lambda r: r[1].startswith("generated_"))):
        sub = [r for r in runs if keep(r)]
        if sub:
            e = evaluate(sub)
            res[part] = {k: e[k] for k in ("mean_f", "f_per_class", "p_r_per_class", "velocity_mae", "velocity_offset_by_recording", "counts")}
    res["split"] = args.split
    res["decoder"] = "zantic_transcribe" if args.transcribe else "python port"
    res["kits"] = [k["name"] for k in kits(args.split) if not only or k["name"] in only]
    print(json.dumps(res, indent=1))
    suffix = "_transcribe" if args.transcribe else ""
    suffix += "_variants" if args.variants else ""
    suffix += ("_realistic" + ("_" + args.performances if args.performances != "eval" else "")) if args.realistic else ""
    with open(args.out or os.path.join(HERE, "work", f"eval_{args.split}{suffix}.json"), "w") as fh:
        json.dump(res, fh, indent=1)


if __name__ == "__main__":
    main()
