#!/usr/bin/python3
# Prints every object of a PDF file as pikepdf reads it, one line per object:
#   <num> <gen> <rendering>
# The rendering is the one the cross-reference tests build from their own fetches: dictionaries with
# sorted keys, strings in hex, references unresolved, streams as "stream" followed by their dictionary.
import sys

import pikepdf


def render(o, top=False):
    if o is None:
        return "null"
    if not top and isinstance(o, pikepdf.Object) and o.is_indirect:
        return "%d %d R" % o.objgen
    if isinstance(o, bool):
        return "true" if o else "false"
    if isinstance(o, int):
        return str(o)
    if isinstance(o, pikepdf.Name):
        return str(o)
    if isinstance(o, pikepdf.String):
        return "<" + bytes(o).hex() + ">"
    if isinstance(o, pikepdf.Array):
        return "[" + " ".join(render(x) for x in o) + "]"
    if isinstance(o, pikepdf.Stream):
        return "stream" + render_dict(o.stream_dict)
    if isinstance(o, pikepdf.Dictionary):
        return render_dict(o)
    try:
        return "%.6g" % float(o)
    except TypeError:
        return "?" + repr(o)


def render_dict(d):
    keys = sorted(d.keys())
    return "<<" + "".join(" %s %s" % (k, render(d.get(k))) for k in keys) + " >>"


def main():
    pdf = pikepdf.open(sys.argv[1])
    for obj in pdf.objects:
        if obj is None or not obj.is_indirect:
            continue
        num, gen = obj.objgen
        if isinstance(obj, pikepdf.Object) and obj._type_code == pikepdf.ObjectType.null:
            continue
        print(num, gen, render(obj, top=True))


if __name__ == "__main__":
    main()
