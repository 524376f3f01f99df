#!/bin/sh
# Makes the encrypted test files; for each, <name>.expected with every string and stream as pikepdf (on qpdf)
# decrypts them (dump_decrypted.py); and cases.txt, which holds for each file the raw encryption dictionary
# entries and first ID string (read with pikepdf) and the file key that qpdf reports for its user and owner
# passwords (qpdf --show-encryption-key). Run from this directory with qpdf, mutool and /usr/bin/python3
# (pikepdf) installed.
#
# The encrypted files carry random IVs and keys, and other tests pin what they hold (the parser's fixtures
# under ../parser), so `make_fixtures.sh --cases-only` redoes cases.txt and the .expected files from the files
# as they are, without encrypting anew.
set -eu
cd "$(dirname "$0")"
PY=/usr/bin/python3
CASES_ONLY=${1:-}

# The plain source: an uncompressed content stream, a binary stream, strings in a page and the Info
# dictionary, and an XML metadata stream (left in clear by --cleartext-metadata).
[ "$CASES_ONLY" = --cases-only ] || $PY - <<'PYEOF'
import zlib
objs = []
content = b"BT /F1 12 Tf 72 720 Td (Hello, encrypted world) Tj ET\n"
binary = bytes(range(256)) * 3 + b"tail"
meta = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/><?xpacket end="w"?>'
objs.append(b"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>")
objs.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /B 5 0 R >> >> /PieceInfo << /X << /LastModified (D:20240101000000Z) /Data [(abc) <00ff10> (a string of more than sixteen bytes)] >> >> >>")
objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
objs.append(b"<< /Length %d >>\nstream\n" % len(binary) + binary + b"\nendstream")
objs.append(b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(meta) + meta + b"\nendstream")
objs.append(b"<< /Title (Crypt fixture) /Producer (make_fixtures.sh) >>")
out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for i, o in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open("plain.pdf", "wb").write(out)
PYEOF

LONG40=abcdefghijklmnopqrstuvwxyz0123456789ABCD
LONG127=$(printf "p%.0s" $(seq 1 127))
Q="qpdf --allow-weak-crypto --static-id"

# name | user password | owner password | command (IN and OUT replaced)
cat > cases.list <<LIST
rc4-40|user|owner|$Q --encrypt user owner 40 --print=n -- IN OUT
rc4-128|user|owner|$Q --encrypt user owner 128 --use-aes=n -- IN OUT
rc4-128-v4|user|owner|$Q --encrypt user owner 128 --use-aes=n --force-V4 -- IN OUT
rc4-128-empty||owner|$Q --encrypt "" owner 128 --use-aes=n -- IN OUT
rc4-128-long|$LONG40|owner|$Q --encrypt $LONG40 owner 128 --use-aes=n -- IN OUT
aes-128|user|owner|$Q --encrypt user owner 128 --use-aes=y -- IN OUT
aes-128-clear|user|owner|$Q --encrypt user owner 128 --use-aes=y --cleartext-metadata -- IN OUT
aes-256-r5|user|owner|$Q --encrypt user owner 256 --force-R5 -- IN OUT
aes-256-r6|user|owner|$Q --encrypt user owner 256 -- IN OUT
aes-256-r6-empty||owner|$Q --encrypt "" owner 256 -- IN OUT
aes-256-r6-clear|user|owner|$Q --encrypt user owner 256 --cleartext-metadata -- IN OUT
aes-256-r6-long|$LONG127|owner|$Q --encrypt $LONG127 owner 256 -- IN OUT
mutool-rc4-40|user|owner|mutool clean -E rc4-40 -U user -O owner IN OUT
mutool-rc4-128|user|owner|mutool clean -E rc4-128 -U user -O owner IN OUT
mutool-aes-128|user|owner|mutool clean -E aes-128 -U user -O owner IN OUT
mutool-aes-256|user|owner|mutool clean -E aes-256 -U user -O owner IN OUT
LIST

: > cases.txt
while IFS='|' read -r name user owner cmd; do
    [ "$CASES_ONLY" = --cases-only ] || eval "$(echo "$cmd" | sed "s/ IN / plain.pdf /; s/ OUT\$/ $name.pdf/")"
    ukey=$(qpdf --show-encryption-key --password="$user" --show-encryption "$name.pdf" | sed -n 's/^Encryption key = //p')
    ./dump_decrypted.py "$name.pdf" "$owner" > "$name.expected"
    okey=$(qpdf --show-encryption-key --password="$owner" --show-encryption "$name.pdf" | sed -n 's/^Encryption key = //p')
    $PY - "$name" "$user" "$owner" "$ukey" "$okey" >> cases.txt <<'PYEOF'
import sys, pikepdf
name, user, owner, ukey, okey = sys.argv[1:]
pdf = pikepdf.open(name + ".pdf", password=owner)
enc = pdf.trailer.Encrypt
def hexs(key):
    v = enc.get(key)
    return bytes(v).hex() if v is not None else "-"
def val(key):
    v = enc.get(key)
    return str(v) if v is not None else "-"
cfm, cflen = "-", "-"
stmf = str(enc.get("/StmF", "-"))
strf = str(enc.get("/StrF", "-"))
cf = enc.get("/CF")
if cf is not None and stmf in cf:
    cfm = str(cf[stmf].get("/CFM", "-"))
    cflen = str(cf[stmf].get("/Length", "-"))
print("name", name)
print("file", name + ".pdf")
print("user", user.encode().hex())
print("owner", owner.encode().hex())
for k in ("/V", "/R", "/Length", "/P"):
    print(k[1:], val(k))
print("EncryptMetadata", str(bool(enc.get("/EncryptMetadata", True))).lower())
print("StmF", stmf)
print("StrF", strf)
print("CFM", cfm)
print("CFLength", cflen)
for k in ("/O", "/U", "/OE", "/UE", "/Perms"):
    print(k[1:], hexs(k))
print("ID", bytes(pdf.trailer.ID[0]).hex())
print("userKey", ukey)
print("ownerKey", okey)
print()
PYEOF
done < cases.list
rm -f cases.list
