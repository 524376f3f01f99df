#!/usr/bin/python3
"""Unicode and advance width of every code that real documents show in their simple fonts, as PyMuPDF's text
extraction reports them.

    /usr/bin/python3 tests/data/fonts/make_simplefont_fixtures.py

Writes simplefonts-reportlab.pdf (the 14 standard fonts, not embedded, over all their codes, with and without
Differences), then walks every page and form XObject of that file, of the other PDFs of tests/data/fonts and
tests/data/fontfiles and of the Debian documentation PDFs under /usr/share/doc, with pikepdf's content-stream
parser: the Tf operands tell which font each Tj, TJ, ' and " string is shown in, and their bytes are the codes.
Each simple font (Type1, MMType1, TrueType, Type3) that shows codes is then probed: a copy of it made with pikepdf
shows each code alone in a cell of a grid, and the characters that PyMuPDF's rawdict extraction gives are
assigned to cells by their origins; the advance is the sum of their box widths over the font size.

Writes simplefonts.txt: per font a line "font source object generation type name", where source is a path
below /usr/share/doc or below tests/data and type the GfxFontType number that the font's Subtype and font-file
entry imply (1 Type 1, 2 Type 1C, 3 Type 1C in OpenType, 4 Type 3, 5 TrueType, 6 TrueType in OpenType); then per
code shown a line "code unicode width": the code in hexadecimal, the code points in hexadecimal joined by "+"
("-" when PyMuPDF gives none) and the advance in text-space units.
"""
import glob
import os
import sys

import fitz
import pikepdf
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
OUT = os.path.join(HERE, 'simplefonts.txt')
DOC = '/usr/share/doc'

COLUMNS, ROWS, CELL_W, CELL_H, LEFT, TOP, SIZE, RISE = 14, 25, 40, 30, 20, 40, 10, 8
PAGE_W, PAGE_H = LEFT * 2 + COLUMNS * CELL_W, TOP + ROWS * CELL_H
STANDARD = ['Courier', 'Courier-Bold', 'Courier-BoldOblique', 'Courier-Oblique', 'Helvetica', 'Helvetica-Bold',
            'Helvetica-BoldOblique', 'Helvetica-Oblique', 'Symbol', 'Times-Bold', 'Times-BoldItalic',
            'Times-Italic', 'Times-Roman', 'ZapfDingbats']


def make_reportlab(path):
    """Printable ASCII and Latin-1 in each standard font, which reportlab writes without Widths."""
    c = canvas.Canvas(path, pagesize=(600, 800))
    text = ''.join(chr(u) for u in list(range(32, 127)) + list(range(160, 256)))
    for name in STANDARD:
        c.setFont(name, 9)
        for row, start in enumerate(range(0, len(text), 48)):
            c.drawString(20, 780 - row * 14, text[start:start + 48])
        c.showPage()
    c.save()
    # reportlab gives every font an Encoding of its own; strip it from two of them so that the built-in
    # encodings of the standard fonts are exercised too.
    pdf = pikepdf.open(path, allow_overwriting_input=True)
    for page in pdf.pages:
        for _, font in page.Resources.Font.items():
            if str(font.BaseFont) in ('/Times-Roman', '/Courier-Oblique') and '/Encoding' in font:
                del font['/Encoding']
    pdf.save(path)


def font_type(font):
    subtype = str(font.get('/Subtype'))
    desc = font.get('/FontDescriptor')
    if subtype == '/Type3':
        return 4
    if isinstance(desc, pikepdf.Dictionary):
        if '/FontFile' in desc:
            return 1
        if '/FontFile2' in desc:
            return 6 if bytes(desc.FontFile2.read_bytes()[:4]) == b'OTTO' else 5
        if '/FontFile3' in desc:
            sub = str(desc.FontFile3.get('/Subtype'))
            if sub == '/OpenType':
                return 3 if desc.FontFile3.read_bytes()[:4] == b'OTTO' else 6
            return 2
    return 5 if subtype == '/TrueType' else 1


def is_simple(font):
    return isinstance(font, pikepdf.Dictionary) and str(font.get('/Subtype')) in (
        '/Type1', '/MMType1', '/TrueType', '/Type3') and '/DescendantFonts' not in font


def shown_strings(operands, operator):
    if operator in ('Tj', "'"):
        return [operands[0]]
    if operator == '"':
        return [operands[2]]
    if operator == 'TJ':
        return [x for x in operands[0] if isinstance(x, pikepdf.String)]
    return []


