#!/usr/bin/python3
"""Makes the fixtures of text markup, shapes, polylines, ink and carets, and what the oracles read of them.

    make_markup_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-markup.pdf: PyMuPDF's highlights, underlines, squiggly lines and strike-outs over words of text pages
  (quadrilaterals from search_for(..., quads=True)), squares, circles, polygons, polylines with every line
  ending, ink and carets, with colours, interior colours, border widths, dashes and opacity, on upright pages
  and pages turned by 90 and 270 degrees; every annotation with the appearance PyMuPDF made.
- fitz-markup-noap.pdf: the same file with /AP (and /AS) removed by pikepdf from every annotation but the
  carets, so that the library draws appearances of its own.
- fitz-shapes.pdf and fitz-shapes-noap.pdf: one page for each square, circle (but the dashed ones) and polygon of
  fitz-markup.pdf, its media box the annotation's rectangle and its rotation the original page's, with and
  without /AP: what mutool draw shows of a page is then what the annotation draws inside its rectangle.
- markup.tsv: per annotation of fitz-markup.pdf, in /Annots order, what pikepdf reads, checked against what
  PyMuPDF reads where it reads the same entry. Columns, tab-separated: page, index, /Subtype, x1 y1 x2 y2,
  /C and /IC (components joined by commas, "-" when missing), border width, dash (joined by commas, "-"
  for none) and style letter (all three "-" for text markup and carets, which read no /BS), opacity, /LE
  start and end names ("-" for all but polylines and polygons), and the points: /QuadPoints, /Vertices, or
  the strokes of /InkList joined by ";", each a list of numbers joined by blanks ("-" for carets).
"""

import decimal
import os
import sys

import fitz
import pikepdf

WIDTH, HEIGHT = 420, 560
TEXT = [
    'Highlighted words of a line',
    'A highlight that runs over',
    'two lines of this page',
    'Underlined words in blue',
    'Squiggly words in red',
    'Struck-out words in gray',
    'A faded underline',
    'Text under a cmyk squiggle',
]

# PyMuPDF's page and annotation objects must live until the process ends: this version corrupts its own type
# table when one of them is destroyed early.
KEEP = []


def kept(obj):
    KEEP.append(obj)
    return obj


def text_page(page):
    for i, line in enumerate(TEXT):
        page.insert_text((40, 60 + 34 * i), line, fontsize=16, fontname='helv')


def quads(page, *texts):
    found = []
    for text in texts:
        hits = page.search_for(text, quads=True)
        if not hits:
            raise SystemExit(f'"{text}" is not on the page')
        found += hits
    return found


def markup_page(page):
    text_page(page)
    annot = kept(page.add_highlight_annot(quads(page, 'Highlighted words')))
    annot.update()
    annot = kept(page.add_highlight_annot(quads(page, 'A highlight that runs over', 'two lines')))
    annot.set_colors(stroke=(0.4, 1, 0.4))
    annot.set_opacity(0.6)
    annot.update()
    annot = kept(page.add_underline_annot(quads(page, 'Underlined words')))
    annot.set_colors(stroke=(0, 0, 1))
    annot.update()
    annot = kept(page.add_squiggly_annot(quads(page, 'Squiggly words')))
    annot.set_colors(stroke=(1, 0, 0))
    annot.update()
    annot = kept(page.add_strikeout_annot(quads(page, 'Struck-out words')))
    annot.set_colors(stroke=(0.3,))
    annot.update()
    annot = kept(page.add_underline_annot(quads(page, 'A faded underline')))
    annot.set_colors(stroke=(1, 0.5, 0))
    annot.set_opacity(0.5)
    annot.update()
    annot = kept(page.add_squiggly_annot(quads(page, 'cmyk squiggle')))
    annot.set_colors(stroke=(0, 1, 1, 0))
    annot.update()
    annot = kept(page.add_highlight_annot(quads(page, 'Text under')))
    annot.set_colors(stroke=(1, 0.6, 1))
    annot.update()


def square(page, rect, stroke, fill=None, width=1, dashes=None, opacity=None, circle=False):
    annot = kept(page.add_circle_annot(fitz.Rect(rect)) if circle else page.add_rect_annot(fitz.Rect(rect)))
    annot.set_colors(stroke=stroke, fill=fill)
    annot.set_border(width=width, dashes=dashes)
    if opacity is not None:
        annot.set_opacity(opacity)
    annot.update()


