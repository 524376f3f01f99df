#!/usr/bin/python3
"""What PyMuPDF and pikepdf read of the attachments of each file given; the document tests run it on files the
library saved. Per file a line "#" and the path, then one tab-separated line per attachment:
    fitz     NAME DATA   in embfile_names() order, the bytes from embfile_get()
    pikepdf  NAME DATA   in the order of a walk of the EmbeddedFiles name tree, the bytes of /EF /F
NAME is the name as text, in UTF-8, DATA the bytes; both in hexadecimal ("-" when empty).

    /usr/bin/python3 saved_attachments.py [--password PW] FILE.pdf ...    (a password opens the next file)
"""
import os
import sys

import fitz
import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from oracles import name_tree_leaves, utf8_name  # noqa: E402


def hexbytes(data):
    return data.hex() if data else "-"


def fitz_lines(path, password):
    with fitz.open(path) as doc:
        if password is not None:
            doc.authenticate(password)
        return ["fitz\t%s\t%s" % (hexbytes(utf8_name(name).encode("utf-8")), hexbytes(doc.embfile_get(i)))
                for i, name in enumerate(doc.embfile_names())]


def pikepdf_lines(path, password):
    with pikepdf.open(path, password=password or "") as pdf:
        names = pdf.Root.get("/Names")
        tree = names.get("/EmbeddedFiles") if isinstance(names, pikepdf.Dictionary) else None
        lines = []
        for key, spec in name_tree_leaves(tree) if tree is not None else []:
            data = b""
            ef = spec.get("/EF") if isinstance(spec, pikepdf.Dictionary) else None
            if isinstance(ef, pikepdf.Dictionary) and isinstance(ef.get("/F"), pikepdf.Stream):
                data = ef.F.read_bytes()
            lines.append("pikepdf\t%s\t%s" % (hexbytes(str(pikepdf.String(key)).encode("utf-8")), hexbytes(data)))
        return lines


def main():
    args = sys.argv[1:]
    password = None
    while args:
        if args[0] == "--password" and len(args) > 1:
            password, args = args[1], args[2:]
            continue
        path, args = args[0], args[1:]
        print("#\t" + path)
        for line in fitz_lines(path, password) + pikepdf_lines(path, password):
            print(line)
        password = None


if __name__ == "__main__":
    main()
