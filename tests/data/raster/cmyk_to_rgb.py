#!/usr/bin/python3
"""Expected RGB bytes of CMYK pixels: multilinear interpolation over the 16 corners of the CMYK cube.

An independent check of the bitmap's row conversion, written from the corner table alone. Prints the rows of the
table in tests/raster/DadazuBitmapTest.cc and writes cmyk_to_rgb.txt beside this script: one line per pixel of a
fixed pseudo-random sample, "c m y k r g b" in decimal.
"""
import itertools
import os
import random

CORNERS = {
    (0, 0, 0, 0): (1, 1, 1), (0, 0, 0, 1): (0.1373, 0.1216, 0.1255),
    (0, 0, 1, 0): (1, 0.949, 0), (0, 0, 1, 1): (0.1098, 0.102, 0),
    (0, 1, 0, 0): (0.9255, 0, 0.549), (0, 1, 0, 1): (0.1412, 0, 0),
    (0, 1, 1, 0): (0.9294, 0.1098, 0.1412), (0, 1, 1, 1): (0.1333, 0, 0),
    (1, 0, 0, 0): (0, 0.6784, 0.9373), (1, 0, 0, 1): (0, 0.0588, 0.1412),
    (1, 0, 1, 0): (0, 0.651, 0.3137), (1, 0, 1, 1): (0, 0.0745, 0),
    (1, 1, 0, 0): (0.1804, 0.1922, 0.5725), (1, 1, 0, 1): (0, 0, 0.0078),
    (1, 1, 1, 0): (0.2118, 0.2119, 0.2235), (1, 1, 1, 1): (0, 0, 0),
}


def to_rgb(cmyk, alpha=255):
    v = [b / 255 for b in cmyk]
    out = []
    for ch in range(3):
        total = 0.0
        for corner in itertools.product((0, 1), repeat=4):
            w = 1.0
            for comp, bit in zip(v, corner):
                w *= comp if bit else 1 - comp
            total += CORNERS[corner][ch] * w
        total *= alpha / 255
        out.append(int(min(max(total, 0.0), 1.0) * 255))
    return out


PIXELS = [(0, 0, 0, 0), (255, 255, 255, 255), (0, 255, 0, 0), (255, 0, 0, 0), (0, 0, 255, 0), (0, 0, 0, 255),
          (128, 64, 32, 16), (10, 200, 30, 0), (51, 102, 153, 204), (200, 200, 0, 100), (1, 2, 3, 4)]

for p in PIXELS:
    r, g, b = to_rgb(p)
    pr, pg, pb = to_rgb(p, 128)
    print(f"    {{{{{p[0]}, {p[1]}, {p[2]}, {p[3]}}}, {{{r}, {g}, {b}}}, {{{pr}, {pg}, {pb}}}}},")

rng = random.Random(8117)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cmyk_to_rgb.txt"), "w") as out:
    for _ in range(4000):
        p = [rng.choice((0, 255, rng.randrange(256))) for _ in range(4)]
        out.write(" ".join(str(v) for v in p + to_rgb(p)) + "\n")
