#!/usr/bin/python3
"""Makes the signed documents of the signature validation tests.

    make-signed-documents.py FIXTURES OUT

FIXTURES is the folder of make-signing-fixtures.sh (root, signers, databases). Every document starts from
fields.pdf, made with pikepdf: one page with two signature fields, "Visible" (a widget of 200 x 50) and
"Invisible" (a widget of zero size). The signatures come from two independent producers:

    mutool-one.pdf          Visible signed by `mutool sign` with a PKCS#12 exported from db-plain by pk12util
    mutool-two.pdf          that file with Invisible signed in a later revision
    cms-<kind>.pdf          Visible signed by `openssl cms -sign` over the two byte ranges, kinds:
        detached            adbe.pkcs7.detached, SHA-256
        cades               ETSI.CAdES.detached, SHA-256 (openssl's -cades)
        sha1                adbe.pkcs7.sha1: -nodetach over the SHA-1 digest of the ranges
        sha224 sha384 sha512 md5   adbe.pkcs7.detached with that digest
        cades-othercert     -cades -nocerts -certfile: the signing-certificate-v2 names the signer's
                            certificate, the message carries another one of the same key, issuer and serial
        expired             adbe.pkcs7.detached by a signer whose certificate certutil -S made with a validity
                            warped into the past (in db-expired, beside its root, made the same way)
    cms-flipped.pdf         cms-detached.pdf with one byte of the first range changed
    cms-pastend.pdf         cms-detached.pdf with the last ByteRange length raised past the file's end, same width
    cms-widegap.pdf         the gap between the ranges widened over the object after the signature dictionary,
                            signed honestly over what the ranges hold

Beside each signed document, <name>.der holds its signature and <name>.content the bytes it signs (for
mutool's, one pair per field: <name>-<field index>), and for cms-<kind>.pdf, cms-<kind>.txt holds what the script wrote into the dictionary: the reason and the
M date. db-expired/ is an NSS database holding the root and the expired signer; db-noroot/ one holding only the
rsa2048 signer without its root.
"""

import hashlib
import os
import re
import subprocess
import sys

import pikepdf

FIX = sys.argv[1]
OUT = sys.argv[2]
os.makedirs(OUT, exist_ok=True)


