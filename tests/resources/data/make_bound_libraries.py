#!/usr/bin/env python3
"""Writes the resource scripts of libraries at and past the reader's bounds.

  make_bound_libraries.py OUTDIR

controls_256.rc    dialog 102 with 256 controls (the most that is read)
controls_257.rc    dialog 102 with one control more
controls_65535.rc  dialog 102 with 65,535 controls
big_bitmaps.rc     dialog 102 with 200 SS_BITMAP pictures naming one
                   4000x4000 run-length bitmap (big.bmp, about 140 KB)
budget_under.rc    one picture of 2896x2896 (just under 32 MiB decoded)
budget_over.rc     one picture of 2897x2897 (just over)
"""
import os
import struct
import sys

HEADER = """#pragma code_page(65001)
#include <winresrc.h>

102 DIALOGEX 0, 0, 213, 96
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION
FONT 9, "MS UI Gothic", 400, 0, 0x80
BEGIN
    PUSHBUTTON      "Update", 1000, 7, 7, 63, 18
    CONTROL         "", 1001, "msctls_progress32", WS_BORDER, 7, 33, 199, 14
    LTEXT           "---", 1002, 7, 54, 199, 8
    DEFPUSHBUTTON   "Close", IDOK, 156, 73, 50, 16
"""


def dialog(path, extra_lines, tail=""):
    with open(path, "w", encoding="utf-8") as out:
        out.write(HEADER)
        out.writelines(extra_lines)
        out.write("END\n")
        out.write(tail)


def rle8_bitmap(width, height):
    """A BMP file of run-length pixels: a few bytes a row, whatever the width."""
    row = b""
    left = width
    while left:
        run = min(left, 255)
        row += bytes([run, (left // 255) % 4])
        left -= run
    row += b"\x00\x00"  # end of line
    pixels = row * height + b"\x00\x01"  # end of bitmap
    palette = b"".join(struct.pack("<BBBB", i * 60, 120, 255 - i * 60, 0) for i in range(4))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(pixels), 2835, 2835, 4, 4)
    offset = 14 + len(info) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    base = 4  # controls of the header
    for total in (256, 257, 65535):
        lines = [f'    LTEXT "{i}", -1, {i % 200}, {i % 90}, 8, 8\n' for i in range(total - base)]
        dialog(os.path.join(out, f"controls_{total}.rc"), lines)
    with open(os.path.join(out, "big.bmp"), "wb") as bmp:
        bmp.write(rle8_bitmap(4000, 4000))
    pictures = [f"    CONTROL 129, -1, \"Static\", SS_BITMAP, {i % 200}, {i % 90}, 10, 10\n"
                for i in range(200)]
    dialog(os.path.join(out, "big_bitmaps.rc"), pictures, '129 BITMAP "big.bmp"\n')
    for name, side in (("under", 2896), ("over", 2897)):
        with open(os.path.join(out, f"budget_{name}.bmp"), "wb") as bmp:
            bmp.write(rle8_bitmap(side, side))
        picture = ['    CONTROL 129, -1, "Static", SS_BITMAP, 0, 0, 10, 10\n']
        dialog(os.path.join(out, f"budget_{name}.rc"), picture, f'129 BITMAP "budget_{name}.bmp"\n')


if __name__ == "__main__":
    main()
