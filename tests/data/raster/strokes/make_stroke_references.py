#!/usr/bin/python3
"""Renders the scenes of scenes.txt with cairo (pycairo) as the independent reference of the rasteriser's fills
and strokes: one 8-bit gray PGM per scene, black on white. Run from this folder: ./make_stroke_references.py"""

import cairo

SIZE = 96


def parse(line):
    head, path = line.split(':', 1)
    fields = head.split()
    scene = {'kind': fields[0], 'name': fields[1]}
    for f in fields[2:]:
        k, v = f.split('=')
        scene[k] = v
    scene['path'] = path.split()
    return scene


def points(tokens):
    return [tuple(float(v) for v in t.split(',')) for t in tokens]


def add_path(ctx, tokens):
    i = 0
    while i < len(tokens):
        op = tokens[i]
        if op == 'M':
            ctx.move_to(*points(tokens[i + 1:i + 2])[0])
            i += 2
        elif op == 'L':
            ctx.line_to(*points(tokens[i + 1:i + 2])[0])
            i += 2
        elif op == 'C':
            (a, b), (c, d), (e, f) = points(tokens[i + 1:i + 4])
            ctx.curve_to(a, b, c, d, e, f)
            i += 4
        elif op == 'Z':
            ctx.close_path()
            i += 1
        else:
            raise ValueError(op)


def render(scene):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, SIZE, SIZE)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    ctx.set_tolerance(0.05)
    if scene.get('matrix', '-') != '-':
        a, b, c, d, e, f = (float(v) for v in scene['matrix'].split(','))
        ctx.transform(cairo.Matrix(a, b, c, d, e, f))
    add_path(ctx, scene['path'])
    if scene['kind'] == 'fill':
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD if scene.get('eo') == '1' else cairo.FILL_RULE_WINDING)
        ctx.fill()
    else:
        ctx.set_line_width(float(scene['w']))
        ctx.set_line_cap([cairo.LINE_CAP_BUTT, cairo.LINE_CAP_ROUND, cairo.LINE_CAP_SQUARE][int(scene.get('cap', 0))])
        ctx.set_line_join([cairo.LINE_JOIN_MITER, cairo.LINE_JOIN_ROUND,
                           cairo.LINE_JOIN_BEVEL][int(scene.get('join', 0))])
        ctx.set_miter_limit(float(scene.get('miter', 10)))
        if scene.get('dash', '-') != '-':
            ctx.set_dash([float(v) for v in scene['dash'].split(',')], float(scene.get('phase', 0)))
        ctx.stroke()
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    # RGB24 is 32 bits a pixel in native byte order; gray on white, so any channel will do.
    gray = bytes(data[y * stride + x * 4] for y in range(SIZE) for x in range(SIZE))
    with open(scene['name'] + '.pgm', 'wb') as out:
        out.write(b'P5\n%d %d\n255\n' % (SIZE, SIZE) + gray)


def main():
    with open('scenes.txt') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                render(parse(line))


if __name__ == '__main__':
    main()
