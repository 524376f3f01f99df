#!/usr/bin/python3
"""Composite fonts over predefined CMaps, with what PyMuPDF makes of them.

    /usr/bin/python3 tests/data/fonts/make_cjk_fixtures.py

Writes cjk-fonts.pdf: Type 0 fonts built by hand with pikepdf around a subset of the installed IPA Gothic
(TrueType outlines, so CIDFontType2 with a CIDToGIDMap stream), none with a ToUnicode CMap:

    F1  UniJIS-UCS2-H  Adobe-Japan1  horizontal, W in both forms
    F2  UniGB-UCS2-H   Adobe-GB1     horizontal
    F3  UniJIS-UCS2-V  Adobe-Japan1  vertical, W2 in both forms and DW2
    F4  90ms-RKSJ-H    Adobe-Japan1  one- and two-byte codes (Shift-JIS)

and a simple Type1 font whose FontFile3 of Subtype OpenType holds a subset of NimbusSans (OpenType CFF).

The CID each code should give is read from the collection's cid2code.txt (data/cmap-resources), a table
independent of the CMap files the library parses. Every CID shown gets a glyph of its own through the
CIDToGIDMap, so that the glyph PyMuPDF's get_texttrace reports for a character names the CID that MuPDF's CMap
gave it; the script stops when the two disagree. The Unicode of each character and, in horizontal fonts, its
advance (the distance to the next origin over the font size) come from the same trace. MuPDF moves the origins
of vertical text by more than the W2 metrics, so for the vertical font the expected metrics are the W2 values
the script wrote.

Writes cjkfonts.txt: per font a line "font source object generation cmap", then per code shown a line
"code cid unicode dx dy ox oy": the code bytes in hexadecimal, the CID, the code points in hexadecimal joined by
"+" ("-" for none), and the advance and origin offset in text-space units.
"""
import io
import os
import zlib

import fitz
import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
RESOURCES = os.path.join(ROOT, 'data', 'cmap-resources')
IPAG = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'
NIMBUS = '/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf'
PDF = os.path.join(HERE, 'cjk-fonts.pdf')
OUT = os.path.join(HERE, 'cjkfonts.txt')
SIZE = 12

# tag, CMap, collection folder, cid2code column, vertical, text, encoder of the text into codes. Each text ends
# in a sentinel that is not recorded: the origin after the last character gives its advance.
FONTS = [
    ('F1', 'UniJIS-UCS2-H', 'Adobe-Japan1-7', 'UniJIS-UCS2', False,
     '日本語のテキスト、カタカナ。ABC 漢字123日', 'utf-16-be'),
    ('F2', 'UniGB-UCS2-H', 'Adobe-GB1-6', 'UniGB-UCS2', False, '中文字体，日本abc日', 'utf-16-be'),
    ('F3', 'UniJIS-UCS2-V', 'Adobe-Japan1-7', 'UniJIS-UCS2', True, '縦書き、テスト。ー日本日', 'utf-16-be'),
    ('F4', '90ms-RKSJ-H', 'Adobe-Japan1-7', '90ms-RKSJ', False, 'ABC あいう ｱｲｳ 漢字日', 'cp932'),
]
ORDERING = {'Adobe-Japan1-7': ('Japan1', 6), 'Adobe-GB1-6': ('GB1', 5)}


