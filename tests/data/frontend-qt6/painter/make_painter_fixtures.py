#!/usr/bin/python3
"""Pages for comparing the painter backend with the raster backend, made with pikepdf.

  strokes.pdf   dashes with a phase at line widths 0.5, 1 and 4; the three joins and the three caps
  blend.pdf     page 1: the blend modes Qt has, one square each over a striped backdrop; page 2: the same squares
                in the modes Qt lacks (Overlay, Hue, Saturation, Color, Luminosity); page 3: page 2 in Normal
  shadings.pdf  axial shadings: linear in their parameter (one exponential function of exponent 1), not linear
                (exponent 3, and a stitching of three pieces), extended and not
  images.pdf    a colour-keyed RGB image, a gray soft-masked image, a soft mask of another size than its image,
                and an image mask painted where its samples are 1 (Decode [1 0])
  groups.pdf    transparency groups: a form group at opacity 0.5, groups nested in groups, a group with a
                blend mode inside
  type3.pdf     page 1: a Type 3 font of drawn glyphs, at two sizes, rotated, and a code whose glyph name is no
                CharProcs key; page 2: a glyph whose procedure shows its own font; page 3: a chain of 20 fonts
                whose glyphs each mark a corner and show two glyphs of the next; page 4: a chain of 120 fonts
                that show one glyph each

Run from this folder: ./make_painter_fixtures.py.
"""
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name


def new_pdf():
    pdf = pikepdf.new()
    return pdf


def add_page(pdf, content, resources=None, size=(300, 300)):
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, size[0], size[1]]),
                                   Contents=pdf.make_stream(content.encode('latin-1')),
                                   Resources=resources if resources is not None else Dictionary()))
    pdf.pages.append(page)


def save(pdf, name):
    pdf.save(name, static_id=True)


def strokes():
    pdf = new_pdf()
    ops = ['0 0 1 RG']
    y = 280
    for width in (0.5, 1, 4):
        for phase in (0, 3, 7):
            ops.append(f'{width} w [9 4 2 4] {phase} d 20 {y} m 280 {y} l S')
            y -= 14
    ops.append('[] 0 d 0 0 0 RG')
    x = 20
    for join in (0, 1, 2):
        for cap in (0, 1, 2):
            ops.append(f'{join} j {cap} J 8 w {x} 20 m {x + 12} 120 l {x + 24} 20 l S')
            x += 30
    ops.append('1 0 0 RG 6 w 1 J [0 12] 0 d 20 150 m 280 150 l S')
    add_page(pdf, '\n'.join(ops))
    save(pdf, 'strokes.pdf')


BACKDROP = '0 0 1 rg 0 0 300 300 re f 1 1 0 rg ' + ' '.join(f'{x} 0 10 300 re' for x in range(0, 300, 20)) + ' f'


