#!/usr/bin/python3
# Writes transparency-resources.txt: for every page of the Debian documentation PDFs that can reach transparency,
# what it reaches, as pikepdf reads the files. A page reaches transparency through its resources (and those of
# the forms, patterns, Type 3 fonts and annotation appearances below them): a graphics state with an opacity
# other than 1 (CA for strokes, ca for fills), a blend mode other than Normal or a soft mask, or an image with a
# soft mask. Each line:
#   <file> <page> reach=<what>[;<what>...] used=<what>[;<what>...]|-
# reach lists every such resource found by walking the resource dictionaries; used lists those that the content
# streams actually invoke (a gs, a Do, a pattern fill or a Type 3 font shown), following forms, patterns, glyph
# procedures and the normal appearances of annotations that are not hidden. Pages that reach nothing are left
# out. The documentation has hardly any transparency, so the fixtures of the raster and interpreter tests, which
# other scripts wrote with pikepdf, cairo and reportlab, join it (named relative to tests/data). The pre-scan sweep
# (tools/prescan-sweep.py) and the interpreter tests compare the pre-scan with it.
# Run it from this folder: python3 make_transparency_resources.py
import glob
import os
import subprocess
import sys

import pikepdf

OUTPUT = "transparency-resources.txt"
EXTRA = ["/usr/share/debian-reference/debian-reference.en.pdf"]


DATA = os.path.dirname(os.path.abspath(__file__)) + "/.."
FIXTURES = ["raster/*/*.pdf", "interpreter/*.pdf"]


def documents():
    """(name, path) of every file walked."""
    found = subprocess.run(["find", "/usr/share/doc", "-name", "*.pdf"], capture_output=True, text=True).stdout.split()
    docs = sorted(found) + [path for path in EXTRA if os.path.exists(path)]
    fixtures = sorted(os.path.relpath(p, DATA) for pattern in FIXTURES for p in glob.glob(f"{DATA}/{pattern}"))
    return [(path, path) for path in docs] + [(name, f"{DATA}/{name}") for name in fixtures]


def number(obj, default=1.0):
    try:
        return float(obj)
    except (TypeError, ValueError):
        return default


def blend_is_normal(bm):
    if isinstance(bm, pikepdf.Array):
        names = [str(x) for x in bm if isinstance(x, pikepdf.Name)]
        return not names or names[0] in ("/Normal", "/Compatible")
    return str(bm) in ("/Normal", "/Compatible")


def gstate_transparency(gs):
    """What makes a graphics-state dictionary transparent, as short texts."""
    found = []
    if not isinstance(gs, pikepdf.Dictionary):
        return found
    for key in ("/CA", "/ca"):
        if key in gs and number(gs[key]) != 1.0:
            found.append(f"{key[1:]}={number(gs[key]):g}")
    if "/BM" in gs and not blend_is_normal(gs.BM):
        found.append("BM=" + (str(gs.BM) if isinstance(gs.BM, pikepdf.Name) else "array"))
    if "/SMask" in gs and not (isinstance(gs.SMask, pikepdf.Name) and str(gs.SMask) == "/None"):
        found.append("SMask")
    return found


def is_soft_masked_image(xobj):
    return isinstance(xobj, pikepdf.Stream) and xobj.get("/Subtype") == "/Image" and isinstance(
        xobj.get("/SMask"), pikepdf.Stream)


def key_of(obj):
    return obj.objgen if obj.is_indirect else id(obj)


