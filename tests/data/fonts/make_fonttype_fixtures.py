#!/usr/bin/python3
"""The kind of every font that a page uses, as PyMuPDF's font list gives it.

    /usr/bin/python3 tests/data/fonts/make_fonttype_fixtures.py

Run it after make_cjk_fixtures.py. Walks the pages of the Debian documentation PDFs under /usr/share/doc and of
the PDFs of tests/data/fonts and tests/data/fontfiles (cairo, reportlab, PyMuPDF and hand-made pikepdf output)
and writes fonttypes.txt: per font a line "source object generation type extension", where source is a path
below /usr/share/doc or below tests/data, type is PyMuPDF's (Type1, TrueType, Type3, Type0, ...) and extension
what it says the embedded program is (pfa, cff, cid, ttf, otf; n/a for none).
"""
import glob
import os

import fitz

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
DOC = '/usr/share/doc'
OUT = os.path.join(HERE, 'fonttypes.txt')


def sources():
    for path in sorted(glob.glob(os.path.join(DOC, '**', '*.pdf'), recursive=True)):
        yield os.path.relpath(path, DOC), path
    for folder in ('fonts', 'fontfiles'):
        for path in sorted(glob.glob(os.path.join(DATA, folder, '*.pdf'))):
            yield os.path.relpath(path, DATA), path


def main():
    lines = ['# Made by make_fonttype_fixtures.py from PyMuPDF ' + fitz.VersionBind]
    for source, path in sources():
        doc = fitz.open(path)
        seen = set()
        for page in doc:
            for xref, ext, kind, _basefont, _name, _encoding, *_ in page.get_fonts(full=True):
                if xref in seen or xref == 0:
                    continue
                seen.add(xref)
                # PyMuPDF names objects by number alone; these files use generation 0 throughout.
                lines.append(f'{source} {xref} 0 {kind} {ext}')
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
