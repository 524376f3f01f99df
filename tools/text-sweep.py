#!/usr/bin/python3
"""The text device's words, character boxes and reading order on the Debian documentation PDFs, against PyMuPDF's
on the same pages (both at 72 dpi over the crop box, y axis down):

  words         every word of ours is matched with PyMuPDF's page.get_text("words") word of the largest box IoU;
                a match needs IoU >= 0.5; per document the share of PyMuPDF's words matched with equal text after
                NFKC, and the pages under 90 % with the kind of difference
  characters    on every tenth page, each character of a matched word against PyMuPDF's rawdict character of the
                same text with the largest IoU: the median IoU
  reading order on the reference cards, the words of our lines in reading order against the words of PyMuPDF's
                lines in its order (the content order, which TeX writes column by column): difflib ratio per page,
                pages under 0.9 listed
  --sample F P  writes PyMuPDF's words of pages 1 to P of F in the form tests/data/text/*-words.txt holds, for the
                ctest sample

Usage: tools/text-sweep.py [--text build/release/tools/corvane-text] [--out FILE] [--sample FILE PAGES]
Runs from the repository root; prints the figures (committed as tests/data/text/text-sweep.txt).
"""
import argparse
import difflib
import os
import statistics
import subprocess
import sys
import unicodedata
from collections import defaultdict

import fitz

DOCS = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf",
    "/usr/share/doc/r-doc-pdf/manual/refman.pdf",
    "/usr/share/debian-reference/debian-reference.en.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/octave/octave.pdf",
]
ORDER_DOCS = ["/usr/share/doc/octave/refcard-a4.pdf", "/usr/share/doc/asymptote/asyRefCard.pdf"]


def norm(text):
    return unicodedata.normalize("NFKC", text).strip()


def iou(a, b):
    ix = min(a[2], b[2]) - max(a[0], b[0])
    iy = min(a[3], b[3]) - max(a[1], b[1])
    if ix <= 0 or iy <= 0:
        return 0.0
    inter = ix * iy
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


