#!/usr/bin/env python3
"""Draws the program icon (an orange wing on a dark rounded square) into an ICO file
with 16, 32 and 48 pixel images. Run once by hand; the result is kept in Resources/icon."""
import struct
import sys


def pixel(x, y, n):
    # Work in unit coordinates so every size gets the same drawing.
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    # A wing: the region under a curve and above a slanted line.
    if v > 0.25 + 0.45 * (u - 0.15) ** 2 * 2.2 and v < 0.35 + 0.5 * u and u > 0.12 and u < 0.9:
        return (235, 140, 40, 255)
    return (38, 38, 38, 255)


def dib(n):
    rows = []
    for y in range(n - 1, -1, -1):  # bottom-up
        row = b''.join(struct.pack('<BBBB', b, g, r, a) for (r, g, b, a) in (pixel(x, y, n) for x in range(n)))
        rows.append(row)
    xor = b''.join(rows)
    mask_row = ((n + 31) // 32) * 4
    and_mask = b'\x00' * (mask_row * n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main(path):
    sizes = [16, 32, 48]
    images = [dib(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'Kestrel.ico')
