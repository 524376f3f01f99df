#!/usr/bin/python3
"""Makes the fixtures of free-text and line annotations, and what the oracles read of them.

    make_freetext_line_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-freetext.pdf: PyMuPDF's free texts in Helvetica, Times and Courier at several sizes, in grey, RGB and
  CMYK text colours, filled or not, left, centred and right, with solid and dashed borders of several widths and
  with opacity; contents with several words per line, line feeds and accented letters. fitz-freetext-noap.pdf
  is the same without /AP, so that the library draws appearances of its own.
- freetext.tsv: per free text, in /Annots order: page, index, x1 y1 x2 y2, the /DA font resource name, size and
  colour components (joined by commas), /Q, /C ("-" when missing), border width, dash ("-" for none), style
  letter, opacity and the contents in hexadecimal UTF-8. Every value is what pikepdf reads, checked against the
  values PyMuPDF was given and against what PyMuPDF reads back.
- fitz-lines.pdf: PyMuPDF's lines without endings (horizontal, vertical, steep and falling, widths 1 to 5,
  dashed, grey and RGB, with opacity) and with every pair of endings, interior colours and widths 1 to 3, on
  an upright page and one turned by 90 degrees; pikepdf then gives some of them leader lines (/LL, /LLE,
  /LLO), captions (/Cap, /CP, /CO, /Contents) and the LineDimension intent. fitz-lines-noap.pdf is the same
  without /AP.
- fitz-plain-lines.pdf and fitz-plain-lines-noap.pdf: one page per line of fitz-lines.pdf without endings,
  leader lines or caption (the only ones whose stored appearance PyMuPDF drew as the entries describe them),
  its media box the line's /Rect and its rotation the original page's.
- lines.tsv: per line of fitz-lines.pdf, in /Annots order: page, index, x1 y1 x2 y2 of /Rect, the /L points,
  /LE start and end names, /C and /IC, border width, dash and style letter, opacity, /LL, /LLE, /LLO, /Cap
  (0 or 1), /CP name, /CO (joined by commas), /IT name ("-" when missing) and the contents in hexadecimal
  UTF-8 ("-" when missing). Points, endings, colours, border and opacity are checked against what PyMuPDF reads.
"""

import os
import sys

import fitz
import pikepdf

from make_markup_fixtures import (border_of, close, colour_of, is_number, joined, kept, make_shape_pages,
                                  numbers, strip_appearances)

WIDTH, HEIGHT = 420, 560

# rect (PyMuPDF's space, y down), text, size, font, text colour, fill colour, align, border width, dashes,
# opacity
FREE_TEXTS = [
    ((30, 30, 200, 110), 'Centred blue words on yellow that wrap over three lines', 12, 'helv', (0, 0, 1),
     (1, 1, 0), 1, 2, None, 0.5),
    ((230, 30, 390, 110), 'Right aligned red Times text without a border', 9, 'tiro', (1, 0, 0), None, 2, 0,
     None, None),
    ((30, 140, 200, 230), 'Courier in grey, left aligned, in a box of light cyan', 14, 'cour', (0.5,),
     (0.8, 1, 1), 0, 1, None, None),
    ((230, 140, 390, 230), 'Dashed border\nand a line feed\nbefore each line', 11, 'helv', (0, 0.4, 0),
     (1, 0.9, 0.9), 0, 3, [4, 2], None),
    ((30, 260, 200, 330), 'Gr\u00fc\u00dfe aus K\u00f6ln: caf\u00e9 \u00e0 la cr\u00e8me', 13, 'helv',
     (0.3, 0, 0.6), None, 1, 1, None, 0.7),
    ((230, 260, 390, 330), 'CMYK text, right aligned, on a grey fill', 10, 'helv', (0, 1, 1, 0), (0.85,), 2, 2,
     None, None),
    ((30, 360, 390, 420), 'One wide line in large type', 20, 'helv', (0, 0, 0), None, 0, 4, None, None),
    ((30, 450, 140, 530), 'Small type that runs over many narrow lines of a small box', 8, 'tiro', (0.6, 0.2, 0),
     (0.9, 0.95, 1), 1, 1, None, 0.4),
]

