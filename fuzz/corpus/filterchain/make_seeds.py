#!/usr/bin/python3
"""Writes the seed corpus of the filter-chain fuzz target into this folder (zlib and base64 make the data)."""
import base64
import os
import zlib

here = os.path.dirname(os.path.abspath(__file__))
rows = b"".join(bytes([y % 5]) + bytes((x * y + 7) % 256 for x in range(12)) for y in range(9))
text = b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n" * 20
tiff = zlib.compress(bytes((i * 3) % 256 for i in range(90)))
seeds = {
    "flate": b"FlateDecode\n" + zlib.compress(text),
    "flate_png": b"FlateDecode Predictor=15 Columns=4 Colors=3 image=4,3,8\n" + zlib.compress(rows),
    "flate_tiff16": b"FlateDecode Predictor=2 Columns=5 Colors=3 BitsPerComponent=16 image=5,3,16\n" + tiff,
    "flate_stored": b"Fl\n" + zlib.compress(text, 0),
    "a85_flate": b"[ASCII85Decode|FlateDecode Predictor=12 Columns=4\n"
    + base64.a85encode(zlib.compress(rows[:50]))
    + b"~>",
    "hex": b"F:AHx image=3,1,1\n48656c6c6f>",
    "hex_open": b"ASCIIHexDecode\n48656c6c6",
    "runlength": b"RunLengthDecode\n\x02abc\xfex\x80",
    "lzw_early0": b"LZWDecode EarlyChange=0\n\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01",
    "lzw": b"LZW\n\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01",
    "unknown": b"[FlateDecode|Foo|12\n" + zlib.compress(b"x"),
    "crypt": b"Crypt Name=/StdCF\nplain",
    # A page information segment of an 8 x 8 page.
    "jbig2": b"JBIG2Decode\n" + bytes.fromhex("00000000 30 00 01 00000013 00000008 00000008") + bytes(11),
    "bad_header": b"FlateDecode\n\x78\xbb\x03\x00",
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
