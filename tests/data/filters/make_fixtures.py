#!/usr/bin/python3
"""Makes the fixtures of the image decoder tests. Run with the system Python (it needs PIL):
    /usr/bin/python3 tests/data/filters/make_fixtures.py

CCITT: a synthetic scanned page (text, a drawing and scanner speckle) and a wide page with runs longer than
2560 pixels, written by PIL (through libtiff) as Group 4, Group 3 1-D and Group 3 2-D TIFF strips. The raw
strip data are kept as *.ccitt, PIL's own decoding of the same TIFF as *.bits (packed rows, 1 = white).
PIL writes these TIFFs as min-is-black, so the coded "white" is PIL's black: they decode with BlackIs1 true.
JPEG: gray, RGB (JFIF), CMYK (Adobe marker) and progressive images written by PIL.
JPEG 2000: JP2 RGB, raw J2K gray, 16-bit gray, JP2 RGBA and JP2 gray+alpha written by PIL.
img2pdf wraps the Group 4 page, the RGB JPEG and the JP2 file in PDF files (*.img2pdf.pdf) as it would for a
user, so that the decoders are also reached through the parser and the filter chain.
It also writes the seed corpora of the ccitt, dct, jpx and brotli fuzz targets from these fixtures (with the
control bytes each target reads first) and, for Brotli, from text compressed by libbrotlienc through ctypes.
"""
import ctypes
import ctypes.util
import io
import os
import random
import struct

import img2pdf
from PIL import Image, ImageDraw, ImageFilter, TiffImagePlugin

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "..", "fuzz", "corpus")


def scan_page():
    rnd = random.Random(11)
    im = Image.new("L", (320, 96), 255)
    d = ImageDraw.Draw(im)
    d.text((6, 4), "The quick brown fox jumps over", fill=0)
    d.text((6, 18), "the lazy dog. 0123456789 !?&%", fill=0)
    d.ellipse((220, 30, 310, 90), outline=0, width=3)
    d.rectangle((10, 40, 120, 88), outline=0, width=2)
    d.line((0, 95, 319, 60), fill=0, width=2)
    for _ in range(300):
        x, y = rnd.randrange(320), rnd.randrange(96)
        d.point((x, y), fill=rnd.choice((0, 255)))
    im = im.rotate(1.5, fillcolor=255).filter(ImageFilter.GaussianBlur(0.6))
    return im.point(lambda v: 255 if v > 140 else 0).convert("1")


def wide_page():
    im = Image.new("1", (2900, 12), 1)
    d = ImageDraw.Draw(im)
    d.rectangle((0, 2, 2700, 4), fill=0)
    d.rectangle((100, 6, 2899, 8), fill=0)
    d.rectangle((1800, 9, 1801, 11), fill=0)
    return im


