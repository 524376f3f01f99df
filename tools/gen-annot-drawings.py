#!/usr/bin/python3
"""Generates annotations/AnnotDrawingData.cc, the built-in drawings of annotations that have no appearance of their
own (declared in annotations/AnnotDrawings.h): the sixteen note icons, the four file-attachment and two sound
icons, and the fourteen standard stamps.

Run from anywhere with the system Python, which has fontTools:
    /usr/bin/python3 tools/gen-annot-drawings.py

Every drawing is a content-stream fragment of path and state operators, stored as literal text.

- Icons are drawn in a 24 x 24 box with the origin at the lower left. The framed ones fill a rounded square with
  the current fill colour (which the annotation sets), then stroke their figure twice: in a dark gray, and shifted
  up by one unit in a lighter gray, for a raised look. The plain note icons draw one figure in a colour of their
  own. The figures are drawn here, below, from lines, arcs and curves.
- Stamps are drawn in a box 26.484743 units high and as wide as the stamp needs, flipped so that y grows downwards:
  a translucent white plate, the stamp's name as lettering, and a frame band around it. The lettering is the
  outlines of DejaVu Sans Bold (a freely licensed face; /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf),
  its quadratic curves raised to cubic ones, scaled to a cap height of 12 units and centred in the frame.
"""
import math
import os

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
OUTPUT = os.path.join(ROOT, 'annotations', 'AnnotDrawingData.cc')
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'

# A quarter circle of radius 1 as one cubic segment.
KAPPA = 0.5522847498


def num(v):
    """At most three decimals, no trailing zeros, never "-0"."""
    text = ('%.3f' % v).rstrip('0').rstrip('.')
    return '0' if text in ('-0', '') else text


class Path:
    """Path operators with absolute coordinates, so that a copy can be moved."""

    def __init__(self):
        self.ops = []

    def m(self, x, y):
        self.ops.append(('m', [x, y]))
        return self

    def l(self, x, y):
        self.ops.append(('l', [x, y]))
        return self

    def c(self, x1, y1, x2, y2, x3, y3):
        self.ops.append(('c', [x1, y1, x2, y2, x3, y3]))
        return self

    def h(self):
        self.ops.append(('h', []))
        return self

    def re(self, x, y, w, h):
        self.ops.append(('re', [x, y, w, h]))
        return self

    def lines(self, *points, close=False):
        self.m(*points[0])
        for p in points[1:]:
            self.l(*p)
        if close:
            self.h()
        return self

    def arc(self, cx, cy, r, a0, a1, move=True):
        """An arc of a circle from angle a0 to a1 (degrees, counter-clockwise when a1 > a0), in pieces of at most
        90 degrees."""
        pieces = max(1, int(math.ceil(abs(a1 - a0) / 90 - 1e-9)))
        step = math.radians(a1 - a0) / pieces
        k = 4 / 3 * math.tan(step / 4)
        t = math.radians(a0)
        if move:
            self.m(cx + r * math.cos(t), cy + r * math.sin(t))
        for _ in range(pieces):
            t1 = t + step
            self.c(cx + r * (math.cos(t) - k * math.sin(t)), cy + r * (math.sin(t) + k * math.cos(t)),
                   cx + r * (math.cos(t1) + k * math.sin(t1)), cy + r * (math.sin(t1) - k * math.cos(t1)),
                   cx + r * math.cos(t1), cy + r * math.sin(t1))
            t = t1
        return self

    def circle(self, cx, cy, r):
        return self.arc(cx, cy, r, 0, 360).h()

    def rounded_rect(self, x0, y0, x1, y1, inset, ctrl):
        """Clockwise from the left end of the top edge; each corner a curve that starts and ends `inset` from it
        with its control points `ctrl` from it."""
        self.m(x0 + inset, y1).l(x1 - inset, y1)
        self.c(x1 - ctrl, y1, x1, y1 - ctrl, x1, y1 - inset).l(x1, y0 + inset)
        self.c(x1, y0 + ctrl, x1 - ctrl, y0, x1 - inset, y0).l(x0 + inset, y0)
        self.c(x0 + ctrl, y0, x0, y0 + ctrl, x0, y0 + inset).l(x0, y1 - inset)
        self.c(x0, y1 - ctrl, x0 + ctrl, y1, x0 + inset, y1)
        return self.h()

    def rotated(self, degrees, cx=12, cy=12):
        t = math.radians(degrees)
        cos, sin = math.cos(t), math.sin(t)
        out = Path()
        for op, args in self.ops:
            if op == 're':
                raise ValueError('a rectangle cannot be turned')
            moved = []
            for x, y in zip(args[::2], args[1::2]):
                moved += [cx + (x - cx) * cos - (y - cy) * sin, cy + (x - cx) * sin + (y - cy) * cos]
            out.ops.append((op, moved))
        return out

    def text(self, dy=0.0):
        lines = []
        for op, args in self.ops:
            coords = [v + (dy if i % 2 else 0) for i, v in enumerate(args)]
            if op == 're':
                coords[3] = args[3]
            lines.append(' '.join([num(v) for v in coords] + [op]))
        return ' '.join(lines) + ' '


