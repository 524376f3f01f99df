#!/usr/bin/python3
"""Writes the 500-field form of the field-appearance benchmark with reportlab: ten pages of 50 fields each, 30
text fields (plain, right-aligned, multi-line and password, with values), 10 check boxes (half checked), a radio
group of 5, 3 combo boxes and 2 list boxes, with borders and background colours.
Usage: make-field-form.py OUT.pdf
"""
import sys

from reportlab.lib.colors import blue, lightgrey, red, yellow
from reportlab.pdfgen import canvas

PAGES = 10


def page_fields(form, p):
    n = 0
    for i in range(30):
        x, y = 30 + (i % 3) * 180, 760 - (i // 3) * 30
        flags = ['', 'multiline', 'password', ''][i % 4]
        height = 24 if flags != 'multiline' else 26
        form.textfield(name='t%d_%d' % (p, i), value='Value %d of page %d (%s)' % (i, p, flags or 'text'),
                       x=x, y=y, width=170, height=height, borderColor=blue, fillColor=lightgrey,
                       textColor=red, fontName='Helvetica', fontSize=0 if i % 5 == 0 else 10,
                       fieldFlags=flags, borderWidth=1 + i % 2, borderStyle=['solid', 'dashed', 'inset',
                                                                               'bevelled', 'underlined'][i % 5])
        n += 1
    for i in range(10):
        form.checkbox(name='c%d_%d' % (p, i), x=30 + i * 50, y=440, size=20, checked=i % 2 == 0,
                      buttonStyle='check', borderColor=blue, fillColor=yellow)
        n += 1
    for i in range(5):
        form.radio(name='r%d' % p, value='v%d' % i, selected=i == 2, x=30 + i * 50, y=400, size=20,
                   buttonStyle='circle', borderColor=blue, shape='circle')
        n += 1
    for i in range(3):
        form.choice(name='ch%d_%d' % (p, i), value='Second', options=['First', 'Second', 'Third'],
                    x=30 + i * 180, y=350, width=170, height=24, fontName='Helvetica', fontSize=10)
        n += 1
    for i in range(2):
        form.listbox(name='l%d_%d' % (p, i), value='Pear', options=['Apple', 'Pear', 'Plum', 'Quince'],
                     x=30 + i * 180, y=250, width=170, height=80, fontName='Helvetica', fontSize=10)
        n += 1
    return n


def main():
    c = canvas.Canvas(sys.argv[1], pagesize=(600, 800))
    total = 0
    for p in range(PAGES):
        total += page_fields(c.acroForm, p)
        c.showPage()
    c.save()
    assert total == 500, total


if __name__ == '__main__':
    main()
