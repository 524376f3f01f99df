#!/usr/bin/python3
# PyMuPDF's view of a file's markup annotations, for the frontend's annotation tests.
#
#   annotation_oracle.py make      builds annotations.pdf with PyMuPDF (one page for each rotation 0, 90, 180,
#                                  270, each with the markup kinds, some flagged NoRotate) and writes what PyMuPDF
#                                  reads of it to annotations-oracle.txt; run from this folder
#   annotation_oracle.py read F    prints the same lines for the file F (the tests run this on files they save)
#   annotation_oracle.py debian    writes annotations-debian.txt: "PATH COUNT" for a sample of the Debian
#                                  documentation files, COUNT the markup annotations PyMuPDF lists in all pages
#   annotation_oracle.py images F  prints the samples of F's images: "image XREF W H N BPC SMASKXREF HEX" and
#                                  "mask XREF HEX" for each soft mask (one byte per sample as PyMuPDF decodes it)
#
# One line per annotation, fields separated by tabs:
#   annot PAGE TYPE X Y W H STROKE FILL OPACITY FLAGS CONTENTS AUTHOR POINTS ICON
# with the rectangle and the points (/L, /Vertices, /QuadPoints, /InkList, /CL in file order, "|" between ink
# paths) normalised to the page as displayed: 0 to 1 from the top-left corner, y downwards. A NoRotate
# annotation on a turned page stays upright, hanging from its top-left corner, as viewers show it; text notes
# count as NoRotate always. Colours are their components ("-" for none), the opacity 1 when absent.
import sys

import fitz

# PyMuPDF's documents, pages and annotations stay referenced until the end: this version's bindings lose their
# types when one is collected while the others are used.
KEEP = []

MARKUP = {"Text", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
          "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink"}


def numbers(doc, xref, key):
    kind, value = doc.xref_get_key(xref, key)
    if kind != "array":
        return []
    out = []
    for word in value.replace("[", " [ ").replace("]", " ] ").split():
        if word in "[]":
            out.append(word)
        else:
            out.append(float(word))
    return out


def fmt(v):
    return "%.4f" % (v + 0.0)


def annot_lines(path):
    doc = fitz.open(path)
    KEEP.append(doc)
    lines = []
    for pno in range(doc.page_count):
        page = doc[pno]
        KEEP.append(page)
        w, h = page.rect.width, page.rect.height
        to_unrot = page.transformation_matrix
        rot = page.rotation_matrix
        for annot in page.annots():
            KEEP.append(annot)
            kind = annot.type[1]
            if kind not in MARKUP:
                continue
            xref = annot.xref
            r = [v for v in numbers(doc, xref, "Rect") if not isinstance(v, str)]
            p1 = fitz.Point(min(r[0], r[2]), max(r[1], r[3])) * to_unrot  # top left, unrotated
            p2 = fitz.Point(max(r[0], r[2]), min(r[1], r[3])) * to_unrot
            upright = page.rotation != 0 and (annot.flags & fitz.PDF_ANNOT_IS_NO_ROTATE or kind == "Text")
            anchor = p1 * rot

            def norm(x, y):
                p = fitz.Point(x, y) * to_unrot
                q = anchor + (p - p1) if upright else p * rot
                return q.x / w, q.y / h

            if upright:
                box = (anchor.x / w, anchor.y / h, (p2.x - p1.x) / w, (p2.y - p1.y) / h)
            else:
                a, b = p1 * rot, p2 * rot
                box = (min(a.x, b.x) / w, min(a.y, b.y) / h, abs(b.x - a.x) / w, abs(b.y - a.y) / h)

            points = []
            for key in ("L", "Vertices", "QuadPoints", "InkList", "CL"):
                flat = numbers(doc, xref, key)
                if key == "InkList":
                    paths, cur = [], None
                    for v in flat[1:-1]:
                        if v == "[":
                            cur = []
                        elif v == "]":
                            paths.append(cur)
                        else:
                            cur.append(v)
                    groups = paths
                else:
                    groups = [[v for v in flat if not isinstance(v, str)]] if flat else []
                for g in groups:
                    if points:
                        points.append("|")
                    for i in range(0, len(g) - 1, 2):
                        x, y = norm(g[i], g[i + 1])
                        points.append(fmt(x) + " " + fmt(y))
            colors = annot.colors
            stroke = " ".join("%.3f" % c for c in colors.get("stroke") or []) or "-"
            fill = " ".join("%.3f" % c for c in colors.get("fill") or []) or "-"
            opacity = annot.opacity
            if opacity < 0:
                opacity = 1.0
            info = annot.info
            name_kind, name = doc.xref_get_key(xref, "Name")
            icon = name.lstrip("/") if name_kind == "name" else "-"
            lines.append("\t".join(["annot", str(pno), kind] + [fmt(v) for v in box] +
                                   [stroke, fill, "%.3f" % opacity, str(annot.flags),
                                    info.get("content", ""), info.get("title", ""), " ".join(points), icon]))
    return lines


