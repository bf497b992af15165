#!/usr/bin/env python3
"""Writes the generated resources of the setup program into one folder:
   wizard.bmp   bitmap 105, the picture at the left of every wizard page
   setup.ico    icon 102, the program's icon (32x32 and 16x16)
   browse.ico   icon 134, the 16x16 icon of the folder page's browse button
   welcome.rtf  type-300 item "RTF", the welcome page template, ended by a zero byte
   general.rtf  type-300 item "GENERAL", the general page template, ended by a zero byte
Usage: make_resources.py OUTPUT_FOLDER"""
import math
import os
import struct
import sys

WELCOME = [
    r"{\rtf1\ansi\deff0\deflang1033{\fonttbl {\f0\fswiss\fprq2 Arial;}}",
    r"{\colortbl ;\red0\green0\blue128;\red0\green0\blue255;\red0\green0\blue0;\red128\green128\blue128;}",
    r"\uc1\pard\cf1\ulnone\b\f0\fs22 %s\cf2\par",
    r"\cf3\b0\fs20 %s\par",
    r"%s\par",
    r"\par",
    r"%s\par",
    r"\par",
    r"%s\par",
    r"%s\par",
    r"\cf4\fs16 %s\cf3\fs20\par",
    r"}",
]

GENERAL = [
    r"{\rtf1\ansi\ansicpg1252\deff0\deflang1033\deflangfe1033{\fonttbl {\f0\fswiss\fprq2\fcharset0 Arial;}{\f1\fnil\fcharset0 Times New Roman;}}",
    r"{\colortbl ;\red0\green0\blue128;\red0\green0\blue0;}",
    r"\uc1\pard\nowidctlpar\cf1\ulnone\b\f0\fs22 %t\par",
    r"\cf0\par",
    r"\cf2\b0\fs20 %t\par",
    r"\pard\cf0\f1\par",
    r"}",
]


def template_bytes(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii") + b"\0"


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP file; pixel(x, y) gives (r, g, b) with y = 0 at the top."""
    row_size = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return header + info + rows


def icon_image(size, pixel):
    """One 32-bit icon image (BITMAPINFOHEADER, XOR rows bottom-up, AND mask)."""
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            xor += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            if pixel(x, y, size)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def ico(images):
    """An .ico file from (size, image bytes) pairs."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


def wizard_picture(x, y):
    # A deep blue to teal wash with a few soft rings: our own artwork for the page picture.
    w, h = 120, 240
    t = y / (h - 1)
    r = int(10 + 30 * t)
    g = int(40 + 110 * t)
    b = int(120 + 60 * (1 - t))
    cx, cy = w * 0.5, h * 0.32
    d = math.hypot(x - cx, y - cy)
    ring = 0.5 + 0.5 * math.cos(d / 6.0)
    glow = max(0.0, 1.0 - d / 70.0)
    k = glow * ring
    r = min(255, int(r + 200 * k))
    g = min(255, int(g + 180 * k))
    b = min(255, int(b + 120 * k))
    # a small box shape, the "package" being installed, near the bottom
    if 35 <= x < 85 and 165 <= y < 210:
        edge = x in (35, 84) or y in (165, 209) or y == 180
        r, g, b = (90, 60, 20) if edge else (205, 160, 90)
    return r, g, b


def box_icon(x, y, size):
    # A brown box with a blue arrow pointing into it.
    s = size / 32.0
    fx, fy = x / s, y / s
    if 4 <= fx < 28 and 14 <= fy < 29:
        edge = fx < 5 or fx >= 27 or fy < 15 or fy >= 28 or 18 <= fy < 19
        return ((100, 65, 20, 255) if edge else (215, 165, 90, 255))
    if 13 <= fx < 19 and 2 <= fy < 10:
        return (20, 70, 200, 255)
    if 9 <= fx < 23 and 10 <= fy < 14 and abs(fx - 16) <= (14 - fy) * 2:
        return (20, 70, 200, 255)
    return (0, 0, 0, 0)


def folder_icon(x, y, size):
    # A yellow folder.
    if 1 <= x < 7 and 3 <= y < 5:
        return (200, 160, 40, 255)
    if 1 <= x < 15 and 5 <= y < 14:
        edge = x in (1, 14) or y in (5, 13)
        return ((150, 110, 20, 255) if edge else (245, 205, 80, 255))
    return (0, 0, 0, 0)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "welcome.rtf": template_bytes(WELCOME),
        "general.rtf": template_bytes(GENERAL),
        "wizard.bmp": bmp24(120, 240, wizard_picture),
        "setup.ico": ico([(32, icon_image(32, box_icon)), (16, icon_image(16, box_icon))]),
        "browse.ico": ico([(16, icon_image(16, folder_icon))]),
    }
    for name, data in files.items():
        path = os.path.join(out, name)
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        except OSError:
            pass
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
