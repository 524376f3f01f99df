#!/usr/bin/python3
"""The Qt6 frontend's page text on the Debian documentation PDFs (tools/qt6pages/QtPages.cc):

  core      on every page of every documentation PDF, whether Page::text (physical layout and reading order),
            Page::textList (texts, boxes, character boxes, next-word links) and both searches equal the core text
            device's output under the same settings; per document the pages checked and those that differ
  PyMuPDF   on the documents of DOCS, the words of textList against page.get_text("words"): word F1 of the
            multisets after NFKC, and the mean IoU of the boxes of equal words paired by largest IoU
  search    on every tenth page of DOCS, up to ten words of three letters or more and the phrases that run over a
            PyMuPDF line end, searched case-insensitively: each page.search_for rectangle is matched with one of
            ours at IoU >= 0.8 (recall) and each of ours with one of its (precision); and, as PyMuPDF's boxes
            take the font's whole line height where ours take the glyphs', the same with the boxes' horizontal
            extents at IoU >= 0.8 and each box's vertical centre inside the other

Usage: tools/qt6-text-sweep.py [--tool build/release/tools/corvane-qt6-pages] [--jobs 4] [--out FILE]
Runs from the repository root; the figures are committed as tests/data/frontend-qt6/qt6-text-sweep.txt.
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import unicodedata
from concurrent.futures import ThreadPoolExecutor

import fitz

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracles import box_iou as iou, documentation_pdfs  # noqa: E402

DOCS = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/r-doc-pdf/manual/refman.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/octave/octave.pdf",
    "/usr/share/debian-reference/debian-reference.en.pdf",
]


def norm(text):
    return unicodedata.normalize("NFKC", text).strip()


def same_place(a, b):
    """Horizontal extents at IoU >= 0.8 and each vertical centre inside the other box."""
    across = iou((a[0], 0, a[2], 1), (b[0], 0, b[2], 1))
    return across >= 0.8 and b[1] <= (a[1] + a[3]) / 2 <= b[3] and a[1] <= (b[1] + b[3]) / 2 <= a[3]


def run(tool, args):
    return subprocess.run([tool] + args, capture_output=True, check=False).stdout.decode("utf-8", "replace")


def check_core(tool, path):
    pages, bad = 0, []
    for line in run(tool, ["--check", path]).splitlines():
        p = line.split()
        if p[:1] != ["check"]:
            continue
        pages += 1
        flags = p[2:6]
        if flags != ["1", "1", "1", "1"]:
            bad.append(p[1] + ":" + "".join(n for n, f in zip("trls", flags) if f != "1"))
    return path, pages, bad


def our_words(tool, path):
    pages, current = {}, None
    for line in run(tool, ["--words", path]).splitlines():
        if line.startswith("page "):
            current = pages.setdefault(int(line.split()[1]), [])
        elif line.startswith("w ") and current is not None:
            p = line.split(" ", 5)
            current.append((tuple(map(float, p[1:5])), p[5] if len(p) > 5 else ""))
    return pages


def compare_words(ours, theirs):
    """Matched words, our count, their count, IoUs of equal words."""
    a = collections.Counter(norm(t) for _, t in ours if norm(t))
    b = collections.Counter(norm(t) for _, t in theirs if norm(t))
    common = sum((a & b).values())
    ious = []
    by_text = collections.defaultdict(list)
    for box, t in theirs:
        by_text[norm(t)].append(box)
    for box, t in ours:
        cands = by_text.get(norm(t))
        if cands:
            best = max(range(len(cands)), key=lambda i: iou(box, cands[i]))
            ious.append(iou(box, cands.pop(best)))
    return common, sum(a.values()), sum(b.values()), ious


def search_terms(page):
    words = page.get_text("words")
    terms = []
    for w in words:
        t = w[4].strip(".,;:()[]{}'\"")
        if len(t) >= 3 and t.isalpha() and t not in terms and len(terms) < 10:
            terms.append(t)
    lines = collections.defaultdict(list)
    for w in words:
        lines[(w[5], w[6])].append(w)
    for (b, ln), ws in sorted(lines.items()):
        nxt = lines.get((b, ln + 1))
        if nxt and ws[-1][4].isalpha() and nxt[0][4].isalpha() and len(terms) < 14:
            terms.append(ws[-1][4] + " " + nxt[0][4])
    return terms


def compare_search(tool, path, pdf):
    wanted = {}
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for pno in range(0, pdf.page_count, 10):
            for t in search_terms(pdf[pno]):
                wanted[(pno + 1, t)] = [tuple(r) for r in pdf[pno].search_for(t)]
                f.write(f"{pno + 1}\t{t}\n")
        terms_file = f.name
    ours = collections.defaultdict(list)
    for line in run(tool, ["--search", terms_file, path]).splitlines():
        if line.startswith("hit "):
            head, t = line.split("\t", 1)
            p = head.split()
            ours[(int(p[1]), t)].append(tuple(map(float, p[2:6])))
    os.unlink(terms_file)
    c = collections.Counter()
    for key, rects in wanted.items():
        mine = ours.get(key, [])
        c["theirs"] += len(rects)
        c["theirs_iou"] += sum(any(iou(r, m) >= 0.8 for m in mine) for r in rects)
        c["theirs_place"] += sum(any(same_place(r, m) for m in mine) for r in rects)
        c["ours"] += len(mine)
        c["ours_iou"] += sum(any(iou(m, r) >= 0.8 for r in rects) for m in mine)
        c["ours_place"] += sum(any(same_place(m, r) for r in rects) for m in mine)
    return len(wanted), c


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default="build/release/tools/corvane-qt6-pages")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--out")
    ap.add_argument("--parts", default="core,pymupdf", help="core, pymupdf or both, comma-separated")
    args = ap.parse_args()
    parts = args.parts.split(",")
    out = []

    def emit(line):
        out.append(line)
        print(line, flush=True)

    docs = documentation_pdfs() if "core" in parts else []
    total_pages, total_bad = 0, 0
    with ThreadPoolExecutor(args.jobs) as pool:
        for path, pages, bad in pool.map(lambda p: check_core(args.tool, p), docs):
            total_pages += pages
            total_bad += len(bad)
            if bad:
                emit(f"core {path}: {len(bad)} of {pages} pages differ: {' '.join(bad[:10])}")
    if docs:
        emit(f"core: {len(docs)} documents, {total_pages} pages, {total_bad} pages differ from the core text device")

    for path in DOCS if "pymupdf" in parts else []:
        if not os.path.exists(path):
            continue
        pdf = fitz.open(path)
        ours = our_words(args.tool, path)
        common = n_ours = n_theirs = 0
        ious = []
        for pno in range(pdf.page_count):
            theirs = [((w[0], w[1], w[2], w[3]), w[4]) for w in pdf[pno].get_text("words")]
            c, a, b, i = compare_words(ours.get(pno + 1, []), theirs)
            common, n_ours, n_theirs = common + c, n_ours + a, n_theirs + b
            ious += i
        f1 = 2 * common / max(n_ours + n_theirs, 1)
        mean_iou = sum(ious) / max(len(ious), 1)
        terms, c = compare_search(args.tool, path, pdf)

        def share(a, b):
            return f"{c[a]} of {c[b]} ({100 * c[a] / max(c[b], 1):.1f} %)"

        emit(f"{os.path.basename(path)}: {pdf.page_count} pages, word F1 {f1:.4f} ({n_ours} ours, {n_theirs} "
             f"PyMuPDF), mean word-box IoU {mean_iou:.3f}; search {terms} texts: search_for hits matched at IoU >= "
             f"0.8 {share('theirs_iou', 'theirs')}, ours {share('ours_iou', 'ours')}; in the same place "
             f"{share('theirs_place', 'theirs')}, ours {share('ours_place', 'ours')}")
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    sys.exit(main())
