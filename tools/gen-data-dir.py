#!/usr/bin/python3
"""Builds the library's data directory from the vendored Adobe CMap resources (data/cmap-resources).

    tools/gen-data-dir.py SOURCE OUTPUT [STAMP]

The build runs it (cmake/CorvaneData.cmake); it replaces OUTPUT/cMap and OUTPUT/cidToUnicode and touches STAMP.
Each collection folder of SOURCE is named with its supplement (Adobe-Japan1-7); the data directory names the
collection without it (Adobe-Japan1), as fonts name it in their CIDSystemInfo:
- cMap/<collection>/: the collection's CMap files, copied unchanged.
- cidToUnicode/<collection>: one line per CID from 0, the hexadecimal Unicode value of the CID (0000 for none).
- cMap/<collection>/<collection>-UCS2, for the collections whose substitute TrueType fonts are mapped through
  Unicode: a ToUnicode CMap from two-byte CIDs to the same Unicode values, found by name in the CMap folders.
Both come from the Unicode (UTF-32) columns of the collection's cid2code.txt; a CID that no UTF-32 column
maps (the proportional Roman glyphs of Adobe-Japan1, CIDs 232 to 325) takes the UCS-2 columns. A CID that several code points
map to gets the one that serves extracted text best, by these preferences in turn: a code of the horizontal
CMaps over one only in a vertical CMap; outside the private use areas; ASCII; a character that stands alone
(not a combining mark or format character, then not a modifier letter); not a variant of one other character
(a CJK radical, or a character whose NFKC form is one other code point: no-break space, fullwidth forms, CJK
compatibility ideographs, Kangxi radicals), and among variants one of an ASCII character; the lowest code point.
"""
import os
import shutil
import sys
import unicodedata

UCS2_COLLECTIONS = ('Adobe-CNS1', 'Adobe-GB1', 'Adobe-Japan1', 'Adobe-Korea1')
BLOCK = 100


def collection_name(folder):
    head, _, supplement = folder.rpartition('-')
    return head if supplement.isdigit() else folder


def rank(code):
    vertical = code.endswith('v')
    u = int(code.rstrip('v'), 16)
    private = 0xE000 <= u <= 0xF8FF or u >= 0xF0000
    category = unicodedata.category(chr(u))
    # Combining marks and format characters (the soft hyphen) do not stand alone; modifier letters are the
    # spacing forms of accents and quotes that have ordinary forms too.
    kind = 2 if category[0] == 'M' or category == 'Cf' else 1 if category == 'Lm' else 0
    nfkc = unicodedata.normalize('NFKC', chr(u))
    radical = 0x2E80 <= u <= 0x2EFF
    variant = radical or (len(nfkc) == 1 and nfkc != chr(u))
    return (vertical, private, u >= 0x80, kind, variant, variant and ord(nfkc[0]) >= 0x80, u), u


def read_cid_unicode(path):
    """The chosen code point of every CID (0 where none), indexed by CID."""
    header = None
    values = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            if header is None:
                header = [i for i, name in enumerate(fields) if name.startswith('Uni') and name.endswith('-UTF32')]
                fallback = [i for i, name in enumerate(fields) if name.startswith('Uni') and '-UCS2' in name]
                assert header, path
                continue
            cid = int(fields[0])
            assert cid == len(values), (path, cid)
            codes = [c for i in header if fields[i] != '*' for c in fields[i].split(',')]
            if not codes:
                codes = [c for i in fallback if fields[i] != '*' for c in fields[i].split(',')]
            values.append(min(rank(c) for c in codes)[1] if codes else 0)
    return values


def write_cid_to_unicode(path, values):
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.writelines('%04x\n' % u for u in values)


def utf16_hex(u):
    if u < 0x10000:
        return '%04x' % u
    u -= 0x10000
    return '%04x%04x' % (0xD800 + (u >> 10), 0xDC00 + (u & 0x3FF))


def runs(values):
    """(first CID, last CID, first code point) of each run that keeps the high bytes of CID and code point."""
    out = []
    for cid, u in enumerate(values):
        if not u:
            continue
        if out:
            first, last, start = out[-1]
            if (cid == last + 1 and u == start + (cid - first) and u < 0x10000 and cid >> 8 == first >> 8
                    and u >> 8 == start >> 8):
                out[-1] = (first, cid, start)
                continue
        out.append((cid, cid, u))
    return out


def write_blocks(f, kind, lines):
    for i in range(0, len(lines), BLOCK):
        chunk = lines[i:i + BLOCK]
        f.write('\n%d begin%s\n' % (len(chunk), kind))
        f.write(''.join(line + '\n' for line in chunk))
        f.write('end%s\n' % kind)


def write_ucs2_cmap(path, collection, source_folder, values):
    name = collection + '-UCS2'
    chars, ranges = [], []
    for first, last, start in runs(values):
        if first == last:
            chars.append('<%04x> <%s>' % (first, utf16_hex(start)))
        else:
            ranges.append('<%04x> <%04x> <%s>' % (first, last, utf16_hex(start)))
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write('%!PS-Adobe-3.0 Resource-CMap\n')
        f.write('%%%%BeginResource: CMap (%s)\n' % name)
        f.write('%%%%Title: (%s Adobe UCS 0)\n' % name)
        f.write('%% CIDs of %s to Unicode, made by tools/gen-data-dir.py from the cid2code.txt of %s.\n' %
                (collection, source_folder))
        f.write('% Copyright 1990-2023 Adobe. Licence: data/cmap-resources/LICENSE.md.\n')
        f.write('%%EndComments\n\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n')
        f.write('/CIDSystemInfo 3 dict dup begin\n  /Registry (Adobe) def\n  /Ordering (UCS) def\n'
                '  /Supplement 0 def\nend def\n')
        f.write('/CMapName /%s def\n/CMapType 2 def\n' % name)
        f.write('\n1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n')
        write_blocks(f, 'bfrange', ranges)
        write_blocks(f, 'bfchar', chars)
        f.write('\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n%%EOF\n')


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    for sub in ('cMap', 'cidToUnicode'):
        shutil.rmtree(os.path.join(output, sub), ignore_errors=True)
        os.makedirs(os.path.join(output, sub))
    for folder in sorted(os.listdir(source)):
        cmaps = os.path.join(source, folder, 'CMap')
        if not os.path.isdir(cmaps):
            continue
        collection = collection_name(folder)
        target = os.path.join(output, 'cMap', collection)
        shutil.copytree(cmaps, target)
        table = os.path.join(source, folder, 'cid2code.txt')
        if os.path.exists(table):
            values = read_cid_unicode(table)
            write_cid_to_unicode(os.path.join(output, 'cidToUnicode', collection), values)
            if collection in UCS2_COLLECTIONS:
                write_ucs2_cmap(os.path.join(target, collection + '-UCS2'), collection, folder, values)
    if len(sys.argv) == 4:
        with open(sys.argv[3], 'w') as f:
            f.write('')


if __name__ == '__main__':
    main()
