#!/usr/bin/python3
"""Makes the annotation fixtures and what the oracles read of them.

    make_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-annots.pdf: pages of every annotation subtype PyMuPDF writes, with flags, colours, borders, opacity,
  popups, names (/NM), dates (/M), appearance states, optional content and a rotated page; all with appearances.
- reportlab-form.pdf: a filled reportlab form (text, check box, radio, list and combo fields) whose
  NeedAppearances entry pikepdf removed, so that the stored appearances are what a page shows.
- pikepdf-cases.pdf: hand-made annotations: a bad /Rect, /AS missing beside one and beside two states, two
  annotations sharing one /AP stream, a direct /Popup, popups with and without /Parent, an appearance that draws an
  image, unknown and Watermark subtypes, hidden, no-view, print-only and no-rotate flags; page 3 holds the cases
  mutool draw does not show as they are stored (see make_pikepdf).
- For each FILE.pdf: FILE-screen-ref.pdf without the annotations that have no appearance (mutool draw makes
  appearances for some of them, which the library does not yet) or that a page's list leaves out (mutool draws
  some of them), and FILE-print-ref.pdf that also lacks the hidden and non-printing annotations and has the
  no-view flag cleared: mutool draw always draws as for viewing, so this copy is what a print of FILE shows.
- annotations.tsv: per listed annotation of the three files, what pikepdf reads (cross-checked with PyMuPDF where
  it reads the same entry); debian-links.tsv: the same for the link annotations of some Debian documentation PDFs,
  named by their installed path.

Each file's rows come after a line of "#", its name and the number of pages read. The rows list, per page in
/Annots order, the entries the page's annotation list keeps: dictionaries with a
/Subtype name and a /Rect of four entries, less popups whose /Parent resolves to an object. Columns, tab-separated:
file, page, index in the list, /Subtype, x1 y1 x2 y2 (normalised, entries that are not numbers read as 0 for the
first corner and 1 for the second), colour components or "-", flags, contents and name (/NM) in hexadecimal or "-",
and the appearance state (/AS, else the single state of a normal appearance dictionary, else "Off").
"""

import decimal
import io
import os
import sys

import fitz
import pikepdf
from reportlab.lib.colors import blue, lightgrey, red
from reportlab.pdfgen import canvas

FLAG_HIDDEN, FLAG_PRINT, FLAG_NO_ROTATE, FLAG_NO_VIEW = 2, 4, 16, 32

DEBIAN_LINKS = [
    '/usr/share/doc/r-doc-pdf/manual/R-FAQ.pdf',
    '/usr/share/doc/libtasn1-doc/libtasn1.pdf',
    '/usr/share/doc/octave/liboctave.pdf',
    '/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf',
    '/usr/share/doc/debian-reference-en/docs/debian-reference.en.pdf',
]
# Pages of the larger Debian files, so that the table stays small.
DEBIAN_MAX_PAGES = 20

# PyMuPDF's page and annotation objects must live until the process ends: this version corrupts its own type
# table when one of them is destroyed early.
KEEP = []


def kept(obj):
    KEEP.append(obj)
    return obj


def make_fitz(path):
    doc = fitz.open()
    ocg_off = doc.add_ocg('Hidden layer', on=False)
    for make_page in (fitz_shapes, fitz_markup, lambda page: fitz_flags(page, ocg_off), fitz_widgets, fitz_rotated):
        make_page(kept(doc.new_page(width=400, height=500)))
    doc.save(path, garbage=3, deflate=True)
    doc.close()
    drop_need_appearances(path)
    states_follow_values(path)