def image_lines(path):
    doc = fitz.open(path)
    KEEP.append(doc)
    masks = set()
    images = []
    for xref in range(1, doc.xref_length()):
        if doc.xref_get_key(xref, "Subtype") != ("name", "/Image"):
            continue
        kind, value = doc.xref_get_key(xref, "SMask")
        smask = int(value.split()[0]) if kind == "xref" else 0
        if smask:
            masks.add(smask)
        images.append((xref, smask))
    out = []
    for xref, smask in images:
        if xref in masks:
            continue
        pix = fitz.Pixmap(doc, xref)
        if pix.alpha:
            pix = fitz.Pixmap(pix, 0)
        bpc = doc.xref_get_key(xref, "BitsPerComponent")[1]
        out.append("image %d %d %d %d %s %d %s" % (xref, pix.width, pix.height, pix.n, bpc, smask,
                                                   bytes(pix.samples).hex()))
        if smask:
            mask = fitz.Pixmap(doc, smask)
            out.append("mask %d %s" % (smask, bytes(mask.samples).hex()))
    return out


def make():
    doc = fitz.open()
    keep = KEEP
    keep.append(doc)
    for rotation in (0, 90, 180, 270):
        page = doc.new_page(width=400, height=300)
        keep.append(page)
        page.set_rotation(rotation)
        # Positions given in the unrotated page's coordinates.
        def R(x0, y0, x1, y1):
            return fitz.Rect(x0, y0, x1, y1) * page.rotation_matrix

        note = page.add_text_annot(fitz.Point(20, 20) * page.rotation_matrix, "A note %d" % rotation, icon="Help")
        note.set_info(title="Oracle")
        note.update()
        keep.append(note)
        free = page.add_freetext_annot(R(40, 40, 160, 80), "Free text", fontsize=11, text_color=(0, 0, 1))
        free.update()
        keep.append(free)
        line = page.add_line_annot(fitz.Point(30, 250) * page.rotation_matrix, fitz.Point(180, 200) * page.rotation_matrix)
        line.set_colors(stroke=(1, 0, 0))
        line.update()
        keep.append(line)
        sq = page.add_rect_annot(R(200, 30, 260, 90))
        sq.set_colors(stroke=(0, 0.5, 0), fill=(1, 1, 0))
        sq.set_opacity(0.5)
        sq.set_border(width=2)
        sq.update()
        keep.append(sq)
        circ = page.add_circle_annot(R(280, 30, 340, 90))
        circ.set_flags(fitz.PDF_ANNOT_IS_PRINT | fitz.PDF_ANNOT_IS_NO_ROTATE)
        circ.update()
        keep.append(circ)
        poly = page.add_polygon_annot([fitz.Point(*p) * page.rotation_matrix for p in ((200, 120), (260, 120), (230, 170))])
        poly.set_colors(stroke=(0, 0, 1), fill=(0.5, 0.5, 0.5))
        poly.update()
        keep.append(poly)
        pl = page.add_polyline_annot([fitz.Point(*p) * page.rotation_matrix for p in ((280, 120), (340, 150), (300, 180))])
        pl.update()
        keep.append(pl)
        hl = page.add_highlight_annot(quads=[R(40, 100, 140, 112).quad])
        hl.update()
        keep.append(hl)
        ul = page.add_underline_annot(quads=[R(40, 120, 140, 132).quad])
        ul.update()
        keep.append(ul)
        so = page.add_strikeout_annot(quads=[R(40, 140, 140, 152).quad])
        so.update()
        keep.append(so)
        sg = page.add_squiggly_annot(quads=[R(40, 160, 140, 172).quad])
        sg.set_flags(fitz.PDF_ANNOT_IS_PRINT | fitz.PDF_ANNOT_IS_READ_ONLY)
        sg.update()
        keep.append(sg)
        st = page.add_stamp_annot(R(300, 220, 390, 260), stamp=fitz.STAMP_Approved)
        st.set_flags(fitz.PDF_ANNOT_IS_PRINT | fitz.PDF_ANNOT_IS_NO_ROTATE | fitz.PDF_ANNOT_IS_NO_ZOOM)
        st.update()
        keep.append(st)
        ink = page.add_ink_annot([[fitz.Point(*p) * page.rotation_matrix for p in ((200, 200), (220, 230), (240, 210))],
                                  [fitz.Point(*p) * page.rotation_matrix for p in ((250, 200), (270, 260))]])
        ink.set_info(content="strokes")
        ink.update()
        keep.append(ink)
    doc.save("annotations.pdf")
    with open("annotations-oracle.txt", "w") as f:
        for line in annot_lines("annotations.pdf"):
            f.write(line + "\n")


def debian():
    import glob
    files = []
    for path in sorted(glob.glob("/usr/share/doc/**/*.pdf", recursive=True)):
        doc = fitz.open(path)
        KEEP.append(doc)
        count = 0
        links = 0
        for pno in range(doc.page_count):
            page = doc[pno]
            KEEP.append(page)
            for annot in page.annots():
                KEEP.append(annot)
                count += annot.type[1] in MARKUP
            links += len(page.get_links())
        files.append((doc.page_count, path, count, links))
    # The smaller files with links on their pages, whose annotation lists the frontend must still filter.
    sample = sorted(f for f in files if f[3])[:4]
    with open("annotations-debian.txt", "w") as f:
        for pages, path, count, links in sample:
            f.write("%s %d\n" % (path, count))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make()
    elif sys.argv[1] == "debian":
        debian()
    elif sys.argv[1] == "read":
        print("\n".join(annot_lines(sys.argv[2])))
    elif sys.argv[1] == "images":
        print("\n".join(image_lines(sys.argv[2])))
