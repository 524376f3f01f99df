#!/usr/bin/python3
# Builds links.pdf with pikepdf and records PyMuPDF's get_links of it (links-oracle.txt), so that the frontend's
# link tests compare without running PyMuPDF. Run from this folder: /usr/bin/python3 make_link_fixtures.py
#
#   page 1  612 x 792, upright: a link of every action kind, named destinations of both kinds (name tree and
#           Dests dictionary), an undefined name, a remote destination, a Next chain with an entry the frontend
#           cannot represent, and open and close actions
#   page 2  612 x 792 turned by 90 degrees, links to page 1 and to a URI
#   page 3  a crop box of [50 60 550 760] inside the media box, a link to page 2
#
# links-oracle.txt, one line per link of get_links: "link PAGE KIND X0 Y0 X1 Y1 TARGETPAGE TOPY URI|FILE", with the
# area normalised by the page as displayed (PyMuPDF gives it in the displayed page's coordinates), the target page counted from 1 (0 for none) and the target's top
# in points from the top of the target page as displayed (-1 for none).
import fitz
import pikepdf
from pikepdf import Array, Dictionary, Name, String

PDF = "links.pdf"


def build():
    pdf = pikepdf.new()
    pages = []
    for i, extra in enumerate([{}, {"/Rotate": 90}, {"/CropBox": Array([50, 60, 550, 760])}]):
        page = pdf.add_blank_page(page_size=(612, 792))
        for k, v in extra.items():
            page.obj[k] = v
        pages.append(page.obj)
    p1, p2, p3 = pages

    def link(rect, **entries):
        d = Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array(rect), Border=Array([0, 0, 0]))
        for k, v in entries.items():
            d[Name("/" + k)] = v
        return pdf.make_indirect(d)

    sound = pdf.make_stream(b"\x00\x01\x02\x03", R=8000)
    p1.Annots = Array([
        link([72, 700, 200, 720], Dest=Array([p2, Name.XYZ, 100, 500, 0])),
        link([72, 670, 200, 690], A=Dictionary(S=Name.GoTo, D=String("intro"))),
        link([72, 640, 200, 660], Dest=Name("/old")),
        link([72, 610, 200, 630], A=Dictionary(S=Name.URI, URI=String("http://example.org/x"))),
        link([72, 580, 200, 600], A=Dictionary(S=Name.GoToR, F=String("other.pdf"), D=Array([1, Name.FitH, 300]))),
        link([72, 550, 200, 570], A=Dictionary(S=Name.Launch, F=String("prog.exe"))),
        link([72, 520, 200, 540], A=Dictionary(S=Name.Named, N=Name.NextPage)),
        link([72, 490, 200, 510], A=Dictionary(S=Name.JavaScript, JS=String("app.alert(1)"),
                                              Next=Array([Dictionary(S=Name.Named, N=Name("/Bogus")),
                                                          Dictionary(S=Name.URI, URI=String("http://next/"))]))),
        link([72, 460, 200, 480], A=Dictionary(S=Name("/Foo"))),
        link([72, 430, 200, 450], Dest=String("nowhere")),
        link([72, 400, 200, 420], A=Dictionary(S=Name.Hide, T=String("field"), H=False)),
        link([72, 370, 200, 390], A=Dictionary(S=Name.ResetForm, Fields=Array([String("a")]))),
        link([72, 340, 200, 360], A=Dictionary(S=Name.Sound, Sound=sound)),
        link([300, 700, 400, 720], A=Dictionary(S=Name.GoTo, D=Array([p3, Name.XYZ, 100, 700, 0]))),
    ])
    p1.AA = Dictionary(O=Dictionary(S=Name.Named, N=Name.LastPage),
                       C=Dictionary(S=Name.JavaScript, JS=String("bye")))
    p2.Annots = Array([
        link([100, 100, 300, 150], Dest=Array([p1, Name.XYZ, 0, 400, 0])),
        link([400, 600, 500, 700], A=Dictionary(S=Name.URI, URI=String("http://turned/"))),
    ])
    p3.Annots = Array([link([100, 600, 250, 650], Dest=Array([p2, Name.FitH, 300]))])
    pdf.Root.Dests = Dictionary(old=Array([p1, Name.FitH, 500]))
    pdf.Root.Names = Dictionary(Dests=Dictionary(Names=Array([String("intro"), Array([p3, Name.XYZ, 72, 700, 0])])))
    pdf.save(PDF, static_id=True)


def oracle():
    doc = fitz.open(PDF)
    lines = []
    for page in doc:
        size = page.rect
        for l in page.get_links():
            r = l["from"]
            target = l.get("page", -1) + 1 if l["kind"] in (fitz.LINK_GOTO, fitz.LINK_GOTOR) else 0
            top = -1.0
            if l["kind"] == fitz.LINK_GOTO and "to" in l:
                top = l["to"].y
            what = l.get("uri") or l.get("file") or "-"
            lines.append(f"link {page.number + 1} {l['kind']} {r.x0 / size.width:.6f} {r.y0 / size.height:.6f} "
                         f"{r.x1 / size.width:.6f} {r.y1 / size.height:.6f} {target} {top:.3f} {what}")
    with open("links-oracle.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


build()
oracle()
