#!/usr/bin/python3
"""Sweeps PDF files for pages drawn by stored annotation appearances and compares our rendering of each such page
with mutool draw's (the method of tools/compare-render.py: outliers outside the 3 x 3 envelope by more than 24).

    annot-sweep.py [--print] [--dpi 72] [--render-tool PATH] [--max-pages N] [--json OUT] FILE|DIR ...
    annot-sweep.py --make-corpus DIR [--files 40] [--seed 1]

A page is swept when its annotation list (the library's rules: dictionaries with a /Subtype name and a /Rect of
four entries, less popups with a /Parent) holds an annotation with an appearance that would be drawn: not hidden,
not no-view (with --print: printed). mutool draw renders a copy that pikepdf made without the annotations that
have no appearance (both make appearances of their own for some of them, each in its own way) or that the list
leaves out; with --print the copy also lacks the hidden and non-printing annotations and has no no-view flags,
since mutool draw always draws as for viewing. We render the original file without the annotations that have no
appearance, with --print as for printing.

Per page it reports the outlier share, the PSNR, and the share of pixels that the annotations change in
mutool's rendering (against the same copy without any annotation), so that pages whose annotations draw little
are told apart. The bound is 0.5 % per page, 1 % where an appearance holds an image. The exit status is 1 when
a page is above its bound.

--make-corpus writes a corpus of PyMuPDF and reportlab files with annotations of every kind PyMuPDF writes, at
random places, colours, borders, opacities, flags and page rotations (seeded), to sweep when no real files with
appearances are at hand.
"""

import argparse
import importlib.util
import json
import os
import random
import subprocess
import sys
import tempfile

import pikepdf

HERE = os.path.dirname(os.path.abspath(__file__))
FLAG_HIDDEN, FLAG_PRINT, FLAG_NO_VIEW = 2, 4, 32

spec = importlib.util.spec_from_file_location('compare_render', os.path.join(HERE, 'compare-render.py'))
compare_render = importlib.util.module_from_spec(spec)
spec.loader.exec_module(compare_render)


def listed(annot):
    if not isinstance(annot, pikepdf.Dictionary) or isinstance(annot, pikepdf.Stream):
        return False
    if not isinstance(annot.get('/Subtype'), pikepdf.Name):
        return False
    rect = annot.get('/Rect')
    if not isinstance(rect, pikepdf.Array) or len(rect) != 4:
        return False
    return not (annot.get('/Subtype') == pikepdf.Name.Popup and annot.get('/Parent') is not None)


def flags_of(annot):
    flags = annot.get('/F', 0)
    return flags if isinstance(flags, int) and not isinstance(flags, bool) else 0


def drawn(annot, printing):
    if not listed(annot) or '/AP' not in annot:
        return False
    flags = flags_of(annot)
    if flags & FLAG_HIDDEN:
        return False
    return bool(flags & FLAG_PRINT) if printing else not flags & FLAG_NO_VIEW


def holds_image(obj, seen, depth=0):
    """Whether an appearance stream or its forms draw an image."""
    if depth > 20 or not isinstance(obj, pikepdf.Object):
        return False
    if isinstance(obj, pikepdf.Stream):
        if obj.objgen != (0, 0):
            if obj.objgen in seen:
                return False
            seen.add(obj.objgen)
        if obj.get('/Subtype') == pikepdf.Name.Image:
            return True
        resources = obj.get('/Resources')
        xobjects = resources.get('/XObject') if isinstance(resources, pikepdf.Dictionary) else None
        if isinstance(xobjects, pikepdf.Dictionary):
            return any(holds_image(xobjects[key], seen, depth + 1) for key in xobjects.keys())
        return False
    if isinstance(obj, pikepdf.Dictionary):
        return any(holds_image(obj[key], seen, depth + 1) for key in obj.keys())
    return False


def pages_to_sweep(pdf, printing, max_pages):
    """(page number, whether an appearance holds an image) of the pages with drawn appearances."""
    pages = []
    for number, page in enumerate(pdf.pages, start=1):
        if max_pages and number > max_pages:
            break
        annots = page.obj.get('/Annots')
        if not isinstance(annots, pikepdf.Array):
            continue
        shown = [a for a in annots if drawn(a, printing)]
        if shown:
            pages.append((number, any(holds_image(a.get('/AP'), set()) for a in shown)))
    return pages


