#!/usr/bin/python3
"""Makes the JBIG2 fixtures of the filter and raster tests from the one-feature JBIG2 PDFs, and the seed corpus of
the jbig2 fuzz target. Run with the system Python (it needs pikepdf and PIL), jbig2dec and mutool installed:
    /usr/bin/python3 tests/data/filters/jbig2/make_fixtures.py [SOURCE_DIR]

SOURCE_DIR holds the 26 PDFs (README.md says where they come from); they are copied unchanged into pdf/.
For each one it writes:
  raw/NAME.jb2            the image stream's bytes as stored (embedded JBIG2, no file header);
  split/NAME.globals.jb2  the leading segments (all before the first immediate region), and
  split/NAME.page.jb2     the rest, the same data as a page stream with a JBIG2Globals stream;
  split/NAME.pdf          the fixture rewritten by pikepdf with that split, the globals an indirect object.
The oracles run once, here; their results are committed in expected.txt with the bitmaps in expected/ (PBM files
named by the first 8 hex digits of their MD5, since most fixtures encode one picture):
  jbig2dec        jbig2dec -e on the raw stream;
  jbig2dec-split  jbig2dec -e on the globals and page streams;
  mutool          mutool draw -r 72 of the fixture's page in gray, thresholded at mid-gray (below 128 is black);
  mutool-split    the same for split/NAME.pdf.
A "-" marks a tool that produced no bitmap; its messages follow in the comment lines at the end of expected.txt.
The fuzz seeds (fuzz/corpus/jbig2/) are the raw streams behind one byte that says how many leading segments go
into the globals: 0, and the split above.
"""
import glob
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import pikepdf
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/jbig2"
CORPUS = os.path.join(HERE, "..", "..", "..", "..", "fuzz", "corpus", "jbig2")
IMMEDIATE_REGIONS = {6, 7, 22, 23, 38, 39, 42, 43}


def segments(data):
    """(start, end, type) of each segment of embedded JBIG2 data, as far as the headers can be read."""
    out = []
    p = 0
    while p + 11 <= len(data):
        start = p
        number = struct.unpack(">I", data[p:p + 4])[0]
        flags = data[p + 4]
        count = data[p + 5] >> 5
        p += 6
        if count == 7:
            count = struct.unpack(">I", data[p - 1:p + 3])[0] & 0x1FFFFFFF
            p += 3 + (count + 8) // 8
        p += count * (1 if number <= 256 else 2 if number <= 65536 else 4)
        p += 4 if flags & 0x40 else 1
        if p + 4 > len(data):
            break
        length = struct.unpack(">I", data[p:p + 4])[0]
        p += 4
        if length == 0xFFFFFFFF or p + length > len(data):
            break
        p += length
        out.append((start, p, flags & 0x3F))
    return out


def leading_segments(data):
    n = 0
    for _, _, kind in segments(data):
        if kind in IMMEDIATE_REGIONS:
            break
        n += 1
    return n


def split(data, n):
    segs = segments(data)
    cut = segs[n - 1][1] if n else 0
    return data[:cut], data[cut:]


def pbm_rows(image):
    """A 1-bit PIL image as the bytes of a raw PBM (1 black)."""
    return Image.eval(image.convert("L"), lambda v: 255 - v).convert("1").tobytes()


def store(expected_dir, width, height, rows):
    key = hashlib.md5(rows).hexdigest()[:8]
    path = os.path.join(expected_dir, key + ".pbm")
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (width, height) + rows)
    return key + ".pbm"


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    return r.returncode, (r.stdout + r.stderr).strip()


def jbig2dec(expected_dir, inputs, notes, label):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.pbm")
        status, text = run(["jbig2dec", "-e", "-t", "pbm", "-o", out] + inputs)
        failed = [line for line in text.splitlines() if "FATAL" in line or "error" in line.lower()]
        if failed:
            notes.append("%s: %s" % (label, "; ".join(failed)))
        if status != 0 or not os.path.exists(out) or failed:
            return "-"
        im = Image.open(out)
        return store(expected_dir, im.width, im.height, pbm_rows(im))


