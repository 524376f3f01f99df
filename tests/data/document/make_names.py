#!/usr/bin/python3
# Builds the fixtures of the catalog's names, labels and document entries; tools/compare-names.py --write-sample
# then writes what PyMuPDF and pikepdf read of them into names/:
#   names-labels-fitz.pdf         page labels set with PyMuPDF's set_page_labels: every style, prefixes (one
#                                 outside Latin-1, so written in UTF-16), first numbers
#   names-labels-pikepdf.pdf      a PageLabels number tree with two levels of Kids, letters past Z, roman
#                                 numbers past 3999 and a UTF-16 prefix, written with pikepdf
#   names-dests-pikepdf.pdf       a Dests dictionary and a three-level Dests name tree: every kind of view, pages
#                                 by reference and by index, dictionary values with D, null coordinates
#   names-attachments-fitz.pdf    attachments added with PyMuPDF's embfile_add
#   names-attachments-pikepdf.pdf an EmbeddedFiles tree three levels deep with a name listed twice, with pikepdf
#   catalog-entries.pdf           pikepdf, in object streams: XMP metadata, page mode and layout, MarkInfo, viewer
#                                 preferences, open and document actions, and a transition on each page (the
#                                 tests hold what they must read as tables)
# Run from this folder with the system Python: /usr/bin/python3 make_names.py
import fitz
import pikepdf
from pikepdf import Array, Dictionary, Name, String


def labels_fitz(path):
    doc = fitz.open()
    for _ in range(40):
        doc.new_page(width=200, height=200)
    doc.set_page_labels([
        {"startpage": 0, "prefix": "", "style": "r", "firstpagenum": 1},
        {"startpage": 5, "prefix": "", "style": "R", "firstpagenum": 1994},
        {"startpage": 7, "prefix": "A-", "style": "D", "firstpagenum": 5},
        {"startpage": 12, "prefix": "", "style": "a", "firstpagenum": 24},
        {"startpage": 20, "prefix": "App.", "style": "A", "firstpagenum": 1},
        {"startpage": 30, "prefix": "Index", "style": "", "firstpagenum": 1},
        {"startpage": 31, "prefix": "\u00fcber-", "style": "D", "firstpagenum": 1},
        {"startpage": 34, "prefix": "\u0394-", "style": "r", "firstpagenum": 12},
        {"startpage": 38, "prefix": "", "style": "D", "firstpagenum": 1},
    ])
    doc.save(path, garbage=1)


def labels_pikepdf(path):
    pdf = pikepdf.new()
    for _ in range(24):
        pdf.add_blank_page(page_size=(200, 200))

    def leaf(nums):
        pairs = []
        for key, entries in nums:
            pairs += [key, pdf.make_indirect(Dictionary(entries))]
        return pdf.make_indirect(Dictionary(Limits=Array([nums[0][0], nums[-1][0]]), Nums=Array(pairs)))

    first = leaf([(0, {"/S": Name.r}), (3, {"/S": Name.D, "/P": String("ch1.")})])
    second = leaf([(8, {"/S": Name.D, "/P": String("ch2."), "/St": 10}), (12, {"/S": Name.A, "/St": 26})])
    third = leaf([(18, {"/P": String("Back cover")}), (19, {"/S": Name.R, "/St": 3998}),
                  (22, {"/S": Name.D, "/P": String("\u0394-"), "/St": 7})])
    middle = pdf.make_indirect(Dictionary(Limits=Array([8, 22]), Kids=Array([second, third])))
    pdf.Root.PageLabels = Dictionary(Kids=Array([first, middle]))
    pdf.save(path, static_id=True)


def name_tree(pdf, pairs, per_leaf, levels):
    """The root of a name tree over (name, value) pairs, in the given order: leaves of per_leaf pairs with their
    Limits, then `levels` levels of nodes with two kids each below the root."""
    nodes = []
    for start in range(0, len(pairs), per_leaf):
        chunk = pairs[start:start + per_leaf]
        flat = []
        for name, value in chunk:
            flat += [String(name), value]
        nodes.append(pdf.make_indirect(Dictionary(Limits=Array([String(chunk[0][0]), String(chunk[-1][0])]),
                                                  Names=Array(flat))))
    for _ in range(levels):
        nodes = [pdf.make_indirect(Dictionary(Kids=Array(nodes[i:i + 2]))) for i in range(0, len(nodes), 2)]
    return pdf.make_indirect(Dictionary(Kids=Array(nodes)))


