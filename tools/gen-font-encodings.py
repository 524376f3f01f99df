#!/usr/bin/python3
"""Generates fontfiles/FontEncodingTables.cc, the seven built-in glyph encodings (declared in
fontfiles/FontEncodingTables.h).

Run from anywhere with the system Python, which has reportlab and fontTools, and with FreeType installed:
    /usr/bin/python3 tools/gen-font-encodings.py
Sources:
- StandardEncoding: the codes of Adobe's Times-Roman metrics (EncodingScheme AdobeStandardEncoding) in
  /work/shared/data/core14-afm, checked against fontTools' and reportlab's copies.
- Symbol and ZapfDingbats: the codes of Adobe's Symbol and ZapfDingbats metrics, in the classic built-in sets
  that fonts in the field are made for: Symbol without the Euro that later metrics added at 160, ZapfDingbats
  without the fourteen ornaments a89 to a96 that later metrics added at 128 to 141.
- WinAnsiEncoding, MacRomanEncoding and MacExpertEncoding: reportlab's tables. Mac Roman also gets the glyphs
  of the Mac OS Roman character set that the PDF table leaves out (notequal, infinity, ..., apple at 240; from
  fontTools), so that every code of 32 to 126 and 128 to 255 is named; 202 stays "space".
- The CFF Expert encoding: its codes are those of FreeType's built-in Expert encoding, read through a bare CFF
  font that fontTools builds over the Expert charset; its glyphs are the Expert charset's in SID order, which is
  the order of the codes. FreeType's table gives code 175 the SID of Dotaccentsmall a second time; the charset
  order puts Macronsmall there, the one Expert glyph that would otherwise have no code.
"""
import ctypes
import io
import os
import sys

import reportlab.pdfbase._fontdata as rl
from fontTools.cffLib import cffIExpertStrings
from fontTools.encodings.MacRoman import MacRoman
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
OUT = os.path.join(ROOT, 'fontfiles', 'FontEncodingTables.cc')
AFM_DIR = '/work/shared/data/core14-afm'


def afm_encoding(font):
    table = [None] * 256
    with open(os.path.join(AFM_DIR, font + '.afm'), encoding='latin-1') as f:
        for line in f:
            if not line.startswith('C '):
                continue
            fields = dict(part.strip().split(' ', 1) for part in line.split(';') if part.strip())
            code = int(fields['C'])
            if code >= 0:
                table[code] = fields['N']
    return table


def reportlab_encoding(name):
    return list(rl.encodings[name])


def standard_encoding():
    table = afm_encoding('Times-Roman')
    ft = [None if n == '.notdef' else n for n in StandardEncoding]
    assert table == ft == reportlab_encoding('StandardEncoding'), 'StandardEncoding sources disagree'
    return table


def symbol_encoding():
    table = afm_encoding('Symbol')
    assert table[160] == 'Euro'
    table[160] = None
    assert table == reportlab_encoding('SymbolEncoding')[:160] + [None] + reportlab_encoding('SymbolEncoding')[161:]
    return table


def zapf_dingbats_encoding():
    table = afm_encoding('ZapfDingbats')
    for code in range(128, 142):
        assert table[code] is not None
        table[code] = None
    reference = reportlab_encoding('ZapfDingbatsEncoding')
    assert table == reference[:128] + [None] * 14 + reference[142:]
    return table


def mac_roman_encoding():
    table = reportlab_encoding('MacRomanEncoding')
    for code in range(128, 256):
        if table[code] is None:
            table[code] = MacRoman[code]
    assert table[202] == 'space' and table[240] == 'apple' and table[127] is None
    return table


def freetype_expert_codes():
    """The code of every glyph in FreeType's view of a bare CFF font with the predefined Expert encoding."""
    glyphs = list(cffIExpertStrings)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({})
    fb.setupCFF('ExpertProbe', {}, {g: T2CharStringPen(500, None).getCharString() for g in glyphs}, {})
    cff = fb.font['CFF '].cff
    cff.topDictIndex[0].Encoding = 'ExpertEncoding'
    buf = io.BytesIO()
    cff.compile(buf, fb.font)
    data = buf.getvalue()

    ft = ctypes.CDLL('libfreetype.so.6')
    library = ctypes.c_void_p()
    face = ctypes.c_void_p()
    assert ft.FT_Init_FreeType(ctypes.byref(library)) == 0
    blob = ctypes.create_string_buffer(data, len(data))
    assert ft.FT_New_Memory_Face(library, blob, ctypes.c_long(len(data)), ctypes.c_long(0), ctypes.byref(face)) == 0
    adbe = (ord('A') << 24) | (ord('D') << 16) | (ord('B') << 8) | ord('E')
    assert ft.FT_Select_Charmap(face, ctypes.c_uint(adbe)) == 0
    name = ctypes.create_string_buffer(64)
    codes = {}
    for code in range(256):
        gid = ft.FT_Get_Char_Index(face, ctypes.c_ulong(code))
        if gid:
            assert ft.FT_Get_Glyph_Name(face, ctypes.c_uint(gid), name, 64) == 0
            codes[code] = name.value.decode()
    ft.FT_Done_Face(face)
    ft.FT_Done_FreeType(library)
    return codes


def expert_encoding():
    codes = freetype_expert_codes()
    charset = list(cffIExpertStrings[1:])
    assert len(codes) == len(charset)
    table = [None] * 256
    for code, glyph in zip(sorted(codes), charset):
        table[code] = glyph
    differences = [(c, codes[c], table[c]) for c in sorted(codes) if codes[c] != table[c]]
    assert differences == [(175, 'Dotaccentsmall', 'Macronsmall')], differences
    return table


TABLES = [
    ('standardGlyphEncoding', standard_encoding, 149),
    ('expertGlyphEncoding', expert_encoding, 165),
    ('macRomanGlyphEncoding', mac_roman_encoding, 223),
    ('macExpertGlyphEncoding', lambda: reportlab_encoding('MacExpertEncoding'), 165),
    ('winAnsiGlyphEncoding', lambda: reportlab_encoding('WinAnsiEncoding'), 224),
    ('symbolGlyphEncoding', symbol_encoding, 188),
    ('zapfDingbatsGlyphEncoding', zapf_dingbats_encoding, 188),
]


def emit(name, table):
    lines = ['const char *const %s[256] = {' % name]
    for row in range(0, 256, 8):
        cells = ['"%s"' % n if n else 'nullptr' for n in table[row:row + 8]]
        lines.append('    /* %3d */ %s,' % (row, ', '.join(cells)))
    lines.append('};')
    return '\n'.join(lines)


def main():
    out = ['// Generated by tools/gen-font-encodings.py from the core-14 metrics, reportlab, fontTools and FreeType.',
           '// Do not edit: change the generator and run it again.', '// clang-format off', '',
           '#include "fontfiles/FontEncodingTables.h"', '']
    for name, build, count in TABLES:
        table = build()
        assert len(table) == 256
        assert all(n is None for n in table[:32]), name
        named = sum(1 for n in table if n)
        assert named == count, '%s names %d codes, not %d' % (name, named, count)
        out.append(emit(name, table))
        out.append('')
    with open(OUT, 'w') as f:
        f.write('\n'.join(out))
    print('wrote', os.path.relpath(OUT, ROOT))


if __name__ == '__main__':
    sys.exit(main())
