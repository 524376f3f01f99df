#!/usr/bin/python3
"""Writes flate_corpus.txt, the expected output of real Flate streams for FlateStream.RealFilesDecodeLikeZlib.

    tests/data/filters/flate_corpus.py [--remake-pdfs]

The streams come from the PDFs of the Debian documentation packages (r-doc-pdf, gnuplot-doc, asymptote-doc,
octave-doc, ...) and from the PDFs in flate/, made once with reportlab, cairo, img2pdf and qpdf (object and
cross-reference streams); --remake-pdfs makes those anew. For every stream whose only filter is FlateDecode,
pikepdf gives the stored bytes and Python's zlib, the independent decoder, inflates them; streams zlib rejects are
left out. At most 120 streams of a file are listed, spread over the file.

Each file is a line "file PATH SIZE CRC32" (PATH relative to this folder unless absolute), followed by its
streams, "OFFSET LENGTH OUTLENGTH OUTCRC32": where the stored bytes lie in the file, and the length and CRC-32 of
zlib's output (CRC-32 keeps the unoptimised test builds fast). The test skips a file that is absent or differs
(a newer package).
"""
import glob
import os
import subprocess
import sys
import zlib

import pikepdf

HERE = os.path.dirname(os.path.abspath(__file__))
MADE = os.path.join(HERE, "flate")
PER_FILE = 120


def made_with_reportlab(path):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(path, pagesize=A4)
    for page in range(3):
        for line in range(60):
            c.drawString(40, 800 - 13 * line, "Page %d line %d: the quick brown fox jumps over the lazy dog" % (page, line))
        c.showPage()
    c.save()


def made_with_cairo(path):
    import cairo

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


def made_with_img2pdf(path):
    import img2pdf
    from PIL import Image

    png = path + ".png"
    im = Image.new("RGB", (300, 200))
    im.putdata([(x % 256, y % 256, (x * y) % 256) for y in range(200) for x in range(300)])
    im.save(png)
    with open(path, "wb") as f:
        f.write(img2pdf.convert(png))
    os.remove(png)


def made_with_qpdf(path):
    subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y", os.path.join(MADE, "reportlab.pdf"),
                    path], check=True)


MAKERS = [("reportlab.pdf", made_with_reportlab), ("cairo.pdf", made_with_cairo), ("img2pdf.pdf", made_with_img2pdf),
          ("qpdf-objstreams.pdf", made_with_qpdf)]


def flate_streams(path, data):
    """(offset, stored bytes, inflated bytes) of the file's FlateDecode-only streams that zlib accepts."""
    found = []
    with pikepdf.open(path) as pdf:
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
                out = d.decompress(raw) + d.flush()
            except zlib.error:
                continue
            # Streams inside object streams are not stored as such in the file.
            offset = data.find(raw)
            if offset >= 0 and raw:
                found.append((offset, raw, out))
    return found


def main():
    os.makedirs(MADE, exist_ok=True)
    for name, maker in MAKERS:
        path = os.path.join(MADE, name)
        if "--remake-pdfs" in sys.argv or not os.path.exists(path):
            maker(path)
    sources = sorted(glob.glob("/usr/share/doc/*/*.pdf") + glob.glob("/usr/share/doc/*/*/*.pdf"))
    sources += [os.path.join(MADE, name) for name, _ in MAKERS]
    lines = []
    for path in sources:
        with open(path, "rb") as f:
            data = f.read()
        streams = flate_streams(path, data)
        if not streams:
            continue
        if len(streams) > PER_FILE:
            streams = [streams[i * len(streams) // PER_FILE] for i in range(PER_FILE)]
        shown = os.path.relpath(path, HERE) if path.startswith(HERE) else path
        lines.append("file %s %d %08x" % (shown, len(data), zlib.crc32(data)))
        for offset, raw, out in streams:
            lines.append("%d %d %d %08x" % (offset, len(raw), len(out), zlib.crc32(out)))
    with open(os.path.join(HERE, "flate_corpus.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(sum(1 for line in lines if not line.startswith("file ")))


main()
