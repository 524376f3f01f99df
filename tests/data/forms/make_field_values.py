#!/usr/bin/python3
"""Makes the forms whose field values the value tests change, and what PyMuPDF reads of them before and after
each change, PyMuPDF making the same change on a copy.

    make_field_values.py [FOLDER]      (default: the folder of this script)

Files written:
- values-fitz.pdf: PyMuPDF widgets: text fields (ASCII with a maximum length and font size, Latin-1, CJK), two
  check boxes (off, on), an editable combo box, a multiple-selection list box, and two radio buttons named
  "size" that no field of the form lists (pikepdf takes them out of Fields: standalone fields of one name).
- values-reportlab.pdf: reportlab's fields (text, check box, a radio group of three kids, combo, list box).
- values-fitz-toggled.pdf, values-reportlab-toggled.pdf: the buttons of the two files toggled by PyMuPDF's
  object editing (V and AS, the stored appearances left as they are), for mutool draw to render: check box
  "agree" on and "news" off, the second "size" radio button on and the first off; radio "fit" at "l" and check
  box "ok" off.
- field-values.tsv: per file, step and widget (in page.widgets() order), tab-separated: file, step, widget
  object number, kind, field name, field_value, the normal states of button_states() joined by spaces,
  choice_values, text_maxlen, text_fontsize, field_flags. Step "-" is the file as made; each other step is a
  fresh copy with one change made by PyMuPDF (the steps below), saved and read again. field_value and
  choice_values are written in UTF-8 as "s:" and the text, "l:" and the items joined by "|", or "n:" for none.
"""

import io
import os
import sys

import fitz
import pikepdf
from reportlab.pdfgen import canvas

# PyMuPDF's objects must outlive the run: destroying them early upsets this version.
KEEP = []


def drop_need_appearances_and(data, edit=None):
    pdf = pikepdf.open(io.BytesIO(data))
    acro = pdf.Root.get('/AcroForm')
    if acro is not None and '/NeedAppearances' in acro:
        del acro['/NeedAppearances']
    if edit:
        edit(pdf)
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

    add(fitz.PDF_WIDGET_TYPE_TEXT, 'name', (20, 20, 200, 40), field_value='Ann', text_maxlen=10, text_fontsize=11)
    add(fitz.PDF_WIDGET_TYPE_TEXT, 'greeting', (20, 50, 200, 70), field_value='Grüße', text_fontsize=9)
    add(fitz.PDF_WIDGET_TYPE_TEXT, 'kanji', (20, 80, 200, 100), field_value='日本')
    add(fitz.PDF_WIDGET_TYPE_CHECKBOX, 'agree', (20, 110, 40, 130), field_value=False)
    add(fitz.PDF_WIDGET_TYPE_CHECKBOX, 'news', (50, 110, 70, 130), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_COMBOBOX, 'colour', (20, 140, 200, 160), choice_values=['red', 'green', 'blue'],
        field_value='green', field_flags=fitz.PDF_CH_FIELD_IS_EDIT)
    add(fitz.PDF_WIDGET_TYPE_LISTBOX, 'fruit', (20, 170, 200, 230), choice_values=['apple', 'pear', 'plum'],
        field_value='pear', field_flags=fitz.PDF_CH_FIELD_IS_MULTI_SELECT)
    add(fitz.PDF_WIDGET_TYPE_RADIOBUTTON, 'size', (20, 240, 40, 260), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_RADIOBUTTON, 'size', (50, 240, 70, 260), field_value=False)

    # This PyMuPDF writes a button's V as a string and leaves AS at Off: the fixture gets V as a name and the
    # AS that goes with it. It writes its radio buttons as check boxes; these become radio buttons outside
    # the form tree.
    def standalone_sizes(pdf):
        fields = pdf.Root.AcroForm.Fields
        keep = []
        for f in fields:
            if f.get('/FT') == pikepdf.Name.Btn and isinstance(f.get('/V'), pikepdf.String):
                state = pikepdf.Name('/' + str(f.V))
                f.V = state
                f.AS = state if state in f.AP.N else pikepdf.Name.Off
            if str(f.get('/T', '')) == 'size':
                f.Ff = 32768
            else:
                keep.append(f)
        pdf.Root.AcroForm.Fields = pikepdf.Array(keep)

    return drop_need_appearances_and(doc.tobytes(), standalone_sizes)


def make_reportlab():
    out = io.BytesIO()
    c = canvas.Canvas(out, pagesize=(300, 400))
    form = c.acroForm
    form.textfield(name='city', value='Oslo', x=20, y=340, width=180, height=20, maxlen=20)
    form.checkbox(name='ok', x=20, y=280, size=16, checked=True)
    for i, value in enumerate(['s', 'm', 'l']):
        form.radio(name='fit', value=value, selected=value == 'm', x=20 + 30 * i, y=250, size=16)
    form.choice(name='pick', options=['one', 'two'], value='two', x=20, y=210, width=120, height=20)
    form.listbox(name='many', options=['a', 'b', 'c'], value='b', x=20, y=140, width=120, height=60)
    c.showPage()
    c.save()
    return drop_need_appearances_and(out.getvalue())


def widgets_of(doc):
    out = []
    for pno in range(doc.page_count):
        page = doc[pno]
        KEEP.append(page)
        for xref, kind, _ in page.annot_xrefs():
            if kind != fitz.PDF_ANNOT_WIDGET:
                continue
            w = page.load_widget(xref)
            KEEP.append(w)
            out.append(w)
    return out