FONT_NAMES = {'helv': 'Helv', 'tiro': 'TiRo', 'cour': 'Cour'}

# PyMuPDF's space: p1, p2, stroke, fill, width, dashes, opacity, line ends
PLAIN_LINES = [
    ((40, 40), (380, 40), (0, 0, 0), None, 1, None, None),
    ((40, 80), (380, 150), (1, 0, 0), None, 3, [4, 2], 0.5),
    ((60, 180), (60, 380), (0, 0, 1), None, 2, None, None),
    ((120, 380), (160, 180), (0.4,), None, 5, None, None),
    ((200, 200), (380, 170), (0, 0.5, 0.5), None, 1.5, [6, 3], None),
]
ENDS = [(fitz.PDF_ANNOT_LE_OPEN_ARROW, fitz.PDF_ANNOT_LE_CLOSED_ARROW),
        (fitz.PDF_ANNOT_LE_SQUARE, fitz.PDF_ANNOT_LE_CIRCLE),
        (fitz.PDF_ANNOT_LE_DIAMOND, fitz.PDF_ANNOT_LE_BUTT),
        (fitz.PDF_ANNOT_LE_R_OPEN_ARROW, fitz.PDF_ANNOT_LE_R_CLOSED_ARROW),
        (fitz.PDF_ANNOT_LE_SLASH, fitz.PDF_ANNOT_LE_NONE),
        (fitz.PDF_ANNOT_LE_NONE, fitz.PDF_ANNOT_LE_CLOSED_ARROW)]
# Leader lines and captions pikepdf gives the lines after PLAIN_LINES and the ending lines, in this order.
DIMENSIONS = [
    (((60, 440), (360, 440), (0, 0, 0), None, 1, None, None),
     {'/LL': 20, '/LLE': 8, '/LLO': 4, '/IT': pikepdf.Name('/LineDimension'), '/Cap': True,
      '/Contents': '120 mm'}),
    (((60, 540), (300, 480), (0.6, 0, 0), None, 2, None, None),
     {'/LL': -15, '/LLE': 5, '/Cap': True, '/CP': pikepdf.Name('/Top'), '/CO': pikepdf.Array([10, 4]),
      '/Contents': 'Top caption'}),
    (((330, 520), (370, 520), (0, 0, 0.7), None, 1, None, None),
     {'/Cap': True, '/CP': pikepdf.Name('/Inline'), '/Contents': 'wider than its line'}),
]


def freetext_page(page):
    for rect, text, size, font, colour, fill, align, width, dashes, opacity in FREE_TEXTS:
        annot = kept(page.add_freetext_annot(rect, text, fontsize=size, fontname=font, text_color=colour,
                                             fill_color=fill, align=align))
        annot.set_border(width=width, dashes=dashes)
        if opacity is not None:
            annot.set_opacity(opacity)
        annot.update()


def line(page, spec, ends=None):
    p1, p2, stroke, fill, width, dashes, opacity = spec
    annot = kept(page.add_line_annot(p1, p2))
    annot.set_colors(stroke=stroke, fill=fill)
    annot.set_border(width=width, dashes=dashes)
    if ends is not None:
        annot.set_line_ends(*ends)
    if opacity is not None:
        annot.set_opacity(opacity)
    annot.update()


def lines_page(page):
    for spec in PLAIN_LINES:
        line(page, spec)
    for i, pair in enumerate(ENDS):
        y = 400 + 25 * i
        fill = (0.9, 0.9, 0.3) if i % 2 == 0 else None
        line(page, ((200 + 10 * i, y), (390, y + 10 - 5 * i), (0.5, 0, 0.5) if i % 2 else (0, 0, 1), fill,
                    1 + i % 3, None, None), pair)
    for spec, _ in DIMENSIONS:
        line(page, spec)


def rotated_lines_page(page):
    line(page, ((50, 60), (300, 200), (0, 0.3, 0.8), None, 2, None, None))
    line(page, ((50, 300), (300, 260), (0.8, 0.3, 0), (0.3, 0.8, 0.3), 2, None, None),
         (fitz.PDF_ANNOT_LE_CLOSED_ARROW, fitz.PDF_ANNOT_LE_DIAMOND))


