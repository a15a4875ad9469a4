"""The Python front end must equal the plug-in's C++ gate, loudness normalisation and padding sample
for sample. Run: python3 test_frontend.py [path to a front-end tool]

The tool reads raw float32 mono samples from its first argument and writes the front end's output
(gated, normalised, padded to 512) to its second. Without a tool only the Python checks run.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:  # training packages absent (training/setup): nothing to compare
    sys.exit(77)

from common import apply_activity_gate, front_end, normalise_loudness


def signals():
    rng = np.random.default_rng(5)
    out = []
    hit = np.exp(-np.arange(8000) / 900.0) * rng.standard_normal(8000)
    x = np.zeros(44100 * 3 + 77, dtype=np.float32)
    for s in range(1000, len(x) - 8000, 9000):
        x[s:s + 8000] += (hit * rng.uniform(0.05, 0.9)).astype(np.float32)
    x += (rng.standard_normal(len(x)) * 1e-5).astype(np.float32)
    out.append(("hits with a noise floor", x))
    out.append(("all zero", np.zeros(5000, dtype=np.float32)))
    out.append(("2049 samples", (rng.standard_normal(2049) * 0.1).astype(np.float32)))
    out.append(("quiet noise", (rng.standard_normal(44100) * 0.01).astype(np.float32)))
    y = np.zeros(512 * 20, dtype=np.float32)
    y[512 * 5:512 * 6] = 0.5  # a single loud block never opens the gate
    y[512 * 10:512 * 12] = 0.5
    y[512 * 15:512 * 17] = 0.5  # three quiet blocks apart: zeroed gap
    out.append(("blocks", y))
    return out


def python_checks():
    # one loud block alone is zeroed; two open the gate with one block of pre-roll
    y = np.zeros(512 * 12, dtype=np.float32)
    y[512 * 2:512 * 3] = 0.5
    y[512 * 6:512 * 8] = 0.5
    g = y.copy()
    apply_activity_gate(g, 0.1)
    assert not g[512 * 2:512 * 3].any(), "a single block must not open the gate"
    assert g[512 * 6:512 * 8].all(), "two loud blocks open the gate"
    # -40 dB RMS with a -10 dB peak is boosted by 9 dB, -20 dB RMS attenuated by 7 dB
    n = 44100
    s = np.full(n, 10 ** (-40 / 20), dtype=np.float32)
    s[100] = 10 ** (-10 / 20)
    assert abs(normalise_loudness(s.copy()) - 9.0) < 1e-6
    s = np.full(n, 10 ** (-20 / 20), dtype=np.float32)
    assert abs(normalise_loudness(s.copy()) + 7.0) < 1e-4
    assert len(front_end(np.ones(2049, dtype=np.float32) * 0.1)) == 2560
    assert len(front_end(np.ones(2560, dtype=np.float32) * 0.1)) == 2560


def parity(tool):
    with tempfile.TemporaryDirectory() as td:
        for name, x in signals():
            src, dst = os.path.join(td, "in.f32"), os.path.join(td, "out.f32")
            x.astype(np.float32).tofile(src)
            subprocess.run([tool, src, dst], check=True)
            ref = np.fromfile(dst, dtype=np.float32)
            got = front_end(x)
            assert len(ref) == len(got), f"{name}: length {len(got)} != {len(ref)}"
            diff = np.nonzero(ref.view(np.uint32) != got.view(np.uint32))[0]
            assert len(diff) == 0, f"{name}: {len(diff)} samples differ, first at {diff[0]}"
            print(f"parity ok: {name} ({len(ref)} samples)")


if __name__ == "__main__":
    python_checks()
    print("python front end checks ok")
    if len(sys.argv) > 1:
        parity(sys.argv[1])
