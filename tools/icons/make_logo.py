#!/usr/bin/env python3
"""Draws the toolbar logo (97 x 48, RGBA) into resources/embedded/zantic_logo.png.

Plain Python (zlib) so it runs anywhere: a snare drum seen from the side with two crossed
sticks, and the letter Z cut from three bars. Each pixel is sampled 4 x 4 times.
"""
import math
import os
import struct
import zlib

W, H, SS = 97, 48, 4

ACCENT = (168, 92, 255)
SHELL = (70, 52, 110)
HEAD = (236, 232, 246)
STICK = (222, 190, 140)
LETTER = (245, 245, 250)


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def stick(x0, y0, x1, y1, half):
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * half, dx / n * half
    return [(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)]


STICKS = [stick(6, 6, 30, 22, 1.3), stick(42, 6, 18, 22, 1.3)]
Z_BARS = [
    [(56, 9), (90, 9), (90, 15), (56, 15)],
    [(82, 15), (90, 15), (64, 33), (56, 33)],
    [(56, 33), (90, 33), (90, 39), (56, 39)],
]


def colour_at(x, y):
    """The colour of one sample, front to back; None is transparent."""
    for poly in Z_BARS:
        if in_polygon(x, y, poly):
            return LETTER
    for poly in STICKS:
        if in_polygon(x, y, poly):
            return STICK
    if in_ellipse(x, y, 24, 24, 19, 6):
        return HEAD
    if in_ellipse(x, y, 24, 25.5, 20.5, 7.5):
        return ACCENT
    body = 24 <= y <= 38 and abs(x - 24) <= 20.5
    if body or in_ellipse(x, y, 24, 38, 20.5, 6.5):
        stripe = int((x - 3.5) // 5) % 2 == 0 and 27 <= y <= 39
        return ACCENT if stripe else SHELL
    return None


def write_png(name, width, height, samples, colour):
    """Writes resources/embedded/<name>, each pixel the mean of samples x samples points of
    colour(x, y) (an RGB tuple, or None where nothing is drawn, which counts as transparent)."""
    rows = []
    for py in range(height):
        row = bytearray([0])
        for px in range(width):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row += bytes([r // a, g // a, b // a, round(255 * a / (samples * samples))])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "resources", "embedded", name), "wb") as f:
        f.write(png)


def main():
    write_png("zantic_logo.png", W, H, SS, colour_at)


if __name__ == "__main__":
    main()
