#!/usr/bin/python3
"""Saves documents in every mode through the save harness and checks the results with qpdf and pikepdf.

    tools/save-sweep.py --harness build/release/tools/corvane-save [--jobs 6] [--keep DIR] [FILE.pdf ...]
    tools/save-sweep.py --harness ... --compare ORIGINAL SAVED MODE [--changed] [--password PW]

Without files it takes the Debian documentation PDFs (/usr/share/doc and the Debian reference). Each file is
turned by qpdf into variants (classic cross-reference table, object and cross-reference streams, linearized,
encrypted with revisions 2 to 6, user password "u", owner password "o"); each variant is saved in modes 0, 1 and
2, unchanged and after a change (an Info Title and a new Flate stream object). A result passes when:
  - the harness succeeds and `qpdf --check` reports neither errors nor warnings;
  - mode 0 without a change gives the original bytes from the header on, byte for byte;
  - an incremental update (mode 2, or mode 0 after a change) starts with those bytes;
  - pikepdf opens it with the owner and with the user password of the original;
  - every object of the original reads the same (values; decoded data of streams), except the changed Info
    dictionary and the object and cross-reference streams that a rewrite drops;
  - an encrypted or incrementally updated file keeps the first identifier of its ID, a rewrite of a plain file
    has two equal new ones, and the change reads back.
It prints one line per failure and the counts; the exit status is 1 when anything failed.
--compare checks one saved file against its original (the tests use it).
"""

import argparse
import concurrent.futures
import decimal
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pikepdf

USER = "u"
OWNER = "o"

VARIANTS = {
    "original": None,
    "classic": ["--object-streams=disable"],
    "objstm": ["--object-streams=generate"],
    "linearized": ["--linearize"],
    "R2": ["--allow-weak-crypto", "--encrypt", USER, OWNER, "40", "--"],
    "R3": ["--allow-weak-crypto", "--encrypt", USER, OWNER, "128", "--use-aes=n", "--"],
    "R4": ["--encrypt", USER, OWNER, "128", "--use-aes=y", "--"],
    "R5": ["--encrypt", USER, OWNER, "256", "--force-R5", "--"],
    "R6": ["--encrypt", USER, OWNER, "256", "--"],
}

# Keys that the writer may set on the streams it writes.
STREAM_KEYS_SET_BY_WRITER = {"/Length"}

NEW_TITLE = b"Corvane changed title"
NOTE = b"Corvane note"


def documentation_pdfs():
    files = set()
    for path in glob.glob("/usr/share/doc/**/*.pdf", recursive=True):
        files.add(os.path.realpath(path))
    reference = "/usr/share/debian-reference/debian-reference.en.pdf"
    if os.path.exists(reference):
        files.add(os.path.realpath(reference))
    return sorted(f for f in files if os.path.isfile(f))


def header_offset(data):
    at = data.find(b"%PDF-", 0, 1024)
    return max(at, 0)


# ---- comparing objects ----


def same_number(a, b):
    a = decimal.Decimal(str(a))
    b = decimal.Decimal(str(b))
    # The writer keeps up to ten fraction digits.
    return abs(a - b) <= decimal.Decimal("1e-9") * max(1, abs(a))


def stream_data(obj):
    try:
        return obj.read_bytes(decode_level=pikepdf.StreamDecodeLevel.specialized)
    except pikepdf.PdfError:
        # Filters pikepdf does not decode (images): the stored data must then agree.
        return obj.read_raw_bytes()


