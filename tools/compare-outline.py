#!/usr/bin/python3
# The outlines of the Debian documentation PDFs beside PyMuPDF's get_toc(simple=False), read and after edits.
#
#   compare-outline.py CORVANE-OUTLINE [FILE.pdf ...]   the sweep: every documentation PDF (or the files given):
#                                                       the tree read, then the edits below saved incrementally;
#                                                       one line of figures per file and a total
#   compare-outline.py --write-sample                   rewrites the reference lists of the test sample under
#                                                       tests/data/document/outline/ (the ctest compares with them)
#
# The reportlab fixture is swept too. Read: level, title, target page and (for items with children) the open state of every item must equal PyMuPDF's.
# Edited: after the edits, saved with writeForceIncremental, PyMuPDF's get_toc of the saved file must equal the
# tree corvane-outline prints after editing, `qpdf --check` must be clean, and the Count of every item pikepdf
# reads in the saved file must equal the one the library's objects held. Run with the system Python.
import os
import subprocess
import sys
import tempfile

import fitz
import pikepdf

from oracles import documentation_pdfs

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SAMPLE_DIR = os.path.join(ROOT, "tests", "data", "document", "outline")
# The test sample: the reportlab fixture (made by tests/data/document/make_outline.py) and two manuals. Paths
# below tests/ are relative to the repository.
FIXTURE = "tests/data/document/outline-reportlab.pdf"
SAMPLE = [
    FIXTURE,
    "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
]

# Insert at 0, in the middle and past the end, remove the first, a middle and the last item and the only child,
# retitle with non-Latin text, redirect, open and close. Positions refer to the tree as each edit leaves it.
EDITS = [
    "insert::0:1:Anfang \u00e4\u00f6\u00fc",
    "insert::2:2:Middle",
    "insert::100000:3:\u672b\u5c3e",
    "insert:3:0:1:Only child",
    "remove:3:0",
    "remove::1",
    "title:0:\u0417\u0430\u0433\u043e\u043b\u043e\u0432\u043e\u043a \u03b1\u03b2\u03b3",
    "dest:1:2",
    "open:1:1",
    "open:1:0",
    "remove::0",
    "remove::1000000",
]


def escape(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def reference_lines(doc):
    """PyMuPDF's tree as LEVEL, PAGE, OPEN (for items with children) and TITLE."""
    toc = doc.get_toc(simple=False)
    lines = []
    for i, (level, title, page, dest) in enumerate(toc):
        has_kids = i + 1 < len(toc) and toc[i + 1][0] > level
        state = "-"
        if has_kids:
            state = "closed" if dest.get("collapse", False) else "open"
        lines.append("%d\t%d\t%s\t%s" % (level, page if page > 0 else -1, state, escape(title)))
    return lines


def ours(tool, args):
    out = subprocess.run([tool] + args, capture_output=True, text=True)
    rows = []
    for line in out.stdout.splitlines():
        level, page, state, count, title = line.split("\t", 4)
        rows.append(("%s\t%s\t%s\t%s" % (level, page, state, title), count))
    return out.returncode, rows


def pikepdf_counts(path):
    """The Count of every item in tree order, "-" where there is none."""
    counts = []
    with pikepdf.open(path) as pdf:
        root = pdf.Root.get("/Outlines")
        seen = set()

        def walk(first, depth):
            item = first
            while isinstance(item, pikepdf.Dictionary) and item.objgen not in seen and depth < 1000:
                seen.add(item.objgen)
                count = item.get("/Count")
                counts.append(str(int(count)) if count is not None else "-")
                walk(item.get("/First"), depth + 1)
                item = item.get("/Next")

        if isinstance(root, pikepdf.Dictionary):
            walk(root.get("/First"), 0)
    return counts


def qpdf_check(path):
    """(1 when qpdf --check finds anything else, the number of its warnings on removed objects of object
    streams). qpdf warns about every object an update frees that an older object stream still holds, although
    freeing such an object is how an incremental update removes it; those are counted on their own."""
    check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    lines = (check.stdout + check.stderr).splitlines()
    freed = [l for l in lines if l.startswith("WARNING") and l.endswith("has unexpected xref entry type")]
    others = [l for l in lines if (l.startswith("WARNING") or "error" in l.lower()) and l not in freed
              and not l.startswith("No syntax") and "errors that qpdf cannot detect" not in l]
    bad = 1 if others or check.returncode not in (0, 3) or (check.returncode == 3 and not freed) else 0
    return bad, len(freed)


def differences(a, b):
    n = sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))
    return n