def stored_only(path, folder):
    """The file without the annotations that have no appearance, which the library would draw appearances of its
    own for: the copy we render."""
    with pikepdf.open(path) as pdf:
        for page in pdf.pages:
            annots = page.obj.get('/Annots')
            if isinstance(annots, pikepdf.Array):
                page.obj['/Annots'] = pikepdf.Array(
                    [a for a in annots if not isinstance(a, pikepdf.Dictionary) or '/AP' in a])
        out = os.path.join(folder, 'stored.pdf')
        pdf.save(out)
    return out


def reference_copies(path, printing, folder):
    """The copy mutool draws, and the same without annotations."""
    copies = []
    for keep_annots in (True, False):
        with pikepdf.open(path) as pdf:
            for page in pdf.pages:
                annots = page.obj.get('/Annots')
                if not isinstance(annots, pikepdf.Array):
                    continue
                kept = []
                for annot in annots if keep_annots else []:
                    if not listed(annot) or '/AP' not in annot:
                        continue
                    flags = flags_of(annot)
                    if printing:
                        if flags & FLAG_HIDDEN or not flags & FLAG_PRINT:
                            continue
                        annot['/F'] = flags & ~FLAG_NO_VIEW
                    kept.append(annot)
                page.obj['/Annots'] = pikepdf.Array(kept)
            out = os.path.join(folder, 'with.pdf' if keep_annots else 'without.pdf')
            pdf.save(out)
            copies.append(out)
    return copies


def mutool_pages(pdf, pages, dpi, folder, stem):
    pattern = os.path.join(folder, stem + '-%d.pnm')
    subprocess.run(['mutool', 'draw', '-q', '-r', str(dpi), '-c', 'rgb', '-F', 'pnm', '-o', pattern, pdf,
                    ','.join(str(p) for p in pages)], capture_output=True, check=False)
    return [pattern % p for p in pages]


def sweep_file(path, args):
    try:
        with pikepdf.open(path) as pdf:
            pages = pages_to_sweep(pdf, args.print, args.max_pages)
    except pikepdf.PdfError as e:
        print(f'{path}: pikepdf cannot read it: {e}', file=sys.stderr)
        return []
    if not pages:
        return []
    results = []
    options = argparse.Namespace(tolerance=compare_render.DEFAULT_TOLERANCE, threshold=100.0, heat_map_dir=None)
    with tempfile.TemporaryDirectory(prefix='annot-sweep-') as folder:
        with_annots, without_annots = reference_copies(path, args.print, folder)
        stored = stored_only(path, folder)
        numbers = [p for p, _ in pages]
        refs = mutool_pages(with_annots, numbers, args.dpi, folder, 'ref')
        bare = mutool_pages(without_annots, numbers, args.dpi, folder, 'bare')
        for (number, has_image), ref, bare_ref in zip(pages, refs, bare):
            ours = os.path.join(folder, f'ours-{number}.ppm')
            command = [args.render_tool, '-r', str(args.dpi), '-f', str(number), '-l', str(number), '-o',
                       os.path.join(folder, 'ours-%d.ppm'), stored]
            if args.print:
                command.insert(1, '--print')
            subprocess.run(command, capture_output=True, check=False)
            if not os.path.exists(ours) or not os.path.exists(ref):
                results.append({'file': path, 'page': number, 'error': 'not rendered'})
                continue
            figures = compare_render.compare_page(number, ours, ref, options)
            # mutool's page against its page without annotations: thin strokes count too.
            annot_share = compare_render.compare_page(number, ref, bare_ref, options)['outlier_percent'] \
                if os.path.exists(bare_ref) else None
            bound = 1.0 if has_image else 0.5
            results.append({'file': path, 'page': number, 'outlier_percent': figures['outlier_percent'],
                            'psnr': figures['psnr'], 'annotation_percent': annot_share, 'images': has_image,
                            'bound': bound, 'above': figures['outlier_percent'] > bound})
    return results