def polygon(page, points, stroke, fill=None, width=1, dashes=None, opacity=None, ends=None, line=False):
    annot = kept(page.add_polyline_annot(points) if line else page.add_polygon_annot(points))
    annot.set_colors(stroke=stroke, fill=fill)
    annot.set_border(width=width, dashes=dashes)
    if ends is not None:
        annot.set_line_ends(*ends)
    if opacity is not None:
        annot.set_opacity(opacity)
    annot.update()


def ink(page, strokes, stroke, width=1, opacity=None):
    annot = kept(page.add_ink_annot(strokes))
    annot.set_colors(stroke=stroke)
    annot.set_border(width=width)
    if opacity is not None:
        annot.set_opacity(opacity)
    annot.update()


def shapes_page(page):
    square(page, (40, 40, 180, 120), (0, 0, 1), (1, 1, 0), width=3, dashes=[4, 2], opacity=0.5)
    square(page, (220, 40, 380, 120), (0, 0, 0))
    square(page, (40, 150, 180, 230), (1, 0, 0), width=5)
    square(page, (220, 150, 380, 230), (0.5, 0, 0.5), (0.8, 0.9, 1), width=2, dashes=[6, 3])
    square(page, (40, 260, 180, 360), (0.5, 0, 0.5), (1, 0.8, 0.8), width=4, circle=True)
    square(page, (220, 260, 380, 360), (0, 0.4, 0), width=2, dashes=[3, 3], circle=True)
    square(page, (40, 390, 180, 520), (0, 0, 0.6), (0.6, 1, 1), width=1, opacity=0.4, circle=True)
    square(page, (220, 390, 380, 520), (0.2, 0.2, 0.2), (1, 1, 1), width=6)


def lines_page(page):
    polygon(page, [(40, 40), (160, 50), (180, 130), (90, 150), (40, 40)], (0.2, 0.2, 0.2), (0.6, 0.9, 0.6))
    polygon(page, [(220, 40), (380, 60), (300, 150)], (0, 0, 1), width=2, dashes=[5, 3])
    polygon(page, [(40, 180), (180, 190), (110, 280)], (1, 0, 0), (1, 1, 0), width=3, opacity=0.5)
    ends = [(fitz.PDF_ANNOT_LE_OPEN_ARROW, fitz.PDF_ANNOT_LE_CLOSED_ARROW),
            (fitz.PDF_ANNOT_LE_SQUARE, fitz.PDF_ANNOT_LE_CIRCLE),
            (fitz.PDF_ANNOT_LE_DIAMOND, fitz.PDF_ANNOT_LE_BUTT),
            (fitz.PDF_ANNOT_LE_R_OPEN_ARROW, fitz.PDF_ANNOT_LE_R_CLOSED_ARROW),
            (fitz.PDF_ANNOT_LE_SLASH, fitz.PDF_ANNOT_LE_NONE)]
    for i, pair in enumerate(ends):
        y = 320 + 45 * i
        polygon(page, [(60, y), (140, y + 30), (220, y), (340, y + 20)], [(1, 0, 0), (0, 0, 1), (0, 0.5, 0),
                                                                          (0.5, 0, 0.5), (0, 0, 0)][i],
                (0.9, 0.9, 0.3) if i % 2 == 0 else None, width=1 + i % 3, dashes=[4, 2] if i == 4 else None,
                ends=pair, line=True)


def ink_page(page):
    ink(page, [[(40, 40), (80, 90), (120, 50), (160, 100)], [(40, 130), (180, 140)]], (0, 0.3, 1), width=3,
        opacity=0.7)
    ink(page, [[(220, 40), (260, 120), (300, 40), (340, 120), (380, 40)]], (1, 0, 0))
    ink(page, [[(60, 200), (100, 260), (200, 220), (240, 300)]], (0, 0.6, 0), width=5)
    kept(page.add_caret_annot((60, 380))).update()
    caret = kept(page.add_caret_annot((200, 380)))
    caret.set_colors(stroke=(1, 0, 0))
    caret.update()


def rotated_page(page):
    square(page, (40, 40, 160, 110), (0, 0, 0.8), (0.8, 1, 0.8), width=2)
    square(page, (200, 40, 340, 140), (0.6, 0, 0), width=3, dashes=[5, 2], circle=True)
    polygon(page, [(40, 200), (160, 180), (120, 280)], (0, 0, 0), (1, 0.8, 0.4), width=2)
    polygon(page, [(200, 200), (260, 260), (340, 210)], (0, 0, 1), width=2,
            ends=(fitz.PDF_ANNOT_LE_CLOSED_ARROW, fitz.PDF_ANNOT_LE_OPEN_ARROW), line=True)
    ink(page, [[(60, 320), (120, 380), (180, 330)]], (0.5, 0, 0.5), width=2)
    kept(page.add_caret_annot((250, 350))).update()


