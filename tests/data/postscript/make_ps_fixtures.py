#!/usr/bin/python3
"""Writes the fixtures of the PostScript device's tests, byte for byte here so that they come out the same on
every run. Pattern steps are multiples of 18 points, 25 pixels at the 100 dpi of the render comparisons, so that
renderers that move cells to whole pixels (as TilingType 1 allows) draw them where the raster device does.

  patterns.pdf  four pages of tiling patterns: a coloured cell drawn in place (one tile) whose content reaches
                beyond its box; many coloured tiles under a turned and scaled pattern matrix; a cell that
                fills with a second, uncoloured pattern, used in two colours; an uncoloured cell in two colours
  swatches.pdf  two pages of colour swatches over RGB: device, CalGray, CalRGB, Lab and ICC-based spaces;
                Indexed over RGB, CalRGB and a DeviceN (Indexed over Lab is left out: the renderer of the tests
                decodes CIE-based spaces with the default RangeABC wrongly); Separation with exponential and sampled tint transforms;
                DeviceN of two colorants (sampled) and three (calculator)
  cmyk-swatches.pdf  the same kinds over CMYK, on one page: device CMYK, Indexed over a DeviceN, Separation
                with exponential and calculator tints, the process colorant Black, a DeviceN of two colorants
  hostile.pdf   colorant names holding parentheses, backslashes and line ends, and a calculator tint transform
                whose comment holds a form feed followed by code

Run: python3 make_ps_fixtures.py (in this folder). Needs PIL for the sRGB profile of swatches.pdf.
"""
import os
import sys
import zlib

from PIL import ImageCms

# The file writer of the shading fixtures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "raster", "shadings"))
from make_shading_fixtures import pdf  # noqa: E402


def stream(entries, data, compress=False):
    if compress:
        data = zlib.compress(data, 9)
        entries += b" /Filter /FlateDecode"
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(pages, extra):
    """Pages given as (content, resources) over objects 3.. for the pages, then their contents, then extra."""
    n = len(pages)
    first_content = 3 + n
    first_extra = first_content + n
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, (_, resources) in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 360] /Contents %d 0 R /Resources %s >>"
                       % (first_content + i, resources))
    for content, _ in pages:
        objects.append(stream(b"", content))
    return pdf(objects + extra)


def pattern(cell, paint_type=1, bbox=b"0 0 36 36", step=(36, 36), matrix=b"1 0 0 1 0 0", resources=b"<< >>"):
    return stream(b"/Type /Pattern /PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] /XStep %g /YStep %g "
                  b"/Matrix [%s] /Resources %s" % (paint_type, bbox, step[0], step[1], matrix, resources), cell)


def patterns():
    # Objects after the 2 + 2 x 4 of the pages start at 11.
    first = 11
    coloured_cell = (b"0.2 0.4 0.8 rg 0 0 18 18 re f 0.9 0.3 0.1 rg 27 27 m 27 31.97 22.97 36 18 36 c "
                     b"13.03 36 9 31.97 9 27 c f 0.1 0.6 0.3 RG 2 w 18 0 m 36 18 l S")
    big_cell = (b"0.8 0.2 0.2 rg 0 0 300 300 re f 0.2 0.2 0.8 rg 150 150 100 100 re f "
                # Beyond the box, which clips it.
                b"0 0.6 0 rg -50 100 400 20 re f")
    uncoloured_cell = b"0 0 12 12 re f 18 18 12 12 re f 1.5 w 0 36 m 36 0 l S"
    extra = [
        pattern(big_cell, bbox=b"0 0 300 300", step=(400, 400)),                              # 11 P0
        pattern(coloured_cell, matrix=b"0.866 0.5 -0.5 0.866 40 10"),                        # 12 P1
        pattern(uncoloured_cell, paint_type=2),                                              # 13 P2
        pattern(b"0.9 0.9 0.5 rg 0 0 72 72 re f /PD cs 0.1 0.3 0.7 /Q scn 6 6 60 60 re f "
                b"/PD cs 0.7 0.1 0.1 /Q scn 24 24 24 24 re f",
                bbox=b"0 0 72 72", step=(72, 72),
                resources=b"<< /Pattern << /Q %d 0 R >> /ColorSpace << /PD [/Pattern /DeviceRGB] >> >>"
                % (first + 2)),                                                              # 14 P3
    ]
    pages = [
        (b"/Pattern cs /P0 scn 30 30 300 300 re f", b"<< /Pattern << /P0 11 0 R >> >>"),
        (b"/Pattern cs /P1 scn 20 20 320 320 re f", b"<< /Pattern << /P1 12 0 R >> >>"),
        (b"/Pattern cs /P3 scn 18 18 324 324 re f", b"<< /Pattern << /P3 14 0 R >> >>"),
        (b"/PD cs 0.8 0.2 0.1 /P2 scn 18 18 162 324 re f 0.1 0.3 0.8 /P2 scn 180 18 162 324 re f "
         b"0 0 0 RG 2 w 18 18 324 324 re S",
         b"<< /Pattern << /P2 13 0 R >> /ColorSpace << /PD [/Pattern /DeviceRGB] >> >>"),
    ]
    return document(pages, extra)


def sampled(sizes, samples, domain, rng):
    data = bytes(samples)
    return stream(b"/FunctionType 0 /Domain [%s] /Range [%s] /Size [%s] /BitsPerSample 8"
                  % (domain, rng, b" ".join(b"%d" % s for s in sizes)), data)


