#!/usr/bin/python3
# Builds the fixtures of the document and page properties and records what pikepdf and PyMuPDF see in them and in
# Debian documentation PDFs (properties-oracle.json), so that the tests compare without running either.
# Run from this folder with the system Python, after make_fixtures.py: /usr/bin/python3 make_property_fixtures.py
#
#   restricted-*.pdf   plain.pdf encrypted by qpdf with restrictions; user password "user", owner "owner"
#   linearized.pdf     plain.pdf linearized by qpdf
#   fonts.pdf          three pages (reportlab): Helvetica; embedded DejaVu Sans and Helvetica; DejaVu Sans and
#                      Courier (reportlab lists all three fonts in the resources of every page)
#   geometry.pdf       one page per rotation 0, 90, 180 and 270 (pikepdf), then a crop box of 612.4 x 791.6
#                      points with a display duration of 2.5 seconds
#   thumbs.pdf         pages with /Thumb images (pikepdf): DeviceRGB, DeviceGray, Indexed and 1-bit gray
#                      samples, one with no Width (unreadable), one without /Thumb; thumb-N.ppm holds pikepdf's
#                      decoding of page N's thumbnail
import hashlib
import json
import os
import subprocess
import zlib

import fitz
import pikepdf
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DEBIAN = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/asymptote/CAD.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
]
LOCAL = ["fonts.pdf", "geometry.pdf", "linearized.pdf", "plain.pdf", "../raster/text/cairo-text.pdf"]

RESTRICTIONS = {
    "restricted-rc4-40.pdf": ["40", "--print=n", "--modify=n", "--extract=y", "--annotate=n", "--"],
    "restricted-rc4-128.pdf": ["128", "--use-aes=n", "--print=low", "--modify=form", "--extract=n", "--"],
    "restricted-aes-128.pdf": ["128", "--use-aes=y", "--print=full", "--modify=annotate", "--accessibility=n",
                               "--assemble=n", "--"],
    "restricted-aes-256.pdf": ["256", "--print=none", "--form=y", "--modify-other=n", "--annotate=n",
                               "--extract=n", "--assemble=y", "--"],
}

THUMBS = [
    # (colour space, bits, width, height, samples)
    ("/DeviceRGB", 8, 8, 4, bytes((i * 37) % 256 for i in range(8 * 4 * 3))),
    ("/DeviceGray", 8, 5, 3, bytes((i * 51) % 256 for i in range(5 * 3))),
    ("indexed", 8, 4, 2, bytes([0, 1, 2, 3, 3, 2, 1, 0])),
    ("/DeviceGray", 1, 10, 2, bytes([0b10110011, 0b01000000, 0b01010101, 0b11000000])),
]


def restricted():
    for name, args in RESTRICTIONS.items():
        subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--allow-weak-crypto", "--encrypt", "user",
                        "owner"] + args + ["plain.pdf", name], check=True)
    subprocess.run(["qpdf", "--static-id", "--linearize", "plain.pdf", "linearized.pdf"], check=True)


