#!/usr/bin/python3
"""CID-to-glyph tables of composite fonts that embed no program, drawn with the IPA Gothic TrueType file.

    /usr/bin/python3 tests/data/fonts/make_cid_substitute_fixtures.py

Writes cid-substitute-reportlab.pdf: reportlab's CID fonts, which it never embeds, for Adobe-Japan1 (horizontal
and vertical), Adobe-GB1, Adobe-CNS1 and Adobe-Korea1, each showing some text. Then, for every Type 0 font of
that file, works out the glyph of every CID from 0 to 65535 in /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
by the rule of the substitute CID-to-glyph map, with independent readers throughout:
- the collection's Unicode CMaps (UTF-32 and UCS-2, vertical and horizontal) parsed here from the vendored Adobe
  resources (data/cmap-resources), each CID getting the codes that map to it in ascending order (one for the
  vertical CMaps, two for the horizontal ones, a usecmap CMap holding the mappings of the one it names);
- the collection's single Unicode value per CID from the cidToUnicode file that tools/gen-data-dir.py writes;
- the glyph of a Unicode value from FreeType (FT_Get_Char_Index over the cmap subtable chosen by the rule);
- vertical forms from fontTools' reading of the GSUB table (make_sfnt_fixtures.substitutes, tests/data/fontfiles).

Writes cid-substitute.txt.gz, gzip-compressed text: per font a line "font <object> <generation> <substitute file> <glyphs>", then runs
"<cid> <gid> <count>": the CIDs cid .. cid + count - 1 map to gid .. gid + count - 1; CIDs not listed map to 0.
CID 0 is left out: its candidates are whatever unmapped codes a CMap's code tree visits first.
"""
import ctypes
import gzip
import io
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

import pikepdf

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'fontfiles'))
from make_sfnt_fixtures import substitutes  # noqa: E402

PDF = os.path.join(HERE, 'cid-substitute-reportlab.pdf')
OUT = os.path.join(HERE, 'cid-substitute.txt.gz')
IPAG = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'
RESOURCES = os.path.join(ROOT, 'data', 'cmap-resources')
CIDS = 65536

COLLECTIONS = {
    'Adobe-CNS1': ('hani', 'CHN ', 'UniCNS'),
    'Adobe-GB1': ('hani', 'CHN ', 'UniGB'),
    'Adobe-Japan1': ('kana', 'JAN ', 'UniJIS'),
    'Adobe-Korea1': ('hang', 'KOR ', 'UniKS'),
}
SPACES = {0x00a0, 0x2060, 0x3000, 0xfeff} | set(range(0x2000, 0x200c))

# Face, encoding, text.
FONTS = [
    ('HeiseiMin-W3', 'UniJIS-UCS2-H', '日本語のテキスト、縦書き「かぎ」ー…　ABC'),
    ('HeiseiMin-W3', 'UniJIS-UCS2-V', '縦書きのテキスト、「かぎ」ー…　ABC'),
    ('STSong-Light', 'UniGB-UCS2-H', '中文文本，简体字。ABC'),
    ('MSung-Light', 'UniCNS-UCS2-H', '中文文本，繁體字。ABC'),
    ('HYSMyeongJo-Medium', 'UniKS-UCS2-H', '한국어 텍스트、漢字 ABC'),
]


def make_pdf():
    c = canvas.Canvas(PDF, pagesize=(400, 400))
    y = 370
    for face, encoding, text in FONTS:
        font = UnicodeCIDFont(face, isVertical=encoding.endswith('-V'))
        # reportlab names the CNS1 face's CMap after GB1; the font is meant for the CNS1 one.
        font.encodingName = encoding
        font.name = font.fontName = face + '-' + encoding
        pdfmetrics.registerFont(font)
        c.setFont(font.name, 12)
        c.drawString(20, y, text)
        y -= 30
    c.save()


class FreeType:
    """The glyph of a code in one cmap subtable, by FreeType called through ctypes."""

    class CharMap(ctypes.Structure):
        _fields_ = [('face', ctypes.c_void_p), ('encoding', ctypes.c_int), ('platform_id', ctypes.c_ushort),
                    ('encoding_id', ctypes.c_ushort)]

    class Face(ctypes.Structure):
        pass

    Face._fields_ = [('num_faces', ctypes.c_long), ('face_index', ctypes.c_long), ('face_flags', ctypes.c_long),
                     ('style_flags', ctypes.c_long), ('num_glyphs', ctypes.c_long), ('family_name', ctypes.c_char_p),
                     ('style_name', ctypes.c_char_p), ('num_fixed_sizes', ctypes.c_int),
                     ('available_sizes', ctypes.c_void_p), ('num_charmaps', ctypes.c_int),
                     ('charmaps', ctypes.POINTER(ctypes.POINTER(CharMap)))]

    def __init__(self, path):
        self.lib = ctypes.CDLL(ctypes.util.find_library('freetype'))
        self.lib.FT_Get_Char_Index.restype = ctypes.c_uint
        self.lib.FT_Get_Char_Index.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        library = ctypes.c_void_p()
        if self.lib.FT_Init_FreeType(ctypes.byref(library)):
            sys.exit('FreeType does not start')
        self.face = ctypes.POINTER(FreeType.Face)()
        if self.lib.FT_New_Face(library, path.encode(), 0, ctypes.byref(self.face)):
            sys.exit('FreeType cannot open ' + path)

    def charmaps(self):
        f = self.face.contents
        return [(f.charmaps[k].contents.platform_id, f.charmaps[k].contents.encoding_id)
                for k in range(f.num_charmaps)]

    def select(self, k):
        self.lib.FT_Set_Charmap(self.face, self.face.contents.charmaps[k])

    def glyph(self, code):
        return self.lib.FT_Get_Char_Index(self.face, code)


