#!/usr/bin/python3
"""Renders the PostScript device's output of vector pages and compares it with the raster device's rendering.

Each file is written by corvane-ps at every language level (1, 1sep, 2, 2sep, 3, 3sep) with the paper matched
to each page, rendered by the PostScript renderer (ps-render) and compared page by page with corvane-render's
rendering of the same page at 100 dpi through compare-render.py --reference.

How the PostScript is rendered, and why:
- At 400 dpi without anti-aliasing, then reduced to 100 dpi by averaging 4 x 4 pixels (--render-dpi 400, the
  default). The renderer moves pattern cells to whole device pixels and draws them without anti-aliasing, and
  it blends the shared edges of abutting fills (subdivided shadings) with what lies below; at 100 dpi both
  show as differences of a pixel or as light seams that are the renderer's, not the output's. With
  --render-dpi 100 the pages are rendered at 100 dpi directly (with anti-aliasing except for shadings). The
  renderer's moving of cells shows at any resolution where a cell's step is no whole number of pixels (the
  20-point cells of tests/data/raster/tiling at 400 dpi, for one); at multiples of 72 dpi it does not.
- With plain CMYK conversion (-dUseFastColor), not through the renderer's ICC profiles.
- Files whose colours are CMYK (CMYK_FIXTURES) are rendered as CMYK and turned into RGB with the raster
  device's own CMYK model (the 16 corners of tests/data/raster/cmyk_to_rgb.py), and compared with
  corvane-render's CMYK rendering; level 1, which turns CMYK into gray by its own formula, is not compared
  for them.
Level-1 and separable output of RGB files are compared in gray: level 1 paints only gray, and separable
colour comes back through CMYK.

    ps-render-sweep.py --build build/release [--ps-render PATH] [--levels 1,2sep] [--render-dpi N] [--json]
                       [--ps-options "--preload --hex"] [--form] [--cmyk] [--pages F-L] [--mutool] [--threshold P]
                       [FILE.pdf ...]

--ps-options passes options to corvane-ps (rasterisation, preloading, the image data encodings). --form writes
each page as a PostScript form and renders it through a wrapper that runs it with execform on paper of the
page's size. --cmyk treats the given files as CMYK fixtures. Every %%BeginData count of the output is checked
against the bytes that follow it up to %%EndData; a wrong count fails the file.

Without files it takes the vector fixtures of tests/data/raster (render, shadings, tiling) and the fixtures of
tests/data/postscript. A page fails when its outlier share passes 0.5 % (1 % for the shading fixtures); the
exit status is 1 when any page fails or a render does not run, else 0.
"""

import argparse
import ast
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def raster_cmyk_corners():
    """The raster device's CMYK corners as tests/data/raster/cmyk_to_rgb.py states them; read, not imported, since
    running that script writes its table."""
    path = os.path.join(ROOT, 'tests', 'data', 'raster', 'cmyk_to_rgb.py')
    with open(path) as f:
        tree = ast.parse(f.read())
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(t, 'id', None) == 'CORNERS' for t in node.targets):
            return ast.literal_eval(node.value)
    raise RuntimeError(f'no CORNERS in {path}')


CORNERS = raster_cmyk_corners()

LEVELS = ['1', '1sep', '2', '2sep', '3', '3sep']
DPI = 100
RENDER_DPI = 400
CMYK_FIXTURES = {'cmyk-swatches.pdf', 'hostile.pdf'}


def default_files():
    files = []
    for folder in ('render', 'shadings', 'tiling'):
        files += sorted(glob.glob(os.path.join(ROOT, 'tests', 'data', 'raster', folder, '*.pdf')))
    files += sorted(glob.glob(os.path.join(ROOT, 'tests', 'data', 'postscript', '*.pdf')))
    return files


def default_ps_render():
    # Beside the project, or beside the folder of its work trees.
    for candidate in (os.environ.get('CORVANE_PS_RENDER'),
                      os.path.join(ROOT, '..', 'shared', 'tools', 'ps-render'),
                      os.path.join(ROOT, '..', '..', 'shared', 'tools', 'ps-render')):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f'{" ".join(command)}: exit {result.returncode}: {result.stderr.strip()[-400:]}')
    return result


def read_pam_cmyk(path):
    """The pixels of a PAM file of CMYK tuples, as an array of height x width x 4 bytes."""
    with open(path, 'rb') as f:
        data = f.read()
    header_end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
    fields = {}
    for line in data[:header_end].decode('ascii').splitlines():
        parts = line.split()
        if len(parts) >= 2:
            fields[parts[0]] = parts[1]
    width, height = int(fields['WIDTH']), int(fields['HEIGHT'])
    return numpy.frombuffer(data, dtype=numpy.uint8, count=width * height * 4,
                            offset=header_end).reshape(height, width, 4)


