#!/usr/bin/python3
"""Mesh shading streams (ShadingTypes 4 to 7) packed bit by bit, with what they decode to, written apart from
the library's code.

Each mesh is given as the raw field values of its vertices or patches; this script packs them into a stream
(most significant bit first, every vertex and patch starting at a byte boundary), decodes the same values into
coordinates and colours as the PDF format defines them, places the shared edges of patches and computes the
interior points of Coons patches. MeshStreamsTest parses the streams with the library and compares. The same
streams, as single objects, are the mesh seeds of the shading fuzz target.

    python3 tests/data/graphics/mesh_streams.py

writes tests/data/graphics/mesh_streams.txt and fuzz/corpus/shading/mesh_*. Output format, one mesh after
another:
    mesh NAME
    object HEX                      (the shading stream, object 2 of a file)
    vertex X Y : C1 .. Cn           (types 4 and 5: components as 16.16 values, truncated)
    triangle A B C
    patch                           (types 6 and 7, then:)
    x X00 X01 .. X33                (the 16 control points, row by row)
    y Y00 Y01 .. Y33
    color A B : V1 .. Vn            (the corner (3A, 3B): 16.16 values, or the parameter unscaled)
    end

The module also holds a decoder of mesh streams for real_meshes.py.
"""

import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

# ---------------------------------------------------------------------------------------------------------------
# Bits


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.nbits = 0

    def put(self, value, bits):
        assert 0 <= value < (1 << bits), (value, bits)
        self.acc = (self.acc << bits) | value
        self.nbits += bits
        while self.nbits >= 8:
            self.nbits -= 8
            self.out.append((self.acc >> self.nbits) & 0xFF)
        self.acc &= (1 << self.nbits) - 1

    def align(self):
        if self.nbits:
            self.put(0, 8 - self.nbits)


class BitReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0  # in bits

    def take(self, bits):
        """The next value of `bits` bits, None past the end."""
        if self.pos + bits > 8 * len(self.data):
            return None
        value = 0
        for _ in range(bits):
            byte = self.data[self.pos // 8]
            value = (value << 1) | ((byte >> (7 - self.pos % 8)) & 1)
            self.pos += 1
        return value

    def align(self):
        self.pos = (self.pos + 7) // 8 * 8


# ---------------------------------------------------------------------------------------------------------------
# The format


class Header:
    def __init__(self, kind, coord_bits, comp_bits, flag_bits, decode, parameterized, per_row=0):
        self.kind = kind
        self.coord_bits = coord_bits
        self.comp_bits = comp_bits
        self.flag_bits = flag_bits
        self.decode = [float(v) for v in decode]
        self.ncomps = min((len(decode) - 4) // 2, 32)
        self.parameterized = parameterized
        self.per_row = per_row

    def coord(self, raw, axis):
        lo, hi = self.decode[2 * axis], self.decode[2 * axis + 1]
        return lo + raw * ((hi - lo) / (2**self.coord_bits - 1))

    def value(self, raw, i):
        lo, hi = self.decode[4 + 2 * i], self.decode[5 + 2 * i]
        return lo + raw * ((hi - lo) / (2**self.comp_bits - 1))


def comp(x):
    """A 16.16 colour component, truncated toward zero."""
    return int(math.trunc(x * 65536))


# Corner (row, column) points of a patch in the order a patch of its own lists them.
BOUNDARY = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3), (3, 3), (3, 2), (3, 1), (3, 0), (2, 0), (1, 0)]
INTERIOR = [(1, 1), (1, 2), (2, 2), (2, 1)]
CORNERS = [(0, 0), (0, 1), (1, 1), (1, 0)]

# The edge of the previous patch that becomes row 0, and the previous corners that become color[0][0], [0][1].
SHARED_EDGE = {
    1: ([(0, 3), (1, 3), (2, 3), (3, 3)], [(0, 1), (1, 1)]),
    2: ([(3, 3), (3, 2), (3, 1), (3, 0)], [(1, 1), (1, 0)]),
    3: ([(3, 0), (2, 0), (1, 0), (0, 0)], [(1, 0), (0, 0)]),
}


def coons_interior(p):
    """Interior control points of the tensor-product form of a Coons patch (one coordinate)."""
    p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) + 3 * (p[3][1] + p[1][3]) -
               p[3][3]) / 9
    p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) + 3 * (p[3][2] + p[1][0]) -
               p[3][0]) / 9
    p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) + 3 * (p[0][1] + p[2][3]) -
               p[0][3]) / 9
    p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) + 3 * (p[0][2] + p[2][0]) -
               p[0][0]) / 9


def decode_vertices(h, data):
    """[(flag, x, y, [components])] of a type 4 or 5 stream; an incomplete last vertex is dropped."""
    r = BitReader(data)
    vertices = []
    while True:
        flag = r.take(h.flag_bits) if h.kind == 4 else 0
        fields = [r.take(h.coord_bits), r.take(h.coord_bits)] + [r.take(h.comp_bits) for _ in range(h.ncomps)]
        if flag is None or None in fields:
            return vertices
        r.align()
        comps = [comp(h.value(raw, i)) for i, raw in enumerate(fields[2:])]
        vertices.append((flag, h.coord(fields[0], 0), h.coord(fields[1], 1), comps))


