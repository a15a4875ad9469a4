"""Drum kits synthesised from scratch, a fresh one for each clip.

The recorded kits are few, and each tunes its toms and voices its cymbals its own way; a network
that learns them learns those ten kits' sounds as much as the instruments. These kits are drawn
from wide ranges of the instruments' physics (membrane modes, pitch glides, wire noise,
inharmonic metal), so that no absolute pitch or timbre tells a class on its own. Within a kit the
toms keep their order (low < mid < high, a few semitones apart), the two hi-hats share one metal,
and every piece gets brighter as it is hit harder, as real ones do.

`ProceduralBank(rng)` has the `Bank` interface that `synth.render` plays: voices keyed
(class, -1, 0) -> {velocity: samples}, their exponents and the classes present.
"""
import numpy as np
from scipy import fft as sp_fft
from scipy.signal import lfilter

from common import SR
from synth import Bank

LAYERS = (40, 72, 100, 127)
MODE_RATIOS = np.array([1.0, 1.59, 2.14, 2.30, 2.65, 2.92, 3.16])  # a struck membrane's first modes


def _t(seconds):
    return np.arange(int(seconds * SR), dtype=np.float64) / SR


def _spectral(x, gain_of_freq):
    """x filtered by a zero-phase gain given per FFT bin frequency."""
    n = len(x)
    m = sp_fft.next_fast_len(n, real=True)  # odd lengths cost many times more
    f = np.fft.rfftfreq(m, 1.0 / SR)
    return sp_fft.irfft(sp_fft.rfft(x, m) * gain_of_freq(f), m)[:n]


def _smooth_eq(rng, depth_db, nodes=8):
    """A random smooth gain over log frequency, 30 Hz to 20 kHz."""
    pts = np.linspace(np.log(30.0), np.log(20000.0), nodes)
    g = rng.uniform(-depth_db, depth_db, nodes)
    return lambda f: 10 ** (np.interp(np.log(np.maximum(f, 1.0)), pts, g) / 20)


def _band(lo, hi, order=2):
    def gain(f):
        f = np.maximum(f, 1.0)
        return 1.0 / np.sqrt(1 + (lo / f) ** (2 * order)) / np.sqrt(1 + (f / hi) ** (2 * order))
    return gain


def _noise(rng, seconds, lo, hi, eq):
    x = rng.standard_normal(int(seconds * SR))
    return _spectral(x, lambda f: _band(lo, hi)(f) * eq(f))


def _metal(rng, seconds, lo, hi, count, noise_share):
    """Inharmonic partials (log-uniform between lo and hi, random decays) plus shaped noise."""
    n = int(seconds * SR)
    freqs = np.exp(rng.uniform(np.log(lo), np.log(hi), count))
    amps = rng.uniform(0.2, 1.0, count) * (freqs / lo) ** rng.uniform(-0.6, 0.1)
    rates = rng.uniform(0.6, 1.6, count) * 3.0  # each partial's decay, per second
    impulse = np.zeros(n)
    impulse[0] = 1.0
    out = np.zeros(n)
    for f, a, r in zip(freqs, amps, rates):
        # a damped sinusoid as a two-pole resonator's impulse response: far cheaper than sin()
        w, pole = 2 * np.pi * f / SR, np.exp(-r / SR)
        out += a * lfilter([np.sin(w)], [1.0, -2 * pole * np.cos(w), pole * pole], impulse)
    out /= np.sqrt(np.mean(out ** 2)) + 1e-9
    nz = _noise(rng, seconds, lo * 0.7, min(hi * 1.3, 20000.0), _smooth_eq(rng, 6))
    nz /= np.sqrt(np.mean(nz ** 2)) + 1e-9
    return (1 - noise_share) * out + noise_share * nz


def _membrane(t, f0, glide, glide_tau, decay, modes, mode_amps):
    """Damped modes of a membrane whose pitch falls from f0 * (1 + glide) to f0 as it rings."""
    inst = f0 * (1 + glide * np.exp(-t / glide_tau))
    phase = 2 * np.pi * np.cumsum(inst) / SR
    out = np.zeros(len(t))
    for k, (r, a) in enumerate(zip(modes, mode_amps)):
        # from rest: a phase of its own would start each mode with a step, a click of every velocity
        out += a * np.sin(r * phase) * np.exp(-t / (decay / (1 + 0.7 * k)))
    return out


def _attack(rng, seconds, lo, hi, tau):
    """A noise burst of decay tau, zero-padded to the piece's length."""
    short = min(seconds, 10 * tau + 0.01)
    out = np.zeros(int(seconds * SR))
    burst = _noise(rng, short, lo, hi, lambda f: 1.0) * np.exp(-_t(short) / tau)
    out[:len(burst)] = burst
    return out


