"""Shared facts of the drum model: classes, kit material, front end, features and network."""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
CACHE = os.path.join(HERE, "cache")
# data shared beside the repository (../shared next to the checkout)
SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "shared"))
SR = 44100
HOP = 512
FRAME = 4096
SIDE_PAD = (FRAME - HOP) // 2  # 1792: frames come out at exactly n / 512
N_BANDS = 144

CLASSES = ["kick", "snare", "clsd HH", "open HH", "low tom", "mid tom", "high tom", "crash", "ride"]
DEFAULT_THRESHOLDS = [0.9, 0.9, 0.9, 0.9, 0.9, 0.93, 0.93, 0.9, 0.9]
PEAK_RADIUS = [2, 1, 1, 1, 2, 1, 1, 1, 2]
SUPPRESSION = [0, 4, 4, 6, 0, 4, 4, 4, 4]
TIME_OFFSET = [0.00001567604875241102, -0.00015873015873069107, -0.00011621315192655857,
               -0.0000853577806125827, -0.000009668331915957395, -0.00020391335033309588,
               -0.0005719276077087443, -0.00001934501133948885, -0.00009483478600913475]
GM_NOTE = [36, 38, 42, 46, 43, 47, 50, 49, 51]
COLLAPSE5 = [0, 1, 2, 2, 3, 3, 3, 4, 4]  # kick, snare, hi-hat, toms, cymbals
# Residual blocks of the temporal stack. The last three were added to a trained network (their
# output convolutions starting at zero): context of about 0.8 s each side, for tom order and
# loudness relative to the neighbouring hits.
DILATIONS = (1, 2, 4, 8, 1, 2, 4, 16, 32, 1)

# Performance note -> class. Each note also names the sound to play (side stick, pedal hat, bell...).
NOTE_CLASS = {36: 0, 35: 0, 38: 1, 40: 1, 37: 1, 42: 2, 22: 2, 44: 2, 46: 3, 26: 3,
              43: 4, 58: 4, 41: 4, 47: 5, 45: 5, 48: 6, 50: 6,
              49: 7, 55: 7, 57: 7, 52: 7, 51: 8, 59: 8, 53: 8}
# Sound keys rendered from a General MIDI drum kit.
SF_KEYS = [35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 57, 59]
VEL_GRID = [16, 32, 48, 64, 80, 96, 112, 127]

# Soundfonts whose keys stray from General MIDI: class of what the key really plays (None: left out),
# read from the soundfont's own sample names. These four-piece kits have one rack tom (45, 47) and
# one floor tom (41, 43); 48 is a hi-hat swish, 50 and 58 crash chokes, 52 a ride choke. Their kit
# has no high tom: its notes are neither played nor expected.
FOUR_PIECE_KEYS = {48: None, 50: 7, 52: 8, 58: 7}

