#!/usr/bin/python3
"""Expected Unicode of every code of real ToUnicode CMaps, as PyMuPDF's text extraction reports it.

    tests/data/fonts/make_tounicode_fixtures.py

Writes cairo-tounicode.pdf and reportlab-tounicode.pdf (text in fonts that cairo and reportlab subset and embed
with ToUnicode CMaps: Latin, Greek, Cyrillic, Japanese, ligatures and a character outside the BMP), then takes
the distinct ToUnicode CMaps of those files, of the PDFs of tests/data/fontfiles and of the Debian documentation
PDFs under /usr/share/doc, and writes for each of them, under tounicode/:
- NN.cmap: the decoded ToUnicode stream;
- NN.expected: a line per code that the CMap names (bfchar and bfrange entries): the code in hexadecimal, then
  the code points in hexadecimal that PyMuPDF extracts from a page showing that code alone in the font, or "-"
  when it extracts nothing.
index.txt gives NN, the bytes per code of the font, the source file and the font's name (which may hold spaces).

The codes are shown one per cell of a grid, each at a known origin, in a copy of the font made with pikepdf;
the characters PyMuPDF extracts are assigned to cells by their origins.
"""
import glob
import hashlib
import os
import re
import sys

import cairo
import fitz
import pikepdf
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'tounicode')
DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'

COLUMNS, ROWS, CELL_W, CELL_H, LEFT, TOP, SIZE = 14, 25, 40, 30, 20, 40, 10
PAGE_W, PAGE_H = LEFT * 2 + COLUMNS * CELL_W, TOP + ROWS * CELL_H


def make_cairo(path):
    surface = cairo.PDFSurface(path, 500, 300)
    ctx = cairo.Context(surface)
    ctx.select_font_face('DejaVu Sans')
    ctx.set_font_size(14)
    ctx.move_to(20, 40)
    ctx.show_text('Grüße, naïve café — Ωμέγα λόγος, Привет мир “quotes” € ½ → ∑')
    # Clusters: a ligature glyph that stands for two and three characters, and the glyph of A standing for
    # MATHEMATICAL BOLD CAPITAL A, which cairo writes as a UTF-16 surrogate pair.
    scaled = ctx.get_scaled_font()
    glyph = {ch: scaled.text_to_glyphs(0, 0, ch, False)[0].index for ch in ('\ufb01', '\ufb04', 'A', 'x')}
    text = 'fi ffl \U0001d400x'
    glyphs = [cairo.Glyph(glyph['\ufb01'], 20, 80), cairo.Glyph(glyph['\ufb04'], 60, 80),
              cairo.Glyph(glyph['A'], 100, 80), cairo.Glyph(glyph['x'], 120, 80)]
    clusters = [cairo.TextCluster(2, 1), cairo.TextCluster(1, 0), cairo.TextCluster(3, 1), cairo.TextCluster(1, 0),
                cairo.TextCluster(4, 1), cairo.TextCluster(1, 1)]
    ctx.show_text_glyphs(text, glyphs, clusters, cairo.TextClusterFlags(0))
    ctx.select_font_face('IPAGothic')
    ctx.move_to(20, 120)
    ctx.show_text('日本語のテキスト、縦書きと横書き。')
    surface.finish()


