#!/usr/bin/python3
"""Generates fonts/BuiltinFontTableData.cc, the data declared in fonts/BuiltinFontTables.h: the metrics and glyph
widths of the 14 standard fonts and the two built-in glyph-name-to-Unicode tables.

Run from anywhere with the system Python:
    /usr/bin/python3 tools/gen-font-tables.py [DATA_DIR]
DATA_DIR (default /work/shared/data) holds the published sources:
- core14-afm/*.afm: Adobe's Core 14 font metrics. Ascent and descent are the Ascender and Descender lines;
  Symbol and ZapfDingbats have none, so theirs are the top and bottom of the font box. Every glyph of a file
  gets its WX width. Two values differ from the files, as the library has always had them and documents laid
  out against them expect: Courier's plusminus is 603, and Helvetica-Bold also carries dbldaggerumlaut (556).
- agl/zapfdingbats.txt: the ZapfDingbats glyph names (a1 to a206) with their Unicode values.
- agl/glyphlist.txt: the Adobe Glyph List. Names mapped to a sequence of code points are left out. The
  one-character names "!" to "~" (but "[") join it, each naming its own character.
Names are stored once, in one pool of NUL-terminated strings, and the tables refer to them by offset, so the
library needs no relocation per entry when it is loaded. Width tables are sorted by name in byte order for
binary search. Each glyph-name table also gets an open-addressed hash index (FNV-1a of the name, linear
probing, at most half full), so that a process looks names up without building a map at start-up. The output is passed through clang-format when it is installed.
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
OUT = os.path.join(ROOT, 'fonts', 'BuiltinFontTableData.cc')
DATA = sys.argv[1] if len(sys.argv) > 1 else '/work/shared/data'

# In the order of standardFontTable, with the identifier stem of each font's width table and its encoding.
FONTS = [
    ('Courier', 'courier', 'standardGlyphEncoding'),
    ('Courier-Bold', 'courierBold', 'standardGlyphEncoding'),
    ('Courier-BoldOblique', 'courierBoldOblique', 'standardGlyphEncoding'),
    ('Courier-Oblique', 'courierOblique', 'standardGlyphEncoding'),
    ('Helvetica', 'helvetica', 'standardGlyphEncoding'),
    ('Helvetica-Bold', 'helveticaBold', 'standardGlyphEncoding'),
    ('Helvetica-BoldOblique', 'helveticaBoldOblique', 'standardGlyphEncoding'),
    ('Helvetica-Oblique', 'helveticaOblique', 'standardGlyphEncoding'),
    ('Symbol', 'symbol', 'symbolGlyphEncoding'),
    ('Times-Bold', 'timesBold', 'standardGlyphEncoding'),
    ('Times-BoldItalic', 'timesBoldItalic', 'standardGlyphEncoding'),
    ('Times-Italic', 'timesItalic', 'standardGlyphEncoding'),
    ('Times-Roman', 'timesRoman', 'standardGlyphEncoding'),
    ('ZapfDingbats', 'zapfDingbats', 'zapfDingbatsGlyphEncoding'),
]
WIDTH_OVERRIDES = {('Courier', 'plusminus'): 603, ('Helvetica-Bold', 'dbldaggerumlaut'): 556}


def read_afm(font):
    metrics = {}
    widths = {}
    with open(os.path.join(DATA, 'core14-afm', font + '.afm'), encoding='latin-1') as f:
        for line in f:
            if line.startswith('C '):
                fields = dict(part.strip().split(' ', 1) for part in line.split(';') if part.strip())
                widths[fields['N']] = int(fields['WX'])
            else:
                words = line.split()
                if words and words[0] in ('Ascender', 'Descender', 'FontBBox'):
                    metrics[words[0]] = [int(w) for w in words[1:]]
    bbox = metrics['FontBBox']
    ascent = metrics.get('Ascender', [bbox[3]])[0]
    descent = metrics.get('Descender', [bbox[1]])[0]
    for (name, glyph), width in WIDTH_OVERRIDES.items():
        if name == font:
            widths[glyph] = width
    return ascent, descent, bbox, widths


def read_pairs(path):
    pairs = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            name, codes = line.strip().split(';')[:2]
            pairs.append((name, codes.split()))
    return pairs


def text_names():
    table = {chr(c): c for c in range(0x21, 0x7f) if chr(c) != '['}
    for name, codes in read_pairs(os.path.join(DATA, 'agl', 'glyphlist.txt')):
        if len(codes) == 1:
            value = int(codes[0], 16)
            assert table.get(name, value) == value, name
            table[name] = value
    return sorted(table.items(), key=lambda item: item[0].encode())


def zapf_names():
    pairs = read_pairs(os.path.join(DATA, 'agl', 'zapfdingbats.txt'))
    assert all(len(codes) == 1 for _, codes in pairs)
    return sorted(((name, int(codes[0], 16)) for name, codes in pairs), key=lambda item: item[0].encode())


class Pool:
    def __init__(self):
        self.offsets = {}
        self.names = []
        self.size = 0

    def add(self, name):
        if name not in self.offsets:
            self.offsets[name] = self.size
            self.names.append(name)
            self.size += len(name.encode()) + 1
        return self.offsets[name]

    def emit(self, out):
        out.append('const char builtinGlyphNamePool[] =')
        line = '    "'
        for name in self.names:
            # Three octal digits, so that a name starting with a digit is not read into the escape.
            piece = name.replace('\\', '\\\\').replace('"', '\\"').replace('?', '\\?') + '\\000'
            if len(line) + len(piece) > 116:
                out.append(line + '"')
                line = '    "'
            line += piece
        out.append(line + '";')
        out.append('// The offsets are right only if every escape in the pool reads as written.')
        out.append('static_assert(sizeof(builtinGlyphNamePool) == %d + 1);' % self.size)
        out.append('')


def name_hash(name):
    """FNV-1a over the name's bytes, as BuiltinGlyphNameIndex::lookup computes it."""
    h = 0x811C9DC5
    for b in name.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def emit_index(body, ident, table):
    """Slots hold an entry's position plus one, 0 for an empty slot."""
    size = 1
    while size < 2 * len(table):
        size *= 2
    assert len(table) < 0xFFFF
    slots = [0] * size
    for position, (name, _) in enumerate(table):
        slot = name_hash(name) & (size - 1)
        while slots[slot]:
            slot = (slot + 1) & (size - 1)
        slots[slot] = position + 1
    body.append('const std::uint16_t %sSlots[%d] = {' % (ident, size))
    for start in range(0, size, 16):
        body.append('    ' + ', '.join(str(v) for v in slots[start:start + 16]) + ',')
    body.append('};')
    body.append('')


