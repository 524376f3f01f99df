#!/usr/bin/python3
"""Converts whole documents to PostScript and compares every page, rendered by a PostScript renderer, with the
raster device's rendering: the documentation PDFs at levels 2 and 3, and the first page of each as EPS.

For each document and level, the pages are converted by corvane-ps (pages that need it rasterised) in chunks of
--chunk pages, each chunk rendered by ps-render and by corvane-render at --dpi, and compared page by page with
the envelope test of compare-render.py (a pixel is an outlier when it leaves the reference's 3 x 3 neighbourhood
by more than 24 in a channel). The EPS of the first page is rendered on a page of its bounding box. It prints,
per document and level, the median, mean and worst outlier shares with the worst pages, writes a heat map
(outliers in red over a faded copy of the PostScript's page) for the --heat worst pages of each into --out, and
with --json the figures of every page. Every converted file must begin each font resource once and list it in
%%DocumentSuppliedResources; --dsc-only checks that for each document converted whole, without rendering. The
exit status is 1 when a page passes --threshold per cent or a chunk fails that check, to convert or to render,
else 0.

    ps-document-sweep.py --build build/release [--out DIR] [--levels 2,3] [--no-eps] [--dpi 100] [--chunk 20]
                         [--jobs 4] [--sample N] [--threshold 1] [--heat 3] [--json FILE] [--dsc-only] [FILE.pdf[:PAGES] ...]

--render-dpi N (a multiple of --dpi) renders the PostScript without anti-aliasing at N dpi and averages it
down, as tools/ps-render-sweep.py does for its fixtures; the default renders at --dpi with anti-aliasing, which
is four to sixteen times faster over a thousand pages and differs only at glyph edges, which the envelope
forgives. --sample N takes N pages spread evenly over each document instead of all of them; FILE.pdf:3,40
takes pages 3 and 40 of that file.
"""

import argparse
import concurrent.futures
import importlib.util
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOCUMENTS = [
    '/usr/share/doc/r-doc-pdf/manual/R-intro.pdf',
    '/usr/share/doc/r-doc-pdf/manual/R-exts.pdf',
    '/usr/share/doc/gnuplot/gnuplot.pdf',
    '/usr/share/doc/asymptote/asymptote.pdf',
    '/usr/share/doc/octave/octave.pdf',
    '/usr/share/debian-reference/debian-reference.en.pdf',
]


