#!/usr/bin/python3
"""Makes the row-predictor fixtures: python3 make_predictor_fixtures.py (writes into its own folder).

PNG cases: PIL's PNG encoder (zlib with a filter tag per row, chosen per row) writes the image; NAME.z is the
concatenated IDAT data and NAME.raw the pixel rows PIL reads back. TIFF cases: libtiff (through PIL) writes
the image with Deflate compression and horizontal differencing (predictor 2); NAME.z is the strip and NAME.raw
the pixels. predictors.txt lists NAME PREDICTOR COLUMNS COLORS BITS, one case a line.
"""
import io
import os
import random
import struct

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
random.seed(10)
cases = []


def photo(w, h, channels):
    # Smooth gradients with noise, so that the encoder picks different filters for different rows.
    px = []
    for y in range(h):
        for x in range(w):
            for c in range(channels):
                v = (x * (c + 1) * 3 + y * 5 + (x * y) // 7 + random.randint(0, 3 if y % 3 else 60)) % 256
                px.append(v)
    return bytes(px)


def png_case(name, im, colors, bits):
    buf = io.BytesIO()
    im.save(buf, format="PNG")
    data = buf.getvalue()
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8 : pos + 8 + length]
        pos += 12 + length
    back = Image.open(io.BytesIO(data))
    raw = back.tobytes()
    if bits == 16:  # PIL hands 16-bit gray back as native integers; PNG rows are big-endian
        raw = b"".join(struct.pack(">H", v) for v in back.getdata())
    open(os.path.join(here, name + ".z"), "wb").write(idat)
    open(os.path.join(here, name + ".raw"), "wb").write(raw)
    cases.append((name, 15, im.size[0], colors, bits))


def cairo_png(w, h):
    # libpng, through cairo, chooses among all five filters per row.
    import cairo

    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    for i in range(60):
        ctx.set_source_rgb(random.random(), random.random(), random.random())
        ctx.arc(random.randint(0, w), random.randint(0, h), random.randint(2, 20), 0, 6.3)
        ctx.fill()
    buf = io.BytesIO()
    surface.write_to_png(buf)
    return Image.open(io.BytesIO(buf.getvalue())), buf.getvalue()


def png_bytes_case(name, data, colors, bits):
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        if data[pos + 4 : pos + 8] == b"IDAT":
            idat += data[pos + 8 : pos + 8 + length]
        pos += 12 + length
    im = Image.open(io.BytesIO(data))
    open(os.path.join(here, name + ".z"), "wb").write(idat)
    open(os.path.join(here, name + ".raw"), "wb").write(im.tobytes())
    cases.append((name, 15, im.size[0], colors, bits))


def tiff_case(name, im, colors, bits):
    buf = io.BytesIO()
    im.save(buf, format="TIFF", compression="tiff_adobe_deflate", tiffinfo={317: 2, 278: im.size[1]})
    back = Image.open(io.BytesIO(buf.getvalue()))
    assert back.tag_v2[317] == 2
    (offset,), (count,) = back.tag_v2[273], back.tag_v2[279]
    open(os.path.join(here, name + ".z"), "wb").write(buf.getvalue()[offset : offset + count])
    open(os.path.join(here, name + ".raw"), "wb").write(back.tobytes())
    cases.append((name, 2, im.size[0], colors, bits))


png_case("png_rgb8", Image.frombytes("RGB", (61, 40), photo(61, 40, 3)), 3, 8)
png_case("png_rgba8", Image.frombytes("RGBA", (23, 30), photo(23, 30, 4)), 4, 8)
png_case("png_gray8", Image.frombytes("L", (50, 33), photo(50, 33, 1)), 1, 8)
gray16 = Image.new("I;16", (19, 21))
gray16.putdata([(x * 3000 + y * 1111 + random.randint(0, 500)) % 65536 for y in range(21) for x in range(19)])
png_case("png_gray16", gray16, 1, 16)
png_case("png_gray1", Image.frombytes("L", (45, 20), photo(45, 20, 1)).convert("1"), 1, 1)
png_bytes_case("png_cairo_rgb8", cairo_png(70, 50)[1], 3, 8)
tiff_case("tiff_rgb8", Image.frombytes("RGB", (33, 17), photo(33, 17, 3)), 3, 8)
tiff_case("tiff_gray8", Image.frombytes("L", (40, 12), photo(40, 12, 1)), 1, 8)

with open(os.path.join(here, "predictors.txt"), "w") as f:
    for c in cases:
        f.write("%s %d %d %d %d\n" % c)
