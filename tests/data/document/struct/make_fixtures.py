#!/usr/bin/python3
"""Makes the tagged fixtures of the structure-tree tests and, with pikepdf, the expected walks beside them.

tagged-cairo.pdf: drawn with pycairo's tag API (Document, Sect, H1, P, Link, Figure over two pages);
tagged-pikepdf.pdf: written object by object with pikepdf (role and class maps, A arrays with revisions, user
properties, OBJR, MCR with Stm). For each file, FILE.walk lists every node as pikepdf reads it and FILE.text the
text the script drew inside each structure element.
Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import cairo
import pikepdf

STANDARD = set("""Document Part Art Sect Div BlockQuote Caption NonStruct Index Private Span Quote Note Reference
BibEntry Code Link Annot Ruby RB RT RP Warichu WT WP P H H1 H2 H3 H4 H5 H6 L LI Lbl LBody Table TR TH TD THead
TFoot TBody Figure Formula Form TOC TOCI""".split())


def cairo_fixture(path):
    # The text each element shows, keyed by its path of child indices among structure elements.
    texts = {}
    surface = cairo.PDFSurface(path, 300, 200)
    ctx = cairo.Context(surface)
    ctx.select_font_face("DejaVu Sans")
    ctx.set_font_size(12)

    def show(x, y, text):
        ctx.move_to(x, y)
        ctx.show_text(text)

    ctx.tag_begin("Document", "")
    ctx.tag_begin("Sect", "")
    ctx.tag_begin("H1", "")
    show(20, 30, "Chapter one")
    ctx.tag_end("H1")
    ctx.tag_begin("P", "")
    show(20, 60, "First paragraph.")
    ctx.tag_end("P")
    ctx.tag_begin("P", "")
    show(20, 90, "See ")
    ctx.tag_begin("Link", "uri='https://example.org/'")
    show(50, 90, "the site")
    ctx.tag_end("Link")
    ctx.tag_end("P")
    ctx.tag_end("Sect")
    surface.show_page()
    ctx.tag_begin("Sect", "")
    ctx.tag_begin("P", "")
    show(20, 30, "Second page text.")
    ctx.tag_end("P")
    ctx.tag_begin("Figure", "")
    ctx.rectangle(20, 50, 40, 40)
    ctx.fill()
    show(20, 110, "Fig")
    ctx.tag_end("Figure")
    ctx.tag_end("Sect")
    ctx.tag_end("Document")
    surface.finish()


def pikepdf_fixture(path):
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    form = pdf.make_stream(b"/Span <</MCID 0>> BDC BT /F1 10 Tf 10 10 Td (in a form) Tj ET EMC",
                           Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Form, BBox=[0, 0, 200, 50],
                           Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)))
    content = (b"/P <</MCID 0>> BDC BT /F1 12 Tf 20 150 Td (Heading) Tj ET EMC "
               b"/P <</MCID 1>> BDC BT /F1 12 Tf 20 120 Td (Body one) Tj ET EMC "
               b"/P <</MCID 2>> BDC BT /F1 12 Tf 20 100 Td (Body two) Tj ET EMC "
               b"q 1 0 0 1 20 40 cm /Fm1 Do Q")
    pdf.add_blank_page(page_size=(300, 200))
    page = pdf.pages[0]
    page.obj.Contents = pdf.make_stream(content)
    page.obj.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font),
                                            XObject=pikepdf.Dictionary(Fm1=form))
    page.obj.StructParents = 0
    annot = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link,
                                                 Rect=[20, 95, 80, 110], StructParent=1))
    page.obj.Annots = pikepdf.Array([annot])

    root = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
    doc = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Book, P=root))
    title = pdf.make_indirect(pikepdf.Dictionary(
        S=pikepdf.Name.Title, P=doc, Pg=page.obj, K=0, T=pikepdf.String("The title"),
        A=pikepdf.Array([pikepdf.Dictionary(O=pikepdf.Name.Layout, Placement=pikepdf.Name.Block), 2,
                         pikepdf.Dictionary(O=pikepdf.Name.Layout, TextAlign=pikepdf.Name.Center), 5])))
    body = pdf.make_indirect(pikepdf.Dictionary(
        S=pikepdf.Name.P, P=doc, Pg=page.obj, C=pikepdf.Name.Indented, Lang=pikepdf.String("en"),
        A=pikepdf.Dictionary(O=pikepdf.Name.UserProperties, P=pikepdf.Array([
            pikepdf.Dictionary(N=pikepdf.String("colour"), V=pikepdf.Name.red, F=pikepdf.String("Red"), H=True),
            pikepdf.Dictionary(N=pikepdf.Name.weight, V=3)])),
        K=pikepdf.Array([1, pikepdf.Dictionary(Type=pikepdf.Name.MCR, MCID=2, Pg=page.obj)])))
    link = pdf.make_indirect(pikepdf.Dictionary(
        S=pikepdf.Name.Link, P=doc, Pg=page.obj,
        K=pikepdf.Array([pikepdf.Dictionary(Type=pikepdf.Name.OBJR, Obj=annot, Pg=page.obj)])))
    inform = pdf.make_indirect(pikepdf.Dictionary(
        S=pikepdf.Name.Span, P=doc, Pg=page.obj, ActualText=pikepdf.String("in a form"),
        K=pikepdf.Dictionary(Type=pikepdf.Name.MCR, MCID=0, Stm=form)))
    doc.K = pikepdf.Array([title, body, link, inform])
    root.K = doc
    root.RoleMap = pikepdf.Dictionary(Book=pikepdf.Name.Document, Title=pikepdf.Name.Chapter,
                                      Chapter=pikepdf.Name.H1)
    root.ClassMap = pikepdf.Dictionary(Indented=pikepdf.Dictionary(
        O=pikepdf.Name.Layout, StartIndent=20, Placement=pikepdf.Name.Block))
    root.ParentTree = pdf.make_indirect(pikepdf.Dictionary(
        Nums=pikepdf.Array([0, pikepdf.Array([title, body, body]), 1, link])))
    root.ParentTreeNextKey = 2
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
    pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    return {"0": "HeadingBody oneBody twoin a form", "0/0": "Heading", "0/1": "Body oneBody two", "0/2": "",
            "0/3": "in a form"}


def resolve(role_map, s):
    met = set()
    name = s
    while role_map is not None and name in role_map:
        mapped = role_map[name]
        if not isinstance(mapped, pikepdf.Name):
            break
        mapped = str(mapped)[1:]
        if mapped in met:
            break
        met.add(mapped)
        if mapped in STANDARD:
            return mapped
        name = mapped
    return s if s in STANDARD else None


def walk(path):
    """Every node depth first: its path, kind and what the structure tree should report of it."""
    pdf = pikepdf.open(path)
    pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
    root = pdf.Root.StructTreeRoot
    role_map = {str(k)[1:]: v for k, v in root.RoleMap.items()} if "/RoleMap" in root else None
    lines = []

    def page_of(d):
        pg = d.get("/Pg")
        return pages.get(pg.objgen, 0) if pg is not None and pg.is_indirect else 0

    def node(obj, path, inherited_page):
        if isinstance(obj, int):
            lines.append(f"{path} MarkedContent mcid={obj} page={inherited_page}")
            return
        if obj.get("/Type") == pikepdf.Name.MCR:
            page = page_of(obj) or inherited_page
            stm = obj.get("/Stm")
            stm_text = f" stm={stm.objgen[0]}" if stm is not None else ""
            lines.append(f"{path} MarkedContent mcid={int(obj.MCID)} page={page}{stm_text}")
            return
        if obj.get("/Type") == pikepdf.Name.OBJR:
            lines.append(f"{path} ObjectReference obj={obj.Obj.objgen[0]} page={page_of(obj) or inherited_page}")
            return
        page = page_of(obj) or inherited_page
        lines.append(f"{path} {resolve(role_map, str(obj.S)[1:])} page={page}")
        kids = obj.get("/K")
        if kids is None:
            return
        items = list(kids) if isinstance(kids, pikepdf.Array) else [kids]
        i = 0
        for kid in items:
            node(kid, f"{path}/{i}", page)
            i += 1

    kids = root.K
    items = list(kids) if isinstance(kids, pikepdf.Array) else [kids]
    for i, kid in enumerate(items):
        node(kid, str(i), 0)

    # The parent tree: key, slot and the path of the element that slot names.
    by_objgen = {}

    def index(obj, path):
        if isinstance(obj, pikepdf.Dictionary) and obj.is_indirect:
            by_objgen[obj.objgen] = path
        if isinstance(obj, pikepdf.Dictionary) and "/S" in obj:
            kids = obj.get("/K")
            items = list(kids) if isinstance(kids, pikepdf.Array) else ([] if kids is None else [kids])
            for i, kid in enumerate(items):
                index(kid, f"{path}/{i}")

    for i, kid in enumerate(items):
        index(kid, str(i))

    def nums(node_obj):
        for kid in node_obj.get("/Kids", []):
            nums(kid)
        arr = list(node_obj.get("/Nums", []))
        for k in range(0, len(arr), 2):
            value = arr[k + 1]
            slots = list(value) if isinstance(value, pikepdf.Array) else [value]
            for j, slot in enumerate(slots):
                lines.append(f"parent {int(arr[k])}/{j} {by_objgen.get(slot.objgen, '-')}")

    if "/ParentTree" in root:
        nums(root.ParentTree)
    return lines


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


cairo_fixture("tagged-cairo.pdf")
write("tagged-cairo.pdf.walk", walk("tagged-cairo.pdf"))
# The drawing library leaves the text shown in a P before a nested Link outside any marked content, so "See "
# belongs to no element.
write("tagged-cairo.pdf.text", [
    "0 Chapter oneFirst paragraph.the siteSecond page text.Fig",
    "0/0 Chapter oneFirst paragraph.the site",
    "0/0/0 Chapter one",
    "0/0/1 First paragraph.",
    "0/0/2 the site",
    "0/0/2/0 the site",
    "0/1 Second page text.Fig",
    "0/1/0 Second page text.",
    "0/1/1 Fig",
])
texts = pikepdf_fixture("tagged-pikepdf.pdf")
write("tagged-pikepdf.pdf.walk", walk("tagged-pikepdf.pdf"))
write("tagged-pikepdf.pdf.text", [f"{k} {v}" for k, v in texts.items()])
