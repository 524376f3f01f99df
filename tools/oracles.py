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


def name_tree_leaves(node):
    """(key bytes, value) of every Names pair below a pikepdf name-tree node, each node once, in tree order."""
    import pikepdf  # here: the scripts that use only the other helpers may run without it

    found, seen, stack = [], set(), [node]
    while stack:
        node = stack.pop()
        if not isinstance(node, pikepdf.Dictionary):
            continue
        names = node.get("/Names")
        if isinstance(names, pikepdf.Array):
            for i in range(0, len(names), 2):
                key = names[i]
                found.append((bytes(key) if isinstance(key, pikepdf.String) else b"",
                              names[i + 1] if i + 1 < len(names) else None))
        kids = node.get("/Kids")
        if isinstance(kids, pikepdf.Array):
            fresh = []
            for kid in kids:
                if kid.is_indirect and kid.objgen in seen:
                    continue
                if kid.is_indirect:
                    seen.add(kid.objgen)
                fresh.append(kid)
            stack.extend(reversed(fresh))
    return found


def canonical_leaf(obj):
    """The canonical form of a pikepdf value that holds no other (tests/data/objects/parser/dump_objects.py
    describes the form); None for containers and streams, which the callers walk their own way."""
    import pikepdf
    from decimal import Decimal

    if isinstance(obj, (pikepdf.Dictionary, pikepdf.Array, pikepdf.Stream)):
        return None
    if isinstance(obj, pikepdf.Name):
        return "/" + str(obj)[1:].encode("latin-1").hex()
    if isinstance(obj, pikepdf.String):
        return "(" + bytes(obj).hex() + ")"
    if isinstance(obj, bool):
        return "true" if obj else "false"
    if isinstance(obj, int):
        return str(obj)
    if isinstance(obj, (Decimal, float)):
        return "%.9g" % float(obj)
    if obj is None:
        return "null"
    raise TypeError(repr(obj))


def box_iou(a, b):
    """The intersection over union of two boxes (x0, y0, x1, y1); 0 when they do not overlap."""
    ix = min(a[2], b[2]) - max(a[0], b[0])
    iy = min(a[3], b[3]) - max(a[1], b[1])
    if ix <= 0 or iy <= 0:
        return 0.0
    inter = ix * iy
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0