def make_fitz(path):
    doc = fitz.open()
    makers = [(markup_page, 0), (markup_page, 90), (shapes_page, 0), (lines_page, 0), (ink_page, 0),
              (rotated_page, 270)]
    for make_page, rotation in makers:
        page = kept(doc.new_page(width=WIDTH, height=HEIGHT))
        page.set_rotation(rotation)
        make_page(page)
    doc.save(path, garbage=3, deflate=True)
    doc.close()


def strip_appearances(src, dst, keep=('/Caret',)):
    with pikepdf.open(src) as pdf:
        for page in pdf.pages:
            for annot in page.obj.get('/Annots', []):
                if str(annot.get('/Subtype')) in keep:
                    continue
                for key in ('/AP', '/AS'):
                    if key in annot:
                        del annot[key]
        pdf.save(dst)


def is_compared_shape(annot, subtype):
    """Squares, circles and polygons. Dashed circles are left out: PyMuPDF starts its circles at the top and the
    library at the right, so their dashes fall in other places."""
    if subtype not in ('/Square', '/Circle', '/Polygon'):
        return False
    return not (subtype == '/Circle' and border_of(annot)[2] == 'D')


def make_shape_pages(src, dst, wanted=is_compared_shape):
    """A page per annotation that `wanted` accepts, the size of its rectangle."""
    with pikepdf.open(src) as pdf:
        out = pikepdf.new()
        for page in pdf.pages:
            for annot in page.obj.get('/Annots', []):
                subtype = str(annot.get('/Subtype'))
                if not wanted(annot, subtype):
                    continue
                # The page it points to is not copied with it.
                if '/P' in annot:
                    del annot['/P']
                copy = out.copy_foreign(annot)
                shape_page = out.add_blank_page(page_size=(10, 10))
                shape_page.obj['/MediaBox'] = pikepdf.Array([float(v) for v in annot['/Rect']])
                shape_page.obj['/Rotate'] = int(page.obj.get('/Rotate', 0))
                shape_page.obj['/Annots'] = pikepdf.Array([copy])
                copy['/P'] = shape_page.obj
        out.save(dst)


def is_number(obj):
    """pikepdf gives integers as int and reals as Decimal."""
    return isinstance(obj, (int, float, decimal.Decimal)) and not isinstance(obj, bool)


def numbers(array):
    return [float(v) if is_number(v) else 0.0 for v in array]


def joined(values, sep=','):
    return sep.join(repr(v) for v in values) if values else '-'


def colour_of(annot, key):
    value = annot.get(key)
    return joined(numbers(list(value)[:4])) if isinstance(value, pikepdf.Array) else '-'


def border_of(annot):
    """Width, dash and style letter as the shapes read them: /BS, else /Border, else width 1, solid."""
    bs = annot.get('/BS')
    if isinstance(bs, pikepdf.Dictionary):
        width = float(bs['/W']) if is_number(bs.get('/W')) else 1.0
        style = str(bs.get('/S', '/S'))[1:]
        dash = numbers(bs['/D']) if style == 'D' and isinstance(bs.get('/D'), pikepdf.Array) else []
        if style == 'D' and not dash:
            dash = [3.0]
        return width, dash, style
    border = annot.get('/Border')
    if isinstance(border, pikepdf.Array) and len(border) >= 3:
        dash = numbers(border[3]) if len(border) == 4 else []
        return float(border[2]), dash, 'D' if dash else 'S'
    return 1.0, [], 'S'


def points_of(annot, subtype):
    if subtype in ('Highlight', 'Underline', 'Squiggly', 'StrikeOut'):
        return joined(numbers(annot['/QuadPoints']), ' ')
    if subtype in ('Polygon', 'PolyLine'):
        return joined(numbers(annot['/Vertices']), ' ')
    if subtype == 'Ink':
        return ';'.join(joined(numbers(stroke), ' ') for stroke in annot['/InkList'])
    return '-'


def close(a, b, what, tolerance=1e-3):
    if len(a) != len(b) or any(abs(p - q) > tolerance for p, q in zip(a, b)):
        raise SystemExit(f'{what}: PyMuPDF reads {a}, pikepdf {b}')