def triangles_of(h, vertices):
    if h.kind == 5:
        w = h.per_row
        rows = len(vertices) // w
        out = []
        for r in range(rows - 1):
            for c in range(w - 1):
                k = r * w + c
                out += [(k, k + 1, k + w), (k + 1, k + w, k + w + 1)]
        return out
    out = []
    start = 0  # vertices since the last flag 0 that began a triangle
    for v, (flag, _, _, _) in enumerate(vertices):
        if start < 2:
            start += 1
        elif start == 2:
            out.append((v - 2, v - 1, v))
            start = 3
        elif flag == 0:
            start = 1
        elif flag == 1:
            out.append((out[-1][1], out[-1][2], v))
        else:
            out.append((out[-1][0], out[-1][2], v))
    return out


def decode_patches(h, data):
    """Complete patches {x, y, color} of a type 6 or 7 stream."""
    r = BitReader(data)
    patches = []
    while True:
        flag = r.take(h.flag_bits)
        if flag is None:
            break
        shared = flag != 0
        points = BOUNDARY[4:] if shared else BOUNDARY
        if h.kind == 7:
            points = points + INTERIOR
        corners = CORNERS[2:] if shared else CORNERS
        raw_points = [(r.take(h.coord_bits), r.take(h.coord_bits)) for _ in points]
        raw_colors = [[r.take(h.comp_bits) for _ in range(h.ncomps)] for _ in corners]
        if any(None in p for p in raw_points) or any(None in c for c in raw_colors):
            break
        r.align()
        assert flag <= 3 and (patches or not shared), flag
        x = [[0.0] * 4 for _ in range(4)]
        y = [[0.0] * 4 for _ in range(4)]
        color = [[None, None], [None, None]]
        if shared:
            prev = patches[-1]
            edge, edge_colors = SHARED_EDGE[flag]
            for j, (i0, j0) in enumerate(edge):
                x[0][j], y[0][j] = prev["x"][i0][j0], prev["y"][i0][j0]
            for k, (a, b) in enumerate(edge_colors):
                color[0][k] = list(prev["color"][a][b])
        for (i, j), (rx, ry) in zip(points, raw_points):
            x[i][j], y[i][j] = h.coord(rx, 0), h.coord(ry, 1)
        for (a, b), raws in zip(corners, raw_colors):
            values = [h.value(raw, i) for i, raw in enumerate(raws)]
            color[a][b] = values if h.parameterized else [float(comp(v)) for v in values]
        patches.append({"x": x, "y": y, "color": color})
    if h.kind == 6:
        for p in patches:
            coons_interior(p["x"])
            coons_interior(p["y"])
    return patches


# ---------------------------------------------------------------------------------------------------------------
# Meshes to write


def num(x):
    return repr(float(x)) if float(x) != int(x) else str(int(x))


class Mesh:
    def __init__(self, name, header, entries):
        self.name = name
        self.h = header
        self.entries = entries
        self.w = BitWriter()

    def vertex(self, flag, rx, ry, raws):
        h = self.h
        if h.kind == 4:
            self.w.put(flag, h.flag_bits)
        self.w.put(rx, h.coord_bits)
        self.w.put(ry, h.coord_bits)
        for raw in raws:
            self.w.put(raw, h.comp_bits)
        self.w.align()

    def patch(self, flag, raw_points, raw_colors):
        h = self.h
        self.w.put(flag, h.flag_bits)
        for rx, ry in raw_points:
            self.w.put(rx, h.coord_bits)
            self.w.put(ry, h.coord_bits)
        for raws in raw_colors:
            for raw in raws:
                self.w.put(raw, h.comp_bits)
        self.w.align()

    def data(self):
        return bytes(self.w.out)

    def header_entries(self):
        h = self.h
        text = "/ShadingType %d /BitsPerCoordinate %d /BitsPerComponent %d " % (h.kind, h.coord_bits, h.comp_bits)
        text += "/BitsPerFlag %d " % h.flag_bits if h.kind != 5 else "/VerticesPerRow %d " % h.per_row
        text += "/Decode [%s] " % " ".join(num(v) for v in h.decode)
        return text + self.entries

    def object_bytes(self, data):
        return (b"<< " + self.header_entries().encode() + b" /Length %d >>\nstream\n" % len(data) + data +
                b"\nendstream")


GRAY_RAMP = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
RGB_RAMP = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def rand_raws(rng, bits, n):
    return [rng.randrange(1 << bits) for _ in range(n)]


def vertex_mesh(rng, name, header, entries, flags, count=None):
    mesh = Mesh(name, header, entries)
    for flag in (flags if count is None else [0] * count):
        mesh.vertex(flag, rng.randrange(1 << header.coord_bits), rng.randrange(1 << header.coord_bits),
                    rand_raws(rng, header.comp_bits, header.ncomps))
    return mesh


