#!/usr/bin/env python3
"""Draws the program's icon: a sheet with a found row under a magnifying glass.

Writes src/gui/resources/tabrimo.png (256 px, the window's icon) and src/windows/tabrimo.ico
(16, 24, 32, 48, 64 and 256 px, for the programs, shortcuts and the setup program). Only the
standard library: the shapes are sampled 4 x 4 times per pixel and written as PNG by hand, so the
icon can be made again on any machine without an image library.

    scripts/make-icon.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BLUE_TOP = (52, 120, 204)
BLUE_BOTTOM = (28, 78, 156)
SHEET = (255, 255, 255)
HEADER = (206, 224, 248)
GRID = (150, 176, 214)
FOUND = (255, 214, 120)
GLASS_RIM = (40, 44, 52)
GLASS = (230, 242, 255)


def rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def colour_at(x, y):
    """The colour (r, g, b, a) of a point of the unit square, shapes painted back to front."""
    colour = None
    if rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        t = y
        colour = tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    # The sheet: a header row, five rows, three columns; the fourth row is the one found.
    left, top, right, bottom = 0.16, 0.15, 0.80, 0.80
    if rounded_rect(x, y, left, top, right, bottom, 0.04):
        row_height = (bottom - top) / 6
        row = int((y - top) / row_height)
        colour = HEADER if row == 0 else FOUND if row == 3 else SHEET
        line = 0.012
        for k in range(1, 6):
            if abs(y - (top + k * row_height)) < line:
                colour = GRID
        for k in (1, 2):
            if abs(x - (left + k * (right - left) / 3)) < line:
                colour = GRID
    # The magnifying glass over the found row's last cells.
    gx, gy, r = 0.64, 0.62, 0.17
    d = math.hypot(x - gx, y - gy)
    if segment_distance(x, y, gx + r * 0.75, gy + r * 0.75, 0.92, 0.92) < 0.05:
        colour = GLASS_RIM
    if d < r - 0.035:
        under = colour or SHEET
        colour = tuple(round(c * 0.55 + g * 0.45) for c, g in zip(under, GLASS))
    elif d < r + 0.02:
        colour = GLASS_RIM
    return None if colour is None else colour + (255,)


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = samples * samples
            alpha = acc[3] / n
            if alpha:
                row += bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes([round(alpha)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def main():
    images = [(s, png(s, render(s))) for s in (16, 24, 32, 48, 64, 256)]
    os.makedirs(os.path.join(ROOT, "src/gui/resources"), exist_ok=True)
    with open(os.path.join(ROOT, "src/gui/resources/tabrimo.png"), "wb") as f:
        f.write(images[-1][1])
    with open(os.path.join(ROOT, "src/windows/tabrimo.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
