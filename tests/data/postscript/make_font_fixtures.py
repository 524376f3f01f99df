#!/usr/bin/python3
"""Writes the font fixtures of the PostScript device's render tests.

  type1-forms.pdf   four pages, each of its own size, each with text in an embedded Type 1 program (a URW font of
                    /usr/share/fonts/type1/urw-base35 cut down to the glyphs shown) stored another way:
                    1. PFB segments (0x80 0x01 / 0x80 0x02 headers) in the stream;
                    2. the binary encrypted part between the clear text and the trailer, Length1/2/3 as stored;
                    3. the encrypted part as hexadecimal lines (PFA);
                    4. the binary part without the trailer of zeros, Length3 0.
  cff-space-name.pdf  a Type 1C program whose glyph "a" is named "a b" (the name holds a space), shown through a
                    Differences entry /a#20b, beside text in the unchanged glyphs (a subset of NimbusRoman of
                    ../fontfiles/cff).

Run: python3 make_font_fixtures.py (in this folder). Needs fontTools and the urw-base35 fonts.
"""
import io
import os
import re
import sys

from fontTools.cffLib import CFFFontSet

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "raster", "shadings"))
from make_shading_fixtures import pdf, stream  # noqa: E402

URW = "/usr/share/fonts/type1/urw-base35"
TEXT = b"Hamburgefonts 0123"


