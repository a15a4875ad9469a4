"""Kits mixed from several kits keep their toms in order: all of a mixed kit's toms come from one
kit, while its other pieces still come from kits of their own. A piece tuned far down near a clip's
end still fits the clip. Pieces answering other pieces' hits (bleed) sound but are never labelled,
and only the pieces chosen answer. Layers chosen by a shifted velocity keep the loudness played.
Crash and ride may be pitched down, the hi-hats not. An opt-in kit plays only in a set that names it.
Played as a drum module plays them, a piece struck again and an open hat at the next hi-hat stroke
are cut; the patterns of real playing hold what drummers play, and only when asked for.
  python3 test_synth.py"""
import importlib
import os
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


def high_share(x):
    spec = np.abs(np.fft.rfft(x)) ** 2
    return spec[np.fft.rfftfreq(len(x), 1 / SR) > 2500].sum() / (spec.sum() + 1e-20)


def bleed_sounds_unlabelled():
    """A kick-only performance on a kit whose snare is noise: with bleed the snare's wires answer
    (far more sound above 2.5 kHz), softer than its own hit, and the labels stay the kick's alone."""
    synth.STRONG = synth.VOICE_EQ = False
    t = np.arange(SR // 2) / SR
    kick = (np.sin(2 * np.pi * 60 * t) * np.exp(-t / 0.1)).astype(np.float32)
    wires = (np.random.default_rng(7).standard_normal(len(t)) * np.exp(-t / 0.15)).astype(np.float32)
    bank = fake_bank("kit", [0, 1])
    bank.voices = {(0, 36, 0): {64: kick}, (1, 38, 0): {64: wires}}
    perf = [(0.25 * i, 36, 100) for i in range(16)]
    shares = {}
    for share in (0.0, 1.0):
        synth.BLEED = share
        got = []
        for seed in range(40):
            x, onset, _ = render(bank, perf, 4 * SR, np.random.default_rng(seed))
            if onset[1:].any() or onset[0].sum() != 16:
                sys.exit(f"bleed {share}, seed {seed}: labels other than the kicks")
            got.append(high_share(x))
        shares[share] = np.median(got)
    if not shares[1.0] > 3 * shares[0.0]:
        sys.exit(f"no wires answer the kick: high share {shares[1.0]:.2e} against {shares[0.0]:.2e}")
    for seed in range(20):
        kit = bank.choose(np.random.default_rng(seed))
        for r, (a, lag) in synth._sympathy(bank, kit, np.random.default_rng(seed)).items():
            if r != 1 or not np.abs(a).max() < np.abs(wires).max() * 10 ** (-17 / 20) or lag > 0.003 * SR:
                sys.exit(f"seed {seed}: an answer of class {r} as loud as a hit or late")
    synth.BLEED = 0.0
    print("bleed sounds, softer than a hit, and is never labelled")


def bleed_of_chosen_pieces():
    """SYNTH_BLEED_PIECES keeps only the responders named; unset, every piece answers."""
    noise = np.random.default_rng(3).standard_normal(SR // 4).astype(np.float32)
    bank = fake_bank("kit", range(9), noise)
    for pieces, want in ((None, {1, 4, 7}), ("1", {1}), ("4,7", {4, 7})):
        if pieces is None:
            os.environ.pop("SYNTH_BLEED_PIECES", None)
        else:
            os.environ["SYNTH_BLEED_PIECES"] = pieces
        importlib.reload(synth)
        got = set()
        for seed in range(30):
            got |= set(synth._sympathy(bank, bank.choose(np.random.default_rng(seed)), np.random.default_rng(seed)))
        if got != want:
            sys.exit(f"SYNTH_BLEED_PIECES={pieces}: responders {sorted(got)}, not {sorted(want)}")
    os.environ.pop("SYNTH_BLEED_PIECES", None)
    importlib.reload(synth)
    print("only the chosen pieces answer")


def layers_shift_loudness_stays():
    """SYNTH_LAYER_SHIFT: the layer (each a tone of a length of its own) strays from the velocity
    played, both ways, while two hits' loudness keeps the ratio of their velocities; off, the layer
    never strays."""
    synth.STRONG = synth.VOICE_EQ = False
    synth.BLEED = 0.0
    t = np.arange(SR // 4) / SR
    tone = {g: (g / 127 * np.sin(2 * np.pi * 600 * t) * (t < 0.05 * k)).astype(np.float32)
            for k, g in enumerate((32, 64, 96, 127), 1)}
    bank = fake_bank("layers", [1])
    bank.voices, bank.exps = {(1, 38, 0): tone}, {(1, 38, 0): 1.0}
    for shift in (0.0, 35.0):
        synth.LAYER_SHIFT = shift
        heard = set()
        for seed in range(60):
            x, _, _ = render(bank, [(0.5, 38, 64), (1.5, 38, 100)], 2 * SR, np.random.default_rng(seed))
            hits = x[SR // 2:SR // 2 + SR // 3], x[3 * SR // 2:3 * SR // 2 + SR // 3]
            for h in hits:
                length = np.flatnonzero(np.abs(h) > 0.5 * np.abs(h).max()).ptp() / SR
                heard.add((32, 64, 96, 127)[int(np.clip(round(length / 0.05) - 1, 0, 3))])
            ratio = np.abs(hits[1]).max() / np.abs(hits[0]).max()
            if abs(ratio / (100 / 64) - 1) > 0.05:
                sys.exit(f"layer shift {shift}, seed {seed}: loudness ratio {ratio:.3f}, not {100 / 64:.3f}")
        want = {64, 96} if shift == 0 else set(tone)
        if heard != want:
            sys.exit(f"layer shift {shift}: layers heard {sorted(heard)}, not {sorted(want)}")
    synth.LAYER_SHIFT = 0.0
    print("layers stray from the velocity played, the loudness does not")


def cymbals_pitched_down():
    """SYNTH_CYMBAL_DOWN pitches the crash and ride down, both of them, and never the hi-hats; off,
    a cymbal strays no further than any piece."""
    synth.STRONG = synth.VOICE_EQ = False
    synth.BLEED, synth.LAYER_SHIFT = 0.0, 0.0
    t = np.arange(SR // 4) / SR
    bank = fake_bank("tones", [2, 7, 8], (np.sin(2 * np.pi * 6000 * t) * np.exp(-8 * t)).astype(np.float32))
    keys = {2: 42, 7: 49, 8: 51}

    def lowest(down):
        synth.CYMBAL_DOWN = down
        low = dict.fromkeys(keys, np.inf)
        for seed in range(60):
            for c, key in keys.items():
                x, onset, _ = render(bank, [(0.2, key, 100)], SR, np.random.default_rng(seed))
                if onset[c].sum() != 1:
                    sys.exit(f"class {c}: the hit lost its label")
                spec = np.abs(np.fft.rfft(x[int(0.2 * SR):int(0.8 * SR)]))
                low[c] = min(low[c], np.fft.rfftfreq(int(0.6 * SR), 1 / SR)[spec.argmax()])
        return low

    stray = 6000 * 2 ** (-1.6 / 12)
    off, on = lowest(0.0), lowest(7.0)
    if min(off.values()) < stray:
        sys.exit(f"off, a piece went down further than the usual tuning: {off}")
    if on[2] < stray or on[7] > 6000 * 2 ** (-4 / 12) or on[8] > 6000 * 2 ** (-4 / 12):
        sys.exit(f"pitched down by up to 7 semitones, the lowest tones were {on}")
    synth.CYMBAL_DOWN = 0.0
    print("crash and ride pitched down, the hi-hats not")


def opt_in_kit_only_when_named():
    import common
    saved = os.environ.pop("SYNTH_KITS", None)
    try:
        def names(split):
            return [k["name"] for k in common.kits(split)]

        for kit in ("Virtuosity", "Muldjord"):
            assert kit not in names("train") and kit not in names("calib"), kit
            assert "FluidR3" in names("train")  # the sets made before it keep their kits
            os.environ["SYNTH_KITS"] = kit
            assert kit in names("train"), kit
            os.environ.pop("SYNTH_KITS")
    finally:
        os.environ.pop("SYNTH_KITS", None)
        if saved is not None:
            os.environ["SYNTH_KITS"] = saved
    print("an opt-in kit plays only in a set that names it")


def module_cuts_as_a_drum_module():
    """A piece struck again cuts its own ring, and the hi-hats are one group: the next closed or
    pedal stroke cuts an open hat, an edge stroke cuts the bow's ring; nothing else cuts anything."""
    voice = {46: "open", 26: "open", 42: "closed", 44: "pedal", 49: "crash", 57: "crash 2", 36: "kick", 51: "ride"}
    cases = [
        ("pedal closes the open hat", [(0.0, 46), (0.3, 44)], [0.3, np.inf]),
        ("a kick does not", [(0.0, 46), (0.2, 36), (0.5, 42)], [0.5, np.inf, np.inf]),
        ("the edge cuts the bow", [(0.0, 46), (0.4, 26)], [0.4, np.inf]),
        ("a crash struck again", [(0.0, 49), (0.5, 36), (1.0, 49)], [1.0, np.inf, np.inf]),
        ("two crashes ring together", [(0.0, 49), (0.5, 57), (0.7, 51)], [np.inf, np.inf, np.inf]),
        ("together cuts nothing", [(0.0, 46), (0.0, 44)], [np.inf, np.inf]),
    ]
    for what, ev, want in cases:
        got = synth.module_cuts([(t, k, 100) for t, k in ev], voice.get)
        if got != want:
            sys.exit(f"{what}: cuts {got}, not {want}")
    # and in the render: the first crash stops where the second starts, under the kick it rings on
    synth.STRONG = synth.VOICE_EQ = False
    synth.BLEED, synth.LAYER_SHIFT, synth.CYMBAL_DOWN = 0.0, 0.0, 0.0
    ring = (np.random.default_rng(5).standard_normal(2 * SR) * np.exp(-np.arange(2 * SR) / SR)).astype(np.float32)
    bank = fake_bank("cymbal", [7], ring)
    x2, onset, _ = render(bank, [(0.2, 49, 100), (1.0, 49, 100)], 3 * SR,
                          np.random.default_rng(0), augment=False, module=True)
    x1, _, _ = render(bank, [(1.0, 49, 100)], 3 * SR, np.random.default_rng(0), augment=False, module=True)
    tail = slice(int((1.0 + synth.CUT_FADE) * SR) + 1, None)
    if onset[7].sum() != 2 or not np.allclose(x2[tail], x1[tail], atol=1e-6):
        sys.exit("the first crash outlasted the second stroke")
    if not np.abs(x2[int(0.9 * SR):SR]).max() > 0.1:
        sys.exit("the first crash stopped before it was struck again")
    xo, _, _ = render(bank, [(0.2, 49, 100), (1.0, 49, 100)], 3 * SR, np.random.default_rng(0), augment=False)
    if np.allclose(xo[tail], x1[tail], atol=1e-6):
        sys.exit("without the module's rules a crash struck again no longer rings on")
    print("a drum module cuts a piece struck again, and an open hat at the next hi-hat stroke")


def realistic_patterns():
    """The patterns of real playing: open hats the foot closes within a beat, crashes on a kick,
    cymbals ringing under what follows, quick tom runs going down and swelling, and every player a
    level of their own. (The older generator's figures, for comparison: velocity level spread 4.5,
    tom runs as often up as down, 10 % of open hats ringing over a second, crashes with a snare 3 %.)"""
    from play_stats import stats
    st = stats([synth.generate_real(np.random.default_rng([11, i]), 12.0) for i in range(300)])
    checks = [
        ("open hats closed within 0.5 s", st["open_hh"]["share_cut_within_0.5s"], 0.85, 1.0),
        ("open hats ringing over 1 s", st["open_hh"]["share_ringing_over_1s"], 0.0, 0.05),
        ("open hats closed by the foot", st["open_hh"]["cut_by"].get("pedal", 0) / st["open_hh"]["n"], 0.3, 0.8),
        ("crashes with a kick", st["crash"]["share_with_kick"], 0.9, 1.0),
        ("crashes with a snare", st["crash"]["share_with_snare"], 0.2, 0.7),
        ("crashes over a ringing cymbal", st["crash"]["share_over_a_cymbal_of_the_last_2s"], 0.3, 1.0),
        ("toms in quick runs", st["toms"]["share_next_tom_within_0.25s"], 0.7, 1.0),
        ("quick tom steps going down", st["toms"]["quick_pairs_down_same_up"][0], 0.1, 0.5),
        ("quick tom steps going up", st["toms"]["quick_pairs_down_same_up"][2], 0.0, 0.08),
        ("toms under a ringing cymbal", st["toms"]["share_over_a_cymbal_of_the_last_1s"], 0.15, 1.0),
        ("tom runs swelling (velocity per stroke)", st["toms"]["runs_velocity_slope_median"], 1.0, 20.0),
        ("players' levels apart (sd of means)", st["velocity"]["recording_mean"]["sd"], 9.0, 30.0),
        ("snare ghost notes", st["velocity"]["snare_share_under_40"], 0.15, 0.5),
    ]
    for what, got, lo, hi in checks:
        if not lo <= got <= hi:
            sys.exit(f"{what}: {got:.3f} outside {lo}..{hi}")
    print("generated patterns play as drummers do")


def realism_only_when_asked():
    """Unset, a clip is made as before: the older generator and the old choke; set, its share of
    clips takes the new ones."""
    calls = {"real": 0, "module": 0}
    real, rend = synth.generate_real, synth.render

    def fake_real(rng, secs):
        calls["real"] += 1
        return real(rng, secs)

    def fake_render(*a, module=False, **kw):
        calls["module"] += module
        return np.zeros(8, np.float32), None, None

    synth.generate_real, synth.render = fake_real, fake_render
    saved = synth.REALISM, synth.GENERATED_SHARE
    try:
        synth.GENERATED_SHARE = 1.0
        for share, lo, hi in ((0.0, 0, 0), (1.0, 40, 40), (0.5, 10, 30)):
            synth.REALISM = share
            calls.update(real=0, module=0)
            for seed in range(40):
                synth.make_clip(None, [], np.random.default_rng([4, seed]))
            if not (lo <= calls["real"] <= hi and calls["module"] == calls["real"]):
                sys.exit(f"realism {share}: {calls}")
    finally:
        synth.generate_real, synth.render = real, rend
        synth.REALISM, synth.GENERATED_SHARE = saved
    print("realism plays only when asked, in its share of clips")


def groove_beside_the_repository():
    """Both scripts find the performances beside the checkout they run from, wherever that is, and
    the environment variable alone moves them."""
    import shutil
    import subprocess
    import tempfile
    here = os.path.dirname(os.path.abspath(__file__))
    probe = {"training": "import synth; print(synth.GROOVE)",
             "bench": "import importlib.util as u; s = u.spec_from_file_location('b', 'one_core_speed.py'); "
                      "m = u.module_from_spec(s); s.loader.exec_module(m); print(m.GROOVE)"}
    with tempfile.TemporaryDirectory() as td:
        repo = os.path.join(td, "checkout")
        os.makedirs(os.path.join(repo, "training"))
        os.makedirs(os.path.join(repo, "bench"))
        for f in ("synth.py", "common.py"):
            shutil.copy(os.path.join(here, f), os.path.join(repo, "training", f))
        shutil.copy(os.path.join(here, "..", "bench", "one_core_speed.py"), os.path.join(repo, "bench"))
        env = {k: v for k, v in os.environ.items() if k != "GROOVE_MIDI"}
        for folder, code in probe.items():
            for given, expected in ((None, os.path.join(td, "shared", "data", "groove-midi")),
                                    ("/elsewhere/groove", "/elsewhere/groove")):
                e = dict(env, **({"GROOVE_MIDI": given} if given else {}))
                got = subprocess.run([sys.executable, "-c", code], cwd=os.path.join(repo, folder), env=e,
                                     capture_output=True, text=True, check=True).stdout.strip()
                if got != expected:
                    sys.exit(f"{folder} with GROOVE_MIDI={given}: {got}, not {expected}")
    print("the Groove performances are found beside the repository or where the environment says")


def write_kit(root, instruments, rate=SR):
    """A kit.json folder of stereo FLACs: instruments {name: (class, note, [(lo, hi, seq, left, right)])}."""
    import json
    import soundfile as sf
    spec = {"name": "test", "rate": rate, "instruments": {}}
    for name, (cls, note, hits) in instruments.items():
        os.makedirs(os.path.join(root, name), exist_ok=True)
        rows = []
        for j, (lo, hi, seq, left, right) in enumerate(hits):
            fn = f"{name}/{j + 1}.flac"
            decay = np.exp(-np.arange(4000) / 800.0)
            sf.write(os.path.join(root, fn), np.stack([left * decay, right * decay], axis=1), rate, subtype="PCM_16")
            rows.append({"hit": j + 1, "lovel": lo, "hivel": hi, "seq_position": seq, "file": fn})
        spec["instruments"][name] = {"class": cls, "kit_note": note, "hits": rows}
    with open(os.path.join(root, "kit.json"), "w") as f:
        json.dump(spec, f)


def kit_json_every_layer_and_round_robin():
    """Every hit of a kit.json becomes a one-shot: each velocity layer at its middle velocity and its
    recorded level, round robins in their sequence order, stereo averaged; faulty kits are refused."""
    import tempfile
    from render_oneshots import read_kit_json, render_kitjson
    # (lo, hi, seq, left peak, right peak): seq 2 listed before seq 1, the loud layer twice as loud
    ride = [(1, 63, 1, 0.1, 0.1), (1, 63, 2, 0.1, 0.3), (64, 127, 3, 0.6, 0.6), (64, 127, 1, 0.4, 0.4),
            (64, 127, 2, 0.5, 0.5)]
    with tempfile.TemporaryDirectory() as td:
        write_kit(td, {"Ride": ("ride", 55, ride), "Tom": ("low_tom", 45, [(1, 127, 1, 0.2, 0.2)])})
        kit = {"path": td, "keys": {"Ride": 53}, "classes": {"Tom": "mid_tom"}}
        voices = render_kitjson(kit)
        got = sorted((c, k, v, i, rr, round(float(a.max()), 2)) for c, k, v, i, rr, a in voices)
        want = [(5, 45, 64, 1, 0, 0.2),  # the kit's own note where no key is given
                (8, 53, 32, 0, 0, 0.1), (8, 53, 32, 0, 1, 0.2),
                (8, 53, 96, 0, 0, 0.4), (8, 53, 96, 0, 1, 0.5), (8, 53, 96, 0, 2, 0.6)]
        if got != want:
            sys.exit(f"one-shots of a kit.json: {got}, expected {want}")
        if len(read_kit_json(td)[0][3]) != 2:
            sys.exit("a kit.json's layers were not grouped by velocity range")
        faults = {"overlapping layers": {"Ride": ("ride", 51, [(1, 70, 1, 0.1, 0.1), (60, 127, 1, 0.2, 0.2)])},
                  "unknown class": {"Bell": ("cowbell", 56, [(1, 127, 1, 0.1, 0.1)])},
                  "velocity out of range": {"Ride": ("ride", 51, [(0, 127, 1, 0.1, 0.1)])}}
        for why, instruments in faults.items():
            with tempfile.TemporaryDirectory() as bad:
                write_kit(bad, instruments)
                try:
                    read_kit_json(bad)
                except ValueError:
                    continue
                sys.exit(f"a kit.json with {why} was read")
        with tempfile.TemporaryDirectory() as bad:
            write_kit(bad, {"Ride": ("ride", 51, [(1, 127, 1, 0.1, 0.1)])}, rate=48000)
            try:
                read_kit_json(bad)
                sys.exit("a kit.json of another rate was read")
            except ValueError:
                pass
    import common
    kit = next(k for k in common.KITS if k["name"] == "Muldjord")
    if os.path.exists(os.path.join(kit["path"], "kit.json")):  # the shared kit, where it is at hand
        pieces = read_kit_json(kit["path"], kit["keys"], kit["classes"])
        hits = sum(len(files) for *_, layers in pieces for _, _, files in layers)
        if hits != 253 or {c for _, c, _, _ in pieces} != set(range(9)):
            sys.exit(f"the shared kit read as {hits} hits of classes {sorted({c for _, c, _, _ in pieces})}")
        for _, c, key, _ in pieces:  # every piece sounds where performances play its class
            if synth.NOTE_CLASS.get(key) != c:
                sys.exit(f"the shared kit's key {key} is not of class {c}")
    print("a kit.json gives every layer and round robin at its own level")


def bank_plays_round_robins_in_turn():
    """A bank keeps a kit's round robins and a clip plays them in turn, per piece and layer, also in
    a kit mixed from several; banks cached before round robins load as they did."""
    import tempfile
    from render_oneshots import save_bank
    click = lambda h: np.concatenate([[h], np.zeros(99)]).astype(np.float32)  # noqa: E731
    # a snare with three round robins at velocity 100 and one at 40, a kick without any
    voices = [(1, 38, 100, 0, rr, click(0.1 * (rr + 1))) for rr in (2, 0, 1)] + \
        [(1, 38, 40, 0, 0, click(0.9)), (0, 36, 100, 0, 0, click(0.5))]
    saved = synth.CACHE
    try:
        with tempfile.TemporaryDirectory() as td:
            synth.CACHE = td
            os.makedirs(os.path.join(td, "banks"))
            save_bank(os.path.join(td, "banks", "rr.npz"), voices)
            np.savez(os.path.join(td, "banks", "old.npz"), meta=np.array([(0, 36, 100, 0)], np.int32),
                     lens=np.array([100]), data=click(0.5))
            bank = Bank({"name": "rr", "kind": "files"})
            old = Bank({"name": "old", "kind": "files"})
    finally:
        synth.CACHE = saved
    if set(old.voices) != {(0, 36, 0)} or list(old.voices[(0, 36, 0)]) != [100] or old.robins:
        sys.exit("a bank cached before round robins loads otherwise")
    events = [(i * 0.1, 38, 100) for i in range(5)] + [(0.55, 38, 40), (0.65, 36, 100), (0.75, 38, 100)]
    for name, b in (("recorded", bank), ("mixed", Bank.mixed([bank, bank], np.random.default_rng(3)))):
        x, onset, _ = render(b, events, SR, np.random.default_rng(0), augment=False)
        heard = [round(float(x[int(round(t * SR))]), 3) for t, _, _ in events]
        if heard != [0.1, 0.2, 0.3, 0.1, 0.2, 0.9, 0.5, 0.3]:
            sys.exit(f"{name} kit: hits sounded {heard}")
        if onset[1].sum() != 7 or onset[0].sum() != 1:
            sys.exit(f"{name} kit: labels {onset.sum(axis=1)}")
    print("round robins play in turn")


def main():
    groove_beside_the_repository()
    kit_json_every_layer_and_round_robin()
    bank_plays_round_robins_in_turn()
    module_cuts_as_a_drum_module()
    realistic_patterns()
    realism_only_when_asked()
    opt_in_kit_only_when_named()
    toms_of_mixed_kits()
    long_tom_at_the_end()
    bleed_sounds_unlabelled()
    bleed_of_chosen_pieces()
    layers_shift_loudness_stays()
    cymbals_pitched_down()


if __name__ == "__main__":
    main()
