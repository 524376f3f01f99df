#!/usr/bin/python3
"""Writes the seed corpus of the CFF conversion fuzz target into this folder: two cairo subsets (copied from
tests/data/fontfiles/cff), and small programs built with the CFF seed builder (../cff/make_seeds.py) whose
charstrings reach the conversion rules: every Type 2 operator with hint masks, reals, flex and seac; local and
global subroutines that call themselves or each other; a chain of subroutines deeper than the nesting limit and one
that doubles its output at every level; a CID-keyed font of two font dictionaries with their own subroutines and
CIDs in three blocks of 256; and names with a space, a slash and a line end."""
import importlib.util
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('cffseeds', os.path.join(here, '..', 'cff', 'make_seeds.py'))
cff = importlib.util.module_from_spec(spec)
spec.loader.exec_module(cff)
num, op, real, font, charset0, ROS = cff.num, cff.op, cff.real, cff.font, cff.charset0, cff.ROS

OPS = {'hstem': 1, 'vstem': 3, 'vmoveto': 4, 'rlineto': 5, 'hlineto': 6, 'vlineto': 7, 'rrcurveto': 8,
       'callsubr': 10, 'return': 11, 'endchar': 14, 'op15': 15, 'hstemhm': 18, 'hintmask': 19, 'cntrmask': 20,
       'rmoveto': 21, 'hmoveto': 22, 'vstemhm': 23, 'rcurveline': 24, 'rlinecurve': 25, 'vvcurveto': 26,
       'hhcurveto': 27, 'callgsubr': 29, 'vhcurveto': 30, 'hvcurveto': 31, 'hflex': 0x0c22, 'flex': 0x0c23,
       'hflex1': 0x0c24, 'flex1': 0x0c25}


def t2(text):
    """A Type 2 charstring: integers, reals ending in "f" (the 16.16 form), operator names, raw bytes as #xx."""
    out = b''
    for w in text.split():
        if w in OPS:
            out += op(OPS[w])
        elif w.startswith('#'):
            out += bytes([int(w[1:], 16)])
        elif w.endswith('f'):
            out += b'\xff' + struct.pack('>i', round(float(w[:-1]) * 65536))
        else:
            v = int(w)
            out += num(v) if -1131 <= v <= 1131 else b'\x1c' + struct.pack('>h', v)
    return out


WIDTHS = num(300) + op(20) + real('500.5') + op(21)
GLYPHS = [
    'endchar',
    '100 10 20 30 -40 hstem 5 6 vstemhm 1 2 hintmask #c0 0 0 rmoveto 10 20 30 hlineto 40 50 vlineto '
    '1 2 3 4 5 6 rrcurveto 1 2 3 4 5 6 7 8 rcurveline 1 2 3 4 5 6 7 8 rlinecurve endchar',
    '7 hmoveto 1 2 3 4 5 vvcurveto 1 2 3 4 5 6 7 8 9 hhcurveto 1 2 3 4 5 6 7 8 9 vhcurveto '
    '1 2 3 4 5 hvcurveto 12.5f -0.25f rlineto 5 vmoveto cntrmask #80 endchar',
    '0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 12 50 flex 1 2 3 4 5 6 7 hflex 1 2 3 4 5 6 7 8 9 hflex1 '
    '1 0 3 0 5 0 7 0 9 -1 11 flex1 1 2 3 4 5 6 7 8 9 10 11 flex1 7 op15 endchar',
    '10 20 100 65 194 endchar',
    '0 0 rmoveto -107 callsubr -106 callgsubr rlineto endchar',
    '0 0 rmoveto -105 callsubr 9 callsubr callsubr endchar',
]
SUBRS = [t2('10 20 rlineto return'), t2('1 hlineto -105 callsubr return'), t2('2 vlineto -106 callsubr return')]
GSUBRS = [t2('-107 callsubr 3 vlineto return'), t2('30 40 return')]


def chain(depth, calls):
    """Subroutines 0 .. depth - 1, each calling the next one `calls` times, the last drawing one line."""
    subrs = [t2(' '.join(['%d callsubr' % (k + 1 - 107)] * calls) + ' return') for k in range(depth)]
    return subrs + [t2('1 1 rlineto return')]


SEEDS = {
    'operators': font(charset=charset0(range(34, 34 + len(GLYPHS) - 1)), private=WIDTHS,
                      charstrings=[t2(g) for g in GLYPHS], subrs=SUBRS, gsubrs=GSUBRS),
    'nesting': font(charset=charset0([34]), private=WIDTHS, subrs=chain(80, 1),
                    charstrings=[t2('endchar'), t2('0 0 rmoveto -107 callsubr endchar')]),
    'expansion': font(charset=charset0([34, 35]), private=WIDTHS, subrs=chain(20, 2),
                      charstrings=[t2('endchar'), t2('0 0 rmoveto -107 callsubr endchar'),
                                   t2('0 0 rmoveto -90 callsubr endchar')]),
    'cid-blocks': font(top=ROS, strings=(b'Adobe', b'Identity'), glyphs=5, charset=charset0([1, 255, 256, 600]),
                       fd_select=b'\x00\x00\x01\x00\x01\x00',
                       charstrings=[t2('endchar'), t2('0 0 rmoveto -107 callsubr endchar'),
                                    t2('5 hmoveto -107 callsubr endchar'), t2('1 endchar'),
                                    t2('0 0 rmoveto -107 callgsubr endchar')],
                       gsubrs=[t2('4 4 rlineto return')],
                       fds=((b'', WIDTHS), (real('.002') + num(0) + num(0) + real('.002') + num(0) + num(0) +
                                           op(0x0c07), num(100) + op(20) + num(3) + op(0x0c11))),
                       fd_subrs=([t2('1 hlineto return')], [t2('2 vlineto return')])),
    'names': font(top=num(391) + op(0), strings=(b'1.0\n/evil (x) def', b'my glyph', b'a/b'),
                  charset=charset0([392, 393]), encoding=b'\x00\x02\x41\x42', private=WIDTHS,
                  charstrings=[t2('endchar'), t2('0 0 rmoveto 10 hlineto endchar'), t2('endchar')]),
}

if __name__ == '__main__':
    for name, data in SEEDS.items():
        with open(os.path.join(here, name + '.cff'), 'wb') as f:
            f.write(data)
    for name in ('NimbusRoman-Regular-Type1C', 'URWGothic-Book-CIDFontType0C'):
        shutil.copy(os.path.join(cff.fixtures, name + '.cff'), os.path.join(here, name + '.cff'))
