#!/usr/bin/python3
"""The pre-scan and bounding-box devices over every page of the Debian documentation PDFs and the test fixtures,
against what independent readers found on the same pages (committed under tests/data/interpreter):

  pre-scan      every page flagged for transparency must reach a resource with an opacity other than 1, a blend
                mode other than Normal, a soft mask or a soft-masked image (transparency-resources.txt, pikepdf);
                pages that reach one but are not flagged are listed with the reason
  bounding box  with text off, our box of paths and images against the union of PyMuPDF's path and image boxes
                (bboxlog-boxes.txt): within half the widest line width plus 1 point on each side on pages that
                clip only to the page; the differences on the other pages and with text on are summarised

Usage: tools/prescan-bbox-sweep.py [--scan build/release/tools/corvane-scan] [--list N]
Runs from the repository root; prints the figures and the pages that differ.
"""
import argparse
import os
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
ORACLES = os.path.join(DATA, "interpreter")


def path_of(name):
    return name if name.startswith("/") else os.path.join(DATA, name)


def read_bbox_oracle():
    """{file: {page: (paths box, text box, shadings box, rotate)}}; a box is None or (x1, y1, x2, y2)."""
    files = {}
    current = None
    with open(os.path.join(ORACLES, "bboxlog-boxes.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.split()
            if fields[0] == "file":
                current = files.setdefault(fields[1], {})
                continue
            values = [float(v) for v in fields[1:]]
            box = lambda at: tuple(values[at + 1:at + 5]) if values[at] else None
            current[int(fields[0])] = (box(0), box(5), box(10), int(values[15]))
    return files


def read_transparency_oracle():
    """{(file, page): (reach, used)}, each a list of texts."""
    pages = {}
    with open(os.path.join(ORACLES, "transparency-resources.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            name, page, reach, used = line.split()
            split = lambda field: [] if field.endswith("=-") else field.split("=", 1)[1].split(";")
            pages[(name, int(page))] = (split(reach), split(used))
    return pages


def scan(tool, name, level):
    """{page: fields} from corvane-scan."""
    run = subprocess.run([tool, "--level", str(level), path_of(name)], capture_output=True, text=True)
    pages = {}
    for line in run.stdout.splitlines():
        f = line.split()
        page = int(f[0])
        pages[page] = {
            "flags": [int(v) for v in f[2:7]],
            "paths": tuple(float(v) for v in f[9:13]) if f[8] == "1" else None,
            "all": tuple(float(v) for v in f[15:19]) if f[14] == "1" else None,
            "halfwidth": float(f[20]),
            "clipped": f[22] == "1",
        }
    return pages


def join(a, b):
    if a is None or b is None:
        return a or b
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def side_difference(ours, theirs):
    """The largest difference of the four sides, or None when only one side has a box."""
    if ours is None and theirs is None:
        return 0.0
    if ours is None or theirs is None:
        return None
    return max(abs(a - b) for a, b in zip(ours, theirs))


def describe(rows):
    """Figures of (difference, file, page) rows, and the worst pages."""
    if not rows:
        return "none"
    worst = sorted(rows, reverse=True)[:5]
    values = sorted(v for v, _, _ in rows)
    q = lambda p: values[min(len(values) - 1, int(p * len(values)))]
    return (f"n {len(values)}, median {q(0.5):.2f}, 90% {q(0.9):.2f}, 99% {q(0.99):.2f}, max {values[-1]:.2f}; "
            "worst: " + ", ".join(f"{n.split('/')[-1]} p{p} {v:.1f}" for v, n, p in worst))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scan", default="build/release/tools/corvane-scan")
    parser.add_argument("--list", type=int, default=15, help="pages listed per kind of difference")
    args = parser.parse_args()

    boxes = read_bbox_oracle()
    transparency = read_transparency_oracle()
    names = [n for n in boxes if os.path.exists(path_of(n))]
    with ThreadPoolExecutor(6) as pool:
        level3 = dict(zip(names, pool.map(lambda n: scan(args.scan, n, 4), names)))
        level1 = dict(zip(names, pool.map(lambda n: scan(args.scan, n, 0), names)))

    # ---- pre-scan
    pages = sum(len(p) for p in level3.values())
    counts = [0] * 5
    flagged_ok, flagged_bad, unused, unexplained = [], [], [], []
    for name in names:
        for page, r in level3[name].items():
            counts = [c + v for c, v in zip(counts, r["flags"])]
            reach, used = transparency.get((name, page), ([], []))
            if r["flags"][2]:
                (flagged_ok if reach else flagged_bad).append((name, page))
            elif reach and not used:
                unused.append((name, page, reach))
            elif reach:
                unexplained.append((name, page, used))
    level1_pattern = [(n, p) for n in names for p, r in level1[n].items() if r["flags"][4]]
    print(f"pre-scan: {pages} pages in {len(names)} files; black and white {counts[0]}, gray {counts[1]}, "
          f"transparency {counts[2]}, simple drawing {counts[3]}; level-1 pattern images at level 1: "
          f"{len(level1_pattern)}")
    print(f"  flagged for transparency: {len(flagged_ok) + len(flagged_bad)}, of which reach transparency "
          f"{len(flagged_ok)}, reach none {len(flagged_bad)}")
    for name, page in flagged_bad[:args.list]:
        print(f"    flagged without transparency: {name} page {page}")
    print(f"  reach transparency, not flagged: {len(unused) + len(unexplained)}, of which never use it "
          f"{len(unused)}, use it {len(unexplained)}")
    for name, page, reach in unused[:args.list]:
        print(f"    never used: {name} page {page}: {';'.join(reach)[:150]}")
    for name, page, used in unexplained[:args.list]:
        print(f"    used, not flagged: {name} page {page}: {';'.join(used)[:150]}")
    for name, page in level1_pattern[:args.list]:
        print(f"    level-1 pattern image: {name} page {page}")

    # ---- bounding box
    within, shaded, outside, clipped_diffs, text_diffs, rotated = [], [], [], [], [], 0
    for name in names:
        for page, r in level3[name].items():
            theirs_paths, theirs_text, theirs_shades, rotate = boxes[name].get(page, (None, None, None, 0))
            if rotate % 360:
                rotated += 1
                continue
            tolerance = r["halfwidth"] + 1
            d = side_difference(r["paths"], theirs_paths)
            # The interpreter subdivides shadings into fills, which the device counts as paths.
            ds = side_difference(r["paths"], join(theirs_paths, theirs_shades))
            t = side_difference(r["all"], join(theirs_text, theirs_shades))
            text_diffs.append((t if t is not None else float("inf"), name, page))
            if r["clipped"]:
                clipped_diffs.append((ds if ds is not None else float("inf"), name, page))
            elif d is not None and d <= tolerance:
                within.append((name, page))
            elif theirs_shades and ds is not None and ds <= tolerance:
                shaded.append((name, page))
            else:
                outside.append((name, page, d, r["paths"], theirs_paths, r["halfwidth"]))
    print(f"bounding box, text off, pages clipping only to the page: {len(within) + len(shaded) + len(outside)}, "
          f"within half the line width plus 1 point {len(within)}, within once PyMuPDF's shadings are added "
          f"{len(shaded)}, outside {len(outside)} (rotated pages left out: {rotated})")
    for name, page in shaded[:args.list]:
        print(f"    shadings: {name} page {page}")
    for name, page, d, ours, theirs, hw in outside[:args.list]:
        print(f"    outside: {name} page {page}: ours {ours} PyMuPDF {theirs} (half width {hw})")
    print(f"  pages with a clip smaller than the page (PyMuPDF's shadings joined), largest side difference: "
          f"{describe(clipped_diffs)}")
    print(f"  text on (PyMuPDF's glyph boxes and shadings joined), all pages, largest side difference: "
          f"{describe(text_diffs)}")
    return 1 if flagged_bad or outside else 0


if __name__ == "__main__":
    sys.exit(main())
