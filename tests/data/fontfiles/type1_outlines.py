#!/usr/bin/python3
"""Prints the glyph outlines of Type 1 font programs as fontTools reads them, for the font-file tests:
    type1_outlines.py FILE...
Per file a line "font <file>", or "unread <file> <reason>" when fontTools cannot read it; then per glyph
"glyph <name> <advance>" followed by its path, one segment a line: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z",
or "undrawn <name> <reason>". Programs without a Subrs array (every subroutine expanded into the charstrings)
get an empty one, which the reader would otherwise demand.
"""
import sys

from fontTools.misc import eexec, psCharStrings, psLib
from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Font


def fmt(v):
    return repr(float(v))


def dump(path):
    try:
        font = psLib.suckfont(T1Font(path).data)
        private = font['Private']
        lenIV = private.get('lenIV', 4)
        subrs = private.get('Subrs', [])
        charStrings = font['CharStrings']
    except Exception as e:  # noqa: BLE001 - any failure of the reader is reported, not fatal
        print('unread', path, type(e).__name__)
        return
    print('font', path)
    for name, data in charStrings.items():
        decrypted, _ = eexec.decrypt(data, 4330)
        glyph = psCharStrings.T1CharString(decrypted[lenIV:], subrs=subrs)
        pen = RecordingPen()
        try:
            glyph.draw(pen)
        except Exception as e:  # noqa: BLE001
            print('undrawn', name, type(e).__name__)
            continue
        print('glyph', name, fmt(glyph.width))
        for op, points in pen.value:
            if op == 'moveTo':
                print('M', *[fmt(c) for p in points for c in p])
            elif op == 'lineTo':
                print('L', *[fmt(c) for p in points for c in p])
            elif op == 'curveTo':
                print('C', *[fmt(c) for p in points for c in p])
            elif op in ('closePath', 'endPath'):
                print('Z')


if __name__ == '__main__':
    for arg in sys.argv[1:]:
        dump(arg)