class Flip:
    """A part drawn inside "q <matrix> cm ... Q"; moving it moves the matrix."""

    def __init__(self, matrix, items):
        self.matrix = matrix
        self.items = items


def emit(items, dy=0.0):
    out = ''
    for item in items:
        if isinstance(item, str):
            out += item + '\n'
        elif isinstance(item, Flip):
            a, b, c, d, e, f = item.matrix
            out += 'q\n%s %s %s %.6g %s %s cm\n' % (num(a), num(b), num(c), d, num(e), num(f + dy))
            out += emit(item.items) + 'Q\n'
        else:
            path, paint = item
            out += path.text(dy) + paint + '\n'
    return out


def stroked(path):
    return (path, 'S')


def style(width, cap, join):
    return ['%.7g w' % width, '%d J' % cap, '%d j' % join]


DARK_GRAY = '0.533333 0.541176 0.521569 RG'
LIGHT_GRAY = '0.729412 0.741176 0.713725 RG'
ROUND, BUTT, MITER, BEVEL = 1, 0, 0, 2


def framed(frame, figure):
    """The frame filled with the current colour, then the figure in dark gray and, one unit higher, light gray."""
    return (frame.text() + 'f\n[] 0.0 d\n4 M\n' + DARK_GRAY + '\n' + emit(figure) + LIGHT_GRAY + '\n' +
            emit(figure, 1.0))


def note_frame():
    return Path().rounded_rect(0, 0, 24, 24, 3.602, 1.613)


def icon_frame():
    return Path().rounded_rect(1, 1, 23, 23, 3.301, 1.477)


def plain(colour, figure):
    return colour + '\n' + emit(figure)


#------------------------------------------------------------------------
# Note icons
#------------------------------------------------------------------------

def note():
    sheet = Path().m(6, 19.5).l(18, 19.5).l(18, 7).c(18, 5.6, 16.9, 4.5, 15.5, 4.5).l(8.5, 4.5)
    sheet.c(7.1, 4.5, 6, 5.6, 6, 7).h()
    text = Path()
    for y in (15.5, 12.5, 9.5):
        text.m(9, y).l(15, y)
    pin = Path().m(12, 16.8).l(12, 19.5)
    head = Path().circle(12, 20.6, 0.8)
    curls = Path().m(15.5, 4.5).c(15.5, 6, 16.5, 7, 18, 7).m(8.5, 4.5).c(8.5, 6, 7.5, 7, 6, 7)
    return framed(note_frame(), style(2, ROUND, ROUND) + [stroked(sheet)] + style(1.5, ROUND, MITER) +
                  [stroked(text)] + style(1.85625, ROUND, ROUND) + [stroked(pin)] + ['1 w', stroked(head),
                                                                                    stroked(curls)])


def comment():
    balloon = Path().m(7.5, 19).l(16.5, 19).c(17.9, 19, 19, 17.9, 19, 16.5).l(19, 11.5)
    balloon.c(19, 10.1, 17.9, 9, 16.5, 9).l(11, 9).l(6.5, 5).l(8, 9).l(7.5, 9)
    balloon.c(6.1, 9, 5, 10.1, 5, 11.5).l(5, 16.5).c(5, 17.9, 6.1, 19, 7.5, 19).h()
    return framed(icon_frame(), style(2, BUTT, ROUND) + [stroked(balloon)])


