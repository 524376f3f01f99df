#!/usr/bin/python3
"""Converts the C library's character-set maps (/usr/share/i18n/charmaps, package locales) to unicodeMap files.

Runs of consecutive code points with consecutive codes of one length become range lines ("start end code"),
everything else single lines ("codepoint code"), so both forms appear at real size.
Usage: make-unicode-maps.py   (writes unicodeMap/KOI8-R and unicodeMap/GB2312 beside this script)
"""
import gzip
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = re.compile(r'<U([0-9A-Fa-f]+)>\s+((?:/x[0-9A-Fa-f]{2})+)')


def load(charset):
    mapping = {}
    with gzip.open('/usr/share/i18n/charmaps/%s.gz' % charset, 'rt', encoding='latin-1') as f:
        for line in f:
            m = LINE.match(line)
            if m:
                code = bytes(int(x, 16) for x in m.group(2).split('/x')[1:])
                mapping.setdefault(int(m.group(1), 16), code)
    return mapping


def write(charset, mapping):
    entries = sorted(mapping.items())
    out = []
    i = 0
    while i < len(entries):
        u, code = entries[i]
        j = i
        while (j + 1 < len(entries) and entries[j + 1][0] == entries[j][0] + 1
               and len(entries[j + 1][1]) == len(code)
               and int.from_bytes(entries[j + 1][1], 'big') == int.from_bytes(entries[j][1], 'big') + 1):
            j += 1
        if j > i:
            out.append('%04x %04x %s\n' % (u, entries[j][0], code.hex()))
        else:
            out.append('%04x %s\n' % (u, code.hex()))
        i = j + 1
    with open(os.path.join(HERE, 'unicodeMap', charset), 'w') as f:
        f.writelines(out)


for name in ('KOI8-R', 'GB2312'):
    write(name, load(name))
