#!/usr/bin/python3
"""Prints every string and stream of an encrypted PDF as pikepdf (on qpdf) decrypts them, one line each:
   <num> <gen> <path> string|stream <hex>
Paths name dictionary keys (sorted) and array indexes from the top of the object; stream data are the stored
bytes after decryption, before any filter. Usage: dump_decrypted.py file.pdf password"""
import sys
import pikepdf


def is_ref(item):
    return isinstance(item, pikepdf.Object) and item.is_indirect


def walk(obj, path, out, num, gen):
    if isinstance(obj, pikepdf.String):
        out.append(f"{num} {gen} {path or '.'} string {bytes(obj).hex()}")
    elif isinstance(obj, pikepdf.Array):
        for i, item in enumerate(obj):
            if not is_ref(item):
                walk(item, f"{path}/{i}", out, num, gen)
    elif isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
        for key in sorted(obj.keys()):
            item = obj.get(key)
            if not is_ref(item):
                walk(item, f"{path}{key}", out, num, gen)
        if isinstance(obj, pikepdf.Stream):
            out.append(f"{num} {gen} {path or '.'} stream {obj.read_raw_bytes().hex()}")


pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])
out = []
for obj in pdf.objects:
    if obj.is_indirect and obj.objgen != (0, 0):
        num, gen = obj.objgen
        walk(obj, "", out, num, gen)
print("\n".join(out))
