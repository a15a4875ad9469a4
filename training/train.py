"""Train the network on cached features, in resumable stretches.

  python3 train.py --minutes 30      # runs until the time is up or --steps are reached, then saves
The checkpoint (weights, optimiser, step count, elapsed seconds) lives in training/checkpoint/.
"""
import argparse
import glob
import os
import time

import numpy as np

# a loaded machine: spinning OpenMP workers only steal time from each other
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
import torch  # noqa: E402

from common import CACHE, HERE, N_BANDS, build_modules

CKPT = os.path.join(HERE, "checkpoint", "model.pt")


def load_split(split, sets=None):
    """The split's cached sets (all, or those numbered in sets, "1,4,5"). The features stay
    memory-mapped, so runs side by side share one copy in the page cache; labels are small and loaded."""
    sets = {int(x) for x in sets.split(",")} if sets else None
    F, O, V = [], [], []
    for base in sorted(glob.glob(os.path.join(CACHE, "data", f"{split}_*.feats.npy"))):
        b = base[:-len(".feats.npy")]
        if sets is not None and int(b.rsplit("_", 1)[1]) not in sets:
            continue
        F.append(np.load(base, mmap_mode="r"))
        O.append(np.load(b + ".onset.npy"))
        V.append(np.load(b + ".vel.npy"))
    if not F:
        raise SystemExit(f"no cached {split} sets" + (f" among {sorted(sets)}" if sets else ""))
    return F, np.concatenate(O), np.concatenate(V)


def batches(F, O, V, rng, batch, crop):
    """F: the sets' feature arrays in order; O, V: their labels concatenated."""
    first = np.cumsum([0] + [len(f) for f in F])
    T = O.shape[-1]
    # clips holding rare classes come up more often
    rare = (O[:, 3:8].sum(axis=(1, 2)) > 0).astype(np.float64)
    w = 1.0 + 2.0 * rare
    w /= w.sum()
    while True:
        idx = rng.choice(len(O), size=batch, p=w)
        starts = rng.integers(0, T - crop + 1, size=batch)
        part = np.searchsorted(first, idx, side="right") - 1
        f = np.stack([F[p][i - first[p], :, :, s:s + crop] for p, i, s in zip(part, idx, starts)]).astype(np.float32)
        o = np.stack([O[i, :, s:s + crop] for i, s in zip(idx, starts)]).astype(np.float32)
        v = np.stack([V[i, :, s:s + crop] for i, s in zip(idx, starts)]).astype(np.float32)
        yield torch.from_numpy(f), torch.from_numpy(o), torch.from_numpy(v)


BAND_OCTAVES = np.log2(np.geomspace(30.0, 16000.0, N_BANDS) / 1000.0)


def random_recording_gains(rng, n, share=0.8, level_db=4.0, gaps=0.0):
    """Per clip, a recording chain the rendered kit did not have: a tilt, two shelves, a bell and a
    level, in dB over the bands. Most clips get one; the rest stay as rendered. -> [n, 1, bands, 1].
    The front end normalises loudness, so a level of 0 leaves velocities their loudness cue.
    A share of `gaps` of the clips also loses one or two runs of bands (see band_gaps)."""
    x = BAND_OCTAVES[None]
    u = lambda lo, hi: rng.uniform(lo, hi, (n, 1))  # noqa: E731
    db = u(-1.0, 1.0) * x                                                       # tilt per octave
    db += u(-6, 6) / (1 + np.exp((x - np.log2(u(60, 250) / 1000)) * 4))         # low shelf
    db += u(-6, 6) / (1 + np.exp(-(x - np.log2(u(3000, 10000) / 1000)) * 4))    # high shelf
    centre = rng.uniform(np.log2(0.1), np.log2(8.0), (n, 1))
    db += u(-6, 6) * np.exp(-0.5 * ((x - centre) / u(0.25, 1.0)) ** 2)          # bell
    db += u(-level_db, level_db)                                                # level
    db *= rng.random((n, 1)) < share
    g = 10.0 ** (db / 20.0)
    if gaps > 0:  # drawn only then: runs without gaps keep their random streams
        g *= band_gaps(rng, n, gaps)
    return g.astype(np.float32)[:, None, :, None]


def band_gaps(rng, n, share, widest=12):
    """Per clip (a share of them), one or two runs of 2 to `widest` bands silenced, so that no one
    stretch of a kit's spectrum can carry a class alone. -> [n, bands] of 0 and 1."""
    keep = np.ones((n, N_BANDS))
    for i in np.nonzero(rng.random(n) < share)[0]:
        for _ in range(rng.integers(1, 3)):
            w = rng.integers(2, widest + 1)
            at = rng.integers(0, N_BANDS - w + 1)
            keep[i, at:at + w] = 0.0
    return keep


