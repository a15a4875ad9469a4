"""Synthesised kits: a seed gives the same kit; the toms sound in order (low < mid < high); each
piece gets louder and brighter as it is hit harder; a blended kit takes its three toms from one
source.  python3 test_procedural.py"""
import sys

import numpy as np

from common import SR
from procedural import LAYERS, ProceduralBank
from test_synth import fake_bank

TOMS = (4, 5, 6)


def pitch(a):
    """The strongest partial below 600 Hz of the first 0.2 s."""
    n = int(0.2 * SR)
    spec = np.abs(np.fft.rfft(a[:n] * np.hanning(n), 8 * n))
    f = np.fft.rfftfreq(8 * n, 1.0 / SR)
    band = (f > 30) & (f < 600)
    return f[band][np.argmax(spec[band])]


def brightness(a):
    """The share of the first 0.1 s's energy above 3 kHz, where the stick and the wires are."""
    n = int(0.1 * SR)
    taper = np.hanning(2 * n)[n:]  # full at the hit, no edge at the end to leak into the highs
    spec = np.abs(np.fft.rfft(a[:n] * taper)) ** 2
    f = np.fft.rfftfreq(n, 1.0 / SR)
    return spec[f > 3000].sum() / spec.sum()


def main():
    a, b = ProceduralBank(np.random.default_rng(7)), ProceduralBank(np.random.default_rng(7))
    if any(not np.array_equal(a.voices[v][127], b.voices[v][127]) for v in a.voices):
        sys.exit("one seed gave two kits")
    for seed in range(12):
        kit = ProceduralBank(np.random.default_rng(seed))
        if kit.classes != list(range(9)):
            sys.exit(f"kit {seed} lacks classes: {kit.classes}")
        pitches = [pitch(kit.voices[(c, -1, 0)][127]) for c in TOMS]
        if not pitches[0] < pitches[1] < pitches[2]:
            sys.exit(f"kit {seed}: toms out of order {pitches}")
        for (c, _, _), layers in kit.voices.items():
            rms = [np.sqrt(np.mean(layers[v] ** 2)) for v in LAYERS]
            bright = [brightness(layers[v]) for v in LAYERS]
            if not (np.all(np.diff(rms) > 0) and bright[-1] > bright[0]):
                sys.exit(f"kit {seed} class {c}: not louder and brighter with velocity {rms} {bright}")
    banks = [fake_bank("full", range(9)), fake_bank("no toms", [0, 1, 2, 3, 7, 8])]
    rng = np.random.default_rng(3)
    sources = set()
    for seed in range(40):
        kit = ProceduralBank(np.random.default_rng(seed)).blend(banks, rng, 0.5, 0.5)
        tom_sources = {i for c, _, i in kit.voices if c in TOMS}
        if len(tom_sources) != 1 or {c for c, _, _ in kit.voices if c in TOMS} != set(TOMS):
            sys.exit(f"blend {seed}: toms from {tom_sources}")
        sources |= tom_sources
        if kit.classes != list(range(9)):
            sys.exit(f"blend {seed} lost classes")
    if sources != {0, 1000}:  # synthesised, or the one recorded kit with toms
        sys.exit(f"toms came only from {sources}")
    print("synthesised kits: reproducible, toms in order, louder and brighter with velocity; blends keep toms together")


if __name__ == "__main__":
    main()