def key():
    ring = Path().circle(15.5, 15.5, 4)
    shaft = Path().m(12.7, 12.7).l(5, 5).m(6.5, 6.5).l(8.6, 4.4).m(8.9, 8.9).l(10.6, 7.2)
    hole = Path().circle(16.6, 16.6, 1.1)
    return framed(icon_frame(), style(2, ROUND, MITER) + [stroked(ring), stroked(shaft), '1.5 w', stroked(hole)])


def help_icon():
    mark = Path().arc(12, 15, 4, 160, -40)
    end = mark.ops[-1][1][4:6]
    mark.c(end[0] - 1.2, end[1] - 1, 12, 11.8, 12, 10.5).l(12, 9.2)
    # In the flipped system y' = (24 - y) / 0.999991: the dot sits at y = 6.
    dot = Path().circle(12, 18.0002, 0.6)
    return framed(icon_frame(), style(2.5, ROUND, ROUND) + [stroked(mark)] +
                  [Flip((1, 0, 0, -0.999991, 0, 24), style(1.539286, ROUND, MITER) + [stroked(dot)])])


def star_points(cx, cy, outer, inner, start=90):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        t = math.radians(start + 36 * i)
        points.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return points


def new_paragraph():
    # The star and the bowl are drawn in a flipped system (y' = 24 - y); upright they sit at the upper left and
    # beside the stem.
    star = Path().lines(*star_points(6.6, 24 - 19, 2.5, 1.1, start=-90), close=True)
    bowl = Path().arc(11, 24 - 13.2, 1.4, 90, 270)
    stems = Path().m(16.5, 16).l(12, 16).l(12, 5).m(15.2, 16).l(15.2, 5)
    return framed(icon_frame(), [Flip((1, 0, 0, -1, 0, 24), style(4, BUTT, BEVEL) + [stroked(bowl)])] +
                  [Flip((1, 0, 0, -1, 0, 24), style(1.004413, ROUND, ROUND) + [stroked(star)])] +
                  style(2, BUTT, MITER) + [stroked(stems)])


def paragraph():
    stems = Path().m(17.5, 19).l(11, 19).m(12.5, 19).l(12.5, 5).m(16, 19).l(16, 5)
    bowl = Path().m(10.5, 16.6).c(9.2, 16.6, 8.6, 15.6, 8.6, 14.6).c(8.6, 13.6, 9.2, 12.6, 10.5, 12.6)
    return framed(icon_frame(), style(2, ROUND, ROUND) + [stroked(stems), '4 w', stroked(bowl)])


def insert():
    lines = Path()
    for y in (18, 14, 10, 6):
        lines.m(10, y).l(19, y)
    head = Path().lines((4, 16.2), (7.5, 14), (4, 11.8))
    return framed(icon_frame(), style(2, ROUND, MITER) + [stroked(lines), stroked(head)])


def cross():
    figure = Path().m(6, 5).l(18, 17).m(18, 5).l(6, 17)
    return framed(icon_frame(), style(2.5, ROUND, MITER) + [stroked(figure)])


def circle_icon():
    return framed(icon_frame(), style(2.5, ROUND, ROUND) + [stroked(Path().circle(12, 11.5, 7.5))])


def check():
    return plain('0.8 0.2 0.8 RG', style(4, ROUND, ROUND) + [stroked(Path().lines((6, 12), (10, 8), (18, 16)))])


def star():
    points = [(12, 22), (15.4, 15.8), (22, 14.8), (17, 10), (18.2, 3.2), (12, 6.4), (5.8, 3.2), (7, 10), (2, 14.8),
              (8.6, 15.8)]
    return plain('0.2 0.8 0.6 RG', style(2.5, ROUND, ROUND) + [stroked(Path().lines(*points, close=True))])


def right_arrow():
    figure = Path().circle(12.5, 12, 7).m(8, 12).l(16, 12).m(13, 9).l(16, 12).l(13, 15)
    return plain(DARK_GRAY, style(2.5, ROUND, ROUND) + [stroked(figure)])