def read_cid2code(folder, column):
    """code (int) -> CID for the H CMap, and the same for the V CMap (codes marked "v" override)."""
    h, v = {}, {}
    header = None
    with open(os.path.join(RESOURCES, folder, 'cid2code.txt'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            if header is None:
                header = fields
                index = header.index(column)
                continue
            cid = int(fields[0])
            for code in fields[index].split(','):
                if code == '*':
                    continue
                if code.endswith('v'):
                    v[int(code[:-1], 16)] = cid
                else:
                    h[int(code, 16)] = cid
    return h, {**h, **v}


def codes_of(text, encoding):
    """The codes of the text, each as bytes."""
    if encoding == 'utf-16-be':
        return [ch.encode('utf-16-be') for ch in text]
    return [ch.encode('cp932') for ch in text]


def vertical_substitutions(font):
    subst = {}
    gsub = font['GSUB'].table
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag not in ('vert', 'vrt2'):
            continue
        for index in record.Feature.LookupListIndex:
            for table in gsub.LookupList.Lookup[index].SubTable:
                if hasattr(table, 'mapping'):
                    subst.update(table.mapping)
    return subst


def subset_font(path, glyphs):
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.layout_features = []
    options.hinting = False
    options.name_IDs = ['*']
    font = TTFont(path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(glyphs))
    subsetter.subset(font)
    # Reproducible bytes: the program keeps its own dates instead of the time of the run.
    font.recalcTimestamp = False
    data = io.BytesIO()
    font.save(data)
    return data.getvalue(), font


def runs(cids):
    """The runs of consecutive numbers among the sorted CIDs."""
    run = []
    for cid in sorted(cids):
        if run and cid != run[-1] + 1:
            yield run
            run = []
        run.append(cid)
    if run:
        yield run


def width_array(widths):
    """W with runs of one width as "c1 c2 w" and other runs as "c [w ...]"."""
    out = []
    for run in runs(widths):
        if len(run) >= 3 and len({widths[c] for c in run}) == 1:
            out += [run[0], run[-1], widths[run[0]]]
        else:
            out += [run[0], pikepdf.Array([widths[c] for c in run])]
    return pikepdf.Array(out)


def vertical_array(metrics):
    """W2 with single CIDs as "c c h vx vy" and runs of CIDs as "c [h vx vy ...]"."""
    out = []
    for run in runs(metrics):
        if len(run) == 1:
            out += [run[0], run[0], *metrics[run[0]]]
        else:
            out += [run[0], pikepdf.Array([x for c in run for x in metrics[c]])]
    return pikepdf.Array(out)


def main():
    ipag = TTFont(IPAG)
    cmap = ipag.getBestCmap()
    vert = vertical_substitutions(ipag)
    upem = ipag['head'].unitsPerEm
    plans = []
    glyphs = set()
    for tag, cmap_name, folder, column, vertical, text, encoding in FONTS:
        h, v = read_cid2code(folder, column)
        table = v if vertical else h
        chars = []
        for ch, code in zip(text, codes_of(text, encoding)):
            cid = table[int.from_bytes(code, 'big')]
            glyph = cmap[ord(ch)]
            if vertical and cid != h[int.from_bytes(code, 'big')]:
                glyph = vert.get(glyph, glyph)
            chars.append((ch, code, cid, glyph))
            glyphs.add(glyph)
        plans.append((tag, cmap_name, folder, vertical, chars, {}))

    program, sub = subset_font(IPAG, glyphs)
    order = {name: gid for gid, name in enumerate(sub.getGlyphOrder())}

    pdf = pikepdf.new()
    program_stream = pdf.make_stream(program)
    program_stream.Length1 = len(program)
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name('/ABCDEF+IPAGothic'), Flags=4,
        FontBBox=[0, -141, 1000, 859], ItalicAngle=0, Ascent=859, Descent=-141, CapHeight=700, StemV=80,
        FontFile2=program_stream))
    fonts = pikepdf.Dictionary()
    content = []
    y = 780
    cid_of_glyph = {}
    for tag, cmap_name, folder, vertical, chars, metrics in plans:
        ordering, supplement = ORDERING[folder]
        cid_to_gid = {cid: order[glyph] for _, _, cid, glyph in chars}
        for cid, gid in cid_to_gid.items():
            assert cid_of_glyph.setdefault((tag, gid), cid) == cid, (tag, cid, gid)
        top = max(cid_to_gid)
        table = bytearray(2 * (top + 1))
        for cid, gid in cid_to_gid.items():
            table[2 * cid:2 * cid + 2] = gid.to_bytes(2, 'big')
        gid_map = pdf.make_stream(zlib.compress(bytes(table)))
        gid_map.Filter = pikepdf.Name.FlateDecode
        widths = {cid: round(ipag['hmtx'][glyph][0] * 1000 / upem) for _, _, cid, glyph in chars}
        descendant = pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2, BaseFont=pikepdf.Name('/ABCDEF+IPAGothic'),
            CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String('Adobe'), Ordering=pikepdf.String(ordering),
                                             Supplement=supplement),
            FontDescriptor=descriptor, DW=1000, W=width_array(widths), CIDToGIDMap=gid_map)
        if vertical:
            metrics.update({cid: (-1000 + 50 * (i % 3), widths[cid] // 2, 880 - 20 * (i % 2))
                            for i, cid in enumerate(sorted(widths))})
            descendant.W2 = vertical_array(metrics)
            descendant.DW2 = [880, -1000]
        fonts[pikepdf.Name('/' + tag)] = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0, BaseFont=pikepdf.Name('/ABCDEF+IPAGothic-' + tag),
            Encoding=pikepdf.Name('/' + cmap_name), DescendantFonts=[pdf.make_indirect(descendant)]))
        hexcodes = b''.join(code for _, code, _, _ in chars).hex()
        x = 300 if vertical else 40
        content.append(f'BT /{tag} {SIZE} Tf {x} {y} Td <{hexcodes}> Tj ET')
        y -= 40 if not vertical else 0

    # A simple font whose OpenType program holds CFF outlines.
    otf, _ = subset_font(NIMBUS, {'.notdef', 'O', 'p', 'e', 'n', 'T', 'y'})
    otf_stream = pdf.make_stream(otf)
    otf_stream.Subtype = pikepdf.Name.OpenType
    fonts.F5 = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name('/GHIJKL+NimbusSans-Regular'),
        FirstChar=32, LastChar=126, Widths=[500] * 95, Encoding=pikepdf.Name.WinAnsiEncoding,
        FontDescriptor=pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name('/GHIJKL+NimbusSans-Regular'), Flags=32,
            FontBBox=[-200, -300, 1200, 1000], ItalicAngle=0, Ascent=750, Descent=-250, CapHeight=700, StemV=80,
            FontFile3=otf_stream))))
    content.append(f'BT /F5 {SIZE} Tf 40 {y} Td (OpenType) Tj ET')

    page = pdf.add_blank_page(page_size=(612, 792))
    page.Resources = pikepdf.Dictionary(Font=fonts)
    page.Contents = pdf.make_stream('\n'.join(content).encode('ascii'))
    pdf.save(PDF, static_id=True, compress_streams=True)

    trace_and_write(plans, cid_of_glyph)