def check_telling_rows(fonts, text, zapf):
    w = {name: widths for name, (_, _, _, widths) in fonts.items()}
    latin = [f for f, _, enc in FONTS if enc == 'standardGlyphEncoding']
    base = set(w['Courier'])
    for font in latin:
        extra = set(w[font]) - base
        assert extra == ({'dbldaggerumlaut'} if font == 'Helvetica-Bold' else set()), font
        assert set(w[font]) >= base, font
    assert len(w['Courier']) == 315 and len(w['Helvetica-Bold']) == 316
    assert len(w['Symbol']) == 190 and len(w['ZapfDingbats']) == 202
    assert all(w[f]['plusminus'] == 600 for f in ('Courier-Bold', 'Courier-BoldOblique', 'Courier-Oblique'))
    assert all(v == 600 for g, v in w['Courier'].items() if g != 'plusminus')
    rows = {
        'Helvetica': dict(space=278, a=556, A=667, zero=556, Euro=556, quotesingle=191, germandbls=611),
        'Helvetica-Bold': dict(A=722),
        'Times-Roman': dict(space=250, a=444, A=722, zero=500, fi=556, quotesingle=180),
        'Symbol': dict(space=250, alpha=631, universal=713, Euro=750, apple=790, radicalex=500),
        'ZapfDingbats': dict(space=278, a1=974, a100=668, a191=918, a206=410),
    }
    for font, expected in rows.items():
        for glyph, value in expected.items():
            assert w[font][glyph] == value, (font, glyph)
    assert len(zapf) == 201 and dict(zapf)['a1'] == 0x2701
    names = dict(text)
    assert names['A'] == 0x41 and names['Delta'] == 0x2206 and names['radicalex'] == 0xF8E5
    assert '[' not in names and 'dalethatafpatah' not in names


def main():
    fonts = {font: read_afm(font) for font, _, _ in FONTS}
    text = text_names()
    zapf = zapf_names()
    check_telling_rows(fonts, text, zapf)

    pool = Pool()
    body = []
    tables = {}  # identical width tables (the Courier faces but Courier) are written once
    for font, stem, _ in FONTS:
        widths = sorted(fonts[font][3].items(), key=lambda item: item[0].encode())
        key = tuple(widths)
        if key in tables:
            continue
        tables[key] = stem
        body.append('const StandardFontWidth %sWidths[%d] = {' % (stem, len(widths)))
        for name, width in widths:
            body.append('    {%d, %d}, // %s' % (pool.add(name), width, name))
        body.append('};')
        body.append('')
    for ident, table in (('zapfDingbatsGlyphNameTable', zapf), ('textGlyphNameTable', text)):
        body.append('const BuiltinGlyphName %s[%d] = {' % (ident, len(table)))
        for name, value in table:
            body.append('    {%d, 0x%04x}, // %s' % (pool.add(name), value, name.replace('\\', 'backslash')))
        body.append('};')
        body.append('')
        emit_index(body, ident, table)

    out = ['// Generated by tools/gen-font-tables.py from Adobe\'s Core 14 font metrics, the Adobe Glyph List and',
           '// the ZapfDingbats glyph list. Do not edit.',
           '#include "fonts/BuiltinFontTables.h"',
           '',
           '#include "fontfiles/FontEncodingTables.h"',
           '']
    pool.emit(out)
    out.extend(body)
    out.append('const StandardFontMetrics standardFontTable[standardFontCount] = {')
    for font, stem, encoding in FONTS:
        ascent, descent, bbox, widths = fonts[font]
        shared = tables[tuple(sorted(widths.items(), key=lambda item: item[0].encode()))]
        out.append('    {"%s", %s, %d, %d, {%d, %d, %d, %d}, %sWidths},' %
                   (font, encoding, ascent, descent, *bbox, shared))
    out.append('};')
    with open(OUT, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')
    if shutil.which('clang-format'):
        subprocess.run(['clang-format', '-i', OUT], check=True, cwd=ROOT)
    print('wrote %s: %d text names, %d ZapfDingbats names, pool of %d bytes' %
          (OUT, len(text), len(zapf), pool.size))


if __name__ == '__main__':
    main()