def pdf_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                for name in sorted(names):
                    if name.lower().endswith('.pdf'):
                        yield os.path.join(root, name)
        else:
            yield path


def report(results, args):
    swept = [r for r in results if 'error' not in r]
    errors = [r for r in results if 'error' in r]
    above = [r for r in swept if r['above']]
    files = sorted({r['file'] for r in results})
    print(f'{len(files)} files, {len(swept)} pages swept at {args.dpi} dpi'
          f'{" as printed" if args.print else ""}, {len(above)} above their bound, {len(errors)} not rendered')
    if swept:
        shares = sorted(r['outlier_percent'] for r in swept)
        print(f'outliers: median {shares[len(shares) // 2]:.4f} %, 95th percentile '
              f'{shares[min(len(shares) - 1, int(len(shares) * 0.95))]:.4f} %, worst {shares[-1]:.4f} %')
        drawn_much = [r for r in swept if (r['annotation_percent'] or 0) >= 1]
        print(f'{len(drawn_much)} pages whose annotations change at least 1 % of their pixels')
    for r in sorted(swept, key=lambda r: -r['outlier_percent'])[:args.worst]:
        share = r['annotation_percent']
        share_text = f', annotations change {share:.2f} %' if share is not None else ''
        print(f"  {r['outlier_percent']:.4f} % (bound {r['bound']}) {r['file']} page {r['page']}{share_text}")
    for r in errors:
        print(f"  not rendered: {r['file']} page {r['page']}")
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)
    return 1 if above else 0