def blend():
    pdf = new_pdf()
    supported = ['Normal', 'Multiply', 'Screen', 'Darken', 'Lighten', 'ColorDodge', 'ColorBurn', 'HardLight',
                 'SoftLight', 'Difference', 'Exclusion']
    unsupported = ['Overlay', 'Hue', 'Saturation', 'Color', 'Luminosity']

    def page(modes, forced=None):
        gs = Dictionary()
        ops = [BACKDROP]
        for i, mode in enumerate(modes):
            gs[f'/G{i}'] = Dictionary(Type=Name.ExtGState, BM=Name('/' + (forced or mode)))
            x, y = 10 + (i % 4) * 72, 220 - (i // 4) * 72
            ops.append(f'q /G{i} gs 0.9 0.3 0.2 rg {x} {y} 60 60 re f Q')
        add_page(pdf, '\n'.join(ops), Dictionary(ExtGState=gs))

    page(supported)
    page(unsupported)
    page(unsupported, 'Normal')
    save(pdf, 'blend.pdf')


def shadings():
    pdf = new_pdf()

    def axial(function, extend):
        return Dictionary(ShadingType=2, ColorSpace=Name.DeviceRGB, Coords=Array([20, 0, 280, 0]),
                          Function=function, Extend=Array([extend, extend]))

    linear = Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 0, 0]), C1=Array([0, 0, 1]), N=1)
    cubic = Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1, 1, 0]), C1=Array([0, 0.5, 1]), N=3)
    pieces = [Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array(c0), C1=Array(c1), N=1)
              for c0, c1 in (([1, 0, 0], [0, 1, 0]), ([0, 1, 0], [0, 0, 1]), ([0, 0, 1], [1, 1, 1]))]
    stitched = Dictionary(FunctionType=3, Domain=Array([0, 1]), Functions=Array(pieces), Bounds=Array([0.3, 0.6]),
                          Encode=Array([0, 1, 0, 1, 0, 1]))
    patterns = {'/S0': axial(linear, False), '/S1': axial(cubic, True), '/S2': axial(stitched, False),
                '/S3': axial(linear, True)}
    ops = []
    for i, name in enumerate(patterns):
        y = 230 - i * 70
        ops.append(f'q 0 {y} 300 60 re W n {name[1:]} sh Q')
    resources = Dictionary(Shading=Dictionary({k: v for k, v in patterns.items()}))
    add_page(pdf, '\n'.join(ops).replace('S0 sh', '/S0 sh').replace('S1 sh', '/S1 sh').replace(
        'S2 sh', '/S2 sh').replace('S3 sh', '/S3 sh'), resources)
    save(pdf, 'shadings.pdf')


def image_stream(pdf, width, height, data, **entries):
    stream = pdf.make_stream(zlib.compress(bytes(data)))
    stream['/Filter'] = Name.FlateDecode
    stream['/Type'] = Name.XObject
    stream['/Subtype'] = Name.Image
    stream['/Width'] = width
    stream['/Height'] = height
    for key, value in entries.items():
        stream['/' + key] = value
    return stream


def images():
    pdf = new_pdf()
    w = h = 16
    rgb = []
    for y in range(h):
        for x in range(w):
            rgb += [x * 16, y * 16, 128] if (x + y) % 5 else [255, 0, 255]
    keyed = image_stream(pdf, w, h, rgb, ColorSpace=Name.DeviceRGB, BitsPerComponent=8,
                         Mask=Array([250, 255, 0, 5, 250, 255]))
    gray = [((x * 37 + y * 11) % 256) for y in range(h) for x in range(w)]
    alpha = [min(255, x * 17) for y in range(h) for x in range(w)]
    smask = image_stream(pdf, w, h, alpha, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    masked = image_stream(pdf, w, h, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8, SMask=smask)
    small_mask = image_stream(pdf, 8, 8, [min(255, x * 32) for y in range(8) for x in range(8)],
                              ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    mismatched = image_stream(pdf, w, h, gray, ColorSpace=Name.DeviceGray, BitsPerComponent=8, SMask=small_mask)
    bits = []
    for y in range(h):
        row = 0
        for x in range(w):
            row = (row << 1) | (1 if (x // 4 + y // 4) % 2 else 0)
        bits += [row >> 8, row & 0xff]
    mask = image_stream(pdf, w, h, bits, ImageMask=True, BitsPerComponent=1, Decode=Array([1, 0]))
    xobjects = Dictionary(Keyed=keyed, Masked=masked, Mismatched=mismatched, Mask=mask)
    ops = ['0.8 0.8 0.8 rg 0 0 300 300 re f',
           'q 120 0 0 120 20 160 cm /Keyed Do Q',
           'q 120 0 0 120 160 160 cm /Masked Do Q',
           'q 120 0 0 120 20 20 cm /Mismatched Do Q',
           'q 0 0.5 0 rg 120 0 0 120 160 20 cm /Mask Do Q']
    add_page(pdf, '\n'.join(ops), Dictionary(XObject=xobjects))
    save(pdf, 'images.pdf')


def groups():
    pdf = new_pdf()
    group = Dictionary(S=Name.Transparency, CS=Name.DeviceRGB)

    def form(content, resources=None, bbox=(0, 0, 300, 300)):
        stream = pdf.make_stream(content.encode('latin-1'))
        stream['/Type'] = Name.XObject
        stream['/Subtype'] = Name.Form
        stream['/BBox'] = Array(list(bbox))
        stream['/Group'] = group
        stream['/Resources'] = resources if resources is not None else Dictionary()
        return stream

    half = Dictionary(Type=Name.ExtGState, ca=0.5, CA=0.5)
    multiply = Dictionary(Type=Name.ExtGState, BM=Name.Multiply)
    inner = form('0 1 0 rg 60 60 100 100 re f /M gs 1 0 0 rg 100 100 100 100 re f',
                 Dictionary(ExtGState=Dictionary(M=multiply)))
    outer = form('/H gs 0 0 1 rg 20 20 150 150 re f /Inner Do',
                 Dictionary(ExtGState=Dictionary(H=half), XObject=Dictionary(Inner=inner)))
    ops = [BACKDROP, '/Outer Do', 'q 1 0 0 1 100 100 cm /H gs /Inner Do Q']
    add_page(pdf, '\n'.join(ops), Dictionary(XObject=Dictionary(Outer=outer, Inner=inner),
                                             ExtGState=Dictionary(H=half)))
    save(pdf, 'groups.pdf')


def type3_font(pdf, procs, encoding, resources=None):
    names = list(procs)
    char_procs = Dictionary({'/' + n: pdf.make_stream(p.encode('latin-1')) for n, p in procs.items()})
    font = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 1000, 1000]),
        FontMatrix=Array([0.001, 0, 0, 0.001, 0, 0]), CharProcs=char_procs,
        Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65] + [Name('/' + n) for n in encoding])),
        FirstChar=65, LastChar=65 + len(encoding) - 1, Widths=Array([1000] * len(encoding)),
        Resources=resources if resources is not None else Dictionary()))
    del names
    return font


