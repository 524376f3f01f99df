#!/usr/bin/python3
# Prints what pikepdf reads of each given file's pages, for the corpus test:
#   file <path>
#   count <n>
#   page <i> <rotate> <media x1 y1 x2 y2> <crop ...> <bleed ...> <trim ...> <art ...>
# Arguments are paths, each optionally followed by ":password". Inheritance follows the Parent chain;
# boxes are normalised and intersected with the media box, as every reader shows them.
import sys

import pikepdf


def number_box(obj):
    if not isinstance(obj, pikepdf.Array) or len(obj) != 4:
        return None
    try:
        v = [float(x) for x in obj]
    except (TypeError, ValueError):
        return None
    if all(x == 0 for x in v):
        return None
    return [min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])]


def inherited(page, key):
    node = page
    for _ in range(1000):
        if node is None:
            return None
        if key in node:
            return node[key]
        node = node.get("/Parent")
    return None


def clamp(box, media):
    def c(v, lo, hi):
        return min(max(v, lo), hi)
    return [c(box[0], media[0], media[2]), c(box[1], media[1], media[3]),
            c(box[2], media[0], media[2]), c(box[3], media[1], media[3])]


def main():
    for arg in sys.argv[1:]:
        path, _, password = arg.partition(":")
        pdf = pikepdf.open(path, password=password)
        print("file", path)
        print("count", len(pdf.pages))
        for i, page in enumerate(pdf.pages):
            obj = page.obj
            media = number_box(inherited(obj, "/MediaBox")) or [0, 0, 612, 792]
            crop = number_box(inherited(obj, "/CropBox")) or media
            crop = clamp(crop, media)
            boxes = [media, crop]
            for key in ("/BleedBox", "/TrimBox", "/ArtBox"):
                boxes.append(clamp(number_box(obj.get(key)) or crop, media))
            rotate = inherited(obj, "/Rotate")
            rotate = int(rotate) % 360 if isinstance(rotate, int) else 0
            print("page", i + 1, rotate, " ".join("%.6f" % v for box in boxes for v in box))


main()
