"""Render every kit into cached one-shots: cache/banks/<kit>.npz.

Soundfonts are played through fluidsynth (reverb and chorus off, float output), one note per key
and velocity of the grid; Hydrogen kits are read from their layers, loose samples and GUS patches
from their files. Each voice is stored as
(class, sound key, grid velocity) -> mono samples at 44.1 kHz.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import json

import mido
import numpy as np
import soundfile as sf
from scipy.signal import resample_poly

from common import CACHE, KITS, NOTE_CLASS, SF_KEYS, SR, VEL_GRID

SPACING = 2.5  # seconds between rendered notes
LENGTH = 2.4  # seconds kept of each one-shot


def tail_fade(x):
    n = min(len(x), int(0.05 * SR))
    x = x.copy()
    x[len(x) - n:] *= np.linspace(1, 0, n, dtype=np.float32)
    return x


def trim(x):
    nz = np.nonzero(np.abs(x) > 1e-5)[0]
    if len(nz) == 0:
        return None
    return x[:min(len(x), nz[-1] + 1)]


def render_sf2(kit):
    notes = [(k, v) for k in SF_KEYS for v in VEL_GRID]
    mid = mido.MidiFile(ticks_per_beat=480)
    tr = mido.MidiTrack()
    mid.tracks.append(tr)
    tr.append(mido.MetaMessage("set_tempo", tempo=500000))  # 1 beat = 0.5 s
    ch = 9 if kit["bank"] == 128 else 0  # kits on bank 0 play on a melodic channel
    tr.append(mido.Message("program_change", channel=ch, program=0, time=0))
    ticks = int(SPACING * 960)
    first = True
    for k, v in notes:
        tr.append(mido.Message("note_on", channel=ch, note=k, velocity=v, time=0 if first else ticks - 96))
        tr.append(mido.Message("note_off", channel=ch, note=k, velocity=0, time=96))
        first = False
    tr.append(mido.MetaMessage("end_of_track", time=ticks))
    with tempfile.TemporaryDirectory() as td:
        mp = os.path.join(td, "n.mid")
        wp = os.path.join(td, "n.wav")
        mid.save(mp)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0", "-r", str(SR), "-O", "float",
                        "-T", "wav", "-F", wp, kit["path"], mp], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        audio, sr = sf.read(wp, dtype="float32", always_2d=True)
    assert sr == SR
    mono = audio.mean(axis=1)
    voices = []
    for i, (k, v) in enumerate(notes):
        s = int(round(i * SPACING * SR))
        seg = trim(mono[s:s + int(LENGTH * SR)])
        if seg is None or np.max(np.abs(seg)) < 1e-3:
            continue
        c = kit.get("key_class", {}).get(k, NOTE_CLASS[k])
        if c is not None:
            voices.append((c, k, v, 0, tail_fade(seg)))
    return voices


H2_RULES = [  # (regex on the lower-case instrument name, class, sound key)
    (r"ride.?crash", None, None), (r"clap|cowbell|conga|tambourine|whistle|zap|fx|click|(?<!bass )drum [12]|side o?hh|hat ring|hat low", None, None),
    (r"kick|bass ?drum|bassdrum", 0, 36), (r"stick", 1, 37), (r"snare", 1, 38),
    (r"pedal|hat 1 pd", 2, 44), (r"closed|hat.*cl|hh closed", 2, 42), (r"open|hat.*op|hh open", 3, 46),
    (r"tom ?low|low tom|floor", 4, 43), (r"tom ?mid|mid(dle)? tom|tom 2", 5, 47), (r"tom ?hi$|high tom|tom hi|tom 1", 6, 50),
    (r"ride-cup|bell", 8, 53), (r"ride", 8, 51), (r"crash|cymbal|splash", 7, 49),
]


def h2_class(name):
    n = name.lower()
    for rx, c, k in H2_RULES:
        if re.search(rx, n):
            return c, k
    return None, None


def load_sample(path):
    a, sr = sf.read(path, dtype="float32", always_2d=True)
    a = a.mean(axis=1)
    if sr != SR:
        from math import gcd
        g = gcd(sr, SR)
        a = resample_poly(a, SR // g, sr // g).astype(np.float32)
    return a[:int(LENGTH * SR)]


def render_h2(kit):
    root = ET.parse(os.path.join(kit["path"], "drumkit.xml")).getroot()
    for el in root.iter():
        if "}" in el.tag:
            el.tag = el.tag.split("}", 1)[1]
    voices = []
    il = root.find("instrumentList")
    for ins in il.findall("instrument"):
        name = (ins.findtext("name") or "").strip()
        c, key = kit.get("classes", {}).get(name) or h2_class(name)
        if c is None or name in kit.get("skip", ()):
            continue
        vol = float(ins.findtext("volume") or 1) * float(ins.findtext("gain") or 1)
        layers = []
        for ly in ins.iter("layer"):
            layers.append((ly.findtext("filename"), float(ly.findtext("min") or 0), float(ly.findtext("max") or 1),
                           float(ly.findtext("gain") or 1)))
        if not layers and ins.findtext("filename"):
            layers.append((ins.findtext("filename"), 0.0, 1.0, 1.0))
        if not layers:
            continue
        # instrument id keeps several kicks of one kit apart
        voices += layered_voices(kit["path"], c, key, int(ins.findtext("id") or 0), layers, vol, load_sample)
    return voices


def layered_voices(root, c, key, inst, layers, vol, loader):
    """Voices of one piece over the velocity grid: the layer whose range holds the velocity (else the
    nearest), scaled by the velocity. layers: [(file, lowest, highest, gain)], velocities 0..1."""
    voices = []
    cache = {}
    for v in VEL_GRID:
        vv = v / 127.0
        cand = [l for l in layers if l[1] <= vv <= l[2] + 1e-6] or \
            sorted(layers, key=lambda l: min(abs(vv - l[1]), abs(vv - l[2])))[:1]
        fn, _, _, g = cand[0]
        p = os.path.join(root, fn)
        if not os.path.exists(p):
            continue
        if fn not in cache:
            cache[fn] = loader(p)
        seg = trim(cache[fn] * np.float32(g * vol * vv))
        if seg is None:
            continue
        voices.append((c, key, v, inst, tail_fade(seg)))
    return voices


def render_files(kit):
    voices = []
    for i, (c, key, layers) in enumerate(kit["sounds"]):
        voices += layered_voices(kit["path"], c, key, i, [(f, lo, hi, 1.0) for f, lo, hi in layers], 1.0, load_sample)
    return voices


KIT_JSON_CLASSES = {"kick": 0, "snare": 1, "closed_hh": 2, "open_hh": 3, "low_tom": 4, "mid_tom": 5,
                    "high_tom": 6, "crash": 7, "ride": 8}


def read_kit_json(root, keys=None, classes=None):
    """Every hit a kit.json lists, grouped by instrument and velocity layer:
    [(name, class, sound key, [(lowest, highest velocity, [files in round-robin order])])].
    keys: sound keys that replace an instrument's own kit_note; classes: class names that replace its own."""
    with open(os.path.join(root, "kit.json")) as f:
        kit = json.load(f)
    if int(kit.get("rate", SR)) != SR:
        raise ValueError(f"{root}: kit rate {kit['rate']}, not {SR}")
    out = []
    for name, ins in kit["instruments"].items():
        cls = (classes or {}).get(name, ins["class"])
        if cls not in KIT_JSON_CLASSES:
            raise ValueError(f"{root}: {name} has unknown class {cls!r}")
        layers = {}
        for h in ins["hits"]:
            lo, hi = int(h["lovel"]), int(h["hivel"])
            if not 1 <= lo <= hi <= 127:
                raise ValueError(f"{root}: {name} hit {h.get('hit')} has velocities {lo}..{hi}")
            layers.setdefault((lo, hi), []).append((int(h["seq_position"]), h["file"]))
        ranges = sorted(layers)
        for a, b in zip(ranges[:-1], ranges[1:]):
            if b[0] <= a[1]:
                raise ValueError(f"{root}: {name} has overlapping velocity layers {a} and {b}")
        key = (keys or {}).get(name, int(ins["kit_note"]))
        out.append((name, KIT_JSON_CLASSES[cls], key,
                    [(lo, hi, [fn for _, fn in sorted(layers[(lo, hi)])]) for lo, hi in ranges]))
    return out


