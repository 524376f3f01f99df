#!/usr/bin/python3
# Writes, for each font file named, what fontTools reads of it: the advance of glyph 0 ("notdef W"), then
# "U GID W" for every BMP code point that the Unicode cmap maps to a glyph other than 0, W being the hmtx
# advance x 1000 / unitsPerEm. The form tests compare the W arrays and CIDToGIDMaps of added fonts with it.
#   make_font_widths.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf font-widths-DejaVuSans.txt
import sys
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
upem = font['head'].unitsPerEm
hmtx = font['hmtx']
order = font.getGlyphOrder()
cmap = font['cmap'].getcmap(0, 3) or font['cmap'].getcmap(3, 1)
with open(sys.argv[2], 'w') as out:
    out.write('notdef %.3f\n' % (hmtx[order[0]][0] * 1000.0 / upem))
    for u in sorted(cmap.cmap):
        if u > 0xFFFF:
            continue
        name = cmap.cmap[u]
        gid = font.getGlyphID(name)
        if gid:
            out.write('%d %d %.3f\n' % (u, gid, hmtx[name][0] * 1000.0 / upem))
