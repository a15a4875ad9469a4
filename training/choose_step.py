"""Choose among a run's kept steps on the acoustic validation kit, as the shipped first network was
chosen: each step is calibrated on the calibration set and exported alone, then scored on the
validation kit as recorded, with 60 generated performances and with three variants; the best mean of
the three wins (ties to the earlier step).

  python3 choose_step.py work/run1 --from 12000 --threads 2 [--jobs 3]
Writes <dir>/choice.json and prints the chosen weights' path.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from common import HERE

# the validation kit has no open hi-hat and two toms: those classes are not its to judge
NOT_JUDGED = ("open HH", "high tom")
MEASURES = {
    "V1": ([], {}),
    "V2": (["--generated", "60"], {}),
    "V3": (["--variants", "3"], {"SYNTH_STRONG": "2"}),
}


def validation_mean(result):
    f = [v for c, v in result["f_per_class"].items() if v == v and c not in NOT_JUDGED]
    return sum(f) / len(f)


def step_of(path):
    return int(re.search(r"model_(\d+)\.pt$", path).group(1))


def kept_steps(keep_dir, first):
    """A run's kept weights from step `first` on, in step order."""
    kept = sorted((p for p in glob.glob(f"{keep_dir}/model_*.pt") if step_of(p) >= first), key=step_of)
    if not kept:
        raise SystemExit(f"no kept steps in {keep_dir}")
    return kept


def run(cmd, env, log):
    with open(log, "w") as fh:
        subprocess.run([sys.executable] + cmd, cwd=HERE, env={**os.environ, **env}, stdout=fh,
                       stderr=subprocess.STDOUT, check=True)


def score_step(path, out_dir, threads):
    step = step_of(path)
    cal, onnx = f"{out_dir}/cal_{step}.json", f"{out_dir}/cand_{step}.onnx"
    run(["calibrate.py"], {"CKPT": path, "CALIB_OUT": cal, "CALIB_THREADS": str(threads)}, f"{out_dir}/cal_{step}.log")
    run(["export.py", onnx], {"CKPT": path, "CALIB": cal}, f"{out_dir}/export_{step}.log")
    scores = {}
    for name, (extra, env) in MEASURES.items():
        out = f"{out_dir}/{name}_{step}.json"
        run(["evaluate.py", onnx, "--split", "val", "--kits", "ExaDrums", "--threads", str(threads), "--out", out]
            + extra, env, f"{out_dir}/{name}_{step}.log")
        r = json.load(open(out))
        scores[name] = {"mean_f": validation_mean(r), "velocity_mae": r["velocity_mae"], "f_per_class": r["f_per_class"]}
    return step, scores


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir", help="the run's keep dir (model_<step>.pt)")
    ap.add_argument("--from", dest="first", type=int, default=0, help="only steps from this one")
    ap.add_argument("--threads", type=int, default=2, help="threads of each step's scoring")
    ap.add_argument("--jobs", type=int, default=1, help="steps scored side by side")
    args = ap.parse_args()
    kept = kept_steps(args.dir, args.first)
    out_dir = f"{args.dir}/choice"
    os.makedirs(out_dir, exist_ok=True)
    steps = {}
    with ThreadPoolExecutor(args.jobs) as pool:
        for path, (step, scores) in zip(kept, pool.map(lambda p: score_step(p, out_dir, args.threads), kept)):
            steps[step] = {"path": path, "scores": scores,
                           "mean": sum(s["mean_f"] for s in scores.values()) / len(scores)}
            print(step, round(steps[step]["mean"], 4), {k: round(s["mean_f"], 4) for k, s in scores.items()},
                  file=sys.stderr, flush=True)
    best = max(steps, key=lambda s: (steps[s]["mean"], -s))
    json.dump({"chosen": best, "steps": steps}, open(f"{args.dir}/choice.json", "w"), indent=1)
    print(steps[best]["path"])


if __name__ == "__main__":
    main()
