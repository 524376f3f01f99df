#!/usr/bin/python3
"""Makes the fixtures of the image decoder tests. Run with the system Python (it needs PIL):
    /usr/bin/python3 tests/data/filters/make_fixtures.py

CCITT: a synthetic scanned page (text, a drawing and scanner speckle) and a wide page with runs longer than
2560 pixels, written by PIL (through libtiff) as Group 4, Group 3 1-D and Group 3 2-D TIFF strips. The raw
strip data are kept as *.ccitt, PIL's own decoding of the same TIFF as *.bits (packed rows, 1 = white).
PIL writes these TIFFs as min-is-black, so the coded "white" is PIL's black: they decode with BlackIs1 true.
JPEG: gray, RGB (JFIF), CMYK (Adobe marker) and progressive images written by PIL.
JPEG 2000: JP2 RGB, raw J2K gray, 16-bit gray, JP2 RGBA and JP2 gray+alpha written by PIL.
"""
import io
import os
import random

from PIL import Image, ImageDraw, ImageFilter, TiffImagePlugin

HERE = os.path.dirname(os.path.abspath(__file__))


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


if __name__ == "__main__":
    main()
