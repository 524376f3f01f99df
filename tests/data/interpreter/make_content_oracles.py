#!/usr/bin/python3
# Builds the text fixtures of this folder and writes what the reference tools see on them and on the Debian
# documentation PDFs, for the content-operator oracle tests:
#   reportlab-text.pdf, cairo-text.pdf   text in every spacing, scaling, rise, rotation and font kind the two
#                                        producers write, with paths in every painting mode and clips between
#   trace-counts.txt                     per page, the fills, strokes, clips and glyphs of `mutool trace`
#   glyph-positions.txt                  per page, the glyph count and the origin and advance of a sample of
#                                        the characters PyMuPDF's rawdict reports
# Run it from this folder: python3 make_content_oracles.py
# Documentation files are named below /usr/share/doc; the tests skip those that are not installed.
import math
import re
import subprocess

import cairo
import fitz
import pikepdf
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DOCS = "/usr/share/doc/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"

# Documentation files and how many of their pages the counts and the positions take, spread evenly.
TRACED = [
    ("r-doc-pdf/manual/R-intro.pdf", 40),
    ("r-doc-pdf/manual/R-exts.pdf", 25),
    ("r-doc-pdf/manual/refman.pdf", 40),
    ("gnuplot/gnuplot.pdf", 30),
    ("octave/octave.pdf", 30),
    ("asymptote/asymptote.pdf", 30),
    ("asymptote/CAD.pdf", 7),
    ("shared-mime-info/shared-mime-info-spec.pdf", 10),
    ("libtasn1-doc/libtasn1.pdf", 15),
]
# Documentation pages and the stride of the glyphs kept of each, so that the sample stays small but meets
# every font, size and line; the fixtures, which hold the unusual cases, keep more.
POSITIONED = [
    ("r-doc-pdf/manual/R-intro.pdf", 3, 23),
    ("r-doc-pdf/manual/refman.pdf", 3, 23),
    ("gnuplot/gnuplot.pdf", 3, 23),
    ("octave/octave.pdf", 3, 23),
    ("asymptote/CAD.pdf", 3, 23),
    ("libtasn1-doc/libtasn1.pdf", 2, 23),
]
FIXTURE_STRIDE = 3
FIXTURES = ["interpreter/reportlab-text.pdf", "interpreter/cairo-text.pdf"]

# What the interpreter does not draw yet (XObjects, inline images, shadings, patterns, soft masks and groups);
# pages with any of these are left out of the counts.
UNDRAWN_TRACE = ("fill_image", "fill_image_mask", "clip_image_mask", "fill_shade", "tile", "mask")
UNDRAWN_OPERATORS = {"Do", "BI", "sh"}


