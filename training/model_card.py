"""Write the model card (resources/model/README.md) from the checkpoint, the calibration and the
evaluation summaries.  python3 model_card.py MODEL.onnx"""
import hashlib
import json
import os
import sys

import numpy as np
import torch

from common import CLASSES, DILATIONS, HERE, KITS

ROOT = os.path.dirname(HERE)
TOM_NAMES = ("low tom", "mid tom", "high tom")
# how each member of the shipped ensemble was trained, in its order (see README.md)
RECIPES = ["a cosine learning rate from 2e-3 over 28,278 steps on 2 threads, the chain's level up to 4 dB",
           "the same without the chain's level, a cosine over 53,754 steps stopped at step 36,000",
           "the same without the chain's level, another seed, a cosine over 20,000 steps",
           "the same as the third with a seed of its own"]

FURTHER = ("the sets of the first training with the 9,000 clips of an EQ of each piece's own made again with the "
           "crash and ride of 70 % of the clips pitched down by up to 7 semitones, darker and longer than the "
           "training kits' own")


def table(res, key):
    rows = res[key]
    return " | ".join(f"{k} {v:.3f}" for k, v in rows.items())


def toms_together(res):
    """What telling the toms apart costs: the mean F had each tom class scored what the toms taken
    together score."""
    f, toms = dict(res["f_per_class"]), res["f5"]["toms"]
    own = [f[k] for k in TOM_NAMES]
    for k in TOM_NAMES:
        f[k] = toms
    low = min((k for k in f if f[k] == f[k]), key=f.get)  # classes a kit lacks score nan
    return (f"Taken together, the held-out kits' toms are found with F {toms:.3f}, against {min(own):.3f}-{max(own):.3f} "
            f"for each tom's own class: had each tom been given its class as well as it is found, the mean F would be "
            f"about {np.nanmean(list(f.values())):.3f}, its lowest class the {low} at {f[low]:.3f}. Telling apart the "
            "toms of a kit never heard is most of the gap to the target. ")


def listing(what, n=3):
    """{"clsd HH,kick": 214, "-": 102} -> "clsd HH with kick 214, nothing 102", the first n."""
    def together(w):
        head, *rest = w.split(",")
        return "nothing" if w == "-" else head + (" with " + " and ".join(rest) if rest else "")

    return ", ".join(f"{together(w)} {k}" for w, k in list(what.items())[:n])


def misses_note(res):
    """Where the cymbals' and the snare's hits go on the held-out kits."""
    m = res.get("misses") or {}
    if not all(k in m for k in ("ride", "crash", "snare")):
        return ""

    def called(k):
        return listing(m[k]["called_instead"])

    quiet = m["snare"]["missed_by_velocity"].get("0-29", "0/0").replace("/", " of ")
    return (f"Beyond the toms, the held-out kits miss {m['ride']['missed']} of {m['ride']['of']} ride hits (called "
            f"instead: {called('ride')}), {m['crash']['missed']} of {m['crash']['of']} crashes ({called('crash')}) "
            f"and {quiet} of the snares played below velocity 30. The training kits' rides and crashes are brighter "
            "and shorter than those of the acoustic kits never heard; further training with them pitched down raised "
            "the comparison family's ride and crash (see above), the reserved family's ride hardly. ")


# the realistic evaluation's runs: (file in work/, what was played)
REALISTIC = [("eval_eval_realistic.json", "held-out sessions, reserved kits"),
             ("eval_eval_realistic_val.json", "validation drummers, reserved kits"),
             ("eval_check_realistic_val.json", "validation drummers, comparison family")]


