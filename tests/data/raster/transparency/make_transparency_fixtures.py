#!/usr/bin/python3
"""Transparency pages for comparing the raster device with mutool draw, written with pikepdf as raw content
streams so that every operator is the one named here:

  opacity.pdf      ca and CA: fills and wide strokes at several opacities over coloured bars, overlapping
                   shapes that compound their opacity
  blend-modes.pdf  the sixteen blend modes, one cell each, a shape painted over bars of six colours, at full
                   opacity and at 0.6
  soft-masks.pdf   soft masks installed by gs, one page each: luminosity masks in DeviceGray and DeviceRGB
                   groups, with a /BC backdrop and a /TR transfer function; alpha masks with and without /TR;
                   mask groups that are isolated, non-isolated and knockout; a mask group that itself draws
                   under a soft mask (nested groups)
  soft-masks-tr-reference.pdf
                   pages 2, 3 and 5 of soft-masks.pdf (the masks with /TR) drawn without transfer functions, the
                   mask groups' colours and opacities passed through the functions here instead: mutool draw
                   ignores soft-mask transfer functions, so it renders the references from these
  groups.pdf       transparency groups drawn by Do over coloured bars: an isolated and a non-isolated group of
                   shapes in the Multiply mode, an isolated knockout group of shapes at half opacity, a group painted at
                   an opacity of its own, and an isolated group nested in a non-isolated one
  transparency-page.pdf
                   an A4 page for the benchmark: forty shapes in every blend mode under a luminosity
                   soft mask whose group draws under a soft mask of its own (groups nested two deep), then more
                   shapes (two hundred) unmasked at several opacities

Opacities stay out of masked drawing: mutool draws a soft mask's group with the opacity of what the mask is
applied to, where the group is drawn at full opacity here, so the two would differ by that opacity.

Fill and stroke stay separate operators: the fill-and-stroke operators under transparency are painted as two
objects here and as one knockout pair by mutool, which is another matter than these files test.

Run from this folder: ./make_transparency_fixtures.py. The files are the same on every run with the same
pikepdf version.
"""

import random

import pikepdf
from pikepdf import Array, Dictionary, Name

W, H = 240, 160

BARS = [(1, 0, 0), (0, 0.6, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (0.5, 0.5, 0.5)]


def bars(x, y, w, h):
    """Six vertical bars of colour filling the box."""
    out = []
    bw = w / len(BARS)
    for i, (r, g, b) in enumerate(BARS):
        out.append(f'{r} {g} {b} rg {x + i * bw:.2f} {y} {bw:.2f} {h} re f')
    return '\n'.join(out)


def circle(cx, cy, r):
    k = 0.5523 * r
    return (f'{cx + r} {cy} m {cx + r} {cy + k} {cx + k} {cy + r} {cx} {cy + r} c '
            f'{cx - k} {cy + r} {cx - r} {cy + k} {cx - r} {cy} c '
            f'{cx - r} {cy - k} {cx - k} {cy - r} {cx} {cy - r} c '
            f'{cx + k} {cy - r} {cx + r} {cy - k} {cx + r} {cy} c h')


def new_pdf():
    pdf = pikepdf.new()
    pdf.docinfo = pdf.make_indirect(Dictionary(Producer='make_transparency_fixtures.py'))
    return pdf


def add_page(pdf, content, ext_gstates):
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, W, H])))
    pdf.pages.append(page)
    page = pdf.pages[-1]
    page.obj.Contents = pdf.make_stream(content.encode())
    page.obj.Resources = Dictionary(ExtGState=Dictionary(ext_gstates))


def save(pdf, name):
    pdf.save(name, static_id=True, compress_streams=False)