def make_reportlab(path):
    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    c = canvas.Canvas(path, pagesize=(600, 400))
    c.setFont('DejaVu', 11)
    lines = [
        ''.join(chr(u) for u in range(0x21, 0x7f)),
        ''.join(chr(u) for u in range(0xa1, 0x180)),
        ''.join(chr(u) for u in range(0x391, 0x3ca) if u != 0x3a2),
        ''.join(chr(u) for u in range(0x410, 0x450)),
        '← → ↔ ∀ ∂ ∃ ∅ ∇ ∈ ∑ √ ∞ ≈ ≠ ≤ ≥ ﬁ ﬂ',
    ]
    for i, line in enumerate(lines):
        for k in range(0, len(line), 64):
            c.drawString(20, 380 - 18 * (i * 2 + k // 64), line[k:k + 64])
    c.save()


TOKEN = re.compile(rb'<[^>]*>|\[|\]|[^\s<>\[\]/%()]+|/[^\s<>\[\]/%()]*')


def named_codes(cmap):
    """The codes of the bfchar and bfrange entries, in order, without repeats."""
    text = re.sub(rb'%[^\r\n]*', b'', cmap)
    tokens = TOKEN.findall(text)
    codes = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t in (b'beginbfchar', b'beginbfrange'):
            ranges = t == b'beginbfrange'
            i += 1
            while i < len(tokens) and tokens[i] not in (b'endbfchar', b'endbfrange'):
                first = int(tokens[i][1:-1] or b'0', 16)
                if ranges:
                    last = int(tokens[i + 1][1:-1] or b'0', 16)
                    i += 2
                    if tokens[i] == b'[':
                        while tokens[i] != b']':
                            i += 1
                    codes.extend(range(first, min(last, first + 1023) + 1))
                else:
                    i += 1
                    codes.append(first)
                i += 1
        i += 1
    seen = set()
    return [c for c in codes if not (c in seen or seen.add(c))]


def probe(font, codes, width):
    """The code points PyMuPDF extracts for each code shown alone in the font."""
    out = pikepdf.new()
    copy = out.copy_foreign(font)
    pages = []
    per_page = COLUMNS * ROWS
    for start in range(0, len(codes), per_page):
        ops = []
        for i, code in enumerate(codes[start:start + per_page]):
            x = LEFT + (i % COLUMNS) * CELL_W
            y = PAGE_H - (TOP + (i // COLUMNS) * CELL_H)
            ops.append(b'BT /F1 %d Tf 1 0 0 1 %d %d Tm <%0*x> Tj ET' % (SIZE, x, y, width * 2, code))
        page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, PAGE_W, PAGE_H],
                                  Contents=out.make_stream(b'\n'.join(ops)),
                                  Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=copy)))
        out.pages.append(pikepdf.Page(page))
        pages.append(codes[start:start + per_page])
    path = os.path.join(OUT, 'probe.pdf')
    out.save(path)
    result = {}
    doc = fitz.open(path)
    flags = fitz.TEXT_PRESERVE_WHITESPACE | fitz.TEXT_PRESERVE_LIGATURES
    for page, page_codes in zip(doc, pages):
        cells = {i: [] for i in range(len(page_codes))}
        for block in page.get_text('rawdict', flags=flags)['blocks']:
            for line in block.get('lines', []):
                for span in line['spans']:
                    for ch in span['chars']:
                        ox, oy = ch['origin']
                        col = int((ox - LEFT + 0.5) // CELL_W)
                        row = round((oy - TOP) / CELL_H)
                        if abs(oy - (TOP + row * CELL_H)) > 6 or not 0 <= col < COLUMNS:
                            sys.exit('a character outside its cell: %r' % ch)
                        cells[row * COLUMNS + col].append(ord(ch['c']))
        for i, code in enumerate(page_codes):
            result[code] = cells[i]
    doc.close()
    os.remove(path)
    return result


def fonts_with_tounicode(path):
    pdf = pikepdf.open(path)
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get('/Type') == '/Font' and \
                isinstance(obj.get('/ToUnicode'), pikepdf.Stream):
            yield obj


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    make_cairo(os.path.join(HERE, 'cairo-tounicode.pdf'))
    make_reportlab(os.path.join(HERE, 'reportlab-tounicode.pdf'))
    sources = [os.path.join(HERE, 'cairo-tounicode.pdf'), os.path.join(HERE, 'reportlab-tounicode.pdf')]
    sources += sorted(glob.glob(os.path.join(HERE, '..', 'fontfiles', '*.pdf')))
    sources += sorted(glob.glob('/usr/share/doc/**/*.pdf', recursive=True))
    seen = set()
    index = []
    for source in sources:
        for font in fonts_with_tounicode(source):
            cmap = font['/ToUnicode'].read_bytes()
            digest = hashlib.sha1(cmap).digest()
            if digest in seen:
                continue
            seen.add(digest)
            width = 2 if font.get('/Subtype') == '/Type0' else 1
            codes = [c for c in named_codes(cmap) if c < 256 ** width]
            if not codes:
                continue
            expected = probe(font, codes, width)
            n = '%02d' % len(index)
            with open(os.path.join(OUT, n + '.cmap'), 'wb') as f:
                f.write(cmap)
            with open(os.path.join(OUT, n + '.expected'), 'w') as f:
                for code in codes:
                    values = ' '.join('%04x' % u for u in expected[code]) or '-'
                    f.write('%x %s\n' % (code, values))
            index.append('%s %d %s %s' % (n, width, os.path.basename(source), str(font.get('/BaseFont')).lstrip('/')))
    with open(os.path.join(OUT, 'index.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')


if __name__ == '__main__':
    main()
