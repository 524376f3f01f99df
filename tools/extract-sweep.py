#!/usr/bin/python3
"""Extracts every page of documents through the save harness and checks each one-page file with qpdf, PyMuPDF,
mutool and pikepdf.

    tools/extract-sweep.py --harness build/release/tools/corvane-save [--jobs 6] [--password PW]
                           [--pages N] [--keep DIR] [FILE.pdf ...]
    tools/extract-sweep.py --compare ORIGINAL PAGE EXTRACT [--password PW]

Without files it takes a few Debian documentation PDFs. A page passes when:
  - the harness succeeds and `qpdf --check` reports neither errors nor warnings;
  - PyMuPDF sees one page with the source page's words (`get_text("words")`, in order) and its annotations
    (types and rectangles), and no other page's;
  - `mutool draw -r 72` gives the same pixels for the extract as for the source page;
  - an encrypted source gives an encrypted extract that opens with the source's user and owner passwords and
    keeps its ID[0]; pikepdf reads the strings of the new catalog and page as in the source.
It prints one line per failure and the counts per document; the exit status is 1 when anything failed.
--compare checks one extract (the tests use it); --pages N takes the first N pages of each document.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

import fitz
import pikepdf

DEFAULT_FILES = [
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/asymptote/asymptote.pdf",
    "/usr/share/doc/asymptote/CAD.pdf",
    "/usr/share/doc/octave/refcard-a4.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
]


def open_fitz(path, password):
    doc = fitz.open(path)
    if doc.needs_pass and password is not None:
        doc.authenticate(password)
    return doc


def annotations(page):
    """Types and rectangles of the page's annotations, links and form widgets (PyMuPDF lists them apart)."""
    found = [(a.type[1], tuple(round(v, 2) for v in a.rect)) for a in page.annots()]
    found += [("Widget " + (w.field_name or ""), tuple(round(v, 2) for v in w.rect)) for w in page.widgets()]
    found += [("Link", tuple(round(v, 2) for v in l["from"])) for l in page.get_links()]
    return sorted(found)


def render(path, page, out, password):
    command = ["mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-F", "pnm", "-o", out]
    if password is not None:
        command += ["-p", password]
    command += [path, str(page)]
    subprocess.run(command, capture_output=True, check=False)
    try:
        with open(out, "rb") as f:
            return f.read()
    except OSError:
        return None


def direct_strings(obj):
    """The strings a dictionary holds directly or in its direct arrays and dictionaries, by key path."""
    found = {}

    def walk(value, path, depth):
        if depth > 4:
            return
        if isinstance(value, pikepdf.String):
            found[path] = bytes(value)
        elif isinstance(value, pikepdf.Dictionary) and not value.is_indirect:
            for key in value.keys():
                walk(value.get(key), path + key, depth + 1)
        elif isinstance(value, pikepdf.Array) and not value.is_indirect:
            for i, item in enumerate(value):
                walk(item, path + "[%d]" % i, depth + 1)

    for key in obj.keys():
        if key in ("/Parent", "/Pages", "/Type", "/Kids"):
            continue
        walk(obj.get(key), key, 0)
    return found


def compare(original, page_no, extract, password):
    """Failures of one extract, as lines."""
    failures = []
    status = subprocess.run(["qpdf", "--check"] + (["--password=" + password] if password else []) + [extract],
                            capture_output=True, text=True, check=False)
    if status.returncode != 0 or "WARNING" in status.stdout + status.stderr:
        lines = [l for l in (status.stdout + status.stderr).splitlines() if "WARNING" in l or "error" in l.lower()]
        failures.append("qpdf --check: " + "; ".join(lines[:3]))

    source = open_fitz(original, password)
    result = open_fitz(extract, password)
    if len(result) != 1:
        failures.append("%d pages" % len(result))
        return failures
    if source[page_no - 1].get_text("words") != result[0].get_text("words"):
        failures.append("words differ")
    if annotations(source[page_no - 1]) != annotations(result[0]):
        failures.append("annotations differ: %s / %s" % (annotations(source[page_no - 1])[:3],
                                                          annotations(result[0])[:3]))

    with tempfile.TemporaryDirectory() as tmp:
        a = render(original, page_no, os.path.join(tmp, "a.pnm"), password)
        b = render(extract, 1, os.path.join(tmp, "b.pnm"), password)
        if a is None or b is None or a != b:
            failures.append("pixels differ at 72 dpi")

    if source.needs_pass or source.is_encrypted:
        failures += compare_encrypted(original, page_no, extract, password)
    return failures


def compare_encrypted(original, page_no, extract, password):
    failures = []
    with pikepdf.open(original, password=password or "") as src:
        opened = {}
        for label, pw in (("user", "u"), ("owner", "o"), ("given", password or "")):
            try:
                opened[label] = pikepdf.open(extract, password=pw)
            except pikepdf.PasswordError:
                if label == "given" or password in ("u", "o"):
                    failures.append("extract does not open with the %s password" % label)
        out = opened.get("given") or next(iter(opened.values()), None)
        if out is None:
            return failures
        if not out.is_encrypted:
            failures.append("extract is not encrypted")
        if bytes(src.trailer.ID[0]) != bytes(out.trailer.ID[0]):
            failures.append("ID[0] changed")
        if direct_strings(src.Root) != direct_strings(out.Root):
            failures.append("catalog strings differ")
        if direct_strings(src.pages[page_no - 1].obj) != direct_strings(out.pages[0].obj):
            failures.append("page strings differ")
        for doc in opened.values():
            doc.close()
    return failures


def page_count(path, password):
    return len(open_fitz(path, password))


def check_page(harness, path, page_no, outdir, password):
    out = os.path.join(outdir, "%s-p%d.pdf" % (os.path.basename(path), page_no))
    command = [harness] + (["--password", password] if password else []) + ["--page", str(page_no), path, out]
    status = subprocess.run(command, capture_output=True, text=True, check=False)
    if status.returncode != 0:
        return page_no, ["harness: " + status.stderr.strip()[:200]]
    failures = compare(path, page_no, out, password)
    if not failures:
        os.unlink(out)
    return page_no, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--password")
    parser.add_argument("--pages", type=int)
    parser.add_argument("--keep")
    parser.add_argument("--compare", nargs=3, metavar=("ORIGINAL", "PAGE", "EXTRACT"))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    if args.compare:
        failures = compare(args.compare[0], int(args.compare[1]), args.compare[2], args.password)
        for f in failures:
            print(f)
        return 1 if failures else 0

    if not args.harness:
        parser.error("--harness is needed")
    files = args.files or [f for f in DEFAULT_FILES if os.path.exists(f)]
    outdir = args.keep or tempfile.mkdtemp(prefix="extract-sweep-")
    os.makedirs(outdir, exist_ok=True)
    failed = 0
    total = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for path in files:
            count = page_count(path, args.password)
            if args.pages:
                count = min(count, args.pages)
            jobs = [pool.submit(check_page, args.harness, path, p, outdir, args.password) for p in range(1, count + 1)]
            bad = 0
            for job in jobs:
                page_no, failures = job.result()
                for f in failures:
                    print("%s page %d: %s" % (path, page_no, f))
                bad += 1 if failures else 0
            print("%s: %d pages, %d failed" % (path, count, bad))
            failed += bad
            total += count
    print("total: %d pages, %d failed" % (total, failed))
    if not args.keep:
        shutil.rmtree(outdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