def reportlab_text(path):
    pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU + "DejaVuSans.ttf"))
    pdfmetrics.registerFont(TTFont("DejaVuSerif", DEJAVU + "DejaVuSerif.ttf"))
    c = canvas.Canvas(path, pagesize=A4, pageCompression=0)
    y = 800
    for font in ("Helvetica", "Times-Roman", "Courier-Bold", "DejaVuSans", "DejaVuSerif"):
        for char_space, word_space, scale, rise in ((0, 0, 100, 0), (1.5, 0, 100, 0), (0, 4, 100, 0),
                                                    (0.5, 2, 70, 0), (0, 0, 130, 3), (-0.3, -1, 100, -2)):
            t = c.beginText(40, y)
            t.setFont(font, 11)
            t.setCharSpace(char_space)
            t.setWordSpace(word_space)
            t.setHorizScale(scale)
            t.setRise(rise)
            t.textOut("Spacing test: a quick brown fox, ")
            t.setRise(0)
            t.textLine("jumps (over) the lazy dog 0123.")
            c.drawText(t)
            y -= 16
        y -= 6
    c.showPage()

    # Rotated, scaled and mirrored text, leading and line moves, among paths and clips.
    c.setFont("DejaVuSans", 14)
    for i, angle in enumerate((0, 30, 90, 145, 200, 270)):
        c.saveState()
        c.translate(300, 420)
        c.rotate(angle)
        c.drawString(20, 0, "Angle %d: Wavy text" % angle)
        c.restoreState()
    c.saveState()
    c.translate(60, 700)
    c.scale(1.5, 0.75)
    c.drawString(0, 0, "Scaled 1.5 by 0.75")
    c.restoreState()
    t = c.beginText(60, 650)
    t.setFont("Times-Italic", 12)
    t.setLeading(18)
    for line in ("First line of a paragraph,", "the second one follows", "and a third."):
        t.textLine(line)
    t.moveCursor(30, 10)
    t.textLine("Moved by Td.")
    c.drawText(t)
    c.setLineWidth(2)
    c.rect(50, 100, 200, 80, stroke=1, fill=0)
    c.roundRect(300, 100, 200, 80, 12, stroke=1, fill=1)
    p = c.beginPath()
    p.moveTo(50, 250)
    p.curveTo(100, 350, 200, 150, 250, 250)
    p.close()
    c.clipPath(p, stroke=1, fill=0)
    c.setFont("Helvetica-Bold", 30)
    c.drawString(40, 230, "Clipped")
    c.showPage()

    # Every painting operator, clips by both rules taken after painting and by n, dashes, and text among them.
    c.setFont("Helvetica", 10)
    y = 780
    for op in ("S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"):
        c.setFillColorRGB(0.2, 0.5, 0.8)
        c.setDash([6, 2], 1)
        c._code.append("40 %d m 80 %d l 60 %d l 100 %d l %s" % (y, y + 20, y - 10, y + 5, op))
        c.drawString(120, y, "painted with %s" % op)
        y -= 40
    for x, clip in ((300, "W n"), (380, "W* n"), (460, "W f")):
        c.saveState()
        c._code.append("%d 600 60 60 re %d 620 20 20 re %s" % (x, x + 20, clip))
        c.setFillColorRGB(0.9, 0.3, 0.1)
        c.rect(x - 10, 590, 80, 80, stroke=1, fill=1)
        c.drawString(x, 630, "clip %s" % clip.split()[0])
        c.restoreState()
    c.showPage()
    c.save()


