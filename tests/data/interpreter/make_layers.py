#!/usr/bin/python3
"""Makes layers.pdf: pages whose content sits in optional-content groups, some of them off.

Page 1 is drawn by PyMuPDF into two layers, "Shown" (on) and "Hidden" (off), and through two membership
dictionaries over them (one visible, one hidden). Page 2 nests sections by hand: an off layer inside an on
one, a plain tagged section inside an off layer, and a layer left open at the end. Page 3 has text in both
layers. Pages 1 and 2 hold shapes only, for comparisons of rendered pixels.

Run with the system Python (it needs PyMuPDF):  /usr/bin/python3 make_layers.py
The expected device calls come from `mutool trace` (make_layers_trace.sh).
"""

import fitz

doc = fitz.open()
shown = doc.add_ocg("Shown", on=True)
hidden = doc.add_ocg("Hidden", on=False)
visible_set = doc.set_ocmd(ocgs=[shown, hidden], policy="AnyOn")
hidden_set = doc.set_ocmd(ocgs=[shown], policy="AllOff")

page = doc.new_page(width=200, height=120)
page.draw_rect(fitz.Rect(10, 10, 90, 50), color=None, fill=(0, 0, 1), oc=shown)
page.draw_rect(fitz.Rect(110, 10, 190, 50), color=None, fill=(1, 0, 0), oc=hidden)
page.draw_line(fitz.Point(10, 60), fitz.Point(190, 60), color=(1, 0, 0), width=4, oc=hidden)
page.draw_circle(fitz.Point(50, 90), 20, color=None, fill=(1, 0.5, 0), oc=visible_set)
page.draw_circle(fitz.Point(150, 90), 20, color=None, fill=(0, 0.6, 0), oc=hidden_set)

page = doc.new_page(width=200, height=120)
content = b"""
/OC /L1 BDC
  0 0 1 rg 10 10 80 40 re f
  /OC /L2 BDC 1 0 0 rg 20 20 60 20 re f EMC
  0 0 0 RG 4 w 10 60 m 190 60 l S
EMC
/OC /L2 BDC
  /P << /MCID 0 >> BDC 0 1 0 rg 110 10 80 40 re f EMC
EMC
0.5 g 110 70 40 40 re f
/OC /L2 BDC
  1 0 0 rg 160 70 30 40 re f
"""
xref = page.get_contents()[0] if page.get_contents() else None
if xref is None:
    xref = doc.get_new_xref()
    doc.update_object(xref, "<<>>")
    doc.xref_set_key(page.xref, "Contents", f"{xref} 0 R")
doc.update_stream(xref, content)
doc.xref_set_key(page.xref, "Resources", f"<< /Properties << /L1 {shown} 0 R /L2 {hidden} 0 R >> >>")

page = doc.new_page(width=200, height=120)
page.insert_text(fitz.Point(10, 40), "shown", fontname="helv", fontsize=12, color=(0, 0, 0), oc=shown)
page.insert_text(fitz.Point(10, 80), "hidden", fontname="helv", fontsize=12, color=(1, 0, 0), oc=hidden)
page.insert_text(fitz.Point(100, 40), "always", fontname="helv", fontsize=12, color=(0, 0, 1))

doc.save("layers.pdf", garbage=3, deflate=False)
