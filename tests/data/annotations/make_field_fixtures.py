#!/usr/bin/python3
"""Makes the fixtures of generated form-field appearances.

    make_field_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-fields.pdf: PyMuPDF widgets with the appearances its Widget.update() made, one per 120 x 40 page with
  the widget at 5 5 115 35 (the check box at 5 5 35 35), all empty or off so that only background and border
  show: text fields with solid, dashed and underlined borders of width 1 and 2 in RGB, gray and CMYK, a combo box and a check box. PyMuPDF
  1.21 strokes every border style as a solid rectangle, so for the dashed and underlined pages the script
  rewrites the stroke of its stream: the dash array of /BS before the rectangle, or the bottom edge alone in
  place of the rectangle. mutool draw of this file is the reference.
- fitz-fields-noap.pdf: the same without /AP, whose appearances the library makes.
- fitz-field-values-noap.pdf: PyMuPDF text, combo and list fields with values (alignments, automatic size, comb,
  multi-line, password, rotations by /MK R 90, 180 and 270, literal-string specials), a check box and a radio
  button that are on and a push button with a caption, without /AP. Their field
  names say what the tests expect of them (tests/annotations/AnnotFieldFixturesTest.cc).
PyMuPDF writes neither the radio nor the push-button flag nor a push button's caption, writes button values as
strings and leaves buttons that are on in the Off state; the script corrects them with pikepdf.
"""

import io
import os
import re
import sys

import fitz
import pikepdf

# PyMuPDF's objects must outlive the run: destroying them early upsets this version.
KEEP = []

RENDER_PAGES = [
    # name, kind, border style, width, border colour, background, dashes
    ('solid2', fitz.PDF_WIDGET_TYPE_TEXT, 'S', 2, (1, 0, 0), (0.8, 0.9, 1), None),
    ('solid1gray', fitz.PDF_WIDGET_TYPE_TEXT, 'S', 1, (0.2,), (0.9,), None),
    ('solid1cmyk', fitz.PDF_WIDGET_TYPE_TEXT, 'S', 1, (0, 1, 1, 0), (0.1, 0, 0, 0), None),
    ('dashed2', fitz.PDF_WIDGET_TYPE_TEXT, 'D', 2, (0, 0, 1), (1, 1, 0.8), [3, 3]),
    ('dashed1', fitz.PDF_WIDGET_TYPE_TEXT, 'D', 1, (0, 0.5, 0), None, [6, 2]),
    ('underline2', fitz.PDF_WIDGET_TYPE_TEXT, 'U', 2, (0.5, 0, 0.5), (0.9, 1, 0.9), None),
    ('combo', fitz.PDF_WIDGET_TYPE_COMBOBOX, 'S', 1, (0, 0, 0), (0.85, 0.85, 0.85), None),
    ('checkoff', fitz.PDF_WIDGET_TYPE_CHECKBOX, 'S', 1, (0, 0, 0), (1, 1, 0), None),
]

# name (what the test expects), value, rectangle, extra settings.
VALUE_FIELDS = [
    ('left', 'Left aligned', (10, 10, 150, 30), {}),
    ('centre', 'In the middle', (10, 40, 150, 60), {}),
    ('right', 'To the right', (10, 70, 150, 90), {}),
    ('autosize', 'Sized to fit', (10, 100, 150, 130), {'text_fontsize': 0}),
    ('comb', 'CELLS', (10, 140, 150, 160), {'text_maxlen': 7, 'field_flags': fitz.PDF_TX_FIELD_IS_COMB}),
    ('multiline', 'first line\rsecond line\nthird line', (10, 170, 150, 230),
     {'field_flags': fitz.PDF_TX_FIELD_IS_MULTILINE}),
    ('password', 'hidden', (10, 240, 150, 260), {'field_flags': fitz.PDF_TX_FIELD_IS_PASSWORD}),
    ('specials', '(a) b\\c 50%', (10, 270, 150, 290), {}),
    ('rot90', 'Turned', (170, 10, 190, 110), {}),
    ('rot180', 'Upside', (170, 120, 290, 140), {}),
    ('rot270', 'Down', (200, 10, 220, 110), {}),
]

ROTATIONS = {'rot90': 90, 'rot180': 180, 'rot270': 270}
QUADDING = {'centre': 1, 'right': 2}
RADIOS = {'radio'}
CAPTIONS = {'push': 'Press'}


def save_bytes(doc):
    out = io.BytesIO()
    doc.save(out)
    return out.getvalue()


def make_render_pages():
    doc = fitz.open()
    KEEP.append(doc)
    for name, kind, style, width, border, background, dashes in RENDER_PAGES:
        page = doc.new_page(width=120, height=40)
        KEEP.append(page)
        w = fitz.Widget()
        w.field_type = kind
        w.field_name = name
        # PyMuPDF draws check boxes square whatever the rectangle.
        w.rect = fitz.Rect(5, 5, 35, 35) if kind == fitz.PDF_WIDGET_TYPE_CHECKBOX else fitz.Rect(5, 5, 115, 35)
        w.border_color = border
        w.fill_color = background
        w.border_width = width
        w.border_style = style
        if dashes:
            w.border_dashes = dashes
        w.text_font = 'Helv'
        w.text_fontsize = 10
        if kind == fitz.PDF_WIDGET_TYPE_COMBOBOX:
            w.choice_values = ['one', 'two']
        if kind == fitz.PDF_WIDGET_TYPE_CHECKBOX:
            w.field_value = False
        page.add_widget(w)
        KEEP.append(w)
    return save_bytes(doc)


