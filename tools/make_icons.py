#!/usr/bin/env python3
"""Draws the application icon (a shield over redacted text lines) and writes icons/.

PNG: 32x32, 128x128, 128x128@2x (256), icon.png (512); icon.ico holds PNG images of
32, 16, 24, 48, 64 and 256 pixels in that order; icon.icns holds PNG images of 16 to 512 pixels.
Only the standard library is used. Run: python3 tools/make_icons.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")

TOP, BOTTOM, HALF = 0.10, 0.92, 0.36
SHIELD_TOP = (99, 102, 241)     # indigo
SHIELD_BOTTOM = (55, 48, 163)
LINE = (238, 242, 255)
BAR = (15, 23, 42)              # the redaction bar
BAR_EDGE = (251, 191, 36)

# Text lines inside the shield: (y centre, x from, x to, is the redacted bar)
LINES = [(0.34, 0.30, 0.70, False), (0.48, 0.26, 0.74, True), (0.62, 0.32, 0.62, False)]


def half_width(y):
    if y < TOP or y > BOTTOM:
        return -1.0
    mid = 0.52
    if y <= mid:
        return HALF
    t = (y - mid) / (BOTTOM - mid)
    return HALF * (1.0 - t ** 1.7) ** 0.9


def in_shield(x, y, inset=0.0):
    corner = 0.07
    if y < TOP + inset:
        return False
    w = half_width(y) - inset
    if w <= 0 or abs(x - 0.5) > w:
        return False
    # rounded top corners
    cy = TOP + corner
    cx = 0.5 + (HALF - corner) * (1 if x > 0.5 else -1)
    if y < cy and abs(x - 0.5) > HALF - corner:
        return math.hypot(x - cx, y - cy) <= corner - inset
    return True


def in_capsule(x, y, yc, x0, x1, r):
    if x < x0:
        return math.hypot(x - x0, y - yc) <= r
    if x > x1:
        return math.hypot(x - x1, y - yc) <= r
    return abs(y - yc) <= r


def colour_at(x, y):
    if not in_shield(x, y):
        return None
    for yc, x0, x1, redacted in LINES:
        if redacted:
            if in_capsule(x, y, yc, x0, x1, 0.055):
                return BAR if in_capsule(x, y, yc, x0, x1, 0.040) else BAR_EDGE
        elif in_capsule(x, y, yc, x0, x1, 0.028):
            return LINE
    t = (y - TOP) / (BOTTOM - TOP)
    rim = not in_shield(x, y, 0.035)
    base = tuple(SHIELD_TOP[i] + (SHIELD_BOTTOM[i] - SHIELD_TOP[i]) * t for i in range(3))
    if rim:
        base = tuple(c * 0.78 for c in base)
    return base


def render(size):
    ss = 8 if size <= 32 else 4 if size <= 128 else 2
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(ss):
                for sx in range(ss):
                    c = colour_at((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes(int(round(acc[i] / hits)) for i in range(3))
                row.append(int(round(255 * hits / (ss * ss))))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return head + entries + blobs


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    pngs = {size: png(render(size)) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    files = {"32x32.png": pngs[32], "128x128.png": pngs[128], "128x128@2x.png": pngs[256], "icon.png": pngs[512],
             "icon.ico": ico([(s, pngs[s]) for s in (32, 16, 24, 48, 64, 256)]),
             "icon.icns": icns([(b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"icp6", pngs[64]), (b"ic07", pngs[128]),
                                (b"ic08", pngs[256]), (b"ic09", pngs[512])])}
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
