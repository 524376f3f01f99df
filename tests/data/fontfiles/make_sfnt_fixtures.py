#!/usr/bin/python3
"""Makes the TrueType fixtures of the character-map, glyph-name and GSUB tests with fontTools, and the GSUB
expectations that fontTools reads back from them and from the installed IPA Gothic font; run from this folder:
    /usr/bin/python3 make_sfnt_fixtures.py
- cmap-formats.ttf: one cmap subtable of each format the parser reads: 0 (1,0), 2 (3,2), 4 (3,1), 6 (0,3),
  12 (3,10) and 13 (0,6); glyph names in a post table of format 2.
- post-format1.ttf: the 258 glyphs of the standard Macintosh order, post table of format 1.
- gsub-vertical.ttf: 'vert' and 'vrt2' single substitutions under the scripts kana (default and JAN), hani and
  latn, and gsub-vertical.txt with what the vertical-form selection must give for each script and language.
- ipag-vertical.txt: the same for /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf.
The expectation lines read "<font> <checkSumAdjustment> <numGlyphs>", then per case
"case <script> <language> <count>" followed by "<gid> <substitute>" for every glyph that has a vertical form.
"""
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

IPAG = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'


def build(names, post_format=2.0):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((400, 500))
    pen.closePath()
    box = pen.glyph()
    fb.setupGlyf({n: box for n in names})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Corvane Fixture', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.font['post'].formatType = post_format
    # Reproducible bytes: a fixed date instead of the time of the run.
    fb.font['head'].created = fb.font['head'].modified = 0x80000000
    fb.font.recalcTimestamp = False
    return fb.font


def subtable(fmt, platform, encoding, mapping):
    st = CmapSubtable.newSubtable(fmt)
    st.platformID, st.platEncID, st.language = platform, encoding, 0
    st.cmap = mapping
    return st


def cmap_formats():
    names = ['.notdef'] + ['g%02d' % i for i in range(1, 64)]
    font = build(names)
    g = names.__getitem__
    byte_codes = {c: g(1 + c % 60) for c in range(0x20, 0x7f)}
    # Shift-JIS-like: single bytes, and two-byte codes under the lead bytes 0x81 and 0x9f.
    two_byte = dict(byte_codes)
    for lead in (0x81, 0x9f):
        for trail in list(range(0x40, 0x7f)) + list(range(0x80, 0xfd)):
            two_byte[(lead << 8) | trail] = g(1 + (lead + trail * 7) % 63)
    # Segments with a constant delta, segments through the glyph array and single codes.
    segments = {c: g(1 + (c - 0x20) % 63) for c in range(0x20, 0x60)}
    segments.update({c: g(1 + (c * 13) % 63) for c in range(0x400, 0x480)})
    segments.update({c: g(5) for c in (0x2000, 0x2010, 0x20ac, 0xfb01, 0xfffd)})
    trimmed = {c: g(1 + (c * 5) % 63) for c in range(0x41, 0x7b) if c % 9}
    wide = dict(segments)
    wide.update({c: g(1 + c % 63) for c in range(0x1d400, 0x1d4ff)})
    wide.update({0x10ffff: g(9), 0x20000: g(10), 0x2a6d6: g(11)})
    many_to_one = {c: g(1) for c in range(0x0, 0x20)}
    many_to_one.update({c: g(2) for c in range(0x10000, 0x10800)})
    many_to_one.update({c: g(3) for c in range(0xe0000, 0xe0080)})
    font['cmap'].tables = [
        subtable(0, 1, 0, byte_codes),
        subtable(2, 3, 2, two_byte),
        subtable(4, 3, 1, segments),
        subtable(6, 0, 3, trimmed),
        subtable(12, 3, 10, wide),
        subtable(13, 0, 6, many_to_one),
    ]
    font.save('cmap-formats.ttf')


def post_format1():
    font = build(list(standardGlyphOrder), post_format=1.0)
    font.save('post-format1.ttf')


