#!/usr/bin/python3
"""Writes the smooth-shading fixtures of the raster tests and benchmark: one US Letter page per file, painted
with `sh` over the whole page (or a clip), in DeviceRGB.

  axial-page.pdf     a full-page axial shading, top left to bottom right, three colours through a stitching
                     function (the benchmark's page)
  axial-noextend.pdf an axial shading across the middle of the page, not extended
  axial-extend.pdf   the same, extended at both ends
  radial.pdf         two radial shadings: nested circles, and circles whose radius grows as fast as the
                     centre moves (the linear case, a = 0)
  function.pdf       a function-based shading of a calculator function over a rotated domain
  pattern.pdf        a radial shading pattern filling a star by the even-odd rule, and an axial one stroking
                     a wide curve, with the pattern matrix scaled and rotated
  gouraud.pdf        a free-form triangle mesh (type 4) over the page whose vertices carry a parameter that a
                     stitching function colours

The files are written byte for byte here, so that they come out the same on every run.
Run: python3 make_shading_fixtures.py (in this folder).
"""
import zlib

WIDTH, HEIGHT = 612, 792

ramp3 = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
         "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] /C1 [1 0.85 0.2] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.85 0.2] /C1 [0.1 0.3 0.9] /N 1 >>] >>")
ramp2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.6 0.2] /C1 [0.95 0.95 0.3] /N 1 >>"


def pdf(objects):
    """objects: bodies of objects 1..n as bytes; 1 is the catalog, 2 the pages, 3 the page."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(dict_entries, data, compress=True):
    if compress:
        data = zlib.compress(data, 9)
        dict_entries += " /Filter /FlateDecode"
    return b"<< " + dict_entries.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page_file(content, shadings, extra=()):
    """shadings: name -> object body (the objects follow the content stream); extra: more objects."""
    names = list(shadings)
    first = 5
    refs = " ".join("/%s %d 0 R" % (n, first + i) for i, n in enumerate(names))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources << /Shading << %s >> >> >>"
         % (WIDTH, HEIGHT, refs)).encode(),
        stream("", content.encode()),
    ]
    objects += [shadings[n] for n in names]
    objects += list(extra)
    return pdf(objects)


def axial(coords, extend):
    return ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%s] /Function %s /Extend [%s] >>"
            % (coords, ramp3, extend)).encode()


def pattern_file():
    content = ("/Pattern cs /P0 scn 306 700 m 420 380 l 120 580 l 492 580 l 192 380 h f*\n"
               "/Pattern CS /P1 SCN 30 w 80 300 m 200 50 400 350 540 100 c S\n")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R "
         "/Resources << /Pattern << /P0 5 0 R /P1 6 0 R >> >> >>" % (WIDTH, HEIGHT)).encode(),
        stream("", content.encode()),
        ("<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
         "/Coords [153 270 5 153 270 130] /Function %s /Extend [true true] >> >>" % ramp3).encode(),
        ("<< /PatternType 2 /Matrix [0.866 0.5 -0.5 0.866 100 -50] /Shading << /ShadingType 2 "
         "/ColorSpace /DeviceRGB /Coords [0 200 400 200] /Function %s /Extend [true true] >> >>" % ramp2).encode(),
    ]
    return pdf(objects)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("axial-page.pdf", page_file("/Sh0 sh\n", {"Sh0": axial("0 792 612 0", "true true")}))
    band = "0.9 g 0 0 612 792 re f 0 296 612 200 re W n /Sh0 sh\n"
    write("axial-noextend.pdf", page_file(band, {"Sh0": axial("150 396 460 396", "false false")}))
    write("axial-extend.pdf", page_file(band, {"Sh0": axial("150 396 460 396", "true true")}))

    radial = ("q 0 396 612 396 re W n /Sh0 sh Q\n"
              "q 0 0 612 396 re W n /Sh1 sh Q\n")
    write("radial.pdf", page_file(radial, {
        "Sh0": ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [250 600 20 320 560 180] /Function %s "
                "/Extend [true true] >>" % ramp3).encode(),
        # dx = 200, dr = 200: a = dx^2 + dy^2 - dr^2 = 0
        "Sh1": ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 200 10 300 200 210] /Function %s "
                "/Extend [false true] >>" % ramp2).encode(),
    }))

    calc = b"{ 2 copy mul 3 1 roll sub abs exch dup mul 1 exch sub 0.5 }"
    write("function.pdf", page_file("/Sh0 sh\n", {
        "Sh0": b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
               b"/Matrix [300 150 -150 300 200 150] /Function 6 0 R >>",
    }, extra=[stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", calc, compress=False)]))

    # Free-form mesh: flag, x, y (16 bits each over the page) and the parameter t (16 bits).
    vertices = [
        (0, 0, 0, 0.0), (0, 612, 0, 0.5), (0, 0, 792, 0.7),
        (1, 612, 792, 1.0), (0, 306, 396, 0.1), (0, 500, 300, 0.9), (0, 100, 600, 0.3),
    ]
    data = bytearray()
    for flag, x, y, t in vertices:
        data += bytes([flag]) + round(x / WIDTH * 65535).to_bytes(2, "big") + \
            round(y / HEIGHT * 65535).to_bytes(2, "big") + round(t * 65535).to_bytes(2, "big")
    mesh = stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 16 "
                  "/BitsPerFlag 8 /Decode [0 %d 0 %d 0 1] /Function %s" % (WIDTH, HEIGHT, ramp3), bytes(data))
    write("gouraud.pdf", page_file("/Sh0 sh\n", {"Sh0": mesh}))
    write("pattern.pdf", pattern_file())


if __name__ == "__main__":
    main()
