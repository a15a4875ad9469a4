"""Synthetic training audio: performances (Groove MIDI + our own pattern generator) played on cached
one-shots by our own renderer, run through the plug-in's front end, turned into cached features.

  python3 synth.py train 3000 1      # split, clip count, seed  -> cache/data/train_<seed>.*
  python3 synth.py val 240 2
"""
import glob
import os
import sys
import zlib

# One BLAS thread per worker, set before numpy loads: the pool already fills the cores; a BLAS pool
# in every worker made them spin (sets 1.5 times slower) and the features follow the core count.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import mido
import numpy as np
from scipy.signal import butter, fftconvolve, lfilter

from common import CACHE, HOP, NOTE_CLASS, SHARED, SR, VEL_GRID, front_end, kits


def groove_root(environ=os.environ):
    """The Groove MIDI performances: $GROOVE_MIDI, else the shared data beside the repository."""
    return environ.get("GROOVE_MIDI") or os.path.join(SHARED, "data", "groove-midi")


GROOVE = groove_root()
SOUND_KEY = {22: 42, 26: 46, 58: 43}
CLIP_HOPS = 1036  # ~12 s
OVERSAMPLE_RARE = True
# share of clips from our pattern generator (fills, crash accents, ride) rather than Groove windows
GENERATED_SHARE = float(os.environ.get("SYNTH_GENERATED", "0.35"))
# share of clips played on a kit put together from several kits' pieces
KIT_MIX = float(os.environ.get("SYNTH_KIT_MIX", "0"))
# SYNTH_KITS: comma-separated kit names to play (default: every kit of the split)
# wider sound variation (mix balance, tuning, damping, velocity curves, bus processing) for kits
# recorded and mixed unlike ours; off, a seed gives the sets the earlier models were trained on
STRONG = os.environ.get("SYNTH_STRONG", "0") in ("1", "2")
# 2: each piece also through an EQ of its own (other drums, heads, tunings and microphones)
VOICE_EQ = os.environ.get("SYNTH_STRONG", "0") == "2"
TOMS = (4, 5, 6)
# semitones the toms move together under SYNTH_STRONG: kits tune their toms far apart
TOM_SHIFT = float(os.environ.get("SYNTH_TOM_SHIFT", "2.5"))
# a mixed kit takes its toms from one kit: which tom is low, mid or high is a matter of order within
# a kit, and toms of several kits put together can sound in any order. Off, a seed gives the sets
# the earlier models were trained on.
TOMS_FROM_ONE_KIT = os.environ.get("SYNTH_TOMS_TOGETHER", "0") == "1"
# SYNTH_PROCEDURAL: the share of clips played on a kit synthesised for the clip (procedural.py),
# half of its pieces but the toms traded for recorded ones, its toms for a recorded kit's a third
# of the time
PROCEDURAL = float(os.environ.get("SYNTH_PROCEDURAL", "0"))
# SYNTH_BLEED: the share of clips whose pieces answer each other's hits, as a kit recorded whole
# does: the snare's wires buzz under kick and toms, the toms ring under kick and snare, the cymbals
# wash under every drum. No label marks these. Off, a seed gives the sets made before it.
BLEED = float(os.environ.get("SYNTH_BLEED", "0"))
# responder: (the classes that excite it, level range in dB under its own hit, band, fade-in s)
SYMPATHY = {1: ((0, 4, 5, 6), (-34, -18), ("high", 1500, 4000), (0.003, 0.012)),
            4: ((0, 1), (-40, -24), ("low", 150, 400), (0.005, 0.02)),
            7: ((0, 1, 4, 5, 6), (-46, -32), ("high", 3000, 6000), (0.02, 0.06))}
# SYNTH_BLEED_PIECES: the responders that answer (their class numbers, as "1" for the snare's wires alone)
SYMPATHY = {r: v for r, v in SYMPATHY.items()
            if str(r) in os.environ.get("SYNTH_BLEED_PIECES", ",".join(map(str, SYMPATHY))).split(",")}
