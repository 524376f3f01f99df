#!/usr/bin/python3
"""Writes the small built seeds of the TrueType fuzz target into this folder (the others are copies of the
fixtures of tests/data/fontfiles); run from this folder: /usr/bin/python3 make_seeds.py
- tiny-collection.ttc: two faces of a few glyphs, format 0 and format 12 cmaps.
- post25-format2.ttf: a post table of format 2.5 and a format-2 cmap.
"""
import struct


def sfnt(tables, base=0, version=0x00010000):
    out = struct.pack('>IHHHH', version, len(tables), 0, 0, 0)
    offset = base + 12 + 16 * len(tables)
    body = b''
    for tag, data in tables:
        out += struct.pack('>4sIII', tag, 0, offset + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    return out + body


def head(loca_format=0):
    return (struct.pack('>IIIIHH', 0x10000, 0x10000, 0, 0x5f0f3cf5, 0, 1000) + b'\0' * 16 +
            struct.pack('>hhhhHHhhh', -50, -200, 900, 800, 0, 8, 2, loca_format, 0))


def base_tables(glyphs):
    return [(b'head', head()), (b'hhea', struct.pack('>I', 0x10000) + b'\0' * 30 + struct.pack('>H', glyphs)),
            (b'maxp', struct.pack('>IH', 0x10000, glyphs) + b'\0' * 26), (b'hmtx', b'\0' * 4 * glyphs),
            (b'loca', b'\0' * 2 * (glyphs + 1)), (b'glyf', b'\0' * 4)]


def cmap(subtables):
    out = struct.pack('>HH', 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    body = b''
    for platform, encoding, data in subtables:
        out += struct.pack('>HHI', platform, encoding, offset + len(body))
        body += data
    return out + body


def format0():
    return struct.pack('>HHH', 0, 262, 0) + bytes((c * 7) % 8 for c in range(256))


def format12(groups):
    out = struct.pack('>HHIII', 12, 0, 16 + 12 * len(groups), 0, len(groups))
    return out + b''.join(struct.pack('>III', *g) for g in groups)


def format2():
    keys = [0] * 256
    keys[0x81] = 8
    sub0 = struct.pack('>HHhH', 0x20, 0x5f, 0, 2 + 8)
    sub1 = struct.pack('>HHhH', 0x40, 4, 1, 2 + 0x5f * 2)
    glyphs = struct.pack('>' + 'H' * 0x5f, *[(c % 7) + 1 for c in range(0x5f)]) + struct.pack('>HHHH', 2, 3, 0, 4)
    body = struct.pack('>HHH', 2, 0, 0) + struct.pack('>256H', *keys) + sub0 + sub1 + glyphs
    return body[:2] + struct.pack('>H', len(body)) + body[4:]


def post25(glyphs):
    return struct.pack('>I', 0x28000) + b'\0' * 28 + struct.pack('>H', glyphs) + bytes((i * 3) % 40 for i in range(glyphs))


def collection(faces):
    header = struct.pack('>4sII', b'ttcf', 0x10000, len(faces))
    offset = 12 + 4 * len(faces)
    body = b''
    for tables in faces:
        header += struct.pack('>I', offset + len(body))
        body += sfnt(tables, offset + len(body))
    return header + body


if __name__ == '__main__':
    with open('tiny-collection.ttc', 'wb') as f:
        f.write(collection([base_tables(8) + [(b'cmap', cmap([(1, 0, format0())]))],
                            base_tables(5) + [(b'cmap', cmap([(3, 10, format12([(0x20, 0x22, 1), (0x1f600, 0x1f601, 3)]))])),
                                              (b'OS/2', struct.pack('>HhHHH', 4, 500, 400, 5, 8) + b'\0' * 86)]]))
    with open('post25-format2.ttf', 'wb') as f:
        f.write(sfnt(base_tables(8) + [(b'cmap', cmap([(3, 2, format2())])), (b'post', post25(8))]))
