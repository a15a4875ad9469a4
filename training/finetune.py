"""Train a finished network further, all of it (trunk, heads and velocity reference), with the velocity
error taken through the reference: velocity_head.py fits that reference on a frozen trunk only.

  python3 finetune.py work/vctx_1.pt work/ft_1.pt --minutes 20 --sets 1,4,10,15,30,35
  python3 finetune.py checkpoint/model.pt work/ft_1.pt --member 1 --minutes 20
Crops long enough to hold a performance's spread of loudness; batch norm statistics stay as trained,
and the rate starts low, to move the detection as little as the velocities allow.
"""
import time

import numpy as np
import torch

from train import (batches, begin_further, further_parser, further_progress, load_split, onset_loss,
                   random_recording_gains, recorded_otherwise, save_further, set_cosine_rate)


def main():
    ap = further_parser(minutes=20, threads=2, lr=2e-4)
    ap.add_argument("--crop", type=int, default=512)
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--keep-onsets", action="store_true",
                    help="the onset head learns the network's own first activations, not the labels")
    ap.add_argument("--gaps", type=float, default=0.0, help="share of crops that lose runs of bands (band_gaps)")
    ap.add_argument("--member", type=int, help="the network of this number (from 1) of an ensemble checkpoint")
    args, Net, ck = begin_further(ap)
    if args.member:
        i = args.member - 1
        if not any(k.startswith(f"members.{i}.") for k in ck["net"]):
            raise SystemExit(f"{args.src} has no network {args.member}")
        ck = dict(ck["members"][i], net={k[len(f"members.{i}."):]: v for k, v in ck["net"].items()
                                         if k.startswith(f"members.{i}.")})
    state = ck["net"]
    if any(k.startswith("members.") for k in state):
        raise SystemExit(f"{args.src} is an ensemble: train its networks one by one (--member)")
    net = Net(dropout=0.1, **Net.shape_of(state))
    net.load_state_dict(state)
    net.train()
    for m in net.modules():
        if isinstance(m, (torch.nn.BatchNorm1d, torch.nn.BatchNorm2d)):
            m.eval()
    teacher = None
    if args.keep_onsets:
        teacher = Net(**Net.shape_of(state))
        teacher.load_state_dict(state)
        teacher.eval()
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    F, O, V = load_split("train", args.sets)
    rng = np.random.default_rng(4245 + 7919 * args.seed)
    gen = batches(F, O, V, rng, args.batch, min(args.crop, O.shape[-1]))
    t0, step, run = time.time(), 0, None
    while further_progress(args, step, t0) < 1:
        f, o, v = next(gen)
        # the recording chain without its level: the front end has already set the loudness
        f = recorded_otherwise(f, random_recording_gains(rng, f.shape[0], level_db=0.0, gaps=args.gaps))
        lo, lv = net(f)
        if teacher is not None:
            with torch.no_grad():
                target = torch.sigmoid(teacher(f)[0])
            l_on = torch.nn.functional.binary_cross_entropy_with_logits(lo, target)
        else:
            l_on = onset_loss(lo, o)
        m = o > 0
        # the error is judged in MIDI steps, not squared; weighted to the onset loss's size
        l_vel = (torch.sigmoid(lv) - v).abs()[m].mean() * 0.1 if m.any() else lo.sum() * 0
        set_cosine_rate(opt, args.lr, further_progress(args, step, t0))
        opt.zero_grad()
        (l_on + l_vel).backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
        opt.step()
        step += 1
        cur = np.array([l_on.item(), l_vel.item() * 10 * 127])
        run = cur if run is None else 0.98 * run + 0.02 * cur
        if step % 50 == 0:
            print(f"step {step} onset {run[0]:.5f} velocity MAE {run[1]:.2f} {(time.time() - t0) / 60:.1f} min",
                  flush=True)
    save_further(ck, net, args.dst, finetune_minutes=args.minutes)
    print("saved", args.dst, "after", step, "steps")


if __name__ == "__main__":
    main()