def ccitt_strip(im, compression, t4options=None):
    b = io.BytesIO()
    info = TiffImagePlugin.ImageFileDirectory_v2()
    if t4options is not None:
        info[292] = t4options
    im.save(b, "TIFF", compression=compression, tiffinfo=info)
    data = b.getvalue()
    t = Image.open(io.BytesIO(data))
    offsets, counts = t.tag_v2[273], t.tag_v2[279]
    assert len(offsets) == 1, "one strip expected"
    t.load()
    return data[offsets[0]:offsets[0] + counts[0]], t.tobytes()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    for page, im in (("scan", scan_page()), ("wide", wide_page())):
        for suffix, comp, opts in (("g4", "group4", None), ("g3_1d", "group3", None),
                                   ("g3_2d", "group3", 1), ("g3_2d_fill", "group3", 5)):
            raw, bits = ccitt_strip(im, comp, opts)
            write(f"{page}_{suffix}.ccitt", raw)
            write(f"{page}.bits", bits)

    rnd = random.Random(7)
    photo = Image.new("RGB", (48, 32))
    photo.putdata([(x * 5, y * 7, (x * y) % 256) for y in range(32) for x in range(48)])
    photo = photo.filter(ImageFilter.GaussianBlur(1))
    for _ in range(40):
        photo.putpixel((rnd.randrange(48), rnd.randrange(32)), (255, 255, 255))
    photo.convert("L").save(os.path.join(HERE, "gray.jpg"), quality=85)
    photo.save(os.path.join(HERE, "rgb.jpg"), quality=85)
    photo.convert("CMYK").save(os.path.join(HERE, "cmyk.jpg"), quality=85)
    photo.save(os.path.join(HERE, "progressive.jpg"), quality=85, progressive=True)

    photo.save(os.path.join(HERE, "rgb.jp2"))
    photo.convert("L").save(os.path.join(HERE, "gray.j2k"), no_jp2=True)
    deep = Image.new("I;16", (24, 16))
    deep.putdata([(x * 2711 + y * 977) % 65536 for y in range(16) for x in range(24)])
    deep.save(os.path.join(HERE, "gray16.j2k"), no_jp2=True)
    rgba = photo.convert("RGBA")
    rgba.putalpha(Image.linear_gradient("L").resize((48, 32)))
    rgba.save(os.path.join(HERE, "rgba.jp2"))
    rgba.convert("LA").save(os.path.join(HERE, "gray_alpha.jp2"))


def pdfs():
    b = io.BytesIO()
    scan_page().save(b, "TIFF", compression="group4")
    write("scan_g4.img2pdf.pdf", img2pdf.convert(b.getvalue()))
    write("rgb_jpg.img2pdf.pdf", img2pdf.convert(read("rgb.jpg")))
    write("rgb_jp2.img2pdf.pdf", img2pdf.convert(read("rgb.jp2")))


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def seed(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)


def brotli_compress(data, quality):
    lib = ctypes.CDLL(ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1")
    out = ctypes.create_string_buffer(len(data) + 1024)
    size = ctypes.c_size_t(len(out))
    ok = lib.BrotliEncoderCompress(quality, 22, 0, ctypes.c_size_t(len(data)), data, ctypes.byref(size), out)
    assert ok
    return out.raw[:size.value]


def seeds():
    # ccitt: K + 1, flags (1 EndOfLine, 2 EncodedByteAlign, 4 EndOfBlock, 8 BlackIs1, Rows << 4), Columns.
    for name, k, flags, columns in (("scan_g4", -1, 4, 320), ("scan_g3_1d", 0, 5, 320),
                                    ("scan_g3_2d", 1, 5, 320), ("scan_g3_2d_fill", 1, 7, 320),
                                    ("wide_g4", -1, 12, 2900), ("scan_g4_rows", -1, 0xa0, 320)):
        data = read(name.replace("_rows", "") + ".ccitt")
        seed("ccitt", name, bytes([k + 1, flags]) + struct.pack(">H", columns - 1) + data)
    # dct: bit 0 Length, bits 1-2 ColorTransform + 1, bit 3 size hints.
    for name, control in (("gray.jpg", 1), ("rgb.jpg", 0), ("cmyk.jpg", 5), ("progressive.jpg", 9)):
        seed("dct", name, bytes([control]) + read(name))
    # jpx: bit 0 SMaskInData, bit 1 keep alpha, bit 2 Indexed, bit 3 Length 1.
    for name, control in (("rgb.jp2", 0), ("gray.j2k", 8), ("gray16.j2k", 4), ("rgba.jp2", 1),
                          ("gray_alpha.jp2", 2)):
        seed("jpx", name, bytes([control]) + read(name))
    seed("brotli", "hello_uncompressed", b"\x40\x00\x10hello\x03")
    seed("brotli", "empty", b"\x06")
    text = b"".join(b"word%d " % (i * 7919 % 1000) for i in range(3000))
    seed("brotli", "text_q5", brotli_compress(text, 5))
    seed("brotli", "zeros_q11", brotli_compress(bytes(200000), 11))


if __name__ == "__main__":
    main()
    pdfs()
    seeds()
