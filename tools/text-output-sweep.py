#!/usr/bin/python3
"""The text device's reading-order plain text on the Debian documentation PDFs against PyMuPDF's page.get_text()
on the same pages:

  words        per document the F1 of the multisets of white-space separated words after NFKC, ours with hyphens
               kept (hyphen mode 2) against get_text() without dehyphenation, and ours joined at hyphens (mode 0)
               against get_text() with PyMuPDF's dehyphenate flag
  order        per page the difflib ratio of the two word sequences (modes 2 against plain get_text()): the median
               per document and the pages under 0.8

  --sample F P writes PyMuPDF's get_text() of pages 1 to P of F, each page ended by a form feed and a line feed,
               for the ctest sample (tests/data/text/R-intro-plain.txt)

Usage: tools/text-output-sweep.py [--text build/release/tools/corvane-text] [--out FILE] [--pages N]
                                  [--sample FILE PAGES]
Runs from the repository root; prints the figures (committed as tests/data/text/text-output-sweep.txt).
"""
import argparse
import difflib
import statistics
import subprocess
import sys
import unicodedata
from collections import Counter

import fitz

DOCS = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
    "/usr/share/doc/r-doc-pdf/manual/refman.pdf",
    "/usr/share/debian-reference/debian-reference.en.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/octave/octave.pdf",
]


def words(text):
    return unicodedata.normalize("NFKC", text).split()


def ours(tool, doc, mode, last):
    cmd = [tool, "--plain", str(mode), doc] + (["--last", str(last)] if last else [])
    out = subprocess.run(cmd, capture_output=True, check=True).stdout.decode("utf-8", "replace")
    pages = []
    for chunk in out.split("\f\n"):
        if chunk.startswith("page "):
            pages.append(chunk.split("\n", 1)[1] if "\n" in chunk else "")
    return pages


def f1(a, b):
    ca, cb = Counter(a), Counter(b)
    common = sum((ca & cb).values())
    if not ca and not cb:
        return 1.0
    p = common / max(sum(ca.values()), 1)
    r = common / max(sum(cb.values()), 1)
    return 2 * p * r / (p + r) if p + r else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--text", default="build/release/tools/corvane-text")
    ap.add_argument("--out")
    ap.add_argument("--pages", type=int, default=0, help="only the first N pages of each document")
    ap.add_argument("--sample", nargs=2)
    args = ap.parse_args()
    if args.sample:
        pdf = fitz.open(args.sample[0])
        sys.stdout.write("".join(pdf[i].get_text() + "\f\n" for i in range(int(args.sample[1]))))
        return 0
    lines = []
    for doc in DOCS:
        pdf = fitz.open(doc)
        last = min(args.pages, pdf.page_count) if args.pages else pdf.page_count
        kept = ours(args.text, doc, 2, last)
        joined = ours(args.text, doc, 0, last)
        ref, refDehyph = [], []
        for i in range(last):
            page = pdf[i]
            ref.append(page.get_text())
            refDehyph.append(page.get_text(flags=fitz.TEXTFLAGS_TEXT | fitz.TEXT_DEHYPHENATE))
        wk = [w for p in kept for w in words(p)]
        wr = [w for p in ref for w in words(p)]
        wj = [w for p in joined for w in words(p)]
        wd = [w for p in refDehyph for w in words(p)]
        ratios = []
        low = []
        for i, (a, b) in enumerate(zip(kept, ref)):
            r = difflib.SequenceMatcher(None, words(a), words(b), autojunk=False).ratio()
            ratios.append(r)
            if r < 0.8:
                low.append(f"{i + 1}:{r:.2f}")
        name = doc.rsplit("/", 1)[1]
        lines.append(f"{name}: pages {last}, word F1 {f1(wk, wr):.4f}, joined at hyphens F1 {f1(wj, wd):.4f}, "
                     f"order ratio median {statistics.median(ratios) if ratios else 1:.3f}, "
                     f"pages under 0.8: {len(low)}" + (f" ({' '.join(low[:12])}{' ...' if len(low) > 12 else ''})" if low else ""))
        print(lines[-1], flush=True)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