# SYNTH_LAYER_SHIFT: velocity steps by which the velocity that chooses each piece's layer may stray
# from the one played (one offset a clip, a quarter of it more for each class, in 70 % of clips): the
# loudness normalisation hides a recording's level, and an unheard kit's timbre need not tell it
# either. The gain still follows the velocity played. Off, a seed gives the sets made before it.
LAYER_SHIFT = float(os.environ.get("SYNTH_LAYER_SHIFT", "0"))
# SYNTH_CYMBAL_DOWN: semitones by which the crash and ride of 70 % of clips may be pitched down: the
# training kits' cymbals are brighter and shorter than many a kit's, and resampling down makes them
# darker and longer at once. Off, a seed gives the sets made before it.
CYMBAL_DOWN = float(os.environ.get("SYNTH_CYMBAL_DOWN", "0"))
CYMBALS = (7, 8)
# SYNTH_REALISM: the share of clips played as a drum module plays them (a piece struck again cuts
# its own ring, any closed or pedal hi-hat cuts a sounding open one at once) and, for generated
# clips, patterns of real playing: open hi-hats closed by the foot a beat or less later, crashes
# with the kick (and often the snare), cymbals and ride ringing on under fills, tom runs from high
# to low, dynamics of a player's own (an overall level, accents, ghost notes, fills that swell).
# Off, a seed gives the sets made before it.
REALISM = float(os.environ.get("SYNTH_REALISM", "0"))
HIHATS = (2, 3)
CUT_FADE = 0.01  # seconds a cut voice takes to die away


def groove_files(split):
    files = sorted(glob.glob(os.path.join(GROOVE, "drummer*", "**", "*.mid"), recursive=True))
    ev = [f for f in files if "eval_session" in f]
    rest = [f for f in files if "eval_session" not in f]
    val = [f for f in rest if "/drummer5/" in f or "/drummer6/" in f]
    train = [f for f in rest if f not in val]
    return {"train": train, "val": val, "eval": ev}[split]


def read_performance(path):
    """[(seconds, note, velocity)] of the performance's hits."""
    out = []
    t = 0.0
    for msg in mido.MidiFile(path):
        t += msg.time
        if msg.type == "note_on" and msg.velocity > 0 and msg.note in NOTE_CLASS:
            out.append((t, msg.note, msg.velocity))
    return out


