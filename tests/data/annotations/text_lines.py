#!/usr/bin/python3
"""Prints the lines of text PyMuPDF reads on the first page of a file, annotation appearances included.

    text_lines.py FILE

One line per text line, tab-separated, in PDF user space of the unrotated page: x0, x1, the baseline's y, the
font size, the colour as six hexadecimal digits (sRGB) and the text (UTF-8).
"""

import sys

import fitz

doc = fitz.open(sys.argv[1])
page = doc[0]
to_pdf = ~page.transformation_matrix
out = []
for block in page.get_text('dict')['blocks']:
    for line in block.get('lines', []):
        spans = [s for s in line['spans'] if s['text'].strip()]
        if not spans:
            continue
        text = ''.join(s['text'] for s in line['spans']).strip()
        x0 = min(s['bbox'][0] for s in spans)
        x1 = max(s['bbox'][2] for s in spans)
        origin = fitz.Point(spans[0]['origin']) * to_pdf
        out.append(f"{x0!r}\t{x1!r}\t{origin.y!r}\t{spans[0]['size']!r}\t{spans[0]['color']:06x}\t{text}")
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