def type3():
    pdf = new_pdf()
    drawn = type3_font(pdf, {
        'square': '1000 0 0 0 1000 1000 d1 100 100 800 800 re f',
        'triangle': '1000 0 0 0 1000 1000 d1 100 100 m 900 100 l 500 900 l f',
        'ring': '1000 0 0 0 1000 1000 d1 500 500 m 900 500 l 900 900 l 500 900 l h 600 600 m 600 800 l '
                '800 800 l 800 600 l h f*',
    }, ['square', 'triangle', 'ring', 'nosuchglyph'])
    text = ('0 0 1 rg BT /T3 24 Tf 20 250 Td (ABCD) Tj ET '
            'BT /T3 48 Tf 20 180 Td (CBA) Tj ET '
            'BT /T3 24 Tf 0.7 0.7 -0.7 0.7 150 40 Tm (AABBCC) Tj ET')
    add_page(pdf, text, Dictionary(Font=Dictionary(T3=drawn)))

    selfish = type3_font(pdf, {
        'self': '1000 0 0 0 1000 1000 d1 0 0 400 400 re f BT /S 500 Tf 400 400 Td (A) Tj ET',
    }, ['self'])
    selfish.Resources = Dictionary(Font=Dictionary(S=selfish))
    add_page(pdf, 'BT /S 200 Tf 20 20 Td (AA) Tj ET', Dictionary(Font=Dictionary(S=selfish)))

    def chain(length, copies):
        fonts = []
        last = type3_font(pdf, {'leaf': '1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f'}, ['leaf'])
        fonts.append(last)
        for _ in range(length - 1):
            font = type3_font(pdf, {'node': '1000 0 0 0 1000 1000 d1 0 0 100 100 re f BT /N ' +
                                    str(1000 // copies) + ' Tf 0 500 Td (' + 'A' * copies + ') Tj ET'},
                              ['node'], Dictionary(Font=Dictionary(N=last)))
            fonts.append(font)
            last = font
        return last

    add_page(pdf, 'BT /C 200 Tf 20 20 Td (A) Tj ET', Dictionary(Font=Dictionary(C=chain(20, 2))))
    add_page(pdf, 'BT /C 200 Tf 20 20 Td (A) Tj ET', Dictionary(Font=Dictionary(C=chain(120, 1))))
    save(pdf, 'type3.pdf')


if __name__ == '__main__':
    strokes()
    blend()
    shadings()
    images()
    groups()
    type3()
