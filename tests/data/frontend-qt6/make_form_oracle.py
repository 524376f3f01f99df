#!/usr/bin/python3
"""Makes the form fixture of the frontend's form-field tests and what PyMuPDF reads of the forms they use.

    make_form_oracle.py [FOLDER]      (default: the folder of this script)

Files written:
- form-exports.pdf: reportlab's choice fields with export values: an editable combo box "tone" (Red/r,
  Green/g, Blue without one; value g) and a multiple-selection list box "sizes" (Small/s, Large/l; value s).
- form-oracle.txt: for forms/values-fitz.pdf (PyMuPDF's add_widget), forms/values-reportlab.pdf (reportlab's
  AcroForm) and form-exports.pdf, one line per widget in page.widgets() order, tab-separated: file, widget
  object number, full field name, field_type_string, field_value, field_flags, the rectangle x0 y0 x1 y1 in
  PyMuPDF's page coordinates (top left, y down), the page's width and height, the options joined by "|" (each
  "export=shown" or its text alone; "-" for none), and the on-state of a button (its normal state other than
  Off; "-" for other widgets). Texts are UTF-8.
"""

import os
import sys

import fitz
from reportlab.pdfgen import canvas

HERE = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
FORMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'forms')
# PyMuPDF's objects must outlive the run: destroying them early upsets this version.
KEEP = []


def make_exports(path):
    c = canvas.Canvas(path, pagesize=(300, 400))
    form = c.acroForm
    form.choice(name='tone', value='g', options=[('Red', 'r'), ('Green', 'g'), 'Blue'], x=20, y=300, width=120,
                height=20, fieldFlags='combo edit')
    form.listbox(name='sizes', value=['s'], options=[('Small', 's'), ('Large', 'l')], x=20, y=200, width=120,
                 height=60, fieldFlags='multiSelect')
    c.showPage()
    c.save()


def options(widget):
    if not widget.choice_values:
        return '-'
    items = []
    for item in widget.choice_values:
        items.append('%s=%s' % (item[0], item[1]) if isinstance(item, (list, tuple)) else item)
    return '|'.join(items)


def on_state(widget):
    if widget.field_type not in (fitz.PDF_WIDGET_TYPE_CHECKBOX, fitz.PDF_WIDGET_TYPE_RADIOBUTTON):
        return '-'
    states = [s for s in (widget.button_states() or {}).get('normal') or [] if s != 'Off']
    return states[0] if states else '-'


def main():
    make_exports(os.path.join(HERE, 'form-exports.pdf'))
    lines = []
    for name, path in (('forms/values-fitz.pdf', os.path.join(FORMS, 'values-fitz.pdf')),
                       ('forms/values-reportlab.pdf', os.path.join(FORMS, 'values-reportlab.pdf')),
                       ('frontend-qt6/form-exports.pdf', os.path.join(HERE, 'form-exports.pdf'))):
        doc = fitz.open(path)
        KEEP.append(doc)
        page = doc[0]
        KEEP.append(page)
        for w in page.widgets():
            KEEP.append(w)
            r = w.rect
            lines.append('\t'.join([name, str(w.xref), w.field_name, w.field_type_string, str(w.field_value),
                                    str(w.field_flags), '%.2f %.2f %.2f %.2f' % (r.x0, r.y0, r.x1, r.y1),
                                    '%.2f %.2f' % (page.rect.width, page.rect.height), options(w), on_state(w)]))
    with open(os.path.join(HERE, 'form-oracle.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    sys.stdout.flush()
    os._exit(0)


main()
