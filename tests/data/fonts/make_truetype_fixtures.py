#!/usr/bin/python3
"""Simple TrueType fonts as cairo and reportlab embed them, and the same programs under other font dictionaries.

    /usr/bin/python3 tests/data/fonts/make_truetype_fixtures.py

Writes truetype-simple.pdf. cairo subsets DejaVu Sans, DejaVu Serif Bold, DejaVu Sans Mono and IPAGothic into
simple TrueType fonts with WinAnsiEncoding and a (3, 1) cmap; reportlab subsets DejaVu Sans and DejaVu Serif into
fonts without Encoding, symbolic, with a (1, 0) cmap whose codes it assigns itself, several subsets per font when
more than 256 characters are shown. pikepdf then adds a page of variants that share those embedded programs but
change the dictionary: MacRomanEncoding, an Encoding dictionary with BaseEncoding and Differences, no Encoding
with the symbolic flag, WinAnsiEncoding with the symbolic flag, and reportlab's (1, 0) programs with
WinAnsiEncoding or MacRomanEncoding and the non-symbolic flag. The code-to-glyph tests compare every code of
every such font with FreeType.
"""
import os

import cairo
import pikepdf
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'truetype-simple.pdf')
DEJAVU = '/usr/share/fonts/truetype/dejavu/'

LATIN = ''.join(chr(u) for u in list(range(0x21, 0x7f)) + list(range(0xa1, 0x100)))
WINANSI_EXTRA = '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ'


def make_cairo(path):
    surface = cairo.PDFSurface(path, 600, 400)
    ctx = cairo.Context(surface)
    y = 30
    for face, weight in (('DejaVu Sans', cairo.FONT_WEIGHT_NORMAL), ('DejaVu Serif', cairo.FONT_WEIGHT_BOLD),
                         ('DejaVu Sans Mono', cairo.FONT_WEIGHT_NORMAL), ('IPAGothic', cairo.FONT_WEIGHT_NORMAL)):
        ctx.select_font_face(face, cairo.FONT_SLANT_NORMAL, weight)
        ctx.set_font_size(9)
        text = LATIN + WINANSI_EXTRA
        for k in range(0, len(text), 80):
            ctx.move_to(20, y)
            ctx.show_text(text[k:k + 80])
            y += 14
    surface.finish()


def make_reportlab(path):
    pdfmetrics.registerFont(TTFont('RLSans', DEJAVU + 'DejaVuSans.ttf'))
    pdfmetrics.registerFont(TTFont('RLSerif', DEJAVU + 'DejaVuSerif.ttf'))
    c = canvas.Canvas(path, pagesize=(600, 600))
    greek = ''.join(chr(u) for u in range(0x391, 0x3ca) if u != 0x3a2)
    cyrillic = ''.join(chr(u) for u in range(0x410, 0x450))
    y = 580
    for name in ('RLSans', 'RLSerif'):
        c.setFont(name, 9)
        text = LATIN + WINANSI_EXTRA + greek + cyrillic + '←→↔∀∂∃∅∇∈∑√∞≈≠≤≥ﬁﬂ'
        for k in range(0, len(text), 80):
            c.drawString(20, y, text[k:k + 80])
            y -= 13
    c.save()


def simple_truetype_fonts(pdf):
    fonts = []
    for page in pdf.pages:
        for _, font in page.Resources.Font.items():
            if font.Subtype == '/TrueType' and '/FontFile2' in font.FontDescriptor:
                fonts.append(font)
    return fonts


def variant(pdf, font, encoding, flags):
    """A new font dictionary over the same program and descriptor entries."""
    copy = pikepdf.Dictionary({k: v for k, v in font.items() if k not in ('/Encoding', '/FontDescriptor')})
    desc = pikepdf.Dictionary({k: v for k, v in font.FontDescriptor.items() if k != '/Flags'})
    desc.Flags = flags
    copy.FontDescriptor = pdf.make_indirect(desc)
    if encoding is not None:
        copy.Encoding = encoding
    return pdf.make_indirect(copy)


def main():
    cairo_path = os.path.join(HERE, 'truetype-cairo.tmp.pdf')
    reportlab_path = os.path.join(HERE, 'truetype-reportlab.tmp.pdf')
    make_cairo(cairo_path)
    make_reportlab(reportlab_path)

    pdf = pikepdf.open(cairo_path)
    other = pikepdf.open(reportlab_path)
    for page in other.pages:
        pdf.pages.append(page)
    cairo_fonts = simple_truetype_fonts(pdf)[:4]
    reportlab_fonts = [f for f in simple_truetype_fonts(pdf) if '/Encoding' not in f]

    differences = pikepdf.Dictionary(BaseEncoding=pikepdf.Name.MacRomanEncoding,
                                     Differences=[128, pikepdf.Name.Euro, pikepdf.Name.quotedblleft, 65,
                                                  pikepdf.Name.B, pikepdf.Name.uni00E9, pikepdf.Name.g123])
    variants = []
    for font in cairo_fonts[:2]:
        variants += [variant(pdf, font, pikepdf.Name.MacRomanEncoding, 32),
                     variant(pdf, font, differences, 32),
                     variant(pdf, font, None, 4),
                     variant(pdf, font, pikepdf.Name.WinAnsiEncoding, 4)]
    for font in reportlab_fonts[:2]:
        variants += [variant(pdf, font, pikepdf.Name.WinAnsiEncoding, 32),
                     variant(pdf, font, pikepdf.Name.MacRomanEncoding, 32)]

    resources = pikepdf.Dictionary({'/V%d' % i: f for i, f in enumerate(variants)})
    ops = []
    for i in range(len(variants)):
        ops.append(b'BT /V%d 9 Tf 20 %d Td (%s) Tj ET' % (i, 580 - 14 * i,
                                                          bytes(range(0x41, 0x5b)) + b'\\200\\201\\311'))
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 600, 600],
                              Contents=pdf.make_stream(b'\n'.join(ops)),
                              Resources=pikepdf.Dictionary(Font=resources))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(OUT, compress_streams=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    os.remove(cairo_path)
    os.remove(reportlab_path)


if __name__ == '__main__':
    main()
