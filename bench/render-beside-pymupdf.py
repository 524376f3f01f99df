#!/usr/bin/env python3
"""Pages of the Debian documentation PDFs rendered by the raster device and by PyMuPDF's get_pixmap, in the same
run, taking turns page by page, each warm (the file open, its first page rendered once before timing).

Our device runs in the render harness (corvane-render --serve), which answers each page number with its own
wall-clock milliseconds for the page (display and bitmap, no image writing); PyMuPDF renders the same page at the
same resolution in RGB without alpha in this process, timed the same way. Every STEP-th page of each file is
taken (the first included), REPEAT times in turn, and each page's best time per renderer is kept.

    bench/render-beside-pymupdf.py [--tool T] [--dpi 72,150,300] [--step 12] [--repeat 3]

Prints, per resolution, the median and 90th percentile of the per-page ratio ours / PyMuPDF and of the
milliseconds per page of each, over all pages and by file.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

import fitz

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def percentile(values, p):
    values = sorted(values)
    k = (len(values) - 1) * p
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


class Ours:
    def __init__(self, tool, path, dpi):
        self.proc = subprocess.Popen([tool, '--serve', '-r', str(dpi), path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def render(self, page):
        self.proc.stdin.write(f'{page}\n')
        self.proc.stdin.flush()
        return float(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def theirs(doc, page, dpi):
    start = time.perf_counter()
    doc[page - 1].get_pixmap(dpi=dpi, alpha=False)
    return (time.perf_counter() - start) * 1000


def documentation_files():
    out = subprocess.run(['find', '/usr/share/doc', '-name', '*.pdf'], capture_output=True, text=True).stdout
    return sorted(out.split())


def bench(tool, path, dpi, step, repeat):
    doc = fitz.open(path)
    pages = list(range(1, doc.page_count + 1, step))
    ours = Ours(tool, path, dpi)
    ours.render(1)
    theirs(doc, 1, dpi)
    best = {p: [float('inf'), float('inf')] for p in pages}
    for _ in range(repeat):
        for p in pages:
            a = ours.render(p)
            b = theirs(doc, p, dpi)
            if a >= 0:
                best[p][0] = min(best[p][0], a)
            best[p][1] = min(best[p][1], b)
    ours.close()
    return [(path, p, a, b) for p, (a, b) in best.items() if a != float('inf') and b > 0]


def report(label, rows):
    ratios = [a / b for _, _, a, b in rows]
    ms_ours = [a for _, _, a, _ in rows]
    ms_theirs = [b for _, _, _, b in rows]
    print(f'{label:<28} {len(rows):4d} pages  ratio median {statistics.median(ratios):.2f} p90 '
          f'{percentile(ratios, 0.9):.2f}  ms/page ours {statistics.median(ms_ours):7.2f} (p90 '
          f'{percentile(ms_ours, 0.9):7.2f})  PyMuPDF {statistics.median(ms_theirs):7.2f} (p90 '
          f'{percentile(ms_theirs, 0.9):7.2f})')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--tool', default=os.path.join(ROOT, 'build', 'release', 'tools', 'corvane-render'))
    parser.add_argument('--dpi', default='72,150,300')
    parser.add_argument('--step', type=int, default=12)
    parser.add_argument('--repeat', type=int, default=3)
    args = parser.parse_args()
    files = documentation_files()
    if not files:
        print('no PDF files under /usr/share/doc', file=sys.stderr)
        return 2
    for dpi in [int(d) for d in args.dpi.split(',')]:
        rows = []
        for path in files:
            rows += bench(args.tool, path, dpi, args.step, args.repeat)
        print(f'--- {dpi} dpi')
        report('all', rows)
        for path in files:
            mine = [r for r in rows if r[0] == path]
            if mine:
                report(os.path.basename(path), mine)
    return 0


if __name__ == '__main__':
    sys.exit(main())
