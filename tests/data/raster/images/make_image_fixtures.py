#!/usr/bin/python3
"""Writes images.pdf: one page for each kind of image the raster device draws, each over a striped backdrop
so that transparent pixels show. Made with pikepdf from samples computed here; the ICC page embeds the sRGB
profile of icc-profiles-free (/usr/share/color/icc/sRGB.icc).

Pages: 1 Indexed, 2 one-bit gray, 3 DeviceCMYK, 4 ICCBased RGB, 5 colour key, 6 a stencil mask four times
the image's size, 7 a soft mask with a white Matte, 8 inline images (an RGB image and a stencil mask),
9 a 16-bit gray image. Run from this folder: /usr/bin/python3 make_image_fixtures.py
"""
import math
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream

SIZE = 200


def flate(pdf, data, **entries):
    dictionary = {k: v for k, v in entries.items()}
    s = Stream(pdf, zlib.compress(bytes(data)))
    s.Filter = Name.FlateDecode
    for k, v in dictionary.items():
        s[Name('/' + k)] = v
    s.Type = Name.XObject
    s.Subtype = Name.Image
    return s


def backdrop():
    # Vertical stripes of orange and teal under every image.
    ops = []
    for i in range(10):
        colour = '1 0.6 0.1' if i % 2 == 0 else '0.1 0.6 0.6'
        ops.append(f'{colour} rg {i * 20} 0 20 {SIZE} re f')
    return '\n'.join(ops) + '\n'


