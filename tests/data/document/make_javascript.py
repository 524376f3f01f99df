#!/usr/bin/python3
# javascript-places.pdf: scripts in every place the scanner visits, written with pikepdf.
#   the JavaScript name tree (two entries, one script a stream);
#   the OpenAction, whose Next action holds a script that no scan may report;
#   the document's AA: WC a script, WS a rendition with a script, DP a script;
#   the AcroForm: a top-level terminal field (A, AA K and C) whose widget is on page 1, and a top-level parent
#   whose kid field's widget on page 2 carries a field trigger (V, not reached through the form) and an E action;
#   page 1: AA O and C; a link with a script, the field's widget, a text note (skipped), a screen annotation
#   with A and AA PV, a rendition link without a script;
#   page 2: the kid widget and a URI link;
#   page 3: a link whose script is UTF-16BE text.
# Run with the system Python: /usr/bin/python3 make_javascript.py (writes beside itself).
import os

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def js(pdf, script, **extra):
    return pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=script, **extra))


def main():
    pdf = pikepdf.new()
    for _ in range(3):
        pdf.add_blank_page(page_size=(200, 200))
    p1, p2, p3 = pdf.pages

    names = Array([String("Doc2"), js(pdf, pdf.make_stream(b"n2();")), String("Doc1"), js(pdf, String("n1();"))])
    pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=names))
    pdf.Root.OpenAction = Dictionary(S=Name.JavaScript, JS=String("open();"),
                                     Next=Dictionary(S=Name.JavaScript, JS=String("nextOnly();")))
    pdf.Root.AA = Dictionary(WC=js(pdf, String("wc();")),
                             WS=Dictionary(S=Name.Rendition, JS=String("rend();"), OP=0),
                             DP=js(pdf, String("dp();")))

    field = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("name"), Rect=[10, 10, 60, 30], P=p1.obj,
        A=js(pdf, String("fieldA();")), AA=Dictionary(K=js(pdf, String("k();")), C=js(pdf, String("c();")))))
    kid = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Widget, T=String("inner"), Rect=[10, 10, 60, 30], P=p2.obj,
        AA=Dictionary(V=js(pdf, String("kidV();")), E=js(pdf, String("kidE();")))))
    parent = pdf.make_indirect(Dictionary(FT=Name.Tx, T=String("group"), Kids=[kid]))
    kid.Parent = parent
    pdf.Root.AcroForm = Dictionary(Fields=[field, parent])

    def link(rect, action):
        return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=rect, A=action))

    p1.obj.AA = Dictionary(O=js(pdf, String("p1open();")), C=js(pdf, String("p1close();")))
    p1.obj.Annots = Array([
        link([0, 0, 10, 10], js(pdf, String("link();"))),
        field,
        pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=[100, 100, 120, 120],
                                     Contents=String("note"))),
        pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Screen, Rect=[120, 0, 180, 40],
                                     A=js(pdf, String("screenA();")),
                                     AA=Dictionary(PV=js(pdf, String("pv();"))))),
        link([0, 50, 10, 60], Dictionary(S=Name.Rendition, OP=1)),
    ])
    p2.obj.Annots = Array([kid, link([0, 0, 10, 10], Dictionary(S=Name.URI, URI=String("http://a.org/")))])
    p3.obj.Annots = Array([link([0, 0, 10, 10], js(pdf, String("\ufeffx = '\u03c0\u00e9';".encode("utf-16-be"))))])

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "javascript-places.pdf")
    pdf.save(out, static_id=True, compress_streams=False)


if __name__ == "__main__":
    main()