# Kit material. family groups kits sharing recordings or an author; split: train / val / check / eval.
# eval kits are reserved: never trained, tuned or calibrated on.
KITS = [
    dict(name="FluidR3", kind="sf2", path="/usr/share/sounds/sf2/FluidR3_GM.sf2", bank=128, family="fluidr3",
         split="train", package="fluid-soundfont-gm", licence="MIT", author="Frank Wen and contributors"),
    dict(name="GMbank", kind="sf2", path="/usr/share/sounds/sf2/sf_GMbank.sf2", bank=128, family="csound",
         split="train", package="csound-soundfont", licence="public domain", author="unknown (Public Domain in the file's licence field)"),
    dict(name="Colombo", kind="h2", path="/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit", family="colombo",
         split="train", package="hydrogen-drumkits", licence="GPL-2.0-or-later with composition exception", author="Marcos Guglielmetti"),
    dict(name="ElectricEmpire", kind="h2", path="/usr/share/hydrogen/data/drumkits/ElectricEmpireKit", family="artemio",
         split="train", package="hydrogen-drumkits", licence="GPL-2.0-or-later", author="Artemiy Pavlov"),
    dict(name="HardElectro1", kind="h2", path="/usr/share/hydrogen/data/drumkits/HardElectro1", family="artemio",
         split="train", package="hydrogen-drumkits", licence="GPL-2.0-or-later", author="Artemiy Pavlov"),
    dict(name="VariBreaks", kind="h2", path="/usr/share/hydrogen/data/drumkits/VariBreaks", family="artemio",
         split="train", package="hydrogen-drumkits", licence="GPL-2.0-or-later", author="Artemiy Pavlov"),
    dict(name="Audiophob", kind="h2", path="/usr/share/hydrogen/data/drumkits/Audiophob", family="audiophob",
         split="train", package="hydrogen-drumkits", licence="CC0-1.0", author="audiophobdubstep"),
    # loose samples: (class, sound key, [(file, lowest velocity, highest velocity)]), velocities 0..1
    dict(name="SonicPi", kind="files", path="/usr/share/sonic-pi/samples", family="menegass", split="train",
         package="sonic-pi-samples", licence="CC0-1.0", author="menegass; heavy kick by Zajo (Freesound)",
         sounds=[(0, 36, [("drum_bass_soft.flac", 0, 0.6), ("drum_bass_hard.flac", 0.6, 1)]),
                 (0, 35, [("drum_heavy_kick.flac", 0, 1)]),
                 (1, 38, [("drum_snare_soft.flac", 0, 0.6), ("drum_snare_hard.flac", 0.6, 1)]),
                 (2, 42, [("drum_cymbal_closed.flac", 0, 1)]), (2, 44, [("drum_cymbal_pedal.flac", 0, 1)]),
                 (3, 46, [("drum_cymbal_open.flac", 0, 1)]),
                 (4, 43, [("drum_tom_lo_soft.flac", 0, 0.6), ("drum_tom_lo_hard.flac", 0.6, 1)]),
                 (5, 47, [("drum_tom_mid_soft.flac", 0, 0.6), ("drum_tom_mid_hard.flac", 0.6, 1)]),
                 (6, 50, [("drum_tom_hi_soft.flac", 0, 0.6), ("drum_tom_hi_hard.flac", 0.6, 1)]),
                 (7, 49, [("drum_cymbal_soft.flac", 0, 0.6), ("drum_cymbal_hard.flac", 0.6, 1)]),
                 (7, 55, [("drum_splash_soft.flac", 0, 0.6), ("drum_splash_hard.flac", 0.6, 1)])]),
    # General MIDI drum patches (GUS format), one file per key
    dict(name="Freepats", kind="pat", path="/usr/share/midi/freepats/Drum_000", family="freepats", split="train",
         package="freepats", licence="GPL-2.0-or-later with composition exception", author="the Freepats contributors"),
    # one-shots of an acoustic kit (sid's drumkv1-common, fetched by training/setup): one layer a
    # piece, two toms (floor and rack; the other four tom keys are variants of those two, left
    # out), cymbals cut short. Opt-in: only a set that names it in SYNTH_KITS plays it, so the sets
    # made before it come out as they did.
    dict(name="Virtuosity", kind="files", path=os.path.join(CACHE, "debs", "drumkv1-common", "usr", "share",
         "drumkv1", "preset"), family="drumkv1", split="train", opt_in=True,
         package="drumkv1-common (1.5.0-1, Debian sid)", licence="CC0-1.0", author="G3N-es",
         sounds=[(0, 36, [("36-Kick-Virtuosity.ogg", 0, 1)]), (0, 35, [("35-AcousticKick-Virtuosity.ogg", 0, 1)]),
                 (1, 38, [("38-Snare-Virtuosity.ogg", 0, 1)]), (2, 42, [("42-ClosedHat-Virtuosity.ogg", 0, 1)]),
                 (3, 46, [("46-OpenHat-Virtuosity.ogg", 0, 1)]),
                 (4, 41, [("41-FloorTomLow-Virtuosity.ogg", 0, 1)]), (4, 43, [("43-FloorTomHigh-Virtuosity.ogg", 0, 1)]),
                 (5, 45, [("48-HiMidTom-Virtuosity.ogg", 0, 1)]), (5, 47, [("50-HiTom-Virtuosity.ogg", 0, 1)]),
                 (7, 49, [("49-Crash1-Virtuosity.ogg", 0, 1)]), (7, 57, [("57-Crash2-Virtuosity.ogg", 0, 1)]),
                 (7, 55, [("55-Splash-Virtuosity.ogg", 0, 1)]), (8, 51, [("51-Ride1-Virtuosity.ogg", 0, 1)]),
                 (8, 59, [("59-Ride2-Virtuosity.ogg", 0, 1)]), (8, 53, [("53-RideBell-Virtuosity.ogg", 0, 1)])]),
    # a multi-microphone acoustic kit mixed to stereo per hit, every velocity layer and round robin as
    # its kit.json maps them. Both kicks and both bells share a key, so a clip plays one of each. Its
    # four toms (127, 100, 91 and 74 Hz) fall into three pitch groups at 2-semitone gaps, as
    # tom_order.py groups them: the two middle ones are mid toms, not the third a low tom as the
    # kit.json ranks it. Opt-in: only a set that names it plays it. The shipped model learnt from it.
    dict(name="Muldjord", kind="kitjson", path=os.path.join(SHARED, "data", "kits", "muldjord"), family="muldjord",
         split="train", opt_in=True, in_model=True,
         package="MuldjordKit v1.0 (DrumGizmo.org), ../shared/data/kits/muldjord",
         licence="CC-BY-4.0", author="Lars Muldjord",
         attribution="Drum samples provided by DrumGizmo.org",
         keys={"KdrumL": 36, "RideLBell": 53}, classes={"Tom3": "mid_tom"}),
    # an electronic kit: its "middle tom", "high tom" and "cymbal" samples are low thumps (spectral
    # centroids of 50-700 Hz, decays under 0.25 s), nothing a drummer's tom or cymbal would sound like
    dict(name="Rumpf", kind="h2", path="/usr/share/hydrogen/data/drumkits/rumpf_kit_z01_h2", family="rumpf",
         split="val", package="hydrogen-drumkits", licence="CC-BY-3.0", author="Emanuel Rumpf",
         skip=["c4 - middle tom", "d4 - high tom", "d#4 - cymbal 1", "e4 - cymbal 2"]),
    # an acoustic validation family (Rumpf is electronic): one layer per piece, two toms, no open hi-hat
    dict(name="ExaDrums", kind="files", path="/usr/share/exadrums", family="exadrums", split="val",
         package="exadrums", licence="BSD-3-Clause", author="Jeremy Oden; samples recorded by Phill Mason",
         sounds=[(0, 36, [("BD_Acou_01.wav", 0, 1)]), (1, 38, [("Snr_Acou_01.wav", 0, 1)]),
                 (2, 42, [("HiHat.wav", 0, 1)]), (5, 47, [("Tom01.wav", 0, 1)]), (4, 43, [("Tom03.wav", 0, 1)]),
                 (7, 49, [("Crash_High.wav", 0, 1)]), (8, 51, [("RideEdge.wav", 0, 1)]),
                 (8, 53, [("RideBell.wav", 0, 1)])]),
    # a comparison family: compares finished models only (never trained, calibrated or used to choose
    # a run's steps); GPL-2 only, so never in the weights. Semi-open hats and crash/ride pieces are
    # left out: what a drummer would call them is not clear.
    dict(name="ForzeeStereo", kind="h2", path="/usr/share/hydrogen/data/drumkits/ForzeeStereo", family="forzee",
         split="check", package="hydrogen-drumkits", licence="GPL-2.0 (comparison only)",
         author="Vladimir Sadovnikov, Alexander Belokurov",
         skip=["Hi-Hat Semiopen (Paiste Alpha Metal edge 14\")", "Crash/Ride (Paiste Rude Crash/Ride 18\")",
               "Crash/Ride Bell (Paiste Rude Crash/Ride 18\")", "Crash/Ride Bow (Paiste Rude Crash/Ride 18\")"]),
    # its "Tom Hi" plays the very samples of its "Tom Mid" (no pitch of its own): two toms
    dict(name="Millo", kind="h2", path="/usr/share/hydrogen/data/drumkits/Millo_MultiLayered2", family="millo",
         split="check", package="hydrogen-drumkits", licence="GPL-2.0 (comparison only)", author="Emiliano Grilli",
         skip=["Tom Hi"]),
    # a tom-order family: scores ways of telling a recording's toms apart, never trained or calibrated
    # on (licences not compatible with the weights); a two-tom kit and a General MIDI soundfont whose
    # three tom classes each hold two tunings. The kit's "Snare Dry" has no wires (all its energy
    # below 2 kHz, ringing at 188 Hz, as a tom does) and its roll is no single hit: both left out.
    dict(name="BJAPacific", kind="h2", path="/usr/share/hydrogen/data/drumkits/BJA_Pacific", family="bja",
         split="tune", package="hydrogen-drumkits", licence="CC-BY-SA-3.0 (scoring only)",
         author="Bransin James Anderson (samples), Luc Tanguay",
         classes={"Tom": (5, 47)}, skip=["Snare Roll", "Snare Dry"]),
    dict(name="TimGM6mb", kind="sf2", path="/usr/share/sounds/sf2/TimGM6mb.sf2", bank=128, family="timgm6mb",
         split="tune", package="timgm6mb-soundfont", licence="GPL-2.0 (scoring only)", author="Tim Brechbill, David Bolton"),
    dict(name="MuseScoreGeneral", kind="sf2", path="/usr/share/sounds/sf2/MuseScore_General_Full.sf2", bank=128,
         family="musescore", split="eval", package="musescore-general-soundfont-lossless", licence="MIT", author="S. Christian Collins"),
    dict(name="BlackPearlSF", kind="sf2", path="/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2", bank=0, family="glen",
         split="eval", package="avldrums.lv2-soundfont", licence="CC-BY-SA-3.0", author="Glen MacArthur",
         key_class=FOUR_PIECE_KEYS),
    dict(name="RedZeppelinSF", kind="sf2", path="/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2", bank=0, family="glen",
         split="eval", package="avldrums.lv2-soundfont", licence="CC-BY-SA-3.0", author="Glen MacArthur",
         key_class=FOUR_PIECE_KEYS),
    dict(name="BlackPearlH2", kind="h2", path="/usr/share/hydrogen/data/drumkits/The Black Pearl 1.0", family="glen",
         split="eval", package="hydrogen-drumkits", licence="GPL-2.0 (evaluation only)", author="Glen MacArthur"),
]


