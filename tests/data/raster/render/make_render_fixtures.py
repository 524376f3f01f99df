#!/usr/bin/python3
"""Vector pages for comparing the raster device with mutool draw: paths only (no text, images or forms).

  grid.pdf               reportlab: caps x joins x line widths (0, 0.5, 1 and 10 pixels at 72 dpi, one page
                         each) x dash phases, each cell a zigzag with a curve and a closed triangle
  reportlab-shapes.pdf   reportlab: rectangles, rounded rectangles, circles, ellipses, wedges, polygons, Bezier
                         curves, dashes and a clip, in gray and RGB (CMYK would compare two colour conversions,
                         not two rasterisers)
  cairo-shapes.pdf       cairo: a star by both fill rules, arcs, curves, rotated and scaled shapes, a clip
  cairo-chart.pdf        cairo: a plot with a grid of half-pixel lines, polylines, filled areas and markers
  cairo-map.pdf          cairo: several hundred small polygons filled and outlined, as a map draws them

Run from this folder: ./make_render_fixtures.py. The shapes come from a seeded generator, so the files are the
same on every run with the same library versions.
"""

import math
import random

import cairo
from reportlab.lib.colors import Color
from reportlab.pdfgen import canvas

CAPS = [0, 1, 2]
JOINS = [0, 1, 2]
WIDTHS = [0, 0.5, 1, 10]
CELL_W, CELL_H = 120, 90
MARGIN = 20


def grid():
    columns = 4  # solid, then three dash phases
    page = (2 * MARGIN + columns * CELL_W, 2 * MARGIN + len(CAPS) * len(JOINS) * CELL_H)
    c = canvas.Canvas('grid.pdf', pagesize=page, pageCompression=1, invariant=1)
    for width in WIDTHS:
        m = max(width, 2)
        dash = [3 * m, 2 * m]
        row = 0
        for cap in CAPS:
            for join in JOINS:
                for col in range(columns):
                    x0 = MARGIN + col * CELL_W
                    y0 = page[1] - MARGIN - (row + 1) * CELL_H
                    c.setLineWidth(width)
                    c.setLineCap(cap)
                    c.setLineJoin(join)
                    if col == 0:
                        c.setDash([], 0)
                    else:
                        c.setDash(dash, [0, m, 2.5 * m][col - 1])
                    c.setStrokeColorRGB(0.1 * col, 0.2, 0.5 - 0.1 * col)
                    p = c.beginPath()
                    p.moveTo(x0 + 15, y0 + 20)
                    p.lineTo(x0 + 40, y0 + 70)
                    p.lineTo(x0 + 55, y0 + 22)
                    p.curveTo(x0 + 70, y0 + 80, x0 + 95, y0 + 80, x0 + 105, y0 + 30)
                    c.drawPath(p, stroke=1, fill=0)
                    t = c.beginPath()
                    t.moveTo(x0 + 70, y0 + 12)
                    t.lineTo(x0 + 100, y0 + 16)
                    t.lineTo(x0 + 82, y0 + 30)
                    t.close()
                    c.drawPath(t, stroke=1, fill=0)
                row += 1
        c.showPage()
    c.save()