def fitz_shapes(page):
    """Drawn shapes, with colours, borders, opacity and popups."""
    note = kept(page.add_text_annot((30, 30), 'A note', icon='Comment'))
    note.set_info(title='Reviewer', subject='Check', modDate='D:20240102030405Z')
    note.set_colors(stroke=(1, 0.8, 0))
    note.set_popup(fitz.Rect(60, 30, 200, 120))
    note.update()
    free = kept(page.add_freetext_annot(fitz.Rect(220, 20, 380, 80), 'Free text, 12 points', fontsize=12,
                                   text_color=(0, 0, 0.6), fill_color=(0.9, 0.9, 1)))
    free.set_border(width=1)
    free.update()
    line = kept(page.add_line_annot((30, 150), (200, 200)))
    line.set_line_ends(fitz.PDF_ANNOT_LE_OPEN_ARROW, fitz.PDF_ANNOT_LE_CIRCLE)
    line.set_colors(stroke=(0, 0.5, 0), fill=(0, 1, 0))
    line.set_border(width=2)
    line.update()
    square = kept(page.add_rect_annot(fitz.Rect(230, 110, 370, 190)))
    square.set_colors(stroke=(0, 0, 1), fill=(1, 1, 0))
    square.set_border(width=3, dashes=[4, 2])
    square.set_opacity(0.5)
    square.set_info(content='Half transparent')
    square.update()
    circle = kept(page.add_circle_annot(fitz.Rect(30, 220, 150, 300)))
    circle.set_colors(stroke=(0.5, 0, 0.5), fill=(1, 0.8, 0.8))
    circle.set_border(width=4)
    circle.update()
    polygon = kept(page.add_polygon_annot([(200, 230), (300, 220), (350, 300), (250, 320), (200, 230)]))
    polygon.set_colors(stroke=(0.2, 0.2, 0.2), fill=(0.6, 0.9, 0.6))
    polygon.update()
    polyline = kept(page.add_polyline_annot([(30, 340), (80, 400), (130, 350), (180, 420)]))
    polyline.set_border(width=2)
    polyline.set_colors(stroke=(1, 0, 0))
    polyline.update()
    ink = kept(page.add_ink_annot([[(220, 350), (250, 380), (280, 350), (310, 380)], [(220, 420), (320, 430)]]))
    ink.set_colors(stroke=(0, 0.3, 1))
    ink.set_border(width=3)
    ink.set_opacity(0.7)
    ink.update()


def fitz_markup(page):
    """Text markup over real text, stamps, a caret, a file attachment and a redaction mark."""
    words = ['Highlighted words', 'Underlined words', 'Squiggly words', 'Struck-out words']
    for i, text in enumerate(words):
        page.insert_text((40, 60 + 40 * i), text, fontsize=16, fontname='helv')
    for text, add in zip(words, [page.add_highlight_annot, page.add_underline_annot, page.add_squiggly_annot,
                                 page.add_strikeout_annot]):
        annot = kept(add(page.search_for(text, quads=True)))
        annot.update()
    stamp = kept(page.add_stamp_annot(fitz.Rect(40, 230, 240, 290), stamp=fitz.STAMP_Approved))
    stamp.update()
    stamp = kept(page.add_stamp_annot(fitz.Rect(250, 230, 380, 260), stamp=fitz.STAMP_Confidential))
    stamp.set_opacity(0.6)
    stamp.update()
    kept(page.add_caret_annot((60, 320))).update()
    kept(page.add_file_annot((120, 320), b'attached bytes\n', 'note.txt')).update()
    redact = kept(page.add_redact_annot(fitz.Rect(200, 320, 360, 350), text=''))
    redact.update()