def kits(split):
    """Kits of a split; "calib" is every non-reserved kit (train and validation families)."""
    named = set(os.environ.get("SYNTH_KITS", "").split(","))
    chosen = [k for k in KITS if not k.get("opt_in") or k["name"] in named]
    if split == "calib":
        return [k for k in chosen if k["split"] in ("train", "val")]
    return [k for k in chosen if k["split"] == split]


# ---------------------------------------------------------------- front end (gate, loudness, padding)

def apply_activity_gate(x, open_level, close_ratio=0.5, attack=2, preroll=1, release=3, gapfill=3, fade=128):
    """In place on a float32 array; mirrors the plug-in's gate sample for sample."""
    n = len(x)
    if n <= 0 or not (open_level > 0):
        return
    B = (n + HOP - 1) // HOP
    pad = np.zeros(B * HOP, dtype=np.float32)
    pad[:n] = x
    sq = (pad * pad).astype(np.float64).reshape(B, HOP).sum(axis=1)
    lens = np.full(B, HOP, dtype=np.float64)
    lens[-1] = n - HOP * (B - 1)
    energy = sq / lens
    open_e = float(open_level) ** 2
    close_level = min(max(close_ratio * float(open_level), 0.0), float(open_level))
    close_e = close_level ** 2
    kept = np.zeros(B, dtype=bool)
    is_open = False
    run = quiet = run_start = 0
    attack = max(attack, 1)
    release = max(release, 1)
    for k in range(B):
        e = energy[k]
        if not is_open:
            if e >= open_e:
                if run == 0:
                    run_start = k
                run += 1
                if run >= attack:
                    kept[max(run_start - max(preroll, 0), 0):k + 1] = True
                    is_open = True
                    run = quiet = 0
            else:
                run = 0
        else:
            kept[k] = True
            if e > close_e:
                quiet = 0
            elif quiet + 1 >= release:
                is_open = False
                quiet = 0
            else:
                quiet += 1
    if gapfill > 1:
        k = 0
        while k < B:
            if kept[k]:
                k += 1
                continue
            j = k
            while j < B and not kept[j]:
                j += 1
            if k > 0 and j < B and (j - k) < gapfill:
                kept[k:j] = True
            k = j
    for k in range(B):
        if not kept[k]:
            x[k * HOP:min((k + 1) * HOP, n)] = 0.0
    F = min(fade, 256)
    if F <= 0:
        return
    for k in range(B):
        if not kept[k]:
            continue
        ln = min(HOP, n - HOP * k)
        c = min(F, ln)
        ramp = ((np.arange(c, dtype=np.float32) + 1) / np.float32(c + 1)).astype(np.float32)
        s = k * HOP
        if k > 0 and not kept[k - 1]:
            x[s:s + c] = (x[s:s + c] * ramp).astype(np.float32)
        if k + 1 < B and not kept[k + 1]:
            e = s + ln
            # sample at offset len-1-m gets (m+1)/(c+1)
            x[e - c:e] = (x[e - c:e] * ramp[::-1]).astype(np.float32)


