#!/usr/bin/python3
"""Makes the font-file fixtures of tests/fontfiles with independent producers; run from this folder:
    /usr/bin/python3 make_fixtures.py
- cairo-fonts.pdf (pycairo): text in a TrueType, an OpenType CFF, a TrueType CJK and a Type 1 font, each used
  once as a simple font and once as a composite one, so cairo embeds TrueType (FontFile2), bare CFF 8-bit and
  CID-keyed (FontFile3 Type1C and CIDFontType0C) and Type 1 (FontFile) programs.
- fitz-fonts.pdf (PyMuPDF): an OpenType CFF font (FontFile3 OpenType), a TrueType font (FontFile2) and a Type 1
  font in PFB segments (FontFile), all in composite fonts.
- collection.ttc and collection-cff.otc (fontTools): collections of two subset fonts, TrueType and CFF outlines.
"""
import cairo
import fitz
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

DEJAVU = '/usr/share/fonts/truetype/dejavu/'
URW_OTF = '/usr/share/fonts/opentype/urw-base35/'
URW_PFB = '/usr/share/fonts/X11/Type1/'


def cairo_pdf():
    surface = cairo.PDFSurface('cairo-fonts.pdf', 300, 200)
    ctx = cairo.Context(surface)
    y = 30
    for family in ('DejaVu Sans', 'Nimbus Sans', 'IPAGothic', 'C059'):
        ctx.select_font_face(family)
        ctx.set_font_size(14)
        ctx.move_to(10, y)
        # The kana takes each font into a second, composite subset.
        ctx.show_text('Hello ' + family + ' \u3042')
        y += 30
    surface.finish()


def fitz_pdf():
    doc = fitz.open()
    page = doc.new_page()
    fonts = (URW_OTF + 'NimbusSans-Regular.otf', DEJAVU + 'DejaVuSans.ttf', URW_PFB + 'StandardSymbolsPS.pfb')
    for i, path in enumerate(fonts):
        page.insert_text((50, 50 + 30 * i), 'Hello', fontname='F%d' % i, fontfile=path)
    doc.subset_fonts()
    doc.save('fitz-fonts.pdf', garbage=3, deflate=True)


def subset(path):
    font = TTFont(path)
    options = Options()
    options.name_IDs = ['*']
    subsetter = Subsetter(options)
    subsetter.populate(text='Hello')
    subsetter.subset(font)
    return font


def collection(paths, out):
    ttc = TTCollection()
    ttc.fonts = [subset(p) for p in paths]
    ttc.save(out)


if __name__ == '__main__':
    cairo_pdf()
    fitz_pdf()
    collection([DEJAVU + 'DejaVuSans.ttf', DEJAVU + 'DejaVuSerif.ttf'], 'collection.ttc')
    collection([URW_OTF + 'NimbusSans-Regular.otf', URW_OTF + 'NimbusRoman-Regular.otf'], 'collection-cff.otc')
