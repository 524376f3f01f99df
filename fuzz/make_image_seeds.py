#!/usr/bin/python3
# Seeds of the image target (fuzz/image_fuzzer.cc describes the input): masks and images on the axis-aligned,
# flipped and general roads, under clips and clip paths, with hostile matrices.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "image")


def num(v):
    small = v * 4 + 64
    if small == small and 0 <= small < 0x80 and small == int(small):
        return bytes([int(small)])
    return b"\x80" + struct.pack(">d", v)


def seed(name, flags, op, w, h, mat, clip, opacity, pixels):
    body = bytes([flags, op, w - 1, h - 1]) + b"".join(num(v) for v in mat)
    body += b"".join(num(v) for v in clip) + num(opacity) + bytes(pixels)
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)


os.makedirs(here, exist_ok=True)
ramp = list(range(0, 256, 7))
seed("mask-axis-aa", 1, 1, 4, 4, [10, 0, 0, 10, 2, 2], [0, 0, 30, 20], 1, [1, 0, 1, 1, 0, 1] * 3)
seed("mask-glyph-flip", 16, 1, 3, 5, [2.5, 0, 0, -3.25, 5.5, 9.75], [1, 1, 15, 15], 0.5, [1, 1, 0] * 5)
seed("mask-rotated-clip-path", 5, 5, 8, 6, [0, 12, -12, 0, 20, 2], [3, 1, 30, 18], 1, [1, 0] * 24)
seed("image-rgb-down", 2 << 1, 2, 16, 16, [6, 0, 0, 6, 1, 1], [0, 0, 41, 29], 1, ramp * 10)
seed("image-xbgr-alpha-skew", (4 << 1) | 128 | 1, 2, 5, 7, [9, 3, -2, 8, 10, 4], [2, 2, 25, 20], 0.75, ramp * 4)
seed("image-mono1-interpolate", 32, 2, 3, 2, [20, 0, 0, -12, 3, 20], [0, 0, 41, 29], 1, ramp)
seed("image-devicen-tile", (6 << 1) | 64, 6, 2, 2, [0, -8, 8, 0, 4, 20], [0, 0, 16.5, 29], 1, ramp)
seed("hostile-matrices", (5 << 1) | 1, 3, 4, 4, [3e9 + 5, 0, 0, 1, -3e9, 0], [0, 0, 41, 29], 1, ramp)
seed("nan-corner", 3, 3, 2, 2, [float("nan"), 1, 1, 1, 0, 0], [0, 0, 41, 29], 1, ramp)