def realistic_section(runs):
    """Per-class precision, recall and F of whole performances played as a drum module plays them, one
    column a run of REALISTIC: [(summary, title)]."""
    if not runs:
        return []
    L = ["## Metrics: whole performances played as a drum module plays them\n",
         "`evaluate.py MODEL --split eval --realistic` (training/README.md, \"Realistic evaluation\"): every "
         "held-out Groove session whole (40 performances), or with `--performances val` the validation drummers' "
         "59, which hold the fills and crashes the sessions lack; each note rings until its piece is struck again, "
         "an open hi-hat until the next closed or pedal stroke, cymbals under later hits; each recording at a level "
         "of its own (-20..0 dB); the kit's edge and rim keys sound their piece. Python decoder, default "
         "sensitivity, onsets within 50 ms. P / R / F per class, and the hits played:\n",
         "| class | " + " | ".join(f"{t} ({r['audio_seconds'] / 60:.0f} min) | hits" for r, t in runs) + " |",
         "|---|" + "---|---|" * len(runs)]
    for c in CLASSES:
        cells = []
        for r, _ in runs:
            pr, (tp, _, fn) = r["p_r_per_class"][c], r["counts"][c]
            cells.append(f"{pr['p']:.3f} / {pr['r']:.3f} / {r['f_per_class'][c]:.3f} | {tp + fn:,}")
        L.append(f"| {c} | " + " | ".join(cells) + " |")
    L.append("")
    for r, t in runs:
        off = r.get("velocity_offset_by_recording") or {}
        L.append(f"- {t}: mean F over nine classes **{r['mean_f']:.3f}**, 5-class collapse {r['mean_f5']:.3f}, "
                 f"velocity MAE {r['velocity_mae']:.1f} MIDI steps"
                 + (f" ({off['mae_without']:.1f} without each recording's own offset)" if off else "")
                 + f"; per kit: {table(r, 'mean_f_per_kit')}")
    L.append("")
    return L


def tom_hits(res):
    return sum(res["counts"][k][0] + res["counts"][k][2] for k in TOM_NAMES)  # counts: tp, fp, fn


def realistic_limits(runs):
    """The targets against the first realistic run (real playing, which the targets are about), and
    where each class under 0.70 loses: its false notes or its missed hits, whichever are more."""
    if not runs:
        return ""
    r, t = runs[0]
    weak = [k for k, v in r["f_per_class"].items() if v < 0.70]
    toms = tom_hits(r)
    met = r["mean_f"] >= 0.85 and not weak and r["mean_f5"] >= 0.90 and r["velocity_mae"] <= 12
    where = []
    for k in weak:
        tp, fp, fn = r["counts"][k]
        false, missed = r.get("false", {}).get(k), r.get("misses", {}).get(k)
        if fp >= fn and false:
            where.append(f"{k} {fp} false notes for {tp + fn} hits (played there: {listing(false['played_instead'])})")
        elif missed:
            where.append(f"{k} {fn} of {tp + fn} hits missed (called instead: {listing(missed['called_instead'])})")
    return (f"On whole performances played as a drum module plays them ({t}, above) the mean F is {r['mean_f']:.3f}, "
            f"the 5-class collapse {r['mean_f5']:.3f} and the velocity MAE {r['velocity_mae']:.1f}, with "
            f"{', '.join(weak) if weak else 'no class'} below 0.70: the targets of real playing (mean F 0.85, every class "
            f"0.70, 5-class 0.90, velocity MAE 12) are {'' if met else 'not '}met"
            + (f". Where those classes lose: {'; '.join(where)}" if where else "") + ". "
            + (f"The sessions hold {toms:,} tom hits in all, so a few false notes on one kit move a tom class's F far; "
               f"on the same kits the validation drummers' performances (above) hold {tom_hits(runs[1][0]):,}. "
               if len(runs) > 1 and toms < 1000 else ""))


