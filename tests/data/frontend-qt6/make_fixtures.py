#!/usr/bin/python3
# Builds the frontend's loading fixtures and records what PyMuPDF sees in them and in a sample of the Debian
# documentation PDFs (oracle.txt), so that the tests compare without running PyMuPDF.
# Run from this folder with the system Python: /usr/bin/python3 make_fixtures.py
#
#   plain.pdf             two pages of text in the standard, non-embedded Helvetica (reportlab)
#   enc-*.pdf             plain.pdf encrypted by qpdf, user password "user", owner password "owner"
#   damaged-*.pdf         plain.pdf damaged in ways that make a reader rebuild its cross-reference table
import os
import re
import subprocess

import fitz
from reportlab.pdfgen import canvas

DEBIAN_SAMPLE = [
    "/usr/share/doc/asymptote/CAD.pdf",
    "/usr/share/doc/asymptote/asyRefCard.pdf",
    "/usr/share/doc/asymptote/examples/pixel.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/octave/refcard-a4.pdf",
    "/usr/share/doc/r-doc-pdf/manual/R-FAQ.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
]

ENCRYPTIONS = {
    "enc-rc4-40.pdf": ["40", "--"],
    "enc-rc4-128.pdf": ["128", "--use-aes=n", "--"],
    "enc-aes-128.pdf": ["128", "--use-aes=y", "--"],
    "enc-aes-256.pdf": ["256", "--"],
}


def plain(path):
    c = canvas.Canvas(path, pageCompression=0, invariant=1)
    c.setTitle("Frontend fixture")
    for i, (w, h) in enumerate([(612, 792), (400, 300)]):
        c.setPageSize((w, h))
        c.setFont("Helvetica", 24)
        c.drawString(36, h - 72, "Helvetica page %d" % (i + 1))
        c.showPage()
    c.save()


def encrypt(src):
    for name, args in ENCRYPTIONS.items():
        # Fixed identifiers and initialisation vectors keep the files the same on every run.
        subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--allow-weak-crypto", "--encrypt", "user",
                        "owner"] + args + [src, name], check=True)


def damage(src):
    data = open(src, "rb").read()
    startxref = int(re.search(rb"startxref\s+(\d+)", data).group(1))
    damaged = {
        # startxref points into the middle of an object.
        "damaged-startxref.pdf": re.sub(rb"startxref\s+\d+", b"startxref\n%d" % (startxref // 2), data),
        # Bytes inserted after the header move every object away from its table entry.
        "damaged-shifted.pdf": data.replace(b"\n1 0 obj", b"\n% shifted by a comment line\n1 0 obj", 1),
        # The rows of the cross-reference table are unreadable; the trailer after them is intact.
        "damaged-table.pdf": data[:startxref] + re.sub(rb"\d{10} \d{5} [nf]", lambda m: b"x" * len(m.group(0)),
                                                       data[startxref:data.index(b"trailer", startxref)])
        + data[data.index(b"trailer", startxref):],
    }
    for name, content in damaged.items():
        with open(name, "wb") as f:
            f.write(content)
    return sorted(damaged)


def pdf_crop(page):
    # PyMuPDF gives the crop box with the y axis flipped about the media box's top.
    mb, cb = page.mediabox, page.cropbox
    return (cb.x0, mb.y1 - cb.y1, cb.x1, mb.y1 - cb.y0)


def main():
    plain("plain.pdf")
    encrypt("plain.pdf")
    names = ["plain.pdf"] + damage("plain.pdf")
    lines = ["# Written by make_fixtures.py from PyMuPDF %s." % fitz.VersionBind]
    for name in names:
        lines.append("repaired %s %d" % (name, 1 if fitz.open(name).is_repaired else 0))
    for path in DEBIAN_SAMPLE:
        if not os.path.exists(path):
            continue
        doc = fitz.open(path)
        lines.append("file %s %d" % (path, doc.page_count))
        for i, page in enumerate(doc):
            mb = page.mediabox
            boxes = (mb.x0, mb.y0, mb.x1, mb.y1) + pdf_crop(page)
            lines.append("page %d %s" % (i + 1, " ".join("%g" % v for v in boxes)))
    with open("oracle.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
