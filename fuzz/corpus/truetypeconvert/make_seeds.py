#!/usr/bin/python3
"""Writes the built seeds of the TrueType conversion fuzz target into this folder (the others are copies of the
fixtures of tests/data/fontfiles); run from this folder: /usr/bin/python3 make_seeds.py
- loca-shuffled.ttf: glyphs whose loca entries run out of order and share offsets, a cmap, and a vhea without
  vmtx.
- loca-short.ttf: short loca offsets over glyphs of lengths that four-byte alignment grows.
- loca-format2.ttf: an indexToLocFormat of 2.
- short-head.ttf: a head of 52 bytes at the end of the data, too short to copy.
"""
import struct


def sfnt(tables, version=0x00010000):
    out = struct.pack('>IHHHH', version, len(tables), 0, 0, 0)
    offset = 12 + 16 * len(tables)
    body = b''
    for tag, data in tables:
        out += struct.pack('>4sIII', tag, 0, offset + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    return out + body


def head(loca_format):
    return (struct.pack('>IIIIHH', 0x10000, 0x10000, 0, 0x5f0f3cf5, 0, 1000) + b'\0' * 16 +
            struct.pack('>hhhhHHhhh', 0, 0, 600, 600, 0, 8, 2, loca_format, 0))


def glyph(i):
    """A square of on-curve points, 16-bit deltas, placed by the glyph index."""
    x, y, s = 10 * i, 5 * i, 200 + 10 * i
    pts = [(x, y), (x, y + s), (x + s, y + s), (x + s, y)]
    out = struct.pack('>hhhhhHH', 1, x, y, x + s, y + s, 3, 0) + b'\x01' * 4
    last = 0
    for px, _ in pts:
        out += struct.pack('>h', px - last)
        last = px
    last = 0
    for _, py in pts:
        out += struct.pack('>h', py - last)
        last = py
    return out


def tables(count, loca, glyf, loca_format, extra=()):
    loca_bytes = b''.join(struct.pack('>H' if loca_format == 0 else '>I', o // 2 if loca_format == 0 else o)
                          for o in loca)
    return ([(b'head', head(loca_format)),
             (b'hhea', struct.pack('>I', 0x10000) + b'\0' * 30 + struct.pack('>H', count)),
             (b'maxp', struct.pack('>IH', 0x10000, count) + b'\0' * 26),
             (b'hmtx', b''.join(struct.pack('>HH', 500, 0) for _ in range(count))),
             (b'loca', loca_bytes), (b'glyf', glyf)] + list(extra))


def cmap4():
    seg = struct.pack('>HHHHHHH', 4, 0, 0, 4, 0, 0, 0)
    body = seg + struct.pack('>HH', 0x7e, 0xffff) + b'\0\0' + struct.pack('>HH', 0x20, 0xffff)
    body += struct.pack('>hh', -0x1f, 1) + struct.pack('>HH', 0, 0)
    body = body[:2] + struct.pack('>H', len(body)) + body[4:]
    return struct.pack('>HHHHI', 0, 1, 3, 1, 12) + body


def main():
    glyphs = [glyph(i) for i in range(6)]
    # Data in the order 0, 3, 1, 4, 2, 5; glyphs 2 and 5 claim one offset.
    order = [0, 3, 1, 4, 2]
    offsets, glyf = {}, b''
    for g in order:
        offsets[g] = len(glyf)
        glyf += glyphs[g]
    offsets[5] = offsets[2]
    loca = [offsets[g] for g in range(6)] + [len(glyf)]
    with open('loca-shuffled.ttf', 'wb') as f:
        f.write(sfnt(tables(6, loca, glyf, 1, [(b'cmap', cmap4()), (b'vhea', b'\0\1\0\0' + b'\0' * 32)])))
    # 34-byte glyphs, 36 once aligned.
    glyf = b''.join(glyphs)
    with open('loca-short.ttf', 'wb') as f:
        f.write(sfnt(tables(6, [34 * i for i in range(7)], glyf, 0)))
    with open('loca-format2.ttf', 'wb') as f:
        f.write(sfnt(tables(6, [34 * i for i in range(7)], glyf, 2)))
    short = tables(6, [34 * i for i in range(7)], glyf, 1)
    short = short[1:] + [(b'head', short[0][1][:52])]
    with open('short-head.ttf', 'wb') as f:
        f.write(sfnt(short))


if __name__ == '__main__':
    main()
