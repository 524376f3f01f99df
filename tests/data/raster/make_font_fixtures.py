#!/usr/bin/python3
"""Makes the font fixtures of the raster font-layer tests with fontTools; run from this folder:
    /usr/bin/python3 make_font_fixtures.py
- ligature-names.otf: an OpenType CFF font whose ligature glyph is named "f_i" (there is no "fi"), with the
  glyphs .notdef, f, i, f_i and a box each of a different width, so a test can tell which glyph was drawn.
"""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

GLYPHS = ['.notdef', 'f', 'i', 'f_i']
WIDTHS = {'.notdef': 500, 'f': 300, 'i': 200, 'f_i': 600}


def box(width):
    pen = T2CharStringPen(width, None)
    pen.moveTo((50, 0))
    pen.lineTo((width - 50, 0))
    pen.lineTo((width - 50, 700))
    pen.lineTo((50, 700))
    pen.closePath()
    return pen.getCharString()


def ligature_font():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({ord('f'): 'f', ord('i'): 'i'})
    fb.setupCFF('LigatureNames', {'FullName': 'Ligature Names'}, {g: box(WIDTHS[g]) for g in GLYPHS}, {})
    fb.setupHorizontalMetrics({g: (WIDTHS[g], 50) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Ligature Names', 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save('ligature-names.otf')


if __name__ == '__main__':
    ligature_font()