def recorded_otherwise(f, gains):
    """The features' band magnitudes (log1p of them) scaled by gains: exact, not a shift of logs."""
    return torch.log1p(torch.expm1(f) * torch.from_numpy(gains))


def onset_loss(lo, o):
    # neighbours of a hit are weak negatives: the label frame is rounded, the onset may sit between
    near = torch.nn.functional.max_pool1d(o, 3, 1, 1) - o
    w = 1.0 + 4.0 * o - 0.75 * near
    return torch.nn.functional.binary_cross_entropy_with_logits(lo, o, weight=w)


def losses(net, f, o, v):
    lo, lv = net(f)
    l_on = onset_loss(lo, o)
    m = o > 0
    l_vel = ((torch.sigmoid(lv) - v) ** 2)[m].mean() if m.any() else lo.sum() * 0
    return l_on, l_vel


def set_cosine_rate(opt, base, progress, floor=0.02):
    """Sets the learning rate of a cosine from base at progress 0 to its end at 1, not below floor x
    base, and returns it."""
    lr = max(base * 0.5 * (1 + np.cos(np.pi * min(progress, 1.0))), base * floor)
    for g in opt.param_groups:
        g["lr"] = lr
    return lr


class WeightAverage:
    """An exponential average of a network's state with a decay per step, followed in place every
    few steps (each update costs a pass over several hundred small tensors). Batch norm's running
    statistics are averaged like the weights, so that they match them; its counter is copied."""

    def __init__(self, net, decay, start=None, every=10):
        live = net.state_dict()
        self.state = {k: v.detach().clone() for k, v in (start or live).items()}
        self.decay, self.every = decay ** every, every
        pairs = [(self.state[k], v) for k, v in live.items()]
        self._avg = [a for a, v in pairs if v.dtype.is_floating_point]
        self._live = [v for a, v in pairs if v.dtype.is_floating_point]
        self._copied = [(a, v) for a, v in pairs if not v.dtype.is_floating_point]

    @torch.no_grad()
    def follow(self, step):
        if step % self.every:
            return
        torch._foreach_mul_(self._avg, self.decay)
        torch._foreach_add_(self._avg, self._live, alpha=1.0 - self.decay)
        for a, v in self._copied:
            a.copy_(v)


def further_parser(minutes, threads, lr, steps=False):
    """The options of a run that trains on from a finished network's checkpoint (src) into dst; with
    steps, --steps N runs it N steps in place of its minutes."""
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--minutes", type=float, default=minutes)
    if steps:
        ap.add_argument("--steps", type=int, default=0,
                        help="a cosine over this many steps in place of the clock (same steps however fast the machine)")
    ap.add_argument("--threads", type=int, default=threads)
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--lr", type=float, default=lr)
    ap.add_argument("--sets", help="comma-separated numbers of the cached train sets to use (default: all)")
    return ap


def further_progress(args, step, t0):
    """How far along its cosine a further run is (done at 1): by its steps if it counts them, else by the clock."""
    steps = getattr(args, "steps", 0)
    return step / steps if steps else (time.time() - t0) / (args.minutes * 60)


def begin_further(ap):
    """A run that trains on from a finished network: its options, the network builder and the
    checkpoint it starts from (seeded by --seed where the run has one)."""
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    torch.manual_seed(getattr(args, "seed", 0))
    _, Net, _ = build_modules()
    return args, Net, torch.load(args.src)


