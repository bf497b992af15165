#!/usr/bin/env python3
"""Draws setup.exe's icon: a sealed parcel with a green arrow coming down into it, in 48x48,
32x32 and 16x16 (32-bit colour with alpha). The .ico writing is the setup program's own
(install/resources/make_resources.py).
Usage: make_icon.py OUTPUT.ico"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "install", "resources"))
from make_resources import ico, icon_image  # noqa: E402


def parcel(x, y, size):
    s = size / 48.0
    fx, fy = (x + 0.5) / s, (y + 0.5) / s
    # The parcel: a slate-blue box seen from the front, a lighter lid, a gold band.
    if 6 <= fx < 42 and 20 <= fy < 44:
        if fx < 7.5 or fx >= 40.5 or fy >= 42.5 or 25 <= fy < 26.5:
            return (25, 40, 75, 255)
        if 21.5 <= fx < 26.5:
            return (235, 180, 40, 255)
        return (70, 105, 170, 255) if fy >= 26.5 else (110, 150, 215, 255)
    # The arrow: a green shaft and head pointing down onto the lid.
    if 19.5 <= fx < 28.5 and 2 <= fy < 11:
        return (30, 150, 60, 255)
    if 11 <= fx < 37 and 11 <= fy < 20 and abs(fx - 24) <= (20 - fy) * 1.45:
        return (30, 150, 60, 255)
    return (0, 0, 0, 0)


def main(path):
    with open(path, "wb") as f:
        f.write(ico([(n, icon_image(n, parcel)) for n in (48, 32, 16)]))


if __name__ == "__main__":
    main(sys.argv[1])