def compare(a, b, where, problems, top=False, size=None):
    """Appends to problems where a and b differ. References inside containers compare by number only, except
    those to objects numbered from `size` on: qpdf makes such objects itself while it reads (the page attributes
    it copies down from the page tree), under numbers that differ between two files, so their values count."""
    if len(problems) > 5:
        return
    if not top and isinstance(a, pikepdf.Object) and a.is_indirect:
        if size is not None and a.objgen[0] >= size:
            compare(a, b, where, problems, True, size)
            return
        if not (isinstance(b, pikepdf.Object) and b.is_indirect and a.objgen == b.objgen):
            problems.append(f"{where}: reference {a.objgen} became {b!r:.80}")
        return
    if isinstance(a, bool) or isinstance(b, bool):
        if a != b:
            problems.append(f"{where}: {a!r} != {b!r}")
        return
    if isinstance(a, (int, decimal.Decimal, float)):
        if not isinstance(b, (int, decimal.Decimal, float)) or not same_number(a, b):
            problems.append(f"{where}: {a!r} != {b!r:.80}")
        return
    if a is None or b is None:
        if a is not b:
            problems.append(f"{where}: {a!r:.80} != {b!r:.80}")
        return
    if isinstance(a, pikepdf.Name):
        if not isinstance(b, pikepdf.Name) or str(a) != str(b):
            problems.append(f"{where}: {a!r} != {b!r:.80}")
        return
    if isinstance(a, pikepdf.String):
        if not isinstance(b, pikepdf.String) or bytes(a) != bytes(b):
            problems.append(f"{where}: string differs")
        return
    if isinstance(a, pikepdf.Array):
        if not isinstance(b, pikepdf.Array) or len(a) != len(b):
            problems.append(f"{where}: array of {len(a)} became {b!r:.80}")
            return
        for i in range(len(a)):
            compare(a[i], b[i], f"{where}[{i}]", problems, size=size)
        return
    if isinstance(a, pikepdf.Stream):
        if not isinstance(b, pikepdf.Stream):
            problems.append(f"{where}: stream became {b!r:.80}")
            return
        compare_dict(a.stream_dict, b.stream_dict, where, problems, STREAM_KEYS_SET_BY_WRITER, size)
        if stream_data(a) != stream_data(b):
            problems.append(f"{where}: stream data differ")
        return
    if isinstance(a, pikepdf.Dictionary):
        if not isinstance(b, pikepdf.Dictionary):
            problems.append(f"{where}: dictionary became {b!r:.80}")
            return
        compare_dict(a, b, where, problems, set(), size)
        return
    if a != b:
        problems.append(f"{where}: {a!r:.80} != {b!r:.80}")


def compare_dict(a, b, where, problems, ignored, size):
    keys_a = set(a.keys()) - ignored
    keys_b = set(b.keys()) - ignored
    if keys_a != keys_b:
        problems.append(f"{where}: keys {sorted(keys_a ^ keys_b)} differ")
        return
    for key in sorted(keys_a):
        compare(a.get(key), b.get(key), f"{where}{key}", problems, size=size)


def trailer_id(pdf):
    ids = pdf.trailer.get("/ID")
    if ids is None or len(ids) < 2:
        return None
    return bytes(ids[0]), bytes(ids[1])


def check_saved(original, saved, mode, changed, password):
    """The problems of one saved file, as a list of texts."""
    problems = []
    status = subprocess.run(["qpdf", "--check"] + ([f"--password={password}"] if password else []) + [saved],
                            capture_output=True, text=True)
    if status.returncode != 0 or "WARNING" in status.stdout + status.stderr:
        lines = [l for l in (status.stdout + status.stderr).splitlines() if "WARNING" in l or "error" in l.lower()]
        problems.append(f"qpdf --check exit {status.returncode}: {' | '.join(lines[:3])}")

    with open(original, "rb") as f:
        orig_bytes = f.read()
    with open(saved, "rb") as f:
        saved_bytes = f.read()
    orig_bytes = orig_bytes[header_offset(orig_bytes):]
    incremental = mode == 2 or (mode == 0 and changed)
    if mode == 0 and not changed and saved_bytes != orig_bytes:
        problems.append("unchanged copy is not byte-identical")
    if incremental and not saved_bytes.startswith(orig_bytes):
        problems.append("incremental update does not start with the original bytes")

    passwords = [OWNER, USER] if password else [""]
    opened = []
    for pw in passwords:
        try:
            opened.append(pikepdf.open(saved, password=pw))
        except pikepdf.PdfError as e:
            problems.append(f"pikepdf cannot open it with password {pw!r}: {e}")
    if not opened:
        return problems
    out = opened[0]
    orig = pikepdf.open(original, password=password or "")

    skipped = set()
    info = out.trailer.get("/Info")
    if changed and info is not None:
        skipped.add(info.objgen)
        title = info.get("/Title")
        if title is None or bytes(title) != NEW_TITLE:
            problems.append("the changed Title does not read back")
        note = info.get("/CorvaneNote")
        if note is None or not isinstance(note, pikepdf.Stream) or note.read_bytes() != NOTE:
            problems.append("the new stream object does not read back")
        elif note.get("/Filter") != pikepdf.Name.FlateDecode:
            problems.append("the new stream object lost its FlateDecode")
        else:
            skipped.add(note.objgen)

    size = int(orig.trailer.get("/Size", 0))
    for obj in orig.objects:
        # Indirect numbers, booleans and nulls come as Python values without a number: they are compared where
        # they are used.
        if not isinstance(obj, pikepdf.Object):
            continue
        if obj.objgen in skipped or obj.objgen == (0, 0) or obj.objgen[0] >= size:
            continue
        if isinstance(obj, pikepdf.Stream) and obj.get("/Type") in (pikepdf.Name.ObjStm, pikepdf.Name.XRef):
            continue
        # Numbers stay; an object of an object stream has generation 0 either way.
        counterpart = out.get_object(obj.objgen)
        compare(obj, counterpart, f"object {obj.objgen}", problems, top=True, size=size)
        if len(problems) > 5:
            break

    # An update keeps the first identifier when there is one (an encrypted file always has one); a rewrite of a
    # plain file makes two equal new ones.
    orig_id = trailer_id(orig)
    out_id = trailer_id(out)
    if (incremental or password) and orig_id is not None:
        if out_id is None or out_id[0] != orig_id[0]:
            problems.append("the first identifier changed")
    elif mode == 1 and not password and (out_id is None or out_id[0] != out_id[1]):
        problems.append("a rewrite lacks two equal new identifiers")
    for pdf in opened:
        pdf.close()
    orig.close()
    return problems