def opacity():
    pdf = new_pdf()
    gs = {f'/F{int(a * 100)}': Dictionary(ca=a) for a in (0.25, 0.5, 0.75)}
    gs.update({f'/S{int(a * 100)}': Dictionary(CA=a) for a in (0.3, 0.6)})
    content = [bars(0, 0, W, H)]
    for i, a in enumerate((0.25, 0.5, 0.75)):
        content.append(f'q /F{int(a * 100)} gs 1 1 1 rg {15 + i * 75} 90 60 50 re f Q')
    content.append('q /F50 gs 0.8 0 0.8 rg ' + circle(60, 50, 35) + ' f ' + circle(100, 50, 35) + ' f Q')
    content.append('q /S30 gs 12 w 0 0 0 RG 150 20 m 230 80 l S Q')
    content.append('q /S60 gs 8 w 1 1 1 RG 1 J 150 80 m 230 20 l S Q')
    content.append('q /F50 gs 1 0.5 0 rg 160 100 60 40 re f /S60 gs 6 w 0 0 0.5 RG 165 105 50 30 re S Q')
    add_page(pdf, '\n'.join(content), gs)
    save(pdf, 'opacity.pdf')


MODES = ['Normal', 'Multiply', 'Screen', 'Overlay', 'Darken', 'Lighten', 'ColorDodge', 'ColorBurn', 'HardLight',
         'SoftLight', 'Difference', 'Exclusion', 'Hue', 'Saturation', 'Color', 'Luminosity']


