#!/usr/bin/python3
"""Selection drags over whole columns and paragraphs against PyMuPDF's page.get_text("words", clip=rect).

For every sample page, the paragraphs are PyMuPDF's text blocks of two lines or more and eight words or more
without leader dots that touch no other block (a table of contents line or a boxed listing is no paragraph), and the columns the unions of the blocks that
start in the same slice of the page (the page's width cut into as many slices as the document has columns).
Each rectangle, widened by one point, is dragged from its top-left to its bottom-right corner (style 0) through
the text harness, and the selected words are compared as multisets after NFKC with the words PyMuPDF gives for
the same rectangle: per document the share of drags selecting exactly its words, the mean F1, and the drags
that differ most.

Usage: tools/text-selection-sweep.py [--text build/release/tools/corvane-text] [--pages N] [--out FILE]
Runs from the repository root; the figures are committed as tests/data/text/text-selection-sweep.txt.
"""
import argparse
import collections
import subprocess
import tempfile
import unicodedata

import fitz

# (document, columns)
DOCS = [
    ("/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 1),
    ("/usr/share/doc/r-doc-pdf/manual/R-exts.pdf", 1),
    ("/usr/share/doc/r-doc-pdf/manual/refman.pdf", 1),
    ("/usr/share/doc/gnuplot/gnuplot.pdf", 1),
    ("/usr/share/doc/octave/refcard-a4.pdf", 3),
    ("/usr/share/doc/asymptote/asyRefCard.pdf", 2),
]


def norm(t):
    return unicodedata.normalize("NFKC", t).strip()


def drags_of(page, columns):
    blocks = [b for b in page.get_text("blocks") if b[6] == 0 and b[4].strip()]
    rects = []
    for b in blocks:
        r = fitz.Rect(b[:4])
        alone = not any(o is not b and (r + (-1, -1, 1, 1)).intersects(fitz.Rect(o[:4])) for o in blocks)
        prose = ". . ." not in b[4] and len(b[4].split()) >= 8
        if alone and prose and b[4].strip().count("\n") >= 1:
            rects.append(("paragraph", r))
    width = page.rect.width
    slices = collections.defaultdict(lambda: fitz.Rect())
    for b in blocks:
        k = min(columns - 1, int(b[0] / width * columns))
        slices[k] |= fitz.Rect(b[:4])
    rects += [("column", r) for _, r in sorted(slices.items())]
    out = []
    for kind, r in rects:
        r = fitz.Rect(r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1)
        theirs = [norm(w[4]) for w in page.get_text("words", clip=r)]
        out.append((kind, r, [w for w in theirs if w]))
    return out


def f1(ours, theirs):
    a, b = collections.Counter(ours), collections.Counter(theirs)
    common = sum((a & b).values())
    if not a and not b:
        return 1.0
    if not common:
        return 0.0
    p, r = common / sum(a.values()), common / sum(b.values())
    return 2 * p * r / (p + r)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--text", default="build/release/tools/corvane-text")
    ap.add_argument("--pages", type=int, default=20)
    ap.add_argument("--out")
    args = ap.parse_args()
    lines = []
    for path, columns in DOCS:
        doc = fitz.open(path)
        # Pages spread over the document: its first ones are mostly contents.
        step = max(1, len(doc) // args.pages)
        sample = list(range(0, len(doc), step))[:args.pages]
        last = sample[-1] + 1
        drags = []
        for p in sample:
            for kind, r, theirs in drags_of(doc[p], columns):
                drags.append((p + 1, kind, r, theirs))
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            for p, _, r, _ in drags:
                f.write("%d %.3f %.3f %.3f %.3f\n" % (p, r.x0, r.y0, r.x1, r.y1))
            f.flush()
            res = subprocess.run([args.text, "--select", f.name, "--last", str(last), path],
                                 capture_output=True, text=True, check=True).stdout
        ours = collections.defaultdict(list)
        cur = None
        for line in res.splitlines():
            if line.startswith("s "):
                cur = int(line[2:])
                ours[cur]
            elif line.startswith("w ") and cur is not None:
                w = norm(line[2:])
                if w:
                    ours[cur].extend(w.split())
        summary = {}
        worst = []
        for n, (p, kind, r, theirs) in enumerate(drags):
            theirs_split = [t for w in theirs for t in w.split()]
            score = f1(ours[n], theirs_split)
            s = summary.setdefault(kind, [0, 0, 0.0])
            s[0] += 1
            s[1] += score == 1.0
            s[2] += score
            if score < 1.0:
                worst.append((score, p, kind, r, n))
        name = path.rsplit("/", 1)[1]
        for kind in ("column", "paragraph"):
            if kind in summary:
                total, exact, sumf = summary[kind]
                lines.append("%s %ss on %d pages: %d drags, exact %.1f %%, mean F1 %.4f" %
                             (name, kind, len(sample), total, 100.0 * exact / total, sumf / total))
        worst.sort(key=lambda t: (t[0], t[1], t[4]))
        for score, p, kind, r, n in worst[:5]:
            lines.append("  p%d %s (%.0f %.0f %.0f %.0f) F1 %.3f" % (p, kind, r.x0, r.y0, r.x1, r.y1, score))
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