def fonts():
    pdfmetrics.registerFont(TTFont("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c = canvas.Canvas("fonts.pdf", pageCompression=1, invariant=1)
    for fontsOfPage in (["Helvetica"], ["DejaVuSans", "Helvetica"], ["DejaVuSans", "Courier"]):
        for i, font in enumerate(fontsOfPage):
            c.setFont(font, 18)
            c.drawString(72, 700 - 40 * i, "Font %s" % font)
        c.showPage()
    c.save()


def geometry():
    pdf = pikepdf.new()
    for rotate in (0, 90, 180, 270):
        pdf.add_blank_page(page_size=(300, 500))
        pdf.pages[-1].obj.Rotate = rotate
    pdf.add_blank_page(page_size=(700, 900))
    pdf.pages[-1].obj.CropBox = [10, 20, 622.4, 811.6]
    pdf.pages[-1].obj.Dur = 2.5
    pdf.save("geometry.pdf", static_id=True)


def decode_thumb(pdf, stream):
    # pikepdf decodes images only: the same dictionary and data as an image XObject.
    image = pikepdf.Stream(pdf, stream.read_raw_bytes())
    for key, value in stream.items():
        if key != "/Length":
            image[key] = value
    image.Type = pikepdf.Name.XObject
    image.Subtype = pikepdf.Name.Image
    return pikepdf.PdfImage(image).as_pil_image().convert("RGB")


def thumbs():
    pdf = pikepdf.new()
    for space, bits, w, h, samples in THUMBS:
        pdf.add_blank_page(page_size=(200, 100))
        s = pikepdf.Stream(pdf, zlib.compress(samples))
        s.Filter = pikepdf.Name.FlateDecode
        s.Width, s.Height, s.BitsPerComponent = w, h, bits
        if space == "indexed":
            s.ColorSpace = pikepdf.Array([pikepdf.Name.Indexed, pikepdf.Name.DeviceRGB, 3,
                                          pikepdf.String(bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30]))])
        else:
            s.ColorSpace = pikepdf.Name(space)
        pdf.pages[-1].obj.Thumb = pdf.make_indirect(s)
    pdf.add_blank_page(page_size=(200, 100))
    broken = pikepdf.Stream(pdf, bytes(12))
    broken.Height, broken.BitsPerComponent, broken.ColorSpace = 2, 8, pikepdf.Name.DeviceRGB
    pdf.pages[-1].obj.Thumb = pdf.make_indirect(broken)
    pdf.add_blank_page(page_size=(200, 100))
    pdf.save("thumbs.pdf", static_id=True)
    pdf = pikepdf.open("thumbs.pdf")
    for i in range(len(THUMBS)):
        decode_thumb(pdf, pdf.pages[i].obj.Thumb).save("thumb-%d.ppm" % (i + 1))


def version_text(v):
    return str(v)[1:] if v is not None else None


def permissions(pdf):
    allow = pdf.allow
    return {k: bool(getattr(allow, k)) for k in ("accessibility", "extract", "modify_annotation", "modify_assembly",
                                                 "modify_form", "modify_other", "print_lowres", "print_highres")}


def describe(path, password=""):
    entry = {"path": path}
    if password:
        entry["password"] = password
    with pikepdf.open(path, password=password) as pdf:
        entry["encrypted"] = pdf.is_encrypted
        entry["permissions"] = permissions(pdf)
        entry["header"] = pdf.pdf_version
        entry["catalogVersion"] = version_text(pdf.Root.get("/Version"))
        ids = pdf.trailer.get("/ID")
        entry["id"] = [bytes(i).hex() for i in ids] if ids is not None else None
        entry["linearized"] = pdf.is_linearized
    doc = fitz.open(path)
    if password:
        doc.authenticate(password)
    entry["metadata"] = {k: v for k, v in doc.metadata.items() if k not in ("format", "encryption", "trapped")}
    seen = set()
    pages = []
    for page in doc:
        fonts = []
        for xref, ext, _type, basefont, _name, _enc, *_ in page.get_fonts(full=True):
            if xref in seen:
                continue
            seen.add(xref)
            font = {"name": basefont, "embedded": ext != "n/a"}
            if ext != "n/a":
                font["sha256"] = hashlib.sha256(doc.extract_font(xref)[3]).hexdigest()
            fonts.append(font)
        pages.append({"size": [page.rect.width, page.rect.height], "fonts": fonts})
    entry["pages"] = pages
    return entry


def main():
    restricted()
    fonts()
    geometry()
    thumbs()
    files = [describe(p) for p in DEBIAN if os.path.exists(p)]
    files += [describe(p) for p in LOCAL]
    files += [describe(p, "user") for p in RESTRICTIONS]
    oracle = {"producer": "make_property_fixtures.py with pikepdf %s and PyMuPDF %s" % (pikepdf.__version__,
                                                                                      fitz.VersionBind),
              "files": files}
    with open("properties-oracle.json", "w") as f:
        json.dump(oracle, f, indent=0, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
