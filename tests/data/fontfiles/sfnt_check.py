#!/usr/bin/python3
"""Checks TrueType fonts joined from Type 42 sfnts arrays with fontTools, for the font-file tests:
    sfnt_check.py SOURCE JOINED [SOURCE JOINED ...]
One line per pair:
    font <joined> checksums <ok or the bad tags, comma-separated> sum <hex> glyphs <n> compared <n> different <n>
or "unread <joined> <reason>" when fontTools cannot read the joined font or one of its glyphs. Each glyph of the
joined font is compared by index with the source's: its points (components resolved), contour ends, on-curve
flags and horizontal metrics. "compared 0" means that fontTools cannot read the source (a loca table out of
order, which the joined font repairs).
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def bad_checksums(data):
    bad = []
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        tag, checksum, offset, length = struct.unpack('>4sLLL', data[12 + 16 * i:28 + 16 * i])
        table = data[offset:offset + length]
        if tag == b'head':
            table = table[:8] + b'\0\0\0\0' + table[12:]
        if len(table) != length or calcChecksum(table) != checksum:
            bad.append(tag.decode('latin-1').strip())
    return bad


def glyphs_of(font):
    glyf = font['glyf']
    hmtx = font['hmtx']
    result = []
    for name in font.getGlyphOrder():
        coords, ends, flags = glyf[name].getCoordinates(glyf)
        result.append((list(coords), list(ends), [f & 1 for f in flags], hmtx[name]))
    return result


def check(source, joined):
    data = open(joined, 'rb').read()
    try:
        glyphs = glyphs_of(TTFont(joined))
    except Exception as e:  # noqa: BLE001 - any failure of the reader is reported, not fatal
        print('unread', joined, type(e).__name__)
        return
    try:
        want = glyphs_of(TTFont(source))
    except Exception:  # noqa: BLE001 - fontTools refuses some damaged sources
        want = []
    compared = min(len(want), len(glyphs))
    different = sum(1 for i in range(compared) if want[i] != glyphs[i])
    bad = bad_checksums(data)
    padded = data + b'\0' * (-len(data) % 4)
    print('font', joined, 'checksums', ','.join(bad) if bad else 'ok', 'sum', '%08x' % calcChecksum(padded),
          'glyphs', len(glyphs), 'compared', compared, 'different', different)


def main():
    args = sys.argv[1:]
    for i in range(0, len(args) - 1, 2):
        check(args[i], args[i + 1])


if __name__ == '__main__':
    main()
