#!/usr/bin/python3
"""Prints every uncompressed object of a PDF as qpdf reads it: one line "num gen offset canonical".

Usage: dump_objects.py file.pdf [password]
An encrypted file first gets the line "encrypt num gen" naming its encryption dictionary.
Offsets come from qpdf --show-xref. Values are read with pikepdf (on qpdf); qpdf --json tells which values
inside containers are indirect references, which pikepdf resolves silently. The canonical form, which the
C++ test builds the same way: null, true, false; integers in decimal; reals with "%.9g"; strings as (hex);
names as /hex of their bytes; arrays [a b]; dictionaries <</key value ...>> with keys sorted by their bytes;
references inside containers as "R num gen"; streams as stream<<dict>> followed by the length and CRC-32 of
their raw (undecoded but decrypted) data.
"""
import json
import os
import re
import subprocess
import sys
import zlib

import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools"))
from oracles import canonical_leaf  # noqa: E402

REF = re.compile(r"^(\d+) (\d+) R$")


def canon(obj, node, top=False):
    m = REF.match(node) if isinstance(node, str) and not top else None
    if m:
        return "R %s %s" % m.groups()
    if isinstance(obj, pikepdf.Stream):
        raw = obj.read_raw_bytes()
        return "stream%s %d %08x" % (canon_dict(obj.stream_dict, node["stream"]["dict"]), len(raw), zlib.crc32(raw))
    if isinstance(obj, pikepdf.Dictionary):
        return canon_dict(obj, node)
    if isinstance(obj, pikepdf.Array):
        return "[" + " ".join(canon(x, n) for x, n in zip(obj, node)) + "]"
    return canonical_leaf(obj)


def canon_dict(d, node):
    if "value" in node and len(node) == 1:
        node = node["value"]
    items = sorted((k[1:].encode("latin-1"), canon(d.get(k), node[k])) for k in d.keys())
    return "<<" + " ".join("/%s %s" % (k.hex(), v) for k, v in items) + ">>"


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    pw = ["--password=" + password] if password else []
    xref = subprocess.run(["qpdf", *pw, "--show-xref", path], capture_output=True, text=True, check=True).stdout
    tree = json.loads(subprocess.run(["qpdf", *pw, "--json=2", "--json-key=qpdf", "--json-stream-data=none", path],
                                     capture_output=True, text=True, check=True).stdout)["qpdf"][1]
    pdf = pikepdf.open(path, password=password)
    # The encryption dictionary is stored unencrypted; the reader must know which object it is.
    encrypt = REF.match(tree.get("trailer", {}).get("value", {}).get("/Encrypt", ""))
    if encrypt:
        print("encrypt %s %s" % encrypt.groups())
    for line in xref.splitlines():
        m = re.match(r"(\d+)/(\d+): uncompressed; offset = (\d+)", line)
        if not m:
            continue
        num, gen, offset = map(int, m.groups())
        node = tree["obj:%d %d R" % (num, gen)]
        node = node["value"] if "value" in node else node
        print(num, gen, offset, canon(pdf.get_object((num, gen)), node, top=True))


main()
