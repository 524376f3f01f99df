#!/usr/bin/python3
"""Writes one-page PDFs of the mesh figures in two Debian manuals, for comparing our rendering of their meshes
with mutool's: the type 4 triangle mesh of octave.pdf (page 426, form /Im1 inside /Im8) and the type 7
tensor-patch meshes of asymptote.pdf (page 157, form /Im63). Each page is the innermost form's content and
resources over its BBox, with the text objects left out, so that only the figure's paths and shadings remain.

Run: extract_manual_meshes.py OUTPUT_DIR  (writes octave-mesh.pdf and asymptote-mesh.pdf there; exit status 2
when a manual is not installed).
"""
import re
import sys

import pikepdf

MANUALS = [
    ("/usr/share/doc/octave/octave.pdf", 426, ["/Im8", "/Im1"], "octave-mesh.pdf"),
    ("/usr/share/doc/asymptote/asymptote.pdf", 157, ["/Im63"], "asymptote-mesh.pdf"),
]


def innermost_form(page, names):
    form = None
    resources = page.Resources
    for name in names:
        form = resources.XObject[name]
        resources = form.Resources
    return form


def main():
    out_dir = sys.argv[1]
    for path, page_number, names, out_name in MANUALS:
        try:
            src = pikepdf.open(path)
        except FileNotFoundError:
            sys.exit(2)
        form = innermost_form(src.pages[page_number - 1], names)
        content = form.read_bytes()
        content = re.sub(rb"\bBT\b.*?\bET\b", b"", content, flags=re.S)
        dest = pikepdf.new()
        resources = dest.copy_foreign(src.make_indirect(form.Resources))
        page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=list(form.BBox), Resources=resources)
        page.Contents = dest.make_stream(content)
        dest.pages.append(pikepdf.Page(page))
        dest.save(out_dir + "/" + out_name, static_id=True)


if __name__ == "__main__":
    main()
