#!/usr/bin/env python3
"""Checks that an empty uninstaller carries its data block once: the four marker bytes occur
exactly once in the file, followed by the rest of the 10008-byte block, all zero."""
import sys

MARKER = bytes([0x40]) * 4
BLOCK_SIZE = 10008


def check(path):
    data = open(path, 'rb').read()
    places = []
    start = data.find(MARKER)
    while start != -1:
        places.append(start)
        start = data.find(MARKER, start + 1)
    if len(places) != 1:
        return f'{path}: the marker occurs {len(places)} times (at {places[:8]}), not once'
    at = places[0]
    rest = data[at + len(MARKER):at + BLOCK_SIZE]
    if len(rest) != BLOCK_SIZE - len(MARKER) or any(rest):
        return f'{path}: the block at {at} is not followed by {BLOCK_SIZE - len(MARKER)} zero bytes'
    return None


def main(paths):
    failed = False
    for path in paths:
        error = check(path)
        if error:
            print(error, file=sys.stderr)
            failed = True
        else:
            print(f'{path}: one empty data block')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