def cmyk_to_rgb(cmyk):
    """The raster device's CMYK model: multilinear interpolation over the corners of the CMYK cube."""
    v = cmyk.astype(numpy.float64) / 255
    rgb = numpy.zeros(v.shape[:2] + (3,))
    for corner, color in CORNERS.items():
        weight = numpy.ones(v.shape[:2])
        for ch, bit in enumerate(corner):
            weight *= v[..., ch] if bit else 1 - v[..., ch]
        rgb += weight[..., None] * numpy.array(color)
    return numpy.clip(rgb * 255 + 0.5, 0, 255).astype(numpy.uint8)


def render_ps(args, ps, pattern, cmyk, shading):
    """The PostScript's pages as RGB images at the renderer's resolution, in page order."""
    options = ['-dUseFastColor']
    if args.render_dpi != DPI or shading:
        options.append('-dGraphicsAlphaBits=1')
    if cmyk:
        out = pattern + '.pam'
        run([args.ps_render, ps, out, str(args.render_dpi)] + options + ['-sDEVICE=pamcmyk32'])
    else:
        out = pattern + '.png'
        run([args.ps_render, ps, out, str(args.render_dpi)] + options)
    pages = []
    number = 1
    while os.path.exists(out % number):
        if cmyk:
            image = Image.fromarray(cmyk_to_rgb(read_pam_cmyk(out % number)), 'RGB')
        else:
            image = Image.open(out % number).convert('RGB')
        pages.append(image)
        number += 1
    return pages


def compare(ours, reference, threshold):
    result = subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'compare-render.py'), ours,
                             '--reference', reference, '--json', '--threshold', str(threshold)],
                            capture_output=True, text=True)
    if result.returncode == 2:
        raise RuntimeError(result.stderr.strip())
    return json.loads(result.stdout)['pages'][0]


def data_count_errors(ps):
    """The %%BeginData sections whose count is not the number of bytes up to their %%EndData."""
    with open(ps, 'rb') as f:
        data = f.read()
    errors = []
    for m in re.finditer(rb'%%BeginData: (\d+) (?:Hex|Binary) Bytes\n', data):
        end = data.find(b'%%EndData\n', m.end())
        if end < 0 or end - m.end() != int(m.group(1)):
            errors.append(f'%%BeginData at {m.start()}: {int(m.group(1))} stated, '
                          f'{end - m.end() if end >= 0 else "no %%EndData"} found')
    return errors


def write_form_wrapper(pdf, level, args, folder, stem, page_sizes):
    """The pages as forms, each run with execform on a page of its own size, in one file."""
    out = os.path.join(folder, f'{stem}-{level}-forms.ps')
    parts = ['%!PS\n']
    for number, (width, height) in enumerate(page_sizes, start=args.first):
        form = os.path.join(folder, f'{stem}-{level}-form-{number}.ps')
        run([args.ps, '--level', level, '--form', '-f', str(number), '-l', str(number)] + args.ps_options +
            [pdf, form])
        with open(form, 'rb') as f:
            body = f.read().decode('latin-1')
        # The form defines the resource Foo, which each page replaces.
        parts.append(f'<< /PageSize [{width} {height}] >> setpagedevice\n{body}\n'
                     '/Foo /Form findresource execform\nshowpage\n')
    with open(out, 'w', encoding='latin-1') as f:
        f.write(''.join(parts))
    return out


