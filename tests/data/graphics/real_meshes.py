#!/usr/bin/python3
"""Summaries of the mesh shadings (ShadingTypes 4 to 7) of real files: the Debian documentation PDFs, whose
meshes come from independent producers (a free-form triangle mesh of 32-bit coordinates in the Octave manual,
tensor-product patch meshes in the Asymptote manual).

pikepdf finds the shadings and decodes their streams; mesh_streams.py decodes the meshes. MeshStreamsTest parses
the same objects of the installed files with the library and compares counts and the values listed here.

    python3 tests/data/graphics/real_meshes.py > tests/data/graphics/real_meshes.txt

Output format:
    mesh SOURCE NUM GEN TYPE COUNT      (COUNT vertices or patches; SOURCE below /usr/share/doc)
    triangles N                         (types 4 and 5)
    vertex I X Y : C1 .. Cn
    patch I                             (types 6 and 7, then:)
    point I J X Y
    color A B : V1 .. Vn
    end
"""

import os
import sys

import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mesh_streams  # noqa: E402

SOURCES = ["octave/octave.pdf", "asymptote/asymptote.pdf"]


def header_of(obj):
    kind = int(obj.ShadingType)
    return mesh_streams.Header(kind, int(obj.BitsPerCoordinate), int(obj.BitsPerComponent),
                               int(obj.get("/BitsPerFlag", 0)), [float(v) for v in obj.Decode],
                               "/Function" in obj, int(obj.get("/VerticesPerRow", 0)))


def summarize(source, obj):
    h = header_of(obj)
    data = obj.read_bytes()
    num, gen = obj.objgen
    if h.kind in (4, 5):
        vertices = mesh_streams.decode_vertices(h, data)
        print("mesh %s %d %d %d %d" % (source, num, gen, h.kind, len(vertices)))
        print("triangles %d" % len(mesh_streams.triangles_of(h, vertices)))
        for i in sorted({0, 1, len(vertices) - 1}):
            _, x, y, comps = vertices[i]
            print("vertex %d %r %r : %s" % (i, x, y, " ".join(str(c) for c in comps)))
    else:
        patches = mesh_streams.decode_patches(h, data)
        print("mesh %s %d %d %d %d" % (source, num, gen, h.kind, len(patches)))
        for i in sorted({0, len(patches) - 1}):
            p = patches[i]
            print("patch %d" % i)
            for r, c in [(0, 0), (0, 3), (3, 3), (3, 0), (1, 2)]:
                print("point %d %d %r %r" % (r, c, p["x"][r][c], p["y"][r][c]))
            for a in range(2):
                for b in range(2):
                    print("color %d %d : %s" % (a, b, " ".join(repr(v) for v in p["color"][a][b])))
    print("end")


def main():
    print("# Made by tests/data/graphics/real_meshes.py; do not edit.")
    for source in SOURCES:
        pdf = pikepdf.open(os.path.join("/usr/share/doc", source))
        for obj in pdf.objects:
            if isinstance(obj, pikepdf.Stream) and int(obj.get("/ShadingType", 0)) >= 4:
                summarize(source, obj)


if __name__ == "__main__":
    main()
