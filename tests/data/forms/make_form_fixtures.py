#!/usr/bin/python3
"""Makes the form fixtures and what PyMuPDF reads of their widgets.

    make_form_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-form.pdf: PyMuPDF widgets of every kind (text, check box, radio buttons, combo and list boxes, push button,
  signature) on two pages, one read-only, one with a UTF-16BE name, one with a keystroke action.
- reportlab-form.pdf: reportlab's fields (text, check box, a radio group of three, choice and list), one
  read-only.
- pikepdf-tree.pdf: field trees put together with pikepdf: hierarchical names (one part UTF-16BE), inherited
  flags and field types, widgets and fields mixed in one Kids array, a direct kid, a Parent loop above a field,
  a widget no field lists (standalone) and a field that is its own widget.
Every file has its widgets' appearances stored and no NeedAppearances, so that they render as stored.
- widgets.tsv: per file and page, what PyMuPDF's page.widgets() gives, in its order. Columns, tab-separated:
  file, page, index, object number, the full field name in UTF-8 as hexadecimal, the kind (button, text, choice,
  signature), the field flags, and the rectangle x1 y1 x2 y2 in PDF coordinates, rounded to 0.01; "-" in the
  last four for a widget PyMuPDF refuses to read (a Parent loop above it).
"""

import io
import os
import sys

import fitz
import pikepdf
from reportlab.pdfgen import canvas

# PyMuPDF's objects must outlive the run: destroying them early upsets this version.
KEEP = []

KINDS = {
    fitz.PDF_WIDGET_TYPE_BUTTON: 'button',
    fitz.PDF_WIDGET_TYPE_CHECKBOX: 'button',
    fitz.PDF_WIDGET_TYPE_RADIOBUTTON: 'button',
    fitz.PDF_WIDGET_TYPE_TEXT: 'text',
    fitz.PDF_WIDGET_TYPE_COMBOBOX: 'choice',
    fitz.PDF_WIDGET_TYPE_LISTBOX: 'choice',
    fitz.PDF_WIDGET_TYPE_SIGNATURE: 'signature',
}


def drop_need_appearances(data):
    pdf = pikepdf.open(io.BytesIO(data))
    acro = pdf.Root.get('/AcroForm')
    if acro is not None and '/NeedAppearances' in acro:
        del acro['/NeedAppearances']
    out = io.BytesIO()
    pdf.save(out)
    return out.getvalue()


def make_fitz():
    doc = fitz.open()
    KEEP.append(doc)
    page = doc.new_page(width=300, height=400)
    KEEP.append(page)

    def add(kind, name, rect, **extra):
        w = fitz.Widget()
        w.field_type = kind
        w.field_name = name
        w.rect = fitz.Rect(rect)
        for key, value in extra.items():
            setattr(w, key, value)
        KEEP.append(w)
        KEEP.append(page.add_widget(w))

    add(fitz.PDF_WIDGET_TYPE_TEXT, 'name', (20, 20, 200, 40), field_value='Ann')
    add(fitz.PDF_WIDGET_TYPE_TEXT, 'id', (20, 50, 200, 70), field_value='42', field_flags=1)
    add(fitz.PDF_WIDGET_TYPE_TEXT, 'Größe€', (20, 80, 200, 100), field_value='1.8',
        script='AFNumber_Keystroke(2, 0, 0, 0, "", true);')
    add(fitz.PDF_WIDGET_TYPE_CHECKBOX, 'agree', (20, 110, 40, 130), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_RADIOBUTTON, 'size', (20, 140, 40, 160), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_RADIOBUTTON, 'size', (50, 140, 70, 160), field_value=False)
    add(fitz.PDF_WIDGET_TYPE_COMBOBOX, 'colour', (20, 170, 200, 190), choice_values=['red', 'green'],
        field_value='green')
    add(fitz.PDF_WIDGET_TYPE_LISTBOX, 'fruit', (20, 200, 200, 250), choice_values=['apple', 'pear', 'plum'],
        field_value='pear')
    add(fitz.PDF_WIDGET_TYPE_BUTTON, 'go', (20, 260, 100, 280), button_caption='Go')
    add(fitz.PDF_WIDGET_TYPE_SIGNATURE, 'sig', (20, 290, 200, 330))
    page2 = doc.new_page(width=300, height=400)
    KEEP.append(page2)
    page = page2
    add(fitz.PDF_WIDGET_TYPE_TEXT, 'second', (30, 30, 250, 60), field_value='two')
    return drop_need_appearances(doc.tobytes())


