"""Kits mixed from several kits keep their toms in order: all of a mixed kit's toms come from one
kit, while its other pieces still come from kits of their own. A piece tuned far down near a clip's
end still fits the clip.  python3 test_synth.py"""
import sys

import numpy as np

import synth
from synth import SR, TOMS, Bank, render


def fake_bank(name, classes, sound=np.zeros(8, dtype=np.float32)):
    b = Bank.__new__(Bank)
    b.kit = {"name": name}
    b.voices = {(c, 36 + c, 0): {100: sound} for c in classes}
    b.classes = sorted(classes)
    b.exp = 1.0
    b.exps = {v: 1.0 for v in b.voices}
    return b


def toms_of_mixed_kits():
    synth.TOMS_FROM_ONE_KIT = True
    banks = [fake_bank("full", range(9)), fake_bank("no toms", [0, 1, 2, 3, 7, 8]),
             fake_bank("two toms", [0, 1, 2, 4, 5, 7, 8]), fake_bank("full too", range(9))]
    rng = np.random.default_rng(1)
    kits_of_toms, others_apart = set(), 0
    for _ in range(400):
        m = Bank.mixed(banks, rng)
        source = {c: i // 1000 for c, _, i in m.voices}
        toms = {source[c] for c in TOMS if c in source}
        if len(toms) != 1:
            sys.exit(f"toms from several kits: {toms}")
        kit = toms.pop()
        if banks[kit].kit["name"] == "no toms":
            sys.exit("toms taken from a kit without toms")
        if {c for c in TOMS if c in source} != set(TOMS) & set(banks[kit].classes):
            sys.exit("a mixed kit lost toms its tom kit has")
        kits_of_toms.add(kit)
        others_apart += len({source[c] for c in (0, 1, 2, 7, 8)}) > 1
    if kits_of_toms != {0, 2, 3}:
        sys.exit(f"toms came only from kits {sorted(kits_of_toms)}")
    if others_apart == 0:
        sys.exit("the other pieces no longer mix")
    print("toms of a mixed kit come from one kit")


def long_tom_at_the_end():
    synth.STRONG, synth.TOM_SHIFT = True, 8.0
    ring = (np.random.default_rng(0).standard_normal(int(2.9 * SR)) * np.exp(-np.arange(int(2.9 * SR)) / SR)
            ).astype(np.float32)
    bank = fake_bank("long toms", [4], ring)
    n = 5 * SR
    for seed in range(60):  # some of them tune the toms down by more than the tail room allows
        x, onset, _ = render(bank, [(4.9, 41, 100)], n, np.random.default_rng(seed))
        if len(x) != n or onset[4].sum() != 1 or not np.abs(x[-SR // 20:]).max() > 0:
            sys.exit(f"seed {seed}: the late tom is not in the clip")
    print("a tom tuned far down at the clip's end fits")


def main():
    toms_of_mixed_kits()
    long_tom_at_the_end()


if __name__ == "__main__":
    main()
