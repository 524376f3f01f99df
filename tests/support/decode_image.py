#!/usr/bin/python3
"""Decodes image files with PIL and prints what tests compare, one "key value" line each.

For each file in turn: file (the path as given; "error" follows it when PIL cannot read the file), mode (PIL's own), size, canon (the mode the pixels are given in: L for gray and bilevel images, CMYK for
CMYK, RGBA for images with alpha, RGB otherwise), pixels (hex of the canonical bytes, top row first), then
info_<key> for the scalar entries of the image's info and tag<number> for TIFF tags.
"""
import sys

from PIL import Image


def scalar(value):
    if isinstance(value, bytes):
        return str(len(value))
    if isinstance(value, (tuple, list)):
        return ",".join(scalar(v) for v in value)
    return str(value).replace("\n", " ")


def describe(path):
    print("file", path)
    try:
        im = Image.open(path)
        im.load()
    except Exception as e:  # noqa: BLE001 - any failure to read is the answer
        print("error", str(e).replace("\n", " "))
        return
    print("mode", im.mode)
    print("size", im.size[0], im.size[1])
    if im.mode in ("1", "L"):
        canon = "L"
    elif im.mode == "CMYK":
        canon = "CMYK"
    elif im.mode in ("RGBA", "RGBa"):
        canon = im.mode
    else:
        canon = "RGB"
    print("canon", canon)
    pixels = im.tobytes() if im.mode == canon else im.convert(canon).tobytes()
    print("pixels", pixels.hex())
    for key, value in sorted(im.info.items(), key=lambda kv: str(kv[0])):
        print(f"info_{key}", scalar(value))
    for tag, value in sorted(getattr(im, "tag_v2", {}).items()):
        print(f"tag{tag}", scalar(value))


if __name__ == "__main__":
    for name in sys.argv[1:]:
        describe(name)