def blend_modes():
    pdf = new_pdf()
    gs = {f'/B{i}': Dictionary(BM=Name('/' + m)) for i, m in enumerate(MODES)}
    gs['/Half'] = Dictionary(ca=0.6)
    for opacity_name in (None, '/Half'):
        content = []
        cw, ch = W / 4, H / 4
        for i, _ in enumerate(MODES):
            x, y = (i % 4) * cw, H - (i // 4 + 1) * ch
            content.append(bars(x + 2, y + 2, cw - 4, ch - 4))
            content.append('q ' + (opacity_name + ' gs ' if opacity_name else '') + f'/B{i} gs')
            content.append(f'0.9 0.5 0.2 rg {circle(x + cw * 0.35, y + ch / 2, ch * 0.3)} f')
            content.append(f'0.2 0.3 0.8 rg {circle(x + cw * 0.65, y + ch / 2, ch * 0.3)} f Q')
        add_page(pdf, '\n'.join(content), gs)
    save(pdf, 'blend-modes.pdf')


def mask_group(pdf, content, cs='/DeviceGray', isolated=False, knockout=False, resources=None):
    group = Dictionary(S=Name.Transparency, CS=Name(cs), I=isolated, K=knockout)
    stream = pdf.make_stream(content.encode())
    stream.Type = Name.XObject
    stream.Subtype = Name.Form
    stream.BBox = Array([0, 0, W, H])
    stream.Group = group
    if resources is not None:
        stream.Resources = resources
    return stream


def soft_masks():
    pdf = new_pdf()
    invert = Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([1]), C1=Array([0]), N=1)
    curve = Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0]), C1=Array([1]), N=2.5)
    stripes = '\n'.join(f'{i / 7:.3f} g {20 + i * 25} 20 25 120 re f' for i in range(8))
    painted = bars(0, 0, W, H) + '\n0 0 0 rg 30 60 180 40 re f'
    half = Dictionary(ca=0.5)

    def page(mask, extra_gs=None):
        gs = {'/M': Dictionary(SMask=mask), '/None': Dictionary(SMask=Name('/None'))}
        gs.update(extra_gs or {})
        # The masked drawing, then a clear mask and a frame drawn without it.
        content = '/M gs\n' + painted + '\n/None gs 0 0 0 RG 2 w 5 5 230 150 re S'
        add_page(pdf, content, gs)

    # 1. Luminosity of gray stripes, black backdrop outside them.
    page(Dictionary(S=Name.Luminosity, G=mask_group(pdf, stripes)))
    # 2. The same over a white backdrop, through an inverting transfer function.
    page(Dictionary(S=Name.Luminosity, BC=Array([1]), TR=invert, G=mask_group(pdf, stripes)))
    # 3. Luminosity of colours in an RGB group, through a curve.
    page(Dictionary(S=Name.Luminosity, TR=curve,
                    G=mask_group(pdf, bars(20, 30, 200, 100), '/DeviceRGB', isolated=True)))
    # 4. Alpha of shapes painted at several opacities.
    res = Dictionary(ExtGState=Dictionary(H=half, Q=Dictionary(ca=0.25)))
    alpha_content = ('0 0 1 rg ' + circle(80, 80, 60) + ' f /H gs ' + circle(160, 80, 60) + ' f /Q gs 20 10 200 30 re f')
    page(Dictionary(S=Name.Alpha, G=mask_group(pdf, alpha_content, '/DeviceRGB', resources=res)))
    # 5. Alpha through the curve, of shapes apart (so that the reference can pass each opacity through it).
    page(Dictionary(S=Name.Alpha, TR=curve, G=alpha_apart(pdf, 1, 0.5, 0.25)))
    # 6. A knockout mask group: where the half-opaque shapes overlap only the upper one counts.
    knock = '/H gs 0 g ' + circle(90, 80, 60) + ' f 0.5 g ' + circle(150, 80, 60) + ' f'
    page(Dictionary(S=Name.Alpha, G=mask_group(pdf, knock, isolated=True, knockout=True,
                                                resources=Dictionary(ExtGState=Dictionary(H=half)))))
    # 7. A non-isolated, non-knockout luminosity group of overlapping half-opaque grays.
    page(Dictionary(S=Name.Luminosity, BC=Array([0.2]),
                    G=mask_group(pdf, '/H gs 1 g ' + circle(90, 80, 60) + ' f 0.8 g ' + circle(150, 80, 60) + ' f',
                                 resources=Dictionary(ExtGState=Dictionary(H=half)))))
    # 8. Nested: the mask group draws its stripes under a soft mask of its own.
    inner = Dictionary(S=Name.Luminosity, G=mask_group(pdf, '1 g ' + circle(120, 80, 70) + ' f'))
    outer_res = Dictionary(ExtGState=Dictionary(I=Dictionary(SMask=inner)))
    page(Dictionary(S=Name.Luminosity, G=mask_group(pdf, '/I gs ' + stripes, resources=outer_res)))
    save(pdf, 'soft-masks.pdf')

    # The references of pages 2, 3 and 5, with the transfer functions applied to what the groups draw.
    ref = new_pdf()
    pdf = ref
    inverted = '\n'.join(f'{1 - i / 7:.3f} g {20 + i * 25} 20 25 120 re f' for i in range(8))
    page(Dictionary(S=Name.Luminosity, BC=Array([0]), G=mask_group(ref, inverted)))
    lums = '\n'.join(f'{(0.3 * r + 0.59 * g + 0.11 * b) ** 2.5:.4f} g {20 + i * 200 / 6:.2f} 30 {200 / 6:.2f} 100 re f'
                     for i, (r, g, b) in enumerate(BARS))
    page(Dictionary(S=Name.Luminosity, G=mask_group(ref, lums)))
    page(Dictionary(S=Name.Alpha, G=alpha_apart(ref, 1, 0.5 ** 2.5, 0.25 ** 2.5)))
    save(ref, 'soft-masks-tr-reference.pdf')


def alpha_apart(pdf, *opacities):
    """An RGB mask group of three shapes side by side at these opacities."""
    out = []
    for i, a in enumerate(opacities):
        out.append(f'/GS{i} gs 0 0 1 rg {20 + i * 70} 30 60 100 re f')
    gs = Dictionary({f'/GS{i}': Dictionary(ca=a) for i, a in enumerate(opacities)})
    return mask_group(pdf, ' '.join(out), '/DeviceRGB', resources=Dictionary(ExtGState=gs))