def mutool(expected_dir, pdf, notes, label):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "page.pgm")
        status, text = run(["mutool", "draw", "-q", "-r", "72", "-c", "gray", "-F", "pgm", "-o", out, pdf, "1"])
        messages = [line for line in text.splitlines() if "ICC" not in line]
        if messages:
            notes.append("%s: %s" % (label, "; ".join(messages)))
        if status != 0 or not os.path.exists(out) or any("error" in m for m in messages):
            return "-"
        im = Image.open(out).point(lambda v: 0 if v < 128 else 255).convert("1")
        return store(expected_dir, im.width, im.height, pbm_rows(im))


def split_pdf(source_pdf, target_pdf, globals_data, page_data):
    pdf = pikepdf.open(source_pdf)
    image = next(iter(pdf.pages[0].images.values()))
    globals_stream = pdf.make_indirect(pikepdf.Stream(pdf, globals_data))
    image.write(page_data, filter=pikepdf.Name.JBIG2Decode,
                decode_parms=pikepdf.Dictionary(JBIG2Globals=globals_stream))
    pdf.save(target_pdf, static_id=True)


def main():
    for sub in ("pdf", "raw", "split", "expected"):
        shutil.rmtree(os.path.join(HERE, sub), ignore_errors=True)
        os.makedirs(os.path.join(HERE, sub))
    shutil.rmtree(CORPUS, ignore_errors=True)
    os.makedirs(CORPUS)
    expected_dir = os.path.join(HERE, "expected")
    lines = []
    notes = []
    for source in sorted(glob.glob(os.path.join(SOURCE, "*.pdf"))):
        name = os.path.basename(source)[:-4]
        pdf_path = os.path.join(HERE, "pdf", name + ".pdf")
        shutil.copyfile(source, pdf_path)
        with pikepdf.open(pdf_path) as pdf:
            raw = bytes(next(iter(pdf.pages[0].images.values())).read_raw_bytes())
        raw_path = os.path.join(HERE, "raw", name + ".jb2")
        with open(raw_path, "wb") as f:
            f.write(raw)
        n = leading_segments(raw)
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(b"\x00" + raw)
        fields = [name, "leading=%d" % n, "jbig2dec=" + jbig2dec(expected_dir, [raw_path], notes, name + " jbig2dec")]
        if 0 < n < len(segments(raw)):
            globals_data, page_data = split(raw, n)
            globals_path = os.path.join(HERE, "split", name + ".globals.jb2")
            page_path = os.path.join(HERE, "split", name + ".page.jb2")
            for path, data in ((globals_path, globals_data), (page_path, page_data)):
                with open(path, "wb") as f:
                    f.write(data)
            split_path = os.path.join(HERE, "split", name + ".pdf")
            split_pdf(pdf_path, split_path, globals_data, page_data)
            with open(os.path.join(CORPUS, name + "-split"), "wb") as f:
                f.write(bytes([n]) + raw)
            fields.append("jbig2dec-split=" + jbig2dec(expected_dir, [globals_path, page_path], notes,
                                                        name + " jbig2dec-split"))
            fields.append("mutool=" + mutool(expected_dir, pdf_path, notes, name + " mutool"))
            fields.append("mutool-split=" + mutool(expected_dir, split_path, notes, name + " mutool-split"))
        else:
            fields.append("mutool=" + mutool(expected_dir, pdf_path, notes, name + " mutool"))
        lines.append(" ".join(fields))
    with open(os.path.join(HERE, "expected.txt"), "w") as f:
        f.write("# Written by make_fixtures.py (its docstring explains the fields).\n")
        for line in lines:
            f.write(line + "\n")
        for note in notes:
            f.write("# " + note.replace(HERE + os.sep, "") + "\n")


main()