def make_fitz(freetext_path, lines_path):
    doc = fitz.open()
    freetext_page(kept(doc.new_page(width=WIDTH, height=HEIGHT)))
    doc.save(freetext_path, garbage=3, deflate=True)
    doc.close()

    doc = fitz.open()
    lines_page(kept(doc.new_page(width=WIDTH, height=HEIGHT)))
    page = kept(doc.new_page(width=WIDTH, height=HEIGHT))
    page.set_rotation(90)
    rotated_lines_page(page)
    doc.save(lines_path, garbage=3, deflate=True)
    doc.close()


def add_dimensions(path):
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        annots = pdf.pages[0].obj['/Annots']
        first = len(PLAIN_LINES) + len(ENDS)
        for i, (_, entries) in enumerate(DIMENSIONS):
            annot = annots[first + i]
            for key, value in entries.items():
                annot[key] = pikepdf.String(value) if isinstance(value, str) else value
        pdf.save(path)


def is_plain_line(annot, subtype):
    ends = annot.get('/LE')
    return (subtype == '/Line' and not any(str(e) != '/None' for e in (ends or [])) and '/LL' not in annot and
            '/Cap' not in annot)


def hex_text(value):
    return str(value).encode('utf-8').hex() if value is not None else '-'


def da_of(da):
    """Font name, size and colour of a default appearance as PyMuPDF writes it ("0 0 1 rg /Helv 12 Tf")."""
    tokens = da.split()
    font, size, colour = None, None, []
    for i, token in enumerate(tokens):
        if token == 'Tf':
            font, size = tokens[i - 2][1:], float(tokens[i - 1])
        elif token in ('g', 'rg', 'k'):
            n = {'g': 1, 'rg': 3, 'k': 4}[token]
            colour = [float(v) for v in tokens[i - n:i]]
    return font, size, colour


def opacity_of(annot):
    return float(annot['/CA']) if is_number(annot.get('/CA')) else 1.0


def check_common(fitz_annot, fitz_page, annot, what):
    """Rectangle, colours, border and opacity as pikepdf reads them against PyMuPDF."""
    r = fitz_annot.rect * ~fitz_page.transformation_matrix
    rect = numbers(annot['/Rect'])
    close([r.x0, r.y0, r.x1, r.y1], [min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]),
                                     max(rect[1], rect[3])], what + ' rectangle')
    colours = fitz_annot.colors
    for key, entry in (('stroke', '/C'), ('fill', '/IC')):
        theirs = list(colours[key]) if colours.get(key) else []
        ours = colour_of(annot, entry)
        close(theirs, [] if ours == '-' else [float(v) for v in ours.split(',')], f'{what} {entry}', 1e-4)
    width, dash, _ = border_of(annot)
    close([fitz_annot.border['width']], [width], what + ' border width')
    close(list(fitz_annot.border['dashes'] or []), dash, what + ' dash')
    fitz_opacity = fitz_annot.opacity
    close([1.0 if fitz_opacity < 0 else fitz_opacity], [opacity_of(annot)], what + ' opacity', 1e-4)


def common_columns(annot):
    rect = numbers(annot['/Rect'])
    rect = [min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]), max(rect[1], rect[3])]
    width, dash, style = border_of(annot)
    return joined(rect, ' '), colour_of(annot, '/C'), repr(width), joined(dash), style, repr(opacity_of(annot))


