#!/usr/bin/python3
# What the catalog gives a viewer besides pages, beside two independent readers: the named destinations of the
# Dests dictionary and name tree as a pikepdf walk of the same objects reads them; page labels as pikepdf's
# Page.label; page mode and layout as PyMuPDF reads the catalog entries; the metadata bytes as PyMuPDF's
# get_xml_metadata(); the attachments, names and bytes, as a pikepdf walk of the EmbeddedFiles tree and, where
# PyMuPDF reads the tree, as its embfile_names() and embfile_get(). The sweep also counts the pages whose label
# equals PyMuPDF's page.get_label().
#
#   compare-names.py CORVANE-NAMES [FILE.pdf ...]   the sweep: every documentation PDF (or the files given), one
#                                                   line of figures per file and a total; differences listed
#   compare-names.py --write-sample                 rewrites the reference lists of the test sample under
#                                                   tests/data/document/names/ (the ctest compares with them)
#
# Run with the system Python, which has PyMuPDF and pikepdf. The lines are those corvane-names prints (see its
# header). Where the catalog has a documented reading of its own, the reference follows it: a page mode or
# layout that is absent or unknown reads as UseNone or Unspecified; without a PageLabels dictionary the labels
# are the page numbers from 1 (the readers give none); a zoom of 0 keeps the zoom, as null does. Where the readers
# number pages otherwise than the PDF standard's table of numbering styles, the reference follows the standard:
# letters past Z repeat (AA, BB, ..., where pikepdf counts AA, AB) and numbers past 3999 have no roman form (the
# label is its prefix alone). PyMuPDF 1.21's get_label reads only a flat Nums array, counts letters from B and
# shows a prefix it wrote itself in UTF-8 as escapes; its embfile functions read only a flat EmbeddedFiles tree.
import collections
import os
import subprocess
import sys

import fitz
import pikepdf

from oracles import documentation_pdfs, name_tree_leaves, utf8_name

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SAMPLE_DIR = os.path.join(ROOT, "tests", "data", "document", "names")

# The test sample: the fixtures made by tests/data/document/make_names.py and two small manuals; the sweep covers
# the rest. Paths below tests/ are relative to the repository.
SAMPLE = [
    "tests/data/document/names-labels-fitz.pdf",
    "tests/data/document/names-labels-pikepdf.pdf",
    "tests/data/document/names-dests-pikepdf.pdf",
    "tests/data/document/names-attachments-fitz.pdf",
    "tests/data/document/names-attachments-pikepdf.pdf",
    "tests/data/document/catalog-entries.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
]

MODES = ["UseNone", "UseOutlines", "UseThumbs", "FullScreen", "UseOC", "UseAttachments"]
LAYOUTS = ["Unspecified", "SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight", "TwoPageLeft", "TwoPageRight"]
KIND_PARAMS = {"XYZ": 3, "Fit": 0, "FitH": 1, "FitV": 1, "FitR": 4, "FitB": 0, "FitBH": 1, "FitBV": 1}