def make_reportlab():
    out = io.BytesIO()
    c = canvas.Canvas(out, pagesize=(300, 400))
    form = c.acroForm
    form.textfield(name='city', value='Oslo', x=20, y=340, width=180, height=20)
    form.textfield(name='zip', value='0150', x=20, y=310, width=80, height=20, fieldFlags='readOnly')
    form.checkbox(name='ok', x=20, y=280, size=16, checked=True)
    for i, value in enumerate(['s', 'm', 'l']):
        form.radio(name='fit', value=value, selected=value == 'm', x=20 + 30 * i, y=250, size=16)
    form.choice(name='pick', options=['one', 'two'], value='two', x=20, y=210, width=120, height=20)
    form.listbox(name='many', options=['a', 'b', 'c'], value='b', x=20, y=140, width=120, height=60)
    c.showPage()
    c.save()
    return drop_need_appearances(out.getvalue())


def make_pikepdf():
    pdf = pikepdf.new()
    pages = [pdf.add_blank_page(page_size=(300, 400)) for _ in range(2)]

    def appearance(colour):
        return pdf.make_stream(
            ('%s rg 0 0 40 10 re f' % colour).encode(),
            Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Form, BBox=[0, 0, 40, 10])

    def widget(page, y, colour, **entries):
        w = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                               Rect=[20, y, 60, y + 10], F=4, AP=pikepdf.Dictionary(N=appearance(colour)),
                               **entries)
        w = pdf.make_indirect(w)
        w.P = page.obj
        return w

    p1, p2 = pages
    # person { name { first, last (UTF-16BE) } } with Ff and FT on the root.
    person = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('person'), FT=pikepdf.Name.Tx, Ff=1))
    name = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('name'), Parent=person))
    first = widget(p1, 360, '1 0 0', T=pikepdf.String('first'), Parent=name)
    last = widget(p1, 340, '0 1 0', T=pikepdf.String(b'\xfe\xff\x00N\x00\xe4\x00m'), Parent=name)
    name.Kids = [first, last]
    # A field whose Kids mix a widget (no T) and a field, and a direct dictionary.
    mixed = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('mixed'), FT=pikepdf.Name.Btn))
    mixed_w = widget(p1, 320, '0 0 1', Parent=mixed)
    mixed_f = widget(p1, 300, '1 1 0', T=pikepdf.String('child'), Parent=mixed)
    mixed.Kids = [mixed_w, mixed_f, pikepdf.Dictionary(T=pikepdf.String('direct'))]
    person.Kids = [name, mixed]
    mixed.Parent = person
    # A choice field with two widgets on two pages.
    choice = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('both'), FT=pikepdf.Name.Ch, Ff=4))
    on1 = widget(p1, 280, '0 1 1', Parent=choice)
    on2 = widget(p2, 360, '1 0 1', Parent=choice)
    choice.Kids = [on1, on2]
    # A field that is its own widget, above it a Parent loop.
    loop_a = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('la')))
    loop_b = pdf.make_indirect(pikepdf.Dictionary(T=pikepdf.String('lb'), Parent=loop_a))
    loop_a.Parent = loop_b
    looped = widget(p2, 340, '0.5 0.5 0.5', T=pikepdf.String('own'), FT=pikepdf.Name.Tx, Parent=loop_b)
    # A widget no field lists.
    alone = widget(p2, 320, '0.2 0.4 0.6', T=pikepdf.String('alone'), FT=pikepdf.Name.Tx)

    p1.obj.Annots = [first, last, mixed_w, mixed_f, on1]
    p2.obj.Annots = [alone, on2, looped]
    pdf.Root.AcroForm = pikepdf.Dictionary(Fields=[person, choice, looped], DA=pikepdf.String('/Helv 0 Tf 0 g'))
    out = io.BytesIO()
    pdf.save(out)
    return out.getvalue()


def rows(name, path):
    doc = fitz.open(path)
    KEEP.append(doc)
    out = []
    for pno in range(doc.page_count):
        page = doc[pno]
        KEEP.append(page)
        to_pdf = ~page.transformation_matrix
        widgets = [x for x, kind, _ in page.annot_xrefs() if kind == fitz.PDF_ANNOT_WIDGET]
        for i, xref in enumerate(widgets):
            try:
                w = page.load_widget(xref)
            except RuntimeError:
                # PyMuPDF gives up on a widget above which Parent loops; only its place in the list is known.
                out.append('\t'.join([name, str(pno + 1), str(i), str(xref), '-', '-', '-', '-']))
                continue
            KEEP.append(w)
            r = fitz.Rect(w.rect) * to_pdf
            r.normalize()
            out.append('\t'.join([
                name, str(pno + 1), str(i), str(w.xref), (w.field_name or '').encode().hex(), KINDS[w.field_type],
                str(w.field_flags), ' '.join('%.2f' % v for v in (r.x0, r.y0, r.x1, r.y1))]))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    table = []
    for name, make in (('fitz-form.pdf', make_fitz), ('reportlab-form.pdf', make_reportlab),
                       ('pikepdf-tree.pdf', make_pikepdf)):
        path = os.path.join(folder, name)
        with open(path, 'wb') as f:
            f.write(make())
        table += rows(name, path)
    with open(os.path.join(folder, 'widgets.tsv'), 'w') as f:
        f.write('\n'.join(table) + '\n')
    os._exit(0)


if __name__ == '__main__':
    main()
