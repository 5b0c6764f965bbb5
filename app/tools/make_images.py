#!/usr/bin/env python3
"""Draws the application icon (icon_128.ico) and the maker's picture
(bitmap_129.bmp) into resources/assets. Standard library only.

    python3 app/tools/make_images.py [ASSET_DIR]
"""
import math
import struct
import sys
from pathlib import Path

ICON_SIZES = (48, 32, 24, 16)
SUPERSAMPLE = 4


def blend(dst, src):
    """src over dst, both (r, g, b, a) with a in 0..1."""
    sa = src[3]
    da = dst[3] * (1 - sa)
    a = sa + da
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da) / a for i in range(3)) + (a,)


def icon_pixel(u, v):
    """Colour of the icon at (u, v) in 0..1 (v downwards): a logger body with
    a display, and a download arrow into it."""
    px = (0.0, 0.0, 0.0, 0.0)
    # Rounded body.
    r = 0.16
    cx = min(max(u, 0.08 + r), 0.92 - r)
    cy = min(max(v, 0.06 + r), 0.94 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 <= r * r:
        shade = 0.75 + 0.25 * (1 - v)
        px = blend(px, (0.10 * shade, 0.32 * shade, 0.62 * shade, 1.0))
    # Display window.
    if 0.20 <= u <= 0.80 and 0.58 <= v <= 0.82:
        px = blend(px, (0.78, 0.93, 0.80, 1.0))
        if 0.26 <= u <= 0.26 + 0.48 * 0.7 and 0.66 <= v <= 0.74:
            px = blend(px, (0.12, 0.55, 0.22, 1.0))
    # Arrow: shaft and head.
    if 0.42 <= u <= 0.58 and 0.12 <= v <= 0.34:
        px = blend(px, (1.0, 1.0, 1.0, 1.0))
    if 0.30 <= v <= 0.52 and abs(u - 0.5) <= (0.52 - v) * 0.9:
        px = blend(px, (1.0, 1.0, 1.0, 1.0))
    return px


def render_icon(size):
    """Rows top-down of (b, g, r, a) bytes."""
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    p = icon_pixel((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    for i in range(3):
                        acc[i] += p[i] * p[3]
                    acc[3] += p[3]
            a = acc[3] / (n * n)
            if acc[3] > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0.0, 0.0, 0.0]
            row.append(tuple(round(c * 255) for c in (rgb[2], rgb[1], rgb[0], a)))
        rows.append(row)
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER (double height), BGRA rows bottom-up,
    then the 1-bit AND mask (all zero: the alpha channel decides)."""
    rows = render_icon(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for px in row for c in px) for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + pixels + mask


def write_icon(path):
    images = [icon_image(s) for s in ICON_SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(ICON_SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    path.write_bytes(bytes(out))


def palette():
    """256 entries: a blue ramp (0-127), a grey ramp (128-255)."""
    entries = []
    for i in range(128):
        t = i / 127
        entries.append((round(40 + 200 * t), round(80 + 120 * t), round(150 + 105 * t)))
    for i in range(128):
        g = round(i * 255 / 127)
        entries.append((g, g, g))
    return entries


def bitmap_index(x, y):
    """The maker's mark, 40 x 15: a blue wave over a white field, with a
    dark rule below."""
    if y == 14:
        return 128 + 40
    wave = 7 + 4 * math.sin((x / 39) * 2 * math.pi)
    d = abs(y - wave)
    if d < 2.5:
        return round(127 * (d / 2.5) * 0.6)
    return 255


def write_bitmap(path):
    width, height = 40, 15
    stride = (width + 3) // 4 * 4
    pixel_rows = []
    for y in reversed(range(height)):
        row = bytes(bitmap_index(x, y) for x in range(width))
        pixel_rows.append(row + bytes(stride - width))
    pixels = b"".join(pixel_rows)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette())
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    path.write_bytes(file_header + info + colours + pixels)


def main():
    default = Path(__file__).resolve().parents[2] / "resources" / "assets"
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    out.mkdir(parents=True, exist_ok=True)
    write_icon(out / "icon_128.ico")
    write_bitmap(out / "bitmap_129.bmp")


if __name__ == "__main__":
    main()