def reportlab_shapes():
    rnd = random.Random(7)
    c = canvas.Canvas('reportlab-shapes.pdf', pagesize=(400, 300), pageCompression=1, invariant=1)
    c.setFillColorRGB(0.95, 0.92, 0.8)
    c.rect(0, 0, 400, 300, stroke=0, fill=1)
    for i in range(12):
        c.setFillColor(Color(rnd.random(), rnd.random(), rnd.random()))
        c.setStrokeColor(Color(rnd.random() * 0.8, rnd.random() * 0.8, rnd.random() * 0.8))
        c.setLineWidth(rnd.choice([0.5, 1, 2.5, 4]))
        x, y = rnd.uniform(10, 330), rnd.uniform(10, 230)
        kind = i % 6
        if kind == 0:
            c.rect(x, y, rnd.uniform(20, 60), rnd.uniform(15, 50), stroke=1, fill=1)
        elif kind == 1:
            c.roundRect(x, y, rnd.uniform(30, 60), rnd.uniform(20, 50), 8, stroke=1, fill=1)
        elif kind == 2:
            c.circle(x + 20, y + 20, rnd.uniform(8, 30), stroke=1, fill=1)
        elif kind == 3:
            c.ellipse(x, y, x + rnd.uniform(30, 70), y + rnd.uniform(10, 40), stroke=1, fill=1)
        elif kind == 4:
            c.wedge(x, y, x + 50, y + 50, rnd.uniform(0, 180), rnd.uniform(40, 250), stroke=1, fill=1)
        else:
            p = c.beginPath()
            p.moveTo(x, y)
            for _ in range(5):
                p.lineTo(x + rnd.uniform(-30, 50), y + rnd.uniform(-20, 50))
            p.close()
            c.drawPath(p, stroke=1, fill=1, fillMode=rnd.choice([0, 1]))
    c.setStrokeGray(0.2)
    c.setDash([6, 3, 1, 3], 2)
    c.setLineWidth(1.5)
    c.bezier(20, 280, 120, 180, 220, 300, 380, 200)
    c.setDash([], 0)
    c.saveState()
    clip = c.beginPath()
    clip.circle(300, 90, 60)
    c.clipPath(clip, stroke=0, fill=0)
    c.setStrokeColorRGB(0.7, 0.1, 0.1)
    c.setLineWidth(3)
    for k in range(0, 200, 9):
        c.line(220 + k, 20, 240 + k - 80, 170)
    c.restoreState()
    c.setFillGray(0.3)
    c.setStrokeColorRGB(0, 0.4, 0.8)
    c.setLineJoin(1)
    c.setLineWidth(6)
    p = c.beginPath()
    p.moveTo(30, 40)
    p.lineTo(60, 110)
    p.lineTo(90, 40)
    p.lineTo(20, 85)
    p.lineTo(100, 85)
    p.close()
    c.drawPath(p, stroke=1, fill=1, fillMode=1)
    c.showPage()
    c.save()


def pdf_surface(name, width, height):
    surface = cairo.PDFSurface(name, width, height)
    # A fixed date keeps the file the same from run to run.
    surface.set_metadata(cairo.PDF_METADATA_CREATE_DATE, '2026-01-01T00:00:00Z')
    return surface


def cairo_shapes():
    surface = pdf_surface('cairo-shapes.pdf', 360, 260)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.rectangle(0, 0, 360, 260)
    ctx.fill()
    for i, rule in enumerate([cairo.FILL_RULE_WINDING, cairo.FILL_RULE_EVEN_ODD]):
        cx, cy, r = 70 + 120 * i, 70, 55
        ctx.new_path()
        for k in range(5):
            a = -math.pi / 2 + k * 4 * math.pi / 5
            ctx.line_to(cx + r * math.cos(a), cy + r * math.sin(a))
        ctx.close_path()
        ctx.set_fill_rule(rule)
        ctx.set_source_rgb(0.2, 0.4 + 0.3 * i, 0.8)
        ctx.fill_preserve()
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_line_width(1.2)
        ctx.stroke()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.set_source_rgb(0.9, 0.3, 0.1)
    ctx.arc(300, 70, 45, 0.3, 5.2)
    ctx.close_path()
    ctx.fill()
    ctx.save()
    ctx.translate(80, 190)
    ctx.rotate(0.4)
    ctx.scale(1.6, 0.7)
    ctx.rectangle(-30, -25, 60, 50)
    ctx.set_source_rgb(0.3, 0.7, 0.3)
    ctx.fill_preserve()
    ctx.restore()
    ctx.set_line_width(2.5)
    ctx.set_source_rgb(0.1, 0.3, 0.1)
    ctx.stroke()
    ctx.move_to(160, 240)
    ctx.curve_to(180, 120, 260, 260, 340, 150)
    ctx.set_line_width(7)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgb(0.5, 0.2, 0.6)
    ctx.stroke()
    ctx.save()
    ctx.arc(250, 200, 40, 0, 2 * math.pi)
    ctx.clip()
    ctx.set_source_rgb(0.1, 0.5, 0.9)
    ctx.set_line_width(1)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    for k in range(0, 100, 4):
        ctx.move_to(200 + k, 150)
        ctx.line_to(180 + k, 250)
    ctx.stroke()
    ctx.restore()
    ctx.set_dash([5, 2, 1, 2], 1)
    ctx.set_line_join(cairo.LINE_JOIN_BEVEL)
    ctx.set_line_width(2)
    ctx.set_source_rgb(0, 0, 0)
    ctx.move_to(20, 250)
    ctx.line_to(60, 215)
    ctx.line_to(100, 250)
    ctx.line_to(140, 215)
    ctx.stroke()
    surface.finish()