def load_module(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(ROOT, 'tools', file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


compare_render = load_module('compare_render', 'compare-render.py')
ps_render_sweep = load_module('ps_render_sweep', 'ps-render-sweep.py')
TOLERANCE = compare_render.DEFAULT_TOLERANCE


def run(command):
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        tail = result.stderr.decode('latin-1').strip()[-300:]
        raise RuntimeError(f'{os.path.basename(command[0])} exit {result.returncode}: {tail}')


def page_count(args, pdf):
    result = subprocess.run(['mutool', 'info', pdf], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith('Pages:'):
            return int(line.split()[1])
    raise RuntimeError(f'no page count for {pdf}')


def render_options(args):
    if args.render_dpi == args.dpi:
        return ['-dUseFastColor']
    return ['-dUseFastColor', '-dGraphicsAlphaBits=1', '-dTextAlphaBits=1']


def compare(ours, ref_path, gray):
    """Outlier share (percent) of our image against the reference, the mask, and the images. Level 1 paints only
    gray and separable colour comes back through CMYK: those levels are compared in gray."""
    reference = compare_render.load_rgb(ref_path)
    if gray:
        ours = ours.convert('L').convert('RGB')
        reference = reference.convert('L').convert('RGB')
    if ours.size != reference.size:
        # The PostScript page is a whole number of points; the reference may be a pixel larger or smaller.
        width, height = min(ours.width, reference.width), min(ours.height, reference.height)
        ours = ours.crop((0, 0, width, height))
        reference = reference.crop((0, 0, width, height))
    mask = compare_render.outlier_mask(ours, reference, TOLERANCE)
    pixels = ours.width * ours.height
    share = 100.0 * mask.histogram()[255] / pixels if pixels else 0.0
    return share, mask, ours


def font_resource_errors(ps):
    """Fonts whose %%BeginResource is not written exactly once, or that %%DocumentSuppliedResources leaves out."""
    with open(ps, 'rb') as f:
        data = f.read()
    begun = {}
    for m in re.finditer(rb'^%%BeginResource: font (\S+)$', data, re.M):
        begun[m.group(1)] = begun.get(m.group(1), 0) + 1
    supplied = set()
    for m in re.finditer(rb'^%%(?:DocumentSuppliedResources:|\+) font (\S+)$', data, re.M):
        supplied.add(m.group(1))
    errors = [f'font {n.decode("latin-1")} begun {c} times' for n, c in begun.items() if c != 1]
    errors += [f'font {n.decode("latin-1")} not supplied' for n in begun if n not in supplied]
    return errors, len(begun)


def dsc_only(args, files):
    """Each document converted whole at each level, its font resources checked; no rendering."""
    failed = False
    with tempfile.TemporaryDirectory(prefix='ps-doc-dsc-') as folder:
        for pdf in files:
            for level in args.levels:
                ps = os.path.join(folder, 'out.ps')
                run([args.ps, '--level', level, '--rasterize', 'needed', pdf, ps])
                errors, fonts = font_resource_errors(ps)
                name = f'{os.path.splitext(os.path.basename(pdf))[0]} level {level}'
                print(f'{name}: {fonts} font resources' + (f', {len(errors)} wrong: {"; ".join(errors[:3])}'
                                                           if errors else ', each begun once and supplied'))
                failed = failed or bool(errors)
    return 1 if failed else 0


def rendered_pages(pattern, count, args):
    pages = []
    for number in range(1, count + 1):
        path = pattern % number
        if not os.path.exists(path):
            pages.append(None)
            continue
        image = compare_render.load_rgb(path)
        if args.render_dpi != args.dpi:
            factor = args.render_dpi // args.dpi
            image = image.resize((image.width // factor, image.height // factor), Image.BOX)
        pages.append(image)
    return pages


def sweep_chunk(job):
    """One chunk of pages of a document at one level (or the EPS of its first page): per-page figures."""
    args, pdf, level, pages, eps = job
    stem = os.path.splitext(os.path.basename(pdf))[0]
    tag = f'{stem}-{level}{"-eps" if eps else ""}-{pages[0]}'
    with tempfile.TemporaryDirectory(prefix='ps-doc-sweep-') as folder:
        rows = []
        try:
            ps = os.path.join(folder, 'out.ps')
            convert = [args.ps, '--level', level, '--rasterize', 'needed']
            if eps:
                convert.append('--eps')
            first, last = pages[0], pages[-1]
            run(convert + ['-f', str(first), '-l', str(last), pdf, ps])
            errors, _ = font_resource_errors(ps)
            if errors:
                raise RuntimeError('; '.join(errors[:3]))
            refs = os.path.join(folder, 'ref-%d.ppm')
            run([args.render, '-r', str(args.dpi), '-f', str(first), '-l', str(last), '-o', refs, pdf])
            out = os.path.join(folder, 'ps-%d.png')
            run([args.ps_render, ps, out, str(args.render_dpi)] + render_options(args) +
                (['-dEPSCrop'] if eps else []))
        except RuntimeError as e:
            return [{'file': pdf, 'level': level, 'eps': eps, 'pages': f'{pages[0]}-{pages[-1]}', 'error': str(e)}]
        images = rendered_pages(out, last - first + 1, args)
        for number in pages:
            row = {'file': pdf, 'level': level, 'eps': eps, 'page': number}
            image = images[number - first]
            ref = refs % number
            if image is None or not os.path.exists(ref):
                row['error'] = 'no page rendered'
            else:
                share, mask, cropped = compare(image, ref, level == '1' or level.endswith('sep'))
                row['outlier_percent'] = share
                # Kept for the heat map of the worst pages; dropped before the figures are printed.
                heat = os.path.join(args.scratch, f'{tag}-p{number}-heat.png')
                if share > 0:
                    compare_render.heat_map(cropped, mask).save(heat)
                    row['heat'] = heat
            rows.append(row)
        return rows


def jobs_for(args, pdf, chosen):
    count = page_count(args, pdf)
    numbers = list(range(1, count + 1))
    if chosen:
        numbers = [n for n in chosen if 1 <= n <= count]
    elif args.sample and args.sample < count:
        step = count / args.sample
        numbers = sorted({min(count, int(i * step) + 1) for i in range(args.sample)})
    jobs = []
    for level in args.levels:
        if args.sample or chosen:
            # Spread pages convert one at a time: a chunk converts a range.
            jobs += [(args, pdf, level, [n], False) for n in numbers]
        else:
            for i in range(0, len(numbers), args.chunk):
                jobs.append((args, pdf, level, numbers[i:i + args.chunk], False))
        if args.eps:
            jobs.append((args, pdf, level, [1], True))
    return jobs


def summarise(rows, args):
    groups = {}
    for r in rows:
        groups.setdefault((r['file'], r['level'], r['eps']), []).append(r)
    failed = False
    os.makedirs(args.out, exist_ok=True)
    lines = []
    for (pdf, level, eps), group in groups.items():
        stem = os.path.splitext(os.path.basename(pdf))[0]
        errors = [r for r in group if 'error' in r]
        shares = sorted((r for r in group if 'outlier_percent' in r), key=lambda r: -r['outlier_percent'])
        name = f'{stem} level {level}' + (' EPS page 1' if eps else '')
        if not shares:
            lines.append(f'{name}: no page compared; {errors[0]["error"] if errors else ""}')
            failed = True
            continue
        values = [r['outlier_percent'] for r in shares]
        above = [r for r in shares if r['outlier_percent'] > args.threshold]
        worst = ', '.join(f"p{r['page']} {r['outlier_percent']:.3f} %" for r in shares[:args.heat])
        lines.append(f'{name}: {len(values)} pages, median {statistics.median(values):.4f} %, mean '
                     f'{statistics.mean(values):.4f} %, worst {worst}; {len(above)} above {args.threshold} %'
                     + (f'; {len(errors)} errors: {errors[0]["error"]}' if errors else ''))
        failed = failed or bool(above) or bool(errors)
        for r in shares[:args.heat]:
            if 'heat' in r:
                target = os.path.join(args.out, f"{stem}-{level}{'-eps' if eps else ''}-p{r['page']}-heat.png")
                os.replace(r['heat'], target)
                r['heat'] = target
    for r in rows:
        if 'heat' in r and not r['heat'].startswith(args.out):
            del r['heat']
    every = [r['outlier_percent'] for r in rows if 'outlier_percent' in r]
    if every:
        lines.append(f'all: {len(every)} pages, median {statistics.median(every):.4f} %, worst {max(every):.4f} %')
    return lines, failed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ps_render_sweep.add_tool_arguments(parser)
    parser.add_argument('--out', default='ps-document-sweep', help='folder for the heat maps')
    parser.add_argument('--levels', default='2,3')
    parser.add_argument('--no-eps', dest='eps', action='store_false', help='leave out the EPS of the first pages')
    parser.add_argument('--dpi', type=int, default=100)
    parser.add_argument('--render-dpi', type=int)
    parser.add_argument('--chunk', type=int, default=20)
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--sample', type=int, help='pages spread over each document instead of all')
    parser.add_argument('--threshold', type=float, default=1.0)
    parser.add_argument('--heat', type=int, default=3, help='heat maps of the worst pages of each document')
    parser.add_argument('--json', help='write every page\'s figures to this file')
    parser.add_argument('--dsc-only', action='store_true', help='convert each document whole and check only that '
                        'every font resource is begun once and supplied')
    args = parser.parse_args(argv)
    args.render_dpi = args.render_dpi or args.dpi
    if args.render_dpi % args.dpi:
        print('ps-document-sweep: --render-dpi must be a multiple of --dpi', file=sys.stderr)
        return 2
    folder = args.tools or os.path.join(args.build, 'tools')
    args.ps = os.path.join(folder, 'corvane-ps')
    args.render = os.path.join(folder, 'corvane-render')
    args.levels = args.levels.split(',')
    # FILE.pdf:3,40 takes only those pages of the file.
    chosen = {}
    files = []
    for f in args.files or DOCUMENTS:
        path, _, pages = f.partition('.pdf:')
        path = path + '.pdf' if pages else f
        if os.path.exists(path):
            files.append(path)
            chosen[path] = [int(p) for p in pages.split(',')] if pages else []
    if args.dsc_only:
        return dsc_only(args, files)
    args.ps_render = args.ps_render or ps_render_sweep.default_ps_render()
    if not args.ps_render or not os.path.exists(args.ps_render):
        print('ps-document-sweep: no PostScript renderer', file=sys.stderr)
        return 2
    args.out = os.path.abspath(args.out)
    rows = []
    with tempfile.TemporaryDirectory(prefix='ps-doc-heat-') as scratch:
        args.scratch = scratch
        jobs = [job for pdf in files for job in jobs_for(args, pdf, chosen[pdf])]
        with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
            for result in pool.map(sweep_chunk, jobs):
                rows += result
        lines, failed = summarise(rows, args)
    print('\n'.join(lines))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(rows, f, indent=1)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