def trace_and_write(plans, cid_of_glyph):
    doc = fitz.open(PDF)
    spans = [s for s in doc[0].get_texttrace() if s['font'].endswith('IPAGothic')]
    assert len(spans) == len(plans), (len(spans), len(plans))
    src = pikepdf.open(PDF)
    font_refs = {str(k)[1:]: v.objgen for k, v in src.pages[0].Resources.Font.items()}
    lines = ['# Made by make_cjk_fixtures.py from PyMuPDF ' + fitz.VersionBind]
    for (tag, cmap_name, folder, vertical, chars, metrics), span in zip(plans, spans):
        traced = span['chars']
        assert len(traced) == len(chars), (tag, len(traced), len(chars))
        assert span['wmode'] == int(vertical), tag
        num, gen = font_refs[tag]
        lines.append(f'font fonts/cjk-fonts.pdf {num} {gen} {cmap_name}')
        for i, ((ch, code, cid, glyph), (unicode, gid, origin, _)) in enumerate(zip(chars, traced)):
            assert cid_of_glyph[(tag, gid)] == cid, (tag, ch, cid, gid)
            if i + 1 == len(traced):
                break  # the sentinel, which only gives the one before it an advance
            if vertical:
                dx, dy, ox, oy = 0, *(m / 1000 for m in metrics[cid])
            else:
                dx, dy, ox, oy = (traced[i + 1][2][0] - origin[0]) / SIZE, 0, 0, 0
            text = '%04x' % unicode if unicode > 0 else '-'
            lines.append(f'{code.hex()} {cid} {text} {dx:.4f} {dy:.4f} {ox:.4f} {oy:.4f}')
    with open(OUT, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
