#!/usr/bin/python3
"""What PyMuPDF reads of the normal appearances of a file's widgets, each placed alone on an empty page.

    field_words.py IN.pdf PLACED.pdf

For every widget of the first page with a normal appearance stream, in /Annots order, pikepdf puts that stream
as a form XObject on a new page of the size of its /BBox with a margin of 20 all round (PLACED.pdf, one page
per widget in that order; PyMuPDF leaves out characters that reach past the page, as text sized to the field's
height can), and PyMuPDF reads the page. One line per widget, tab-separated: the field name (/T), the page of PLACED.pdf, the words
joined by single spaces in PyMuPDF's order, the number of lines they are on, every character with the x of
the centre of its box from the left edge of the /BBox, as CHAR:X with X rounded to 0.01, joined by spaces, and
the sRGB colour of the first span as six hexadecimal digits ("-" without text).
"""

import sys

MARGIN = 20

import fitz
import pikepdf


def place(src, out):
    names = []
    for annot in src.pages[0].get('/Annots', []):
        ap = annot.get('/AP')
        normal = ap.get('/N') if ap is not None else None
        if not isinstance(normal, pikepdf.Stream):
            continue
        bbox = [float(v) for v in normal.BBox]
        page = out.add_blank_page(page_size=(bbox[2] - bbox[0] + 2 * MARGIN, bbox[3] - bbox[1] + 2 * MARGIN))
        form = out.copy_foreign(normal)
        page.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Fm=form))
        page.Contents = out.make_stream(b'q 1 0 0 1 %g %g cm /Fm Do Q' % (MARGIN - bbox[0], MARGIN - bbox[1]))
        names.append(str(annot.get('/T', '')))
    return names


def main():
    src = pikepdf.open(sys.argv[1])
    out = pikepdf.new()
    names = place(src, out)
    out.save(sys.argv[2])
    doc = fitz.open(sys.argv[2])
    for i, name in enumerate(names):
        page = doc[i]
        words = page.get_text('words')
        lines = {(w[5], w[6]) for w in words}
        chars = []
        colour = '-'
        for block in page.get_text('rawdict')['blocks']:
            for line in block.get('lines', []):
                for span in line['spans']:
                    if colour == '-' and span['chars']:
                        colour = '%06x' % span['color']
                    for c in span['chars']:
                        if not c['c'].isspace():
                            chars.append('%s:%.2f' % (c['c'], (c['bbox'][0] + c['bbox'][2]) / 2 - MARGIN))
        print('\t'.join([name, str(i + 1), ' '.join(w[4] for w in words), str(len(lines)), ' '.join(chars), colour]))


if __name__ == '__main__':
    main()