def freetext_rows(path):
    rows = []
    with pikepdf.open(path) as pdf, fitz.open(path) as doc:
        fitz_page = kept(doc[0])
        by_xref = {a.xref: a for a in kept(list(fitz_page.annots()))}
        for i, annot in enumerate(pdf.pages[0].obj['/Annots']):
            what = f'free text {i}'
            fitz_annot = by_xref[annot.objgen[0]]
            check_common(fitz_annot, fitz_page, annot, what)
            rect, c, width, dash, style, opacity = common_columns(annot)
            given = FREE_TEXTS[i]
            font, size, colour = da_of(str(annot['/DA']))
            if font != FONT_NAMES[given[3]] or size != given[2]:
                raise SystemExit(f'{what}: /DA {annot["/DA"]} for {given[3]} at {given[2]}')
            close(colour, list(given[4]), what + ' text colour')
            close([float(int(annot['/Q']))], [float(given[6])], what + ' /Q')
            close([float(v) for v in c.split(',')] if c != '-' else [], list(given[5] or []), what + ' fill')
            if fitz_annot.info['content'] != str(annot['/Contents']) or str(annot['/Contents']) != given[1]:
                raise SystemExit(f'{what}: contents {fitz_annot.info["content"]!r}')
            rows.append('\t'.join(['1', str(i), rect, font, repr(size), joined(colour), str(int(annot['/Q'])), c,
                                   width, dash, style, opacity, hex_text(annot['/Contents'])]))
    return rows


def number_of(annot, key, default=0.0):
    return float(annot[key]) if is_number(annot.get(key)) else default


def line_rows(path):
    rows = []
    end_names = {getattr(fitz, name): name[len('PDF_ANNOT_LE_'):].replace('_', '').lower() for name in dir(fitz)
                 if name.startswith('PDF_ANNOT_LE_')}
    with pikepdf.open(path) as pdf, fitz.open(path) as doc:
        for pageno, page in enumerate(pdf.pages, start=1):
            fitz_page = kept(doc[pageno - 1])
            to_pdf = fitz_page.transformation_matrix
            by_xref = {a.xref: a for a in kept(list(fitz_page.annots()))}
            for i, annot in enumerate(page.obj['/Annots']):
                what = f'page {pageno} line {i}'
                fitz_annot = by_xref[annot.objgen[0]]
                check_common(fitz_annot, fitz_page, annot, what)
                points = numbers(annot['/L'])
                theirs = []
                for p in fitz_annot.vertices:
                    q = fitz.Point(p) * ~to_pdf
                    theirs += [q.x, q.y]
                close(theirs, points, what + ' points')
                le = annot.get('/LE')
                ends = [str(n)[1:] for n in le] if isinstance(le, pikepdf.Array) and len(le) == 2 else ['None'] * 2
                if [end_names[e] for e in fitz_annot.line_ends] != [e.lower() for e in ends]:
                    raise SystemExit(f'{what}: PyMuPDF reads the line ends {fitz_annot.line_ends}, pikepdf {ends}')
                rect, c, width, dash, style, opacity = common_columns(annot)
                co = annot.get('/CO')
                rows.append('\t'.join([
                    str(pageno), str(i), rect, joined(points, ' '), ','.join(ends), c, colour_of(annot, '/IC'),
                    width, dash, style, opacity, repr(number_of(annot, '/LL')), repr(number_of(annot, '/LLE')),
                    repr(number_of(annot, '/LLO')), '1' if annot.get('/Cap') is True else '0',
                    str(annot.get('/CP', '/Inline'))[1:], joined(numbers(co)) if co is not None else '0.0,0.0',
                    str(annot.get('/IT', '/-'))[1:], hex_text(annot.get('/Contents'))]))
    return rows


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    freetext = os.path.join(folder, 'fitz-freetext.pdf')
    lines = os.path.join(folder, 'fitz-lines.pdf')
    make_fitz(freetext, lines)
    add_dimensions(lines)
    strip_appearances(freetext, os.path.join(folder, 'fitz-freetext-noap.pdf'), keep=())
    strip_appearances(lines, os.path.join(folder, 'fitz-lines-noap.pdf'), keep=())
    plain = os.path.join(folder, 'fitz-plain-lines.pdf')
    make_shape_pages(lines, plain, is_plain_line)
    strip_appearances(plain, os.path.join(folder, 'fitz-plain-lines-noap.pdf'), keep=())
    with open(os.path.join(folder, 'freetext.tsv'), 'w') as f:
        f.write('\n'.join(freetext_rows(freetext)) + '\n')
    with open(os.path.join(folder, 'lines.tsv'), 'w') as f:
        f.write('\n'.join(line_rows(lines)) + '\n')


if __name__ == '__main__':
    main()
