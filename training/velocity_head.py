"""Give a trained network's velocity head a reference of its own recording (see VelocityContext) and
fit the head alone: trunk and onset head stay frozen, so onset activations do not change.

  python3 velocity_head.py work/kept/model_20000.pt work/vctx_1.pt --minutes 15
  python3 velocity_head.py work/avg/net_2.pt work/avg/vctx_2.pt --steps 25500   (a cosine over steps, not minutes)
Whole clips, not crops: the reference is pooled over everything the head is shown.
"""
import time

import numpy as np
import torch

from train import (batches, begin_further, further_parser, further_progress, load_split,
                   random_recording_gains, recorded_otherwise, save_further, set_cosine_rate)


def main():
    ap = further_parser(minutes=15, threads=4, lr=2e-3, steps=True)
    ap.add_argument("--no-context", action="store_true", help="refit the plain head alone (for comparison)")
    args, Net, ck = begin_further(ap)
    state = ck["net"]
    net = Net(**dict(Net.shape_of(state), velocity_context=not args.no_context))
    missing, unexpected = net.load_state_dict(state, strict=False)
    if unexpected or any(not k.startswith("vctx.") for k in missing):
        raise SystemExit(f"checkpoint does not fit the network: {unexpected or missing}")
    net.eval()  # frozen trunk: running statistics and no dropout
    head = list(net.velocity.parameters()) + (list(net.vctx.parameters()) if net.vctx else [])
    for p in net.parameters():
        p.requires_grad_(False)
    for p in head:
        p.requires_grad_(True)
    opt = torch.optim.Adam(head, lr=args.lr)
    F, O, V = load_split("train", args.sets)
    rng = np.random.default_rng(4243)
    gen = batches(F, O, V, rng, args.batch, O.shape[-1])
    t0, step, run = time.time(), 0, None
    while further_progress(args, step, t0) < 1:
        f, o, v = next(gen)
        # the recording chain without its level: the front end has already set the loudness
        f = recorded_otherwise(f, random_recording_gains(rng, f.shape[0], level_db=0.0))
        with torch.no_grad():
            h = net.trunk(f)
        m = o > 0
        if not m.any():
            continue
        _, lv = net.heads(h)
        loss = (torch.sigmoid(lv) - v).abs()[m].mean()  # the error is judged in MIDI steps, not squared
        set_cosine_rate(opt, args.lr, further_progress(args, step, t0), floor=0.0)
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        run = loss.item() if run is None else 0.98 * run + 0.02 * loss.item()
        if step % 100 == 0:
            print(f"step {step} velocity MAE {run * 127:.2f} {(time.time() - t0) / 60:.1f} min", flush=True)
    save_further(ck, net, args.dst, velocity_head_minutes=(time.time() - t0) / 60 if args.steps else args.minutes,
                 velocity_head_steps=step)
    print("saved", args.dst, "after", step, "steps")


if __name__ == "__main__":
    main()