def generate_pattern(rng, seconds):
    """Our own patterns for what the performances lack: barks, fills, ride, crashes, sparse and dense play."""
    bpm = rng.uniform(60, 200)
    step = 60.0 / bpm / 4  # sixteenths
    swing = rng.uniform(0, 0.3) if rng.random() < 0.3 else 0.0
    density = rng.choice(["sparse", "normal", "dense"], p=[0.25, 0.5, 0.25])
    top = rng.choice([42, 51, 46, 53], p=[0.5, 0.3, 0.1, 0.1])
    top_div = rng.choice([1, 2, 4], p=[0.4, 0.4, 0.2] if density == "dense" else [0.1, 0.5, 0.4])
    ev = []
    n = int(seconds / step) + 1
    bar = 16
    fill_bars = set(i for i in range(n // bar + 1) if rng.random() < 0.35)
    crash_p = rng.uniform(0.05, 0.5)
    bark_p = rng.uniform(0.0, 0.4)

    def hit(i, note, vmin, vmax):
        jitter = rng.normal(0, 0.006)
        sw = swing * step if i % 2 == 1 else 0.0
        t = i * step + sw + jitter
        if 0 <= t < seconds:
            ev.append((t, note, int(np.clip(rng.integers(vmin, vmax + 1), 1, 127))))

    for i in range(n):
        b, pos = divmod(i, bar)
        in_fill = b in fill_bars and pos >= bar - rng.choice([4, 8, 16]) if b in fill_bars else False
        if in_fill:
            if rng.random() < (0.9 if density != "sparse" else 0.5):
                hit(i, int(rng.choice([43, 58, 47, 45, 48, 50, 38])), 50, 127)
            if pos == bar - 1 and rng.random() < 0.5:
                hit(i + 1, 49, 80, 127)
            continue
        if pos == 0 and rng.random() < crash_p:
            hit(i, int(rng.choice([49, 57, 55])), 70, 127)
            hit(i, 36, 70, 127)
            continue
        if pos % top_div == 0 and (density != "sparse" or rng.random() < 0.6):
            note = top
            if top in (42, 51) and rng.random() < bark_p * (0.5 if pos % 4 else 1.0):
                note = 46
            hit(i, note, 30 if pos % 4 else 60, 110 if pos % 4 else 127)
        if pos in (4, 12) and rng.random() < 0.95:
            hit(i, 38, 70, 127)
        elif density != "sparse" and rng.random() < 0.08:
            hit(i, 38, 10, 45)  # ghost notes
        if pos in (0, 8) or (density == "dense" and rng.random() < 0.25) or (rng.random() < 0.08):
            hit(i, 36, 60, 127)
        if density == "dense" and rng.random() < 0.05:
            hit(i, int(rng.choice([43, 47, 50, 49, 51, 53])), 40, 127)
        if top != 42 and pos % 4 == 2 and rng.random() < 0.4:
            hit(i, 44, 30, 90)
    ev.sort()
    return ev


def generate_real(rng, seconds):
    """Patterns as drummers play them, for what the performances hold too few of: open hi-hats the
    foot closes a sixteenth to a beat later, crashes landing with the kick (and often the snare)
    and ringing on under what follows, the ride or hi-hat carried on under fills, tom runs from
    high to low in quick succession, and the dynamics of a player of its own (an overall level,
    accents, ghost notes, fills that swell)."""
    bpm = rng.uniform(60, 200)
    step = 60.0 / bpm / 4
    swing = rng.uniform(0, 0.3) if rng.random() < 0.3 else 0.0
    level = rng.uniform(0.5, 1.05)  # how hard this player plays overall
    top = int(rng.choice([42, 51, 53], p=[0.62, 0.33, 0.05]))
    top_div = int(rng.choice([1, 2, 4], p=[0.3, 0.5, 0.2]))
    bark_p = rng.uniform(0.0, 0.5) if top == 42 else 0.0
    ghost_p = rng.uniform(0.0, 0.25)
    kick_p = rng.uniform(0.05, 0.3)
    phrase = int(rng.choice([2, 4, 8]))
    fill_p = rng.uniform(0.3, 0.9)
    ev = []
    n = int(seconds / step) + 1
    bar = 16

    def vel(v, spread=14):
        return int(np.clip(round((v + rng.normal(0, spread)) * level), 1, 127))

    def hit(t_steps, note, v):
        t = t_steps * step + (swing * step if int(round(t_steps)) % 2 == 1 and t_steps == int(t_steps) else 0.0)
        t += rng.normal(0, 0.005)
        if 0 <= t < seconds:
            ev.append((t, note, v))

    open_until = -1  # the hi-hat is open up to this step; the foot closes it there
    bars = n // bar + 1
    fills = {b for b in range(bars) if (b + 1) % phrase == 0 and rng.random() < fill_p}
    for b in range(bars):
        fill_from = bar - int(rng.choice([4, 8, 16], p=[0.5, 0.35, 0.15])) if b in fills else bar
        carry = rng.random() < 0.4  # the ride or hi-hat goes on under the fill
        if b > 0 and (b % phrase == 0 or (b - 1) in fills) and rng.random() < 0.8:
            i = b * bar
            crashes = [49, 57, 55, 52]
            first = int(rng.choice(crashes, p=[0.5, 0.3, 0.1, 0.1]))
            hit(i, first, vel(115, 10))
            hit(i, 36, vel(110))
            if rng.random() < 0.4:
                hit(i, 38, vel(105))
            if rng.random() < 0.3:  # a second cymbal while the first still rings
                later = i + 4 * int(rng.integers(1, 5))
                hit(later, int(rng.choice([c for c in crashes if c != first])), vel(110, 10))
                hit(later, 36, vel(100))
        for pos in range(bar):
            i = b * bar + pos
            if pos >= fill_from:
                if carry and pos % max(top_div, 2) == 0 and i > open_until:
                    hit(i, top, vel(70 if pos % 4 else 85))
                if carry and pos % 4 == 0:
                    hit(i, 36, vel(90))
                continue
            if pos % top_div == 0 and i > open_until:
                v = vel(95 if pos % 4 == 0 else 70 if pos % 2 == 0 else 45, 18)
                if bark_p and pos % 4 == 2 and rng.random() < bark_p:
                    # open on the "and", closed by the foot (or the next stroke) a sixteenth to a beat later
                    run = int(rng.choice([1, 2, 3], p=[0.7, 0.2, 0.1]))  # or kept open over a few strokes
                    for k in range(run):
                        hit(i + 2 * k, 46, vel(100, 12))
                    close = i + 2 * (run - 1) + int(rng.choice([1, 2, 3, 4], p=[0.2, 0.45, 0.15, 0.2]))
                    hit(close, 44 if rng.random() < 0.6 else 42, vel(60, 15))
                    open_until = close
                else:
                    hit(i, top, v)
            if top != 42 and pos % 4 == 2 and rng.random() < 0.5:
                hit(i, 44, vel(55, 12))  # the foot keeps time under the ride
            if pos in (4, 12):
                hit(i, 38, vel(105, 10))
            elif rng.random() < ghost_p and pos % 2 == 1:
                hit(i, 38, vel(28, 8))
            if pos in (0, 8) or (pos in (6, 10, 14) and rng.random() < 0.3) or rng.random() < kick_p * 0.3:
                hit(i, 36, vel(100 if pos in (0, 8) else 80, 10))
        if fill_from < bar:
            _tom_run(rng, b * bar + fill_from, bar - fill_from, hit, vel)
    ev.sort()
    return ev


def _tom_run(rng, start, steps, hit, vel):
    """A fill: runs down the toms from high to low (snare strokes among them), sixteenths or
    quicker, swelling from soft to loud."""
    sub = rng.choice([1, 2, 1.5], p=[0.6, 0.25, 0.15])  # strokes per sixteenth: 32nds, sextuplets
    count = int(steps * sub)
    toms = [int(rng.choice([48, 50])), int(rng.choice([47, 45])), int(rng.choice([43, 41, 58]))]
    if rng.random() < 0.3:
        toms = toms[:2] if rng.random() < 0.5 else toms[1:]
    per = np.sort(rng.integers(0, len(toms), size=count))  # each drum a stretch of the run, high first
    if rng.random() < 0.1:
        per = per[::-1]
    v0, v1 = rng.uniform(45, 85), rng.uniform(100, 127)
    for k in range(count):
        note = 38 if rng.random() < 0.15 else toms[per[k]]
        hit(start + k / sub, note, vel(v0 + (v1 - v0) * k / max(count - 1, 1), 6))


class Bank:
    def __init__(self, kit):
        z = np.load(os.path.join(CACHE, "banks", kit["name"] + ".npz"))
        self.kit = kit
        self.exp = 2.0 if kit["kind"] == "sf2" else 1.0
        meta, lens, data = z["meta"], z["lens"], z["data"]
        offs = np.concatenate([[0], np.cumsum(lens)])
        self.voices = {}  # (class, key, inst) -> {vel: samples}, the first round robin
        self.robins = {}  # (class, key, inst) -> {vel: [samples in round-robin order]}, where several
        rr = meta[:, 4] if meta.shape[1] > 4 else np.zeros(len(meta), dtype=np.int32)  # banks cached before
        every = {}
        for (c, k, v, i), r, a, b in zip(meta[:, :4], rr, offs[:-1], offs[1:]):
            every.setdefault((int(c), int(k), int(i)), {}).setdefault(int(v), []).append((int(r), data[a:b]))
        for voice, layers in every.items():
            layers = {v: [x for _, x in sorted(robins, key=lambda p: p[0])] for v, robins in layers.items()}
            self.voices[voice] = {v: robins[0] for v, robins in layers.items()}
            if any(len(robins) > 1 for robins in layers.values()):
                self.robins[voice] = layers
        self.classes = sorted(set(c for c, _, _ in self.voices))
        self.exps = {v: self.exp for v in self.voices}

    @classmethod
    def mixed(cls, banks, rng):
        """A kit of the training kits' pieces: each class's voices from one randomly chosen kit."""
        m = cls.__new__(cls)
        m.kit = {"name": "mixed"}
        m.voices, m.exps, m.robins = {}, {}, {}
        tom_kit = None
        if TOMS_FROM_ONE_KIT:
            have = [(j, b) for j, b in enumerate(banks) if set(TOMS) & set(b.classes)]
            tom_kit = have[rng.integers(len(have))] if have else None
        for c in range(9):
            if c in TOMS and TOMS_FROM_ONE_KIT:
                if tom_kit is None or c not in tom_kit[1].classes:
                    continue
                j, b = tom_kit
            else:
                have = [(j, b) for j, b in enumerate(banks) if c in b.classes]
                if not have:
                    continue
                j, b = have[rng.integers(len(have))]
            for (cc, k, i), layers in b.voices.items():
                if cc == c:
                    m.voices[(cc, k, 1000 * j + i)] = layers
                    m.exps[(cc, k, 1000 * j + i)] = b.exp
                    if (cc, k, i) in getattr(b, "robins", {}):
                        m.robins[(cc, k, 1000 * j + i)] = b.robins[(cc, k, i)]
        m.classes = sorted(set(c for c, _, _ in m.voices))
        return m

    def choose(self, rng):
        """One concrete kit for a clip: a voice per (class, key)."""
        pick = {}
        for c in range(9):
            cands = [v for v in self.voices if v[0] == c]
            if not cands:
                continue
            default = cands[rng.integers(len(cands))]
            pick[(c, None)] = default
            for key in set(v[1] for v in cands):
                same = [v for v in cands if v[1] == key]
                pick[(c, key)] = same[rng.integers(len(same))]
        return pick


def _shelf(x, rng):
    """A random gentle tilt: one-pole low and high shelves."""
    for kind in ("low", "high"):
        g = 10 ** (rng.uniform(-6, 6) / 20)
        fc = rng.uniform(150, 400) if kind == "low" else rng.uniform(3000, 8000)
        a = np.exp(-2 * np.pi * fc / SR)
        lp = lfilter([1 - a], [1, -a], x)
        x = x + (g - 1) * (lp if kind == "low" else x - lp)
    return x.astype(np.float32)


def _voice_eq(a, gains_db):
    """A smooth random response: gains at 8 log-spaced nodes from 40 Hz to 16 kHz."""
    n = len(a)
    spec = np.fft.rfft(a, 2 * n)
    f = np.fft.rfftfreq(2 * n, 1 / SR)
    nodes = np.geomspace(40, 16000, len(gains_db))
    g = 10 ** (np.interp(np.log(np.maximum(f, 1.0)), np.log(nodes), gains_db) / 20)
    return np.fft.irfft(spec * g, 2 * n)[:n].astype(np.float32)


def _compress(x, rng):
    """A bus compressor: a peak follower (attack, release) driving a gain above a threshold."""
    att = np.exp(-1 / (rng.uniform(0.002, 0.03) * SR))
    rel = np.exp(-1 / (rng.uniform(0.05, 0.3) * SR))
    # block-wise peaks keep the follower cheap; 64 samples is well under the shortest attack
    blk = 64
    m = len(x) // blk * blk
    pk = np.abs(x[:m]).reshape(-1, blk).max(axis=1)
    env = np.empty_like(pk)
    e = 0.0
    a_b, r_b = att ** blk, rel ** blk
    for i, p in enumerate(pk):
        e = a_b * e + (1 - a_b) * p if p > e else r_b * e + (1 - r_b) * p
        env[i] = e
    thr = np.sqrt(np.mean(x ** 2) + 1e-12) * 10 ** (rng.uniform(3, 15) / 20)
    ratio = rng.uniform(2, 6)
    gain = np.where(env > thr, (np.maximum(env, 1e-12) / thr) ** (1 / ratio - 1), 1.0)
    g = np.interp(np.arange(len(x)), np.arange(len(gain)) * blk + blk / 2, gain)
    return (x * g).astype(np.float32)


def _bus(x, rng):
    """Recording and mixing unlike our kits': band limits, an overhead pair's comb, compression, drive."""
    if rng.random() < 0.25:
        b, a = butter(2, rng.uniform(5000, 14000) / (SR / 2))
        x = lfilter(b, a, x)
    if rng.random() < 0.25:
        b, a = butter(2, rng.uniform(30, 120) / (SR / 2), "high")
        x = lfilter(b, a, x)
    if rng.random() < 0.3:
        d = int(rng.uniform(0.0005, 0.004) * SR)
        b, a = butter(1, 500 / (SR / 2), "high")
        x = x + rng.uniform(0.1, 0.5) * np.concatenate([np.zeros(d), lfilter(b, a, x)[:-d]])
    x = np.asarray(x, dtype=np.float32)
    if rng.random() < 0.35:
        x = _compress(x, rng)
    if rng.random() < 0.15:
        r = np.sqrt(np.mean(x ** 2) + 1e-12)
        k = rng.uniform(1.5, 4) / (4 * r)
        x = (np.tanh(x * k) / k).astype(np.float32)
    return x


def _sympathy(bank, kit, rng):
    """This clip's answers of its pieces to other pieces' hits: for each responder the kit has, its
    sound at a middle layer, band-limited, with its attack faded in (no stick touched it), scaled
    to a level under its own hit, and a lag of a few milliseconds."""
    answers = {}
    for r, (_, (lo, hi), (kind, f_lo, f_hi), (fade_lo, fade_hi)) in SYMPATHY.items():
        if rng.random() >= 0.75:
            continue
        voices = [kit[(c, None)] for c in ((4, 5, 6) if r == 4 else (7, 8) if r == 7 else (r,)) if (c, None) in kit]
        if not voices:
            continue
        layers = bank.voices[voices[rng.integers(len(voices))]]
        a = layers[min(layers, key=lambda lv: abs(lv - 64))][:int(1.5 * SR)]
        b, den = butter(2, rng.uniform(f_lo, f_hi) / (SR / 2), kind)
        a = lfilter(b, den, a).astype(np.float32)
        fade = min(len(a), max(1, int(rng.uniform(fade_lo, fade_hi) * SR)))
        a[:fade] *= np.linspace(0, 1, fade, dtype=np.float32) ** 2
        answers[r] = (a * np.float32(10 ** (rng.uniform(lo, hi) / 20)), int(rng.uniform(0, 0.003) * SR))
    return answers


def module_cuts(events, voice_of):
    """Seconds at which each event's sound is cut, as a drum module plays them (inf: it rings out):
    a piece struck again cuts its own ring, and the hi-hats are one exclusive group, so that the
    next closed or pedal stroke cuts an open hat at once."""
    onsets = {}
    for t, note, _ in events:
        v = voice_of(note)
        if v is not None:
            onsets.setdefault(v, []).append(t)
            if NOTE_CLASS[note] in HIHATS:
                onsets.setdefault("hi-hats", []).append(t)
    for v in onsets.values():
        v.sort()
    cuts = []
    for t, note, _ in events:
        v = voice_of(note)
        cut = np.inf
        for group in ((v, "hi-hats") if NOTE_CLASS[note] in HIHATS else (v,)) if v is not None else ():
            later = onsets[group]
            i = np.searchsorted(later, t, side="right")
            if i < len(later):
                cut = min(cut, later[i])
        cuts.append(cut)
    return cuts


def _cut(a, samples):
    if samples >= len(a):
        return a
    f = min(int(CUT_FADE * SR), len(a) - samples)
    a = a[:samples + f].copy()
    a[samples:] *= np.linspace(1, 0, f, dtype=np.float32)
    return a


def render(bank, events, n, rng, augment=True, start=0.0, module=False, level_db=0.0):
    """Mix events (seconds relative to start) onto n samples. Returns audio, onset[9,T], velocity[9,T].
    module: play as a drum module does (see module_cuts), at an overall level of level_db."""
    T = n // HOP
    out = np.zeros(n + SR * 3, dtype=np.float32)
    onset = np.zeros((9, T), dtype=np.uint8)
    vel = np.zeros((9, T), dtype=np.float32)
    kit = bank.choose(rng)
    cls_gain = {c: (10 ** (rng.uniform(-6, 4) / 20) if augment else 1.0) for c in range(9)}
    pitch = {c: (2 ** (rng.uniform(-1.5, 1.5) / 12) if augment and rng.random() < 0.5 else 1.0) for c in range(9)}
    damp, curve = {}, {}
    if augment and STRONG:
        cls_gain = {c: 10 ** (rng.uniform(-12, 6) / 20) for c in range(9)}
        # toms move together, so that low, mid and high keep their order
        toms = rng.uniform(-TOM_SHIFT, TOM_SHIFT) if rng.random() < 0.6 else 0.0
        pitch = {c: 2 ** ((toms + rng.uniform(-0.4, 0.4) if c in TOMS else
                           (rng.uniform(-2.5, 2.5) if rng.random() < 0.6 else 0.0)) / 12) for c in range(9)}
        for c in (0, 1, 4, 5, 6, 7, 8):  # an open hat cut short would sound closed
            if rng.random() < 0.3:
                damp[c] = rng.uniform(0.08, 0.5) if c < 7 else rng.uniform(0.4, 1.5)
        for c in range(9):  # kits map velocity to loudness along curves of their own
            if rng.random() < 0.5:
                curve[c] = rng.uniform(-0.3, 0.6)
    if augment and CYMBAL_DOWN:
        for c in CYMBALS:
            if rng.random() < 0.7:
                pitch[c] = 2 ** (-rng.uniform(0, CYMBAL_DOWN) / 12)
    voice_eq = {c: rng.uniform(-8, 8, size=8) for c in range(9) if rng.random() < 0.7} if augment and VOICE_EQ else {}
    answers = _sympathy(bank, kit, rng) if augment and BLEED and rng.random() < BLEED else {}
    layer_shift = {}
    if augment and LAYER_SHIFT and rng.random() < 0.7:
        shared = rng.uniform(-LAYER_SHIFT, LAYER_SHIFT)
        layer_shift = {c: shared + rng.uniform(-LAYER_SHIFT / 4, LAYER_SHIFT / 4) for c in range(9)}
    cache = {}
    robins, played = getattr(bank, "robins", {}), {}
    hh_times = [t for t, note, _ in events if NOTE_CLASS[note] in (2, 3)]

    def voice_of(note):
        c = NOTE_CLASS[note]
        return kit.get((c, SOUND_KEY.get(note, note))) or kit.get((c, None))

    cuts = module_cuts(events, voice_of) if module else None
    for j, (t, note, v) in enumerate(events):
        t -= start
        c = NOTE_CLASS[note]
        voice = voice_of(note)
        if voice is None:
            continue
        s = int(round(t * SR))
        if s < 0 or s >= n:
            continue
        layers = bank.voices[voice]
        heard = min(127.0, max(1.0, v + layer_shift.get(c, 0.0)))
        g = min(layers, key=lambda lv: (abs(lv - heard), -lv))
        # a kit with round robins plays them in turn, as its sampler would
        rr = 0
        if voice in robins and len(robins[voice].get(g, ())) > 1:
            rr = played.get((voice, g), 0) % len(robins[voice][g])
            played[(voice, g)] = rr + 1
        ck = (voice, g, rr)
        if ck not in cache:
            a = robins[voice][g][rr] if rr else layers[g]
            if pitch[c] != 1.0:
                idx = np.arange(0, len(a) - 1, pitch[c])
                a = np.interp(idx, np.arange(len(a)), a).astype(np.float32)
            if c in voice_eq:
                a = _voice_eq(a, voice_eq[c])
            if c in damp:
                a = a * np.exp(-np.arange(len(a), dtype=np.float32) / np.float32(damp[c] * SR))
            cache[ck] = a
        a = cache[ck] * np.float32(cls_gain[c] * (v / g) ** bank.exps[voice] * (max(v, 1) / 100) ** curve.get(c, 0.0))
        if module:
            a = _cut(a, int(round((cuts[j] - start - t) * SR))) if np.isfinite(cuts[j]) else a
        elif c == 3:  # the next hi-hat stroke chokes an open hat
            nxt = [u - start for u in hh_times if u - start > t + 0.02]
            if nxt:
                cut = int((nxt[0] - t) * SR)
                if cut < len(a):
                    f = min(int(0.015 * SR), len(a) - cut)
                    a = a[:cut + f].copy()
                    a[cut:] *= np.linspace(1, 0, f, dtype=np.float32)
        a = a[:len(out) - s]  # a piece tuned far down outlasts the clip's tail room
        out[s:s + len(a)] += a
        for r, (src, lag) in answers.items():
            if c in SYMPATHY[r][0]:
                b = src[:len(out) - s - lag] * np.float32(cls_gain[r] * max(v, 1) / 127)
                out[s + lag:s + lag + len(b)] += b
        f = int(round(s / HOP))
        if f < T:
            onset[c, f] = 1
            vel[c, f] = max(vel[c, f], max(v, 1) / 127.0)
    x = out[:n + SR]
    if augment:
        if rng.random() < 0.6:
            x = _shelf(x, rng)
        if rng.random() < 0.5:
            rt = rng.uniform(0.15, 1.2)
            L = int(rt * SR)
            ir = rng.standard_normal(L).astype(np.float32) * np.exp(-6.9 * np.arange(L) / L).astype(np.float32)
            ir *= rng.uniform(0.02, 0.25) / np.sqrt(np.sum(ir ** 2))
            ir[0] = 1.0
            x = fftconvolve(x, ir)[:len(x)].astype(np.float32)
        if rng.random() < 0.5:
            x = x + rng.standard_normal(len(x)).astype(np.float32) * np.float32(np.sqrt(np.mean(x ** 2) + 1e-12) * 10 ** (rng.uniform(-60, -30) / 20))
        if STRONG:
            x = _bus(x, rng)
        x = x * np.float32(10 ** (rng.uniform(-24, 0) / 20))
    if level_db:
        x = x * np.float32(10 ** (level_db / 20))
    return x[:n].astype(np.float32), onset, vel


def make_clip(bank, perf_files, rng):
    n = CLIP_HOPS * HOP
    secs = n / SR
    real = bool(REALISM) and rng.random() < REALISM
    if rng.random() >= GENERATED_SHARE:
        ev = []
        while not ev:
            ev = read_performance(perf_files[rng.integers(len(perf_files))])
            if ev:
                stretch = rng.uniform(0.85, 1.2)
                ev = [(t * stretch, k, v) for t, k, v in ev]
                end = ev[-1][0]
                t0 = rng.uniform(-1.0, max(end - secs + 1.0, -0.5))
                ev = [(t - t0, k, v) for t, k, v in ev if 0 <= t - t0 < secs]
    else:
        ev = generate_real(rng, secs) if real else generate_pattern(rng, secs)
    return render(bank, ev, n, rng, module=real)


def worker(args):
    split, kitnames, perf_split, seed, idx = args
    rng = np.random.default_rng([seed, idx])
    import torch
    torch.set_num_threads(1)
    from common import build_modules
    Features, _, _ = build_modules()
    feats_mod = Features()
    banks = [Bank(k) for k in kits(split) if k["name"] in kitnames]
    files = groove_files(perf_split)
    out = []
    for j in idx_range(idx):
        r = np.random.default_rng([seed, j])
        if PROCEDURAL and r.random() < PROCEDURAL:
            from procedural import ProceduralBank
            bank = ProceduralBank(r).blend(banks, r, 0.5, 1 / 3)
        else:
            bank = banks[r.integers(len(banks))] if r.random() >= KIT_MIX else Bank.mixed(banks, r)
        x, onset, vel = make_clip(bank, files, r)
        x = front_end(x)
        with torch.no_grad():
            f = feats_mod(torch.from_numpy(x)[None])[0].numpy().astype(np.float16)
        out.append((f, onset, vel))
    return out


def idx_range(idx):
    a, b = idx
    return range(a, b)


def main():
    split, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    perf_split = "train" if split == "train" else "val"
    names = [k["name"] for k in kits(split)]
    if os.environ.get("SYNTH_KITS"):  # a subset of the split's kits, e.g. its acoustic ones
        names = [n for n in names if n in os.environ["SYNTH_KITS"].split(",")]
    os.makedirs(os.path.join(CACHE, "data"), exist_ok=True)
    from multiprocessing import Pool
    chunks = [(i, min(i + 50, count)) for i in range(0, count, 50)]
    base = os.path.join(CACHE, "data", f"{split}_{seed}")
    T = CLIP_HOPS
    F = np.lib.format.open_memmap(base + ".feats.npy", mode="w+", dtype=np.float16, shape=(count, 2, 144, T))
    O = np.zeros((count, 9, T), dtype=np.uint8)
    V = np.zeros((count, 9, T), dtype=np.float16)
    with Pool(int(os.environ.get("SYNTH_PROCS", "4"))) as pool:
        for (a, b), res in zip(chunks, pool.imap(worker, [(split, names, perf_split, seed, c) for c in chunks])):
            for j, (f, o, v) in zip(range(a, b), res):
                F[j] = f
                O[j] = o
                V[j] = v
            print(f"{b}/{count}", flush=True)
    F.flush()
    np.save(base + ".onset.npy", O)
    np.save(base + ".vel.npy", V)
    print("hits per class", O.sum(axis=(0, 2)).tolist())


if __name__ == "__main__":
    main()
