#!/usr/bin/python3
# outline-reportlab.pdf: five pages with a three-level outline made by reportlab, with open and closed items, a
# UTF-16 title and items that share a page, for the outline tests and tools/compare-outline.py.
import os

from reportlab.lib.pagesizes import A5
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))

c = canvas.Canvas(os.path.join(HERE, "outline-reportlab.pdf"), pagesize=A5, invariant=1)
entries = [
    # (title, key, level, closed)
    ("Chapter one", "c1", 0, False),
    ("Section 1.1", "s11", 1, True),
    ("Detail 1.1.1", "d111", 2, False),
    ("Section 1.2", "s12", 1, False),
    ("\u7b2c\u4e8c\u7ae0 \u00e9t\u00e9", "c2", 0, True),
    ("Section 2.1", "s21", 1, False),
    ("Appendix", "app", 0, False),
]
pages = {"c1": 1, "s11": 1, "d111": 2, "s12": 3, "c2": 4, "s21": 4, "app": 5}
for page in range(1, 6):
    c.drawString(72, 500, "Page %d" % page)
    for title, key, level, closed in entries:
        if pages[key] == page:
            c.bookmarkPage(key)
            c.addOutlineEntry(title, key, level=level, closed=closed)
    c.showPage()
c.showOutline()
c.save()
