#!/usr/bin/python3
# Builds the linearized fixtures of this folder with qpdf and records what qpdf reads of their hint tables
# (qpdf --show-linearization) beside each as <name>.linearization.txt, the expected values of the hint-table
# tests. Also writes the seeds of the hint-table fuzz target and one seed of the document fuzz target.
# Run from this folder with the system Python after make_fixtures.py: /usr/bin/python3 make_linearized.py
import os
import shutil
import subprocess

import pikepdf


def shared_pages(path):
    # Ten pages; the first uses a font of its own, the others share a font, a form and (every other page) a
    # third font, so that the shared object hint table has groups after the first page's.
    pdf = pikepdf.new()

    def font(name):
        return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                    BaseFont=pikepdf.Name(name)))
    f1, f2, f3 = font("/Helvetica"), font("/Times-Roman"), font("/Courier")
    form = pdf.make_stream(b"0 0 m 100 100 l S", Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Form,
                           BBox=[0, 0, 100, 100])
    for i in range(10):
        if i == 0:
            res = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=f1))
            content = b"BT /F1 12 Tf 72 720 Td (first) Tj ET"
        else:
            fonts = pikepdf.Dictionary(F2=f2)
            if i % 2:
                fonts.F3 = f3
            res = pikepdf.Dictionary(Font=fonts, XObject=pikepdf.Dictionary(X=form))
            content = b"BT /F2 12 Tf 72 720 Td (page %d) Tj ET /X Do" % (i + 1)
        size = [0, 0, 612, 792] if i % 3 else [0, 0, 595, 842]
        pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=size, Resources=res,
                                                         Rotate=90 * (i % 4), Contents=pdf.make_stream(content))))
    pdf.save(path, static_id=True)


def linearize(src, dst, *extra):
    subprocess.run(["qpdf", "--linearize", "--static-id", *extra, src, dst], check=True)


def show_linearization(path, password=None):
    args = ["qpdf", "--show-linearization", path]
    if password:
        args.insert(1, "--password=" + password)
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    open(path[:-4] + ".linearization.txt", "w").write(out)


def fuzz_seeds(folder):
    # The hint-table fuzz target reads: pages, first page (bit 7: hints in two pieces), a change of S, and a
    # mask that it xors over the hint data it writes for that file.
    seeds = {
        "four-pages": b"\x04\x00\x00",
        "first-page-two": b"\x04\x02\x00",
        "split": b"\x06\x81\x00",
        "one-page": b"\x01\x00\x00",
        "sixteen-pages": b"\x10\x07\x00",
        "shared-offset-moved": b"\x05\x00\x03",
        "header-masked": b"\x04\x00\x00" + b"\x00" * 8 + b"\x00\x21",
        "counts-masked": b"\x08\x03\x00" + b"\x00" * 28 + b"\xff\xff\xff\xff",
    }
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        open(os.path.join(folder, name), "wb").write(data)


def main():
    shared_pages("/tmp/corvane-shared-pages.pdf")
    linearize("/tmp/corvane-shared-pages.pdf", "linearized-shared.pdf")
    linearize("/tmp/corvane-shared-pages.pdf", "linearized-objstm.pdf", "--object-streams=generate")
    linearize("/tmp/corvane-shared-pages.pdf", "linearized-aes256.pdf", "--static-aes-iv", "--encrypt", "user",
              "owner", "256", "--")
    linearize("pikepdf-inherited.pdf", "linearized-inherited.pdf")
    os.remove("/tmp/corvane-shared-pages.pdf")
    for name in ["qpdf-linearized.pdf", "linearized-shared.pdf", "linearized-objstm.pdf",
                 "linearized-inherited.pdf"]:
        show_linearization(name)
    show_linearization("linearized-aes256.pdf", "user")
    fuzz_seeds("../../../fuzz/corpus/hinttables")
    shutil.copy("linearized-shared.pdf", "../../../fuzz/corpus/document/")


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
