#!/usr/bin/python3
# Builds the embedded-file fixtures of this folder and records what the independent tools read of them:
#   embedded-fitz.pdf     attachments added with PyMuPDF's embfile_add (Flate-compressed, one with a UTF-16 name)
#   embedded-pikepdf.pdf  attachments added with pikepdf (MIME type, dates, MD5 checksum, an empty file)
#   embedded-files.txt    one line per attachment, tab-separated "key value" fields:
#     file     the fixture
#     path     where its file entry lies, found by walking the EmbeddedFiles name tree with pikepdf: keys
#              and array indices from the catalog, separated by '/'
#     name, desc, size   PyMuPDF's embfile_info (ufilename, description, Params Size)
#     created, modified, checksum, mime   pikepdf's view of the stream's Params and Subtype, bytes in hexadecimal
#     data     PyMuPDF's embfile_get, in hexadecimal
#   "-" stands for an absent value.
# Run from this folder with the system Python: /usr/bin/python3 make_embedded_files.py
import os
import sys

import fitz
import pikepdf
from pikepdf import AttachedFileSpec

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from oracles import utf8_name  # noqa: E402


def fitz_fixture(path):
    doc = fitz.open()
    doc.new_page()
    doc.embfile_add("notes", b"hello world\n", filename="notes.txt", ufilename="notes.txt", desc="some notes")
    doc.embfile_add("blob", bytes(range(256)) * 40, filename="blob.bin", desc="binary")
    doc.embfile_add("resume", "Lebenslauf \u00e4\u00f6\u00fc\n".encode("utf-8"), filename="resume.txt",
                    ufilename="r\u00e9sum\u00e9 \u2013 2024.txt", desc="d\u00e9j\u00e0 vu")
    doc.save(path, deflate=True, garbage=1)


def pikepdf_fixture(path):
    pdf = pikepdf.new()
    pdf.add_blank_page()
    pdf.attachments["pk"] = AttachedFileSpec(pdf, b"pikepdf data", description="from pikepdf", filename="pk.txt",
                                             mime_type="text/plain", creation_date="D:20240102030405Z",
                                             mod_date="D:20240607080910+01'00'")
    pdf.attachments["empty"] = AttachedFileSpec(pdf, b"", filename="empty.dat")
    pdf.save(path, static_id=True)


def file_spec_paths(pdf):
    """(name, path) of every leaf of the EmbeddedFiles name tree, in tree order."""
    found = []

    def walk(node, path, depth=0):
        if "/Names" in node:
            names = node.Names
            for i in range(0, len(names) - 1, 2):
                found.append((str(names[i]), path + ["Names", str(i + 1)]))
        if "/Kids" in node and depth < 32:
            for k, kid in enumerate(node.Kids):
                walk(kid, path + ["Kids", str(k)], depth + 1)

    walk(pdf.Root.Names.EmbeddedFiles, ["Names", "EmbeddedFiles"])
    return found


def hexbytes(obj):
    return bytes(obj).hex() if obj is not None else "-"


def records(path):
    doc = fitz.open(path)
    pdf = pikepdf.open(path)
    for name, spec_path in file_spec_paths(pdf):
        node = pdf.Root
        for key in spec_path:
            node = node[int(key)] if key.isdigit() else node["/" + key]
        stream = node.EF.F
        params = stream.get("/Params", pikepdf.Dictionary())
        info = doc.embfile_info(name)
        subtype = stream.get("/Subtype")
        fields = [
            ("file", path),
            ("path", "/".join(spec_path)),
            ("name", utf8_name(info["ufilename"])),
            ("desc", info.get("desc", info.get("descender")) or "-"),
            ("size", str(info["size"])),
            ("created", hexbytes(params.get("/CreationDate"))),
            ("modified", hexbytes(params.get("/ModDate"))),
            ("checksum", hexbytes(params.get("/CheckSum"))),
            ("mime", str(subtype)[1:] if subtype is not None else "-"),
            ("data", doc.embfile_get(name).hex() or "-"),
        ]
        yield "\t".join("%s %s" % kv for kv in fields)


def main():
    fitz_fixture("embedded-fitz.pdf")
    pikepdf_fixture("embedded-pikepdf.pdf")
    with open("embedded-files.txt", "w") as out:
        for fixture in ("embedded-fitz.pdf", "embedded-pikepdf.pdf"):
            for line in records(fixture):
                out.write(line + "\n")


if __name__ == "__main__":
    main()
