#!/usr/bin/python3
# The link annotations of the Debian documentation PDFs beside PyMuPDF's page.get_links(): for every link, the
# rectangle, action kind, URI, file and explicit target page that corvane-links reads must equal PyMuPDF's, and the
# name of a named destination pikepdf's.
#
#   compare-links.py CORVANE-LINKS [FILE.pdf ...]   the sweep: every documentation PDF (or the files given), one
#                                                   line of figures per file and a total; differences listed
#   compare-links.py --write-sample                 rewrites the reference lists of the test sample under
#                                                   tests/data/document/links/ (the ctest compares with them)
#
# Run with the system Python, which has PyMuPDF. The reference lines are those corvane-links reads (see its
# header): PAGE, XREF, PyMuPDF's rectangle in PDF space, pikepdf's named destination, PyMuPDF's kind, then the URI,
# file, name or target page.
import os
import subprocess
import sys
import tempfile

import fitz
import pikepdf

from oracles import documentation_pdfs

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SAMPLE_DIR = os.path.join(ROOT, "tests", "data", "document", "links")

# The test sample: the fixture of every link form (made by tests/data/document/make_links.py; it has the forms the
# manuals rarely use: destinations by page, URIs without a scheme, remote go-to actions to a page, named actions),
# small manuals whole and the first pages of a large one. The sweep covers the rest. Paths below tests/ are
# relative to the repository.
SAMPLE = [
    ("tests/data/document/links-kinds.pdf", None),
    ("/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", None),
    ("/usr/share/doc/r-doc-pdf/manual/R-admin.pdf", None),
    ("/usr/share/doc/libtasn1-doc/libtasn1.pdf", None),
    ("/usr/share/debian-reference/debian-reference.en.pdf", (0, 40)),
]


def escape(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def number(v):
    text = "%.3f" % v
    return text.rstrip("0").rstrip(".")


def destination_name(pdf, xref):
    """The named destination of a link annotation's /Dest, or of the /D of its go-to action, in hexadecimal; "-"
    for none and "?" when PyMuPDF does not say which annotation the link is."""
    if not xref:
        return "?"
    annot = pdf.get_object(xref, 0)
    dest = annot.get("/Dest")
    if dest is None:
        action = annot.get("/A")
        if isinstance(action, pikepdf.Dictionary) and action.get("/S") in (pikepdf.Name.GoTo, pikepdf.Name.GoToR):
            dest = action.get("/D")
    if isinstance(dest, pikepdf.String):
        return bytes(dest).hex() or "-"
    if isinstance(dest, pikepdf.Name):
        return str(dest)[1:].encode("latin-1").hex() or "-"
    return "-"


def reference_lines(path, pages=None):
    doc = fitz.open(path)
    pdf = pikepdf.open(path)
    first, last = pages if pages else (0, doc.page_count - 1)
    lines = []
    if pages:
        lines.append("# pages %d-%d" % (first, last))
    for page_number in range(first, min(last, doc.page_count - 1) + 1):
        page = doc[page_number]
        # PyMuPDF's rectangles are in its own space: y points down from the top of the unrotated page.
        to_pdf = page.derotation_matrix * ~page.transformation_matrix
        for link in page.get_links():
            kind = link["kind"]
            r = fitz.Rect(link["from"]) * to_pdf
            fields = [str(page_number), str(link.get("xref", 0)), " ".join(number(v) for v in (r.x0, r.y0, r.x1, r.y1)),
                      destination_name(pdf, link.get("xref", 0)), str(kind)]
            if kind == fitz.LINK_GOTO:
                fields.append(str(link.get("page", -1)))
            elif kind == fitz.LINK_URI:
                fields.append(escape(link.get("uri", "")))
            elif kind == fitz.LINK_LAUNCH:
                fields.append(escape(link.get("file", "")))
            elif kind == fitz.LINK_NAMED:
                fields.append(escape(str(link.get("name", ""))))
            elif kind == fitz.LINK_GOTOR:
                fields += [escape(link.get("file", "")), str(link.get("page", -1))]
            lines.append("\t".join(fields))
    return lines


def sample_name(path, pages):
    base = os.path.splitext(os.path.basename(path))[0]
    return base + ("-%d-%d" % pages if pages else "") + ".txt"


def write_sample():
    os.makedirs(SAMPLE_DIR, exist_ok=True)
    for path, pages in SAMPLE:
        full = os.path.join(ROOT, path)
        lines = ["# file " + path, "# PyMuPDF %s page.get_links(), by tools/compare-links.py --write-sample" %
                 fitz.VersionBind] + reference_lines(full, pages)
        with open(os.path.join(SAMPLE_DIR, sample_name(path, pages)), "w") as out:
            out.write("\n".join(lines) + "\n")


def sweep(tool, paths):
    totals = {"links": 0, "matched": 0, "differ": 0, "only-ours": 0, "only-reference": 0}
    for path in paths:
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as ref:
            ref.write("\n".join(reference_lines(path)) + "\n")
            ref.flush()
            result = subprocess.run([tool, path, ref.name], capture_output=True, text=True)
        out = result.stdout.strip().splitlines()
        summary = out[-1] if out else "no output (exit %d) %s" % (result.returncode, result.stderr.strip())
        for line in out[:-1]:
            print("  " + line)
        print("%s: %s" % (path, summary))
        words = summary.split("|")[0].split()
        for key, value in zip(words[::2], words[1::2]):
            if key in totals:
                totals[key] += int(value)
    print("total: " + " ".join("%s %d" % kv for kv in totals.items()))
    return 0 if totals["links"] == totals["matched"] else 1


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--write-sample":
        write_sample()
        return 0
    if len(sys.argv) < 2:
        print(__doc__ if __doc__ else "usage: compare-links.py CORVANE-LINKS [FILE.pdf ...]")
        return 2
    return sweep(sys.argv[1], sys.argv[2:] or documentation_pdfs())


if __name__ == "__main__":
    sys.exit(main())
