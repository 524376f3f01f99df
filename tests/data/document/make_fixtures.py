#!/usr/bin/python3
# Builds the document fixtures of this folder: small files from independent producers (reportlab, cairo,
# PyMuPDF, pikepdf, qpdf), linearized, object-stream, encrypted and damaged variants.
# Run from this folder with the system Python: /usr/bin/python3 make_fixtures.py
import os
import re
import subprocess

import cairo
import fitz
import pikepdf
from reportlab.pdfgen import canvas


def reportlab_boxes(path):
    c = canvas.Canvas(path, pageCompression=0, invariant=1)
    sizes = [(612, 792, 0), (595, 842, 90), (300, 500, 180), (842, 595, 270)]
    for i, (w, h, rot) in enumerate(sizes):
        c.setPageSize((w, h))
        c.setPageRotation(rot)
        # reportlab keeps a box for the following pages once set, and swaps width and height for 90 and 270.
        if i == 1:
            c.setCropBox((20, 30, 500, 580))
            c.setTrimBox((40, 50, 480, 560))
        if i == 2:
            c.setCropBox((10, 20, 290, 480))
            c.setTrimBox((15, 25, 285, 475))
            c.setArtBox((10, 10, 290, 490))
            c.setBleedBox((5, 5, 295, 495))
        if i == 3:
            c.setCropBox((30, 40, 560, 800))
            c.setTrimBox((35, 45, 555, 795))
        c.drawString(72, 72, "page %d" % (i + 1))
        c.showPage()
    c.save()


def cairo_pages(path):
    surface = cairo.PDFSurface(path, 200, 300)
    ctx = cairo.Context(surface)
    for w, h in [(200, 300), (400, 250), (1000, 50)]:
        surface.set_size(w, h)
        ctx.rectangle(10, 10, 20, 20)
        ctx.fill()
        ctx.show_page()
    surface.finish()


def fitz_pages(path):
    doc = fitz.open()
    for i, (w, h) in enumerate([(612, 792), (500, 500), (720, 1008)]):
        page = doc.new_page(width=w, height=h)
        page.insert_text((50, 50), "fitz page %d" % (i + 1))
        if i == 1:
            page.set_rotation(90)
        if i == 2:
            page.set_cropbox(fitz.Rect(100, 100, 600, 900))
    doc.save(path, garbage=0, deflate=True)


def pikepdf_inherited(path):
    # A tree whose boxes, rotation and resources come from intermediate nodes.
    pdf = pikepdf.new()
    def page(extra):
        d = pikepdf.Dictionary(Type=pikepdf.Name.Page, **extra)
        return pdf.make_indirect(d)
    mid = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Pages, MediaBox=[0, 0, 400, 600], Rotate=90,
                                               CropBox=[10, 10, 390, 590], Count=2))
    p1 = page({})
    p2 = page({"MediaBox": [0, 0, 395, 595], "Rotate": -90})
    p3 = page({"TrimBox": [50, 50, 100, 100]})
    mid.Kids = [p1, p2]
    p1.Parent = mid
    p2.Parent = mid
    root = pdf.Root.Pages
    root.Kids = [mid, p3]
    root.Count = 3
    root.MediaBox = [0, 0, 612, 792]
    mid.Parent = root
    p3.Parent = root
    pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def encrypted(src, path, **kw):
    with pikepdf.open(src) as pdf:
        pdf.Root.Pages.Kids[0].Secret = pikepdf.String("hidden text")
        pdf.save(path, static_id=True, encryption=pikepdf.Encryption(**kw),
                 object_stream_mode=pikepdf.ObjectStreamMode.disable)


def damage(src, path, fn):
    data = open(src, "rb").read()
    open(path, "wb").write(fn(data))


def bad_startxref(data):
    # startxref points into the middle of an object: the table must be rebuilt by scanning.
    return re.sub(rb"startxref\s+\d+", b"startxref\n17", data)


def garbage_xref(data):
    # Every row of the table is overwritten while offsets stay where they were; "trailer" keeps its line.
    start = data.rindex(b"\nxref") + 1
    end = data.index(b"trailer", start)
    return data[:start] + b"x" * (end - start - 1) + b"\n" + data[end:]