def transparency_page():
    pw, ph = 595, 842
    rnd = random.Random(41)
    pdf = new_pdf()
    gs = {f'/A{i}': Dictionary(ca=a, CA=a) for i, a in enumerate((0.3, 0.5, 0.7, 0.9))}
    gs.update({f'/B{i}': Dictionary(BM=Name('/' + m)) for i, m in enumerate(MODES)})
    gs['/Unmasked'] = Dictionary(SMask=Name('/None'))

    def shapes(count, x0, y0, w, h, opacities):
        out = []
        for _ in range(count):
            r, g, b = rnd.random(), rnd.random(), rnd.random()
            opacity = f'/A{rnd.randrange(4)} gs ' if opacities else ''
            out.append(f'q {opacity}/B{rnd.randrange(16)} gs {r:.3f} {g:.3f} {b:.3f} rg')
            out.append(circle(x0 + rnd.random() * w, y0 + rnd.random() * h, 10 + rnd.random() * 40) + ' f Q')
        return '\n'.join(out)

    inner_content = '\n'.join(f'{i / 20:.3f} g 0 {i * ph / 20:.1f} {pw} {ph / 20:.1f} re f' for i in range(20))
    inner = Dictionary(S=Name.Luminosity, G=page_group(pdf, inner_content, pw, ph))
    outer_content = ('/In gs\n' + '\n'.join(f'{(i % 5) / 4:.3f} g {i * pw / 16:.1f} 0 {pw / 16:.1f} {ph} re f'
                                             for i in range(16)))
    outer = Dictionary(S=Name.Luminosity, G=page_group(pdf, outer_content, pw, ph, Dictionary(
        ExtGState=Dictionary(In=Dictionary(SMask=inner)))))
    gs['/Masked'] = Dictionary(SMask=outer)
    content = [bars(0, 0, pw, ph), '/Masked gs', shapes(40, 0, 0, pw, ph, False), '/Unmasked gs',
               shapes(200, 0, 0, pw, ph, True)]
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, pw, ph])))
    pdf.pages.append(page)
    page = pdf.pages[-1]
    page.obj.Contents = pdf.make_stream('\n'.join(content).encode())
    page.obj.Resources = Dictionary(ExtGState=Dictionary(gs))
    save(pdf, 'transparency-page.pdf')


def groups():
    pdf = new_pdf()
    gs = {'/Mul': Dictionary(BM=Name.Multiply), '/Scr': Dictionary(BM=Name.Screen), '/Half': Dictionary(ca=0.5),
          '/Group60': Dictionary(ca=0.6)}
    inner_gs = Dictionary(ExtGState=Dictionary(gs))
    shapes = ('1 0 0 rg ' + circle(90, 80, 45) + ' f 0 0 1 rg ' + circle(150, 80, 45) + ' f 0 1 0 rg ' +
              circle(120, 115, 40) + ' f')

    def group(content, isolated=False, knockout=False, resources=inner_gs):
        stream = mask_group(pdf, content, '/DeviceRGB', isolated, knockout, resources)
        return pdf.make_indirect(stream)

    def page(do_gs, form):
        content = bars(0, 0, W, H) + '\n' + do_gs + '/G Do'
        page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, W, H])))
        pdf.pages.append(page)
        page = pdf.pages[-1]
        page.obj.Contents = pdf.make_stream(content.encode())
        page.obj.Resources = Dictionary(ExtGState=Dictionary(gs), XObject=Dictionary(G=form))

    page('', group('/Mul gs ' + shapes, isolated=True))
    page('', group('/Mul gs ' + shapes))
    page('', group('/Half gs ' + shapes, isolated=True, knockout=True))
    page('/Group60 gs ', group(shapes, isolated=True))
    inner = group('/Scr gs ' + shapes, isolated=True)
    outer_resources = Dictionary(ExtGState=Dictionary(gs), XObject=Dictionary(In=inner))
    page('', group('0.9 0.8 0.2 rg 40 40 160 80 re f /Mul gs /In Do', resources=outer_resources))
    save(pdf, 'groups.pdf')


def page_group(pdf, content, w, h, resources=None):
    stream = mask_group(pdf, content, resources=resources)
    stream.BBox = Array([0, 0, w, h])
    return stream


if __name__ == '__main__':
    opacity()
    blend_modes()
    soft_masks()
    groups()
    transparency_page()
