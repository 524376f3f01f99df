#!/usr/bin/python3
"""Writes the decoded font programs embedded in PDF files into a folder, for the font-file tests:
    embedded_fonts.py OUTDIR FILE.pdf...
One line per program on standard output:
    font <pdf> <object number> <FontFile key> <Subtype or -> <PyMuPDF's ext or -> <written file>
The programs are read with pikepdf; the ext is what PyMuPDF's font list (page.get_fonts) says of the font that
uses the program ("pfa", "ttf", "cff", "cid", "otf"), "-" when no page lists it.
"""
import os
import sys

import fitz
import pikepdf

KEYS = ('/FontFile', '/FontFile2', '/FontFile3')


def descriptor_streams(font):
    """The FontFile streams of a font dictionary, through the descendant of a Type0 font."""
    if font.get('/Subtype') == '/Type0':
        descendants = font.get('/DescendantFonts')
        if not isinstance(descendants, pikepdf.Array) or len(descendants) == 0:
            return []
        font = descendants[0]
    fd = font.get('/FontDescriptor')
    if not isinstance(fd, pikepdf.Dictionary):
        return []
    return [fd[k] for k in KEYS if k in fd and isinstance(fd[k], pikepdf.Stream)]


def pymupdf_exts(path, pdf):
    exts = {}
    with fitz.open(path) as doc:
        seen = set()
        for page in doc:
            for entry in page.get_fonts(full=True):
                xref, ext = entry[0], entry[1]
                if xref in seen:
                    continue
                seen.add(xref)
                try:
                    font = pdf.get_object(xref, 0)
                except Exception:
                    continue
                if isinstance(font, pikepdf.Dictionary):
                    for stream in descriptor_streams(font):
                        exts[stream.objgen[0]] = ext
    return exts


def main():
    out_dir = sys.argv[1]
    for path in sys.argv[2:]:
        with pikepdf.open(path) as pdf:
            exts = pymupdf_exts(path, pdf)
            for obj in pdf.objects:
                if not isinstance(obj, pikepdf.Dictionary) or obj.get('/Type') != '/FontDescriptor':
                    continue
                for key in KEYS:
                    stream = obj.get(key)
                    if not isinstance(stream, pikepdf.Stream):
                        continue
                    num = stream.objgen[0]
                    name = '%s-%d.bin' % (os.path.basename(path), num)
                    with open(os.path.join(out_dir, name), 'wb') as f:
                        f.write(stream.read_bytes())
                    subtype = str(stream.get('/Subtype', '-'))
                    print('font', path, num, key[1:], subtype.lstrip('/'), exts.get(num, '-'), name)


if __name__ == '__main__':
    main()
