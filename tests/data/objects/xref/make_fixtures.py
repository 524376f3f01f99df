#!/usr/bin/python3
# Makes the cross-reference fixtures of this folder. Run with the system Python (it needs reportlab,
# PyMuPDF and qpdf):  /usr/bin/python3 make_fixtures.py
import os
import shutil
import subprocess
import tempfile

import fitz
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

here = os.path.dirname(os.path.abspath(__file__))


def out(name):
    return os.path.join(here, name)


def make_base(path):
    # Uncompressed content so that objects can be compared without decoding.
    c = canvas.Canvas(path, pagesize=A4, pageCompression=0, invariant=1)
    for page in range(3):
        c.setFont("Helvetica", 14)
        c.drawString(72, 720, "Cross-reference fixture, page %d" % (page + 1))
        c.bookmarkPage("p%d" % page)
        c.addOutlineEntry("Page %d" % (page + 1), "p%d" % page)
        c.showPage()
    c.save()


def qpdf(*args):
    subprocess.run(["qpdf", "--deterministic-id"] + list(args), check=True)


def incremental_chain(src, dst):
    # Three incremental saves on top of the original: four sections chained by Prev.
    shutil.copy(src, dst)
    for step in range(3):
        doc = fitz.open(dst)
        page = doc[step % doc.page_count]
        page.insert_text((72, 600 - 20 * step), "incremental step %d" % step)
        doc.set_metadata({"title": "step %d" % step})
        doc.save(dst, incremental=True, encryption=fitz.PDF_ENCRYPT_KEEP)
        doc.close()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.pdf")
        make_base(base)
        qpdf("--object-streams=disable", "--compress-streams=n", base, out("classic.pdf"))
    qpdf("--object-streams=generate", out("classic.pdf"), out("objstm.pdf"))
    qpdf("--linearize", "--compress-streams=n", out("classic.pdf"), out("linearized.pdf"))
    incremental_chain(out("classic.pdf"), out("incremental.pdf"))


if __name__ == "__main__":
    main()