def set_value(name, value, index=0):
    def change(doc):
        ws = [w for w in widgets_of(doc) if w.field_name == name]
        w = ws[index]
        w.field_value = value
        w.update()
    return change


def set_values(*changes):
    def change(doc):
        for c in changes:
            c(doc)
    return change


# This PyMuPDF does not select several options; pikepdf writes what a selection of two is, V and I.
def select_options(name, values, indices):
    def edit(pdf):
        for f in pdf.Root.AcroForm.Fields:
            if str(f.get('/T', '')) == name:
                f.V = pikepdf.Array([pikepdf.String(v) for v in values])
                f.I = pikepdf.Array(indices)
    return edit


def reset(names=None, excluded=None):
    def change(doc):
        for w in widgets_of(doc):
            if (names is not None and w.field_name in names) or (excluded is not None and w.field_name not in excluded):
                w.reset()
    return change


# The steps, by file: a name and the change PyMuPDF makes. The value tests make the same changes.
STEPS = {
    'values-fitz.pdf': [
        ('agree-on', set_value('agree', True)),
        ('news-off', set_value('news', False)),
        # Standalone radio buttons of one name are one group: the second on turns the first off.
        ('size-second', set_values(set_value('size', True, 1), set_value('size', False, 0))),
        ('name', set_value('name', 'Ægir ☃')),
        ('kanji', set_value('kanji', '日本語')),
        ('colour-edit', set_value('colour', 'teal')),
        ('fruit-two', select_options('fruit', ['apple', 'plum'], [0, 2])),
        ('reset-named', reset(names=['name', 'news'])),
        # A form's reset reaches the fields of the form: the standalone radio buttons stay as they are.
        ('reset-excluded', reset(excluded=['fruit', 'colour', 'size'])),
    ],
    'values-reportlab.pdf': [
        ('fit-l', set_value('fit', True, 2)),
        ('ok-off', set_value('ok', False)),
        ('city', set_value('city', 'Tromsø')),
        ('pick-one', set_value('pick', 'one')),
        ('pick-city-reset', set_values(set_value('pick', 'one'), set_value('city', 'Bergen'),
                                       reset(names=['city', 'pick']))),
    ],
}


def encode(value):
    if value is None:
        return 'n:'
    if isinstance(value, (list, tuple)):
        return 'l:' + '|'.join(value)
    return 's:' + str(value)


def rows(name, data, step):
    doc = fitz.open(stream=data, filetype='pdf')
    KEEP.append(doc)
    out = []
    for w in widgets_of(doc):
        states = w.button_states() if w.field_type in (fitz.PDF_WIDGET_TYPE_CHECKBOX,
                                                        fitz.PDF_WIDGET_TYPE_RADIOBUTTON) else None
        normal = ' '.join(states['normal']) if states and states.get('normal') else ''
        out.append('\t'.join([
            name, step, str(w.xref), w.field_type_string, w.field_name or '', encode(w.field_value), normal,
            encode(w.choice_values), str(w.text_maxlen), '%g' % w.text_fontsize,
            str(w.field_flags)]))
    return out


def changed(data, change):
    if change.__name__ == 'edit':
        pdf = pikepdf.open(io.BytesIO(data))
        change(pdf)
        out = io.BytesIO()
        pdf.save(out)
        return out.getvalue()
    doc = fitz.open(stream=data, filetype='pdf')
    KEEP.append(doc)
    change(doc)
    result = doc.tobytes()
    return result


# (field object, its new V, (widget object, new AS) ...) by file; the objects are the files' own numbers.
TOGGLES = {
    'values-fitz.pdf': [('agree', 'Yes', ['Yes']), ('news', 'Off', ['Off']), ('size', 'Off', ['Off']),
                        ('size', 'Yes', ['Yes'])],
    'values-reportlab.pdf': [('fit', 'l', ['Off', 'Off', 'l']), ('ok', 'Off', ['Off'])],
}


def toggled(name, data):
    doc = fitz.open(stream=data, filetype='pdf')
    KEEP.append(doc)
    pdf = pikepdf.open(io.BytesIO(data))
    seen = {}
    for field in pdf.Root.AcroForm.Fields:
        seen.setdefault(str(field.T), []).append(field)
    for annot in pdf.pages[0].Annots:
        if '/T' in annot and annot not in [f for fs in seen.values() for f in fs]:
            seen.setdefault(str(annot.T), []).append(annot)
    for field_name, value, states in TOGGLES[name]:
        field = seen[field_name].pop(0)
        doc.xref_set_key(field.objgen[0], 'V', '/' + value)
        widgets = field.Kids if '/Kids' in field else [field]
        for widget, state in zip(widgets, states):
            doc.xref_set_key(widget.objgen[0], 'AS', '/' + state)
    return doc.tobytes()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    table = []
    for name, make in (('values-fitz.pdf', make_fitz), ('values-reportlab.pdf', make_reportlab)):
        data = make()
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        table += rows(name, data, '-')
        with open(os.path.join(folder, name.replace('.pdf', '-toggled.pdf')), 'wb') as f:
            f.write(toggled(name, data))
        for step, change in STEPS[name]:
            table += rows(name, changed(data, change), step)
    with open(os.path.join(folder, 'field-values.tsv'), 'w') as f:
        f.write('\n'.join(table) + '\n')
    os._exit(0)


if __name__ == '__main__':
    main()
