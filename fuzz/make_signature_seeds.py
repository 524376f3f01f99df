#!/usr/bin/python3
"""Writes the seeds of the signature fuzz target into fuzz/corpus/signature: signature dictionary entries, a NUL
byte, then Contents. Three real CMS signatures (detached, CAdES, adbe.pkcs7.sha1) from the signed documents that
tests/data/forms/make-signed-documents.py makes, and DER prefixes whose lengths are odd on purpose.

    fuzz/make_signature_seeds.py SIGNED-DOCUMENTS-FOLDER
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "signature")
os.makedirs(OUT, exist_ok=True)
docs = sys.argv[1]


def seed(name, entries, contents):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(entries + b"\0" + contents)


def der(name):
    return open(os.path.join(docs, name), "rb").read()


seed("detached", b"/SubFilter /adbe.pkcs7.detached /ByteRange [0 100 300 50] /M (D:20261227101500+01'00')",
     der("cms-detached.der") + bytes(64))
seed("cades", b"/SubFilter /ETSI.CAdES.detached /ByteRange [0 10 20 30] /Reason <FEFF0041>", der("cms-cades.der"))
seed("sha1", b"/SubFilter /adbe.pkcs7.sha1 /ByteRange [0 1 2 9999999999]", der("cms-sha1.der"))
seed("eight-length-bytes", b"/SubFilter /adbe.pkcs7.detached /ByteRange [0 1 2 3]",
     b"\x30\x88\xff\xff\xff\xff\xff\xff\xff\xf0" + b"A" * 200)
seed("indefinite", b"/SubFilter /adbe.pkcs7.detached /ByteRange [0 1 2 3 4 5]",
     b"\x30\x80\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02" + b"\x00" * 160)
seed("pgp", b"/SubFilter /g10c.pgp.signature.detached /ByteRange [0 -1 2 3]", b"\x89\x01" * 100)