def escape(data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return "".join(chr(c) if 0x20 < c < 0x7f and c != 0x5c else "\\x%02x" % c for c in data)


def hexbytes(data):
    return data.hex() if data else "-"


def catalog_name(doc, key, names, default):
    kind, value = doc.xref_get_key(doc.pdf_catalog(), key)
    if kind == "xref":
        value = doc.xref_object(int(value.split()[0]), compressed=True).strip()
        kind = "name" if value.startswith("/") else "other"
    return value[1:] if kind == "name" and value[1:] in names else default


def number(obj):
    if obj is None:
        return "null"
    try:
        value = float(obj)
    except (TypeError, ValueError):
        return "null"
    return "%.6g" % value


def dest_fields(value, page_index):
    """The dest line's fields after the name, from the pikepdf value of a named destination."""
    if isinstance(value, pikepdf.Dictionary):
        value = value.get("/D")
    if not isinstance(value, pikepdf.Array) or len(value) < 2:
        return ["invalid"]
    page, kind = value[0], value[1]
    if isinstance(page, pikepdf.Dictionary):
        page_number = page_index.get(page.objgen, -1)
    elif isinstance(page, int):
        page_number = int(page)
    else:
        return ["invalid"]
    kind = str(kind)[1:] if isinstance(kind, pikepdf.Name) else None
    if kind not in KIND_PARAMS:
        return ["invalid"]
    params = [value[i] if i < len(value) else None for i in range(2, 2 + KIND_PARAMS[kind])]
    fields = [number(p) for p in params]
    if kind == "XYZ" and fields[2] != "null" and float(fields[2]) == 0:
        fields[2] = "null"
    return [kind, str(page_number)] + fields


def standard_label(pdf, index, label):
    """pikepdf's label of page `index`, numbered as the standard says where pikepdf numbers otherwise."""
    labels = pdf.Root.get("/PageLabels")
    starts = [(k, v) for k, v in pikepdf.NumberTree(labels).items() if k <= index]
    if not starts:
        return label
    start, entry = max(starts, key=lambda kv: kv[0])
    style = str(entry.get("/S", ""))[1:]
    first = entry.get("/St", 1)
    n = index - start + (int(first) if isinstance(first, int) else 1)
    prefix = str(entry.get("/P", ""))
    if style in ("A", "a") and n > 26:
        letter = chr((ord("A") if style == "A" else ord("a")) + (n - 1) % 26)
        return prefix + letter * ((n - 1) // 26 + 1)
    if style in ("R", "r") and n > 3999:
        return prefix
    return label


def attachment_lines(doc, pdf):
    names = pdf.Root.get("/Names")
    tree = names.get("/EmbeddedFiles") if isinstance(names, pikepdf.Dictionary) else None
    lines = []
    for key, spec in sorted(name_tree_leaves(tree), key=lambda kv: kv[0]) if tree is not None else []:
        data = b""
        ef = spec.get("/EF") if isinstance(spec, pikepdf.Dictionary) else None
        if isinstance(ef, pikepdf.Dictionary) and isinstance(ef.get("/F"), pikepdf.Stream):
            data = ef.F.read_bytes()
        lines.append("attachment\t%s\t%s" % (escape(str(pikepdf.String(key))), hexbytes(data)))
    fitz_lines = ["attachment\t%s\t%s" % (escape(utf8_name(name)), hexbytes(doc.embfile_get(i)))
                  for i, name in enumerate(doc.embfile_names())]
    if fitz_lines and sorted(fitz_lines) != sorted(lines):
        print("note: PyMuPDF's and pikepdf's attachments differ:", sorted(fitz_lines), sorted(lines),
              file=sys.stderr)
    return lines


def reference_lines(path):
    doc = fitz.open(path)
    pdf = pikepdf.open(path)
    root = pdf.Root
    lines = ["mode\t" + catalog_name(doc, "PageMode", MODES, "UseNone"),
             "layout\t" + catalog_name(doc, "PageLayout", LAYOUTS, "Unspecified"),
             "metadata\t" + hexbytes(doc.get_xml_metadata().encode("utf-8"))]
    has_labels = isinstance(root.get("/PageLabels"), pikepdf.Dictionary)
    for i, page in enumerate(pdf.pages):
        label = standard_label(pdf, i, page.label) if has_labels else str(i + 1)
        lines.append("label\t%d\t%s" % (i, escape(label)))

    page_index = {page.objgen: i for i, page in enumerate(pdf.pages)}
    dests = root.get("/Dests")
    if isinstance(dests, pikepdf.Dictionary):
        for key in dests.keys():
            lines.append("\t".join(["dest", "dict", escape(key[1:])] + dest_fields(dests[key], page_index)))
    names = root.get("/Names")
    tree = names.get("/Dests") if isinstance(names, pikepdf.Dictionary) else None
    for key, value in sorted(name_tree_leaves(tree), key=lambda kv: kv[0]) if tree is not None else []:
        lines.append("\t".join(["dest", "tree", escape(key)] + dest_fields(value, page_index)))
    return lines + attachment_lines(doc, pdf)


def fitz_label_agreement(path, ours):
    """(pages, pages whose label equals PyMuPDF's get_label) for a file with page labels."""
    doc = fitz.open(path)
    labels = {int(line.split("\t")[1]): line.split("\t")[2] if line.count("\t") > 1 else ""
              for line in ours if line.startswith("label\t")}
    equal = sum(1 for i in range(doc.page_count) if escape(doc[i].get_label()) == labels.get(i))
    return doc.page_count, equal


def sample_name(path):
    # Lists are named after the document's package, not its file ("shared-mime-info" for its one manual).
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem.removesuffix("-spec") + ".txt"


def write_sample():
    os.makedirs(SAMPLE_DIR, exist_ok=True)
    for path in SAMPLE:
        full = os.path.join(ROOT, path)
        if not os.path.exists(full):
            continue
        header = ["# file " + path,
                  "# PyMuPDF %s and pikepdf %s, by tools/compare-names.py --write-sample" %
                  (fitz.VersionBind, pikepdf.__version__)]
        with open(os.path.join(SAMPLE_DIR, sample_name(path)), "w") as out:
            out.write("\n".join(header + reference_lines(full)) + "\n")


def compare(tool, path):
    """(figures by kind of line, differences, our lines) for one file."""
    ours = subprocess.run([tool, path], capture_output=True, text=True).stdout.splitlines()
    reference = reference_lines(path)
    figures, differences = {}, []
    kinds = sorted({line.split("\t")[0] for line in ours + reference})
    for kind in kinds:
        a = collections.Counter(line for line in ours if line.split("\t")[0] == kind)
        b = collections.Counter(line for line in reference if line.split("\t")[0] == kind)
        only_ours = sorted((a - b).elements())
        only_reference = sorted((b - a).elements())
        figures[kind] = (sum(b.values()), sum(b.values()) - len(only_reference), len(only_ours))
        differences += ["  ours:      " + line[:200] for line in only_ours]
        differences += ["  reference: " + line[:200] for line in only_reference]
    return figures, differences, ours


def sweep(tool, paths):
    totals = {}
    failed = 0
    for path in paths:
        figures, differences, ours = compare(tool, path)
        if isinstance(pikepdf.open(path).Root.get("/PageLabels"), pikepdf.Dictionary):
            pages, equal = fitz_label_agreement(path, ours)
            figures["get_label"] = (pages, equal, 0)
        for line in differences[:40]:
            print(line)
        if len(differences) > 40:
            print("  ... %d more" % (len(differences) - 40))
        failed += bool(differences)
        print("%s: %s" % (path, " ".join("%s %d/%d" % (k, f[1], f[0]) +
                                         (" (+%d ours)" % f[2] if f[2] else "") for k, f in figures.items())))
        for kind, (n, matched, extra) in figures.items():
            t = totals.setdefault(kind, [0, 0, 0])
            t[0] += n
            t[1] += matched
            t[2] += extra
    print("total: %d files, %d with differences; " % (len(paths), failed) +
          " ".join("%s %d/%d" % (k, t[1], t[0]) + (" (+%d ours)" % t[2] if t[2] else "")
                   for k, t in sorted(totals.items())))
    return 1 if failed else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--write-sample":
        write_sample()
        return 0
    if len(sys.argv) < 2:
        print("usage: compare-names.py CORVANE-NAMES [FILE.pdf ...] | --write-sample")
        return 2
    return sweep(sys.argv[1], sys.argv[2:] or documentation_pdfs())


if __name__ == "__main__":
    sys.exit(main())