def save_further(ck, net, dst, **made):
    """A checkpoint trained on from ck: its record without the optimiser state, the new weights and
    what was done to them (minutes of which step)."""
    out = {k: v for k, v in ck.items() if k != "opt"}
    out["net"] = net.state_dict()
    out.update(made)
    torch.save(out, dst)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=30)
    ap.add_argument("--steps", type=int, default=12000)
    ap.add_argument("--batch", type=int, default=12)
    ap.add_argument("--crop", type=int, default=256)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--anneal-by-time", action="store_true",
                    help="the cosine also follows the stretch's clock, reaching its end with --minutes")
    ap.add_argument("--stop-at", type=int, default=0,
                    help="end the stretch at this step, part-way along the cosine over --steps")
    ap.add_argument("--restart", action="store_true",
                    help="start a new cosine cycle from the checkpoint's step up to --steps (more data, same weights)")
    ap.add_argument("--augment", action="store_true",
                    help="play each crop through a random recording chain (EQ and level on the features)")
    ap.add_argument("--level-db", type=float, default=4.0, help="the chain's level range, +- dB")
    ap.add_argument("--sets", help="comma-separated numbers of the cached train sets to use (default: all)")
    ap.add_argument("--checkpoint", default=CKPT, help="where the run's checkpoint lives")
    ap.add_argument("--seed", type=int, default=0, help="another seed: another member of the ensemble")
    ap.add_argument("--dropout", type=float, default=0.0, help="channel dropout inside the residual blocks")
    ap.add_argument("--gaps", type=float, default=0.0,
                    help="with --augment, the share of crops that lose runs of bands (band_gaps)")
    ap.add_argument("--band-conv", type=int, default=0,
                    help="detectors shared along the bands before the stack (0: the bands feed it directly)")
    ap.add_argument("--keep-every", type=int, default=0,
                    help="also keep the weights of every N-th step (<keep-dir>/model_<step>.pt) to choose from")
    ap.add_argument("--keep-dir", default=os.path.join(HERE, "work", "kept"))
    ap.add_argument("--ema", type=float, default=0.0,
                    help="also follow an exponential average of the weights with this decay per step")
    ap.add_argument("--ema-out", help="where the averaged weights go at the end of the stretch")
    args = ap.parse_args()
    if args.ema and not args.ema_out:
        ap.error("--ema needs --ema-out")
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    _, Net, _ = build_modules()
    net = Net(dropout=args.dropout, band_conv=args.band_conv)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    step, elapsed, cycle = 0, 0.0, 0
    ema_start = None
    ckpt = args.checkpoint
    if os.path.exists(ckpt):
        ck = torch.load(ckpt)
        missing, unexpected = net.load_state_dict(ck["net"], strict=False)
        if unexpected or any(not k.startswith("blocks.") for k in missing):
            raise SystemExit(f"checkpoint does not fit the network: {unexpected or missing}")
        if missing:  # blocks added to a trained network start as identities
            grown = sorted(set(int(k.split(".")[1]) for k in missing))
            for i in grown:
                torch.nn.init.zeros_(net.blocks[i].pw.weight)
                torch.nn.init.zeros_(net.blocks[i].pw.bias)
            print("added blocks", grown, "as identities")
        elif "opt" in ck:  # weights kept part-way through a cycle carry no optimiser state
            opt.load_state_dict(ck["opt"])
        step, elapsed, cycle = ck["step"], ck["elapsed"], ck.get("cycle", 0)
        ema_start = ck.get("ema") if args.ema else None
        if args.restart:
            cycle = step
        print(f"resuming at step {step} ({elapsed / 60:.1f} min trained), cycle from step {cycle}")
    print("parameters", sum(p.numel() for p in net.parameters()))
    F, O, V = load_split("train", args.sets)
    print("train clips", (len(O),) + F[0].shape[1:], "hits", O.sum(axis=(0, 2)).tolist(), flush=True)
    rng = np.random.default_rng(1000 + step + 7919 * args.seed)
    gen = batches(F, O, V, rng, args.batch, args.crop)
    t0 = time.time()
    run_l = None

    ema = WeightAverage(net, args.ema, ema_start) if args.ema else None

    def save():
        os.makedirs(os.path.dirname(os.path.abspath(ckpt)), exist_ok=True)
        torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "step": step, "cycle": cycle,
                    "elapsed": elapsed + time.time() - t0, **({"ema": ema.state} if ema else {})}, ckpt + ".tmp")
        os.replace(ckpt + ".tmp", ckpt)

    net.train()
    last = min(args.steps, args.stop_at) if args.stop_at else args.steps
    while step < last and time.time() - t0 < args.minutes * 60:
        progress = (step - cycle) / max(args.steps - cycle, 1)
        if args.anneal_by_time:  # a shared machine's step rate is unknown: end the cycle with the stretch
            progress = max(progress, (time.time() - t0) / (args.minutes * 60))
        lr = set_cosine_rate(opt, args.lr, progress)
        f, o, v = next(gen)
        if args.augment:
            f = recorded_otherwise(f, random_recording_gains(rng, f.shape[0], level_db=args.level_db, gaps=args.gaps))
        l_on, l_vel = losses(net, f, o, v)
        loss = l_on + l_vel
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
        opt.step()
        step += 1
        if ema:
            ema.follow(step)
        cur = np.array([l_on.item(), l_vel.item()])
        run_l = cur if run_l is None else 0.98 * run_l + 0.02 * cur
        if step % 50 == 0:
            print(f"step {step} onset {run_l[0]:.4f} vel {run_l[1]:.4f} lr {lr:.2e} "
                  f"{(time.time() - t0) / 60:.1f} min", flush=True)
        if step % 250 == 0:
            save()
        if args.keep_every and step % args.keep_every == 0:
            os.makedirs(args.keep_dir, exist_ok=True)
            torch.save({"net": net.state_dict(), "step": step, "cycle": cycle,
                        "elapsed": elapsed + time.time() - t0}, os.path.join(args.keep_dir, f"model_{step}.pt"))
    save()
    if ema:
        torch.save({"net": ema.state, "step": step, "cycle": cycle, "elapsed": elapsed + time.time() - t0}, args.ema_out)
    print(f"saved at step {step}, total {(elapsed + time.time() - t0) / 60:.1f} min")


if __name__ == "__main__":
    main()