def cairo_chart():
    rnd = random.Random(11)
    surface = pdf_surface('cairo-chart.pdf', 420, 280)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    left, bottom, right, top = 40, 250, 400, 20
    ctx.set_line_width(0.5)
    ctx.set_source_rgb(0.8, 0.8, 0.8)
    for k in range(11):
        x = left + k * (right - left) / 10
        ctx.move_to(x, top)
        ctx.line_to(x, bottom)
        y = top + k * (bottom - top) / 10
        ctx.move_to(left, y)
        ctx.line_to(right, y)
    ctx.stroke()
    ctx.set_line_width(1)
    ctx.set_source_rgb(0, 0, 0)
    ctx.rectangle(left, top, right - left, bottom - top)
    ctx.stroke()
    colours = [(0.85, 0.2, 0.2), (0.2, 0.5, 0.85), (0.2, 0.65, 0.3)]
    for s, colour in enumerate(colours):
        values = []
        v = rnd.uniform(0.3, 0.7)
        for k in range(60):
            v = min(0.95, max(0.05, v + rnd.uniform(-0.06, 0.06)))
            values.append(v)
        xs = [left + k * (right - left) / 59 for k in range(60)]
        ys = [bottom - val * (bottom - top) for val in values]
        if s == 0:
            ctx.move_to(xs[0], bottom)
            for x, y in zip(xs, ys):
                ctx.line_to(x, y)
            ctx.line_to(xs[-1], bottom)
            ctx.close_path()
            ctx.set_source_rgb(1, 0.85, 0.85)
            ctx.fill()
        ctx.set_source_rgb(*colour)
        ctx.set_line_width(1.5 if s else 1)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        for k, (x, y) in enumerate(zip(xs, ys)):
            (ctx.line_to if k else ctx.move_to)(x, y)
        ctx.stroke()
        for x, y in list(zip(xs, ys))[::6]:
            ctx.arc(x, y, 2.5, 0, 2 * math.pi)
            ctx.fill()
    surface.finish()


def cairo_map():
    rnd = random.Random(3)
    surface = pdf_surface('cairo-map.pdf', 400, 300)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(0.85, 0.92, 1)
    ctx.paint()
    step = 20
    jitter = {}
    for gx in range(0, 400 + step, step):
        for gy in range(0, 300 + step, step):
            jitter[(gx, gy)] = (gx + rnd.uniform(-6, 6), gy + rnd.uniform(-6, 6))
    ctx.set_line_width(0.6)
    for gx in range(0, 400, step):
        for gy in range(0, 300, step):
            corners = [jitter[(gx, gy)], jitter[(gx + step, gy)], jitter[(gx + step, gy + step)],
                       jitter[(gx, gy + step)]]
            ctx.move_to(*corners[0])
            for p in corners[1:]:
                ctx.line_to(*p)
            ctx.close_path()
            g = rnd.uniform(0.5, 0.9)
            ctx.set_source_rgb(g * 0.8, g, g * 0.6)
            ctx.fill_preserve()
            ctx.set_source_rgb(0.3, 0.3, 0.3)
            ctx.stroke()
    ctx.set_source_rgb(0.2, 0.3, 0.9)
    ctx.set_line_width(3)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.move_to(0, 150)
    for k in range(1, 21):
        ctx.line_to(k * 20, 150 + 40 * math.sin(k / 3.0) + rnd.uniform(-5, 5))
    ctx.stroke()
    surface.finish()


if __name__ == '__main__':
    grid()
    reportlab_shapes()
    cairo_shapes()
    cairo_chart()
    cairo_map()
