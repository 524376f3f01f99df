#!/usr/bin/python3
"""Prints what pikepdf reads of the images embedded in a saved file, against the files they came from.

    check-embedded-images.py PDF INPUTS NAME=OBJNUM...

For a PNG, one line "NAME ColorSpace BitsPerComponent WIDTHxHEIGHT colour=ok alpha=ok" (alpha=none without a
mask, "bad" where the samples pikepdf decodes differ from INPUTS/NAME.colour or .alpha). For a JPEG, one line
"NAME bytes=ok ColorSpace Decode img2pdf=ok", where bytes compares the stream's raw data with the file and img2pdf
compares the ColorSpace and Decode with those img2pdf writes for the same file.
"""

import io
import os
import sys

import img2pdf
import pikepdf


def entry(obj, key):
    value = obj.get(key)
    if value is None:
        return "-"
    if isinstance(value, pikepdf.Array):
        return "[" + " ".join(str(int(v)) for v in value) + "]"
    return str(value)


pdf = pikepdf.open(sys.argv[1])
inputs = sys.argv[2]
for arg in sys.argv[3:]:
    name, num = arg.split("=")
    obj = pdf.get_object(int(num), 0)
    path = os.path.join(inputs, name)
    if name.endswith(".png"):
        stem = path[:-4]
        colour = "ok" if obj.read_bytes() == open(stem + ".colour", "rb").read() else "bad"
        alpha = "none"
        if "/SMask" in obj:
            mask = obj.SMask
            same = os.path.exists(stem + ".alpha") and mask.read_bytes() == open(stem + ".alpha", "rb").read()
            alpha = ("ok" if same else "bad") + "/" + entry(mask, "/ColorSpace") + "/" + entry(mask, "/BitsPerComponent")
        print(name, entry(obj, "/ColorSpace"), entry(obj, "/BitsPerComponent"),
              "%sx%s" % (entry(obj, "/Width"), entry(obj, "/Height")), "colour=" + colour, "alpha=" + alpha)
    else:
        data = open(path, "rb").read()
        same = "ok" if obj.read_raw_bytes() == data and entry(obj, "/Filter") == "/DCTDecode" else "bad"
        reference = pikepdf.open(io.BytesIO(img2pdf.convert(data)))
        image = next(iter(reference.pages[0].images.values()))
        agrees = all(entry(obj, key) == entry(image, key) for key in ("/ColorSpace", "/Decode", "/BitsPerComponent"))
        print(name, "bytes=" + same, entry(obj, "/ColorSpace"), entry(obj, "/Decode"),
              "img2pdf=" + ("ok" if agrees else "bad"))
