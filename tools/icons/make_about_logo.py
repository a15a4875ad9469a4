#!/usr/bin/env python3
"""Draws the About dialog's logo (455 x 226, RGBA) into resources/embedded/zantic_about_logo.png.

The toolbar logo's drum, sticks and Z (make_logo.py), enlarged onto a rounded panel with a soft
accent glow. Plain Python (zlib); each pixel is sampled 3 x 3 times.
"""
import math

import make_logo

W, H, SS = 455, 226, 3
SCALE = 4.0
OX, OY = (W - make_logo.W * SCALE) / 2, (H - make_logo.H * SCALE) / 2 - 4
PANEL = (28, 22, 44)
GLOW = (168, 92, 255)
RADIUS = 24


def in_panel(x, y):
    cx = min(max(x, RADIUS), W - RADIUS)
    cy = min(max(y, RADIUS), H - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def colour_at(x, y):
    c = make_logo.colour_at((x - OX) / SCALE, (y - OY) / SCALE)
    if c is not None:
        return c
    if not in_panel(x, y):
        return None
    d = math.hypot((x - W / 2) / (W / 2), (y - H / 2) / (H / 2))
    t = max(0.0, 1.0 - d) ** 2 * 0.45
    return tuple(round(p + (g - p) * t) for p, g in zip(PANEL, GLOW))


def main():
    make_logo.write_png("zantic_about_logo.png", W, H, SS, colour_at)


if __name__ == "__main__":
    main()