def cairo_text(path):
    surface = cairo.PDFSurface(path, 400, 500)
    ctx = cairo.Context(surface)
    faces = [("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL),
             ("DejaVu Serif", cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD),
             ("DejaVu Sans Mono", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)]
    y = 40
    for family, slant, weight in faces:
        ctx.select_font_face(family, slant, weight)
        for size in (9, 14, 22):
            ctx.set_font_size(size)
            ctx.move_to(20, y)
            ctx.show_text("Glyphs of %s at %d: fi fl AVA Wo" % (family.split()[-1], size))
            y += size * 1.6
    ctx.select_font_face("DejaVu Sans")
    ctx.set_font_size(16)
    for angle in (15, 60, 120):
        ctx.save()
        ctx.translate(200, 380)
        ctx.rotate(math.radians(angle))
        ctx.move_to(10, 0)
        ctx.show_text("rotated %d" % angle)
        ctx.restore()
    ctx.save()
    ctx.rectangle(20, 420, 120, 40)
    ctx.clip()
    ctx.set_source_rgb(0.8, 0.2, 0.1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    ctx.move_to(10, 450)
    ctx.set_font_size(30)
    ctx.show_text("Clipped text")
    ctx.restore()
    ctx.set_line_width(3)
    ctx.arc(300, 440, 30, 0, 2 * math.pi)
    ctx.stroke()
    ctx.show_page()
    surface.finish()


def spread(count, wanted):
    if wanted >= count:
        return list(range(1, count + 1))
    return sorted({1 + (i * (count - 1)) // (wanted - 1) for i in range(wanted)})


def page_operators(pdf, number):
    ops = set()
    for _, op in pikepdf.parse_content_stream(pdf.pages[number - 1]):
        ops.add(str(op))
    return ops


def trace_counts(path, number):
    out = subprocess.run(["mutool", "trace", path, str(number)], capture_output=True, text=True).stdout
    # Annotations are run after the page's contents; a page whose annotations draw is left out.
    tags = re.findall(r"^\s*<([a-z_]+)", out, re.M)
    if any(t in UNDRAWN_TRACE for t in tags):
        return None
    fills = sum(1 for t in tags if t == "fill_path")
    strokes = sum(1 for t in tags if t == "stroke_path")
    clips = sum(1 for t in tags if t in ("clip_path", "clip_stroke_path"))
    # A glyph whose Unicode text has several characters is listed once more per further character, without a
    # glyph of its own.
    glyphs = len(re.findall(r"^\s*<g [^>]*glyph=", out, re.M))
    return fills, strokes, clips, glyphs


def annotations_draw(page):
    for annot in page.obj.get("/Annots", []):
        if "/AP" in annot:
            return True
    return False


def write_trace_counts():
    with open("trace-counts.txt", "w") as f:
        f.write("# made by make_content_oracles.py from mutool trace: source page fills strokes clips glyphs\n")
        for source, wanted in TRACED + [(s, 10) for s in FIXTURES]:
            path = DOCS + source if not source.startswith("interpreter/") else source.split("/", 1)[1]
            pdf = pikepdf.open(path)
            for number in spread(len(pdf.pages), wanted):
                if page_operators(pdf, number) & UNDRAWN_OPERATORS or annotations_draw(pdf.pages[number - 1]):
                    continue
                counts = trace_counts(path, number)
                if counts is not None:
                    f.write("%s %d %d %d %d %d\n" % ((source, number) + counts))


def glyph_characters(page, flags):
    """Per glyph of the page in content order, its rawdict character and whether its line runs along the x
    axis, or None where rawdict has no character for it.

    rawdict groups characters into blocks and lines, which need not follow the content, and leaves out
    glyphs outside the page or clipped away; a glyph whose ToUnicode text has several characters (a
    ligature) is followed there by one character per further letter. The device trace lists every glyph in
    content order, the further letters with glyph id -1, so rawdict's characters are found by their text and
    origin among the trace's glyphs."""
    found = {}
    for block in page.get_text("rawdict", flags=flags)["blocks"]:
        for line in block.get("lines", []):
            horizontal = abs(line["dir"][0] - 1) < 1e-6 and abs(line["dir"][1]) < 1e-6
            for span in line["spans"]:
                for ch in span["chars"]:
                    found.setdefault((ord(ch["c"]), ch["origin"]), []).append((ch, horizontal))
    glyphs = []
    for span in page.get_texttrace():
        for ucs, gid, origin, _ in span["chars"]:
            if gid < 0:
                continue
            same = found.get((ucs, tuple(origin)))
            glyphs.append(same.pop(0) if same else None)
    return glyphs


def write_glyph_positions():
    flags = fitz.TEXT_PRESERVE_LIGATURES | fitz.TEXT_PRESERVE_WHITESPACE | fitz.TEXT_INHIBIT_SPACES
    with open("glyph-positions.txt", "w") as f:
        f.write("# made by make_content_oracles.py from PyMuPDF's rawdict characters in content order:\n"
                "# page <source> <number> <glyphs>, then for a sample of the glyphs its index, its origin x y\n"
                "# (top-left origin, y down) and, for text along the x axis, its advance (- otherwise)\n")
        for source, wanted, stride in POSITIONED + [(s, 10, FIXTURE_STRIDE) for s in FIXTURES]:
            path = DOCS + source if not source.startswith("interpreter/") else source.split("/", 1)[1]
            doc = fitz.open(path)
            pdf = pikepdf.open(path)
            for number in spread(doc.page_count, wanted):
                page = doc[number - 1]
                if page.rotation != 0 or page_operators(pdf, number) & {"Do"}:
                    continue
                chars = glyph_characters(page, flags)
                f.write("page %s %d %d\n" % (source, number, len(chars)))
                for index in range(0, len(chars), stride):
                    if chars[index] is None:
                        continue
                    ch, horizontal = chars[index]
                    adv = "%.3f" % (ch["bbox"][2] - ch["bbox"][0]) if horizontal else "-"
                    f.write("%d %.3f %.3f %s\n" % (index, ch["origin"][0], ch["origin"][1], adv))


def main():
    reportlab_text("reportlab-text.pdf")
    cairo_text("cairo-text.pdf")
    write_trace_counts()
    write_glyph_positions()


if __name__ == "__main__":
    main()