def make_corpus(folder, count, seed):
    import fitz  # only needed here

    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    keep = []  # this PyMuPDF corrupts itself when its page and annotation objects die early

    def colour():
        return tuple(round(rng.random(), 3) for _ in range(3))

    def point(page):
        return fitz.Point(rng.uniform(20, page.rect.width - 60), rng.uniform(20, page.rect.height - 60))

    def box(page):
        p = point(page)
        return fitz.Rect(p, p + (rng.uniform(20, 150), rng.uniform(15, 100)))

    def shapes(page):
        kind = rng.choice(['rect', 'circle', 'line', 'polygon', 'polyline', 'ink', 'freetext', 'text', 'stamp',
                           'caret', 'highlight'])
        if kind == 'rect':
            annot = page.add_rect_annot(box(page))
        elif kind == 'circle':
            annot = page.add_circle_annot(box(page))
        elif kind == 'line':
            annot = page.add_line_annot(point(page), point(page))
            annot.set_line_ends(rng.randrange(0, 10), rng.randrange(0, 10))
        elif kind in ('polygon', 'polyline'):
            points = [point(page) for _ in range(rng.randrange(3, 7))]
            annot = (page.add_polygon_annot if kind == 'polygon' else page.add_polyline_annot)(points)
        elif kind == 'ink':
            annot = page.add_ink_annot([[point(page) for _ in range(4)] for _ in range(2)])
        elif kind == 'freetext':
            annot = page.add_freetext_annot(box(page), 'Free text ' * rng.randrange(1, 4), fontsize=rng.choice(
                [8, 10, 12]), text_color=colour(), fill_color=colour())
        elif kind == 'text':
            annot = page.add_text_annot(point(page), 'Note', icon=rng.choice(['Note', 'Comment', 'Key', 'Help']))
        elif kind == 'stamp':
            annot = page.add_stamp_annot(box(page), stamp=rng.randrange(0, 14))
        elif kind == 'caret':
            annot = page.add_caret_annot(point(page))
        else:
            p = point(page)
            page.insert_text(p, 'marked words', fontsize=14)
            quads = page.search_for('marked words', quads=True)
            annot = rng.choice([page.add_highlight_annot, page.add_underline_annot, page.add_squiggly_annot,
                                page.add_strikeout_annot])(quads)
        keep.append(annot)
        if kind in ('rect', 'circle', 'line', 'polygon', 'polyline', 'ink'):
            fill = colour() if kind in ('rect', 'circle', 'polygon') and rng.random() < 0.7 else None
            annot.set_colors(stroke=colour(), fill=fill)
            annot.set_border(width=rng.choice([0.5, 1, 2, 4]),
                             dashes=[3, 2] if rng.random() < 0.3 else None)
        if rng.random() < 0.3:
            annot.set_opacity(rng.choice([0.3, 0.5, 0.8]))
        annot.update()
        annot.set_flags(rng.choice([0, FLAG_PRINT, FLAG_PRINT, FLAG_PRINT, FLAG_HIDDEN | FLAG_PRINT,
                                    FLAG_NO_VIEW | FLAG_PRINT, FLAG_NO_VIEW]))

    for i in range(count):
        doc = fitz.open()
        for _ in range(3):
            page = doc.new_page(width=rng.choice([300, 400, 612]), height=rng.choice([400, 500, 792]))
            keep.append(page)
            page.set_rotation(rng.choice([0, 0, 0, 90, 180, 270]))
            for _ in range(rng.randrange(1, 9)):
                shapes(page)
        doc.save(os.path.join(folder, f'fitz-{i:03d}.pdf'), garbage=3, deflate=True)
        keep.append(doc)
    make_forms(folder, max(1, count // 8), rng)


def make_forms(folder, count, rng):
    import io

    from reportlab.lib.colors import Color
    from reportlab.pdfgen import canvas

    def colour():
        return Color(rng.random(), rng.random(), rng.random())

    for i in range(count):
        buf = io.BytesIO()
        c = canvas.Canvas(buf, pagesize=(400, 500))
        form = c.acroForm
        for j in range(6):
            y = 440 - 70 * j
            kind = rng.choice(['text', 'check', 'radio', 'choice'])
            if kind == 'text':
                form.textfield(name=f't{j}', value='Value %d' % j, x=40, y=y, width=rng.uniform(100, 300),
                               height=24, borderColor=colour(), fillColor=colour(), textColor=colour(),
                               forceBorder=True)
            elif kind == 'check':
                form.checkbox(name=f'c{j}', x=40, y=y, size=20, checked=rng.random() < 0.5,
                              buttonStyle=rng.choice(['check', 'cross', 'circle', 'star', 'diamond']),
                              borderColor=colour())
            elif kind == 'radio':
                for k, value in enumerate(['a', 'b', 'c']):
                    form.radio(name=f'r{j}', value=value, selected=k == 1, x=40 + 40 * k, y=y, size=20,
                               buttonStyle='circle', shape='circle')
            else:
                form.choice(name=f'h{j}', value='Two', options=['One', 'Two', 'Three'], x=40, y=y, width=150,
                            height=24)
        c.showPage()
        c.save()
        path = os.path.join(folder, f'reportlab-{i:03d}.pdf')
        with open(path, 'wb') as f:
            f.write(buf.getvalue())
        with pikepdf.open(path, allow_overwriting_input=True) as pdf:
            acroform = pdf.Root.get('/AcroForm')
            if acroform is not None and '/NeedAppearances' in acroform:
                del acroform['/NeedAppearances']
            pdf.save(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('paths', nargs='*', help='PDF files or folders to sweep')
    parser.add_argument('--print', action='store_true', help='draw as for printing')
    parser.add_argument('--dpi', type=int, default=72)
    parser.add_argument('--render-tool', default=os.path.join(HERE, '..', 'build', 'release', 'tools',
                                                              'corvane-render'))
    parser.add_argument('--max-pages', type=int, default=0, help='pages of each file at most (0: all)')
    parser.add_argument('--worst', type=int, default=10, help='how many of the worst pages to list')
    parser.add_argument('--json', help='write every page\'s figures to this file')
    parser.add_argument('--make-corpus', metavar='DIR', help='write a generated corpus and stop')
    parser.add_argument('--files', type=int, default=40, help='files of the generated corpus')
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args(argv)
    if args.make_corpus:
        make_corpus(args.make_corpus, args.files, args.seed)
        return 0
    if not args.paths:
        parser.error('no files given')
    results = []
    for path in pdf_files(args.paths):
        results += sweep_file(path, args)
    return report(results, args)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