def patch_mesh(rng, name, header, entries, flags):
    mesh = Mesh(name, header, entries)
    for flag in flags:
        npoints = (12 if flag == 0 else 8) + (4 if header.kind == 7 else 0)
        points = [(rng.randrange(1 << header.coord_bits), rng.randrange(1 << header.coord_bits))
                  for _ in range(npoints)]
        colors = [rand_raws(rng, header.comp_bits, header.ncomps) for _ in range(4 if flag == 0 else 2)]
        mesh.patch(flag, points, colors)
    return mesh


def meshes():
    rng = random.Random(20261130)
    out = [
        vertex_mesh(rng, "freeform-rgb", Header(4, 16, 8, 8, [0, 100, 0, 100, 0, 1, 0, 1, 0, 1], False),
                    "/ColorSpace /DeviceRGB", [0, 0, 0, 1, 2, 0, 0, 0, 2]),
        # 21 bits a vertex: each vertex leaves 3 bits of its last byte unused.
        vertex_mesh(rng, "freeform-odd-widths", Header(4, 7, 5, 2, [-10, 10, 5, -5, 0, 1], False),
                    "/ColorSpace /DeviceGray", [0, 0, 0, 1, 1, 2, 3, 0, 1, 2, 0]),
        vertex_mesh(rng, "freeform-param-32bit", Header(4, 32, 16, 4, [-1000, 1000, -1000, 1000, 0, 1], True),
                    "/ColorSpace /DeviceRGB " + RGB_RAMP, [0, 0, 0, 2, 1, 2]),
        vertex_mesh(rng, "lattice-cmyk", Header(5, 24, 12, 0, [0, 612, 0, 792] + [0, 1] * 4, False, per_row=4),
                    "/ColorSpace /DeviceCMYK", None, count=14),
        vertex_mesh(rng, "lattice-one-bit", Header(5, 1, 1, 0, [0, 1, 0, 1, 0, 1], False, per_row=2),
                    "/ColorSpace /DeviceGray", None, count=6),
        patch_mesh(rng, "coons-rgb", Header(6, 16, 8, 8, [0, 500, 0, 500, 0, 1, 0, 1, 0, 1], False),
                   "/ColorSpace /DeviceRGB", [0, 1, 2, 3, 0, 3]),
        patch_mesh(rng, "coons-param-odd-widths", Header(6, 12, 10, 2, [-50, 50, -50, 50, 0, 1], True),
                   "/ColorSpace /DeviceGray " + GRAY_RAMP, [0, 2, 1]),
        patch_mesh(rng, "tensor-gray", Header(7, 24, 16, 8, [-16384, 16384, -16384, 16384, 0, 1], False),
                   "/ColorSpace /DeviceGray", [0, 1, 3, 2]),
        patch_mesh(rng, "tensor-rgb-widest", Header(7, 32, 31, 1, [0, 1, 0, 1, 0, 1, 0, 1, 0, 1], False),
                   "/ColorSpace /DeviceRGB", [0, 1, 1]),
    ]
    return out


def write_mesh(f, mesh, data):
    h = mesh.h
    f.write("mesh %s\n" % mesh.name)
    f.write("object %s\n" % mesh.object_bytes(data).hex())
    if h.kind in (4, 5):
        vertices = decode_vertices(h, data)
        for _, x, y, comps in vertices:
            f.write("vertex %r %r : %s\n" % (x, y, " ".join(str(c) for c in comps)))
        for t in triangles_of(h, vertices):
            f.write("triangle %d %d %d\n" % t)
    else:
        for p in decode_patches(h, data):
            f.write("patch\n")
            f.write("x %s\n" % " ".join(repr(v) for row in p["x"] for v in row))
            f.write("y %s\n" % " ".join(repr(v) for row in p["y"] for v in row))
            for a in range(2):
                for b in range(2):
                    f.write("color %d %d : %s\n" % (a, b, " ".join(repr(v) for v in p["color"][a][b])))
    f.write("end\n")


def main():
    corpus = os.path.join(ROOT, "fuzz", "corpus", "shading")
    with open(os.path.join(HERE, "mesh_streams.txt"), "w") as f:
        f.write("# Made by tests/data/graphics/mesh_streams.py; do not edit.\n")
        for mesh in meshes():
            data = mesh.data()
            write_mesh(f, mesh, data)
            with open(os.path.join(corpus, "mesh_" + mesh.name.replace("-", "_")), "wb") as seed:
                seed.write(mesh.object_bytes(data))
        # Streams that end inside a vertex or a patch keep the complete ones before it: the first patch of
        # coons-rgb takes 61 bytes and the second 39, the vertices of freeform-rgb 8 bytes each.
        for index, name, length in [(5, "coons-rgb-truncated", 120), (0, "freeform-rgb-truncated", 45)]:
            mesh = meshes()[index]
            mesh.name = name
            write_mesh(f, mesh, mesh.data()[:length])


if __name__ == "__main__":
    main()
