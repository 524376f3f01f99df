# Helpers shared by the scripts that compare the library with PyMuPDF and pikepdf (tools/compare-*.py and the
# fixture scripts under tests/data).
import glob
import os


def documentation_pdfs():
    """Every Debian documentation PDF installed, each file once (the reference manual has several names)."""
    paths = glob.glob("/usr/share/doc/**/*.pdf", recursive=True)
    paths.append("/usr/share/debian-reference/debian-reference.en.pdf")
    seen = {}
    for p in sorted(paths):
        if os.path.exists(p):
            seen.setdefault(os.path.realpath(p), p)
    return sorted(seen.values())


def utf8_name(text):
    """PyMuPDF 1.21's embedded-file functions hand names over as their UTF-8 bytes read as Latin-1; undo that."""
    try:
        return text.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return text
