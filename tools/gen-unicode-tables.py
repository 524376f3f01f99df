#!/usr/bin/python3
"""Generates base/UnicodeTableData.cc, the character tables of the text layer, from the Unicode Character
Database that this Python's unicodedata module carries.

Run from the repository root with the system Python, whose unicodedata version is written into the file:
    /usr/bin/python3 tools/gen-unicode-tables.py
The tables (their layout is declared in base/UnicodeTableData.h):
- bidirectional classes of the Basic Multilingual Plane, 256 page records: 'L' strong left-to-right; 'R' strong
  right-to-left (R and AL); '#' numbers (EN and AN: the European and Arabic-Indic digits and the Arabic number
  separators); 'N' everything else, unassigned code points included;
- simple case folding of the populated pages below U+1EA00;
- simple upper-case mappings below U+1EA00, on every page where a character changes;
- canonical combining classes below U+2FB00;
- full compatibility decompositions (Hangul syllables excepted: they are composed algorithmically);
- canonical composition pairs, excluding the composition exclusions, singletons and non-starter decompositions.
"""
import os
import sys
import unicodedata

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'base', 'UnicodeTableData.cc')

CASE_FOLD_PAGE_COUNT = 0x1EA00 // 256
CASE_FOLD_PAGES = list(range(0x00, 0x06)) + list(range(0x1E, 0x20)) + [0x21, 0x24, 0xFF, 0x104, 0x10C, 0x118,
                                                                      0x16E, 0x1E9]
COMBINING_LIMIT = 0x2FB00
HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3


def bidi_letter(c):
    cls = unicodedata.bidirectional(chr(c))
    if cls == 'L':
        return 'L'
    if cls in ('R', 'AL'):
        return 'R'
    if cls in ('EN', 'AN'):
        return '#'
    return 'N'


def simple_case_fold(c):
    # CaseFolding.txt's C and S entries: the full folding where it is one character, else the simple
    # lower-case mapping where that is one character (U+1E9E, the Greek letters with prosgegrammeni), else c.
    s = chr(c)
    folded = s.casefold()
    if len(folded) == 1:
        return ord(folded)
    lower = s.lower()
    if len(lower) == 1:
        return ord(lower)
    return c


def simple_upper_case(c):
    # UnicodeData.txt's simple mapping: the full one where it is one character, else the title-case form where
    # that is one character (the Greek letters with ypogegrammeni), else c.
    s = chr(c)
    for mapped in (s.upper(), s.title()):
        if len(mapped) == 1:
            return ord(mapped)
    return c


def is_hangul_syllable(c):
    return HANGUL_FIRST <= c <= HANGUL_LAST


def decomposition(c):
    if is_hangul_syllable(c) or not unicodedata.decomposition(chr(c)):
        return None
    return [ord(x) for x in unicodedata.normalize('NFKD', chr(c))]


def composition_pairs():
    pairs = []
    for c in range(0x110000):
        d = unicodedata.decomposition(chr(c))
        if not d or d.startswith('<') or is_hangul_syllable(c):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) != 2:
            continue
        # Primary composites are exactly those that canonical composition gives back.
        if unicodedata.normalize('NFC', chr(parts[0]) + chr(parts[1])) == chr(c):
            pairs.append((parts[0], parts[1], c))
    return pairs


def c_string(letters):
    return '"' + ''.join(letters) + '"'


def rows(values, per_line, fmt):
    out = []
    for i in range(0, len(values), per_line):
        out.append('    ' + ' '.join(fmt % v + ',' for v in values[i:i + per_line]))
    return '\n'.join(out)


def gen_bitmap(out, name, members):
    words = [0] * ((max(members) >> 5) + 1)
    for m in members:
        words[m >> 5] |= 1 << (m & 31)
    out.append('const unsigned int %sBits[] = {' % name)
    out.append(rows(words, 8, '0x%08x'))
    out.append('};')
    out.append('const int %sBitWords = %d;\n' % (name, len(words)))


def gen_bidi(out):
    pages = []
    counts = {'L': 0, 'R': 0, 'N': 0, '#': 0, 'X': 0}
    out.append('namespace {\n')
    for page in range(256):
        letters = [bidi_letter(page * 256 + i) for i in range(256)]
        if all(x == letters[0] for x in letters):
            pages.append("{'%s', nullptr}" % letters[0])
            counts[letters[0]] += 1
        else:
            out.append('const char bidiPage%02X[] =' % page)
            for i in range(0, 256, 64):
                out.append('    ' + c_string(letters[i:i + 64]))
            out.append('    ;')
            pages.append("{'X', bidiPage%02X}" % page)
            counts['X'] += 1
    out.append('\n} // namespace\n')
    out.append('const BidiPage bidiPages[256] = {')
    out.append(rows(pages, 4, '%s'))
    out.append('};\n')
    return counts


def gen_mapping_pages(out, name, mapping, pages):
    """Pages of 256 mapped code points below U+1EA00, for the given page numbers (None: every page where a
    code point changes), and the array of page pointers; returns the number of pages written."""
    out.append('namespace {\n')
    populated = []
    for page in range(CASE_FOLD_PAGE_COUNT):
        values = [mapping(page * 256 + i) for i in range(256)]
        wanted = page in pages if pages is not None else values != [page * 256 + i for i in range(256)]
        if not wanted:
            continue
        populated.append(page)
        out.append('const Unicode %sPage%03X[256] = {' % (name, page))
        out.append(rows(values, 8, '0x%05x'))
        out.append('};')
    out.append('\n} // namespace\n')
    entries = ['%sPage%03X' % (name, p) if p in populated else 'nullptr' for p in range(CASE_FOLD_PAGE_COUNT)]
    out.append('const Unicode *const %sPages[caseFoldPageCount] = {' % name)
    out.append(rows(entries, 6, '%s'))
    out.append('};\n')
    return len(populated)


