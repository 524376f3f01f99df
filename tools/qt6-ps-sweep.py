#!/usr/bin/python3
"""Converts the first page of documents through the Qt6 frontend's PostScript converter, as PostScript and as EPS,
checks the structure comments of each output and compares its rendering with the frontend's raster rendering.

For each file, corvane-qt6-convert writes page 1 with the converter's defaults (level 2, the paper following
the page, pages rasterised where they need it) and, with --eps, as EPS, and renders the same page through
Page::renderToImage at --dpi. The output's DSC structure is checked (first line, %%Pages against the %%Page
ordinals, balanced Begin/End pairs, every (atend) value given in the trailer, the EPS bounding box, lines of at
most 255 bytes outside data sections, each font resource begun once and supplied), ps-render renders it at --dpi
(an EPS file on a page of its bounding box) and the envelope test of compare-render.py compares it with the
raster page. It prints one row per output, worst first, writes a heat map (outliers in red over a faded copy of
the PostScript's page) for every output above --threshold per cent into --out, and exits with 1 when an output
breaks the structure, fails to convert or render, or passes the threshold.

    qt6-ps-sweep.py --build build/release [--ps-render PATH] [--dpi 72] [--threshold 2] [--out DIR] [FILE.pdf ...]

Without files it takes the documentation PDFs of tools/ps-document-sweep.py and the PDF fixtures of
tests/data/raster but its faults folder, whose files break things on purpose (calculator functions that fail on
every sample, which a PostScript interpreter stops at; a DeviceN shading that the two sides turn into RGB by
different CMYK models).
"""

import argparse
import glob
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# Its comparison, font-resource check and documents, and through it compare-render.py and ps-render-sweep.py.
_spec = importlib.util.spec_from_file_location('ps_document_sweep', os.path.join(ROOT, 'tools', 'ps-document-sweep.py'))
ps_document_sweep = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ps_document_sweep)
compare_render = ps_document_sweep.compare_render

PAIRS = [('BeginProlog', 'EndProlog'), ('BeginSetup', 'EndSetup'), ('BeginPageSetup', 'EndPageSetup'),
         ('BeginResource', 'EndResource'), ('BeginDocument', 'EndDocument'), ('BeginFont', 'EndFont')]


def dsc_errors(data, eps):
    """What the output breaks of the structure conventions; empty when it keeps them."""
    errors = []
    lines = data.split(b'\n')
    first = b'%!PS-Adobe-3.0 EPSF-3.0' if eps else b'%!PS-Adobe-3.0'
    if lines[0].rstrip(b'\r') != first:
        errors.append(f'first line {lines[0][:40]!r}')
    try:
        end_comments = lines.index(b'%%EndComments')
    except ValueError:
        return errors + ['no %%EndComments']
    header = {}
    for line in lines[1:end_comments]:
        m = re.match(rb'%%(\w+):\s*(.*)', line)
        if m:
            header.setdefault(m.group(1), m.group(2))
    trailer = {}
    if b'%%Trailer' not in lines:
        errors.append('no %%Trailer')
    else:
        for line in lines[lines.index(b'%%Trailer'):]:
            m = re.match(rb'%%(\w+):\s*(.*)', line)
            if m:
                trailer[m.group(1)] = m.group(2)
    for key, value in header.items():
        if value == b'(atend)' and key not in trailer:
            errors.append(f'{key.decode()} (atend) not given in the trailer')
    pages = header.get(b'Pages', b'(atend)')
    pages = trailer.get(b'Pages', pages) if pages == b'(atend)' else pages
    ordinals = [int(m.group(1)) for line in lines if (m := re.match(rb'%%Page: \S+ (\d+)$', line))]
    if eps:
        # One page without page comments, placed by its box.
        box = trailer.get(b'BoundingBox', header.get(b'BoundingBox', b''))
        if not re.fullmatch(rb'-?\d+ -?\d+ -?\d+ -?\d+', box):
            errors.append(f'EPS bounding box {box!r}')
        if ordinals or data.count(b'showpage\n') > 1:
            errors.append('EPS of more than one page')
    elif ordinals != list(range(1, len(ordinals) + 1)) or pages != str(len(ordinals)).encode():
        errors.append(f'%%Pages {pages!r} against ordinals {ordinals}')
    depth = {begin: 0 for begin, _ in PAIRS}
    in_data = False
    for number, line in enumerate(lines, 1):
        if line.startswith(b'%%BeginData') or line.startswith(b'%%BeginBinary'):
            in_data = True
        elif line.startswith(b'%%EndData') or line.startswith(b'%%EndBinary'):
            in_data = False
        elif not in_data and len(line) > 255:
            errors.append(f'line {number} of {len(line)} bytes')
        for begin, end in PAIRS:
            if line.startswith(b'%%' + begin.encode()):
                depth[begin] += 1
            elif line.startswith(b'%%' + end.encode()):
                depth[begin] -= 1
                if depth[begin] < 0:
                    errors.append(f'%%{end} without %%{begin} at line {number}')
                    depth[begin] = 0
    errors += [f'%%{begin} not ended' for begin, d in depth.items() if d]
    if lines[-1] != b'' or lines[-2] != b'%%EOF':
        errors.append('does not end with %%EOF')
    return errors


