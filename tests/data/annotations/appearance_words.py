#!/usr/bin/python3
"""Places a text block of an appearance on an empty page and prints the lines of words PyMuPDF reads there.

    appearance_words.py CONTENT OUT.pdf

CONTENT holds the block's content stream (BT ... ET). pikepdf writes OUT.pdf: a 200 x 200 page that draws the
block as a form XObject whose fonts are /Helv (Helvetica, WinAnsiEncoding) and /Sym (Symbol). Printed: one line
per line of words, by falling baseline, the words from left to right joined by blanks (UTF-8).
"""

import sys

import fitz
import pikepdf

with open(sys.argv[1], 'rb') as f:
    content = f.read()
pdf = pikepdf.new()
page = pdf.add_blank_page(page_size=(200, 200))
fonts = pikepdf.Dictionary({
    '/Helv': pikepdf.Dictionary({'/Type': pikepdf.Name.Font, '/Subtype': pikepdf.Name.Type1,
                                 '/BaseFont': pikepdf.Name.Helvetica, '/Encoding': pikepdf.Name.WinAnsiEncoding}),
    '/Sym': pikepdf.Dictionary({'/Type': pikepdf.Name.Font, '/Subtype': pikepdf.Name.Type1,
                                '/BaseFont': pikepdf.Name.Symbol}),
})
form = pikepdf.Stream(pdf, content)
form['/Type'] = pikepdf.Name.XObject
form['/Subtype'] = pikepdf.Name.Form
form['/BBox'] = pikepdf.Array([0, 0, 200, 200])
form['/Resources'] = pikepdf.Dictionary({'/Font': fonts})
page.obj['/Resources'] = pikepdf.Dictionary({'/XObject': pikepdf.Dictionary({'/Fm0': pdf.make_indirect(form)})})
page.obj['/Contents'] = pdf.make_stream(b'q /Fm0 Do Q')
pdf.save(sys.argv[2])

lines = {}
with fitz.open(sys.argv[2]) as doc:
    for w in doc[0].get_text('words', sort=True):
        lines.setdefault(round(w[3]), []).append((w[0], w[4]))
# Words of several fonts on one line come in several blocks: their order is their place on the line.
sys.stdout.buffer.write(''.join(' '.join(w for _, w in sorted(lines[y])) + '\n' for y in sorted(lines)).encode('utf-8'))