# ---- the sweep ----


def make_variant(source, name, workdir):
    if VARIANTS[name] is None:
        return source
    out = os.path.join(workdir, f"{os.path.basename(source)[:-4]}-{name}.pdf")
    result = subprocess.run(["qpdf"] + VARIANTS[name] + [source, out], capture_output=True)
    # Status 3: qpdf warned about the input, which it still wrote.
    if result.returncode not in (0, 3):
        return None
    return out


def run_one(harness, variant, name, mode, changed, workdir):
    password = OWNER if name.startswith("R") else None
    out = os.path.join(workdir, f"{os.path.basename(variant)[:-4]}-m{mode}{'-c' if changed else ''}.pdf")
    command = [harness] + (["--password", password] if password else []) + (["--change"] if changed else [])
    start = time.perf_counter()
    result = subprocess.run(command + [variant, out, str(mode)], capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        return [f"harness exit {result.returncode}: {result.stderr.strip()[:200]}"], seconds, 0
    size = os.path.getsize(variant)
    problems = check_saved(variant, out, mode, changed, password)
    if not problems:
        os.remove(out)
    return problems, seconds, size


def sweep(args):
    files = args.files or documentation_pdfs()
    workdir = args.keep or tempfile.mkdtemp(prefix="corvane-save-sweep-")
    os.makedirs(workdir, exist_ok=True)
    jobs = []
    for source in files:
        for name in VARIANTS:
            variant = make_variant(source, name, workdir)
            if variant is None:
                print(f"SKIP {source} {name}: qpdf could not make it")
                continue
            for mode in (0, 1, 2):
                for changed in (False, True):
                    jobs.append((source, name, variant, mode, changed))
    failures = 0
    totals = {}
    # Processes, not threads: the comparisons are Python code.
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(run_one, args.harness, v, n, m, c, workdir): (s, n, m, c) for s, n, v, m, c in jobs}
        for future in concurrent.futures.as_completed(futures):
            source, name, mode, changed = futures[future]
            problems, seconds, size = future.result()
            key = (mode, changed)
            count, secs, nbytes = totals.get(key, (0, 0.0, 0))
            totals[key] = (count + 1, secs + seconds, nbytes + size)
            if problems:
                failures += 1
                print(f"FAIL {os.path.basename(source)} {name} mode {mode}{' changed' if changed else ''}: "
                      + "; ".join(problems))
    print(f"{len(files)} files, {len(jobs)} saves, {failures} failed")
    for (mode, changed), (count, secs, nbytes) in sorted(totals.items()):
        print(f"  mode {mode}{' changed' if changed else '        '}: {count} saves, "
              f"{nbytes / 1e6:.1f} MB in {secs:.1f} s of harness runs")
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--harness", help="the corvane-save program")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--keep", help="a folder for the variants and the failed outputs, kept afterwards")
    parser.add_argument("--compare", nargs=3, metavar=("ORIGINAL", "SAVED", "MODE"))
    parser.add_argument("--changed", action="store_true")
    parser.add_argument("--password")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if args.compare:
        original, saved, mode = args.compare
        problems = check_saved(original, saved, int(mode), args.changed, args.password)
        for p in problems:
            print(p)
        return 1 if problems else 0
    if not args.harness:
        parser.error("--harness is needed for a sweep")
    return sweep(args)


if __name__ == "__main__":
    sys.exit(main())
