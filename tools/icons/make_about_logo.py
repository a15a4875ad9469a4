#!/usr/bin/env python3
"""Draws the About dialog's logo (455 x 226, RGBA) into resources/embedded/zantic_about_logo.png.

The toolbar logo's drum, sticks and Z (make_logo.py), enlarged onto a rounded panel with a soft
accent glow. Plain Python (zlib); each pixel is sampled 3 x 3 times.
"""
import math
import os
import struct
import zlib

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
    rows = []
    for py in range(H):
        row = bytearray([0])
        for px in range(W):
            r = g = b = a = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row += bytes([r // a, g // a, b // a, round(255 * a / (SS * SS))])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")

    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "..", "resources", "embedded", "zantic_about_logo.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
