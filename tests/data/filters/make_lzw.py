#!/usr/bin/python3
"""Makes the LZW fixtures of the filter tests.

lzw_tiff.bin is the single strip of a TIFF written by libtiff (through PIL) with LZW compression, an
independent encoder using the PDF code layout (most significant bit first, EarlyChange 1, clear codes when the
table is full); lzw_tiff.raw holds the pixels PIL reads back. lzw_early0.bin is the same pixels encoded by the
plain encoder below with EarlyChange 0.
"""
import io
import random

from PIL import Image

random.seed(4)
width, height = 256, 96
words = [bytes(random.choice(b"abcdefghij") for _ in range(random.randint(2, 9))) for _ in range(300)]
data = bytearray()
while len(data) < width * height:
    data += random.choice(words) + bytes([random.randint(0, 255)])
data = bytes(data[: width * height])

im = Image.frombytes("L", (width, height), data)
buf = io.BytesIO()
im.save(buf, format="TIFF", compression="tiff_lzw", tiffinfo={278: height})
tif = Image.open(io.BytesIO(buf.getvalue()))
(offset,), (count,) = tif.tag_v2[273], tif.tag_v2[279]
open("lzw_tiff.bin", "wb").write(buf.getvalue()[offset : offset + count])
open("lzw_tiff.raw", "wb").write(tif.tobytes())


def lzw_encode(payload, early):
    out, acc, nacc = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, nacc
        acc = (acc << width) | code
        nacc += width
        while nacc >= 8:
            nacc -= 8
            out.append((acc >> nacc) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    put(256, width)
    w = b""
    for b in payload:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        put(table[w], width)
        table[wc] = next_code
        next_code += 1
        # The decoder adds its table entries one code later than the encoder, so the width changes when the
        # encoder's next code is one past the switching point (two with EarlyChange 0).
        if next_code >= 4094:
            put(256, width)
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        elif next_code + early - 1 in (512, 1024, 2048):
            width += 1
        w = bytes([b])
    put(table[w], width)
    put(257, width)
    if nacc:
        out.append((acc << (8 - nacc)) & 0xFF)
    return bytes(out)


open("lzw_early0.bin", "wb").write(lzw_encode(data, 0))
