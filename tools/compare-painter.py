#!/usr/bin/python3
"""The painter backend beside the raster backend, page by page.

    tools/compare-painter.py BUILD_DIR OUT_DIR DPI FILE...

Runs BUILD_DIR/tools/corvane-painter-pages over each file and compares each page's two images: the share of
painter pixels outside the raster image's 3x3 envelope by more than 24 in a channel (outliers), and how much of
each image's ink (a channel darker than 128) has ink of the other within 2 pixels. Prints one line per page, the
median outlier share and the five worst pages of each measure, and writes heat maps of the worst five (outliers
in red over the faded raster page) to OUT_DIR/heat-NAME-PAGE.png. The timings of both backends go to
OUT_DIR/timings.txt.
"""
import os
import statistics
import subprocess
import sys

from PIL import Image, ImageChops, ImageFilter

THRESHOLD = 24


def channel_mask(image, test):
    bands = [band.point(test) for band in image.split()]
    mask = bands[0]
    for band in bands[1:]:
        mask = ImageChops.lighter(mask, band)
    return mask


def count(mask):
    return mask.histogram()[255]


def compare(raster, painter):
    width, height = min(raster.width, painter.width), min(raster.height, painter.height)
    raster = raster.crop((0, 0, width, height)).convert("RGB")
    painter = painter.crop((0, 0, width, height)).convert("RGB")
    low = raster.filter(ImageFilter.MinFilter(3))
    high = raster.filter(ImageFilter.MaxFilter(3))
    outside = ImageChops.lighter(ImageChops.subtract(low, painter), ImageChops.subtract(painter, high))
    outliers = channel_mask(outside, lambda v: 255 if v > THRESHOLD else 0)
    ink_raster = channel_mask(raster, lambda v: 255 if v < 128 else 0)
    ink_painter = channel_mask(painter, lambda v: 255 if v < 128 else 0)
    near_painter = ink_painter.filter(ImageFilter.MaxFilter(5))
    near_raster = ink_raster.filter(ImageFilter.MaxFilter(5))

    def covered(ink, near):
        total = count(ink)
        if total == 0:
            return 1.0
        return count(ImageChops.multiply(ink, near)) / total

    share = count(outliers) / float(width * height)
    return share, covered(ink_raster, near_painter), covered(ink_painter, near_raster), outliers, raster


def heat_map(outliers, raster, path):
    faded = Image.blend(raster, Image.new("RGB", raster.size, "white"), 0.7)
    red = Image.new("RGB", raster.size, (255, 0, 0))
    Image.composite(red, faded, outliers).save(path)


def main():
    build, out, dpi, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    tool = os.path.join(build, "tools", "corvane-painter-pages")
    os.makedirs(out, exist_ok=True)
    rows = []
    timings = open(os.path.join(out, "timings.txt"), "w")
    for path in files:
        name = os.path.splitext(os.path.basename(path))[0]
        pages_dir = os.path.join(out, name)
        os.makedirs(pages_dir, exist_ok=True)
        run = subprocess.run([tool, path, dpi, pages_dir], capture_output=True, text=True)
        for line in run.stdout.splitlines():
            words = line.split()
            timings.write(f"{name} {line}\n")
            page = int(words[1])
            raster = Image.open(os.path.join(pages_dir, f"raster-{page}.ppm"))
            painter = Image.open(os.path.join(pages_dir, f"painter-{page}.ppm"))
            share, raster_covered, painter_covered, outliers, faded = compare(raster, painter)
            rows.append((name, page, share, raster_covered, painter_covered))
            print(f"{name} {page} outliers {share * 100:.3f}% raster-ink-covered {raster_covered * 100:.2f}% "
                  f"painter-ink-covered {painter_covered * 100:.2f}%", flush=True)
            outliers.save(os.path.join(pages_dir, f"outliers-{page}.png"))
            os.remove(os.path.join(pages_dir, f"raster-{page}.ppm"))
            os.remove(os.path.join(pages_dir, f"painter-{page}.ppm"))
    timings.close()
    if not rows:
        return
    print(f"pages {len(rows)} median outlier share {statistics.median(r[2] for r in rows) * 100:.3f}%")
    print(f"pages under 97% ink coverage: {sum(1 for r in rows if min(r[3], r[4]) < 0.97)}")
    for label, key in (("outliers", lambda r: -r[2]), ("coverage", lambda r: min(r[3], r[4]))):
        print(f"worst five by {label}:")
        for name, page, share, rc, pc in sorted(rows, key=key)[:5]:
            print(f"  {name} {page} outliers {share * 100:.3f}% raster-ink {rc * 100:.2f}% painter-ink {pc * 100:.2f}%")
    for name, page, *_ in sorted(rows, key=lambda r: -r[2])[:5]:
        pages_dir = os.path.join(out, name)
        outliers = Image.open(os.path.join(pages_dir, f"outliers-{page}.png"))
        subprocess.run([tool, next(p for p in files if os.path.splitext(os.path.basename(p))[0] == name), dpi,
                        pages_dir, str(page), str(page)], capture_output=True)
        raster = Image.open(os.path.join(pages_dir, f"raster-{page}.ppm")).convert("RGB")
        heat_map(outliers, raster.crop((0, 0) + outliers.size), os.path.join(out, f"heat-{name}-{page}.png"))


if __name__ == "__main__":
    main()
