#!/usr/bin/python3
"""Writes small files that once made the raster device go wrong, each showing one fault, byte for byte so that they
come out the same on every run. The page-rendering fuzz target starts from them too.

  tile-group.pdf        page 1: a group, a cached Type 3 glyph (d1) that draws a group, and a tiling pattern of
                        abutting cells each drawing a group; page 2: a plain page. A tile or glyph whose group
                        ended left the device in the tile's mode for the rest of the document.
  soft-mask-reuse.pdf   a form placed 40 times, drawing a 2 x 2 one-bit Indexed image whose soft mask declares
                        34862 x 4332 pixels (its data are missing): every placement decoded the mask again.
  t3-pattern-text.pdf   a Type 3 glyph that fills with a tiling pattern (XStep 5, no YStep) whose cells show
                        text: 55,149 cells, each of which built the cell's fonts again.
  jpx-tall.pdf          a bare JPEG 2000 codestream of 82 bytes declaring 48 x 99,418,144 pixels in one tile,
                        drawn as an image.
  text-clip-broken.pdf  text in render mode 7 in a TrueType font whose glyph is a composite of a glyph that does
                        not exist, then a page-sized fill: the fill must paint nothing.
  devicen-nine.pdf      an axial shading in a DeviceN space of nine colorants, its tint transform a calculator
                        function onto DeviceCMYK giving cyan.
  calculator-fails.pdf  an axial and a function-based shading whose calculator functions fail on every sample
                        (mod of reals after floor) and still give their input across the page.

The same files, the two slow ones made small, are the page-rendering fuzz target's seeds (fuzz/corpus/render).

Run: python3 make_fault_fixtures.py (in this folder; fontTools makes the TrueType font).
"""
import io
import os
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

