#!/usr/bin/env python3
"""Writes the two built-in background gradients of the setup program (type-300 items):
   gblue.bmp     "GBLUE": 8 x 768, 24 bits, bottom-up rows; the row y rows below the top is
                 red 0, green 0, blue 231 - y // 4 (231 at the top, 40 at the bottom)
   gblue256.bmp  "GBLUE256": 8 x 768, 8 bits, used-colour count 0, 256-entry colour table
                 (entry i: red (i % 8) * 32, green (i // 8 % 8) * 32, blue (i // 64) * 64;
                 entry 255 white); the pixels are entry 192 (blue 192) and entry 0 (black),
                 an ordered 8 x 8 dither from all 192 in the top rows to all 0 at the bottom
Usage: make_gradients.py OUTPUT_FOLDER"""
import os
import struct
import sys

WIDTH, HEIGHT = 8, 768

# The classic recursive 8 x 8 threshold matrix: every value 0..63 once.
BAYER8 = [[0] * 8 for _ in range(8)]
for y in range(8):
    for x in range(8):
        v = 0
        for bit in range(3):
            v |= ((x ^ y) >> bit & 1) << (5 - 2 * bit) | (y >> bit & 1) << (4 - 2 * bit)
        BAYER8[y][x] = v


def bmp_file(bit_count, palette, rows_bottom_up):
    pixels = b"".join(rows_bottom_up)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, bit_count, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels


def blue_ramp():
    rows = []
    for y in range(HEIGHT - 1, -1, -1):
        rows.append(bytes((231 - y // 4, 0, 0)) * WIDTH)  # blue, green, red; 24 bytes: no padding
    return bmp_file(24, b"", rows)


def colour_table():
    table = bytearray()
    for i in range(256):
        r, g, b = (i % 8) * 32, (i // 8 % 8) * 32, (i // 64) * 64
        if i == 255:
            r = g = b = 255
        table += bytes((b, g, r, 0))
    return bytes(table)


def dithered_blue():
    rows = []
    for y in range(HEIGHT - 1, -1, -1):
        level = (HEIGHT - 1 - y) * 65 // HEIGHT  # 64 in the top row, 0 in the bottom row
        rows.append(bytes(192 if BAYER8[y % 8][x] < level else 0 for x in range(WIDTH)))
    return bmp_file(8, colour_table(), rows)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in (("gblue.bmp", blue_ramp()), ("gblue256.bmp", dithered_blue())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