def sweep_file(pdf, args, folder):
    shading = os.sep + 'shadings' + os.sep in pdf
    cmyk = os.path.basename(pdf) in CMYK_FIXTURES or args.cmyk
    threshold = args.threshold if args.threshold is not None else 1.0 if shading else 0.5
    stem = os.path.splitext(os.path.basename(pdf))[0]
    refs = os.path.join(folder, f'{stem}-ref-%d.ppm')
    if args.mutool:
        pages = [f'{args.page_range[1]}-{args.page_range[3]}'] if args.page_range else []
        run(['mutool', 'draw', '-q', '-r', str(DPI), '-o', refs, pdf] + pages)
    else:
        run([args.render, '-r', str(DPI), '-o', refs] + (['-m', 'cmyk8'] if cmyk else []) + args.page_range + [pdf])
    references = sorted(glob.glob(os.path.join(folder, f'{stem}-ref-*.ppm')),
                        key=lambda p: int(p.rsplit('-', 1)[1].split('.')[0]))
    rows = []
    for level in args.levels:
        row = {'file': os.path.relpath(pdf, ROOT), 'level': level, 'pages': []}
        if cmyk and level == '1':
            row['skipped'] = 'level 1 turns CMYK into gray by its own formula'
            rows.append(row)
            continue
        ps = os.path.join(folder, f'{stem}-{level}.ps')
        try:
            if args.form:
                sizes = [tuple(round(v * 72 / DPI) for v in Image.open(ref).size) for ref in references]
                ps = write_form_wrapper(pdf, level, args, folder, stem, sizes)
            else:
                run([args.ps, '--level', level] + args.ps_options + args.page_range + [pdf, ps])
            count_errors = data_count_errors(ps)
            if count_errors:
                raise RuntimeError('; '.join(count_errors[:3]))
            pages = render_ps(args, ps, os.path.join(folder, f'{stem}-{level}-%d'), cmyk, shading)
        except RuntimeError as e:
            row['error'] = str(e)
            rows.append(row)
            continue
        gray = not cmyk and (level == '1' or level.endswith('sep'))
        for number, ref in enumerate(references, start=1):
            if number > len(pages):
                row['pages'].append({'page': number, 'error': 'no page rendered'})
                continue
            ours = os.path.join(folder, f'{stem}-{level}-{number}-ours.png')
            reference = ref
            # Averaged down to the reference's size.
            image = pages[number - 1]
            size = Image.open(ref).size
            if image.size != size:
                image = image.resize(size, Image.BOX)
            if gray:
                image = image.convert('L').convert('RGB')
                reference = os.path.join(folder, f'{stem}-ref-{number}-gray.png')
                Image.open(ref).convert('L').convert('RGB').save(reference)
            image.save(ours)
            figures = compare(ours, reference, threshold)
            row['pages'].append({'page': number, 'outlier_percent': figures['outlier_percent'],
                                 'psnr': figures['psnr'], 'failed': figures['outlier_percent'] > threshold})
        rows.append(row)
    return rows


def print_rows(rows):
    for r in rows:
        if 'skipped' in r:
            print(f"{r['file']} level {r['level']}: not compared ({r['skipped']})")
            continue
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
        failed = sum(1 for r in rows for p in r['pages'] if p.get('failed'))
        print(f'{len(shares)} pages compared, {failed} above the threshold, worst {max(shares):.4f} %, '
              f'mean {sum(shares) / len(shares):.4f} %')


def add_tool_arguments(parser):
    """The files and the tools of the sweeps that compare PostScript with the raster device."""
    parser.add_argument('files', nargs='*')
    tools = parser.add_mutually_exclusive_group(required=True)
    tools.add_argument('--build', help='build tree holding tools/corvane-ps and tools/corvane-render')
    tools.add_argument('--tools', help='folder holding corvane-ps and corvane-render')
    parser.add_argument('--ps-render', help='the PostScript renderer (default: $CORVANE_PS_RENDER or '
                        '../shared/tools/ps-render)')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    add_tool_arguments(parser)
    parser.add_argument('--levels', help='the levels to write, e.g. 1,2sep (default all six)')
    parser.add_argument('--render-dpi', type=int, default=RENDER_DPI, help='the resolution the PostScript is '
                        f'rendered at before it is averaged down to 100 dpi (default {RENDER_DPI}; 100 renders '
                        'directly, with anti-aliasing)')
    parser.add_argument('--ps-options', default='', help='options passed to corvane-ps, e.g. "--rasterize needed"')
    parser.add_argument('--form', action='store_true', help='each page as a form run through execform')
    parser.add_argument('--cmyk', action='store_true', help='render and compare the files in CMYK')
    parser.add_argument('--mutool', action='store_true', help='mutool draw makes the references instead of '
                        'corvane-render (it draws enlarged image samples unsmoothed, as PostScript does)')
    parser.add_argument('--pages', help='the pages FIRST-LAST of every file (default all)')
    parser.add_argument('--threshold', type=float, help='the outlier share a page may reach, in per cent')
    parser.add_argument('--json', action='store_true')
    args = parser.parse_args(argv)
    args.ps_options = args.ps_options.split()
    args.first = 1
    args.page_range = []
    if args.pages:
        first, last = (int(v) for v in args.pages.split('-'))
        args.first = first
        args.page_range = ['-f', str(first), '-l', str(last)]
    folder = args.tools or os.path.join(args.build, 'tools')
    args.ps = os.path.join(folder, 'corvane-ps')
    args.render = os.path.join(folder, 'corvane-render')
    args.levels = args.levels.split(',') if args.levels else LEVELS
    if any(level not in LEVELS for level in args.levels):
        print(f'ps-render-sweep: levels are {", ".join(LEVELS)}', file=sys.stderr)
        return 2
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
        print_rows(rows)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