def fitz_flags(page, ocg_off):
    """Flags and optional content; the print-only copy differs from the screen."""
    for i, (flags, text) in enumerate([(0, 'no flags'), (FLAG_PRINT, 'print'), (FLAG_HIDDEN | FLAG_PRINT, 'hidden'),
                                       (FLAG_NO_VIEW | FLAG_PRINT, 'no view, printed'),
                                       (FLAG_NO_VIEW, 'no view, not printed')]):
        annot = kept(page.add_rect_annot(fitz.Rect(40, 40 + 60 * i, 180, 90 + 60 * i)))
        annot.set_colors(stroke=(0, 0, 0), fill=[(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (0, 1, 1)][i])
        annot.set_info(content=text)
        annot.update()
        annot.set_flags(flags)
    layered = kept(page.add_circle_annot(fitz.Rect(220, 40, 360, 160)))
    layered.set_colors(stroke=(0, 0, 0), fill=(1, 0.5, 0))
    layered.set_oc(ocg_off)
    layered.update()
    shown = kept(page.add_circle_annot(fitz.Rect(220, 200, 360, 320)))
    shown.set_colors(stroke=(0, 0, 0), fill=(0.5, 0.5, 1))
    shown.update()
    shown.set_flags(FLAG_PRINT)


def fitz_widgets(page):
    """Form widgets with appearance states."""
    for i, (kind, name, value) in enumerate([(fitz.PDF_WIDGET_TYPE_CHECKBOX, 'checked', True),
                                             (fitz.PDF_WIDGET_TYPE_CHECKBOX, 'unchecked', False),
                                             (fitz.PDF_WIDGET_TYPE_TEXT, 'text', 'Filled in'),
                                             (fitz.PDF_WIDGET_TYPE_COMBOBOX, 'combo', 'Two')]):
        widget = fitz.Widget()
        widget.field_type = kind
        widget.field_name = name
        widget.rect = fitz.Rect(40, 40 + 60 * i, 40 + (30 if kind == fitz.PDF_WIDGET_TYPE_CHECKBOX else 200),
                                70 + 60 * i)
        if kind == fitz.PDF_WIDGET_TYPE_COMBOBOX:
            widget.choice_values = ['One', 'Two', 'Three']
        widget.field_value = value
        widget.border_color = (0, 0, 0.5)
        widget.fill_color = (0.95, 0.95, 0.8)
        widget.text_font = 'Helv'
        kept(page.add_widget(widget))


def fitz_rotated(page):
    """A page turned by 90 degrees, with a no-rotate note and a square."""
    page.set_rotation(90)
    square = kept(page.add_rect_annot(fitz.Rect(40, 40, 200, 120)))
    square.set_colors(stroke=(0, 0, 0.8), fill=(0.8, 1, 0.8))
    square.update()
    note = kept(page.add_text_annot((250, 250), 'Upright', icon='Note'))
    note.update()
    note.set_flags(FLAG_NO_ROTATE | FLAG_PRINT)


def drop_need_appearances(path):
    """The stored appearances are what a page shows only when the form does not ask for new ones."""
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        form = pdf.Root.get('/AcroForm')
        if form is not None and '/NeedAppearances' in form:
            del form['/NeedAppearances']
            pdf.save(path)


def states_follow_values(path):
    """PyMuPDF leaves a checked box in the state Off, with its value written as a string: the value names the
    state the box shows."""
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        for page in pdf.pages:
            for annot in page.obj.get('/Annots', []):
                value, ap = annot.get('/V'), annot.get('/AP')
                normal = ap.get('/N') if ap is not None else None
                if not isinstance(normal, pikepdf.Dictionary) or isinstance(normal, pikepdf.Stream):
                    continue
                state = '/' + str(value) if isinstance(value, pikepdf.String) else str(value)
                if state in normal:
                    annot['/AS'] = pikepdf.Name(state)
        pdf.save(path)


def make_reportlab(path):
    buf = io.BytesIO()
    c = canvas.Canvas(buf, pagesize=(400, 500))
    c.setFont('Helvetica', 12)
    form = c.acroForm
    c.drawString(40, 460, 'Name')
    form.textfield(name='name', value='Ada Lovelace', x=120, y=450, width=220, height=24, borderColor=blue,
                   fillColor=lightgrey, textColor=red, forceBorder=True, fontName='Helvetica', fontSize=12)
    c.drawString(40, 410, 'Subscribe')
    form.checkbox(name='subscribe', x=120, y=400, size=20, checked=True, buttonStyle='check', borderColor=blue)
    form.checkbox(name='later', x=160, y=400, size=20, checked=False, buttonStyle='cross')
    c.drawString(40, 360, 'Size')
    for i, value in enumerate(['small', 'medium', 'large']):
        form.radio(name='size', value=value, selected=value == 'medium', x=120 + 40 * i, y=350, size=20,
                   buttonStyle='circle', borderColor=blue, shape='circle')
    c.drawString(40, 300, 'Colour')
    form.choice(name='colour', value='Green', options=['Red', 'Green', 'Blue'], x=120, y=290, width=150,
                height=24, fontName='Helvetica', fontSize=12)
    form.listbox(name='fruit', value='Pear', options=['Apple', 'Pear', 'Plum'], x=120, y=200, width=150,
                 height=70, fontName='Helvetica', fontSize=12)
    c.showPage()
    c.save()
    with open(path, 'wb') as f:
        f.write(buf.getvalue())
    drop_need_appearances(path)


def form_xobject(pdf, content, bbox, resources=None):
    stream = pikepdf.Stream(pdf, content.encode())
    stream['/Type'] = pikepdf.Name.XObject
    stream['/Subtype'] = pikepdf.Name.Form
    stream['/BBox'] = pikepdf.Array(bbox)
    if resources is not None:
        stream['/Resources'] = resources
    return pdf.make_indirect(stream)


def make_pikepdf(path):
    pdf = pikepdf.new()
    for _ in range(3):
        pdf.add_blank_page(page_size=(400, 500))
    page1, page2, page3 = pdf.pages[0], pdf.pages[1], pdf.pages[2]
    page2.obj['/Rotate'] = 90

    def annot(entries):
        return pdf.make_indirect(pikepdf.Dictionary({'/Type': pikepdf.Name.Annot, **entries}))

    red_box = form_xobject(pdf, '1 0 0 rg 0 0 10 10 re f', [0, 0, 10, 10])
    green_box = form_xobject(pdf, '0 0.6 0 rg 0 0 10 10 re f 0 g 1 w 1 1 8 8 re S', [0, 0, 10, 10])
    blue_disc = form_xobject(pdf, '0 0 1 rg 5 0 m 10 0 10 10 5 10 c 0 10 0 0 5 0 c f', [0, 0, 10, 10])
    image = pikepdf.Stream(pdf, bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    for key, value in {'/Type': pikepdf.Name.XObject, '/Subtype': pikepdf.Name.Image, '/Width': 2, '/Height': 2,
                       '/ColorSpace': pikepdf.Name.DeviceRGB, '/BitsPerComponent': 8}.items():
        image[key] = value
    image = pdf.make_indirect(image)
    pictured = form_xobject(pdf, 'q 40 0 0 40 0 0 cm /Im0 Do Q', [0, 0, 40, 40],
                            pikepdf.Dictionary({'/XObject': pikepdf.Dictionary({'/Im0': image})}))

    parent = annot({'/Subtype': pikepdf.Name.Square, '/Rect': [250, 400, 350, 450], '/F': FLAG_PRINT,
                    '/C': [0, 0, 1], '/Contents': pikepdf.String('Parent of a popup'),
                    '/NM': pikepdf.String('parent-1'), '/AP': pikepdf.Dictionary({'/N': blue_disc})})
    popup = annot({'/Subtype': pikepdf.Name.Popup, '/Rect': [250, 300, 390, 390], '/Parent': parent,
                   '/Open': True})
    parent['/Popup'] = popup
    lonely_popup = annot({'/Subtype': pikepdf.Name.Popup, '/Rect': [20, 20, 60, 60], '/Open': False})
    direct_popup_owner = annot({'/Subtype': pikepdf.Name.Square, '/Rect': [20, 400, 80, 460], '/F': FLAG_PRINT,
                                '/AP': pikepdf.Dictionary({'/N': red_box}),
                                '/Popup': pikepdf.Dictionary({'/Subtype': pikepdf.Name.Popup,
                                                              '/Rect': [0, 0, 10, 10]})})
    page1.obj['/Annots'] = pikepdf.Array([
        # Drops: a bad /Rect, a dictionary without /Subtype, a popup with a parent, a number.
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [0, 0, 1], '/AP': pikepdf.Dictionary({'/N': red_box})}),
        annot({'/Rect': [0, 0, 10, 10], '/AP': pikepdf.Dictionary({'/N': red_box})}),
        popup,
        pdf.make_indirect(pikepdf.Object.parse(b'7')),
        parent,
        lonely_popup,
        direct_popup_owner,
        # Corners given the wrong way round, and a rectangle with entries that are not numbers.
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [180, 460, 100, 400], '/F': FLAG_PRINT,
               '/C': [0.5], '/AP': pikepdf.Dictionary({'/N': green_box}), '/M': pikepdf.String('D:20230405')}),
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [pikepdf.Name('/x'), 300, 30, 330], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': red_box})}),
        # Two annotations sharing one stream.
        annot({'/Subtype': pikepdf.Name.Stamp, '/Rect': [200, 200, 240, 240], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': blue_disc}), '/CA': 0.5}),
        annot({'/Subtype': pikepdf.Name.Stamp, '/Rect': [250, 200, 290, 240], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': blue_disc})}),
        # An appearance that draws an image, unknown and Watermark subtypes.
        annot({'/Subtype': pikepdf.Name.Stamp, '/Rect': [300, 150, 380, 230], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': pictured})}),
        annot({'/Subtype': pikepdf.Name('/Foo'), '/Rect': [20, 100, 60, 140], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': red_box}), '/Contents': pikepdf.String('\u00e9t\u00e9')}),
        annot({'/Subtype': pikepdf.Name.Watermark, '/Rect': [80, 100, 120, 140], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': green_box})}),
        # Flags: hidden, no view (printed), not printed, no view and not printed.
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [140, 100, 180, 140], '/F': FLAG_HIDDEN | FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': red_box})}),
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [200, 100, 240, 140], '/F': FLAG_NO_VIEW | FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': green_box})}),
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [250, 100, 290, 140],
               '/AP': pikepdf.Dictionary({'/N': blue_disc})}),
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [20, 40, 60, 80], '/F': FLAG_NO_VIEW,
               '/AP': pikepdf.Dictionary({'/N': blue_disc})}),
        # A link without an appearance draws nothing of its own yet.
        annot({'/Subtype': pikepdf.Name.Link, '/Rect': [80, 40, 200, 80], '/Border': [0, 0, 1], '/C': [1, 0, 0]}),
    ])
    page2.obj['/Annots'] = pikepdf.Array([
        annot({'/Subtype': pikepdf.Name.Square, '/Rect': [40, 40, 140, 90], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': green_box})}),
        annot({'/Subtype': pikepdf.Name.Stamp, '/Rect': [200, 300, 260, 360], '/F': FLAG_PRINT | FLAG_NO_ROTATE,
               '/AP': pikepdf.Dictionary({'/N': form_xobject(pdf, '0 0 1 rg 0 0 10 5 re f 1 0 0 rg 0 5 5 5 re f',
                                                             [0, 0, 10, 10])})}),
    ])
    # Widgets that are not form fields, with /AS missing beside one state (adopted) and beside two (neither:
    # "Off"): mutool draw tries to make appearances for them, so this page is left out of the comparisons with it.
    page3.obj['/Annots'] = pikepdf.Array([
        annot({'/Subtype': pikepdf.Name.Widget, '/Rect': [20, 200, 60, 240], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': pikepdf.Dictionary({'/Yes': green_box})})}),
        annot({'/Subtype': pikepdf.Name.Widget, '/Rect': [80, 200, 120, 240], '/F': FLAG_PRINT,
               '/AP': pikepdf.Dictionary({'/N': pikepdf.Dictionary({'/On': green_box, '/Off': red_box})})}),
        annot({'/Subtype': pikepdf.Name.Widget, '/Rect': [140, 200, 180, 240], '/F': FLAG_PRINT,
               '/AS': pikepdf.Name('/Off'),
               '/AP': pikepdf.Dictionary({'/N': pikepdf.Dictionary({'/On': green_box, '/Off': red_box}),
                                          '/D': pikepdf.Dictionary({'/On': blue_disc})})}),
    ])
    pdf.save(path)


def make_reference_copies(path):
    """The copies mutool draws for comparison with our rendering of `path` on screen and in print."""
    stem = path[:-len('.pdf')]
    for kind in ('screen', 'print'):
        with pikepdf.open(path) as pdf:
            for page in pdf.pages:
                annots = page.obj.get('/Annots')
                if annots is None:
                    continue
                kept = []
                for entry in annots:
                    if not listed(entry) or '/AP' not in entry:
                        continue
                    flags = int(entry.get('/F', 0))
                    if kind == 'print':
                        if flags & FLAG_HIDDEN or not flags & FLAG_PRINT:
                            continue
                        if flags & FLAG_NO_VIEW:
                            entry['/F'] = flags & ~FLAG_NO_VIEW
                    kept.append(entry)
                page.obj['/Annots'] = pikepdf.Array(kept)
            pdf.save(f'{stem}-{kind}-ref.pdf')


def is_number(obj):
    """pikepdf gives integers as int and reals as Decimal."""
    return isinstance(obj, (int, float, decimal.Decimal)) and not isinstance(obj, bool)


def number(obj, default):
    return float(obj) if is_number(obj) else default


def hexbytes(obj):
    if not isinstance(obj, pikepdf.String):
        return '-'
    data = bytes(obj)
    return data.hex() if data else '-'


def state_of(annot):
    state = annot.get('/AS')
    if isinstance(state, pikepdf.Name):
        return str(state)[1:]
    ap = annot.get('/AP')
    normal = ap.get('/N') if isinstance(ap, pikepdf.Dictionary) else None
    if isinstance(normal, pikepdf.Dictionary) and not isinstance(normal, pikepdf.Stream) and len(normal.keys()) == 1:
        return str(list(normal.keys())[0])[1:]
    return 'Off'


def listed(annot):
    if not isinstance(annot, pikepdf.Dictionary) or isinstance(annot, pikepdf.Stream):
        return False
    subtype = annot.get('/Subtype')
    if not isinstance(subtype, pikepdf.Name):
        return False
    rect = annot.get('/Rect')
    if not isinstance(rect, pikepdf.Array) or len(rect) != 4:
        return False
    if subtype == pikepdf.Name.Popup and annot.get('/Parent') is not None:
        return False
    return True


def rows_of(path, name, max_pages=None, fitz_doc=None):
    """The rows of the file's first pages, after a line "#", name and the number of pages read."""
    rows = []
    with pikepdf.open(path) as pdf:
        pages = min(len(pdf.pages), max_pages or len(pdf.pages))
        rows.append(f'#\t{name}\t{pages}')
        for pageno, page in enumerate(pdf.pages, start=1):
            if pageno > pages:
                break
            annots = page.obj.get('/Annots')
            entries = [a for a in annots if listed(a)] if isinstance(annots, pikepdf.Array) else []
            fitz_rects = fitz_rects_of(fitz_doc, pageno) if fitz_doc is not None else None
            for i, annot in enumerate(entries):
                rect = annot['/Rect']
                x1, y1 = number(rect[0], 0), number(rect[1], 0)
                x2, y2 = number(rect[2], 1), number(rect[3], 1)
                x1, x2 = min(x1, x2), max(x1, x2)
                y1, y2 = min(y1, y2), max(y1, y2)
                if fitz_rects is not None and annot.objgen in fitz_rects:
                    check_close(fitz_rects[annot.objgen], (x1, y1, x2, y2), f'{name} page {pageno} annotation {i}')
                color = annot.get('/C')
                if isinstance(color, pikepdf.Array):
                    comps = [number(c, 0) for c in list(color)[:4]]
                    color_text = ','.join(repr(c) for c in comps) if comps else 'none'
                else:
                    color_text = '-'
                flags = annot.get('/F')
                flags = flags if isinstance(flags, int) and not isinstance(flags, bool) else 0
                rows.append('\t'.join([name, str(pageno), str(i), str(annot['/Subtype'])[1:],
                                       ' '.join(repr(v) for v in (x1, y1, x2, y2)), color_text, str(flags),
                                       hexbytes(annot.get('/Contents')), hexbytes(annot.get('/NM')),
                                       state_of(annot)]))
    return rows


def fitz_rects_of(doc, pageno):
    """PyMuPDF's rectangles of the page's annotations, turned from its top-left space into PDF space, by xref.
    Rotated pages are left out: PyMuPDF gives their rectangles in the rotated space."""
    page = kept(doc[pageno - 1])
    if page.rotation:
        return {}
    height = page.mediabox.y1 + page.mediabox.y0
    rects = {}
    for annot in kept(list(page.annots()) + list(page.widgets())):
        r = annot.rect
        rects[(annot.xref, 0)] = (r.x0, height - r.y1, r.x1, height - r.y0)
    return rects


def check_close(a, b, what):
    if any(abs(p - q) > 1e-3 for p, q in zip(a, b)):
        raise SystemExit(f'{what}: PyMuPDF reads {a}, pikepdf {b}')


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {'fitz-annots.pdf': make_fitz, 'reportlab-form.pdf': make_reportlab, 'pikepdf-cases.pdf': make_pikepdf}
    rows = []
    for name, make in files.items():
        path = os.path.join(folder, name)
        make(path)
        make_reference_copies(path)
        with fitz.open(path) as doc:
            rows += rows_of(path, name, fitz_doc=doc)
    with open(os.path.join(folder, 'annotations.tsv'), 'w') as f:
        f.write('\n'.join(rows) + '\n')

    links = []
    for path in DEBIAN_LINKS:
        if os.path.exists(path):
            with fitz.open(path) as doc:
                links += rows_of(path, path, DEBIAN_MAX_PAGES, fitz_doc=doc)
    with open(os.path.join(folder, 'debian-links.tsv'), 'w') as f:
        f.write('\n'.join(links) + '\n')


if __name__ == '__main__':
    main()
