#!/usr/bin/python3
"""Search on sample pages of the documentation PDFs against PyMuPDF's page.search_for(text, quads=True), both
case-insensitive: every distinct word of each page, and the two-word phrases that run over a line end (the last
word of a PyMuPDF line with the first word of the next line of its block). Our hits are walked with startAtLast and
matches over line ends; a text agrees when the centre of every PyMuPDF quad lies in one of our match or continuation
boxes and every box of ours holds the centre of one of its quads. Prints per document the share of texts that agree
and lists some that do not.

Usage: tools/text-search-sweep.py [--text build/release/tools/corvane-text] [--pages N] [--out FILE]
Runs from the repository root; the figures are committed as tests/data/text/text-search-sweep.txt.
"""
import argparse
import subprocess
import sys
import tempfile
import unicodedata

import fitz

DOCS = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
]


def terms_of(page):
    words = page.get_text("words")
    terms = set()
    for w in words:
        t = w[4].strip(".,;:()[]{}'\"")
        if t and all(unicodedata.category(c)[0] in "LN" for c in t):
            terms.add(t)
    by_line = {}
    for w in words:
        by_line.setdefault((w[5], w[6]), []).append(w)
    phrases = set()
    for (b, l), ws in by_line.items():
        nxt = by_line.get((b, l + 1))
        if nxt:
            a, c = ws[-1][4], nxt[0][4]
            if a.isalpha() and c.isalpha():
                phrases.add(a + " " + c)
    return sorted(terms), sorted(phrases)


def inside(pt, box, tol=0.5):
    return box[0] - tol <= pt[0] <= box[2] + tol and box[1] - tol <= pt[1] <= box[3] + tol


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--text", default="build/release/tools/corvane-text")
    ap.add_argument("--pages", type=int, default=5)
    ap.add_argument("--out")
    args = ap.parse_args()
    out_lines = []
    for doc in DOCS:
        pdf = fitz.open(doc)
        agree = total = 0
        bad = []
        for pno in range(min(args.pages, pdf.page_count)):
            page = pdf[pno]
            words, phrases = terms_of(page)
            texts = words + phrases
            if not texts:
                continue
            with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
                f.write("\n".join(texts) + "\n")
                name = f.name
            res = subprocess.run([args.text, "--find", name, "--first", str(pno + 1), "--last", str(pno + 1), doc],
                                 capture_output=True, check=True).stdout.decode()
            boxes = {}
            for line in res.splitlines():
                if not line.startswith("f "):
                    continue
                p = line.split()
                i = int(p[1])
                boxes.setdefault(i, []).append(tuple(map(float, p[2:6])))
                if len(p) > 6:
                    boxes[i].append(tuple(map(float, p[7:11])))
            for i, t in enumerate(texts):
                quads = page.search_for(t, quads=True)
                centres = [((q.ul.x + q.lr.x) / 2, (q.ul.y + q.lr.y) / 2) for q in quads]
                ours = boxes.get(i, [])
                ok = all(any(inside(c, b) for b in ours) for c in centres) and \
                    all(any(inside(c, b) for c in centres) for b in ours)
                total += 1
                agree += ok
                if not ok and len(bad) < 8:
                    bad.append(f"p{pno + 1} {t!r} ({len(centres)} quads, {len(ours)} boxes)")
        name = doc.rsplit("/", 1)[1]
        out_lines.append(f"{name}: pages 1-{min(args.pages, pdf.page_count)}, {agree} of {total} texts agree "
                         f"({100 * agree / max(total, 1):.1f} %)" + (f"; e.g. {'; '.join(bad)}" if bad else ""))
        print(out_lines[-1], flush=True)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(out_lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