def check_with_fitz(fitz_annot, fitz_page, row, what):
    """What PyMuPDF reads of the annotation against pikepdf's row."""
    subtype, rect, c, ic, width, dash, style, opacity, ends, points = row
    if fitz_annot.type[1] != subtype:
        raise SystemExit(f'{what}: PyMuPDF reads the subtype {fitz_annot.type[1]}')
    # PyMuPDF's space has its origin at the top left of the unrotated page and y pointing down.
    to_pdf = fitz_page.transformation_matrix
    r = fitz_annot.rect * ~to_pdf
    close([r.x0, r.y0, r.x1, r.y1], rect, what + ' rectangle')
    colours = fitz_annot.colors
    for key, ours in (('stroke', c), ('fill', ic)):
        theirs = list(colours[key]) if colours.get(key) else []
        close(theirs, [] if ours == '-' else [float(v) for v in ours.split(',')], f'{what} /{key}', 1e-4)
    if width != '-':
        border = fitz_annot.border
        close([border['width']], [float(width)], what + ' border width')
        close(list(border['dashes'] or []), [] if dash == '-' else [float(v) for v in dash.split(',')],
              what + ' dash')
    fitz_opacity = fitz_annot.opacity
    close([1.0 if fitz_opacity < 0 else fitz_opacity], [float(opacity)], what + ' opacity', 1e-4)
    if ends != '-':
        names = {getattr(fitz, name): name[len('PDF_ANNOT_LE_'):] for name in dir(fitz)
                 if name.startswith('PDF_ANNOT_LE_')}
        theirs = [names[e].replace('_', '').lower() for e in fitz_annot.line_ends]
        if theirs != [e.lower() for e in ends.split(',')]:
            raise SystemExit(f'{what}: PyMuPDF reads the line ends {theirs}, pikepdf {ends}')
    if points != '-':
        vertices = fitz_annot.vertices
        flat_fitz = []
        for stroke in (vertices if subtype == 'Ink' else [vertices]):
            for p in stroke:
                q = fitz.Point(p) * ~to_pdf
                flat_fitz += [q.x, q.y]
        flat = [float(v) for v in points.replace(';', ' ').split()]
        close(flat_fitz, flat, what + ' points')


def rows_of(path):
    rows = []
    with pikepdf.open(path) as pdf, fitz.open(path) as doc:
        for pageno, page in enumerate(pdf.pages, start=1):
            fitz_page = kept(doc[pageno - 1])
            by_xref = {a.xref: a for a in kept(list(fitz_page.annots()))}
            for i, annot in enumerate(page.obj.get('/Annots', [])):
                subtype = str(annot['/Subtype'])[1:]
                rect = numbers(annot['/Rect'])
                rect = [min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]), max(rect[1], rect[3])]
                if subtype in ('Square', 'Circle', 'Polygon', 'PolyLine', 'Ink'):
                    width, dash, style = border_of(annot)
                    border = [repr(width), joined(dash), style]
                else:
                    border = ['-', '-', '-']
                opacity = float(annot['/CA']) if is_number(annot.get('/CA')) else 1.0
                ends = '-'
                if subtype in ('Polygon', 'PolyLine'):
                    le = annot.get('/LE')
                    ends = (','.join(str(n)[1:] for n in le)
                            if isinstance(le, pikepdf.Array) and len(le) == 2 else 'None,None')
                row = [subtype, rect, colour_of(annot, '/C'), colour_of(annot, '/IC'), *border, repr(opacity), ends,
                       points_of(annot, subtype)]
                check_with_fitz(by_xref[annot.objgen[0]], fitz_page, row, f'page {pageno} annotation {i}')
                rows.append('\t'.join([str(pageno), str(i), subtype, joined(rect, ' '), *row[2:]]))
    return rows


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(folder, 'fitz-markup.pdf')
    make_fitz(path)
    strip_appearances(path, os.path.join(folder, 'fitz-markup-noap.pdf'))
    shapes = os.path.join(folder, 'fitz-shapes.pdf')
    make_shape_pages(path, shapes)
    strip_appearances(shapes, os.path.join(folder, 'fitz-shapes-noap.pdf'))
    with open(os.path.join(folder, 'markup.tsv'), 'w') as f:
        f.write('\n'.join(rows_of(path)) + '\n')


if __name__ == '__main__':
    main()
