#!/usr/bin/env python3
"""Draws the client's icons as PNG files (and the same shapes as SVG) with
nothing but the standard library, so they can be remade on any machine:

    python3 resources/icons/make-icons.py

quavik.svg / quavik-<size>.png: the program's icon, a white delivery van on a
blue tile. printer.png: the toolbar's print button.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Shapes on a 64 x 64 canvas: ("rect", x, y, w, h, r, colour) with corner
# radius r, or ("circle", cx, cy, radius, colour). Later shapes paint over
# earlier ones.
QUAVIK = [
    ("rect", 2, 2, 60, 60, 12, "#1d5fa7"),
    ("rect", 8, 20, 30, 22, 2, "#ffffff"),    # cargo box
    ("rect", 38, 27, 16, 15, 3, "#ffffff"),   # cab
    ("rect", 42, 30, 9, 6, 1, "#1d5fa7"),     # cab window
    ("rect", 8, 38, 46, 4, 1, "#ffffff"),     # chassis
    ("rect", 14, 25, 18, 3, 1, "#f0a22e"),    # stripe on the box
    ("circle", 18, 44, 6, "#1d5fa7"),
    ("circle", 18, 44, 4.5, "#ffffff"),
    ("circle", 18, 44, 2, "#1d5fa7"),
    ("circle", 45, 44, 6, "#1d5fa7"),
    ("circle", 45, 44, 4.5, "#ffffff"),
    ("circle", 45, 44, 2, "#1d5fa7"),
]

PRINTER = [
    ("rect", 15.5, 4.5, 33, 21, 1.5, "#6c7680"),  # paper in, outlined
    ("rect", 17, 6, 30, 18, 1, "#ffffff"),
    ("rect", 6, 20, 52, 26, 5, "#5a6470"),     # body
    ("rect", 10, 24, 44, 4, 1, "#7d8894"),     # top edge
    ("circle", 49, 33, 2.5, "#7fd35c"),        # lamp
    ("rect", 14, 38, 36, 4, 1, "#2c3238"),     # slot
    ("rect", 15.5, 40, 33, 21.5, 1.5, "#6c7680"),  # paper out, outlined
    ("rect", 17, 40, 30, 20, 1, "#ffffff"),
    ("rect", 21, 46, 22, 2, 0, "#9aa4ae"),     # printed lines
    ("rect", 21, 51, 18, 2, 0, "#9aa4ae"),
    ("rect", 17, 40, 30, 1.5, 0, "#c8ced4"),
]


def colour(hexcode):
    return tuple(int(hexcode[i:i + 2], 16) for i in (1, 3, 5))


def inside(shape, x, y):
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    _, rx, ry, w, h, r, _ = shape
    if not (rx <= x <= rx + w and ry <= y <= ry + h):
        return False
    # Rounded corners: outside the quarter circles is outside the shape.
    cx = min(max(x, rx + r), rx + w - r)
    cy = min(max(y, ry + r), ry + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9


def render(shapes, size, samples=4):
    """Returns RGBA rows, each shape supersampled for smooth edges."""
    scale = 64.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    rgba = None
                    for s in shapes:
                        if inside(s, x, y):
                            rgba = colour(s[-1])
                    if rgba:
                        acc[0] += rgba[0]
                        acc[1] += rgba[1]
                        acc[2] += rgba[2]
                        acc[3] += 255
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                k = 255.0 / acc[3]
                row += bytes((round(acc[0] * k), round(acc[1] * k), round(acc[2] * k), round(a)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    size = len(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path, shapes):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">']
    for s in shapes:
        if s[0] == "circle":
            _, cx, cy, r, c = s
            parts.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}"/>')
        else:
            _, x, y, w, h, r, c = s
            parts.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{c}"/>')
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    write_svg(os.path.join(HERE, "quavik.svg"), QUAVIK)
    for size in (16, 32, 48, 64, 128, 256):
        write_png(os.path.join(HERE, f"quavik-{size}.png"), render(QUAVIK, size))
    write_svg(os.path.join(HERE, "printer.svg"), PRINTER)
    for size in (16, 24, 32):
        write_png(os.path.join(HERE, f"printer-{size}.png"), render(PRINTER, size))
