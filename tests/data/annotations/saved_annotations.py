#!/usr/bin/python3
"""What pikepdf and PyMuPDF read of the annotations of each file given; the annotation save tests run it on files
the library saved. Per file a line "#" and the path, then tab-separated lines:
    pikepdf  PAGE NUM CANONICAL   each /Annots entry in order; NUM is "-" for a direct dictionary
    fitz     PAGE NUM SUBTYPE STROKE FILL FLAGS WIDTH DASHES CONTENTS NM MODDATE OPACITY POPUP VERTICES ENDS
                                  each annotation PyMuPDF lists (no popups, widgets or links), in its order
    live     NUM ...              the objects the cross-reference table keeps
PAGE counts from 1. CANONICAL is the dictionary as the C++ test writes it: keys sorted by their bytes, values
null, true, false, integers, reals with "%.9g", (hex) strings, /hex names, [arrays], <<dictionaries>> and
references "R num gen". In the fitz lines colours and numbers are "%.4g" joined by commas ("-" for none),
CONTENTS and NM the UTF-8 text in hexadecimal ("-" when empty), POPUP the popup's object number (0 for none),
VERTICES the points in page space with "%.2f" ("x,y" joined by spaces, paths separated by " | "), ENDS the
line-ending names ("-" for none).

    /usr/bin/python3 saved_annotations.py FILE.pdf ...
"""
import os
import sys

import fitz
import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from oracles import canonical_leaf  # noqa: E402

# PyMuPDF's line-ending numbers.
ENDINGS = ["None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow",
           "RClosedArrow", "Slash"]

# PyMuPDF's page and annotation objects must live until the process ends: this version corrupts its own type
# table when one of them is destroyed early.
KEEP = []


def canon(obj, top=False):
    """The value; at the top the dictionary itself rather than the reference to it."""
    if isinstance(obj, pikepdf.Object) and obj.is_indirect and not top:
        return "R %d %d" % obj.objgen
    if isinstance(obj, pikepdf.Dictionary):
        items = sorted((k[1:].encode("latin-1"), canon(obj.get(k))) for k in obj.keys())
        return "<<" + " ".join("/%s %s" % (k.hex(), v) for k, v in items) + ">>"
    if isinstance(obj, pikepdf.Array):
        return "[" + " ".join(canon(x) for x in obj) + "]"
    return canonical_leaf(obj)


def numbers(values):
    return ",".join("%.4g" % v for v in values) if values else "-"


def text(value):
    return value.encode("utf-8").hex() if value else "-"


def vertices(annot, page):
    points = annot.vertices
    if not points:
        return "-"
    paths = points if isinstance(points[0][0], (list, tuple)) else [points]
    back = ~page.transformation_matrix
    return " | ".join(" ".join("%.2f,%.2f" % tuple(fitz.Point(p) * back) for p in path) for path in paths)


def fitz_lines(path):
    doc = fitz.open(path)
    KEEP.append(doc)
    lines = []
    for number in range(doc.page_count):
        page = doc[number]
        KEEP.append(page)
        for annot in page.annots():
            KEEP.append(annot)
            info = annot.info
            border = annot.border
            ends = annot.line_ends
            lines.append("\t".join([
                "fitz", str(number + 1), str(annot.xref), annot.type[1], numbers(annot.colors.get("stroke")),
                numbers(annot.colors.get("fill")), str(annot.flags), "%.4g" % border.get("width", -1),
                numbers(border.get("dashes")), text(info.get("content")), text(info.get("id")),
                info.get("modDate") or "-", "%.4g" % annot.opacity, str(annot.popup_xref), vertices(annot, page),
                " ".join(ENDINGS[e] for e in ends) if ends else "-"]))
    return lines


def pikepdf_lines(path):
    lines = []
    with pikepdf.open(path) as pdf:
        for number, page in enumerate(pdf.pages):
            annots = page.obj.get("/Annots")
            for annot in annots if isinstance(annots, pikepdf.Array) else []:
                indirect = isinstance(annot, pikepdf.Object) and annot.is_indirect
                num = "%d" % annot.objgen[0] if indirect else "-"
                lines.append("pikepdf\t%d\t%s\t%s" % (number + 1, num, canon(annot, top=True)))
        live = []
        for num in range(1, int(pdf.trailer.get("/Size", 0))):
            obj = pdf.get_object((num, 0))
            if obj is not None and not (isinstance(obj, pikepdf.Object) and obj._type_code == pikepdf.ObjectType.null):
                live.append(str(num))
        lines.append("live\t" + " ".join(live))
    return lines


def main():
    for path in sys.argv[1:]:
        print("#\t" + path)
        for line in pikepdf_lines(path) + fitz_lines(path):
            print(line)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
