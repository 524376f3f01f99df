#!/usr/bin/python3
"""Compares our renderings of PDF pages with a reference renderer's.

Pixels never match another renderer exactly (anti-aliasing, glyph rasterisers and image resamplers differ), so
the comparison forgives edges and catches real faults: each pixel of ours is checked against the 3 x 3
neighbourhood of the reference pixel at the same place, and is an outlier when it lies below that
neighbourhood's minimum or above its maximum by more than the tolerance (24) in any channel.

    compare-render.py --pdf FILE --dpi 150 [--pages 1,3-5] [--rotate 90] ours-1.ppm ours-3.ppm ...
    compare-render.py --reference ref-1.ppm [ref-2.ppm ...] ours-1.ppm [ours-2.ppm ...]

With --pdf the reference pages are rendered here with `mutool draw -r DPI -c rgb -F pnm`, one per image of ours
(pages 1, 2, ... unless --pages names them), turned by --rotate degrees on top of their own rotation. Both sides
are read as RGB (PNM or PNG; alpha is flattened onto white) and cropped to their common size, since sizes may
differ by a pixel from rounding.

Per page it prints the outlier share and the PSNR, worst page first, and writes a heat map (outliers in red
over a faded copy of our page) for every page whose share is above --threshold (percent). --json prints the
figures as JSON instead, for tests and benchmarks. The exit status is 1 when a page is above the threshold,
2 when an image cannot be read or rendered.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageFilter

DEFAULT_TOLERANCE = 24
DEFAULT_THRESHOLD = 0.1  # percent of the page's pixels


class CompareError(Exception):
    pass


def parse_pages(text):
    """'1,3-5' -> [1, 3, 4, 5]."""
    pages = []
    for part in text.split(','):
        part = part.strip()
        if not part:
            continue
        first, sep, last = part.partition('-')
        try:
            lo = int(first)
            hi = int(last) if sep else lo
        except ValueError:
            raise CompareError(f'bad page range "{part}"')
        if lo < 1 or hi < lo:
            raise CompareError(f'bad page range "{part}"')
        pages.extend(range(lo, hi + 1))
    return pages


def load_rgb(path):
    try:
        with Image.open(path) as image:
            image.load()
            if image.mode in ('RGBA', 'LA', 'PA') or (image.mode == 'P' and 'transparency' in image.info):
                rgba = image.convert('RGBA')
                white = Image.new('RGBA', rgba.size, (255, 255, 255, 255))
                return Image.alpha_composite(white, rgba).convert('RGB')
            return image.convert('RGB')
    except (OSError, ValueError) as e:
        raise CompareError(f'cannot read {path}: {e}')


def render_reference(pdf, pages, dpi, folder, rotate=0):
    """The pages rendered by mutool into `folder`; their paths in page order."""
    pattern = os.path.join(folder, 'ref-%d.pnm')
    command = ['mutool', 'draw', '-q', '-r', '%g' % dpi, '-R', '%d' % rotate, '-c', 'rgb', '-F', 'pnm', '-o',
               pattern, pdf, ','.join(str(p) for p in pages)]
    try:
        result = subprocess.run(command, capture_output=True, text=True)
    except OSError as e:
        raise CompareError(f'cannot run mutool: {e}')
    if result.returncode != 0:
        raise CompareError(f'mutool draw failed: {result.stderr.strip()}')
    paths = [pattern % p for p in pages]
    for path in paths:
        if not os.path.exists(path):
            raise CompareError(f'mutool draw wrote no {path}')
    return paths


def outlier_mask(ours, reference, tolerance):
    """An 'L' image, 255 where our pixel lies outside the reference's 3 x 3 envelope by more than tolerance."""
    low = reference.filter(ImageFilter.MinFilter(3))
    high = reference.filter(ImageFilter.MaxFilter(3))
    below = ImageChops.subtract(low, ours)  # how far under the minimum, 0 when not
    above = ImageChops.subtract(ours, high)  # how far over the maximum
    worst = ImageChops.lighter(below, above)
    r, g, b = worst.split()
    worst_channel = ImageChops.lighter(ImageChops.lighter(r, g), b)
    return worst_channel.point(lambda v: 255 if v > tolerance else 0)


def psnr(ours, reference):
    """Peak signal-to-noise ratio in dB over all channels; None for identical images."""
    histogram = ImageChops.difference(ours, reference).histogram()  # 256 entries per channel
    squared = sum(count * (i % 256) ** 2 for i, count in enumerate(histogram))
    samples = ours.width * ours.height * 3
    if squared == 0:
        return None
    return 10 * math.log10(255 ** 2 * samples / squared)


def heat_map(ours, mask):
    """Our page faded towards white, outliers painted red."""
    faded = Image.blend(ours.convert('L').convert('RGB'), Image.new('RGB', ours.size, (255, 255, 255)), 0.7)
    faded.paste((255, 0, 0), mask=mask)
    return faded