def default_files():
    files = [f for f in ps_document_sweep.DOCUMENTS if os.path.exists(f)]
    fixtures = glob.glob(os.path.join(ROOT, 'tests', 'data', 'raster', '**', '*.pdf'), recursive=True)
    return files + sorted(f for f in fixtures if os.sep + 'faults' + os.sep not in f)


def sweep_one(args, pdf, eps, folder):
    stem = os.path.splitext(os.path.basename(pdf))[0] + ('-eps' if eps else '')
    ps = os.path.join(folder, stem + '.ps')
    ours = os.path.join(folder, stem + '.png')
    ref = os.path.join(folder, stem + '-ps.png')
    row = {'name': stem, 'errors': []}
    convert = [args.convert] + (['--eps'] if eps else []) + [pdf, '1', ps, ours, str(args.dpi)]
    result = subprocess.run(convert, capture_output=True)
    if result.returncode != 0:
        row['errors'].append('conversion: ' + result.stderr.decode('latin-1').strip()[-200:])
        return row
    with open(ps, 'rb') as f:
        data = f.read()
    row['errors'] += dsc_errors(data, eps)
    row['errors'] += ps_document_sweep.font_resource_errors(ps)[0]
    render = [args.ps_render, ps, ref, str(args.dpi), '-dUseFastColor'] + (['-dEPSCrop'] if eps else [])
    result = subprocess.run(render, capture_output=True)
    if result.returncode != 0 or not os.path.exists(ref):
        row['errors'].append('ps-render: ' + result.stderr.decode('latin-1').strip()[-200:])
        return row
    share, mask, ours_image = ps_document_sweep.compare(compare_render.load_rgb(ours), ref, False)
    row['share'] = share
    if share > args.threshold:
        os.makedirs(args.out, exist_ok=True)
        target = os.path.join(args.out, stem + '-heat.png')
        compare_render.heat_map(ours_image, mask).save(target)
        row['heat'] = target
    return row


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'release'))
    parser.add_argument('--ps-render', default=ps_document_sweep.ps_render_sweep.default_ps_render())
    parser.add_argument('--dpi', type=int, default=72)
    parser.add_argument('--threshold', type=float, default=2.0, help='outlier share in per cent')
    parser.add_argument('--out', default='qt6-ps-sweep', help='folder of the heat maps')
    parser.add_argument('files', nargs='*')
    args = parser.parse_args(argv)
    args.convert = os.path.join(args.build, 'tools', 'corvane-qt6-convert')
    # The harness renders through QGuiApplication, which needs a platform even without a screen.
    os.environ.setdefault('QT_QPA_PLATFORM', 'offscreen')
    rows = []
    with tempfile.TemporaryDirectory(prefix='qt6-ps-sweep-') as folder:
        for pdf in args.files or default_files():
            for eps in (False, True):
                rows.append(sweep_one(args, pdf, eps, folder))
    failed = False
    for row in sorted(rows, key=lambda r: (not r['errors'], -r.get('share', 0))):
        share = f"{row['share']:.3f} % outliers" if 'share' in row else 'not compared'
        extra = ('  ' + '; '.join(row['errors'][:3])) if row['errors'] else ''
        heat = f"  heat map {row['heat']}" if 'heat' in row else ''
        print(f"{row['name']}: {share}{extra}{heat}")
        failed = failed or bool(row['errors']) or row.get('share', 0) > args.threshold
    compared = [r['share'] for r in rows if 'share' in r]
    if compared:
        print(f'{len(rows)} outputs, {len(compared)} compared, worst {max(compared):.3f} %, '
              f'{sum(1 for r in rows if r["errors"])} with structure or run errors')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