def normalise_loudness(x):
    n = len(x)
    if n == 0:
        return 0.0
    W = 4410
    total = 0.0
    count = 0
    for s in range(0, n, W):
        w = x[s:s + W]
        ms = max(float(np.sum(w.astype(np.float64) ** 2)) / len(w), 0.0)
        if math.sqrt(ms) >= 0.001:
            total += ms
            count += 1
    if count == 0:
        return 0.0
    peak = float(np.max(np.abs(x)))
    g = -27.0 - 20.0 * math.log10(math.sqrt(total / count))
    if g > 0 and peak > 0:
        g = min(g, max(-1.0 - 20.0 * math.log10(peak), 0.0))
    x *= np.float32(10.0 ** (g / 20.0))
    return g


def front_end(x):
    """Gate, normalise, pad to a multiple of 512. Returns a new float32 array (padded)."""
    x = np.ascontiguousarray(x, dtype=np.float32).copy()
    n = len(x)
    peak = float(max(abs(float(x.min())), abs(float(x.max())))) if n else 0.0
    open_level = float(np.float32(peak * 0.001))
    apply_activity_gate(x, open_level)
    normalise_loudness(x)
    pad = 0 if n % HOP == 0 else HOP - n % HOP
    if pad:
        x = np.concatenate([x, np.zeros(pad, dtype=np.float32)])
    return x


# ---------------------------------------------------------------- network

def _torch():
    import torch
    return torch


def band_kernels():
    """Complex band kernels of both framings inside the 4096-sample frame, a Hann window per band
    whose length follows the band's width (constant Q, at most 4096 for the long framing and 1024 for
    the short one), centred in the frame. -> (kernels [4096, 2 * 2 * 144] as re/im pairs, window lengths)."""
    f = np.geomspace(30.0, 16000.0, N_BANDS)
    ratio = f[1] / f[0]
    lengths = []
    for cap in (FRAME, 1024):
        L = np.clip(np.round(4.0 * SR / (f * (ratio - 1.0)) / 2.0), 64, cap).astype(int)
        lengths.append(L)
    cols = []
    t = np.arange(FRAME) - FRAME / 2 + 0.5
    for L in lengths:
        for b in range(N_BANDS):
            w = np.zeros(FRAME)
            s = (FRAME - L[b]) // 2
            w[s:s + L[b]] = np.hanning(L[b] + 2)[1:-1]
            w /= w.sum()
            cols.append(w * np.cos(2 * np.pi * f[b] * t / SR))
            cols.append(-w * np.sin(2 * np.pi * f[b] * t / SR))
    return np.stack(cols, axis=1).astype(np.float32), lengths


# Rate groups of the bands: below 480 Hz at 1/32 of the rate, below 1900 Hz at 1/8, the rest at
# the full rate. Each kernel is the full-rate one sampled at the group's rate (the low-pass filters
# keep every band's main lobe), so the features match the full-rate framing to about 1e-3.
# Upper edges per framing (long, short): the short framing's wider main lobes leave the 1/32 group earlier.
GROUPS = [((480.0, 320.0), 32), ((1900.0, 1900.0), 8), ((None, None), 1)]
FEATURE_GAIN = 1000.0


