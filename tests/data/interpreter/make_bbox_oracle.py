#!/usr/bin/python3
# Writes bboxlog-boxes.txt: for every page of the Debian documentation PDFs (and of the fixtures that
# make_transparency_resources.py also walks), the boxes PyMuPDF reports, in the coordinates of the unrotated crop
# box with the y axis down, each clamped to the page as the bounding-box device clamps its points to the clip. A
# line "file <name>" starts each file, then one line a page:
#   <page> <has> <x1> <y1> <x2> <y2> <has> <x1> <y1> <x2> <y2> <has> <x1> <y1> <x2> <y2> <rotate>
# the first box: the union of the path and image boxes of page.get_bboxlog() (fill-path, stroke-path, fill-image,
# fill-imgmask), where a path that page.get_drawings() also lists (the same sequence number) counts with the
# rectangle of its points instead: get_bboxlog() widens strokes by the whole line width, or by the width times
# the miter limit for mitred joins, which says more about its own bounds than about the page; the second box:
# the union of those and the glyph boxes (fill-text, stroke-text, ignore-text, clip-text); the third: the union of
# the shadings (fill-shade), which the interpreter hands to the device as the fills it subdivides them into, but
# which are no path or image of the page; has is 0 when a box is empty. The sweep
# (tools/prescan-bbox-sweep.py) and the interpreter tests compare the device with it.
# Run it from this folder: python3 make_bbox_oracle.py
import sys

import fitz

sys.dont_write_bytecode = True
from make_transparency_resources import documents  # noqa: E402  (the same files in the same order)

OUTPUT = "bboxlog-boxes.txt"
PATHS = {"fill-path", "stroke-path", "fill-image", "fill-imgmask"}
TEXT = {"fill-text", "stroke-text", "ignore-text", "clip-text"}


def union(boxes, width, height):
    """The union of the boxes, each clamped to the page first; None when there are none."""
    box = None
    for x0, y0, x1, y1 in boxes:
        r = (min(max(x0, 0), width), min(max(y0, 0), height), min(max(x1, 0), width), min(max(y1, 0), height))
        box = r if box is None else (min(box[0], r[0]), min(box[1], r[1]), max(box[2], r[2]), max(box[3], r[3]))
    return box


def describe(box):
    if box is None:
        return "0 0.00 0.00 0.00 0.00"
    return "1 " + " ".join(f"{v:.2f}" for v in box)


def page_boxes(page):
    log = page.get_bboxlog()
    points = {d["seqno"]: d["rect"] for d in page.get_drawings()}
    paths, texts, shades = [], [], []
    for seqno, (kind, r) in enumerate(log):
        if kind in PATHS:
            paths.append(tuple(points[seqno]) if kind.endswith("-path") and seqno in points else tuple(r))
        elif kind in TEXT:
            texts.append(tuple(r))
        elif kind == "fill-shade":
            shades.append(tuple(r))
    return paths, texts, shades


def main():
    lines = ["# made by make_bbox_oracle.py: page, PyMuPDF's path and image box, that with glyphs, its shadings' box, "
             "the page's /Rotate"]
    pages = 0
    for name, path in documents():
        lines.append(f"file {name}")
        doc = fitz.open(path)
        for number, page in enumerate(doc, start=1):
            rotate = page.rotation
            # Both lists work on the unrotated page; so does the rectangle clamped to.
            page.set_rotation(0)
            paths, texts, shades = page_boxes(page)
            w, h = page.rect.width, page.rect.height
            lines.append(f"{number} {describe(union(paths, w, h))} {describe(union(paths + texts, w, h))} "
                         f"{describe(union(shades, w, h))} {rotate}")
            pages += 1
    with open(OUTPUT, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{pages} pages", file=sys.stderr)


if __name__ == "__main__":
    main()
