#!/usr/bin/python3
"""Collects real Flate streams for the Flate decoder tests: python3 flate_corpus.py OUTDIR.

It reads the PDFs shipped in Debian documentation packages that are present, and PDFs made here with
reportlab, cairo, img2pdf and qpdf (object and cross-reference streams). For every stream whose only filter is
FlateDecode it writes N.raw (the stored bytes, through pikepdf) and N.out (those bytes inflated by Python's
zlib, the independent decoder). Streams that zlib rejects are left out. Prints the number of streams written.
"""
import glob
import io
import os
import subprocess
import sys
import zlib

import pikepdf

out_dir = sys.argv[1]
work = os.path.join(out_dir, "pdfs")
os.makedirs(work, exist_ok=True)
sources = sorted(glob.glob("/usr/share/doc/*/*.pdf") + glob.glob("/usr/share/doc/*/*/*.pdf"))


def made_with_reportlab():
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    path = os.path.join(work, "reportlab.pdf")
    c = canvas.Canvas(path, pagesize=A4)
    for page in range(3):
        for line in range(60):
            c.drawString(40, 800 - 13 * line, "Page %d line %d: the quick brown fox jumps over the lazy dog" % (page, line))
        c.showPage()
    c.save()
    return path


def made_with_cairo():
    import cairo

    path = os.path.join(work, "cairo.pdf")
    surface = cairo.PDFSurface(path, 595, 842)
    ctx = cairo.Context(surface)
    for i in range(400):
        ctx.move_to(10 + i % 50 * 11, 10 + i // 50 * 90)
        ctx.curve_to(30, 40 + i, 80, 10, 100 + i % 7, 90)
        ctx.set_source_rgb(i % 3 / 2, i % 5 / 4, i % 7 / 6)
        ctx.stroke()
    ctx.select_font_face("Sans")
    ctx.set_font_size(12)
    ctx.move_to(20, 820)
    ctx.show_text("cairo text for a font subset")
    surface.finish()
    return path


def made_with_img2pdf():
    import img2pdf
    from PIL import Image

    png = os.path.join(work, "gradient.png")
    im = Image.new("RGB", (300, 200))
    im.putdata([(x % 256, y % 256, (x * y) % 256) for y in range(200) for x in range(300)])
    im.save(png)
    path = os.path.join(work, "img2pdf.pdf")
    with open(path, "wb") as f:
        f.write(img2pdf.convert(png))
    return path


def made_with_qpdf(src):
    path = os.path.join(work, "qpdf-objstreams.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y", src, path], check=False)
    return path if os.path.exists(path) else None


for maker in (made_with_reportlab, made_with_cairo, made_with_img2pdf):
    try:
        sources.append(maker())
    except Exception as e:  # a missing module only shrinks the corpus
        print("skipped %s: %s" % (maker.__name__, e), file=sys.stderr)
if sources:
    q = made_with_qpdf(sources[0])
    if q:
        sources.append(q)

count = 0
for path in sources:
    try:
        pdf = pikepdf.open(path)
    except Exception:
        continue
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Stream):
            continue
        filt = obj.get("/Filter")
        if isinstance(filt, pikepdf.Array):
            filt = filt[0] if len(filt) == 1 else None
        if filt != pikepdf.Name.FlateDecode:
            continue
        raw = obj.read_raw_bytes()
        try:
            d = zlib.decompressobj()
            expected = d.decompress(raw) + d.flush()
        except zlib.error:
            continue
        with open(os.path.join(out_dir, "%d.raw" % count), "wb") as f:
            f.write(raw)
        with open(os.path.join(out_dir, "%d.out" % count), "wb") as f:
            f.write(expected)
        count += 1
print(count)
