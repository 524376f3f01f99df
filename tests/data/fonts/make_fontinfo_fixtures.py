#!/usr/bin/python3
"""The fonts of every page of real documents, as PyMuPDF lists them.

    /usr/bin/python3 tests/data/fonts/make_fontinfo_fixtures.py

Writes inventory-multipage.pdf with PyMuPDF: five pages, each with fonts of its own, in standard fonts (not
embedded), in DejaVu Sans and IPAGothic (subsets embedded as composite fonts), and in a form XObject that pages
two and three draw and that holds the only use of Courier-Bold.

Then, for that file, the other PDFs of tests/data/fonts and tests/data/fontfiles and the Debian documentation
PDFs under /usr/share/doc, writes fontinfo.txt: per file a line "pdf source" (a path below /usr/share/doc or
below tests/data), then per font a line "font page xref ext type basefont": the page (from 1) on which PyMuPDF's
get_page_fonts first lists the font, its object number (0 for a font written directly into a Font dictionary),
the kind of embedded program ("n/a" when there is none), the Subtype of the font dictionary and its name ("-"
when it has none).
"""
import glob
import os

import fitz

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
DOC = '/usr/share/doc'
OUT = os.path.join(HERE, 'fontinfo.txt')
FIXTURE = os.path.join(HERE, 'inventory-multipage.pdf')
DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
IPAGOTHIC = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'


def make_fixture(path):
    form = fitz.open()
    form.new_page(width=300, height=60).insert_text((10, 30), 'A form drawn on pages two and three',
                                                     fontname='cobo', fontsize=10)
    doc = fitz.open()

    def page(*texts):
        p = doc.new_page(width=400, height=300)
        for i, (fontname, text, fontfile) in enumerate(texts):
            p.insert_text((20, 40 + 20 * i), text, fontname=fontname, fontfile=fontfile, fontsize=12)
        return p

    page(('helv', 'Page one in Helvetica', None), ('dejavu', 'and in DejaVu Sans: Grüße', DEJAVU))
    page(('tiro', 'Page two in Times-Roman', None)).show_pdf_page(fitz.Rect(20, 200, 320, 260), form, 0)
    page(('helv', 'Page three in Helvetica again', None),
         ('zadb', 'abc', None)).show_pdf_page(fitz.Rect(20, 200, 320, 260), form, 0)
    page(('symb', 'abg', None), ('ipag', 'ゴシック体', IPAGOTHIC))
    page(('helv', 'Page five, nothing new here', None))
    doc.subset_fonts()
    doc.save(path, garbage=3, deflate=True)


def sources():
    found = [os.path.relpath(p, DATA) for p in sorted(glob.glob(os.path.join(DATA, 'fonts', '*.pdf')))]
    found += [os.path.relpath(p, DATA) for p in sorted(glob.glob(os.path.join(DATA, 'fontfiles', '*.pdf')))]
    found += [os.path.relpath(p, DOC) for p in sorted(glob.glob(os.path.join(DOC, '**', '*.pdf'), recursive=True))]
    return found


def full_path(source):
    path = os.path.join(DATA, source)
    return path if os.path.exists(path) else os.path.join(DOC, source)


def font_lines(path):
    doc = fitz.open(path)
    seen = set()
    lines = []
    for pno in range(doc.page_count):
        for xref, ext, ftype, basefont, _name, _enc, *_ in doc.get_page_fonts(pno, full=True):
            key = xref if xref else (ftype, basefont)
            if key in seen:
                continue
            seen.add(key)
            lines.append('font %d %d %s %s %s' % (pno + 1, xref, ext, ftype, basefont or '-'))
    return lines


def main():
    make_fixture(FIXTURE)
    with open(OUT, 'w') as out:
        out.write('# Made by make_fontinfo_fixtures.py from PyMuPDF %s\n' % fitz.VersionBind)
        for source in sources():
            out.write('pdf %s\n' % source)
            for line in font_lines(full_path(source)):
                out.write(line + '\n')


if __name__ == '__main__':
    main()