def eexec(data, decrypt):
    r, out = 55665, bytearray()
    for b in data:
        p = b ^ (r >> 8)
        out.append(p)
        r = (((b if decrypt else p) + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def afm_widths(name):
    """Widths by glyph name, and the StandardEncoding codes of the font's glyphs."""
    widths, codes = {}, {}
    with open(os.path.join(URW, name + ".afm")) as f:
        for line in f:
            m = re.match(r"C (-?\d+) ; WX (\d+) ; N (\S+) ;", line)
            if m:
                widths[m.group(3)] = int(m.group(2))
                if int(m.group(1)) >= 0:
                    codes[int(m.group(1))] = m.group(3)
    return widths, codes


def type1_parts(name, keep):
    """The clear text, the binary encrypted part cut down to the glyphs in `keep`, and the trailer."""
    with open(os.path.join(URW, name + ".t1"), "rb") as f:
        data = f.read()
    start = data.index(b"eexec") + len(b"eexec")
    while data[start:start + 1] in (b"\r", b"\n"):
        start += 1
    end = data.rindex(b"cleartomark")
    # The trailer is 512 zeros in lines; the encrypted part may end in a byte that reads as a zero.
    zeros = 0
    while data[end - 1:end] in (b"0", b"\r", b"\n"):
        end -= 1
        zeros += data[end:end + 1] == b"0"
    while zeros > 512:
        zeros -= data[end:end + 1] == b"0"
        end += 1
    plain = eexec(data[start:end], True)
    at = plain.index(b"/CharStrings")
    head = re.match(rb"/CharStrings (\d+)", plain[at:])
    body = plain.index(b"begin", at) + len(b"begin")
    entry = re.compile(rb"\s*/(\S+) (\d+) (RD|-\|) ")
    kept, pos = [], body
    while True:
        m = entry.match(plain, pos)
        if not m:
            break
        stop = m.end() + int(m.group(2))
        tail = re.match(rb" ?(ND|\|-)", plain[stop:])
        record = plain[pos:stop + tail.end()]
        if m.group(1) in keep:
            kept.append(record)
        pos = stop + tail.end()
    cut = (plain[:at] + b"/CharStrings %d" % len(kept) + plain[at + head.end():body] + b"".join(kept) +
           plain[pos:])
    return data[:start], eexec(cut, False), data[end:]


def hex_lines(data):
    h = data.hex().encode()
    return b"".join(h[i:i + 64] + b"\n" for i in range(0, len(h), 64))


def le32(n):
    return n.to_bytes(4, "little")


def text_font(base, widths, descriptor_entries, font_file_key, font_file, encoding=b""):
    first, last = 32, 126
    _, codes = afm_widths(base)
    ws = b" ".join(b"%d" % widths.get(codes.get(c, ""), 0) for c in range(first, last + 1))
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /" + base.encode() + b" /FirstChar 32 /LastChar 126 "
            b"/Widths [" + ws + b"]" + encoding + b" /FontDescriptor %d 0 R >>"), \
           (b"<< /Type /FontDescriptor /FontName /" + base.encode() + b" /Flags 32 /FontBBox [-200 -300 1200 1000] "
            b"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 " + descriptor_entries +
            b" /" + font_file_key + b" %d 0 R >>"), font_file


def document(pages):
    """pages: (media box, content, font objects [font, descriptor, file]) each; objects laid out per page."""
    n = len(pages)
    kids = b" ".join(b"%d 0 R" % (3 + 5 * i) for i in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, (box, content, (font, descriptor, font_file)) in enumerate(pages):
        base = 3 + 5 * i
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (box, base + 1, base + 2))
        objects.append(stream("", content))
        objects.append(font % (base + 3))
        objects.append(descriptor % (base + 4))
        objects.append(font_file)
    return pdf(objects)


def glyph_names(base):
    _, codes = afm_widths(base)
    return {codes[c].encode() for c in TEXT} | {b".notdef"}


def type1_forms():
    faces = [("NimbusSans-Regular", b"0 0 360 144"), ("C059-Roman", b"0 0 216 288"),
             ("NimbusMonoPS-Regular", b"0 0 288 216"), ("URWBookman-Light", b"0 0 400 120")]
    pages = []
    for number, (face, box) in enumerate(faces, 1):
        widths, _ = afm_widths(face)
        clear, binary, trailer = type1_parts(face, glyph_names(face))
        if number == 1:
            data = (b"\x80\x01" + le32(len(clear)) + clear + b"\x80\x02" + le32(len(binary)) + binary +
                    b"\x80\x01" + le32(len(trailer)) + trailer + b"\x80\x03")
            lengths = (len(clear), len(binary), len(trailer))
        elif number == 2:
            data, lengths = clear + binary + trailer, (len(clear), len(binary), len(trailer))
        elif number == 3:
            encrypted = hex_lines(binary)
            data, lengths = clear + encrypted + trailer, (len(clear), len(encrypted), len(trailer))
        else:
            data, lengths = clear + binary, (len(clear), len(binary), 0)
        font_file = stream("/Length1 %d /Length2 %d /Length3 %d" % lengths, data)
        font, descriptor, _ = text_font(face, widths, b"", b"FontFile", font_file)
        size = 20 if number != 2 else 16
        y = 40 if number != 2 else 200
        content = (b"BT /F1 %d Tf 12 %d Td (%s) Tj 0 -30 Td 0.6 0 0.2 rg (%s) Tj ET" %
                   (size, y, TEXT, TEXT[::-1]))
        pages.append((box, content, (font, descriptor, font_file)))
    return document(pages)


def cff_space_name():
    with open(os.path.join(HERE, "..", "fontfiles", "cff", "NimbusRoman-Regular-Type1C.cff"), "rb") as f:
        fonts = CFFFontSet()
        fonts.decompile(io.BytesIO(f.read()), None)
    top = fonts[fonts.fontNames[0]]
    strings = top.CharStrings.charStrings
    strings["a b"] = strings.pop("a")
    if "a" in top.charset:
        top.charset[top.charset.index("a")] = "a b"
    out = io.BytesIO()
    fonts.compile(out, type("Font", (), {"recalcBBoxes": False})())
    widths, _ = afm_widths("NimbusRoman-Regular")
    font_file = stream("/Subtype /Type1C", out.getvalue())
    encoding = b" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [97 /a#20b] >>"
    font, descriptor, _ = text_font("NimbusRoman-Regular", widths, b"", b"FontFile3", font_file, encoding)
    content = b"BT /F1 28 Tf 12 60 Td (bacon snack) Tj 0 -36 Td (aaa bbb) Tj ET"
    return document([(b"0 0 288 144", content, (font, descriptor, font_file))])


def main():
    for name, make in (("type1-forms.pdf", type1_forms), ("cff-space-name.pdf", cff_space_name)):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