def heat_map_path(ours_path, folder):
    stem = os.path.splitext(os.path.basename(ours_path))[0]
    return os.path.join(folder or os.path.dirname(os.path.abspath(ours_path)), stem + '-heat.png')


def compare_page(page, ours_path, reference_path, args):
    ours = load_rgb(ours_path)
    reference = load_rgb(reference_path)
    width, height = min(ours.width, reference.width), min(ours.height, reference.height)
    if abs(ours.width - reference.width) > 1 or abs(ours.height - reference.height) > 1:
        print(f'warning: page {page}: sizes differ by more than a pixel: ours {ours.width} x {ours.height}, '
              f'reference {reference.width} x {reference.height}', file=sys.stderr)
    ours_crop = ours.crop((0, 0, width, height))
    reference_crop = reference.crop((0, 0, width, height))
    pixels = width * height
    mask = outlier_mask(ours_crop, reference_crop, args.tolerance)
    outliers = mask.histogram()[255] if pixels else 0
    percent = 100.0 * outliers / pixels if pixels else 0.0
    result = {
        'page': page,
        'ours': ours_path,
        'reference': reference_path,
        'ours_size': [ours.width, ours.height],
        'reference_size': [reference.width, reference.height],
        'pixels': pixels,
        'outliers': outliers,
        'outlier_percent': percent,
        'psnr': psnr(ours_crop, reference_crop) if pixels else None,
        'above_threshold': percent > args.threshold,
        'heat_map': None,
    }
    if result['above_threshold']:
        path = heat_map_path(ours_path, args.heat_map_dir)
        heat_map(ours_crop, mask).save(path)
        result['heat_map'] = path
    return result


def print_text(results):
    for r in sorted(results, key=lambda r: -r['outlier_percent']):
        psnr_text = 'inf' if r['psnr'] is None else f"{r['psnr']:.2f}"
        line = (f"page {r['page']}: {r['outlier_percent']:.4f} % outliers ({r['outliers']} of {r['pixels']}), "
                f"PSNR {psnr_text} dB")
        if r['heat_map']:
            line += f", heat map {r['heat_map']}"
        print(line)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('ours', nargs='+', help='our renderings, PNM or PNG, one per page')
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument('--pdf', help='render the reference pages of this file with mutool draw')
    source.add_argument('--reference', nargs='+', metavar='IMAGE', help='reference images, one per page of ours')
    parser.add_argument('--pages', help='pages of --pdf for the images of ours, e.g. 1,3-5 (default 1, 2, ...)')
    parser.add_argument('--dpi', type=float, default=72, help='resolution of the reference renderings')
    parser.add_argument('--rotate', type=int, default=0, choices=(0, 90, 180, 270),
                        help='extra clockwise rotation of the reference renderings (default 0)')
    parser.add_argument('--threshold', type=float, default=DEFAULT_THRESHOLD,
                        help='outlier share in percent above which a page gets a heat map (default 0.1)')
    parser.add_argument('--tolerance', type=int, default=DEFAULT_TOLERANCE,
                        help='how far outside the envelope a channel may lie (default 24)')
    parser.add_argument('--heat-map-dir', help='folder of the heat maps (default: beside our images)')
    parser.add_argument('--json', action='store_true', help='print the figures as JSON')
    args = parser.parse_args(argv)

    try:
        if args.pages is not None and not args.pdf:
            raise CompareError('--pages needs --pdf')
        pages = parse_pages(args.pages) if args.pages is not None else list(range(1, len(args.ours) + 1))
        if len(pages) != len(args.ours):
            raise CompareError(f'{len(args.ours)} images of ours for {len(pages)} pages')
        if args.heat_map_dir:
            os.makedirs(args.heat_map_dir, exist_ok=True)
        with tempfile.TemporaryDirectory(prefix='compare-render-') as folder:
            if args.pdf:
                references = render_reference(args.pdf, pages, args.dpi, folder, args.rotate)
            else:
                references = args.reference
                if len(references) != len(args.ours):
                    raise CompareError(f'{len(args.ours)} images of ours for {len(references)} reference images')
            results = [compare_page(page, ours, ref, args) for page, ours, ref in zip(pages, args.ours, references)]
            if args.pdf:
                for r in results:
                    r['reference'] = None  # rendered into a folder that is gone now
    except CompareError as e:
        print(f'compare-render: {e}', file=sys.stderr)
        return 2

    if args.json:
        summary = {
            'dpi': args.dpi,
            'tolerance': args.tolerance,
            'threshold_percent': args.threshold,
            'pages': results,
            'worst_page': max(results, key=lambda r: r['outlier_percent'])['page'],
        }
        print(json.dumps(summary, indent=1))
    else:
        print_text(results)
    return 1 if any(r['above_threshold'] for r in results) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