def collect(container, resources, codes, seen_forms, depth=0):
    """Adds the codes shown per font (keyed by object and generation) in a content stream and its forms."""
    if depth > 20:
        return
    fonts = resources.get('/Font', {}) if isinstance(resources, pikepdf.Dictionary) else {}
    xobjects = resources.get('/XObject', {}) if isinstance(resources, pikepdf.Dictionary) else {}
    current = None
    try:
        instructions = pikepdf.parse_content_stream(container)
    except pikepdf.PdfError:
        return
    for operands, operator in instructions:
        op = str(operator)
        if op == 'Tf' and len(operands) == 2:
            font = fonts.get(str(operands[0]))
            current = font if is_simple(font) and font.is_indirect else None
        elif op == 'Do' and operands:
            xobj = xobjects.get(str(operands[0]))
            if isinstance(xobj, pikepdf.Stream) and xobj.get('/Subtype') == '/Form' and xobj.objgen not in seen_forms:
                seen_forms.add(xobj.objgen)
                collect(xobj, xobj.get('/Resources', resources), codes, seen_forms, depth + 1)
        elif current is not None:
            for s in shown_strings(operands, op):
                codes.setdefault(current.objgen, (current, set()))[1].update(bytes(s))


def probe(font, codes):
    """The code points and advance PyMuPDF gives each code shown alone in the font.

    PyMuPDF's character boxes are as wide as the glyphs of the font program, which differ from the PDF's Widths
    that place the next character; so each code is followed by a marker, "|" in Helvetica raised by RISE, whose
    origin gives the advance."""
    out = pikepdf.new()
    copy = out.copy_foreign(font)
    marker = out.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                  BaseFont=pikepdf.Name.Helvetica))
    ops = []
    for i, code in enumerate(codes):
        x = LEFT + (i % COLUMNS) * CELL_W
        y = PAGE_H - (TOP + (i // COLUMNS) * CELL_H)
        ops.append(b'BT 0 Ts /F1 %d Tf 1 0 0 1 %d %d Tm <%02x> Tj /M %d Tf %d Ts (|) Tj ET' % (SIZE, x, y, code, SIZE, RISE))
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, PAGE_W, PAGE_H],
                              Contents=out.make_stream(b'\n'.join(ops)),
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=copy, M=marker)))
    out.pages.append(pikepdf.Page(page))
    path = os.path.join(HERE, 'probe.pdf')
    out.save(path)
    values = {i: [] for i in range(len(codes))}
    widths = {}
    doc = fitz.open(path)
    for block in doc[0].get_text('rawdict', flags=fitz.TEXT_PRESERVE_WHITESPACE)['blocks']:
        for line in block.get('lines', []):
            for span in line['spans']:
                for ch in span['chars']:
                    ox, oy = ch['origin']
                    row = round((oy - TOP) / CELL_H)
                    rise = TOP + row * CELL_H - oy
                    col = int((ox - LEFT + 0.5) // CELL_W)
                    if not 0 <= col < COLUMNS or min(abs(rise), abs(rise - RISE)) > 0.01:
                        sys.exit('a character outside its cell: %r' % ch)
                    cell = row * COLUMNS + col
                    if abs(rise - RISE) <= 0.01:
                        widths[cell] = (ox - LEFT - col * CELL_W) / SIZE
                    else:
                        values[cell].append(ord(ch['c']))
    doc.close()
    os.remove(path)
    if len(widths) != len(codes):
        sys.exit('markers missing')
    return [(values[i], widths[i]) for i in range(len(codes))]


def source_name(path):
    """The path below /usr/share/doc (symbolic links kept, as the test opens them) or below tests/data."""
    for root in (DOC, DATA):
        if path.startswith(root + '/'):
            return os.path.relpath(path, root)
    sys.exit('unexpected source ' + path)


def main():
    make_reportlab(os.path.join(HERE, 'simplefonts-reportlab.pdf'))
    sources = sorted(glob.glob(os.path.join(HERE, '*.pdf'))) + sorted(glob.glob(os.path.join(DATA, 'fontfiles', '*.pdf')))
    sources += sorted(glob.glob(DOC + '/**/*.pdf', recursive=True))
    lines = ['# Made by make_simplefont_fixtures.py from PyMuPDF ' + fitz.VersionBind]
    for source in sources:
        pdf = pikepdf.open(source)
        codes = {}
        seen_forms = set()
        for page in pdf.pages:
            collect(page, page.obj.get('/Resources', pikepdf.Dictionary()), codes, seen_forms)
        for objgen in sorted(codes):
            font, shown = codes[objgen]
            shown = sorted(shown)
            name = str(font.get('/BaseFont', '/-')).lstrip('/')
            lines.append('font %s %d %d %d %s' % (source_name(source), objgen[0], objgen[1], font_type(font), name))
            for code, (values, width) in zip(shown, probe(font, shown)):
                lines.append('%02x %s %.4f' % (code, '+'.join('%04x' % u for u in values) or '-', width))
        pdf.close()
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
