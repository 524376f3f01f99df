#!/usr/bin/python3
"""Makes the CFF fixtures of tests/fontfiles in the cff/ folder; run from this folder:
    /usr/bin/python3 make_cff_fixtures.py
pycairo draws Latin text (with accents, the euro and a ligature) and Greek and Cyrillic text in URW OpenType CFF
fonts; cairo puts the first into an 8-bit subset (FontFile3 Type1C) and the second into a CID-keyed one
(FontFile3 CIDFontType0C). pikepdf extracts the decoded programs as <font name>-<Subtype>.cff; the PDF itself is
not kept.
"""
import os
import tempfile

import cairo
import pikepdf

FACES = (
    ('Nimbus Roman', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
    ('C059', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD),
    ('URW Gothic', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
    ('Z003', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
    ('Nimbus Mono PS', cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD),
    ('Standard Symbols PS', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
    ('D050000L', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
)


def draw(path):
    surface = cairo.PDFSurface(path, 400, 400)
    ctx = cairo.Context(surface)
    y = 20
    for family, slant, weight in FACES:
        ctx.select_font_face(family, slant, weight)
        ctx.set_font_size(12)
        ctx.move_to(10, y)
        ctx.show_text('Quick fox ' + family + ' \u00e9\u00df\u20ac fi')
        ctx.move_to(10, y + 20)
        ctx.show_text('\u03a9\u03c0\u0416\u0434 \u2026')
        y += 40
    surface.finish()


def extract(path, out_dir):
    with pikepdf.open(path) as pdf:
        for obj in pdf.objects:
            if not isinstance(obj, pikepdf.Dictionary) or obj.get('/Type') != '/FontDescriptor':
                continue
            stream = obj.get('/FontFile3')
            if not isinstance(stream, pikepdf.Stream):
                continue
            name = str(obj.FontName).lstrip('/').split('+', 1)[-1]
            subtype = str(stream.Subtype).lstrip('/')
            with open(os.path.join(out_dir, '%s-%s.cff' % (name, subtype)), 'wb') as f:
                f.write(stream.read_bytes())


if __name__ == '__main__':
    os.makedirs('cff', exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        pdf_path = os.path.join(tmp, 'cff.pdf')
        draw(pdf_path)
        extract(pdf_path, 'cff')