def dests_pikepdf(path):
    pdf = pikepdf.new()
    for _ in range(6):
        pdf.add_blank_page(page_size=(300, 400))
    p = [page.obj for page in pdf.pages]
    views = [
        Array([p[0], Name.XYZ, 10, 380, 1.5]),
        Array([p[1], Name.XYZ, None, 300, 0]),
        Array([p[2], Name.Fit]),
        Array([p[3], Name.FitH, 250]),
        Array([p[4], Name.FitV, 40.25]),
        Array([p[5], Name.FitR, 10, 20, 200, 300]),
        Array([p[0], Name.FitB]),
        Array([p[1], Name.FitBH, None]),
        Array([p[2], Name.FitBV, 12]),
        Array([3, Name.XYZ, 0, 0, 2]),
        Dictionary(D=Array([p[4], Name.Fit]), S=Name.GoTo),
    ]
    names = ["chapter.%d" % i for i in range(len(views))] + ["section.%d" % i for i in range(12)]
    values = views + [Array([p[i % 6], Name.XYZ, i, 100 + i, None]) for i in range(12)]
    pairs = sorted(zip(names, values), key=lambda nv: nv[0].encode())
    pdf.Root.Names = Dictionary(Dests=name_tree(pdf, pairs, 4, 1))
    pdf.Root.Dests = pdf.make_indirect(Dictionary({"/first": Array([p[0], Name.Fit]),
                                                   "/viaD": Dictionary(D=Array([p[5], Name.FitH, 99])),
                                                   "/byIndex": Array([2, Name.FitV, 7])}))
    pdf.save(path, static_id=True)


def attachments_fitz(path):
    doc = fitz.open()
    doc.new_page()
    for i, name in enumerate(["zeta.txt", "alpha.bin", "m\u00fcnchen.txt", "Beta", "data-10", "data-9"]):
        doc.embfile_add(name, ("%s %d\n" % (name, i)).encode("utf-8") * (i + 1), filename=name)
    doc.save(path, garbage=1, deflate=True)


def attachments_pikepdf(path):
    pdf = pikepdf.new()
    pdf.add_blank_page()

    def spec(name, data):
        stream = pikepdf.Stream(pdf, data)
        stream.Type = Name.EmbeddedFile
        stream.Params = Dictionary(Size=len(data))
        return pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String(name), UF=String(name),
                                            EF=Dictionary(F=pdf.make_indirect(stream))))

    names = ["a%02d.txt" % i for i in range(14)]
    names.insert(6, "a05.txt")  # listed twice, one after the other, with other bytes
    specs = [(n, spec(n, ("%s #%d" % (n, i)).encode())) for i, n in enumerate(names)]
    top = name_tree(pdf, specs, 3, 2)
    pdf.Root.Names = Dictionary(EmbeddedFiles=top)
    pdf.save(path, static_id=True)


XMP = ("<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
       "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
       "<rdf:li xml:lang='x-default'>Catalog entries \u2013 fixture</rdf:li></rdf:Alt></dc:title>"
       "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>")


def catalog_entries(path):
    pdf = pikepdf.new()
    transitions = [
        Dictionary(S=Name.Fly, Di=Name("/None"), SS=0.5, B=True),
        Dictionary(S=Name.Wipe, Di=270, D=2),
        Dictionary(S=Name.Split, Dm=Name.V, M=Name.O, D=0.75),
        Dictionary(S=Name.Glitter, Di=315),
        Array([Name.S, Name.Fade]),
    ]
    for trans in transitions:
        pdf.add_blank_page(page_size=(200, 200))
        pdf.pages[-1].obj.Trans = pdf.make_indirect(trans) if isinstance(trans, Array) else trans
    pdf.add_blank_page(page_size=(200, 200))
    metadata = pikepdf.Stream(pdf, XMP.encode("utf-8"))
    metadata.Type = Name.Metadata
    metadata.Subtype = Name.XML
    root = pdf.Root
    root.Metadata = pdf.make_indirect(metadata)
    root.PageMode = Name.UseAttachments
    root.PageLayout = Name.TwoColumnRight
    root.MarkInfo = pdf.make_indirect(Dictionary(Marked=True, UserProperties=False, Suspects=True))
    root.ViewerPreferences = Dictionary(HideToolbar=True, FitWindow=True, DisplayDocTitle=True,
                                        NonFullScreenPageMode=Name.UseThumbs, Direction=Name.R2L,
                                        PrintScaling=Name("/None"), Duplex=Name.DuplexFlipShortEdge,
                                        PickTrayByPDFSize=True, NumCopies=3,
                                        PrintPageRange=Array([1, 2, 4, 6]))
    next_action = pdf.make_indirect(Dictionary(S=Name.Named, N=Name.NextPage))
    root.OpenAction = Dictionary(S=Name.GoTo, D=Array([pdf.pages[2].obj, Name.FitH, 150]), Next=next_action)
    root.URI = Dictionary(Base=String("https://example.org/docs/"))
    root.AA = pdf.make_indirect(Dictionary(
        WC=Dictionary(S=Name.JavaScript, JS=String("app.alert('bye');")),
        WS=Dictionary(S=Name.URI, URI=String("saving.html")),
        DP=Dictionary(S=Name.Named, N=Name.FirstPage)))
    pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.generate)


def main():
    labels_fitz("names-labels-fitz.pdf")
    labels_pikepdf("names-labels-pikepdf.pdf")
    dests_pikepdf("names-dests-pikepdf.pdf")
    attachments_fitz("names-attachments-fitz.pdf")
    attachments_pikepdf("names-attachments-pikepdf.pdf")
    catalog_entries("catalog-entries.pdf")


if __name__ == "__main__":
    main()
