#!/usr/bin/python3
# Writes two layered one-page documents and records what PyMuPDF makes of them in layers-oracle.json:
#   layers.pdf            groups made with PyMuPDF add_ocg, two of them off by default; pikepdf then writes a nested
#                         Order with a heading, a radio-button group (RBGroups) and a locked group (Locked)
#   layers-basestate.pdf  default states set with PyMuPDF set_layer (BaseState OFF, an ON list), a group with a
#                         UTF-16 name, and an Order with a heading that opens a nested array
# Each group fills its own square, so hiding a group empties one square. For each file the oracle holds
# PyMuPDF's layer_ui_configs() (text, depth, type, on) and the radio groups of get_layer(-1) by group name; for
# each render case, an item of our layers model with the check state it is given, and the PNG that PyMuPDF
# renders at 72 dpi with the groups set as that change leaves them.
import json
import os
import fitz
import pikepdf
from pikepdf import Array, String

HERE = os.path.dirname(os.path.abspath(__file__))
DPI = 72


def squares(page, names, xrefs):
    # Three squares a row, 50 pt wide on a 200 pt page: edges on whole pixels at 72 dpi.
    for i, name in enumerate(names):
        x, y = 10 + (i % 3) * 60, 10 + (i // 3) * 60
        colour = [((i * 5 + 3) % 7) / 6, ((i * 3 + 1) % 5) / 4, ((i * 2) % 3) / 2]
        page.draw_rect(fitz.Rect(x, y, x + 50, y + 50), color=None, fill=colour, oc=xrefs[name])
    # Content outside every layer stays whatever the model does.
    page.draw_rect(fitz.Rect(10, 190, 190, 195), color=None, fill=(0, 0, 0))


def make(name, groups, configure, order, rbgroups=(), locked=()):
    doc = fitz.open()
    page = doc.new_page(width=200, height=200)
    xrefs = {g: doc.add_ocg(g, on=on) for g, on in groups}
    squares(page, [g for g, _ in groups], xrefs)
    if configure:
        configure(doc, xrefs)
    tmp = os.path.join(HERE, name + ".tmp")
    doc.save(tmp)
    pdf = pikepdf.open(tmp)
    by_name = {str(o.Name): o for o in pdf.Root.OCProperties.OCGs}

    def build(entry):
        if isinstance(entry, list):
            return Array([build(e) for e in entry])
        if entry.startswith("("):
            return String(entry[1:-1])
        return by_name[entry]

    d = pdf.Root.OCProperties.D
    d.Order = build(order)
    d.RBGroups = Array([build(list(g)) for g in rbgroups])
    if locked:
        d.Locked = build(list(locked))
    path = os.path.join(HERE, name)
    # PyMuPDF's ID is random: without it the file comes out the same on every run.
    del pdf.trailer.ID
    pdf.save(path, static_id=True)
    os.remove(tmp)
    return path


def text(entry):
    # PyMuPDF 1.21 hands the text over as its UTF-8 bytes read as Latin-1.
    return entry["text"].encode("latin-1").decode("utf-8")


def oracle(path, cases):
    doc = fitz.open(path)
    names = {xref: info["name"] for xref, info in doc.get_ocgs().items()}
    record = {
        "file": os.path.basename(path),
        "layers": [{"text": text(c), "depth": c["depth"], "type": c["type"], "on": c["on"]}
                   for c in doc.layer_ui_configs()],
        "rbgroups": [[names[x] for x in g] for g in doc.get_layer(-1).get("rbgroups", [])],
        "renders": [],
    }
    base = {names[x] for x in doc.get_layer(-1)["on"]}
    for item, check, on in cases:
        doc = fitz.open(path)
        for number, entry in enumerate(doc.layer_ui_configs()):
            if entry["type"] != "label":
                doc.set_layer_ui_config(number, 0 if text(entry) in on else 2)
        states = {text(c): c["on"] for c in doc.layer_ui_configs() if c["type"] != "label"}
        assert {n for n, state in states.items() if state} == on, states
        png = "%s-%s-%s.png" % (os.path.splitext(record["file"])[0], item.lower(), "on" if check else "off")
        doc[0].get_pixmap(dpi=DPI, alpha=False).save(os.path.join(HERE, png))
        record["renders"].append({"item": item, "check": check, "png": png})
        assert on != base
    return record


records = []

path = make("layers.pdf",
            [("Red", True), ("Green", True), ("Blue", False), ("RadioA", True), ("RadioB", False),
             ("RadioC", False), ("Locked", True)],
            None,
            ["Red", ["Green", "Blue"], "(Choices)", "RadioA", "RadioB", "RadioC", ["Locked"]],
            rbgroups=[("RadioA", "RadioB", "RadioC")], locked=["Locked"])
records.append(oracle(path, [
    # A leaf: only its own square goes.
    ("Green", False, {"Red", "RadioA", "Locked"}),
    # A parent: the model hides its children with it.
    ("Red", False, {"RadioA", "Locked"}),
    # A radio-group member: the member that was on goes off.
    ("RadioC", True, {"Red", "Green", "RadioC", "Locked"}),
]))


def basestate(doc, xrefs):
    doc.set_layer(-1, basestate="OFF", on=[xrefs[n] for n in ("Map", "Labels", "\u0421\u0445\u0435\u043c\u0430")])


path = make("layers-basestate.pdf",
            [("Map", True), ("Roads", True), ("Labels", True), ("Water", True), ("Grid", True),
             ("\u0421\u0445\u0435\u043c\u0430", True)],
            basestate,
            ["Map", ["Roads", ["Labels"]], ["(\u00c9tapes)", "Water", "Grid"], "\u0421\u0445\u0435\u043c\u0430"])
records.append(oracle(path, [
    # Roads comes on with its child Labels, which the ON list had on already.
    ("Roads", True, {"Map", "Roads", "Labels", "\u0421\u0445\u0435\u043c\u0430"}),
]))

with open(os.path.join(HERE, "layers-oracle.json"), "w", encoding="utf-8") as out:
    json.dump(records, out, ensure_ascii=False, indent=1)
    out.write("\n")