def lowpass_blocks(taps, fs, blk, dec, phase):
    """Kaiser low-pass to the decimated rate's Nyquist as block matrices: output r of input block b
    (r < blk / dec) sits at input sample blk * b + dec * r + phase. -> ([blk, nq * blk / dec], first q)."""
    from scipy.signal import firwin
    h = firwin(taps, fs / (2 * dec), window=("kaiser", 7.86), fs=fs)
    c = taps // 2
    per = blk // dec
    qs = range(-((c + blk - 1 - phase) // blk) - 1, (dec * (per - 1) + phase + c) // blk + 1)
    mats = []
    for q in qs:
        A = np.zeros((blk, per))
        for i in range(blk):
            for r in range(per):
                d = blk * q + i - dec * r - phase
                if -c <= d <= c:
                    A[i, r] = h[d + c]
        mats.append(A)
    keep = [k for k, A in enumerate(mats) if np.any(A)]
    mats = mats[keep[0]:keep[-1] + 1]
    return np.concatenate(mats, axis=1).astype(np.float32), qs[keep[0]]


def band_kernels_grouped():
    """The kernels of band_kernels() by rate group, sampled at the group's rate and scaled by its
    factor and by FEATURE_GAIN: [(rate factor, [4096 / factor, 2 * bands] re/im pairs, band index
    of each)]."""
    f = np.geomspace(30.0, 16000.0, N_BANDS)
    _, lengths = band_kernels()
    out = []
    lo = (0.0, 0.0)
    for hi, D in GROUPS:
        cols, idx = [], []
        for g, L in enumerate(lengths):
            for b in range(N_BANDS):
                if not (f[b] >= lo[g] and (hi[g] is None or f[b] < hi[g])):
                    continue
                s = (FRAME - L[b]) // 2
                norm = np.hanning(L[b] + 2)[1:-1].sum()
                n = np.arange(0, FRAME, D).astype(np.float64)
                u = n - s + 1
                w = np.where((u >= 0) & (u <= L[b] + 1), 0.5 - 0.5 * np.cos(2 * np.pi * u / (L[b] + 1)), 0.0)
                w *= D * FEATURE_GAIN / norm
                ph = 2 * np.pi * f[b] * (n - FRAME / 2 + 0.5) / SR
                cols.append(np.stack([w * np.cos(ph), -w * np.sin(ph)], axis=1))
                idx.append(g * N_BANDS + b)
        out.append((D, np.concatenate(cols, axis=1).astype(np.float32), np.array(idx)))
        lo = hi
    return out


def build_modules():
    torch = _torch()
    nn = torch.nn
    F = nn.functional

    class Features(nn.Module):
        """Two framings of 4096 at hop 512 as a strided convolution with 1792 zeros each side, done as
        eight 512-sample sub-kernel products over blocks (no frame copies, no FFT), -> log band magnitudes.
        Channels are ordered by window length so that the channels a sub-kernel touches are a prefix."""

        def __init__(self):
            super().__init__()
            K, lengths = band_kernels()
            L = np.concatenate(lengths)  # per band of both framings
            order = np.argsort(-L, kind="stable")
            self.register_buffer("order_inv", torch.from_numpy(np.argsort(order)))
            cols = np.stack([K[:, 2 * order], K[:, 2 * order + 1]], axis=2).reshape(FRAME, -1)
            self.widths = []
            for j in range(FRAME // HOP):
                sub = cols[j * HOP:(j + 1) * HOP]
                nz = np.nonzero(np.abs(sub).max(axis=0) > 0)[0]
                width = int(nz.max() + 1) if len(nz) else 0
                width += width % 2
                self.register_buffer(f"k{j}", torch.from_numpy(np.ascontiguousarray(sub[:, :width])))
                self.widths.append(width)
            self.channels = cols.shape[1]

        def forward(self, audio):  # audio [B, n]; a tail short of a whole hop adds no frame
            b = audio.shape[0]
            audio = audio[:, :audio.shape[1] // HOP * HOP]
            x = torch.nn.functional.pad(audio, (SIDE_PAD, SIDE_PAD)).reshape(b, -1, HOP)  # [B, T + 7, 512]
            last = FRAME // HOP - 1
            acc = None
            for j in range(FRAME // HOP):
                w = self.widths[j]
                if w == 0:
                    continue
                end = x.shape[1] - last + j
                y = torch.matmul(x[:, j:end], getattr(self, f"k{j}"))
                if w < self.channels:
                    y = torch.nn.functional.pad(y, (0, self.channels - w))
                acc = y if acc is None else acc + y
            re, im = acc[..., 0::2], acc[..., 1::2]
            mag = torch.sqrt(re * re + im * im + 1e-12)[..., self.order_inv]  # [B, T, 288]
            feats = torch.log1p(mag * 1000.0).transpose(1, 2)
            return feats.reshape(b, 2, N_BANDS, -1)

    class FastFeatures(nn.Module):
        """The features of Features with few multiply-adds and small intermediates: the low bands on
        the input decimated by 8 and 32 (block-matrix low-passes), each group's frames as one product."""

        def __init__(self):
            super().__init__()
            groups = band_kernels_grouped()
            (_, ka, ia), (_, kb, ib), (_, kc, ic) = groups
            self.register_buffer("ka", torch.from_numpy(ka))  # [128, 2 a]: frames of 8 blocks of 16
            self.register_buffer("kb", torch.from_numpy(kb))  # [512, 2 b]: frames of 8 blocks of 64
            # full rate: only the blocks the kernels reach, products taken before the frame shift
            used = [j for j in range(FRAME // HOP) if np.any(kc[j * HOP:(j + 1) * HOP])]
            self.c_blocks = used
            self.c_width = kc.shape[1]
            self.register_buffer("kc", torch.from_numpy(np.concatenate([kc[j * HOP:(j + 1) * HOP] for j in used], axis=1)))
            self.register_buffer("order_inv", torch.from_numpy(np.argsort(np.concatenate([ia, ib, ic]))))
            d8, self.q8 = lowpass_blocks(191, SR, 64, 8, 32)
            d4, self.q4 = lowpass_blocks(127, SR / 8, 16, 4, 0)
            self.register_buffer("d8", torch.from_numpy(d8))
            self.register_buffer("d4", torch.from_numpy(d4))

        @staticmethod
        def _decimate(x, mats, q0, blk, per):
            """x [B, n] (n a multiple of blk) -> [B, n / (blk / per)] through block matrices."""
            b = x.shape[0]
            nq = mats.shape[1] // per
            lead = -q0
            xb = torch.nn.functional.pad(x, (lead * blk, (nq - 1 - lead) * blk)).reshape(b, -1, blk)
            p = torch.matmul(xb, mats)
            m = xb.shape[1] - nq + 1
            y = None
            for q in range(nq):
                t = p[:, q:q + m, q * per:(q + 1) * per]
                y = t if y is None else y + t
            return y.reshape(b, -1)

        @staticmethod
        def _frames(z, blk, t):
            zb = z.reshape(z.shape[0], -1, blk)
            return torch.cat([zb[:, j:j + t] for j in range(FRAME // HOP)], dim=2)

        def forward(self, audio):  # audio [B, n]; a tail short of a whole hop adds no frame
            b = audio.shape[0]
            t = audio.shape[1] // HOP
            audio = audio[:, :t * HOP]
            x = torch.nn.functional.pad(audio, (SIDE_PAD, SIDE_PAD))  # (T + 7) * 512
            y8 = self._decimate(x, self.d8, self.q8, 64, 8)
            # low-rate sample i of a frame sits at full-rate sample 8 i of it
            y8 = torch.nn.functional.pad(y8, (4, 0))[:, :y8.shape[1]]
            y32 = self._decimate(y8, self.d4, self.q4, 16, 4)
            acc_a = torch.matmul(self._frames(y32, 16, t), self.ka)
            acc_b = torch.matmul(self._frames(y8, 64, t), self.kb)
            pc = torch.matmul(x.reshape(b, -1, HOP), self.kc)
            w = self.c_width
            acc_c = None
            for k, j in enumerate(self.c_blocks):
                part = pc[:, j:j + t, k * w:(k + 1) * w]
                acc_c = part if acc_c is None else acc_c + part
            acc = torch.cat([acc_a, acc_b, acc_c], dim=2)
            sq = (acc.reshape(b, t, -1, 2) ** 2).sum(dim=3)
            mag = torch.sqrt(sq + FEATURE_GAIN ** 2 * 1e-12)
            feats = torch.log1p(mag[..., self.order_inv]).transpose(1, 2)
            return feats.reshape(b, 2, N_BANDS, -1)

    # BN_ADAPT=first:A or all:A (tried, not shipped): a network's first or every trunk batch norm takes
    # a share A of its statistics from the recording's own frames
    adapt_scope, adapt_share = (os.environ.get("BN_ADAPT", "none:0").split(":") + ["0"])[:2]
    adapt_share = float(adapt_share) if adapt_scope in ("first", "all") else 0.0

    def adapted(bn, first):
        return adapt_share > 0 and not bn.training and (first or adapt_scope == "all")

    def norm(bn, x):
        a = adapt_share
        mu = (1 - a) * bn.running_mean[None, :, None] + a * x.mean(2, keepdim=True)
        var = (1 - a) * bn.running_var[None, :, None] + a * x.var(2, keepdim=True, unbiased=False)
        return (x - mu) * torch.rsqrt(var + bn.eps) * bn.weight[None, :, None] + bn.bias[None, :, None]

    class Block(nn.Module):
        def __init__(self, ch, dil, dropout=0.0, adapt=True):
            super().__init__()
            self.adapt = adapt
            self.conv = nn.Conv1d(ch, ch, 3, padding=dil, dilation=dil)
            self.bn = nn.BatchNorm1d(ch)
            self.drop = nn.Dropout1d(dropout)  # whole channels: no one detector of one kit's sound to lean on
            self.pw = nn.Conv1d(ch, ch, 1)

        def forward(self, x):
            y = self.conv(x)
            y = norm(self.bn, y) if self.adapt and adapted(self.bn, False) else self.bn(y)
            return x + self.pw(self.drop(torch.relu(y)))

    class VelocityContext(nn.Module):
        """How loud a class's hits are in this recording, as a reference for each hit's velocity: a
        kit's mix level and velocity curve are unknown, a performance's spread of velocities is not.
        Per class, features pooled over the whole input at the frames the onset head holds likely
        hits of the class give that class's velocity logits a scale and an offset (zero at start)."""

        def __init__(self, ch, k=16):
            super().__init__()
            self.feat = nn.Conv1d(ch, k, 1)
            self.scale = nn.Parameter(torch.zeros(k, 9))
            self.shift = nn.Parameter(torch.zeros(k, 9))

        def forward(self, h, onset_logits, v):
            w = torch.sigmoid(onset_logits).detach()                              # [B, 9, T]
            g = torch.relu(self.feat(h))                                          # [B, k, T]
            ctx = torch.matmul(g, w.transpose(1, 2)) / (w.sum(2).unsqueeze(1) + 1e-2)  # [B, k, 9]
            a = (ctx * self.scale).sum(1).unsqueeze(2)                            # [B, 9, 1]
            b = (ctx * self.shift).sum(1).unsqueeze(2)
            return v * torch.exp(a) + b

    class VelocityPath(nn.Module):
        """Velocity of its own beside an ensemble's, so that the onsets stay bit for bit: a small
        convolution stack over the features, the ensemble's onset probabilities and velocity logits,
        whose output (zero at start) is added to those velocity logits; with a context, its own
        reference of the recording (see VelocityContext) scales and offsets the sum."""

        def __init__(self, ch=32, context=False):
            super().__init__()
            self.inp = nn.Sequential(nn.Conv1d(2 * N_BANDS + 18, ch, 3, padding=1), nn.BatchNorm1d(ch), nn.ReLU())
            self.blocks = nn.Sequential(*[Block(ch, d, adapt=False) for d in DILATIONS])
            self.out = nn.Conv1d(ch, 9, 1)
            nn.init.zeros_(self.out.weight)
            nn.init.zeros_(self.out.bias)
            self.vctx = VelocityContext(ch) if context else None

        def forward(self, feats, lo, lv):
            b, _, _, t = feats.shape
            h = self.blocks(self.inp(torch.cat([feats.reshape(b, 2 * N_BANDS, t), torch.sigmoid(lo), lv], dim=1)))
            v = lv + self.out(h)
            return v if self.vctx is None else self.vctx(h, lo, v)

    class BandConv(nn.Module):
        """Detectors shared along the bands, before the stack: the bands are log-spaced, so a kit tuned
        otherwise moves their output along the bands rather than changing it. Every STRIDE-th band."""

        STRIDE = 3  # taking the max over 3 bands instead costs three times the time in the runtime

        def __init__(self, ch):
            super().__init__()
            self.conv = nn.Conv2d(2, ch, (5, 3), padding=(2, 1), stride=(self.STRIDE, 1))
            self.bn = nn.BatchNorm2d(ch)
            self.channels = ch * (N_BANDS // self.STRIDE)

        def forward(self, feats):  # [B, 2, 144, T] -> [B, ch * 48, T]
            b, _, _, t = feats.shape
            return torch.relu(self.bn(self.conv(feats))).reshape(b, self.channels, t)

    class Net(nn.Module):
        """Features [B, 2, 144, T] -> onset logits and velocity logits [B, 9, T]. Bands of both framings
        are the channels of a temporal convolution stack: light in memory on long inputs. With
        band_conv, the stack sees the outputs of that many detectors shared along the bands instead."""

        def __init__(self, ch=64, dropout=0.0, velocity_context=False, band_conv=0):
            super().__init__()
            self.bands = BandConv(band_conv) if band_conv else None
            if self.bands is None:
                self.inp = nn.Sequential(nn.Conv1d(2 * N_BANDS, ch, 3, padding=1), nn.BatchNorm1d(ch), nn.ReLU())
            else:
                self.inp = nn.Sequential(nn.Conv1d(self.bands.channels, ch, 1), nn.BatchNorm1d(ch), nn.ReLU())
            self.blocks = nn.Sequential(*[Block(ch, d, dropout) for d in DILATIONS])
            self.onset = nn.Conv1d(ch, 9, 1)
            self.velocity = nn.Conv1d(ch, 9, 1)
            self.vctx = VelocityContext(ch) if velocity_context else None

        def trunk(self, feats):
            b, _, _, t = feats.shape
            x = feats.reshape(b, 2 * N_BANDS, t) if self.bands is None else self.bands(feats)
            if adapted(self.inp[1], True):
                return self.blocks(torch.relu(norm(self.inp[1], self.inp[0](x))))
            return self.blocks(self.inp(x))

        def forward(self, feats):
            return self.heads(self.trunk(feats))

        @staticmethod
        def shape_of(state):
            """The constructor's options that a network's saved weights were made with."""
            conv = state.get("bands.conv.weight")
            return {"velocity_context": any(k.startswith("vctx.") for k in state),
                    "band_conv": 0 if conv is None else conv.shape[0]}

        def heads(self, h):
            lo, lv = self.onset(h), self.velocity(h)
            return lo, lv if self.vctx is None else self.vctx(h, lo, lv)

        @staticmethod
        def from_state(state):
            """A network shaped like the saved weights (with or without the velocity context)."""
            if any(k.startswith("members.") for k in state):
                n = 1 + max(int(k.split(".")[1]) for k in state if k.startswith("members."))
                path = None
                if "path.inp.0.weight" in state:
                    path = VelocityPath(state["path.inp.0.weight"].shape[0], "path.vctx.scale" in state)
                ens = Ensemble([Net.from_state({k.split(".", 2)[2]: v for k, v in state.items()
                                                if k.startswith(f"members.{i}.")}) for i in range(n)], path)
                ens.load_state_dict(state)
                return ens
            net = Net(**Net.shape_of(state))
            net.load_state_dict(state)
            return net

    class Ensemble(nn.Module):
        """Networks of their own runs over the same features: their logits averaged."""

        def __init__(self, members, path=None):
            super().__init__()
            self.members = nn.ModuleList(members)
            self.path = path

        def forward(self, feats):
            outs = [m(feats) for m in self.members]
            lo, lv = sum(o[0] for o in outs) / len(outs), sum(o[1] for o in outs) / len(outs)
            return lo, lv if self.path is None else self.path(feats, lo.detach(), lv.detach())

    class OnsetShape(nn.Module):
        """One peak per hit at the decoder's default thresholds. What the decoder would drop anyway
        (frames within the suppression width of a stronger peak, the weaker of a closed and an open
        hi-hat within a frame of each other, with its own suppression width) is pressed just under
        the threshold, in order, so that no two of them become equal; the peaks the decoder keeps
        are left as they were. Decisions are taken on the probabilities the decoder compares, ties
        as it breaks them: the earlier frame, then the closed hi-hat. (A plateau of equal frames
        would keep its first where the decoder takes its middle: the calibration keeps peaks from
        saturating.)"""

        ROUNDS = 2  # a link of a chain of peaks a round; two gave the same as three on every kit
        SQUASH = 256.0  # held logits above (threshold - 0.1) rise 1/256 as fast: under (threshold - 0.05) up to 13

        def __init__(self):
            super().__init__()
            # the decoder's table, which per_width, local and the ride's reach in forward are written for
            assert SUPPRESSION == [0, 4, 4, 6, 0, 4, 4, 4, 4] and PEAK_RADIUS == [2, 1, 1, 1, 2, 1, 1, 1, 2]
            thr = torch.tensor(DEFAULT_THRESHOLDS, dtype=torch.float32).view(1, 9, 1)
            self.register_buffer("thr", thr)
            self.register_buffer("knee", (torch.logit(thr.double()) - 0.1).float())
            self.register_buffer("ceiling", (torch.logit(thr.double()) - 0.05).float())
            self.register_buffer("suppresses", torch.tensor([n > 0 for n in SUPPRESSION]).view(1, 9, 1))
            self.register_buffer("wide", torch.tensor([r == 2 for r in PEAK_RADIUS]).view(1, 9, 1))

        def per_width(self, x, fn):
            """fn(rows, h) for each class's reach h (frames either side within its suppression width):
            three, and five for the open hi-hat alone; none for kick and low tom."""
            a, b = fn(x, 3), fn(x[:, 3:4], 5)
            return torch.cat([a[:, :3], b, a[:, 4:]], dim=1) & self.suppresses

        @staticmethod
        def before(p, h):  # max over the h frames before each frame
            return F.max_pool1d(F.pad(p, (h, 0), value=-1.0), h, 1)[..., :p.shape[-1]]

        @staticmethod
        def after(p, h):  # max over the h frames after each frame
            return F.max_pool1d(F.pad(p, (0, h), value=-1.0), h, 1)[..., 1:]

        def held(self, marks):
            """Frames within their class's suppression width of a marked frame."""
            return self.per_width(marks.float(), lambda x, h: F.max_pool1d(x, 2 * h + 1, 1, h) > 0)

        def local(self, p):
            """The decoder's peak candidates but for the threshold: the maxima over the class's radius."""
            near = F.max_pool1d(p, 3, 1, 1)
            return p == torch.where(self.wide, F.max_pool1d(near, 3, 1, 1), near)

        def press(self, z, hold, rows=slice(0, 9)):  # always from the unpressed logits: held frames keep their order
            knee, ceiling = self.knee[:, rows], self.ceiling[:, rows]
            pressed = torch.minimum(knee + (z - knee) / self.SQUASH, ceiling)
            return torch.where(hold & (z > knee), pressed, z)

        def forward(self, z):  # calibrated onset logits [B, 9, F]
            p = torch.sigmoid(z)
            knee = torch.sigmoid(self.knee)
            local = self.local(p)
            alive = local & (p >= self.thr)  # the peaks the decoder sees at its default thresholds
            was = local & (p >= knee)
            kept = torch.zeros_like(alive)
            for _ in range(self.ROUNDS):  # the decoder's greedy suppression
                q = torch.where(alive, p, torch.full_like(p, -1.0))
                kept = kept | (alive & self.per_width(q, lambda x, h: (x > self.before(x, h)) & (x >= self.after(x, h))))
                alive = alive & ~(self.held(kept) & ~kept)
            hold = self.held(kept) & ~kept
            hats = torch.sigmoid(self.press(z[:, 2:4], hold[:, 2:4], slice(2, 4)))
            hold = hold | self.held(self.hihat_losers(hats))
            # Pressed alone, a held frame could leave a neighbour standing above it: a new peak. So
            # the rest of its run above the knee goes down with it, peaks of their own excepted.
            hold = hold | (self.run_of(z, hold) & ~was)
            # Across a gap a neighbour is still within reach of the ride's radius of 2 (kick and low
            # tom, the other classes of that radius, are never pressed).
            ride = torch.sigmoid(self.press(z[:, 8:], hold[:, 8:], slice(8, 9)))
            risen = (ride == F.max_pool1d(ride, 5, 1, 2)) & (ride >= knee[:, 8:]) & ~was[:, 8:]
            return self.press(z, torch.cat([hold[:, :8], hold[:, 8:] | risen], dim=1))

        def run_of(self, z, marks):
            """Frames above the knee whose run of such frames holds a marked one."""
            above = z > self.knee
            start = above & ~torch.cat([torch.zeros_like(above[..., :1]), above[..., :-1]], dim=-1)
            # run numbers counted in floats: exact up to 2^24 runs, beyond the nine rows of the longest job
            run = (torch.cumsum(start.reshape(-1).to(z.dtype), 0) * above.reshape(-1)).long()  # 0: under the knee
            marked = torch.zeros(run.shape[0] + 1, dtype=z.dtype).scatter_add(0, run, (marks & above).reshape(-1).to(z.dtype))
            return (marked.gather(0, run) > 0).reshape(z.shape) & above

        def hihat_losers(self, p):
            """Of closed (row 0 of p) and open hi-hat (row 1) peaks within a frame of each other, the
            ones the decoder's hi-hat pass drops, as marks over all nine rows."""
            near = F.max_pool1d(p, 3, 1, 1)
            cand = (p == near) & (p >= self.thr[:, 2:4])
            rc, ro = torch.where(cand, p, torch.full_like(p, -1.0)).split(1, dim=1)
            n = p.shape[-1]
            pc, po = F.pad(rc, (1, 1), value=-1.0), F.pad(ro, (1, 1), value=-1.0)
            lose_c = torch.zeros_like(cand[:, :1])
            lose_o = torch.zeros_like(lose_c)
            for s in (-1, 0, 1):  # the rival at frame f + s
                o_s, c_s = po[..., 1 + s:1 + s + n], pc[..., 1 + s:1 + s + n]
                lose_c = lose_c | ((o_s >= rc) if s < 0 else (o_s > rc))
                lose_o = lose_o | ((c_s >= ro) if s <= 0 else (c_s > ro))
            none = torch.zeros_like(lose_c)
            return torch.cat([none.expand(-1, 2, -1), cand & torch.cat([lose_c, lose_o], dim=1), none.expand(-1, 5, -1)], dim=1)

    class Exported(nn.Module):
        """The shipped graph: audio [n] -> onset, velocity [1, 9, n/512], calibration folded in."""

        def __init__(self, net):
            super().__init__()
            self.features = FastFeatures()
            self.net = net
            self.shape = OnsetShape()
            self.register_buffer("scale", torch.ones(1, 9, 1))
            self.register_buffer("bias", torch.zeros(1, 9, 1))
            self.register_buffer("vscale", torch.ones(1, 9, 1))
            self.register_buffer("vbias", torch.zeros(1, 9, 1))

        def forward(self, audio):
            o, v = self.net(self.features(audio.unsqueeze(0)))
            return torch.sigmoid(self.shape(o * self.scale + self.bias)), torch.sigmoid(v * self.vscale + self.vbias)

    FastFeatures.reference = Features  # the exact framing, to check the fast one against
    Net.VelocityPath = VelocityPath  # given to a finished ensemble by velocity_path.py
    return FastFeatures, Net, Exported