def sweep(tool, files):
    """Each file in a process of its own: PyMuPDF 1.21 loses track of its outline objects after many documents."""
    totals = {}
    for path in files:
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", tool, path], capture_output=True,
                             text=True)
        lines = [l for l in out.stdout.splitlines() if l.startswith("total ")]
        for l in out.stdout.splitlines():
            if not l.startswith("total "):
                print(l)
        if not lines:
            print("%-60s failed: %s" % (os.path.basename(path), out.stderr.strip().splitlines()[-1:]))
            totals["failed"] = totals.get("failed", 0) + 1
            continue
        fields = lines[0].split()[1:]
        for key, value in zip(fields[::2], fields[1::2]):
            totals[key] = totals.get(key, 0) + int(value)
    print("total " + " ".join("%s %d" % kv for kv in totals.items()))
    bad = sum(v for k, v in totals.items() if k not in ("files", "items", "freed-objstm"))
    return 0 if bad == 0 else 1


def sweep_files(tool, files):
    totals = {"files": 0, "items": 0, "read-differ": 0, "edited-differ": 0, "qpdf-bad": 0, "freed-objstm": 0, "count-differ": 0}
    for path in files:
        doc = fitz.open(path)
        reference = reference_lines(doc)
        status, rows = ours(tool, [path])
        read = differences([r for r, _ in rows], reference)
        with tempfile.TemporaryDirectory() as tmp:
            saved = os.path.join(tmp, "edited.pdf")
            status, edited = ours(tool, [path, saved] + (EDITS if reference else EDITS[:1] + ["replace"]))
            after = reference_lines(fitz.open(saved)) if os.path.exists(saved) else []
            edited_diff = differences([r for r, _ in edited], after) + (1 if status else 0)
            qpdf_bad, freed = qpdf_check(saved)
            count_diff = differences([c for _, c in edited], pikepdf_counts(saved))
            # The whole tree replaced, on the edited file.
            saved2 = os.path.join(tmp, "replaced.pdf")
            status2, replaced = ours(tool, [saved, saved2, "replace"])
            after2 = reference_lines(fitz.open(saved2)) if os.path.exists(saved2) else []
            edited_diff += differences([r for r, _ in replaced], after2) + (1 if status2 else 0)
            bad2, freed2 = qpdf_check(saved2)
            qpdf_bad += bad2
            freed += freed2
            count_diff += differences([c for _, c in replaced], pikepdf_counts(saved2))
        print("%-60s items %5d read-differ %d edited-differ %d qpdf-bad %d freed-objstm %d count-differ %d" %
              (os.path.basename(path), len(reference), read, edited_diff, qpdf_bad, freed, count_diff))
        totals["files"] += 1
        totals["items"] += len(reference)
        totals["read-differ"] += read
        totals["edited-differ"] += edited_diff
        totals["qpdf-bad"] += qpdf_bad
        totals["freed-objstm"] += freed
        totals["count-differ"] += count_diff
    print("total " + " ".join("%s %d" % kv for kv in totals.items()))
    return 0 if totals["read-differ"] + totals["edited-differ"] + totals["qpdf-bad"] + totals["count-differ"] == 0 else 1


def write_sample():
    os.makedirs(SAMPLE_DIR, exist_ok=True)
    for path in SAMPLE:
        full = os.path.join(ROOT, path)
        if not os.path.exists(full):
            continue
        name = os.path.splitext(os.path.basename(path))[0] + ".txt"
        lines = ["# file " + path] + reference_lines(fitz.open(full))
        with open(os.path.join(SAMPLE_DIR, name), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--write-sample":
        write_sample()
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        return sweep_files(sys.argv[2], [sys.argv[3]])
    if len(sys.argv) < 2:
        print(__doc__ or "usage: compare-outline.py CORVANE-OUTLINE [FILE.pdf ...]", file=sys.stderr)
        return 2
    files = sys.argv[2:] or [os.path.join(ROOT, FIXTURE)] + documentation_pdfs()
    return sweep(sys.argv[1], files)


if __name__ == "__main__":
    sys.exit(main())
