"""Give a finished ensemble a velocity path of its own (VelocityPath in common.py) and fit it alone:
the networks stay frozen, so onset activations do not change at all. Training a network further as
a whole (finetune.py) brought velocities closer but moved the detection with them.

  python3 velocity_path.py work/four.pt checkpoint/model.pt --minutes 30 --sets 1,4,10,15,30,35
"""
import time

import numpy as np
import torch

from train import (batches, begin_further, further_parser, further_progress, load_split,
                   random_recording_gains, recorded_otherwise, save_further, set_cosine_rate)


def main():
    ap = further_parser(minutes=30, threads=4, lr=1e-3, steps=True)
    ap.add_argument("--channels", type=int, default=32)
    ap.add_argument("--crop", type=int, default=512)
    ap.add_argument("--context", action="store_true", help="the path's own reference of the recording")
    args, Net, ck = begin_further(ap)
    ens = Net.from_state(ck["net"])
    if not hasattr(ens, "members") or ens.path is not None:
        raise SystemExit(f"{args.src} is not an ensemble without a velocity path")
    ens.eval()
    for p in ens.parameters():
        p.requires_grad_(False)
    path = Net.VelocityPath(args.channels, args.context)
    opt = torch.optim.AdamW(path.parameters(), lr=args.lr, weight_decay=1e-4)
    F, O, V = load_split("train", args.sets)
    rng = np.random.default_rng(4247)
    gen = batches(F, O, V, rng, args.batch, min(args.crop, O.shape[-1]))
    t0, step, run = time.time(), 0, None
    while further_progress(args, step, t0) < 1:
        f, o, v = next(gen)
        # the recording chain without its level: the front end has already set the loudness
        f = recorded_otherwise(f, random_recording_gains(rng, f.shape[0], level_db=0.0))
        m = o > 0
        if not m.any():
            continue
        with torch.no_grad():
            lo, lv = ens(f)
        out = path(f, lo, lv)
        loss = (torch.sigmoid(out) - v).abs()[m].mean()  # the error is judged in MIDI steps, not squared
        set_cosine_rate(opt, args.lr, further_progress(args, step, t0))
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        cur = np.array([loss.item(), (torch.sigmoid(lv) - v).abs()[m].mean().item()]) * 127
        run = cur if run is None else 0.98 * run + 0.02 * cur
        if step % 100 == 0:
            print(f"step {step} velocity MAE {run[0]:.2f} (ensemble alone {run[1]:.2f}) "
                  f"{(time.time() - t0) / 60:.1f} min", flush=True)
    path.eval()
    ens.path = path
    save_further(ck, ens, args.dst, velocity_path_minutes=(time.time() - t0) / 60 if args.steps else args.minutes, velocity_path_steps=step)
    print("saved", args.dst, "after", step, "steps")


if __name__ == "__main__":
    main()