VERTICAL_FEATURES = """
languagesystem DFLT dflt;
languagesystem kana dflt;
languagesystem kana JAN;
languagesystem hani dflt;
languagesystem latn dflt;

lookup kanaVert { sub g10 by g40; sub g11 by g41; sub g12 by g42; } kanaVert;
lookup kanaVrt2 { sub g10 by g50; sub g12 by g52; sub g13 by g53; } kanaVrt2;
lookup haniZero { sub g20 by .notdef; sub g21 by g45; } haniZero;
lookup haniVert { sub [g20 g22 g23] by [g44 g46 g61]; } haniVert;

feature vert {
    script kana; language dflt; lookup kanaVert;
    script kana; language JAN exclude_dflt; lookup kanaVert;
    script hani; language dflt; lookup haniZero; lookup haniVert;
} vert;
feature vrt2 {
    script kana; language JAN exclude_dflt; lookup kanaVrt2;
} vrt2;
feature liga {
    script latn; language dflt; sub g30 g31 by g32;
} liga;
"""

FIXTURE_CASES = [('kana', 'JAN '), ('kana', 'dflt'), ('kana', 'KOR '), ('hani', 'CHN '), ('latn', 'dflt'),
                 ('cyrl', 'dflt'), ('hang', 'KOR ')]
# The scripts and languages the font layer asks for.
COLLECTION_CASES = [('kana', 'JAN '), ('hani', 'CHN '), ('hang', 'KOR ')]


def tag(name):
    return (name + '    ')[:4]


def lang_sys(gsub, script_name, language_name):
    for record in gsub.ScriptList.ScriptRecord:
        if record.ScriptTag == tag(script_name):
            script = record.Script
            for lang in script.LangSysRecord:
                if lang.LangSysTag == tag(language_name):
                    return lang.LangSys
            return script.DefaultLangSys
    return None


def vertical_feature(gsub, ls):
    """The 'vrt2' feature of the language system wherever it is listed, else its required 'vert', else the first
    'vert' it lists."""
    records = gsub.FeatureList.FeatureRecord
    indices = list(ls.FeatureIndex)
    if ls.ReqFeatureIndex != 0xffff:
        indices.insert(0, ls.ReqFeatureIndex)
    for wanted in ('vrt2', 'vert'):
        for i in indices:
            if records[i].FeatureTag == wanted:
                return records[i].Feature
    return None


def substitutes(font, script_name, language_name):
    gsub = font['GSUB'].table
    ls = lang_sys(gsub, script_name, language_name)
    feature = vertical_feature(gsub, ls) if ls else None
    if not feature:
        return {}
    gid = font.getGlyphID
    result = {}
    for index in feature.LookupListIndex:
        lookup = gsub.LookupList.Lookup[index]
        for st in lookup.SubTable:
            for source, target in st.mapping.items():
                s, t = gid(source), gid(target)
                if t != 0 and s not in result:
                    result[s] = t
    return result


def expectations(path, out, cases):
    font = TTFont(path)
    with open(out, 'w') as f:
        f.write('%s %d %d\n' % (path.split('/')[-1], font['head'].checkSumAdjustment, font['maxp'].numGlyphs))
        for script_name, language_name in cases:
            subs = substitutes(font, script_name, language_name)
            f.write('case %s %s %d\n' % (script_name, language_name.replace(' ', '_'), len(subs)))
            for s in sorted(subs):
                f.write('%d %d\n' % (s, subs[s]))


def gsub_vertical():
    names = ['.notdef'] + ['g%02d' % i for i in range(1, 64)]
    font = build(names)
    addOpenTypeFeaturesFromString(font, VERTICAL_FEATURES)
    font.save('gsub-vertical.ttf')
    expectations('gsub-vertical.ttf', 'gsub-vertical.txt', FIXTURE_CASES)


if __name__ == '__main__':
    cmap_formats()
    post_format1()
    gsub_vertical()
    expectations(IPAG, 'ipag-vertical.txt', COLLECTION_CASES)