def indexed(pdf):
    w = h = 64
    palette = bytearray()
    for i in range(16):
        palette += bytes([(i * 17) % 256, (255 - i * 13) % 256, (i * 53) % 256])
    data = bytes(((x // 4) + (y // 16) * 4) % 16 for y in range(h) for x in range(w))
    cs = Array([Name.Indexed, Name.DeviceRGB, 15, pikepdf.String(bytes(palette))])
    return flate(pdf, data, Width=w, Height=h, BitsPerComponent=8, ColorSpace=cs)


def one_bit(pdf):
    w = h = 64
    rows = bytearray()
    for y in range(h):
        bits = [1 if ((x // 8 + y // 8) % 2 == 0) != (abs(x - 32) + abs(y - 32) < 20) else 0 for x in range(w)]
        for b in range(0, w, 8):
            rows.append(sum(bit << (7 - k) for k, bit in enumerate(bits[b:b + 8])))
    return flate(pdf, rows, Width=w, Height=h, BitsPerComponent=1, ColorSpace=Name.DeviceGray)


def cmyk(pdf):
    w = h = 64
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes([x * 4, y * 4, (x + y) * 2, 40 if (x // 16 + y // 16) % 2 else 0])
    return flate(pdf, data, Width=w, Height=h, BitsPerComponent=8, ColorSpace=Name.DeviceCMYK)


def rgb_samples(w, h):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            r = int(127.5 + 127.5 * math.sin(x / 7.0))
            g = int(127.5 + 127.5 * math.cos(y / 9.0))
            data += bytes([r, g, (x * 255) // (w - 1) if w > 1 else 0])
    return data


def icc(pdf):
    w = h = 64
    with open('/usr/share/color/icc/sRGB.icc', 'rb') as f:
        profile = Stream(pdf, zlib.compress(f.read()))
    profile.Filter = Name.FlateDecode
    profile.N = 3
    profile.Alternate = Name.DeviceRGB
    cs = Array([Name.ICCBased, pdf.make_indirect(profile)])
    return flate(pdf, rgb_samples(w, h), Width=w, Height=h, BitsPerComponent=8, ColorSpace=cs)


def colour_key(pdf):
    w = h = 64
    data = bytearray()
    for y in range(h):
        for x in range(w):
            # A ring of key colours (red 10..20) inside a blue field.
            inside = 12 <= math.hypot(x - 32, y - 32) <= 24
            data += bytes([15, 0, 0]) if inside else bytes([30, 60, 220])
    return flate(pdf, data, Width=w, Height=h, BitsPerComponent=8, ColorSpace=Name.DeviceRGB,
                 Mask=Array([10, 20, 0, 0, 0, 0]))


def stencil_masked(pdf):
    w = h = 32
    mw = mh = 128
    rows = bytearray()
    for y in range(mh):
        bits = [1 if (x // 4 + y // 4) % 2 == 0 or math.hypot(x - 64, y - 64) < 20 else 0 for x in range(mw)]
        for b in range(0, mw, 8):
            rows.append(sum(bit << (7 - k) for k, bit in enumerate(bits[b:b + 8])))
    mask = flate(pdf, rows, Width=mw, Height=mh, BitsPerComponent=1, ImageMask=True)
    return flate(pdf, rgb_samples(w, h), Width=w, Height=h, BitsPerComponent=8, ColorSpace=Name.DeviceRGB,
                 Mask=pdf.make_indirect(mask))


def soft_masked_with_matte(pdf):
    w = h = 64
    colours = rgb_samples(w, h)
    alpha = bytearray()
    premultiplied = bytearray()
    matte = 255
    for y in range(h):
        for x in range(w):
            a = max(0, min(255, int(255 - 255 * math.hypot(x - 32, y - 32) / 40)))
            alpha.append(a)
            for k in range(3):
                c = colours[(y * w + x) * 3 + k]
                premultiplied.append(int(round(matte + a * (c - matte) / 255)))
    smask = flate(pdf, alpha, Width=w, Height=h, BitsPerComponent=8, ColorSpace=Name.DeviceGray,
                  Matte=Array([1, 1, 1]))
    return flate(pdf, premultiplied, Width=w, Height=h, BitsPerComponent=8, ColorSpace=Name.DeviceRGB,
                 SMask=pdf.make_indirect(smask))


def sixteen_bit(pdf):
    w = h = 64
    data = bytearray()
    for y in range(h):
        for x in range(w):
            v = (x * 1024 + y * 16) & 0xffff
            data += bytes([v >> 8, v & 0xff])
    return flate(pdf, data, Width=w, Height=h, BitsPerComponent=16, ColorSpace=Name.DeviceGray)


def image_page(pdf, image):
    content = backdrop() + 'q 150 0 0 150 25 25 cm /Im0 Do Q\n'
    page = pdf.add_blank_page(page_size=(SIZE, SIZE))
    page.Resources = Dictionary(XObject=Dictionary(Im0=pdf.make_indirect(image)))
    page.Contents = pdf.make_stream(content.encode())


def inline_page(pdf):
    w = h = 16
    samples = rgb_samples(w, h)
    mask = bytearray()
    for y in range(24):
        bits = [1 if (x + y) % 6 < 3 else 0 for x in range(24)]
        for b in range(0, 24, 8):
            mask.append(sum(bit << (7 - k) for k, bit in enumerate(bits[b:b + 8])))
    content = (backdrop().encode() +
               b'q 80 0 0 80 10 110 cm BI /W 16 /H 16 /BPC 8 /CS /RGB ID\n' + bytes(samples) + b'\nEI Q\n' +
               b'0.2 0.1 0.7 rg q 80 0 0 80 110 10 cm BI /W 24 /H 24 /IM true ID\n' + bytes(mask) +
               b'\nEI Q\n')
    page = pdf.add_blank_page(page_size=(SIZE, SIZE))
    page.Contents = pdf.make_stream(content)


def main():
    pdf = Pdf.new()
    for make in (indexed, one_bit, cmyk, icc, colour_key, stencil_masked, soft_masked_with_matte):
        image_page(pdf, make(pdf))
    inline_page(pdf)
    image_page(pdf, sixteen_bit(pdf))
    pdf.docinfo = pdf.make_indirect(Dictionary(Producer='make_image_fixtures.py'))
    pdf.save('images.pdf', static_id=True)


if __name__ == '__main__':
    main()
