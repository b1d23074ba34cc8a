#!/usr/bin/env python3
"""Draws the four PNG files of the built-in package's drawable folder:

  kelm.png      64 x 64 framework logo: a blue rounded square with a white "k"
  kelm_ai.png   64 x 64 the same logo in violet with a four-point sparkle
  shadow.png    the window shadow; its transparent inner window area leaves
                23, 13, 23, 33 pixels of shadow on the left, top, right and
                bottom (the windows' shadow padding)
  shadow.9.png  the same shadow as a nine-patch: a 1-pixel border whose black
                pixels mark the stretchable centre (top and left edges) and the
                content area (right and bottom edges)

Only the standard library (zlib, struct); the output is committed.
Run:  python3 zarnlib/kelm/resgen/gen_pngs.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "drawable")
SUPERSAMPLE = 4


def png_bytes(width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) with 0..255 integers."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            row.extend(pixel(x, y))
        rows.append(row)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png_bytes(width, height, rows))


# Signed distances (negative inside), in pixels.
def rounded_rect(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    dx, dy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(dx, 0), max(dy, 0))
    return outside + min(max(dx, dy), 0) - r


def capsule(px, py, ax, ay, bx, by, r):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - vx * t, py - ay - vy * t) - r


def sparkle(px, py, cx, cy, size):
    # a four-point star: |x|^0.5 + |y|^0.5 <= size^0.5
    dx, dy = abs(px - cx) / size, abs(py - cy) / size
    return (math.sqrt(dx) + math.sqrt(dy) - 1.0) * size * 0.5


def coverage(x, y, inside):
    hits = 0
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            if inside(x + (sx + 0.5) / SUPERSAMPLE, y + (sy + 0.5) / SUPERSAMPLE):
                hits += 1
    return hits / (SUPERSAMPLE * SUPERSAMPLE)


def over(dst, src, a):
    return tuple(round(d * (1 - a) + s * a) for d, s in zip(dst, src))


def logo(top, bottom, with_sparkle):
    def letter(px, py):
        stem = capsule(px, py, 23, 16, 23, 48, 4.2)
        arm = capsule(px, py, 25, 36, 41, 22, 4.2)
        leg = capsule(px, py, 29, 33, 42, 48, 4.2)
        return min(stem, arm, leg) <= 0

    def pixel(x, y):
        body = coverage(x, y, lambda px, py: rounded_rect(px, py, 2, 2, 62, 62, 14) <= 0)
        if body == 0:
            return (0, 0, 0, 0)
        t = y / 63
        colour = tuple(round(a * (1 - t) + b * t) for a, b in zip(top, bottom))
        colour = over(colour, (255, 255, 255), coverage(x, y, letter))
        if with_sparkle:
            colour = over(colour, (255, 236, 160), coverage(x, y, lambda px, py: sparkle(px, py, 48, 17, 9) <= 0))
        return colour + (round(255 * body),)

    return pixel


# The shadow: a dark, soft rectangle around the window area, strongest below
# it (the light comes from above), with the window area itself transparent.
SHADOW_W, SHADOW_H = 96, 96
PAD_L, PAD_T, PAD_R, PAD_B = 23, 13, 23, 33


def shadow_alpha(x, y):
    px, py = x + 0.5, y + 0.5
    # the casting rectangle sits 8 px lower than the window area
    d = rounded_rect(px, py, PAD_L, PAD_T + 8, SHADOW_W - PAD_R, SHADOW_H - PAD_B + 8, 6)
    inside_window = (PAD_L <= px <= SHADOW_W - PAD_R) and (PAD_T <= py <= SHADOW_H - PAD_B)
    if inside_window:
        return 0
    spread = 16.0
    a = 0.34 * math.exp(-max(d, 0) ** 2 / (2 * (spread / 2.2) ** 2))
    return round(255 * a)


def shadow_pixel(x, y):
    return (0, 0, 0, shadow_alpha(x, y))


def ninepatch_pixel(x, y):
    w, h = SHADOW_W + 2, SHADOW_H + 2
    black, clear = (0, 0, 0, 255), (0, 0, 0, 0)
    if (x in (0, w - 1)) and (y in (0, h - 1)):
        return clear
    # stretchable centre: the straight part of the shadow, clear of its corners
    if y == 0:
        return black if PAD_L + 8 <= x - 1 < SHADOW_W - PAD_R - 8 else clear
    if x == 0:
        return black if PAD_T + 16 <= y - 1 < SHADOW_H - PAD_B - 8 else clear
    # content area: the window itself
    if y == h - 1:
        return black if PAD_L <= x - 1 < SHADOW_W - PAD_R else clear
    if x == w - 1:
        return black if PAD_T <= y - 1 < SHADOW_H - PAD_B else clear
    return shadow_pixel(x - 1, y - 1)


def main():
    write_png("kelm.png", 64, 64, logo((58, 142, 255), (22, 92, 214), False))
    write_png("kelm_ai.png", 64, 64, logo((146, 98, 250), (92, 52, 200), True))
    write_png("shadow.png", SHADOW_W, SHADOW_H, shadow_pixel)
    write_png("shadow.9.png", SHADOW_W + 2, SHADOW_H + 2, ninepatch_pixel)


if __name__ == "__main__":
    main()