def grid(cells):
    """Swatches of 56 x 56 in rows of five, from the top left."""
    out = b""
    for i, setting in enumerate(cells):
        x = 20 + (i % 5) * 66
        y = 280 - (i // 5) * 66
        out += setting + b" %d %d 56 56 re f\n" % (x, y)
    return out


def swatches():
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    first = 7
    extra = [
        stream(b"/N 3", srgb),                                                                      # 7 ICC
        stream(b"/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]",
               b"{ dup 1 exch sub 3 1 roll add 2 div exch }"),                                      # 8 calculator
        sampled((3,), [255, 0, 0, 0, 255, 0, 0, 0, 255], b"0 1", b"0 1 0 1 0 1"),                   # 9 sampled
        sampled((2, 2), [255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0], b"0 1 0 1", b"0 1 0 1 0 1"),  # 10
    ]
    resources = (b"<< /ColorSpace << "
                 b"/CG [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1.8 >>] "
                 b"/CR [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
                 b"/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] "
                 b"/LB [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
                 b"/IC [/ICCBased %d 0 R] "
                 b"/IX [/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>] "
                 b"/IL [/Indexed [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>] 1 <80c040 b36659>] "
                 b"/IN [/Indexed [/DeviceN [/A /B] /DeviceRGB %d 0 R] 2 <00ff ff00 ffff>] "
                 b"/SE [/Separation /Orange /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                 b"/C1 [1 0.5 0] /N 1 >>] "
                 b"/SS [/Separation /Tri /DeviceRGB %d 0 R] "
                 b"/D2 [/DeviceN [/A /B] /DeviceRGB %d 0 R] "
                 b"/D3 [/DeviceN [/A /B /C] /DeviceRGB %d 0 R] "
                 b">> >>" % (first, first + 3, first + 2, first + 3, first + 1))
    page1 = grid([b"0.3 g", b"0.9 0.2 0.1 rg", b"/CG cs 0.4 sc", b"/CR cs 0.8 0.5 0.2 sc", b"/LB cs 60 40 -30 sc",
                  b"/LB cs 30 -50 60 sc", b"/IC cs 0.2 0.6 0.9 sc", b"/IC cs 0.9 0.9 0.1 sc", b"/CG cs 0.85 sc",
                  b"/IL cs 1 sc"])
    page2 = grid([b"/IX cs 0 sc", b"/IX cs 3 sc", b"/IN cs 1 sc", b"/IN cs 2 sc", b"/SE cs 1 sc",
                  b"/SE cs 0.4 sc", b"/SS cs 0.25 sc", b"/SS cs 0.75 sc", b"/D2 cs 0.5 1 sc",
                  b"/D3 cs 0.2 0.8 0.6 sc"])
    return document([(page1, resources), (page2, resources)], extra)


def cmyk_swatches():
    first = 5
    # A DeviceN of two colorants over CMYK through a sampled function of 2 x 2 points.
    extra = [
        sampled((2, 2), [0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0], b"0 1 0 1",
                b"0 1 0 1 0 1 0 1"),                                                                # 5
        stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", b"{ dup 0 exch 0.3 0 }"),  # 6
    ]
    resources = (b"<< /ColorSpace << "
                 b"/IN [/Indexed [/DeviceN [/Cyan /Spot] /DeviceCMYK %d 0 R] 2 <00ff ff00 ffff>] "
                 b"/SE [/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 b"/C1 [0 0.5 1 0] /N 1 >>] "
                 b"/SC [/Separation /Calc /DeviceCMYK %d 0 R] "
                 b"/SK [/Separation /Black /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 b"/C1 [0 0 0 1] /N 1 >>] "
                 b"/D2 [/DeviceN [/Cyan /Spot] /DeviceCMYK %d 0 R] "
                 b">> >>" % (first, first + 1, first))
    page = grid([b"0.1 0.7 0.2 0.1 k", b"0 0 0 0.6 k", b"/IN cs 1 sc", b"/IN cs 2 sc", b"/SE cs 1 sc",
                 b"/SE cs 0.4 sc", b"/SC cs 0.7 sc", b"/SK cs 0.5 sc", b"/D2 cs 0.5 1 sc", b"/D2 cs 1 0.3 sc"])
    return document([(page, resources)], extra)


def hostile():
    first = 5
    extra = [
        # The library reads the comment to its line feed; PostScript would end it at the form feed and run
        # what follows.
        stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]",
               b"{ % tint \x0c erasepage (injected) = flush showpage\n dup 0.5 mul exch 0 exch 0 }"),    # 5
        stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", b"{ 0 3 1 roll 0 exch }"),   # 6
    ]
    resources = (b"<< /ColorSpace << "
                 b"/P [/Separation /Paren#28s#29#5cand#0Aline#0Dends%s /DeviceCMYK << /FunctionType 2 "
                 b"/Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.7 0 0.1] /N 1 >>] "
                 b"/F [/Separation /Feed /DeviceCMYK %d 0 R] "
                 b"/N [/DeviceN [/Cyan /Ink#29#28#0A] /DeviceCMYK %d 0 R] "
                 b">> >>" % (b"x" * 60, first, first + 1))
    content = b"/P cs 0.8 sc 20 20 100 100 re f /F cs 0.6 sc 140 20 100 100 re f /N cs 0.4 0.9 sc 260 20 80 100 re f"
    return document([(content, resources)], extra)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("patterns.pdf", patterns())
    write("swatches.pdf", swatches())
    write("cmyk-swatches.pdf", cmyk_swatches())
    write("hostile.pdf", hostile())


if __name__ == "__main__":
    main()