def run(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def fix(name):
    return os.path.join(FIX, name)


def out(name):
    return os.path.join(OUT, name)


def make_fields():
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(300, 300))
    page = pdf.pages[0]
    fields = pikepdf.Array()
    annots = pikepdf.Array()
    for name, rect in (("Visible", [50, 200, 250, 250]), ("Invisible", [0, 0, 0, 0])):
        field = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Sig,
            T=pikepdf.String(name), Rect=rect, F=4, P=page.obj))
        fields.append(field)
        annots.append(field)
    page.obj.Annots = annots
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=fields, SigFlags=3))
    pdf.save(out("fields.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.disable)


def mutool_signatures():
    # A database of the signer alone: an export from one that holds the root would put the root first in the
    # PKCS#12, and mutool signs with the first certificate it finds.
    db = out("db-export")
    os.makedirs(db, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + db, "--empty-password")
    run("pk12util", "-i", fix("rsa2048.p12"), "-d", "sql:" + db, "-w", fix("p12pass.txt"), "-K", "")
    db = "sql:" + db
    run("pk12util", "-o", out("rsa2048-export.p12"), "-n", "rsa2048", "-d", db, "-W", "export-pass", "-K", "")
    with pikepdf.open(out("fields.pdf")) as pdf:
        nums = [f.objgen[0] for f in pdf.Root.AcroForm.Fields]
    run("mutool", "sign", "-s", out("rsa2048-export.p12"), "-P", "export-pass", "-o", out("mutool-one.pdf"),
        out("fields.pdf"), str(nums[0]))
    run("mutool", "sign", "-s", out("rsa2048-export.p12"), "-P", "export-pass", "-o", out("mutool-two.pdf"),
        out("mutool-one.pdf"), str(nums[1]))
    for name in ("mutool-one", "mutool-two"):
        data = open(out(name + ".pdf"), "rb").read()
        with pikepdf.open(out(name + ".pdf")) as pdf:
            for i, field in enumerate(pdf.Root.AcroForm.Fields):
                if "/V" not in field:
                    continue
                r = [int(x) for x in field.V.ByteRange]
                open(out("%s-%d.content" % (name, i)), "wb").write(data[r[0]:r[0] + r[1]] + data[r[2]:r[2] + r[3]])
                open(out("%s-%d.der" % (name, i)), "wb").write(bytes(field.V.Contents))


RESERVED = 12000  # bytes of Contents, room for any of the signatures here
PLACEHOLDER = 9999999999  # ByteRange values wide enough for the real ones, patched in place as signers do


def prepare(sub_filter, reason, date, widen_gap=False):
    """fields.pdf with a signature dictionary on Visible, as bytes, the offset of Contents and the ranges."""
    with pikepdf.open(out("fields.pdf")) as pdf:
        sig = pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"), SubFilter=pikepdf.Name("/" + sub_filter),
            Reason=pikepdf.String(reason), Location=pikepdf.String("Testing room"), M=pikepdf.String(date),
            Contents=pikepdf.String(bytes(RESERVED)), ByteRange=[0, PLACEHOLDER, PLACEHOLDER, PLACEHOLDER]))
        pdf.Root.AcroForm.Fields[0].V = sig
        pdf.save(out("tmp.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.disable, compress_streams=False,
                 static_id=True)
    data = bytearray(open(out("tmp.pdf"), "rb").read())
    placeholder = b"<" + b"00" * RESERVED + b">"
    start = data.index(placeholder)
    end = start + len(placeholder)
    gap_end = end
    if widen_gap:
        # Over the rest of the signature dictionary and the whole object after it.
        gap_end = data.index(b"endobj", data.index(b"endobj", end) + 6) + len(b"endobj")
    ranges = [0, start, gap_end, len(data) - gap_end]
    match = re.search(rb"\[ *0 +%d +%d +%d *\]" % (PLACEHOLDER, PLACEHOLDER, PLACEHOLDER), data)
    text = ("[%d %d %d %d" % tuple(ranges)).encode()
    width = match.end() - match.start()
    data[match.start():match.end()] = text.ljust(width - 1) + b"]"
    return data, start, ranges


def signed_bytes(data, ranges):
    return bytes(data[ranges[0]:ranges[0] + ranges[1]]) + bytes(data[ranges[2]:ranges[2] + ranges[3]])


def cms_sign(name, sub_filter, options, signer="rsa2048", content=None, widen_gap=False):
    reason = "Approved as " + name
    date = "D:20261227101500+01'00'"
    data, start, ranges = prepare(sub_filter, reason, date, widen_gap)
    payload = signed_bytes(data, ranges)
    if content == "sha1":
        payload = hashlib.sha1(payload).digest()
    open(out("cms-%s.content" % name), "wb").write(payload)
    signer_pem = signer if os.path.isabs(signer) else fix(signer + ".pem")
    signer_key = signer_pem[:-4] + ".key"
    run("openssl", "cms", "-sign", "-binary", "-in", out("cms-%s.content" % name), "-signer", signer_pem, "-inkey",
        signer_key, "-outform", "DER", "-out", out("sig.der"), *options)
    sig = open(out("sig.der"), "rb").read()
    assert len(sig) <= RESERVED, name
    hexed = sig.hex().encode()
    data[start + 1:start + 1 + len(hexed)] = hexed
    open(out("cms-%s.pdf" % name), "wb").write(data)
    open(out("cms-%s.der" % name), "wb").write(sig)
    with open(out("cms-%s.txt" % name), "w") as f:
        f.write("reason=%s\nM=%s\nsubfilter=%s\n" % (reason, date, sub_filter))
    return data, ranges


def other_certificate_pair():
    """A signer outside every database with two certificates of one key, issuer and serial."""
    ext = fix("signer.ext")
    key = out("twin.key")
    run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key)
    run("openssl", "req", "-new", "-key", key, "-out", out("twin.csr"), "-subj", "/O=Corvane Tests/CN=Corvane Twin")
    for name, days in (("twin.pem", "3650"), ("twin-other.pem", "3000")):
        run("openssl", "x509", "-req", "-in", out("twin.csr"), "-CA", fix("root.pem"), "-CAkey", fix("root.key"),
            "-set_serial", "4242", "-days", days, "-sha256", "-extfile", ext, "-out", out(name))


