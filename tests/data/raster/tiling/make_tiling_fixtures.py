#!/usr/bin/python3
"""Writes the tiling-pattern fixtures of the raster tests and benchmark: one US Letter page per file, written
byte for byte here so that they come out the same on every run.

  simple.pdf     a coloured cell of 20 x 20 (a square, a disc and a diagonal stroke) tiled over most of the page
  rotated.pdf    the same cell under a pattern matrix turned by 30 degrees and scaled
  refused.pdf    a step wider and taller than the cell (gaps between cells), which the device leaves to the
                 interpreter, beside a small fill of abutting cells
  uncolored.pdf  an uncoloured cell (PaintType 2) filled in two colours given with scn
  page.pdf       a full-page fill with a coloured cell of 36 x 36 (the benchmark's page)

Run: python3 make_tiling_fixtures.py (in this folder).
"""
import os
import sys

# The file writer of the shading fixtures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shadings"))
from make_shading_fixtures import pdf  # noqa: E402

WIDTH, HEIGHT = 612, 792

CELL = b"0.2 0.4 0.8 rg 0 0 10 10 re f 0.9 0.3 0.1 rg 15 15 m 15 17.76 12.76 20 10 20 c 7.24 20 5 17.76 5 15 c f " \
       b"0.1 0.6 0.3 RG 1.5 w 10 0 m 20 10 l S"
GRAY_CELL = b"0 0 10 10 re f 12 12 6 6 re f 2 w 10 0 m 20 10 l S"


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pattern(cell, paint_type=1, bbox=b"0 0 20 20", step=(20, 20), matrix=b"1 0 0 1 0 0"):
    return stream(b"/Type /Pattern /PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] /XStep %g /YStep %g "
                  b"/Matrix [%s] /Resources << >>" % (paint_type, bbox, step[0], step[1], matrix), cell)


def page_file(content, patterns, color_space=b""):
    names = b" ".join(b"/P%d %d 0 R" % (i, 5 + i) for i in range(len(patterns)))
    resources = b"/Pattern << " + names + b" >>"
    if color_space:
        resources += b" /ColorSpace << /CS0 " + color_space + b" >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources << %s >> >>"
        % (WIDTH, HEIGHT, resources),
        stream(b"", content),
    ] + patterns
    return pdf(objects)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("simple.pdf", page_file(b"/Pattern cs /P0 scn 40 40 532 712 re f", [pattern(CELL)]))
    write("rotated.pdf", page_file(b"/Pattern cs /P0 scn 40 40 532 712 re f",
                                   [pattern(CELL, matrix=b"1.299 0.75 -0.75 1.299 100 50")]))
    write("refused.pdf", page_file(b"/Pattern cs /P0 scn 40 400 532 352 re f /P1 scn 100 100 30 30 re f",
                                   [pattern(CELL, step=(30, 25)), pattern(CELL)]))
    write("uncolored.pdf", page_file(b"/CS0 cs 0.8 0.1 0.2 /P0 scn 40 420 532 332 re f "
                                     b"0.1 0.5 0.2 /P0 scn 40 40 532 332 re f",
                                     [pattern(GRAY_CELL, paint_type=2)], b"[/Pattern /DeviceRGB]"))
    big = CELL.replace(b"0 0 10 10 re", b"0 0 18 18 re")
    write("page.pdf", page_file(b"/Pattern cs /P0 scn 0 0 612 792 re f",
                                [pattern(big, bbox=b"0 0 36 36", step=(36, 36))]))


if __name__ == "__main__":
    main()
