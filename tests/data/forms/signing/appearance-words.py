#!/usr/bin/python3
"""Prints the words PyMuPDF finds in the normal appearance of a field's widget, placed alone on a page by pikepdf.

    appearance-words.py PDF FIELD [PASSWORD]

One line per half of the appearance's box: "left: WORD ..." and "right: WORD ...", each word in the half that
holds its centre, in PyMuPDF's order.
"""

import io
import sys

import fitz
import pikepdf

pdf = pikepdf.open(sys.argv[1], password=sys.argv[3] if len(sys.argv) > 3 else "")
field = next(f for f in pdf.Root.AcroForm.Fields if str(f.get("/T")) == sys.argv[2])
appearance = field.AP.N
x0, y0, x1, y1 = [float(v) for v in appearance.BBox]
out = pikepdf.new()
out.add_blank_page(page_size=(x1 - x0, y1 - y0))
page = out.pages[0]
page.obj.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Ap=out.copy_foreign(appearance)))
page.obj.Contents = out.make_stream(b"q 1 0 0 1 %g %g cm /Ap Do Q" % (-x0, -y0))
data = io.BytesIO()
out.save(data)
document = fitz.open("pdf", data.getvalue())
words = document[0].get_text("words")
half = (x1 - x0) / 2
print("left:", " ".join(w[4] for w in words if (w[0] + w[2]) / 2 < half))
print("right:", " ".join(w[4] for w in words if (w[0] + w[2]) / 2 >= half))
