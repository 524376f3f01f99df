#!/usr/bin/python3
# Records PyMuPDF's reading of the outlines of three documentation files, one line per bookmark in
# depth-first order:
#   file <path>
#   <level>\t<page from 1>\t<x>\t<y>\t<page width>\t<page height>\t<collapse 0/1/->\t<uri>\t<file>\t<title>
# x and y are the destination point from the page's top left; the width and height are the crop box's.
# collapse is "-" where PyMuPDF says nothing (an item without children).
import sys
import fitz

FILES = ["/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
         "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
         "/usr/share/doc/octave/octave.pdf"]

out = open(sys.argv[1] if len(sys.argv) > 1 else "outline-oracle.txt", "w", encoding="utf-8")
for path in FILES:
    doc = fitz.open(path)
    out.write("file %s\n" % path)
    for level, title, page, dest in doc.get_toc(simple=False):
        to = dest.get("to")
        x, y = (to.x, to.y) if to is not None else (0, 0)
        w = h = 0
        if page > 0:
            rect = doc[page - 1].cropbox
            w, h = rect.width, rect.height
        collapse = "-" if "collapse" not in dest else ("1" if dest["collapse"] else "0")
        out.write("%d\t%d\t%.3f\t%.3f\t%.3f\t%.3f\t%s\t%s\t%s\t%s\n" % (
            level, page, x, y, w, h, collapse, dest.get("uri", ""), dest.get("file", ""),
            title.replace("\t", " ").replace("\n", " ")))