# The file writer of the shading fixtures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shadings"))
from make_shading_fixtures import pdf  # noqa: E402


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def one_page(width, height, resources, content, extra):
    """Objects 1 to 4 (catalog, pages, page, content), then `extra` from object 5 on."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << %s >> /Contents 4 0 R >>"
        % (width, height, resources),
        stream(b"", content),
    ] + extra)


def tile_group():
    group_form = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
                        b"/Resources << /ExtGState << /H << /ca 0.5 >> >> >>",
                        b"/H gs 0 0 1 rg 1 1 6 6 re f 1 0 0 rg 4 4 5 5 re f")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 60] /Contents 5 0 R "
        b"/Resources << /Pattern << /P 7 0 R >> /Font << /T 8 0 R >> /XObject << /G 6 0 R >> >> >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 60] /Contents 10 0 R >>",
        stream(b"", b"q 1 0 0 1 95 35 cm 2 0 0 2 0 0 cm /G Do Q "
                    b"BT /T 20 Tf 70 20 Td (a) Tj ET "
                    b"/Pattern cs /P scn 0 0 60 60 re f"),
        group_form,
        stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               b"/Resources << /XObject << /G 6 0 R >> >>", b"/G Do"),
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
        b"/CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        b"/LastChar 97 /Widths [10] /Resources << /XObject << /G 6 0 R >> >> >>",
        stream(b"", b"10 0 0 0 10 10 d1 /G Do"),
        stream(b"", b"0.2 0.6 0.2 rg 10 10 50 40 re f 0 0 0 RG 2 w 0 0 m 120 60 l S"),
    ]
    return pdf(objects)


def soft_mask_reuse(count=40, mask_width=34862, mask_height=4332):
    placements = b"".join(b"q 1 0 0 1 %d %d cm /F Do Q\n" % (10 * (i % 8), 10 * (i // 8)) for i in range(count))
    return one_page(100, 60, b"/XObject << /F 5 0 R >>", placements, [
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /I 6 0 R >> >>",
               b"q 8 0 0 8 1 1 cm /I Do Q"),
        stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 1 "
               b"/ColorSpace [/Indexed /DeviceRGB 1 <ff0000 0000ff>] /SMask 7 0 R", b"\x40\x80"),
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
               b"/ColorSpace /DeviceGray" % (mask_width, mask_height), b"\x80" * 1000),
    ])


def t3_pattern_text(y_step=b"", bbox=b"[0 0 405 533]"):
    return one_page(100, 100, b"/Font << /T3 5 0 R >>", b"BT /T3 1 Tf 10 10 Td (a) Tj ET", [
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 60 60] /FontMatrix [1 0 0 1 0 0] "
        b"/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        b"/LastChar 97 /Widths [70] /Resources << /Pattern << /P 7 0 R >> >> >>",
        stream(b"", b"70 0 d0 /Pattern cs /P scn 0 0 60 60 re f"),
        stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox %s /XStep 5 %s"
               % (bbox, y_step) + b"/Resources << /Font << /F1 8 0 R >> >>", b"BT /F1 4 Tf 0 0 Td (x) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])


def j2k(width, height, bits):
    """A codestream of one tile and one component whose only packet is empty."""
    siz = struct.pack(">HIIIIIIIIH", 0, width, height, 0, 0, width, height, 0, 0, 1) + bytes([bits - 1, 1, 1])
    out = b"\xff\x4f" + b"\xff\x51" + struct.pack(">H", len(siz) + 2) + siz
    cod = bytes([0, 0]) + struct.pack(">H", 1) + bytes([0, 0, 4, 4, 0, 1])
    out += b"\xff\x52" + struct.pack(">H", len(cod) + 2) + cod
    qcd = bytes([0x20, (bits + 1) << 3])
    out += b"\xff\x5c" + struct.pack(">H", len(qcd) + 2) + qcd
    tile = b"\x00"
    out += b"\xff\x90" + struct.pack(">HHIBB", 10, 0, 12 + 2 + len(tile), 0, 1) + b"\xff\x93" + tile
    return out + b"\xff\xd9"


def jpx_tall():
    return one_page(100, 100, b"/XObject << /I 5 0 R >>", b"q 80 0 0 80 10 10 cm /I Do Q", [
        stream(b"/Type /XObject /Subtype /Image /Width 48 /Height 99418144 /BitsPerComponent 8 "
               b"/ColorSpace /DeviceGray /Filter /JPXDecode", j2k(48, 99418144, 8)),
    ])


def broken_truetype():
    """A TrueType font whose glyph "A" is a composite of glyph 9, which the font does not have."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A", "B"])
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((900, 0))
    pen.lineTo((900, 700))
    pen.lineTo((100, 700))
    pen.closePath()
    square = pen.glyph()
    composite = Glyph()
    composite.numberOfContours = -1
    component = GlyphComponent()
    component.glyphName = "B"
    component.x, component.y = 0, 0
    component.flags = 0x2
    composite.components = [component]
    fb.setupGlyf({".notdef": Glyph(), "A": composite, "B": square})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (1000, 0), "B": (1000, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Broken", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    # Fixed dates, so that the file comes out the same on every run.
    fb.font["head"].created = fb.font["head"].modified = 0
    fb.font.recalcTimestamp = False
    out = io.BytesIO()
    fb.save(out)
    data = bytearray(out.getvalue())
    # Point the composite's component at glyph 9: fontTools writes glyph names as indices, so the index of "B"
    # (2) is patched in the glyf table after the fact.
    tables = {}
    num_tables = struct.unpack(">H", data[4:6])[0]
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = (offset, length)
    loca_offset, _ = tables[b"loca"]
    glyf_offset, _ = tables[b"glyf"]
    head_offset, _ = tables[b"head"]
    long_loca = struct.unpack(">h", data[head_offset + 50:head_offset + 52])[0] == 1
    if long_loca:
        glyph_a = struct.unpack(">I", data[loca_offset + 4:loca_offset + 8])[0]
    else:
        glyph_a = struct.unpack(">H", data[loca_offset + 2:loca_offset + 4])[0] * 2
    component_index = glyf_offset + glyph_a + 10 + 2
    assert struct.unpack(">H", data[component_index:component_index + 2])[0] == 2
    data[component_index:component_index + 2] = struct.pack(">H", 9)
    return bytes(data)


def text_clip_broken():
    font = broken_truetype()
    return one_page(100, 100, b"/Font << /F 5 0 R >>",
                    b"BT /F 60 Tf 7 Tr 20 20 Td (A) Tj ET 1 0 0 rg 0 0 100 100 re f", [
                        b"<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 65 /LastChar 65 "
                        b"/Widths [1000] /FontDescriptor 6 0 R >>",
                        b"<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontBBox [0 0 1000 1000] "
                        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                        stream(b"/Length1 %d /Filter /FlateDecode" % len(font), zlib.compress(font, 9)),
                    ])


def devicen_nine():
    names = b" ".join(b"/S%d" % i for i in range(9))
    return one_page(40, 40, b"/Shading << /Sh 5 0 R >>", b"/Sh sh", [
        b"<< /ShadingType 2 /ColorSpace [/DeviceN [%s] /DeviceCMYK 6 0 R] /Coords [0 0 40 0] /Function 7 0 R "
        b"/Extend [true true] >>" % names,
        stream(b"/FunctionType 4 /Domain [%s] /Range [0 1 0 1 0 1 0 1]" % b" ".join([b"0 1"] * 9),
               b"{ pop pop pop pop pop pop pop pop 0 0 0 }"),
        stream(b"/FunctionType 4 /Domain [0 1] /Range [%s]" % b" ".join([b"0 1"] * 9),
               b"{ dup dup dup dup dup dup dup dup }"),
    ])


def calculator_fails():
    return one_page(60, 40, b"/Shading << /A 5 0 R /F 7 0 R >>",
                    b"q 0 0 60 20 re W n /A sh Q q 0 20 60 20 re W n /F sh Q", [
                        b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 60 0] /Function 6 0 R "
                        b"/Extend [true true] >>",
                        stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1]", b"{ dup 4 mul floor 2.0 mod pop pop }"),
                        b"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 60 0 40] /Function 8 0 R >>",
                        stream(b"/FunctionType 4 /Domain [0 60 0 40] /Range [0 1]",
                               b"{ pop 60 div dup 4 mul floor 2.0 mod pop pop }"),
                    ])


def main():
    files = {
        "tile-group.pdf": tile_group(),
        "soft-mask-reuse.pdf": soft_mask_reuse(),
        "t3-pattern-text.pdf": t3_pattern_text(),
        "jpx-tall.pdf": jpx_tall(),
        "text-clip-broken.pdf": text_clip_broken(),
        "devicen-nine.pdf": devicen_nine(),
        "calculator-fails.pdf": calculator_fails(),
    }
    for name, data in files.items():
        with open(name, "wb") as f:
            f.write(data)
    # The page-rendering fuzz target's seeds: the fixtures, the two slow ones at a size that costs each run a
    # fraction of a second under the sanitizers (a mask a hundredth the size, 144 cells of 5 x 5 instead of
    # 55,149 of 405 x 533).
    seeds = dict(files)
    seeds["soft-mask-reuse.pdf"] = soft_mask_reuse(8, 3486, 433)
    seeds["t3-pattern-text.pdf"] = t3_pattern_text(b"/YStep 5 ", b"[0 0 5 5]")
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "fuzz", "corpus", "render")
    os.makedirs(corpus, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
