#!/usr/bin/python3
"""Converts a page holding a 20000 x 20000 checkerboard mask (cells of 100 pixels, 50 MB of samples that Flate
compresses to about 120 KB) filled with a pattern, so that the mask becomes a clip of 20000 rectangles, and
reports corvane-ps's peak resident set and time at levels 2 and 3.

    mask-clip-memory.py --build build/release [--size N] [--cell C]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zlib


def mask_pdf(size, cell):
    row_bytes = (size + 7) // 8
    rows = []
    for parity in (0, 1):
        b = bytearray(row_bytes)
        for x in range(size):
            if (x // cell) % 2 == parity:
                b[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(b))
    z = zlib.compressobj(9)
    data = b''.join(z.compress(rows[(y // cell) % 2]) for y in range(size)) + z.flush()
    content = b'/Pattern cs /P scn q 200 0 0 200 0 0 cm /M Do Q'
    cell_content = b'0 0 5 5 re f'
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /M 4 0 R >> '
        b'/Pattern << /P 6 0 R >> >> /Contents 5 0 R >>',
        b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /Filter /FlateDecode '
        b'/Length %d >>\nstream\n' % (size, size, len(data)) + data + b'\nendstream',
        b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
        b'<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >> '
        b'/Length %d >>\nstream\n' % len(cell_content) + cell_content + b'\nendstream',
    ]
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return bytes(out), len(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', required=True, help='build tree holding tools/corvane-ps')
    parser.add_argument('--size', type=int, default=20000)
    parser.add_argument('--cell', type=int, default=100)
    args = parser.parse_args(argv)
    ps_tool = os.path.join(args.build, 'tools', 'corvane-ps')
    pdf, compressed = mask_pdf(args.size, args.cell)
    with tempfile.TemporaryDirectory(prefix='mask-clip-') as folder:
        path = os.path.join(folder, 'mask.pdf')
        with open(path, 'wb') as f:
            f.write(pdf)
        print(f'{args.size} x {args.size} mask, cells of {args.cell}: {compressed} bytes compressed')
        for level in ('2', '3'):
            out = os.path.join(folder, f'mask-{level}.ps')
            result = subprocess.run(['/usr/bin/time', '-v', ps_tool, '--level', level, path, out],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                print(f'level {level}: corvane-ps failed: {result.stderr.strip()[-300:]}')
                return 1
            peak = re.search(r'Maximum resident set size \(kbytes\): (\d+)', result.stderr).group(1)
            elapsed = re.search(r'Elapsed \(wall clock\) time.*: (\S+)', result.stderr).group(1)
            with open(out, 'rb') as f:
                rects = f.read().count(b' re\n')
            print(f'level {level}: peak resident set {peak} KB, {elapsed} elapsed, {rects} re lines, '
                  f'{os.path.getsize(out)} bytes of PostScript')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