def _brightness(x, level, fc_soft, fc_hard):
    """Softer hits are darker: a low-pass whose corner rises with the velocity."""
    fc = fc_soft * (fc_hard / fc_soft) ** level
    return _spectral(x, lambda f: 1.0 / np.sqrt(1 + (f / fc) ** 2))


def _saturate(x, drive, level):
    """Harder hits drive harder: the peak goes through tanh at a drive rising with the level."""
    d = 1 + (drive - 1) * level
    if d <= 1.05:
        return x
    peak = np.max(np.abs(x)) + 1e-9
    return np.tanh(d * x / peak) / np.tanh(d) * peak


def _layers(rng, make, fc_soft, fc_hard, curve):
    """Velocity layers of one piece: the loudest normalised, the rest scaled down along a curve
    and darkened. `make(level, rng)` gives the raw hit at a level in (0, 1]."""
    out = {}
    top = None
    seed = int(rng.integers(2 ** 32))  # one stick, one head: the same noise at every velocity
    for v in sorted(LAYERS, reverse=True):  # the loudest first: it sets the scale
        level = v / 127.0
        x = _brightness(make(level, np.random.default_rng(seed)), level, fc_soft, fc_hard)
        if top is None:
            top = 0.5 / (np.max(np.abs(x)) + 1e-9)
        out[v] = x * top * level ** curve
    tail = int(0.01 * SR)
    for v, x in out.items():
        x = x.astype(np.float32)
        x[-tail:] *= np.linspace(1, 0, tail, dtype=np.float32)
        out[v] = x
    return out


def _kick(rng):
    f0 = rng.uniform(38, 80)
    start = rng.uniform(1.5, 4.5)
    tau_p = rng.uniform(0.006, 0.05)
    decay = rng.uniform(0.1, 0.5)
    click = rng.uniform(0.05, 0.6)
    click_tau = rng.uniform(0.001, 0.006)
    click_band = (rng.uniform(800, 3000), rng.uniform(5000, 14000))
    drive = rng.uniform(1.0, 3.0)
    seconds = min(2.2, decay * 5 + 0.05)

    def make(level, rng):
        t = _t(seconds)
        body = _membrane(t, f0, (start - 1) * (0.6 + 0.4 * level), tau_p, decay, MODE_RATIOS[:2],
                         [1.0, rng.uniform(0, 0.15)])
        x = body + click * level * _attack(rng, seconds, *click_band, click_tau)
        return _saturate(x, drive, level)
    return _layers(rng, make, 1500, 12000, rng.uniform(0.6, 1.4))


def _snare(rng):
    f0 = rng.uniform(140, 280)
    amps = rng.uniform(0.2, 1.0, 5) * np.array([1, 0.8, 0.6, 0.5, 0.4])
    decay = rng.uniform(0.05, 0.2)
    wires = rng.uniform(0.4, 2.0)
    wire_tau = rng.uniform(0.06, 0.3)
    wire_band = (rng.uniform(600, 2500), rng.uniform(7000, 16000))
    wire_eq = _smooth_eq(rng, 6)
    ring = rng.uniform(0, 0.3) if rng.random() < 0.4 else 0.0
    ring_f = rng.uniform(350, 1100)
    seconds = min(1.5, max(decay, wire_tau) * 5 + 0.05)

    def make(level, rng):
        t = _t(seconds)
        body = _membrane(t, f0, rng.uniform(0.02, 0.12), 0.02, decay, MODE_RATIOS[:5], amps)
        noise = _noise(rng, seconds, *wire_band, wire_eq)
        noise = noise / (np.sqrt(np.mean(noise ** 2)) + 1e-9) * 0.3 * np.exp(-t / wire_tau)
        x = body + wires * (0.6 + 0.4 * level) * noise + ring * np.sin(2 * np.pi * ring_f * t) * np.exp(-t / 0.12)
        return x + 0.5 * level * _attack(rng, seconds, 2000, 12000, 0.002)
    return _layers(rng, make, 2500, 16000, rng.uniform(0.6, 1.4))


def _toms(rng):
    """Low, mid and high tom of one kit: one make of drum at three tunings, in order."""
    low = rng.uniform(60, 140)
    steps = rng.uniform(2, 7, 2)
    tunings = [low, low * 2 ** (steps[0] / 12), low * 2 ** (steps.sum() / 12)]
    amps = rng.uniform(0.1, 1.0, 6) * np.array([1, 0.7, 0.5, 0.4, 0.3, 0.2])
    amps[0] = 1.0
    glide = rng.uniform(0.03, 0.35)
    glide_tau = rng.uniform(0.02, 0.15)
    decay0 = rng.uniform(0.2, 0.9)
    stick = rng.uniform(0.3, 1.5)
    eq = _smooth_eq(rng, 4)
    curve = rng.uniform(0.6, 1.4)
    drive = rng.uniform(1.0, 2.0)
    out = []
    for f0 in tunings:
        decay = decay0 * (tunings[0] / f0) ** 0.5  # smaller drums ring shorter
        seconds = min(2.3, decay * 4 + 0.05)

        def make(level, rng, f0=f0, decay=decay, seconds=seconds):
            t = _t(seconds)
            x = _membrane(t, f0, glide * (0.5 + 0.5 * level), glide_tau, decay, MODE_RATIOS[:6], amps)
            x = x + stick * level * _attack(rng, seconds, 1500, 10000, 0.003)
            return _spectral(_saturate(x, drive, level), eq)
        out.append(_layers(rng, make, 1200, 12000, curve))
    return out