def expired_signer():
    """db-expired: a root and a signer, both made by certutil -S with their validity warped into the past: the
    root from three years back for ten years, the signer from two years back for one."""
    db = out("db-expired")
    os.makedirs(db, exist_ok=True)
    with open(out("noise.bin"), "wb") as f:
        f.write(os.urandom(64))
    run("certutil", "-N", "-d", "sql:" + db, "--empty-password")
    # -2 asks whether it is a CA, its path length and whether the extension is critical.
    subprocess.run(["certutil", "-S", "-d", "sql:" + db, "-n", "oldroot", "-s", "CN=Corvane Old Root,O=Corvane Tests",
                    "-x", "-t", "C,C,C", "-k", "rsa", "-g", "2048", "-Z", "SHA256", "-m", "7000", "-w", "-36", "-v",
                    "120", "-2", "--keyUsage", "certSigning,crlSigning", "-z", out("noise.bin")],
                   input=b"y\n-1\ny\n", check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("certutil", "-S", "-d", "sql:" + db, "-n", "expired", "-s", "CN=Corvane Expired Signer,O=Corvane Tests",
        "-c", "oldroot", "-t", ",,", "-k", "rsa", "-g", "2048", "-Z", "SHA256", "-m", "7001", "-w", "-24", "-v", "12",
        "--keyUsage", "digitalSignature,nonRepudiation", "--extKeyUsage", "emailProtection", "-z", out("noise.bin"))
    run("pk12util", "-o", out("expired.p12"), "-n", "expired", "-d", "sql:" + db, "-W", "x", "-K", "")
    run("openssl", "pkcs12", "-in", out("expired.p12"), "-passin", "pass:x", "-nokeys", "-clcerts", "-out",
        out("expired.pem"))
    run("openssl", "pkcs12", "-in", out("expired.p12"), "-passin", "pass:x", "-nocerts", "-nodes", "-out",
        out("expired.key"))


def noroot_database():
    db = out("db-noroot")
    os.makedirs(db, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + db, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + db, "-n", "rsa2048", "-t", ",,", "-i", fix("rsa2048.pem"))


make_fields()
mutool_signatures()
detached, ranges = cms_sign("detached", "adbe.pkcs7.detached", ["-md", "sha256"])
cms_sign("cades", "ETSI.CAdES.detached", ["-md", "sha256", "-cades"])
cms_sign("sha1", "adbe.pkcs7.sha1", ["-md", "sha256", "-nodetach"], content="sha1")
for md in ("sha224", "sha384", "sha512", "md5"):
    cms_sign(md, "adbe.pkcs7.detached", ["-md", md])
other_certificate_pair()
cms_sign("cades-othercert", "ETSI.CAdES.detached",
         ["-md", "sha256", "-cades", "-nocerts", "-certfile", out("twin-other.pem")], signer=out("twin.pem"))
expired_signer()
cms_sign("expired", "adbe.pkcs7.detached", ["-md", "sha256"], signer=out("expired.pem"))
cms_sign("widegap", "adbe.pkcs7.detached", ["-md", "sha256"], widen_gap=True)
noroot_database()

flipped = bytearray(detached)
flipped[10] ^= 0x01  # a byte of the binary comment after the header: the file still reads, the digest changes
open(out("cms-flipped.pdf"), "wb").write(flipped)

pastend = bytearray(detached)
old = b"%d %d %d %d" % tuple(ranges)
new = b"%d %d %d %d" % (ranges[0], ranges[1], ranges[2], ranges[3] + 1)
assert len(old) == len(new)
at = pastend.index(b"[" + old)
pastend[at + 1:at + 1 + len(new)] = new
open(out("cms-pastend.pdf"), "wb").write(pastend)
for tmp in ("tmp.pdf", "sig.der", "noise.bin"):
    os.remove(out(tmp))
