#!/usr/bin/python3
# Builds the single-page extraction fixtures of this folder: a reportlab form with text, fields, links and an
# outline spread over three pages (annotations given their P by pikepdf), a pikepdf page tree whose boxes and
# resources come from an intermediate node (the root holding other resources), and the form encrypted with
# revisions 4 and 6 (user password "u", owner "o") with strings in the catalog and the pages.
# Run from this folder with the system Python: /usr/bin/python3 make_extract.py
import os

import pikepdf
from reportlab.pdfgen import canvas


def reportlab_form(path):
    c = canvas.Canvas(path, pageCompression=0, invariant=1)
    for i in range(3):
        c.bookmarkPage("p%d" % i)
        c.addOutlineEntry("Page %d" % (i + 1), "p%d" % i)
        c.setFont("Helvetica", 14)
        c.drawString(72, 720, "Page %d says words of its own: %s" % (i + 1, ["alpha", "beta", "gamma"][i]))
        c.acroForm.textfield(name="field%d" % (i + 1), value="value %d" % (i + 1), x=72, y=600 - 40 * i,
                             width=200, height=24)
        c.linkURL("https://example.org/%d" % (i + 1), (72, 500, 272, 520))
        c.drawString(72, 505, "a link on page %d" % (i + 1))
        c.showPage()
    c.showOutline()
    c.save()
    # reportlab leaves P out: every annotation names its own page, as the pruning needs.
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        for page in pdf.pages:
            for annot in page.get("/Annots", []):
                annot.P = page.obj
                annot.Type = pikepdf.Name.Annot
        pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def pikepdf_inherited(path):
    pdf = pikepdf.new()
    helvetica = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                     BaseFont=pikepdf.Name.Helvetica))
    courier = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                   BaseFont=pikepdf.Name.Courier))

    def page(text, extra):
        content = pdf.make_stream(b"BT /F1 24 Tf 40 300 Td (" + text + b") Tj ET 0 0 m 300 300 l S")
        return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Page, Contents=content, **extra))

    mid = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Pages, MediaBox=[0, 0, 400, 600], Rotate=90,
                                               CropBox=[10, 10, 390, 590], Count=2,
                                               Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=courier))))
    p1 = page(b"Courier from the middle node", {})
    p2 = page(b"Own box, Courier", {"MediaBox": [0, 0, 395, 595], "Rotate": 270})
    p3 = page(b"Helvetica from the root", {"TrimBox": [50, 50, 100, 100], "ArtBox": [60, 60, 90, 90]})
    mid.Kids = [p1, p2]
    p1.Parent = mid
    p2.Parent = mid
    root = pdf.Root.Pages
    root.Kids = [mid, p3]
    root.Count = 3
    root.MediaBox = [0, 0, 612, 792]
    root.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=helvetica))
    mid.Parent = root
    p3.Parent = root
    pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def encrypted(src, path, R):
    with pikepdf.open(src) as pdf:
        pdf.Root.Lang = pikepdf.String("de-CH")
        for i, page in enumerate(pdf.pages):
            page.obj.LastModified = pikepdf.String("D:2026120%d120000Z" % (i + 1))
        pdf.save(path, static_id=True, encryption=pikepdf.Encryption(owner="o", user="u", R=R),
                 object_stream_mode=pikepdf.ObjectStreamMode.generate)


def main():
    reportlab_form("reportlab-form.pdf")
    pikepdf_inherited("pikepdf-inherited-resources.pdf")
    encrypted("reportlab-form.pdf", "enc-form-aes128.pdf", 4)
    encrypted("reportlab-form.pdf", "enc-form-aes256.pdf", 6)


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
