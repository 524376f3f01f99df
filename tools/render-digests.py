#!/usr/bin/env python3
"""The page-digest table of the raster device, and the check against it.

Every page of the committed render fixtures (tests/data/raster) and of the Debian documentation PDFs is rendered
at 72 dpi in every colour mode, and a sample of pages (every SAMPLE-th page of each file, the first included) at
150 and 300 dpi in every colour mode (but one-bit at 300 dpi, whose screen is random), through the render harness's --digest option. The table holds one line per
page: FILE MODE DPI PAGE WIDTHxHEIGHT HASH, FILE relative to the repository for fixtures and absolute for the
Debian files, with a line "# bytes FILE SIZE" before each file's pages: a Debian file of another size (another
package version) is skipped by the check, not failed.

    tools/render-digests.py make  [--tool T] [--jobs N] [--out TABLE]
    tools/render-digests.py check [--tool T] [--jobs N] [--table TABLE] [--only REGEX]

`make` writes the table (tests/data/raster/digests/digests.txt by default); it is made from the device before a
change that must not alter output, and `check` then lists every page whose digest differs, exiting 1 if any does.
The test suite checks a sample of the table (RenderDigestsTest); this script is the full sweep.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_TABLE = os.path.join(ROOT, 'tests', 'data', 'raster', 'digests', 'digests.txt')
MODES = ['mono1', 'mono8', 'rgb8', 'bgr8', 'xbgr8', 'cmyk8', 'devicen8']
SAMPLE = {150: 10, 300: 40}


def fixture_files():
    base = os.path.join(ROOT, 'tests', 'data', 'raster')
    found = []
    for folder, _, names in os.walk(base):
        found += [os.path.relpath(os.path.join(folder, n), ROOT) for n in names if n.endswith('.pdf')]
    return sorted(found)


def debian_files():
    out = subprocess.run(['find', '/usr/share/doc', '-name', '*.pdf'], capture_output=True, text=True).stdout
    return sorted(out.split())


def page_count(path):
    import fitz  # PyMuPDF, only to count pages
    with fitz.open(path) as doc:
        return doc.page_count


def jobs_for(path):
    """(mode, dpi, first, last) runs of one file; sampled resolutions run one page at a time."""
    runs = [(mode, 72, 1, 0) for mode in MODES]
    count = page_count(path if os.path.isabs(path) else os.path.join(ROOT, path))
    for dpi, step in SAMPLE.items():
        # One-bit pages from 300 dpi up are screened with dots placed from a random seed per process.
        modes = [m for m in MODES if m != 'mono1' or dpi < 300]
        for page in range(1, count + 1, step):
            runs += [(mode, dpi, page, page) for mode in modes]
    return runs


def run(tool, path, mode, dpi, first, last):
    full = path if os.path.isabs(path) else os.path.join(ROOT, path)
    cmd = [tool, '--digest', '-m', mode, '-r', str(dpi), '-f', str(first)]
    if last:
        cmd += ['-l', str(last)]
    proc = subprocess.run(cmd + [full], capture_output=True, text=True)
    lines = []
    for line in proc.stdout.splitlines():
        page, size, digest = line.split()
        lines.append(f'{path} {mode} {dpi} {page} {size} {digest}')
    if proc.returncode != 0:
        lines.append(f'{path} {mode} {dpi} {first} failed {proc.returncode}')
    return lines


def sweep(tool, files, jobs):
    results = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {}
        for path in files:
            for job in jobs_for(path):
                futures[pool.submit(run, tool, path, *job)] = (path, job)
        for future, key in futures.items():
            results[key] = future.result()
    return results


def size_of(path):
    return os.path.getsize(path if os.path.isabs(path) else os.path.join(ROOT, path))


def make(args):
    files = fixture_files() + debian_files()
    results = sweep(args.tool, files, args.jobs)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, 'w') as out:
        for path in files:
            out.write(f'# bytes {path} {size_of(path)}\n')
            for job in jobs_for(path):
                for line in results[(path, job)]:
                    out.write(line + '\n')
    return 0


def read_table(table):
    sizes, rows = {}, {}
    for line in open(table):
        parts = line.split()
        if line.startswith('# bytes '):
            sizes[parts[2]] = int(parts[3])
        elif parts:
            rows[tuple(parts[:4])] = ' '.join(parts[4:])
    return sizes, rows


def check(args):
    sizes, rows = read_table(args.table)
    only = re.compile(args.only) if args.only else None
    files = [f for f in sizes if (not only or only.search(f)) and os.path.exists(f if os.path.isabs(f)
                                                                                  else os.path.join(ROOT, f))]
    skipped = [f for f in files if size_of(f) != sizes[f]]
    files = [f for f in files if f not in skipped]
    for f in skipped:
        print(f'skipped (another version): {f}')
    results = sweep(args.tool, files, args.jobs)
    differing = checked = 0
    for lines in results.values():
        for line in lines:
            parts = line.split()
            checked += 1
            want = rows.get(tuple(parts[:4]))
            if want != ' '.join(parts[4:]):
                differing += 1
                print(f'differs: {" ".join(parts[:4])}: {" ".join(parts[4:])}, table {want}')
    print(f'{differing} of {checked} pages differ from the table')
    return 1 if differing else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('action', choices=['make', 'check'])
    parser.add_argument('--tool', default=os.path.join(ROOT, 'build', 'release', 'tools', 'corvane-render'))
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--out', default=DEFAULT_TABLE)
    parser.add_argument('--table', default=DEFAULT_TABLE)
    parser.add_argument('--only', help='check only the files matching this regular expression')
    args = parser.parse_args()
    return make(args) if args.action == 'make' else check(args)


if __name__ == '__main__':
    sys.exit(main())
