#!/usr/bin/python3
"""Counts the device calls that `mutool trace` reports for pages of the Debian documentation PDFs that draw
images and forms, and writes them to xobject-trace-counts.txt beside this script.

Each line: file page fills strokes clips images imageMasks. Fills, strokes and clips are the path operations
(fill_path, stroke_path, clip_path and clip_stroke_path); images are fill_image, image masks fill_image_mask.
The pages carry no annotations, so only their contents are compared. Run it again after changing the page list.
"""
import collections
import os
import re
import subprocess

PAGES = [
    ("/usr/share/doc/asymptote/CAD.pdf", 6),
    ("/usr/share/doc/asymptote/examples/pixel.pdf", 1),
    ("/usr/share/doc/asymptote/asymptote.pdf", 1),
    ("/usr/share/doc/asymptote/asymptote.pdf", 14),
    ("/usr/share/doc/asymptote/asymptote.pdf", 15),
    ("/usr/share/doc/octave/octave.pdf", 1),
    ("/usr/share/doc/octave/octave.pdf", 332),
    ("/usr/share/doc/octave/octave.pdf", 337),
    ("/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 44),
    ("/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 45),
    ("/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", 46),
]

TAG = re.compile(r"^\s*<([a-z_]+)")


def counts(path, page):
    trace = subprocess.run(["mutool", "trace", path, str(page)], capture_output=True, text=True, check=True).stdout
    tags = collections.Counter(m.group(1) for m in map(TAG.match, trace.splitlines()) if m)
    return (tags["fill_path"], tags["stroke_path"], tags["clip_path"] + tags["clip_stroke_path"],
            tags["fill_image"], tags["fill_image_mask"])


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xobject-trace-counts.txt")
    with open(out, "w") as f:
        f.write("# file page fills strokes clips images imageMasks, from mutool trace (make_xobject_trace_counts.py)\n")
        for path, page in PAGES:
            f.write("%s %d %s\n" % (path, page, " ".join(str(n) for n in counts(path, page))))


if __name__ == "__main__":
    main()
