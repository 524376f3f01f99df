#!/bin/sh
# Makes the real files the parser is compared on, and for each <file>.objects, one line per uncompressed object
# as pikepdf (on qpdf) reads it, in the canonical form of dump_objects.py. Offsets come from qpdf --show-xref.
# Also writes crypt-<file>.objects for some files of ../crypt. Run from anywhere with qpdf and /usr/bin/python3 (pikepdf, reportlab, cairo) installed.
set -eu
cd "$(dirname "$0")"
PY=/usr/bin/python3

# A page from reportlab: text in two fonts, shapes, a small image, a link, an outline and document info.
$PY - <<'PYEOF'
from reportlab.pdfgen import canvas
from reportlab.lib.utils import ImageReader
from PIL import Image
c = canvas.Canvas("reportlab-source.pdf", pagesize=(300, 200), invariant=1)
c.setTitle("Parser fixture (with parentheses) and \\ backslash")
c.setAuthor("make_fixtures.sh")
c.setFont("Helvetica", 12)
c.drawString(20, 170, "Hello (nested) world \\ 100%")
c.setFont("Times-Roman", 9.5)
c.drawString(20, 150, "Reals: 0.5 -.25 3.14159")
c.setFillColorRGB(0.2, 0.4, 0.6)
c.rect(20, 20, 80, 40, fill=1)
c.circle(200, 60, 25.5)
img = Image.new("RGB", (4, 3))
img.putdata([(i * 20, 255 - i * 20, (i * 97) % 256) for i in range(12)])
c.drawImage(ImageReader(img), 120, 100, 16, 12)
c.linkURL("https://example.com/a%20b", (20, 165, 120, 182))
c.bookmarkPage("top")
c.addOutlineEntry("Top", "top")
c.showPage()
c.save()
PYEOF
# Uncompressed objects with direct lengths, so that every object can be read at its offset alone.
qpdf --object-streams=disable --stream-data=uncompress --decode-level=generalized reportlab-source.pdf reportlab.pdf

# A page from cairo, as cairo writes it (compressed streams, indirect Length entries).
$PY - <<'PYEOF'
import cairo
s = cairo.PDFSurface("cairo.pdf", 200, 100)
s.set_metadata(cairo.PDF_METADATA_TITLE, "cairo fixture")
s.set_metadata(cairo.PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00")
ctx = cairo.Context(s)
ctx.set_source_rgb(0.1, 0.5, 0.9)
ctx.rectangle(10, 10, 80, 40)
ctx.fill()
ctx.move_to(10, 80)
ctx.select_font_face("sans")
ctx.set_font_size(14)
ctx.show_text("cairo (text)")
ctx.stroke()
s.finish()
PYEOF

# The QDF form of the reportlab file: uncompressed, with indirect lengths and comments between objects.
qpdf --qdf --object-streams=disable reportlab-source.pdf reportlab-qdf.pdf
rm reportlab-source.pdf

# A longer document for the parser benchmark: 30 pages of text, each with a link annotation, uncompressed;
# bench-reportlab.pdf.xref lists where its objects are.
$PY - <<'PYEOF'
from reportlab.pdfgen import canvas
c = canvas.Canvas("bench-source.pdf", pagesize=(400, 600), invariant=1)
for page in range(30):
    c.setFont("Helvetica", 10)
    for line in range(24):
        c.drawString(30, 560 - line * 22, "Page %d, line %d: (%.3f, %d) %s" % (page, line, page * 1.25 + line, -line, "x" * (line % 7)))
    c.setFillColorRGB(page / 30.0, 0.5, 0.25)
    c.rect(30, 20, 100 + page, 10, fill=1)
    c.linkURL("https://example.com/page/%d" % page, (30, 550, 200, 570))
    c.showPage()
c.save()
PYEOF
qpdf --object-streams=disable --stream-data=uncompress --decode-level=generalized bench-source.pdf bench-reportlab.pdf
rm bench-source.pdf
qpdf --show-xref bench-reportlab.pdf > bench-reportlab.pdf.xref

for f in reportlab.pdf bench-reportlab.pdf cairo.pdf reportlab-qdf.pdf; do
    $PY dump_objects.py "$f" > "$f.objects"
done
# The encrypted files of the crypt fixtures, read with their user passwords.
for f in rc4-40 rc4-128 aes-128 aes-256-r6; do
    $PY dump_objects.py ../crypt/$f.pdf user > crypt-$f.pdf.objects
done
