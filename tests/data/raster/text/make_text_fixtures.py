#!/usr/bin/python3
"""Text pages for comparing the raster device with mutool draw: text only (no images or forms).

  cairo-text.pdf        cairo: DejaVu Sans and Serif (embedded as CID TrueType subsets), Nimbus Sans and Roman
                        (OpenType CFF, embedded as CFF subsets) and IPAGothic (Japanese, CID TrueType), at several
                        sizes, rotated and scaled
  cairo-type3.pdf       cairo: a user font whose glyphs are drawn paths, which cairo writes as a Type 3 font with
                        one glyph procedure a glyph; a paragraph of repeated glyphs at two sizes and rotated
  reportlab-text.pdf    reportlab: DejaVu Sans embedded as a simple TrueType font, and the standard fonts
                        Helvetica, Times and Courier, which are not embedded and render through the URW
                        substitutes
  render-modes.pdf      reportlab: the eight text render modes 0 to 7 (the clipping modes with stripes painted
                        through the clip), one row each

Run from this folder: ./make_text_fixtures.py. The files carry fixed dates so that they are the same on every run
with the same library versions.
"""

import ctypes
import ctypes.util
import math

import cairo
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DEJAVU = '/usr/share/fonts/truetype/dejavu/'
URW = '/usr/share/fonts/opentype/urw-base35/'
IPA = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'

LOREM = ('Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et '
         'dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex '
         'ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore.')


def wrap(text, width):
    lines, line = [], ''
    for word in text.split():
        if len(line) + len(word) + 1 > width:
            lines.append(line)
            line = word
        else:
            line = (line + ' ' + word).strip()
    lines.append(line)
    return lines


def fixed_date(surface):
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, '2026-12-01T00:00:00Z')
    surface.set_metadata(cairo.PDFMetadata.MOD_DATE, '2026-12-01T00:00:00Z')


def cairo_face(path):
    """A cairo font face of a font file, through FreeType (pycairo has no constructor for one)."""
    lib = ctypes.CDLL(ctypes.util.find_library('cairo'))
    ft = ctypes.CDLL(ctypes.util.find_library('freetype'))
    library = ctypes.c_void_p()
    ft.FT_Init_FreeType(ctypes.byref(library))
    face = ctypes.c_void_p()
    ft.FT_New_Face(library, path.encode(), 0, ctypes.byref(face))
    lib.cairo_ft_font_face_create_for_ft_face.restype = ctypes.c_void_p
    return lib, lib.cairo_ft_font_face_create_for_ft_face(face, 0)


def cairo_text():
    surface = cairo.PDFSurface('cairo-text.pdf', 595, 842)
    fixed_date(surface)
    ctx = cairo.Context(surface)
    lib, _ = cairo_face(DEJAVU + 'DejaVuSans.ttf')
    lib.cairo_set_font_face.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    # The raw cairo_t of the pycairo context, to set faces made through FreeType.
    raw = ctypes.c_void_p.from_address(id(ctx) + object.__basicsize__).value
    y = 40
    faces = [(DEJAVU + 'DejaVuSans.ttf', [7, 9, 12]), (DEJAVU + 'DejaVuSerif.ttf', [8, 11]),
             (URW + 'NimbusSans-Regular.otf', [9, 13]), (URW + 'NimbusRoman-Italic.otf', [10])]
    for path, sizes in faces:
        _, face = cairo_face(path)
        for size in sizes:
            lib.cairo_set_font_face(raw, face)
            ctx.set_font_size(size)
            ctx.set_source_rgb(0.1, 0.1, 0.3)
            for line in wrap(LOREM, int(520 / (size * 0.5))):
                ctx.move_to(40, y)
                ctx.show_text(line)
                y += size * 1.3
            y += 6
    _, ipa = cairo_face(IPA)
    lib.cairo_set_font_face(raw, ipa)
    ctx.set_font_size(14)
    ctx.set_source_rgb(0.3, 0, 0)
    for line in ['日本語のテキストを表示します。', 'ひらがな、カタカナ、漢字の混在した文章。']:
        ctx.move_to(40, y)
        ctx.show_text(line)
        y += 20
    _, sans = cairo_face(DEJAVU + 'DejaVuSans.ttf')
    lib.cairo_set_font_face(raw, sans)
    ctx.set_font_size(16)
    for angle in [-30, 15, 90]:
        ctx.save()
        ctx.translate(300, y + 150)
        ctx.rotate(math.radians(angle))
        ctx.move_to(0, 0)
        ctx.show_text('Rotated %d degrees' % angle)
        ctx.restore()
    ctx.save()
    ctx.translate(40, 800)
    ctx.scale(2.5, 1)
    ctx.move_to(0, 0)
    ctx.show_text('Wide text')
    ctx.restore()
    surface.finish()


# A user font: each glyph a few straight and curved strokes, filled as outlines.
GLYPHS = {
    'a': [('circle', 0.32, 0.3, 0.22), ('rect', 0.5, 0.05, 0.1, 0.5)],
    'b': [('rect', 0.08, 0.0, 0.1, 0.75), ('circle', 0.4, 0.27, 0.24)],
    'o': [('circle', 0.33, 0.28, 0.26)],
    'l': [('rect', 0.1, 0.0, 0.12, 0.75)],
    'x': [('diag', 0.05, 0.0, 0.55, 0.55), ('diag', 0.55, 0.0, 0.05, 0.55)],
    ' ': [],
}