def _hats(rng):
    """Closed and open hi-hat from one pair of cymbals."""
    lo, hi = rng.uniform(2500, 6000), rng.uniform(12000, 19000)
    metal = _metal(rng, 1.8, lo, hi, int(rng.integers(30, 90)), rng.uniform(0.2, 0.8))
    hp = _band(rng.uniform(3000, 7000), 20000)
    metal = _spectral(metal, hp)
    closed_tau = rng.uniform(0.015, 0.07)
    open_tau = rng.uniform(0.25, 0.9)
    curve = rng.uniform(0.6, 1.4)

    def shaped(seconds, tau):
        def make(level, rng):
            t = _t(seconds)
            x = metal[:len(t)] * np.exp(-t / tau)
            return x + 0.3 * level * _attack(rng, seconds, 4000, 16000, 0.0015)
        return make
    closed = _layers(rng, shaped(min(0.5, closed_tau * 7 + 0.02), closed_tau), 5000, 18000, curve)
    opened = _layers(rng, shaped(min(1.8, open_tau * 4), open_tau), 5000, 18000, curve)
    return closed, opened


def _cymbal(rng, ride):
    seconds = 2.35
    if ride:
        lo, hi, count, share = rng.uniform(300, 900), rng.uniform(9000, 16000), int(rng.integers(15, 50)), rng.uniform(0.05, 0.3)
        tau = rng.uniform(0.8, 2.5)
        ping = rng.uniform(0.3, 1.0)
    else:
        lo, hi, count, share = rng.uniform(250, 700), rng.uniform(12000, 19000), int(rng.integers(60, 160)), rng.uniform(0.3, 0.8)
        tau = rng.uniform(0.6, 2.0)
        ping = rng.uniform(0.0, 0.3)
    metal = _metal(rng, seconds, lo, hi, count, share)
    swell = rng.uniform(0.001, 0.012)
    curve = rng.uniform(0.6, 1.4)

    def make(level, rng):
        t = _t(seconds)
        env = np.exp(-t / tau) * (1 - np.exp(-t / swell))
        bright = _spectral(metal, _band(4000, 20000)) * np.exp(-t / (tau * 0.3))
        x = metal * env + (0.3 + 0.7 * level) * bright
        return x + ping * level * _attack(rng, seconds, 2000, 9000, 0.004)
    return _layers(rng, make, 3000, 19000, curve)


class ProceduralBank(Bank):
    def __init__(self, rng):
        self.kit = {"name": "procedural"}
        pieces = [_kick(rng), _snare(rng)]
        pieces += list(_hats(rng))
        pieces += _toms(rng)
        pieces += [_cymbal(rng, False), _cymbal(rng, True)]
        self.voices = {(c, -1, 0): layers for c, layers in enumerate(pieces)}
        self.exps = {v: 1.0 for v in self.voices}
        self.classes = list(range(9))

    def blend(self, banks, rng, share, toms_share):
        """Trade some of its pieces for recorded ones: each class with `share` chance from a
        random kit, the three toms together from one kit with `toms_share` chance."""
        toms = (4, 5, 6)
        if rng.random() < toms_share:
            have = [(j, b) for j, b in enumerate(banks) if set(toms) <= set(b.classes)]
            if have:
                j, b = have[rng.integers(len(have))]
                self._take(b, j, toms)
        for c in (0, 1, 2, 3, 7, 8):
            if rng.random() < share:
                have = [(j, b) for j, b in enumerate(banks) if c in b.classes]
                if have:
                    j, b = have[rng.integers(len(have))]
                    self._take(b, j, (c,))
        return self

    def _take(self, bank, j, classes):
        for c in classes:
            self.voices.pop((c, -1, 0), None)
            self.exps.pop((c, -1, 0), None)
        for (c, k, i), layers in bank.voices.items():
            if c in classes:
                self.voices[(c, k, 1000 + 1000 * j + i)] = layers
                self.exps[(c, k, 1000 + 1000 * j + i)] = bank.exps[(c, k, i)]
                if (c, k, i) in getattr(bank, "robins", {}):
                    self.robins = getattr(self, "robins", {})
                    self.robins[(c, k, 1000 + 1000 * j + i)] = bank.robins[(c, k, i)]
        self.classes = sorted(set(c for c, _, _ in self.voices))
