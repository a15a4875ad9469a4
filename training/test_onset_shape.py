"""The graph's onset shaping against the decoder: on activations full of double peaks, chains of
peaks, broad humps and closed and open hi-hats firing together, the shaped rows decode to the same
notes at every sensitivity, and at the default one no two peaks of a class lie within its
suppression width and no closed and open hi-hat within a frame.  python3 test_onset_shape.py"""
import sys

import numpy as np
import torch

from common import build_modules
from decoder import decode
from evaluate import shape_checks


def activations(seed, frames=3000):
    rng = np.random.default_rng(seed)
    x = np.arange(frames)
    p = rng.uniform(0, 0.05, (9, frames))
    for c in range(9):
        for at in rng.integers(0, frames, 120):
            top = rng.choice([rng.uniform(0.5, 1.0), 1 - 10.0 ** -rng.uniform(1, 4.5)])
            width = rng.uniform(0.4, 4.0)  # up to a broad hump
            p[c] = np.maximum(p[c], top * np.exp(-0.5 * ((x - at) / width) ** 2))
            for _ in range(rng.integers(0, 3)):  # echoes and chains after it
                at += rng.integers(1, 8)
                top = min(top * rng.uniform(0.9, 1.02), 1 - rng.uniform(1e-5, 1e-4))
                p[c] = np.maximum(p[c], top * np.exp(-0.5 * ((x - at) / rng.uniform(0.4, 1.5)) ** 2))
            if c in (2, 3) and rng.uniform() < 0.5:  # the other hi-hat close by
                o = 5 - c
                p[o] = np.maximum(p[o], rng.uniform(0.85, 1.0) * np.exp(-0.5 * ((x - at - rng.integers(-2, 3)) / 0.7) ** 2))
    p[:, 100:105] = [0.97, 0.5, 0.97, 0.4, 0.3]  # exact ties
    p[2, 200:203], p[3, 200:203] = [0.2, 0.95, 0.2], [0.2, 0.2, 0.95]
    # a long shoulder after a suppressed second peak (met on a real kit)
    p[1, 300:310] = [0.2, 0.9995, 0.9824, 0.8299, 0.998, 0.9842, 0.9399, 0.9263, 0.7013, 0.3]
    # as logits, the graph's own form; calibrated peaks stay well under saturation
    return torch.logit(torch.from_numpy(np.clip(p, 1e-6, 1).astype(np.float32)))[None]


def violations(p):
    checks = {"plateaus": 0, "double peaks within suppression": 0, "closed+open hi-hat within 1 frame": 0, "peaks": 0}
    shape_checks(p, checks)
    return checks["double peaks within suppression"], checks["closed+open hi-hat within 1 frame"], checks["plateaus"]


def main():
    Exported = build_modules()[2]
    shaper = Exported(torch.nn.Identity()).shape.eval()
    vel = np.full((9, 3000), 0.5, dtype=np.float32)
    failed = False
    for seed in range(6):
        z = activations(seed)
        with torch.no_grad():
            raw, shaped = torch.sigmoid(z)[0].numpy(), torch.sigmoid(shaper(z))[0].numpy()
        before, after = violations(raw), violations(shaped)
        changed = []
        for s in (0.0, 0.2, 0.35, 0.5, 0.8):
            if decode(raw, vel, sensitivity=s) != decode(shaped, vel, sensitivity=s):
                a, b = set(decode(raw, vel, sensitivity=s)), set(decode(shaped, vel, sensitivity=s))
                changed.append((s, len(a - b), len(b - a)))
        print(f"seed {seed}: double peaks, hi-hat clashes, plateaus {before} -> {after}; notes changed {changed}")
        failed |= after != (0, 0, 0) or bool(changed) or before[0] == 0 or before[1] == 0
    if failed:
        sys.exit("the shaping leaves double peaks, clashes or plateaus, or changes what the decoder finds")


if __name__ == "__main__":
    main()