def gen_combining(out):
    pages = {}
    index = []
    page_list = []
    for page in range(COMBINING_LIMIT // 256):
        values = tuple(unicodedata.combining(chr(page * 256 + i)) for i in range(256))
        if values not in pages:
            pages[values] = len(page_list)
            page_list.append(values)
        index.append(pages[values])
    out.append('const unsigned short combiningClassPageIndex[combiningClassLimit / 256] = {')
    out.append(rows(index, 16, '%d'))
    out.append('};\n')
    out.append('const unsigned char combiningClassPages[][256] = {')
    for values in page_list:
        out.append('    {')
        out.append(rows(list(values), 16, '%3d').replace('    ', '        ', 1).replace('\n    ', '\n        '))
        out.append('    },')
    out.append('};\n')
    return len(page_list)


def gen_decompositions(out):
    entries = []
    flat = []
    for c in range(0x110000):
        d = decomposition(c)
        if d is not None:
            entries.append((c, len(d), len(flat)))
            flat.extend(d)
    out.append('const Decomposition decompositions[] = {')
    out.append(rows(['{0x%05x, %d, %d}' % e for e in entries], 4, '%s'))
    out.append('};')
    out.append('const int decompositionCount = %d;\n' % len(entries))
    gen_bitmap(out, 'decompositionPage', {c >> 8 for c, _, _ in entries})
    out.append('const Unicode decomposedCodePoints[] = {')
    out.append(rows(flat, 8, '0x%05x'))
    out.append('};\n')
    return len(entries), entries[0][0], entries[-1][0]


def gen_compositions(out, pairs):
    first_count = {}
    second_count = {}
    for a, b, _ in pairs:
        first_count[a] = first_count.get(a, 0) + 1
        second_count[b] = second_count.get(b, 0) + 1
    single_firsts = sorted((a, b, c) for a, b, c in pairs if first_count[a] == 1)
    rest = [(a, b, c) for a, b, c in pairs if first_count[a] > 1]
    single_seconds = sorted(((a, b, c) for a, b, c in rest if second_count[b] == 1), key=lambda p: (p[1], p[0]))
    table_pairs = [(a, b, c) for a, b, c in rest if second_count[b] > 1]
    firsts = sorted({a for a, _, _ in table_pairs})
    seconds = sorted({b for _, b, _ in table_pairs})
    fi = {a: i for i, a in enumerate(firsts)}
    si = {b: i for i, b in enumerate(seconds)}
    table = [0] * (len(firsts) * len(seconds))
    for a, b, c in table_pairs:
        table[fi[a] * len(seconds) + si[b]] = c
    out.append('const Unicode compositionFirsts[] = {')
    out.append(rows(firsts, 8, '0x%05x'))
    out.append('};')
    out.append('const int compositionFirstCount = %d;' % len(firsts))
    out.append('const Unicode compositionSeconds[] = {')
    out.append(rows(seconds, 8, '0x%05x'))
    out.append('};')
    out.append('const int compositionSecondCount = %d;' % len(seconds))
    out.append('const Unicode compositionTable[] = {')
    out.append(rows(table, 8, '0x%05x'))
    out.append('};\n')
    out.append('const CompositionPair compositionSingleFirsts[] = {')
    out.append(rows(['{0x%05x, 0x%05x, 0x%05x}' % p for p in single_firsts], 3, '%s'))
    out.append('};')
    out.append('const int compositionSingleFirstCount = %d;' % len(single_firsts))
    out.append('const CompositionPair compositionSingleSeconds[] = {')
    out.append(rows(['{0x%05x, 0x%05x, 0x%05x}' % p for p in single_seconds], 3, '%s'))
    out.append('};')
    out.append('const int compositionSingleSecondCount = %d;' % len(single_seconds))
    out.append('const Unicode compositionMinSecond = 0x%05x;\n' % min(b for _, b, _ in pairs))
    gen_bitmap(out, 'compositionSecond',
               {b for _, b, _ in pairs} | set(range(0x1161, 0x1176)) | set(range(0x11a8, 0x11c3)))
    return len(firsts), len(seconds), len(single_firsts), len(single_seconds)


def main():
    out = ['// Generated by tools/gen-unicode-tables.py from the Unicode Character Database, version %s.'
           % unicodedata.unidata_version,
           '// Do not edit: change the generator and run it again.',
           '// clang-format off',
           '',
           '#include "base/UnicodeTableData.h"',
           '',
           'namespace unicodetables {',
           '',
           'const char unicodeDataVersion[] = "%s";' % unicodedata.unidata_version,
           '']
    bidi = gen_bidi(out)
    gen_mapping_pages(out, 'caseFold', simple_case_fold, set(CASE_FOLD_PAGES))
    upper_pages = gen_mapping_pages(out, 'upperCase', simple_upper_case, None)
    cc_pages = gen_combining(out)
    n_decomp, lo, hi = gen_decompositions(out)
    comp = gen_compositions(out, composition_pairs())
    out.append('} // namespace unicodetables')
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')
    print('Unicode %s: bidi pages L %d, N %d, R %d, # %d, mixed %d; %d upper-case pages; %d combining-class pages; '
          '%d decompositions U+%04X..U+%04X; composition table %dx%d, %d single firsts, %d single seconds'
          % ((unicodedata.unidata_version, bidi['L'], bidi['N'], bidi['R'], bidi['#'], bidi['X'], upper_pages, cc_pages,
              n_decomp, lo, hi) + comp), file=sys.stderr)


main()