class Walker:
    def __init__(self):
        self.reach = []
        self.used = []
        self.walked = set()
        self.run = set()

    # ---- every resource below a dictionary
    def resources(self, res, where):
        if not isinstance(res, pikepdf.Dictionary) or key_of(res) in self.walked:
            return
        self.walked.add(key_of(res))
        for name, gs in res.get("/ExtGState", {}).items():
            for what in gstate_transparency(gs):
                self.reach.append(f"{where}/{name[1:]}:{what}")
        for name, xobj in res.get("/XObject", {}).items():
            if is_soft_masked_image(xobj):
                self.reach.append(f"{where}/{name[1:]}:image-SMask")
            elif isinstance(xobj, pikepdf.Stream) and xobj.get("/Subtype") == "/Form":
                self.resources(xobj.get("/Resources"), f"{where}/{name[1:]}")
        for name, pattern in res.get("/Pattern", {}).items():
            if not isinstance(pattern, (pikepdf.Dictionary, pikepdf.Stream)):
                continue
            self.resources(pattern.get("/Resources"), f"{where}/{name[1:]}")
            for what in gstate_transparency(pattern.get("/ExtGState")):
                self.reach.append(f"{where}/{name[1:]}:{what}")
        for name, font in res.get("/Font", {}).items():
            if isinstance(font, pikepdf.Dictionary) and font.get("/Subtype") == "/Type3":
                self.resources(font.get("/Resources"), f"{where}/{name[1:]}")

    # ---- what the content streams invoke
    def content(self, stream, res, where, depth=0):
        if depth > 30 or stream is None:
            return
        if key_of(stream) in self.run and stream.is_indirect:
            return
        self.run.add(key_of(stream))
        try:
            ops = pikepdf.parse_content_stream(stream)
        except pikepdf.PdfError:
            return
        res = res if isinstance(res, pikepdf.Dictionary) else pikepdf.Dictionary()
        for operands, operator in ops:
            op = str(operator)
            if op == "gs" and operands:
                for what in gstate_transparency(res.get("/ExtGState", {}).get(str(operands[0]))):
                    self.used.append(f"{where}/{str(operands[0])[1:]}:{what}")
            elif op == "Do" and operands:
                name = str(operands[0])
                xobj = res.get("/XObject", {}).get(name)
                if is_soft_masked_image(xobj):
                    self.used.append(f"{where}/{name[1:]}:image-SMask")
                elif isinstance(xobj, pikepdf.Stream) and xobj.get("/Subtype") == "/Form":
                    self.content(xobj, xobj.get("/Resources", res), f"{where}/{name[1:]}", depth + 1)
            elif op in ("scn", "SCN") and operands and isinstance(operands[-1], pikepdf.Name):
                name = str(operands[-1])
                pattern = res.get("/Pattern", {}).get(name)
                if isinstance(pattern, pikepdf.Stream):
                    self.content(pattern, pattern.get("/Resources"), f"{where}/{name[1:]}", depth + 1)
                elif isinstance(pattern, pikepdf.Dictionary):
                    for what in gstate_transparency(pattern.get("/ExtGState")):
                        self.used.append(f"{where}/{name[1:]}:{what}")
            elif op == "Tf" and operands:
                name = str(operands[0])
                font = res.get("/Font", {}).get(name)
                if isinstance(font, pikepdf.Dictionary) and font.get("/Subtype") == "/Type3":
                    for _, proc in font.get("/CharProcs", {}).items():
                        self.content(proc, font.get("/Resources", res), f"{where}/{name[1:]}", depth + 1)


def inherited(page, key):
    node = page
    for _ in range(64):
        if key in node:
            return node[key]
        if "/Parent" not in node:
            return None
        node = node.Parent
    return None


def appearances(page):
    """The normal appearance streams of the page's annotations that are not hidden."""
    for annot in page.get("/Annots", []):
        if not isinstance(annot, pikepdf.Dictionary) or int(annot.get("/F", 0)) & 2:
            continue
        ap = annot.get("/AP")
        normal = ap.get("/N") if isinstance(ap, pikepdf.Dictionary) else None
        if isinstance(normal, pikepdf.Stream):
            yield normal
        elif isinstance(normal, pikepdf.Dictionary):
            state = annot.get("/AS")
            if state is not None and isinstance(normal.get(str(state)), pikepdf.Stream):
                yield normal.get(str(state))


def scan_page(page):
    w = Walker()
    res = inherited(page, "/Resources")
    w.resources(res, "page")
    for ap in appearances(page):
        w.resources(ap.get("/Resources"), "annot")
    contents = page.get("/Contents")
    streams = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
    for stream in streams:
        if isinstance(stream, pikepdf.Stream):
            w.content(stream, res, "page")
    for ap in appearances(page):
        w.content(ap, ap.get("/Resources"), "annot")
    return sorted(set(w.reach)), sorted(set(w.used))


def main():
    lines = ["# made by make_transparency_resources.py: file, page, the transparency it reaches and uses"]
    pages = 0
    for name, path in documents():
        with pikepdf.open(path) as pdf:
            for number, page in enumerate(pdf.pages, start=1):
                pages += 1
                reach, used = scan_page(page.obj)
                if reach or used:
                    lines.append(f"{name} {number} reach={';'.join(reach) or '-'} used={';'.join(used) or '-'}")
    lines.insert(1, f"# pages walked: {pages}")
    with open(OUTPUT, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{pages} pages, {len(lines) - 2} reach transparency", file=sys.stderr)


if __name__ == "__main__":
    main()