def type3_font():
    lib = ctypes.CDLL(ctypes.util.find_library('cairo'))
    render_t = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p)
    unicode_t = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong))
    lib.cairo_user_font_face_create.restype = ctypes.c_void_p
    for name in ['cairo_arc', 'cairo_rectangle', 'cairo_move_to', 'cairo_line_to']:
        getattr(lib, name).argtypes = [ctypes.c_void_p] + [ctypes.c_double] * (5 if name == 'cairo_arc' else 4 if
                                                                                name == 'cairo_rectangle' else 2)
    lib.cairo_set_line_width.argtypes = [ctypes.c_void_p, ctypes.c_double]
    for name in ['cairo_fill', 'cairo_stroke', 'cairo_new_sub_path']:
        getattr(lib, name).argtypes = [ctypes.c_void_p]

    class Extents(ctypes.Structure):
        _fields_ = [(n, ctypes.c_double) for n in ['x_bearing', 'y_bearing', 'width', 'height', 'x_advance',
                                                   'y_advance']]

    def render(scaled_font, glyph, cr, extents):
        ch = chr(glyph)
        e = ctypes.cast(extents, ctypes.POINTER(Extents)).contents
        e.x_advance = 0.7
        for shape in GLYPHS.get(ch, []):
            if shape[0] == 'circle':
                lib.cairo_new_sub_path(cr)
                lib.cairo_arc(cr, shape[1], -shape[2], shape[3], 0, 2 * math.pi)
                lib.cairo_fill(cr)
            elif shape[0] == 'rect':
                lib.cairo_rectangle(cr, shape[1], -shape[2] - shape[4], shape[3], shape[4])
                lib.cairo_fill(cr)
            else:
                lib.cairo_set_line_width(cr, 0.09)
                lib.cairo_move_to(cr, shape[1], -shape[2])
                lib.cairo_line_to(cr, shape[3], -shape[4])
                lib.cairo_stroke(cr)
        return 0

    def to_unicode(scaled_font, glyph, out):
        out[0] = glyph
        return 0

    face = lib.cairo_user_font_face_create()
    callbacks = (render_t(render), unicode_t(to_unicode))
    lib.cairo_user_font_face_set_render_glyph_func.argtypes = [ctypes.c_void_p, render_t]
    lib.cairo_user_font_face_set_render_glyph_func(face, callbacks[0])
    # Glyph indices are the characters' code points.
    index_t = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong))

    def to_index(scaled_font, unicode, out):
        out[0] = unicode
        return 0

    index = index_t(to_index)
    lib.cairo_user_font_face_set_unicode_to_glyph_func.argtypes = [ctypes.c_void_p, index_t]
    lib.cairo_user_font_face_set_unicode_to_glyph_func(face, index)
    return lib, face, callbacks + (index,)


def cairo_type3():
    surface = cairo.PDFSurface('cairo-type3.pdf', 420, 300)
    fixed_date(surface)
    ctx = cairo.Context(surface)
    lib, face, keep = type3_font()
    lib.cairo_set_font_face.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    raw = ctypes.c_void_p.from_address(id(ctx) + object.__basicsize__).value
    lib.cairo_set_font_face(raw, face)
    text = 'ab lox ball box lab ' * 3
    y = 30
    for size, color in [(12, (0, 0, 0)), (20, (0.6, 0.1, 0.1))]:
        ctx.set_font_size(size)
        ctx.set_source_rgb(*color)
        for _ in range(4):
            ctx.move_to(20, y)
            ctx.show_text(text[:int(560 / size)])
            y += size * 1.4
    ctx.save()
    ctx.translate(200, 270)
    ctx.rotate(math.radians(-20))
    ctx.set_font_size(16)
    ctx.move_to(0, 0)
    ctx.show_text('box ball lox')
    ctx.restore()
    surface.finish()
    del keep


def reportlab_text():
    pdfmetrics.registerFont(TTFont('DejaVuSans', DEJAVU + 'DejaVuSans.ttf'))
    c = canvas.Canvas('reportlab-text.pdf', pagesize=(595, 842), pageCompression=1, invariant=1)
    y = 800
    for font, sizes in [('DejaVuSans', [8, 11]), ('Helvetica', [9, 12]), ('Helvetica-Bold', [10]),
                        ('Times-Roman', [9, 12]), ('Times-Italic', [11]), ('Courier', [10])]:
        for size in sizes:
            c.setFont(font, size)
            c.setFillColorRGB(0.05, 0.05, 0.05)
            for line in wrap(LOREM, int(520 / (size * 0.5))):
                c.drawString(40, y, line)
                y -= size * 1.3
            y -= 6
    c.setFont('Helvetica', 14)
    c.saveState()
    c.translate(300, 120)
    c.rotate(30)
    c.drawString(0, 0, 'Rotated Helvetica')
    c.restoreState()
    c.showPage()
    c.save()


def render_modes():
    c = canvas.Canvas('render-modes.pdf', pagesize=(420, 520), pageCompression=1, invariant=1)
    for mode in range(8):
        y = 470 - mode * 62
        c.saveState()
        c.setFillColorRGB(0.1, 0.3, 0.8)
        c.setStrokeColorRGB(0.8, 0.2, 0.1)
        c.setLineWidth(0.8)
        t = c.beginText(20, y)
        t.setFont('Helvetica-Bold', 40)
        t.setTextRenderMode(mode)
        t.textOut('Mode %d Rg' % mode)
        c.drawText(t)
        # The clip of modes 4 to 7 holds from the end of the text object: stripes show it.
        if mode >= 4:
            c.setFillColorRGB(0.1, 0.6, 0.2)
            for x in range(0, 420, 6):
                c.rect(x, y - 12, 3, 50, stroke=0, fill=1)
        c.restoreState()
    c.showPage()
    c.save()


if __name__ == '__main__':
    cairo_text()
    cairo_type3()
    reportlab_text()
    render_modes()
