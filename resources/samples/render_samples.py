#!/usr/bin/python3
"""Renders the sampler's embedded sounds from the FluidR3 General MIDI soundfont.

Nine drum one-shots (mono, 32-bit PCM) on their General MIDI notes and four piano notes
(stereo, 16-bit PCM) at F#2..F#5, all at 44.1 kHz, trimmed to a fixed length and faded out.
Needs Debian's fluidsynth and fluid-soundfont-gm. Reproducible: the same packages give the
same files.

    /usr/bin/python3 resources/samples/render_samples.py [output folder]
"""

import array
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100

# name, GM note, frames kept
DRUMS = [
    ("kick", 36, 73165), ("snare", 38, 36611), ("c_hh", 42, 42800), ("o_hh", 46, 88149),
    ("ltom", 43, 59642), ("mtom", 47, 88149), ("htom", 50, 88149), ("crash", 49, 55825),
    ("ride", 51, 88149),
]
# name, note, frames kept
PIANO = [("F#5", 78, 193132), ("F#4", 66, 269729), ("F#3", 54, 331603), ("F#2", 42, 349530)]

DRUM_VELOCITY = 112
PIANO_VELOCITY = 100


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def one_note_midi(channel, program, note, velocity, hold_seconds):
    tpq = 480  # 120 BPM: one tick is 1/960 s
    hold_ticks = int(hold_seconds * 960)
    events = b""
    events += vlq(0) + bytes([0xC0 | channel, program])
    events += vlq(0) + bytes([0x90 | channel, note, velocity])
    events += vlq(hold_ticks) + bytes([0x80 | channel, note, 0])
    events += vlq(0) + b"\xFF\x2F\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq)
    return header + track


def render(midi_bytes, seconds):
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "note.mid")
        raw = os.path.join(tmp, "note.raw")
        with open(mid, "wb") as f:
            f.write(midi_bytes)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1.0",
                        "-r", str(RATE), "-O", "float", "-T", "raw", "-F", raw, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = array.array("f")
        with open(raw, "rb") as f:
            data.frombytes(f.read())
    frames = len(data) // 2
    left = data[0::2][:frames]
    right = data[1::2][:frames]
    return list(left), list(right)


def trim_and_fade(channel, frames, fade_frames):
    out = channel[:frames] + [0.0] * max(0, frames - len(channel))
    # Start at the first audible sample so that a note plays on time.
    for i in range(fade_frames):
        out[frames - fade_frames + i] *= 0.5 * (1.0 + math.cos(math.pi * i / fade_frames))
    return out


def leading_silence(channel, threshold=1.0e-4):
    for i, v in enumerate(channel):
        if abs(v) > threshold:
            return i
    return 0


def write_wav(path, channels, bits):
    frames = len(channels[0])
    scale = float(2 ** (bits - 1) - 1)
    code = "h" if bits == 16 else "i"
    pcm = array.array(code)
    for i in range(frames):
        for ch in channels:
            pcm.append(int(round(max(-1.0, min(1.0, ch[i])) * scale)))
    with wave.open(path, "wb") as w:
        w.setnchannels(len(channels))
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "embedded")
    os.makedirs(out_dir, exist_ok=True)

    drums = []
    for name, note, frames in DRUMS:
        left, right = render(one_note_midi(9, 0, note, DRUM_VELOCITY, 0.1), frames / RATE + 1.0)
        mono = [(l + r) * 0.5 for l, r in zip(left, right)]
        mono = mono[leading_silence(mono):]
        drums.append((name, trim_and_fade(mono, frames, 2205)))

    # One gain for the whole kit keeps the balance between drums as the soundfont has it.
    peak = max(max(abs(v) for v in s) for _, s in drums)
    gain = 0.89 / peak
    for name, samples in drums:
        write_wav(os.path.join(out_dir, "drum_" + name + ".wav"), [[v * gain for v in samples]], 32)

    pianos = []
    for name, note, frames in PIANO:
        left, right = render(one_note_midi(0, 0, note, PIANO_VELOCITY, frames / RATE * 0.6), frames / RATE + 1.0)
        start = min(leading_silence(left), leading_silence(right))
        pianos.append((name, [trim_and_fade(left[start:], frames, 4410), trim_and_fade(right[start:], frames, 4410)]))

    peak = max(max(abs(v) for ch in chans for v in ch) for _, chans in pianos)
    gain = 0.89 / peak
    for name, chans in pianos:
        write_wav(os.path.join(out_dir, "piano_" + name.replace("#", "s") + ".wav"), [[v * gain for v in ch] for ch in chans], 16)


if __name__ == "__main__":
    main()