def main():
    model = sys.argv[1]
    blob = open(model, "rb").read()
    ck = torch.load(os.environ.get("CKPT", os.path.join(HERE, "checkpoint", "model.pt")))
    members = ck.get("members", [ck])
    path_ch = ck["net"]["path.inp.0.weight"].shape[0] if "path.inp.0.weight" in ck["net"] else 0
    if len(members) > len(RECIPES):  # a card that leaves out a member's training would mislead
        raise SystemExit(f"{len(members)} networks, but RECIPES describes {len(RECIPES)}")
    cal = json.load(open(os.environ.get("CALIB", os.path.join(HERE, "checkpoint", "calibration.json"))))
    evals = {}
    for split in ("eval", "eval_transcribe", "val", "check"):
        p = os.path.join(HERE, "work", f"eval_{split}.json")
        if os.path.exists(p):
            evals[split] = json.load(open(p))
    # measured by hand on the shipped model (the plug-in's benchmark, speed.py), kept with its checkpoint
    extra = json.load(open(os.path.join(HERE, "checkpoint", "speed.json")))
    L = []
    L.append("# Zantic Drums drum model\n")
    L.append(f"File: `resources/embedded/drum_model.onnx`, {len(blob)} bytes, SHA-256 "
             f"`{hashlib.sha256(blob).hexdigest()}`.\n")
    L.append("Made by `training/` in this repository (see training/README.md): trained from scratch on audio "
             "synthesised from freely licensed drum kits playing human and generated performances. Licence of the "
             "model file: AGPL-3.0, like the plug-in.\n")
    L.append("## Interface\n")
    L.append("Input \"audio\": float [n], mono 44.1 kHz, n a multiple of 512 (the plug-in's front end gates, "
             "normalises to -27 dB RMS and pads). Outputs \"onset\" then \"velocity\": float [1, 9, n/512], "
             "sigmoid probabilities, classes kick, snare, closed hi-hat, open hi-hat, low tom, mid tom, high tom, "
             "crash, ride. ONNX IR 8, opset 17. Inside: two framings of 4096 samples at hop 512 with 1792 zeros "
             "of padding each side, as products of frames with complex band kernels (144 log-spaced bands per "
             "framing, Hann windows up to 4096 and up to 1024 samples; the bands below 480 Hz (320 Hz in the short "
             "framing) computed on the input decimated by 32, those below 1900 Hz on it decimated by 8, through "
             "Kaiser low-passes), log magnitudes, a temporal convolution to "
             f"64 channels, {len(DILATIONS)} dilated residual temporal convolutions (dilations "
             f"{', '.join(map(str, DILATIONS))}), two 1x1 heads, the velocity logits scaled and offset per class by "
             "a reference of the recording's own (features pooled over the whole input at the frames the onset "
             "head holds likely hits of the class)"
             + (f"; {len(members)} such networks of runs of their own on the same features, their logits averaged"
                if len(members) > 1 else "")
             + (f"; then a velocity path of its own beside them ({path_ch} channels: a temporal convolution over the "
                "features, the averaged onset probabilities and velocity logits, and the same dilated residual stack), "
                "whose output adds to the averaged velocity logits, so the onsets are the networks' alone"
                if path_ch else "") + "; per-class calibration (logit scale and bias) "
             "folded into the graph so the decoder's default thresholds (0.9; 0.93 for mid and high tom) at "
             "sensitivity 0.5 are the best-F thresholds on held-out validation performances, and a per-class velocity "
             "logit map fitted on the same performances; last, the onset shaping: at the default thresholds, what the "
             "decoder would drop (a weaker peak within a class's suppression width, the weaker of a closed and an open "
             "hi-hat within a frame) is pressed just under the threshold, in order, the peaks it keeps left as they "
             "are, so that each hit has one peak and the decoder's notes are the same at every sensitivity.\n")
    # the whole training's wall clock, when one script made it (train_shipped.sh), kept by hand
    wall_path = os.path.join(HERE, "checkpoint", "wall.json")
    wall = json.load(open(wall_path)) if os.path.exists(wall_path) else None
    n_params = sum(v.numel() for k, v in ck["net"].items() if "running" not in k and "num_batches" not in k)
    common = ("AdamW; each crop of 12 x 256 frames through a random recording chain, a tilt, two shelves, a bell "
              "and a level applied to the band magnitudes; channel dropout 0.1 in the residual blocks; over 27,600 "
              "clips: 5,200 of the first, milder sound variation, 2,400 on the five acoustic training kits, 5,000 of "
              "wider variation, 9,000 with an EQ of each piece's own as well"
              + (" and the crash and ride of 70 % of them pitched down by up to 7 semitones" if wall else "")
              + ", and 6,000 more with the toms also tuned together by up to 4 semitones")
    L.append(f"Parameters: {n_params}. Training ({common}), each network from scratch:\n")
    for m, recipe in zip(members, RECIPES):
        L.append(f"- {recipe}: {m['step']} steps, {m['elapsed'] / 60:.0f} minutes"
                 + (f"; the network is the average of the weights and batch norm statistics of its steps "
                    f"{', '.join(f'{x:,}' for x in m['averaged_steps'])}" if "averaged_steps" in m else "")
                 + (f"; then its velocity head and the reference alone, the rest frozen, "
                    + (f"{m['velocity_head_steps']:,} steps, " if "velocity_head_steps" in m else "")
                    + f"{m['velocity_head_minutes']:.0f} minutes on 2 threads over the same clips, whole (least absolute "
                    "error, the recording chain without its level)" if "velocity_head_minutes" in m else "")
                 + (f"; then all of it trained further, {m['finetune_minutes']:.0f} minutes on 2 threads (a cosine "
                    "from 2e-4, crops of 512 frames, batch norm statistics kept, the velocity's absolute error through "
                    "the reference added to the onset loss)" if "finetune_minutes" in m else "")
                 + (f"; then its weights mixed, {m['own_share']:.2f} of its own and the rest from "
                    f"{len(m['further_minutes'])} further training{'s' if len(m['further_minutes']) > 1 else ''} of it "
                    f"as a whole ({' and '.join(f'{x:.0f}' for x in m['further_minutes'])} minutes on 2 threads, a "
                    "cosine from 2e-4, crops of 512 frames, batch norm statistics kept; " + FURTHER + ")"
                    if "own_share" in m else ""))
    if path_ch:
        L.append(f"- the velocity path, the networks frozen: {ck['velocity_path_steps']} steps, "
                 f"{ck['velocity_path_minutes']:.0f} minutes on {8 if wall else 4} threads (least absolute error at the hits, crops of "
                 "512 frames through the recording chain without its level, a cosine from 1e-3, on the clips of the "
                 "widest variation)")
    minutes = [m["elapsed"] / 60 + m.get("velocity_head_minutes", 0) + m.get("finetune_minutes", 0)
               + sum(m.get("further_minutes", [])) for m in members]
    minutes += [ck["velocity_path_minutes"]] if path_ch else []
    if wall:
        L.append(f"\nThe whole training, {wall['how']}, took {wall['wall_minutes']:.1f} minutes of wall clock on this "
                 f"machine's 8 cores ({sum(minutes):.0f} minutes of runs, side by side). {wall['data']}\n")
    else:
        L.append(f"\nIn all {sum(minutes):.0f} minutes of runs" + (
            f"; the longest, {max(minutes):.0f} minutes, " + ("fits" if max(minutes) <= 90 else "exceeds")
            + " the 90-minute budget, their sum does not fit it (the runs of "
            "2 or 3 threads went side by side, two or three at a time)" if len(members) > 1 else "") + ".\n")
    # how the shipped checkpoint was chosen, written by hand like speed.json
    L.append(open(os.path.join(HERE, "checkpoint", "selection.md")).read().strip() + "\n")
    L.append("## Data and licences\n")
    L.append("Performances: the Groove MIDI Dataset by Jon Gillick, Adam Roberts, Jesse Engel, Douglas Eck and "
             "David Bamman (2019), licensed under Creative Commons Attribution 4.0 International "
             "(https://creativecommons.org/licenses/by/4.0/); a subset of its drummers, with its velocities, mapped "
             "to our nine classes. Its `eval_session` folders were held out for evaluation and drummers 5 and 6 "
             "for validation. Our own pattern generator added tom fills, open hi-hat barks, ride and crash "
             "patterns and sparse and dense playing.\n")
    L.append("| Kit | Debian package | Author | Licence | Use |")
    L.append("|---|---|---|---|---|")
    for k in KITS:
        if k.get("opt_in") and not k.get("in_model"):  # tried, not in the model: training/README.md tells it
            continue
        use = {"train": "training", "val": "validation and calibration",
               "check": "comparison of finished models only (not in the model)",
               "tune": "tom-order family: scoring ways of telling toms apart and comparing finished models only (not in the model)",
               "eval": "evaluation only (not in the model)"}[k["split"]]
        licence = k["licence"] + (f"; attribution: \"{k['attribution']}\"" if k.get("attribution") else "")
        L.append(f"| {k['name']} | {k['package']} | {k['author']} | {licence} | {use} |")
    L.append("")
    L.append("Only the training and validation kits' sounds shaped the weights; all of them are under licences "
             "compatible with the plug-in's AGPL-3.0 (MIT, BSD-3-Clause, public domain, GPL-2.0-or-later, CC0, CC-BY-3.0, CC-BY-4.0). "
             "Evaluation kits were only listened to by the evaluation, never trained, tuned or calibrated on; the "
             "comparison kits only to compare finished models, never trained or calibrated on; the tom-order kits "
             "only to design and score ways of telling a recording's toms apart and to compare finished models.\n")
    L.append("## Calibration (held-out validation performances on every non-reserved kit, frame-level F at the default threshold)\n")
    vel = "velocity_mae" in cal["report"][CLASSES[0]]
    L.append("| Class | F | scale | bias |" + (" velocity MAE before / after | velocity scale | velocity bias |" if vel else ""))
    L.append("|---|---|---|---|" + ("---|---|---|" if vel else ""))
    for c in CLASSES:
        r = cal["report"][c]
        L.append(f"| {c} | {r['val_f']:.3f} | {r['scale']:.3f} | {r['bias']:.3f} |" + (
            f" {r['velocity_mae_before']:.1f} / {r['velocity_mae']:.1f} | {r['velocity_scale']:.2f} | "
            f"{r['velocity_bias']:.2f} |" if vel else ""))
    L.append("")
    previous = os.path.join(HERE, "work", "eval_previous.json")
    if os.path.exists(previous):
        evals["previous"] = json.load(open(previous))
    for split, res in evals.items():
        title = {"eval": "Held-out kits (reserved: MuseScore General, Black Pearl and Red Zeppelin soundfonts, "
                         "The Black Pearl Hydrogen kit)",
                 "val": "Validation families (Rumpf kit, electronic; ExaDrums kit, acoustic)",
                 "check": "Comparison family (Forzee Stereo and Millo Multi-Layered 2 Hydrogen kits, acoustic, "
                          "GPL-2.0; used only to compare finished models)",
                 "previous": ("The model before this recipe (SHA-256 b11fbf1f..., four networks from 321 minutes of runs, their weights "
                              "mixed with further trainings) on the held-out kits, same evaluation" if wall else
                              "The previous model (SHA-256 6444e6d5..., the same networks before their weights were mixed with further trainings) on the held-out kits, same evaluation")}.get(split) or (
                 "Held-out kits as above, through the plug-in's own front end and decoder (tools/transcribe)")
        L.append(f"## Metrics: {title}, held-out Groove performances (first 30 s of 20) and 20 held-out generated "
                 "performances of 30 s\n")
        L.append(f"Decoder: {res.get('decoder', 'python port')}; default sensitivity, onset "
                 f"tolerance 50 ms, {res['audio_seconds'] / 60:.1f} minutes of audio.\n")
        L.append(f"- mean F over nine classes: **{res['mean_f']:.3f}**")
        L.append(f"- per class: {table(res, 'f_per_class')}")
        L.append(f"- 5-class collapse: mean {res['mean_f5']:.3f}; {table(res, 'f5')}")
        L.append(f"- velocity MAE on matched hits: {res['velocity_mae']:.1f} MIDI steps")
        L.append(f"- mean F per kit: {table(res, 'mean_f_per_kit')}")
        shape = res.get("activation_shape")
        if shape:
            L.append(f"- activations at the default thresholds: {shape['peaks']} peaks; "
                     f"{shape['double peaks within suppression']} within a class's suppression width of another, "
                     f"{shape['closed+open hi-hat within 1 frame']} closed and open hi-hats within a frame, "
                     f"{shape['plateaus']} plateaus")
        for part, what in (("groove", "Groove performances alone"), ("generated", "generated performances alone")):
            if part in res:
                L.append(f"- {what}: mean F {res[part]['mean_f']:.3f}; {table(res[part], 'f_per_class')}; "
                         f"velocity MAE {res[part]['velocity_mae']:.1f}")
        L.append("")
    real = [(json.load(open(p)), t) for p, t in ((os.path.join(HERE, "work", f), t) for f, t in REALISTIC)
            if os.path.exists(p)]
    L += realistic_section(real)
    if extra:
        L.append("## Speed and memory\n")
        for k, v in extra.items():
            L.append(f"- {k}: {v}")
        L.append("")
    L.append("## Limits and next steps\n")
    res = evals.get("eval_transcribe") or evals.get("eval")
    f = res["f_per_class"]
    weak = [k for k, v in f.items() if v < 0.70]
    ht = f"{evals['check']['f_per_class']['high tom']:.2f}" if "check" in evals else "n/a"
    L.append("Targets: mean F >= 0.85 with no class below 0.70 on held-out kits, velocity MAE <= 12, >= 200x real time "
             "on one core for 3 minutes, <= 1.5 GB resident for 10 minutes. This model meets the memory target (565 MB for "
             "10 minutes, the whole tool; 581 MB since the runtime's memory comes from our huge-page allocator). Its "
             "speed target is met by the whole tool measured as a user's machine runs it (one pinned core, one runtime "
             "thread) since that allocator: 202-214x, medians of three series on a quiet stretch, against 145-146x "
             "before it in the same series (74-119x before it on a busy machine; see above; this shared machine's "
             "speed varies by up to a quarter between its quieter and busier stretches, so each change is timed "
             "alternating with the build before it); on the held-out kits its mean F is "
             f"{res['mean_f']:.3f}, with "
             f"{', '.join(weak) if weak else 'no class'} below 0.70, and its velocity MAE {res['velocity_mae']:.1f}. "
             + realistic_limits(real)
             + (f"Training within 90 minutes on this machine's cores: this model trains in {wall['wall_minutes']:.1f} "
                "minutes of wall clock, seeded, every stage step for step the same on every run (see above). The model "
                "before this recipe "
                "(SHA-256 b11fbf1f...) came from 321 minutes of runs whose learning rates followed a busy machine's clock, "
                "which no script could make again; it scored higher on the comparison family (0.666 against 0.634, mean "
                "of its two measures) and the validation kit, lower on the tom-order family (0.834 against 0.836), and "
                f"on the held-out kits mean F 0.794 and velocity MAE 12.4 against this model's {res['mean_f']:.3f} and "
                f"{res['velocity_mae']:.1f}. "
                if wall else
             "Training within 90 minutes on this machine's cores: this model's runs took longer in all (see above), "
             "and its further trainings add 20 minutes on all 8 cores and 9 minutes of data to whatever makes its "
             "networks. train_all.sh makes a whole model in 87 minutes of wall clock on 8 cores; two runs of it "
             "(seeds 1-4 and 5-8) scored under the networks before their further trainings (0.004 and 0.015 on the "
             "validation kit, 0.011 and 0.013 on the comparison family) and were not shipped. Those networks' own "
             "recipe, its runs laid out side by side (train_shipped.sh), took 89.1 and 86.8 minutes of wall clock on 8 "
             "cores in two runs (its own seeds, then others), but the models they made scored under them too (0.020 "
             "and 0.011 on the validation kit, 0.035 and 0.023 on the comparison family) and were not shipped: the "
             "recipe fits the budget, the networks' lead does not come with it. A recipe of its own with averaged "
             "weights (88.6 minutes) scored between those two runs (0.008 and 0.032 under the networks) and was not "
             "shipped, though its velocities came closer (11.8 on the held-out kits). ") +
             "Detection comes close to the targets on the MuseScore General soundfont (whose recordings are FluidR3's, "
             "a training kit) and falls short on the reserved family of acoustic kits. What limits it: ten training "
             "kits of which five are acoustic (two of those with one or two velocity layers), no real recordings, no round robins, and "
             "a training budget of 90 minutes on this machine's 8 cores. "
             "Each piece of sound variation given to the training kits (mix levels, tunings, damping, velocity curves, "
             "bus processing, then an EQ per piece) has raised the scores on kits never heard, the EQ most. Toms are told apart by their "
             "pitch within a kit, which a kit of other toms shifts; the four-piece kits have two toms only. "
             f"On the comparison family's kit of three toms (16, 13 and 12 inches) the high tom comes out as a mid "
             f"tom (high tom F {ht} there): a tom an inch from its neighbour sounds where the training kits' mid toms "
             "lie, and the network does not class a tom by its neighbours even where its context (about 0.8 s each "
             "side) holds them: on the validation kit through the training's sound variation a found tom hit takes "
             "the other tom's class about as often with that tom within 0.4 s (79 of 457) as 0.4-1.6 s away (59 of "
             "325), and its rack tom is called a floor tom as soon as a recording tunes it below about MIDI 47. "
             f"{toms_together(res)}{misses_note(res)}"
             "The held-out Groove sessions hold only a handful of toms and crashes (hence the generated performances "
             "in the evaluation). Next steps: more acoustic kits under compatible licences, more of such variation "
             "(layered pieces, resonances, real rooms) with longer training, velocity targets that follow each kit's "
             "loudness curve rather than MIDI velocity, and a single network taught by the ensemble's averaged "
             "outputs (each network adds about a tenth to the plug-in's time, and a fifth fell under 200x real "
             "time), and toms tuned together far wider in training (so that a tom's own pitch no longer tells its "
             "class), with which a reference of the recording's own toms for the onset head (tried without it, see "
             "above) has something to learn. For the velocities, a path of their own beside the networks (shipped; see "
             "above) brought them 0.4 MIDI steps closer on the validation kit and the comparison family with the "
             "detection held; with a reference of the recording of its own it helped the validation kit twice as "
             "much and the comparison family not at all, so more kits of other velocity curves come first. "
             "A kit's velocity curve "
             "and mix level are not in the audio: fitted to each recording by an "
             "offset and a scale of its own, the plain head's velocities would err by about 11 MIDI steps on the "
             "validation kits against 18 as they were; the recording's own reference recovers part of that. "
             "What is left is mostly a recording's level: on the held-out Groove performances the velocities run "
             "high by one offset for the whole recording (+10.7 MIDI steps on the validation kit, +4.4 even on "
             "training kits), the larger the softer it was played, while the louder generated performances come out "
             "within about a step; without each recording's own offset the Groove MAE would be about 11.5. The "
             "loudness normalisation hides the level, and the networks hardly read it from the timbre; paths "
             "fitted on layers that need not follow the velocity played did not move it (see above).\n")
    out = os.path.join(ROOT, "resources", "model", "README.md")
    with open(out, "w") as fh:
        fh.write("\n".join(L))
    print(out)


if __name__ == "__main__":
    main()