def stroke_as_drawn(pdf):
    """Gives the dashed and underlined borders of PyMuPDF's streams the stroke those styles draw."""
    for page in pdf.pages:
        for annot in page.Annots:
            bs = annot.get('/BS')
            style = str(bs.get('/S')) if bs is not None else '/S'
            if style not in ('/D', '/U'):
                continue
            ap = annot.AP.N
            content = ap.read_bytes().decode('latin-1')
            width = float(annot.Rect[2]) - float(annot.Rect[0])
            found = re.search(r'[-\d. ]+ re\ns\n', content)
            assert found, content
            rect = found.group(0).lstrip()
            if style == '/D':
                dash = '[%s] 0 d\n' % ' '.join('%g' % float(d) for d in bs.D)
                content = content.replace(rect, dash + rect)
            else:
                content = content.replace(rect, '0 0 m %g 0 l s\n' % width)
            ap.write(content.encode('latin-1'))


def correct_buttons(pdf):
    """Button values as names, the states of buttons that are on, and the radio flag."""
    for page in pdf.pages:
        for annot in page.get('/Annots', []):
            if annot.get('/FT') != '/Btn':
                continue
            value = annot.get('/V')
            if isinstance(value, pikepdf.String):
                on = str(value) not in ('', 'Off')
                annot.V = pikepdf.Name('/' + str(value)) if on else pikepdf.Name('/Off')
                if on:
                    annot.AS = annot.V
            if str(annot.get('/T', '')) in RADIOS:
                annot.Ff = int(annot.get('/Ff', 0)) | (1 << 15)
            if str(annot.get('/T', '')) in CAPTIONS:
                annot.Ff = int(annot.get('/Ff', 0)) | (1 << 16)
                if '/MK' not in annot:
                    annot.MK = pikepdf.Dictionary()
                annot.MK.CA = pikepdf.String(CAPTIONS[str(annot.T)])


def strip_appearances(pdf):
    for page in pdf.pages:
        for annot in page.get('/Annots', []):
            if '/AP' in annot:
                del annot['/AP']
    acro = pdf.Root.get('/AcroForm')
    if acro is not None and '/NeedAppearances' in acro:
        del acro['/NeedAppearances']


def add_widget(page, kind, name, rect, settings):
    w = fitz.Widget()
    w.field_type = kind
    w.field_name = name
    w.rect = fitz.Rect(*rect)
    w.text_font = 'Helv'
    w.text_fontsize = 10
    for key, setting in settings.items():
        setattr(w, key, setting)
    page.add_widget(w)
    KEEP.append(w)


def make_value_fields():
    doc = fitz.open()
    KEEP.append(doc)
    page = doc.new_page(width=300, height=300)
    KEEP.append(page)
    for name, value, rect, extra in VALUE_FIELDS:
        add_widget(page, fitz.PDF_WIDGET_TYPE_TEXT, name, rect, dict({'field_value': value}, **extra))
    add_widget(page, fitz.PDF_WIDGET_TYPE_COMBOBOX, 'combo', (170, 150, 290, 170),
               {'choice_values': ['First', 'Second', 'Third'], 'field_value': 'Second'})
    add_widget(page, fitz.PDF_WIDGET_TYPE_LISTBOX, 'list', (170, 180, 290, 240),
               {'choice_values': ['Alpha', 'Beta', 'Gamma'], 'field_value': 'Beta'})
    buttons = {'border_width': 1, 'text_fontsize': 0}
    add_widget(page, fitz.PDF_WIDGET_TYPE_CHECKBOX, 'check', (230, 10, 250, 30),
               dict(buttons, field_value=True, text_color=(1, 0, 0)))
    add_widget(page, fitz.PDF_WIDGET_TYPE_RADIOBUTTON, 'radio', (260, 10, 280, 30),
               dict(buttons, field_value=True, border_color=(0, 0, 1)))
    add_widget(page, fitz.PDF_WIDGET_TYPE_BUTTON, 'push', (230, 40, 290, 60), buttons)
    pdf = pikepdf.open(io.BytesIO(save_bytes(doc)))
    correct_buttons(pdf)
    for annot in pdf.pages[0].Annots:
        rotation = ROTATIONS.get(str(annot.T))
        if rotation:
            mk = annot.get('/MK')
            if mk is None:
                annot.MK = pikepdf.Dictionary()
                mk = annot.MK
            mk.R = rotation
        # PyMuPDF 1.21 does not write the alignment it is given.
        if str(annot.T) in QUADDING:
            annot.Q = QUADDING[str(annot.T)]
        if str(annot.T) == 'multiline':
            # The line breaks as stored, CR in one place and LF in the other.
            annot.V = pikepdf.String(b'first line\rsecond line\nthird line')
    strip_appearances(pdf)
    return pdf


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    reference = pikepdf.open(io.BytesIO(make_render_pages()))
    stroke_as_drawn(reference)
    correct_buttons(reference)
    reference.save(os.path.join(folder, 'fitz-fields.pdf'), static_id=True)
    strip_appearances(reference)
    reference.save(os.path.join(folder, 'fitz-fields-noap.pdf'), static_id=True)
    make_value_fields().save(os.path.join(folder, 'fitz-field-values-noap.pdf'), static_id=True)


if __name__ == '__main__':
    main()
