#!/usr/bin/python3
"""The Qt6 frontend's Page::links (tools/qt6pages/QtPages.cc --links) against PyMuPDF's page.get_links() on
documents with many links: each PyMuPDF link is paired with one of ours on the same page whose normalised area
lies within a point on every side; of the pairs, the kinds that agree (PyMuPDF's go-to, remote go-to, URI and
launch; its named-destination kind is our resolved go-to; it reports a remote go-to to a named destination as a
launch of "FILE#NAME" and a URI without a scheme as a launch of it, which count as our remote go-to and URI), the target pages, the destination tops within a point
(go-to links whose target page PyMuPDF gives) and the URIs and files. Prints one line per document.

Usage: tools/qt6-links-sweep.py [--tool build/release/tools/corvane-qt6-pages] [--out FILE] [PDF...]
The figures are committed as tests/data/frontend-qt6/qt6-links-sweep.txt.
"""
import argparse
import collections
import os
import subprocess
import sys

import fitz

DOCS = [
    "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf",
    "/usr/share/doc/r-doc-pdf/manual/refman.pdf",
]

KINDS = {fitz.LINK_GOTO: "goto", fitz.LINK_GOTOR: "gotor", fitz.LINK_URI: "uri", fitz.LINK_LAUNCH: "launch",
         fitz.LINK_NAMED: "goto"}


def ours_of(tool, path):
    pages = collections.defaultdict(list)
    out = subprocess.run([tool, "--links", path], capture_output=True, check=False).stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        p = line.split(" ", 9)
        if p[0] == "link" and len(p) == 10:
            pages[int(p[1])].append({"kind": p[2], "area": tuple(map(float, p[3:7])), "target": int(p[7]),
                                     "top": float(p[8]), "what": p[9]})
    return pages


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default="build/release/tools/corvane-qt6-pages")
    ap.add_argument("--out")
    ap.add_argument("docs", nargs="*")
    args = ap.parse_args()
    lines = []
    for path in args.docs or DOCS:
        if not os.path.exists(path):
            continue
        ours = ours_of(args.tool, path)
        doc = fitz.open(path)
        c = collections.Counter()
        bad = []
        for page in doc:
            w, h = page.rect.width, page.rect.height
            mine = list(ours.get(page.number + 1, []))
            c["ours"] += len(mine)
            for link in page.get_links():
                c["theirs"] += 1
                r = link["from"]
                area = (r.x0 / w, r.y0 / h, r.x1 / w, r.y1 / h)
                match = next((m for m in mine if all(abs(a - b) * s <= 1 for a, b, s in
                                                      zip(m["area"], area, (w, h, w, h)))), None)
                if not match:
                    if len(bad) < 5:
                        bad.append(f"p{page.number + 1} unmatched {KINDS.get(link['kind'], link['kind'])}")
                    continue
                mine.remove(match)
                c["matched"] += 1
                kind = KINDS.get(link["kind"])
                what = link.get("uri") or link.get("file")
                if link["kind"] == fitz.LINK_LAUNCH and match["kind"] in ("gotor", "uri"):
                    kind = match["kind"]
                    what = what.split("#", 1)[0] if match["kind"] == "gotor" else what
                if kind == match["kind"]:
                    c["kind"] += 1
                elif len(bad) < 5:
                    bad.append(f"p{page.number + 1} kind {kind} vs {match['kind']}")
                if link["kind"] in (fitz.LINK_GOTO, fitz.LINK_GOTOR) and "page" in link:
                    c["paged"] += 1
                    c["page"] += link["page"] + 1 == match["target"]
                    if link["kind"] == fitz.LINK_GOTO and "to" in link and match["top"] >= 0:
                        c["topped"] += 1
                        c["top"] += abs(link["to"].y - match["top"]) <= 1
                if what:
                    c["named"] += 1
                    c["what"] += what == match["what"]
        lines.append(f"{os.path.basename(path)}: {doc.page_count} pages, {c['theirs']} PyMuPDF links, {c['ours']} ours; "
                     f"{c['matched']} paired by area, kinds agree {c['kind']}, target pages {c['page']} of "
                     f"{c['paged']}, tops within a point {c['top']} of {c['topped']}, URIs and files {c['what']} of "
                     f"{c['named']}" + (f"; e.g. {'; '.join(bad)}" if bad else ""))
        print(lines[-1], flush=True)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
