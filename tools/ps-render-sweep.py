#!/usr/bin/python3
"""Renders the PostScript device's output of vector pages and compares it with the raster device's rendering.

Each file is written by corvane-ps at every language level (1, 1sep, 2, 2sep, 3, 3sep) with the paper matched
to each page, rendered at 100 dpi by the PostScript renderer (ps-render, with plain CMYK conversion and without
anti-aliasing for shadings, see RENDER_OPTIONS), and compared page by page with
corvane-render's rendering of the same page through compare-render.py --reference. Level-1 and separable
output are compared in gray: level 1 paints only gray, and separable colour comes back through CMYK.

    ps-render-sweep.py --build build/release [--ps-render PATH] [--json] [FILE.pdf ...]

Without files it takes the vector fixtures of tests/data/raster (render, shadings, tiling) and the pattern
fixtures of tests/data/postscript. A page fails when its outlier share passes 0.5 % (1 % for the shading
fixtures); the exit status is 1 when any page fails or a render does not run, else 0.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = ['1', '1sep', '2', '2sep', '3', '3sep']
DPI = 100
# Plain CMYK conversion, as the raster device does it.
RENDER_OPTIONS = ['-dUseFastColor']
# Shadings are rows of abutting fills, whose shared edges an anti-aliasing renderer blends with what lies below:
# light seams that are the renderer's, not the output's. They are rendered without anti-aliasing; everything
# else with it, like the raster device's rendering.
SHADING_OPTIONS = RENDER_OPTIONS + ['-dGraphicsAlphaBits=1']


def default_files():
    files = []
    for folder in ('render', 'shadings', 'tiling'):
        files += sorted(glob.glob(os.path.join(ROOT, 'tests', 'data', 'raster', folder, '*.pdf')))
    files += sorted(glob.glob(os.path.join(ROOT, 'tests', 'data', 'postscript', '*.pdf')))
    return files


def default_ps_render():
    for candidate in (os.environ.get('CORVANE_PS_RENDER'),
                      os.path.join(ROOT, '..', 'shared', 'tools', 'ps-render')):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f'{" ".join(command)}: exit {result.returncode}: {result.stderr.strip()[-400:]}')
    return result


def to_gray(path, out):
    Image.open(path).convert('L').convert('RGB').save(out)
    return out


def compare(ours, reference, threshold):
    result = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'compare-render.py'), ours,
                             '--reference', reference, '--json', '--threshold', str(threshold)],
                            capture_output=True, text=True)
    if result.returncode == 2:
        raise RuntimeError(result.stderr.strip())
    return json.loads(result.stdout)['pages'][0]


def sweep_file(pdf, args, folder):
    shading = os.sep + 'shadings' + os.sep in pdf
    threshold = 1.0 if shading else 0.5
    stem = os.path.splitext(os.path.basename(pdf))[0]
    refs = os.path.join(folder, f'{stem}-ref-%d.ppm')
    run([args.render, '-r', str(DPI), '-o', refs, pdf])
    pages = sorted(glob.glob(os.path.join(folder, f'{stem}-ref-*.ppm')),
                   key=lambda p: int(p.rsplit('-', 1)[1].split('.')[0]))
    rows = []
    for level in LEVELS:
        ps = os.path.join(folder, f'{stem}-{level}.ps')
        out = os.path.join(folder, f'{stem}-{level}-%d.png')
        row = {'file': os.path.relpath(pdf, ROOT), 'level': level, 'pages': []}
        try:
            run([args.ps, '--level', level, pdf, ps])
            run([args.ps_render, ps, out, str(DPI)] + (SHADING_OPTIONS if shading else RENDER_OPTIONS))
        except RuntimeError as e:
            row['error'] = str(e)
            rows.append(row)
            continue
        for number, ref in enumerate(pages, start=1):
            ours = out % number
            if not os.path.exists(ours):
                row['pages'].append({'page': number, 'error': 'no page rendered'})
                continue
            reference = ref
            if level == '1' or level.endswith('sep'):
                ours = to_gray(ours, ours.replace('.png', '-gray.png'))
                reference = to_gray(ref, ref.replace('.ppm', f'-{level}-gray.png'))
            figures = compare(ours, reference, threshold)
            row['pages'].append({'page': number, 'outlier_percent': figures['outlier_percent'],
                                 'psnr': figures['psnr'], 'failed': figures['outlier_percent'] > threshold})
        rows.append(row)
    return rows


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('files', nargs='*')
    parser.add_argument('--build', required=True, help='build tree holding tools/corvane-ps and corvane-render')
    parser.add_argument('--ps-render', help='the PostScript renderer (default: $CORVANE_PS_RENDER or '
                        '../shared/tools/ps-render)')
    parser.add_argument('--json', action='store_true')
    args = parser.parse_args(argv)
    args.ps = os.path.join(args.build, 'tools', 'corvane-ps')
    args.render = os.path.join(args.build, 'tools', 'corvane-render')
    args.ps_render = args.ps_render or default_ps_render()
    if not args.ps_render:
        print('ps-render-sweep: no PostScript renderer', file=sys.stderr)
        return 2
    files = args.files or default_files()
    rows = []
    with tempfile.TemporaryDirectory(prefix='ps-sweep-') as folder:
        for pdf in files:
            rows += sweep_file(os.path.abspath(pdf), args, folder)
    failed = any('error' in r or any(p.get('failed') or 'error' in p for p in r['pages']) for r in rows)
    if args.json:
        print(json.dumps(rows, indent=1))
    else:
        for r in rows:
            if 'error' in r:
                print(f"{r['file']} level {r['level']}: ERROR {r['error']}")
                continue
            for p in r['pages']:
                if 'error' in p:
                    print(f"{r['file']} level {r['level']} page {p['page']}: ERROR {p['error']}")
                    continue
                psnr = 'inf' if p['psnr'] is None else f"{p['psnr']:.2f}"
                mark = '  FAIL' if p['failed'] else ''
                print(f"{r['file']} level {r['level']} page {p['page']}: {p['outlier_percent']:.4f} % outliers, "
                      f"PSNR {psnr} dB{mark}")
        shares = [p['outlier_percent'] for r in rows for p in r['pages'] if 'outlier_percent' in p]
        if shares:
            print(f'{len(shares)} pages, worst {max(shares):.4f} %, mean {sum(shares) / len(shares):.4f} %')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