def unicode_subtable(charmaps):
    """(3, 10) at once; else the last (3, 1); else the first of platform 0."""
    bmp = platform0 = None
    for k, (platform, encoding) in enumerate(charmaps):
        if (platform, encoding) == (3, 10):
            return k
        if (platform, encoding) == (3, 1):
            bmp = k
        elif platform == 0 and platform0 is None:
            platform0 = k
    return bmp if bmp is not None else platform0


TOKEN = re.compile(rb'<[0-9A-Fa-f]*>|[^\s<>\[\]{}/%()]+|/[^\s<>\[\]{}/%()]*')


def read_cmap(folder, name):
    """Code to CID of a CMap resource, with the mappings of the CMap it uses first; and its writing mode."""
    with open(os.path.join(folder, name), 'rb') as f:
        text = re.sub(rb'%[^\r\n]*', b'', f.read())
    tokens = TOKEN.findall(text)
    mapping, wmode = {}, 0
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == b'usecmap':
            used, _ = read_cmap(folder, tokens[i - 1][1:].decode())
            mapping.update(used)
        elif t == b'/WMode':
            wmode = int(tokens[i + 1])
        elif t in (b'begincidchar', b'begincidrange'):
            ranges = t == b'begincidrange'
            i += 1
            while tokens[i] not in (b'endcidchar', b'endcidrange'):
                first = int(tokens[i][1:-1], 16)
                if ranges:
                    last, cid = int(tokens[i + 1][1:-1], 16), int(tokens[i + 2])
                    for code in range(first, last + 1):
                        mapping[code] = cid + code - first
                    i += 3
                else:
                    mapping[first] = int(tokens[i + 1])
                    i += 2
        i += 1
    return mapping, wmode


def resource_folder(collection):
    for folder in os.listdir(RESOURCES):
        if folder.rpartition('-')[0] == collection:
            return os.path.join(RESOURCES, folder, 'CMap')
    sys.exit('no resources for ' + collection)


def candidates(collection, data_dir):
    """Two horizontal codes, one vertical code and the collection's value of every CID."""
    horizontal = [[] for _ in range(CIDS)]
    vertical = [[] for _ in range(CIDS)]
    prefix = COLLECTIONS[collection][2]
    folder = resource_folder(collection)
    for name in (prefix + '-UTF32-V', prefix + '-UCS2-V', prefix + '-UTF32-H', prefix + '-UCS2-H'):
        mapping, wmode = read_cmap(folder, name)
        table, slots = (vertical, 1) if wmode else (horizontal, 2)
        for code in sorted(mapping):
            cid = mapping[code]
            if cid < CIDS and len(table[cid]) < slots and code not in table[cid]:
                table[cid].append(code)
    values = [0] * CIDS
    with open(os.path.join(data_dir, 'cidToUnicode', collection)) as f:
        for cid, line in enumerate(f):
            if cid < CIDS:
                values[cid] = int(line, 16)
    return horizontal, vertical, values


def glyph_table(collection, wmode, ft, tt, data_dir):
    script, language, _ = COLLECTIONS[collection]
    vert = substitutes(tt, script, language)
    k = unicode_subtable(ft.charmaps())
    ft.select(k)
    horizontal, vertical, values = candidates(collection, data_dir)

    def vertical_glyph(u):
        g = ft.glyph(u)
        return vert.get(g, g)

    table = [0] * CIDS
    for cid in range(1, CIDS):
        h = horizontal[cid]
        gid = 0
        if h:
            gid = ft.glyph(h[0])
            if gid == 0 and len(h) > 1:
                gid = ft.glyph(h[1])
        if gid == 0 and vertical[cid]:
            gid = vertical_glyph(vertical[cid][0])
            if gid == 0 and values[cid]:
                gid = vertical_glyph(values[cid])
        if gid == 0 and values[cid]:
            gid = ft.glyph(values[cid])
        if gid == 0 and h and h[0] in SPACES:
            gid = vertical_glyph(0x20) if wmode else ft.glyph(0x20)
        table[cid] = gid & 0xffff
    return table


def runs(table):
    out = []
    cid = 1
    while cid < CIDS:
        if table[cid] == 0:
            cid += 1
            continue
        start, gid = cid, table[cid]
        while cid < CIDS and table[cid] == gid + cid - start:
            cid += 1
        out.append((start, gid, cid - start))
    return out


def main():
    make_pdf()
    with tempfile.TemporaryDirectory() as data_dir:
        subprocess.run([sys.executable, os.path.join(ROOT, 'tools', 'gen-data-dir.py'), RESOURCES, data_dir],
                       check=True)
        ft = FreeType(IPAG)
        tt = TTFont(IPAG)
        pdf = pikepdf.open(PDF)
        # No time stamp in the header, so that the same tables give the same bytes.
        with gzip.GzipFile(OUT, 'wb', mtime=0) as raw, io.TextIOWrapper(raw, 'ascii') as out:
            out.write('# Made by make_cid_substitute_fixtures.py\n')
            for obj in pdf.objects:
                if not isinstance(obj, pikepdf.Dictionary) or obj.get('/Subtype') != '/Type0':
                    continue
                info = obj.DescendantFonts[0].CIDSystemInfo
                collection = '%s-%s' % (info.Registry, info.Ordering)
                wmode = 1 if str(obj.Encoding).endswith('-V') else 0
                table = glyph_table(collection, wmode, ft, tt, data_dir)
                num, gen = obj.objgen
                out.write('font %d %d %s %d\n' % (num, gen, os.path.basename(IPAG), sum(1 for g in table if g)))
                for start, gid, count in runs(table):
                    out.write('%d %d %d\n' % (start, gid, count))


if __name__ == '__main__':
    main()
