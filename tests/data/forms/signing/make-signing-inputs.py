#!/usr/bin/python3
"""Makes the inputs of the signing and image embedding tests in this folder (run it here; the outputs are committed).

    pikepdf-fields.pdf   one 300 x 300 page, made with pikepdf, with three unsigned signature fields: "Plain"
                         (a widget of 200 x 50), "Rotated" (50 x 200, /MK rotation 90) and "Second" (zero size);
                         the form's DR holds Helvetica under the name "rozozevuvor"
    fitz-fields.pdf      one page with an unsigned signature field "Fitz" made with PyMuPDF, its DR given the same
                         Helvetica and its appearance dropped afterwards with pikepdf
    <name>.png           PNG files: by Pillow gray1 (1-bit gray), palette-trns (palette with a tRNS chunk), rgb,
                         rgba; by this script gray16 (16-bit gray), rgba16 (16-bit RGBA), interlaced (8-bit RGB,
                         Adam7) and huge-header (a header declaring 1000000 x 1000000 RGBA pixels, nothing else)
    <name>.jpg           JPEG files by Pillow: gray, rgb, cmyk (Pillow writes the Adobe marker for CMYK)
    <name>.colour        the colour samples each PNG must give, as PDF stores them (big-endian for 16 bits): from
                         Pillow's decoding of Pillow's files, from the script's own values for the others
    <name>.alpha         the alpha samples, for the PNGs that have alpha
"""

import os
import struct
import zlib

import fitz
import pikepdf
from PIL import Image

W, H = 7, 5


def pixel(x, y, i):
    return (x * 37 + y * 91 + i * 53) % 256


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def helvetica_dr(pdf):
    return pikepdf.Dictionary(Font=pikepdf.Dictionary(rozozevuvor=pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica,
        Encoding=pikepdf.Name.WinAnsiEncoding))))


def make_pikepdf_fields():
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(300, 300))
    page = pdf.pages[0]
    fields = pikepdf.Array()
    for name, rect, mk in (("Plain", [50, 200, 250, 250], None), ("Rotated", [50, 20, 100, 170], 90),
                           ("Second", [0, 0, 0, 0], None)):
        field = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Sig,
                                   T=pikepdf.String(name), Rect=rect, F=4, P=page.obj)
        if mk is not None:
            field.MK = pikepdf.Dictionary(R=mk)
        fields.append(pdf.make_indirect(field))
    page.obj.Annots = pikepdf.Array(list(fields))
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fields, DR=helvetica_dr(pdf)))
    pdf.save("pikepdf-fields.pdf", object_stream_mode=pikepdf.ObjectStreamMode.disable)


def make_fitz_fields():
    doc = fitz.open()
    page = doc.new_page(width=300, height=300)
    widget = fitz.Widget()
    widget.field_type = fitz.PDF_WIDGET_TYPE_SIGNATURE
    widget.field_name = "Fitz"
    widget.rect = fitz.Rect(40, 40, 240, 100)
    page.add_widget(widget)
    raw = doc.tobytes()
    write("fitz-raw.pdf", raw)
    pdf = pikepdf.open("fitz-raw.pdf")
    pdf.Root.AcroForm.DR = helvetica_dr(pdf)
    # Its appearance embeds a whole font, which no test needs.
    del pdf.pages[0].Annots[0].AP
    pdf.save("fitz-fields.pdf", object_stream_mode=pikepdf.ObjectStreamMode.disable)
    os.remove("fitz-raw.pdf")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def png(width, height, depth, color_type, rows, interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    data = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b"")


def samples16(x, y, i):
    return pixel(x, y, i) * 256 + (x * 7 + y * 3 + i) % 256


def make_script_pngs():
    # 16-bit gray
    rows = [b"".join(struct.pack(">H", samples16(x, y, 0)) for x in range(W)) for y in range(H)]
    write("gray16.png", png(W, H, 16, 0, rows))
    write("gray16.colour", b"".join(rows))
    # 16-bit RGBA
    rows, colour, alpha = [], b"", b""
    for y in range(H):
        row = b""
        for x in range(W):
            rgb = b"".join(struct.pack(">H", samples16(x, y, i)) for i in range(3))
            a = struct.pack(">H", samples16(x, y, 3))
            row += rgb + a
            colour += rgb
            alpha += a
        rows.append(row)
    write("rgba16.png", png(W, H, 16, 6, rows))
    write("rgba16.colour", colour)
    write("rgba16.alpha", alpha)
    # 8-bit RGB, Adam7: the passes of a 9 x 7 image
    iw, ih = 9, 7
    image = [[bytes(pixel(x, y, i) for i in range(3)) for x in range(iw)] for y in range(ih)]
    passes = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))
    data = b""
    for x0, y0, dx, dy in passes:
        xs = range(x0, iw, dx)
        if not xs:
            continue
        for y in range(y0, ih, dy):
            data += b"\0" + b"".join(image[y][x] for x in xs)
    header = struct.pack(">IIBBBBB", iw, ih, 8, 2, 0, 0, 1)
    write("interlaced.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data)) +
          chunk(b"IEND", b""))
    write("interlaced.colour", b"".join(b"".join(row) for row in image))
    # Only a header: the size alone must be refused.
    header = struct.pack(">IIBBBBB", 1000000, 1000000, 8, 6, 0, 0, 0)
    write("huge-header.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0")) +
          chunk(b"IEND", b""))


def make_pillow_images():
    gray1 = Image.new("1", (W, H))
    gray1.putdata([(x + y) % 3 == 0 for y in range(H) for x in range(W)])
    gray1.save("gray1.png")
    write("gray1.colour", Image.open("gray1.png").convert("L").tobytes())

    palette = Image.new("P", (W, H))
    palette.putpalette([v for i in range(4) for v in (i * 60, 255 - i * 50, i * 20)])
    palette.putdata([(x + 2 * y) % 4 for y in range(H) for x in range(W)])
    palette.info["transparency"] = bytes([0, 128, 255, 40])
    palette.save("palette-trns.png", transparency=bytes([0, 128, 255, 40]))
    rgba = Image.open("palette-trns.png").convert("RGBA")
    write("palette-trns.colour", rgba.convert("RGB").tobytes())
    write("palette-trns.alpha", rgba.getchannel("A").tobytes())

    rgb = Image.new("RGB", (W, H))
    rgb.putdata([tuple(pixel(x, y, i) for i in range(3)) for y in range(H) for x in range(W)])
    rgb.save("rgb.png")
    write("rgb.colour", Image.open("rgb.png").tobytes())

    rgba = Image.new("RGBA", (W, H))
    rgba.putdata([tuple(pixel(x, y, i) for i in range(4)) for y in range(H) for x in range(W)])
    rgba.save("rgba.png")
    decoded = Image.open("rgba.png")
    write("rgba.colour", decoded.convert("RGB").tobytes())
    write("rgba.alpha", decoded.getchannel("A").tobytes())

    big = (16, 12)
    Image.new("L", big, 90).save("gray.jpg", quality=90)
    Image.new("RGB", big, (200, 30, 60)).save("rgb.jpg", quality=90)
    Image.new("CMYK", big, (10, 200, 30, 60)).save("cmyk.jpg", quality=90)


make_pikepdf_fields()
make_fitz_fields()
make_script_pngs()
make_pillow_images()
