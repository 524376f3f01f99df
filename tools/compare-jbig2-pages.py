#!/usr/bin/python3
"""Compares the JBIG2 fixture pages as the raster device draws them with mutool draw's, pixel for pixel after
thresholding both at mid-gray (below 128 is black).

    tools/compare-jbig2-pages.py [--render build/release/tools/corvane-render] [FIXTURE ...]

mutool's pages are the ones tests/data/filters/jbig2/make_fixtures.py committed (expected.txt names them); where
mutool drew no page, or drew it with the faults of its decoder, the page of the picture the fixture encodes is
used (bitmap-mmr's). Each fixture is drawn from its PDF, from its JBIG2Globals rewrite (split/) and, to tell the
decoder from the device, from an uncompressed copy of its picture. Per page it prints the number of differing
pixels and the first ones; the exit status is 1 when any page differs.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import pikepdf
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "filters", "jbig2")
# Every fixture but jbig2_file_header, which holds a JBIG2 file rather than embedded data.
FIXTURES = [
    "bitmap-composite-and-xnor", "bitmap-composite-or-xor-replace", "bitmap-customat", "bitmap-halftone",
    "bitmap-halftone-10bpp-mmr", "bitmap-halftone-skip-grid", "bitmap-mmr",
    "bitmap-randomaccess", "bitmap-refine", "bitmap-refine-page-subrect", "bitmap-refine-template1-tpgron",
    "bitmap-stripe", "bitmap-stripe-initially-unknown-height", "bitmap-symbol", "bitmap-symbol-empty",
    "bitmap-symbol-symbolrefineone", "bitmap-symbol-symhuff-texthuff", "bitmap-symbol-textbottomright",
    "bitmap-symbol-texthuffrefinecustom", "bitmap-symbol-textrefine", "bitmap-symbol-texttranspose",
    "bitmap-template1", "bitmap-template2-customat", "bitmap-template3-tpgdon", "bitmap-trailing-7fff-stripped",
]
# mutool draws these without their intermediate regions, with a garbled refined area, or blank.
PICTURE_OF = {"bitmap-refine": "bitmap-mmr", "bitmap-refine-template1-tpgron": "bitmap-mmr",
              "bitmap-refine-page-subrect": "bitmap-mmr", "bitmap-symbol-texthuffrefinecustom": "bitmap-mmr"}


def manifest():
    fields = {}
    with open(os.path.join(DATA, "expected.txt")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.split()
            fields[parts[0]] = dict(p.split("=", 1) for p in parts[1:])
    return fields


def thresholded(path):
    return Image.open(path).convert("L").point(lambda v: 0 if v < 128 else 255)


def uncompressed(pdf_path, bitmap_path, out):
    pdf = pikepdf.open(pdf_path)
    image = next(iter(pdf.pages[0].images.values()))
    # PIL packs white as 1, as DeviceGray does.
    image.write(Image.open(bitmap_path).convert("1").tobytes())
    pdf.save(out)


def compare(render, pdf, reference, tmp):
    out = os.path.join(tmp, "page-%d.pgm")
    subprocess.run([render, "-r", "72", "-m", "mono8", "-o", out, pdf], check=True, capture_output=True)
    ours = thresholded(out % 1)
    if ours.size != reference.size:
        return None, "size %dx%d instead of %dx%d" % (ours.size + reference.size)
    a, b = ours.load(), reference.load()
    diff = [(x, y) for y in range(ours.height) for x in range(ours.width) if a[x, y] != b[x, y]]
    return len(diff), " ".join("%d,%d" % p for p in diff[:8])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", default=os.path.join(HERE, "..", "build", "release", "tools", "corvane-render"))
    parser.add_argument("fixtures", nargs="*", default=FIXTURES)
    args = parser.parse_args()
    fields = manifest()
    differs = False
    with tempfile.TemporaryDirectory() as tmp:
        for name in args.fixtures:
            page = fields[PICTURE_OF.get(name, name)]["mutool"]
            reference = thresholded(os.path.join(DATA, "expected", page))
            bitmap = os.path.join(DATA, "expected", fields[PICTURE_OF.get(name, name)]["jbig2dec"])
            plain = os.path.join(tmp, "plain.pdf")
            uncompressed(os.path.join(DATA, "pdf", name + ".pdf"), bitmap, plain)
            for label, pdf in (("pdf", os.path.join(DATA, "pdf", name + ".pdf")),
                               ("split", os.path.join(DATA, "split", name + ".pdf")),
                               ("uncompressed", plain)):
                count, first = compare(args.render, pdf, reference, tmp)
                differs = differs or count != 0
                print("%-40s %-13s %s pixels differ%s" % (name, label, count, (": " + first) if count else ""))
    return 1 if differs else 0


sys.exit(main())
