#!/usr/bin/env python3
"""Draws the uninstaller's icon: an open carton with a red removal sign, written as a .ico
with 16x16, 32x32 and 48x48 images (32-bit colour with alpha, and the AND mask)."""
import struct
import sys


def draw(size):
    s = size / 32.0
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def put(x, y, colour):
        if 0 <= x < size and 0 <= y < size:
            pixels[y][x] = colour

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                put(x, y, colour)

    outline = (60, 40, 20, 255)
    # The carton: body, front edge and flaps.
    rect(3, 12, 25, 29, outline)
    rect(4, 13, 24, 28, (196, 150, 90, 255))
    rect(4, 13, 24, 16, (170, 125, 70, 255))
    rect(1, 9, 11, 13, outline)
    rect(2, 10, 10, 12, (214, 172, 110, 255))
    rect(17, 9, 27, 13, outline)
    rect(18, 10, 26, 12, (214, 172, 110, 255))
    rect(12, 19, 16, 20, outline)
    # The removal sign: a red disc with a white bar, lower right.
    cx, cy, r = 23 * s, 22 * s, 8.5 * s
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r:
                put(x, y, (200, 30, 30, 255) if d < r - max(1.0, s) else (110, 10, 10, 255))
    rect(18, 21, 28, 24, (255, 255, 255, 255))
    return pixels


def image(size):
    pixels = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def main(path):
    sizes = (16, 32, 48)
    images = [image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1])