def right_pointer():
    return plain('0.9 0.4 0.2 rg', [(Path().lines((6, 8), (6, 16), (18, 12), close=True), 'f')])


def up_arrow():
    figure = Path().m(12, 6).l(12, 18).m(9, 15).l(12, 18).l(15, 15)
    return plain('0.2 0.6 0.9 RG', style(2.5, ROUND, ROUND) + [stroked(figure)])


def up_left_arrow():
    figure = Path().m(18, 6).l(6, 18).m(11, 18).l(6, 18).l(6, 13)
    return plain('0.9 0.2 0.8 RG', style(2.5, ROUND, ROUND) + [stroked(figure)])


def cross_hairs():
    figure = Path().m(12, 10).l(12, 14).m(10, 12).l(14, 12).circle(12, 12, 5)
    return plain('0.2 0.8 0.3 RG', style(2.5, ROUND, ROUND) + [stroked(figure)])


NOTE_ICONS = [
    ('Note', note), ('Comment', comment), ('Key', key), ('Help', help_icon), ('NewParagraph', new_paragraph),
    ('Paragraph', paragraph), ('Insert', insert), ('Cross', cross), ('Circle', circle_icon), ('Check', check),
    ('Star', star), ('RightArrow', right_arrow), ('RightPointer', right_pointer), ('UpArrow', up_arrow),
    ('UpLeftArrow', up_left_arrow), ('CrossHairs', cross_hairs),
]

#------------------------------------------------------------------------
# File-attachment and sound icons
#------------------------------------------------------------------------


def push_pin():
    # Upright, then tilted so that the needle points to the lower left.
    needle = Path().m(12, 4).l(12, 10.5).rotated(-30)
    plate = Path().m(8, 10.5).l(16, 10.5).rotated(-30)
    body = Path().m(10.2, 10.5).l(10.6, 15.5).m(13.8, 10.5).l(13.4, 15.5).rotated(-30)
    head = Path().rounded_rect(8.6, 15.5, 15.4, 19.5, 1.5, 1.5 * (1 - KAPPA)).rotated(-30)
    return framed(icon_frame(), style(1.5, ROUND, ROUND) + [stroked(needle)] + style(2, ROUND, ROUND) +
                  [stroked(plate), stroked(body), stroked(head)])


def paperclip():
    wire = Path().m(13.5, 15.5).l(13.5, 7.5).c(13.5, 6.5, 12.8, 5.8, 12, 5.8).c(11.2, 5.8, 10.5, 6.5, 10.5, 7.5)
    wire.l(10.5, 17.5).c(10.5, 19.5, 11.6, 20.7, 13.2, 20.7).c(14.8, 20.7, 16, 19.5, 16, 17.5).l(16, 6.5)
    wire.c(16, 4.5, 14.6, 3.2, 12.2, 3.2).c(9.8, 3.2, 8, 4.5, 8, 6.5).l(8, 15.5)
    return framed(icon_frame(), style(1.5, ROUND, ROUND) + [stroked(wire.rotated(-30))])


def tag():
    outline = Path().lines((8.5, 4.5), (15.5, 4.5), (15.5, 14.5), (12, 18), (8.5, 14.5), close=True).rotated(40)
    hole = Path().circle(12, 14.6, 1.1).rotated(40)
    string = Path().m(12, 15.7).c(12, 18.5, 13, 20, 15, 20.5).rotated(40)
    return framed(icon_frame(), style(2, ROUND, ROUND) + [stroked(outline)] + style(1.2, ROUND, ROUND) +
                  [stroked(hole), stroked(string)])


def graph():
    axes = Path().lines((5, 19), (5, 5), (19, 5))
    curve = Path().lines((7.5, 8), (10.5, 13), (13.5, 10), (18, 17))
    return framed(icon_frame(), style(2, BUTT, MITER) + [stroked(axes)] + style(1.5, ROUND, ROUND) +
                  [stroked(curve)])


