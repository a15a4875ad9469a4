"""The multirate framing against the plain full-rate one, on drum-like noise bursts and tones:
the network sees the same features from either.  python3 test_features.py"""
import sys

import numpy as np
import torch

from common import HOP, SR, build_modules, front_end


def signal(seed, seconds=6.0):
    rng = np.random.default_rng(seed)
    n = int(seconds * SR)
    x = np.zeros(n, dtype=np.float32)
    t = np.arange(int(0.5 * SR)) / SR
    for _ in range(40):
        at = rng.integers(0, n - len(t))
        f = rng.uniform(40, 12000)
        decay = np.exp(-t / rng.uniform(0.02, 0.4))
        burst = rng.standard_normal(len(t)) * rng.uniform(0, 1) + np.sin(2 * np.pi * f * t) * rng.uniform(0, 1)
        x[at:at + len(t)] += (burst * decay * rng.uniform(0.05, 1)).astype(np.float32)
    return front_end(x)


def main():
    torch.set_num_threads(2)
    Fast, _, _ = build_modules()
    fast, ref = Fast().eval(), Fast.reference().eval()
    worst = 0.0
    for seed in range(4):
        x = torch.from_numpy(signal(seed))[None]
        with torch.no_grad():
            a, b = ref(x)[0].numpy(), fast(x)[0].numpy()
        assert a.shape == b.shape == (2, 144, x.shape[1] // HOP), (a.shape, b.shape)
        worst = max(worst, float(np.abs(a - b).max()))
    print(f"largest difference on the log scale: {worst:.2e}")
    if worst > 1e-2:
        sys.exit("the multirate framing strays from the full-rate one")


if __name__ == "__main__":
    main()