def catalog_needs_rebuild(data):
    # The newest trailer names a stream as Root; only the trailer appended after the end, which a full
    # rebuild of the table takes (the last one wins), names the real catalog.
    pdf_root = re.search(rb"/Root (\d+) 0 R", data[data.rindex(b"trailer"):]).group(1)
    stream_num = re.search(rb"\n(\d+) 0 obj\s*<<[^>]*/Length", data).group(1)
    assert len(stream_num) <= len(pdf_root) + 1
    head = data[:data.rindex(b"trailer")]
    tail = data[data.rindex(b"trailer"):]
    tail = tail.replace(b"/Root " + pdf_root + b" 0 R", (b"/Root " + stream_num + b" 0 R").ljust(
        len(b"/Root " + pdf_root + b" 0 R")), 1)
    return head + tail + b"\ntrailer\n<< /Root " + pdf_root + b" 0 R >>\n"


def build_pdf(bodies, trailer_extra=b""):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(bodies):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(bodies) + 1) + trailer_extra + b" >>\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return out


def fuzz_seeds(folder):
    # Small damaged files for the document fuzz target's seed corpus.
    cat = b"<< /Type /Catalog /Pages 2 0 R >>"
    seeds = {
        "loop-kids": [cat, b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                      b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 >>"],
        "parent-loop": [cat, b"<< /Type /Page /Parent 3 0 R >>", b"<< /Type /Page /Parent 2 0 R >>"],
        "bogus-count": [cat, b"<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 2147483647.5 >>",
                        b"<< /Type /Page /Rotate -2147483648 /MediaBox [1e308 -1e308 0 1] >>"],
        "page-as-root": [cat, b"<< /Type /Page /CropBox [0 0 9999 9999] /Contents [3 0 R 3 0 R] >>",
                         b"<< /Length 3 >>\nstream\nq Q\nendstream"],
        "huge-thumb": [cat, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       b"<< /Type /Page /Parent 2 0 R /Thumb 4 0 R >>",
                       b"<< /W 2147483647 /H 1 /BPC 8 /CS /DeviceRGB /Length 0 >>\nstream\n\nendstream"],
        "linearized-wrong-length": [b"<< /Linearized 1 /L 5 /H [1 2 3] /O 3 /E 0 /N 1 /T 99999 /P 7 >>",
                                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", b"<< /Type /Page >>"],
    }
    for name, bodies in seeds.items():
        data = build_pdf(bodies)
        if name == "linearized-wrong-length":
            data = data.replace(b"/Root 1 0 R", b"/Root 9 0 R")
        open(os.path.join(folder, name + ".pdf"), "wb").write(data)
    whole = open("reportlab-boxes.pdf", "rb").read()
    open(os.path.join(folder, "truncated.pdf"), "wb").write(whole[: len(whole) // 2])
    open(os.path.join(folder, "header-only.pdf"), "wb").write(b"%PDF-1.4\n")


def linearized_first_page_only(data):
    # No trailer starts a line and the last startxref is wrong, so a rebuilt table finds no root; the file is
    # one byte longer than its L says. Only the first-page table, found through the linearization
    # dictionary while reconstructing, opens it.
    data = data.replace(b"\ntrailer", b" trailer")
    tail = data.rindex(b"startxref")
    data = data[:tail] + re.sub(rb"startxref\s+\d+", lambda m: m.group(0)[:-3] + b"999", data[tail:], count=1)
    return data + b"\n"


def main():
    reportlab_boxes("reportlab-boxes.pdf")
    cairo_pages("cairo-pages.pdf")
    fitz_pages("fitz-pages.pdf")
    pikepdf_inherited("pikepdf-inherited.pdf")
    subprocess.run(["qpdf", "--linearize", "--static-id", "reportlab-boxes.pdf", "qpdf-linearized.pdf"], check=True)
    subprocess.run(["qpdf", "--object-streams=generate", "--static-id", "pikepdf-inherited.pdf",
                    "qpdf-objstm.pdf"], check=True)
    encrypted("reportlab-boxes.pdf", "enc-aes128.pdf", owner="owner", user="user", R=4)
    encrypted("reportlab-boxes.pdf", "enc-aes256.pdf", owner="owner", user="user", R=6)
    encrypted("reportlab-boxes.pdf", "enc-rc4-empty-user.pdf", owner="owner", user="", R=3, aes=False, metadata=False)
    damage("reportlab-boxes.pdf", "damaged-startxref.pdf", bad_startxref)
    damage("reportlab-boxes.pdf", "damaged-xref.pdf", garbage_xref)
    damage("enc-aes128.pdf", "enc-catalog-rebuild.pdf", catalog_needs_rebuild)
    damage("qpdf-linearized.pdf", "linearized-first-page-table.pdf", linearized_first_page_only)
    fuzz_seeds("../../../fuzz/corpus/document")


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