class Grid:
    """Boxes binned by 32-point cells, for finding the boxes that overlap one box."""

    def __init__(self, items):
        self.cells = defaultdict(list)
        for i, (box, _) in enumerate(items):
            for cx in range(int(box[0] // 32), int(box[2] // 32) + 1):
                for cy in range(int(box[1] // 32), int(box[3] // 32) + 1):
                    self.cells[(cx, cy)].append(i)
        self.items = items

    def near(self, box):
        seen = set()
        for cx in range(int(box[0] // 32), int(box[2] // 32) + 1):
            for cy in range(int(box[1] // 32), int(box[3] // 32) + 1):
                for i in self.cells.get((cx, cy), ()):
                    if i not in seen:
                        seen.add(i)
                        yield i


def run_ours(tool, path, chars=False, lines=False):
    """{page: {"words": [(box, text, [char boxes])], "lines": [text]}}."""
    args = [tool] + (["--chars"] if chars else []) + (["--lines"] if lines else []) + [path]
    out = subprocess.run(args, capture_output=True, check=False).stdout.decode("utf-8", "replace")
    pages = {}
    cur = None
    for line in out.split("\n"):
        if line.startswith("page "):
            cur = pages.setdefault(int(line.split()[1]), {"words": [], "lines": []})
        elif line.startswith("w "):
            f = line.split(" ", 5)
            cur["words"].append(((float(f[1]), float(f[2]), float(f[3]), float(f[4])), f[5] if len(f) > 5 else "", []))
        elif line.startswith("c "):
            f = line.split()
            cur["words"][-1][2].append(tuple(float(v) for v in f[1:5]))
        elif line.startswith("l "):
            cur["lines"].append(line[2:])
    return pages


def compare_words(ours, theirs):
    """(matched with equal text, matched by box, kinds of difference) for one page."""
    grid = Grid(theirs)
    equal = 0
    boxed = 0
    taken = set()
    kinds = defaultdict(int)
    for box, text, _ in ours:
        best, best_iou = None, 0.0
        for i in grid.near(box):
            v = iou(box, theirs[i][0])
            if v > best_iou:
                best, best_iou = i, v
        if best is None or best_iou < 0.5:
            kinds["split, merged or moved"] += 1
            continue
        if best in taken:
            kinds["two of ours on one of theirs"] += 1
            continue
        taken.add(best)
        boxed += 1
        if norm(text) == norm(theirs[best][1]):
            equal += 1
        else:
            kinds["text differs"] += 1
    kinds["theirs unmatched"] = len(theirs) - len(taken)
    return equal, boxed, kinds


def their_chars(page):
    out = []
    for block in page.get_text("rawdict")["blocks"]:
        for line in block.get("lines", ()):
            for span in line["spans"]:
                for ch in span["chars"]:
                    if not ch["c"].isspace():
                        out.append((tuple(ch["bbox"]), ch["c"]))
    return out


def sweep_words(tool, report):
    for path in DOCS:
        if not os.path.exists(path):
            report(f"{os.path.basename(path)}: not installed")
            continue
        ours = run_ours(tool, path, chars=True)
        doc = fitz.open(path)
        total_theirs = total_equal = total_boxed = 0
        char_ious = []
        low = []
        rotated = 0
        for pno in range(doc.page_count):
            page = doc[pno]
            if page.rotation:
                rotated += 1
                continue
            theirs = [((w[0], w[1], w[2], w[3]), w[4]) for w in page.get_text("words")]
            mine = ours.get(pno + 1, {"words": []})["words"]
            equal, boxed, kinds = compare_words(mine, theirs)
            total_theirs += len(theirs)
            total_equal += equal
            total_boxed += boxed
            if theirs and equal < 0.9 * len(theirs):
                worst = max(kinds.items(), key=lambda kv: kv[1])[0] if kinds else "-"
                low.append(f"  page {pno + 1}: {equal}/{len(theirs)} equal, mostly {worst}")
            if pno % 10 == 0:
                chars = their_chars(page)
                cgrid = Grid(chars)
                for _, text, boxes in mine:
                    for ch, box in zip(text, boxes):
                        best = 0.0
                        for i in cgrid.near(box):
                            if chars[i][1] == ch:
                                best = max(best, iou(box, chars[i][0]))
                        if best > 0:
                            char_ious.append(best)
        share = total_equal / total_theirs if total_theirs else 1.0
        report(f"{os.path.basename(path)}: {doc.page_count} pages ({rotated} rotated, skipped), "
               f"{total_theirs} PyMuPDF words, {total_boxed} matched by box ({total_boxed / max(total_theirs, 1):.1%}), "
               f"{total_equal} with equal text ({share:.1%}); character boxes median IoU "
               f"{statistics.median(char_ious) if char_ious else 0:.3f} over {len(char_ious)} characters; "
               f"{len(low)} pages under 90 %")
        for line in low[:40]:
            report(line)
        if len(low) > 40:
            report(f"  ... {len(low) - 40} more")


def sweep_order(tool, report):
    for path in ORDER_DOCS:
        if not os.path.exists(path):
            report(f"{os.path.basename(path)}: not installed")
            continue
        ours = run_ours(tool, path, lines=True)
        doc = fitz.open(path)
        ratios = []
        for pno in range(doc.page_count):
            theirs = []
            for block in doc[pno].get_text("dict")["blocks"]:
                for line in block.get("lines", ()):
                    theirs += "".join(span["text"] for span in line["spans"]).split()
            mine = []
            for line in ours.get(pno + 1, {"lines": []})["lines"]:
                mine += line.split()
            ratio = difflib.SequenceMatcher(None, [norm(w) for w in mine], [norm(w) for w in theirs],
                                            autojunk=False).ratio()
            ratios.append(ratio)
            flag = "  (under 0.9)" if ratio < 0.9 else ""
            report(f"{os.path.basename(path)} page {pno + 1}: order ratio {ratio:.3f}{flag}")


def write_sample(path, pages, out):
    doc = fitz.open(path)
    with open(out, "w") as f:
        f.write(f"# PyMuPDF {fitz.VersionBind} page.get_text('words') of {os.path.basename(path)}, "
                f"pages 1 to {pages}, written by tools/text-sweep.py --sample: page x0 y0 x1 y1 text\n")
        for pno in range(pages):
            for w in doc[pno].get_text("words"):
                f.write(f"{pno + 1} {w[0]:.2f} {w[1]:.2f} {w[2]:.2f} {w[3]:.2f} {w[4]}\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--text", default="build/release/tools/corvane-text")
    ap.add_argument("--out")
    ap.add_argument("--sample", nargs=3, metavar=("FILE", "PAGES", "OUT"))
    args = ap.parse_args()
    if args.sample:
        write_sample(args.sample[0], int(args.sample[1]), args.sample[2])
        return
    out = open(args.out, "w") if args.out else None

    def report(line):
        print(line)
        sys.stdout.flush()
        if out:
            out.write(line + "\n")

    report(f"# tools/text-sweep.py against PyMuPDF {fitz.VersionBind}")
    sweep_words(args.text, report)
    sweep_order(args.text, report)


if __name__ == "__main__":
    main()