def render_kitjson(kit):
    """One voice per recorded hit, at its layer's middle velocity and its recorded level (the kit was
    mixed with one gain per microphone, so the layers' levels are the drum's own); round robins
    keep their order in the fifth field."""
    voices = []
    for inst, (_, c, key, layers) in enumerate(read_kit_json(kit["path"], kit.get("keys"), kit.get("classes"))):
        for lo, hi, files in layers:
            v = (lo + hi + 1) // 2
            for rr, fn in enumerate(files):
                seg = trim(load_sample(os.path.join(kit["path"], fn)))
                if seg is None:
                    raise ValueError(f"{kit['path']}: {fn} is silent")
                voices.append((c, key, v, inst, rr, tail_fade(seg)))
    return voices


def load_pat(path):
    """The first sample of a GUS patch: 16- or 8-bit, signed or unsigned, at its own rate."""
    b = open(path, "rb").read()
    if not b.startswith(b"GF1PATCH"):
        raise ValueError(f"{path}: not a GUS patch")
    o = 129 + 63 + 47  # file, instrument and layer headers
    n, rate = struct.unpack_from("<I", b, o + 8)[0], struct.unpack_from("<H", b, o + 20)[0]
    modes = b[o + 55]
    raw = b[o + 96:o + 96 + n]
    if modes & 1:
        a = np.frombuffer(raw[:len(raw) // 2 * 2], dtype="<u2" if modes & 2 else "<i2").astype(np.float32)
        a = (a - 32768 if modes & 2 else a) / 32768.0
    else:
        a = np.frombuffer(raw, dtype=np.uint8 if modes & 2 else np.int8).astype(np.float32)
        a = (a - 128 if modes & 2 else a) / 128.0
    if rate != SR:
        from math import gcd
        g = gcd(rate, SR)
        a = resample_poly(a, SR // g, rate // g).astype(np.float32)
    return a[:int(LENGTH * SR)]


def render_pat(kit):
    voices = []
    for fn in sorted(os.listdir(kit["path"])):
        m = re.match(r"(\d{3})_.*\.pat$", fn)
        if not m or int(m.group(1)) not in SF_KEYS:
            continue
        key = int(m.group(1))
        voices += layered_voices(kit["path"], NOTE_CLASS[key], key, 0, [(fn, 0.0, 1.0, 1.0)], 1.0, load_pat)
    return voices


def main():
    out = os.path.join(CACHE, "banks")
    os.makedirs(out, exist_ok=True)
    only = set(sys.argv[1:])
    for kit in KITS:
        if only and kit["name"] not in only:
            continue
        dst = os.path.join(out, kit["name"] + ".npz")
        if os.path.exists(dst):
            continue
        voices = render_kit(kit)
        save_bank(dst, voices)
        per = np.bincount(np.array([c for c, *_ in voices], dtype=np.int64), minlength=9)
        print(f"{kit['name']}: {len(voices)} one-shots, one-shots per class {per.tolist()}", flush=True)


def render_kit(kit):
    """(class, sound key, velocity, instrument, round robin, samples) of every one-shot of a kit."""
    if kit["kind"] == "kitjson":
        return render_kitjson(kit)
    voices = {"sf2": render_sf2, "h2": render_h2, "files": render_files, "pat": render_pat}[kit["kind"]](kit)
    return [(c, k, v, i, 0, s) for c, k, v, i, s in voices]


def save_bank(dst, voices):
    meta = np.array([(c, k, v, i, rr) for c, k, v, i, rr, _ in voices], dtype=np.int32)
    lens = np.array([len(s) for *_, s in voices], dtype=np.int64)
    data = np.concatenate([s for *_, s in voices]).astype(np.float32)
    np.savez(dst, meta=meta, lens=lens, data=data)


if __name__ == "__main__":
    main()