def mic():
    capsule = Path().m(10, 17).l(10, 13).c(10, 11.9, 10.9, 11, 12, 11).c(13.1, 11, 14, 11.9, 14, 13).l(14, 17)
    capsule.c(14, 18.1, 13.1, 19, 12, 19).c(10.9, 19, 10, 18.1, 10, 17).h()
    holder = Path().m(7.5, 14.5).l(7.5, 13).arc(12, 13, 4.5, 180, 360, move=False).l(16.5, 14.5)
    stand = Path().m(12, 8.5).l(12, 5.5).m(9, 5).l(15, 5)
    return framed(icon_frame(), style(2, ROUND, ROUND) + [stroked(capsule)] + style(1.5, ROUND, ROUND) +
                  [stroked(holder)] + style(2, BUTT, MITER) + [stroked(stand)])


def speaker():
    box = Path().lines((4, 10), (7, 10), (11, 6), (11, 18), (7, 14), (4, 14), close=True)
    waves = Path()
    for r in (3.5, 6, 8.5):
        waves.arc(11.5, 12, r, -42, 42)
    return framed(icon_frame(), style(1.5, ROUND, ROUND) + [stroked(box), stroked(waves)])


ATTACHMENT_ICONS = [('Tag', tag), ('Graph', graph), ('PushPin', push_pin), ('Paperclip', paperclip)]
SOUND_ICONS = [('Mic', mic), ('Speaker', speaker)]

#------------------------------------------------------------------------
# Stamps
#------------------------------------------------------------------------

STAMP_HEIGHT = 26.484743
TEAL = '0 0.298039 0.431373'
DARK_RED = '0.74902 0 0'
BRIGHT_RED = '0.74902 0.0117647 0.0117647'
DRAFT_GRAY = '0.215686 0.215686 0.215686'
BAND_GRAY = '0.211765 0.211765 0.211765'

# Name, lettering, width, lettering colour, lettering outline width, band colour, band clip width, flip height.
STAMPS = [
    ('Approved', 'APPROVED', 127.008179, TEAL, 0.531496, TEAL, 127, '26.484744'),
    ('AsIs', 'AS IS', 79.758179, TEAL, 0.265748, TEAL, None, '26.484744'),
    ('Confidential', 'CONFIDENTIAL', 155.508179, DARK_RED, 0.531496, BRIGHT_RED, None, '26.484741'),
    ('Departmental', 'DEPARTMENTAL', 170.508179, TEAL, 0.531496, TEAL, None, '26.484741'),
    ('Draft', 'DRAFT', 79.758179, DRAFT_GRAY, 0.531496, BAND_GRAY, None, '26.484741'),
    ('Experimental', 'EXPERIMENTAL', 170.508179, TEAL, 0.531496, TEAL, None, '26.484741'),
    ('Expired', 'EXPIRED', 106.758179, DARK_RED, 0.531496, DARK_RED, None, '26.484741'),
    ('Final', 'FINAL', 79.758179, TEAL, 0.531496, TEAL, None, '26.484741'),
    ('ForComment', 'FOR COMMENT', 170.508179, TEAL, 0.265748, TEAL, None, '26.484741'),
    ('ForPublicRelease', 'FOR PUBLIC RELEASE', 222.258179, TEAL, 0.265748, TEAL, 222, '26.484741'),
    ('NotApproved', 'NOT APPROVED', 170.508179, DARK_RED, 0.531496, DARK_RED, None, '26.484741'),
    ('NotForPublicRelease', 'NOT FOR PUBLIC RELEASE', 268.008179, DARK_RED, 0.531496, DARK_RED, 268, '26.484741'),
    ('Sold', 'SOLD', 74.508179, BRIGHT_RED, 0.531496, BRIGHT_RED, None, '26.484744'),
    ('TopSecret', 'TOP SECRET', 141.258179, DARK_RED, 0.531496, DARK_RED, 141, '26.484741'),
]

# Where the lettering goes, in the flipped box: inside the band's inner rectangle, with room on either side.
INNER_TOP, INNER_BOTTOM, INNER_LEFT, INNER_RIGHT = 3.844, 22.617, 3.867, 3.844
CAP_HEIGHT = 12
SIDE_ROOM = 5


