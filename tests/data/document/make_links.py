#!/usr/bin/python3
# Builds links-kinds.pdf with pikepdf: four pages (the second rotated) whose link annotations use every form of
# destination and each action kind a link commonly carries, for the comparison with PyMuPDF's page.get_links()
# (tools/compare-links.py --write-sample writes the reference list links/links-kinds.txt from it).
# Run from this folder with the system Python: /usr/bin/python3 make_links.py
import pikepdf
from pikepdf import Array, Dictionary, Name, String


def main():
    pdf = pikepdf.new()
    for i in range(4):
        pdf.add_blank_page(page_size=(300, 400))
    pdf.pages[1].Rotate = 90
    pages = [p.obj for p in pdf.pages]
    pdf.Root.Dests = Dictionary(third=Array([pages[2], Name.Fit]))

    def link(page, y, **entries):
        annot = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=[10, y, 200, y + 12],
                                             Border=[0, 0, 0], **entries))
        if Name.Annots not in pages[page]:
            pages[page].Annots = Array()
        pages[page].Annots.append(annot)

    def action(kind, **entries):
        return Dictionary(S=Name(kind), **entries)

    link(0, 380, Dest=Array([pages[2], Name.XYZ, 0, 700, 0]))
    link(0, 360, A=action("/GoTo", D=Array([pages[3], Name.Fit])))
    link(0, 340, Dest=Array([1, Name.FitH, 300]))
    link(0, 320, A=action("/GoTo", D=Array([3, Name.Fit])))
    link(0, 300, Dest=String("third"))
    link(0, 280, A=action("/GoTo", D=Name("/third")))
    link(0, 260, A=action("/URI", URI=String("http://example.org/a?b=c")))
    link(0, 240, A=action("/URI", URI=String("mailto:someone@example.org")))
    link(0, 220, A=action("/URI", URI=String("docs/page.html")))
    link(0, 200, A=action("/GoToR", F=String("other.pdf"), D=Array([2, Name.Fit])))
    link(0, 180, A=action("/GoToR", F=Dictionary(Type=Name.Filespec, F=String("f.pdf"), UF=String("uf.pdf")),
                          D=String("chapter")))
    link(0, 160, A=action("/Launch", F=String("notes.txt")))
    link(0, 140, A=action("/Named", N=Name.NextPage))
    link(0, 120, A=action("/GoTo", D=Array([pages[1], Name.Fit]),
                          Next=action("/URI", URI=String("http://example.org/next"))))
    link(0, 100, A=action("/URI", URI=String("www.example.org")))
    link(0, 80, A=action("/JavaScript", JS=String("app.alert(1)")))
    link(1, 380, Dest=Array([pages[0], Name.FitR, 0, 0, 100, 100]))
    link(1, 360, A=action("/URI", URI=String("https://example.org/rotated")))
    link(2, 380, Dest=Array([pages[3], Name.FitB]))
    link(3, 380, A=action("/GoTo", D=Array([pages[0], Name.XYZ, None, None, None])))
    pdf.save("links-kinds.pdf", static_id=True, compress_streams=False,
             object_stream_mode=pikepdf.ObjectStreamMode.disable)


if __name__ == "__main__":
    main()