class OutlinePen(BasePen):
    """Glyph outlines as path operators, placed by `place`; quadratic pieces become cubic ones (BasePen's own
    conversion)."""

    def __init__(self, glyph_set, path, place):
        super().__init__(glyph_set)
        self.path = path
        self.place = place

    def _moveTo(self, p):
        self.path.m(*self.place(p))

    def _lineTo(self, p):
        self.path.l(*self.place(p))

    def _curveToOne(self, p1, p2, p3):
        self.path.c(*self.place(p1), *self.place(p2), *self.place(p3))

    def _closePath(self):
        self.path.h()


def lettering(font, text, width):
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    hmtx = font['hmtx']
    glyphs = [cmap[ord(ch)] for ch in text]
    advance = sum(hmtx[g][0] for g in glyphs)
    cap = font['glyf']['H'].yMax
    room = width - INNER_LEFT - INNER_RIGHT - 2 * SIDE_ROOM
    scale = min(CAP_HEIGHT / cap, room / advance)
    x = INNER_LEFT + (width - INNER_LEFT - INNER_RIGHT - advance * scale) / 2
    baseline = (INNER_TOP + INNER_BOTTOM) / 2 + cap * scale / 2
    path = Path()
    for g in glyphs:
        origin = x
        pen = OutlinePen(glyph_set, path, lambda p, o=origin: (o + p[0] * scale, baseline - p[1] * scale))
        glyph_set[g].draw(pen)
        x += hmtx[g][0] * scale
    return path


def stamp(font, name, text, width, colour, outline, band_colour, clip, flip):
    plate = Path().rounded_rect(2.137, 2.129, width - 2.121, 24.359, 1.27, 1.27 * (1 - KAPPA))
    band = Path().rounded_rect(0.398, 0.398, width - 0.399, 26.086, 3, 3 * (1 - KAPPA))
    band.re(3.867, 3.844, width - 3.844 - 3.867, 22.617 - 3.844)
    out = '1 0 0 -1 0 %s cm\nq\n' % flip
    if name == 'Expired':
        out += DARK_RED + ' RG\n3.454725 w\n' + plate.text() + 'S\n'
    out += '1 1 1 rg /a0 gs\n' + plate.text() + 'f\n'
    out += '/a1 gs\n%s rg\n1 1 1 RG\n%s w\n0 J\n0 j\n4 M\n' % (colour, repr(outline))
    out += lettering(font, text, width).text() + 'B\n'
    out += '%s rg\n0.797243 w\n1 J\n1 j\n' % band_colour
    if clip is not None:
        out += 'q\n0 0 %d 26.484 re W n\n' % clip + band.text() + 'f*\nQ\n' + band.text() + 'S\n'
    else:
        out += band.text() + 'B*\n'
    return out + 'Q\n'


#------------------------------------------------------------------------
# Output
#------------------------------------------------------------------------

def literal(text, width=112):
    """A C++ string literal of the text, its lines split at blanks into pieces of at most `width` characters."""
    pieces = []
    for line in text.split('\n')[:-1]:
        line += '\\n'
        while len(line) > width:
            cut = line.rindex(' ', 0, width) + 1
            pieces.append(line[:cut])
            line = line[cut:]
        pieces.append(line)
    return '\n'.join('    "%s"' % piece for piece in pieces)


def main():
    font = TTFont(FONT)
    out = [
        '// Generated by tools/gen-annot-drawings.py: the built-in icons and stamps, the stamps\' lettering from the',
        '// outlines of DejaVu Sans Bold. Do not edit: change the generator and run it again.',
        '// clang-format off',
        '',
        '#include "annotations/AnnotDrawings.h"',
        '',
    ]
    for table, icons in (('annotNoteIcons', NOTE_ICONS), ('annotFileAttachmentIcons', ATTACHMENT_ICONS),
                         ('annotSoundIcons', SOUND_ICONS)):
        out.append('const AnnotIconDrawing %s[%d] = {' % (table, len(icons)))
        for name, make in icons:
            out.append('{"%s",\n%s},' % (name, literal(make())))
        out.append('};')
        out.append('')
    out.append('const AnnotStampDrawing annotStampDrawings[%d] = {' % len(STAMPS))
    for name, text, width, colour, outline, band, clip, flip in STAMPS:
        out.append('{"%s", %s,\n%s},' % (name, repr(width), literal(stamp(font, name, text, width, colour, outline,
                                                                            band, clip, flip))))
    out.append('};')
    with open(OUTPUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
