#!/usr/bin/python3
"""Writes small seeds (a few kilobytes at most) for the PDF-level fuzz targets: each file shows one construct the
readers must handle, so that fuzzing starts from them instead of from whole real files, which slow the targets to
tens of executions per second. pikepdf makes the encrypted files; the others are written byte by byte here.

    fuzz/make_pdf_seeds.py      (writes into fuzz/corpus/document, xref, fontinfo, annots, forms and save)
"""
import io
import os
import zlib

import pikepdf

HERE = os.path.dirname(os.path.abspath(__file__))


def classic(bodies, trailer_extra=b"", xref=True):
    """A file with a classic table (or only a trailer); bodies are numbered from 1, object 1 the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for num, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (num, body)
    start = len(out)
    if xref:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\n" % (len(bodies) + 1, trailer_extra)
    out += b"startxref\n%d\n%%%%EOF\n" % start
    return bytes(out)


def stream(dict_entries, data, length=True):
    length_entry = b"/Length %d " % len(data) if length else b""
    return b"<< %s%s>>\nstream\n%s\nendstream" % (length_entry, dict_entries, data)


def xref_stream_file(objects, compressed, filter_entries=b"/Filter /FlateDecode ", encode=zlib.compress):
    """A file whose only section is a cross-reference stream. objects: {num: body} stored uncompressed;
    compressed: {num: (object stream number, index)}."""
    out = bytearray(b"%PDF-1.7\n")
    rows = {0: (0, 0, 65535)}
    for num, body in sorted(objects.items()):
        rows[num] = (1, len(out), 0)
        out += b"%d 0 obj\n%s\nendobj\n" % (num, body)
    for num, (stm, index) in compressed.items():
        rows[num] = (2, stm, index)
    xref_num = max(rows) + 1
    rows[xref_num] = (1, len(out), 0)
    data = b"".join(bytes([t]) + o.to_bytes(4, "big") + g.to_bytes(2, "big") for _, (t, o, g) in sorted(rows.items()))
    start = len(out)
    entries = b"/Type /XRef /Size %d /W [1 4 2] /Root 1 0 R %s" % (xref_num + 1, filter_entries)
    out += b"%d 0 obj\n%s\nendobj\n" % (xref_num, stream(entries, encode(data)))
    out += b"startxref\n%d\n%%%%EOF\n" % start
    return bytes(out)


def object_stream(objs, gap=b""):
    """An object stream body holding (num, text) pairs, with `gap` between the offset table and the objects."""
    header, body = b"", b""
    for num, text in objs:
        header += b"%d %d " % (num, len(gap) + len(body))
        body += text + b" "
    data = zlib.compress(header + gap + body)
    return stream(b"/Type /ObjStm /N %d /First %d /Filter /FlateDecode " % (len(objs), len(header)), data)


PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"
CONTENT = b"BT /F1 12 Tf 20 100 Td (seed) Tj ET"


def encrypted(aes):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    pdf.pages[0].Contents = pdf.make_stream(CONTENT)
    out = io.BytesIO()
    enc = pikepdf.Encryption(owner="owner", user="", R=6 if aes else 3, aes=aes, metadata=aes)
    pdf.save(out, encryption=enc, object_stream_mode=pikepdf.ObjectStreamMode.generate, compress_streams=True,
             static_id=True)
    return out.getvalue()


def ccitt_xref_stream():
    # One-dimensional CCITT data that end long before a row of a huge Columns is complete.
    return xref_stream_file({1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [] /Count 0 >>"},
                            {}, b"/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 200000000 >> ",
                            encode=lambda data: b"\xb9\xf8")


SEEDS = {
    "document": {
        "xref-stream-objstm-gap.pdf": xref_stream_file(
            {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: object_stream([(2, b"<< /Type /Pages /Kids [5 0 R] /Count 1 >>"),
                                                                        (5, PAGE)], gap=b"% a gap\n"),
             4: stream(b"/Filter /FlateDecode ", zlib.compress(CONTENT))},
            {2: (3, 0), 5: (3, 1)}),
        "wrong-lengths.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>",
            b"<< /Length 3 >>\nstream\n" + CONTENT + b"\nendstream",
            b"<< >>\nstream\nq 1 0 0 1 0 0 cm Q\nendstream"]),
        "kids-null-climb.pdf": classic([
            b"<< /Type /Catalog /Pages 3 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            b"<< /Type /Pages /Kids null /Count 1 /Parent 2 0 R >>", PAGE.replace(b"4 0 R", b"5 0 R"),
            stream(b"", CONTENT)]),
        "no-xref-rebuild.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", PAGE,
            stream(b"", CONTENT)], xref=False),
        "ccitt-xref-stream.pdf": ccitt_xref_stream(),
        # An outline with the faults its reader must end: a Next chain back to the first item, a First at an
        # ancestor, an empty and a UTF-16 title, Dest beside A, a named Dest and a Count of the wrong type.
        "outline-loops.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Dests << /n [3 0 R /Fit] >> >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", PAGE.replace(b" /Contents 4 0 R", b""),
            b"<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>",
            b"<< /Title () /Parent 4 0 R /Next 6 0 R /First 7 0 R /Last 7 0 R /Count -1 /Dest [3 0 R /Fit] >>",
            b"<< /Title <FEFF0416> /Parent 4 0 R /Prev 5 0 R /Next 5 0 R /Dest /n /A << /S /URI /URI (x) >> >>",
            b"<< /Title (kid) /Parent 5 0 R /First 5 0 R /Next 4 0 R /Count /bad /A << /S /Named /N /NextPage >> >>"]),
        # Link annotations with every destination form, an action tree with a Next loop, page actions, an
        # attachment, a sound, a rendition and a movie annotation.
        "actions.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://base/) >> /OpenAction [3 0 R /Fit] "
            b"/Names << /EmbeddedFiles << /Names [(a.txt) 7 0 R] >> >> >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 10 0 R] "
            b"/AA << /O 6 0 R /C << /S /Named /N /Close >> >> >>",
            b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /FitR 0 0 (x) 9] >>",
            b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A 6 0 R >>",
            b"<< /S /URI /URI (rel/x) /Next [8 0 R << /S /SetOCGState /State [9 0 R /OFF 9 0 R] >> "
            b"<< /S /SubmitForm /F (u) /Fields [(a) 3 0 R] >>] >>",
            b"<< /Type /Filespec /UF (a.txt) /Desc (d) /EF << /F 11 0 R >> >>",
            b"<< /S /Sound /Volume 2 /Sound 12 0 R /Next [6 0 R << /S /GoToR /F (o.pdf) /D [1 /XYZ 1 2 3] >>] >>",
            b"<< /S /Rendition /OP 0 /AN 10 0 R /R << /C << /S /MCD /CT (video/mp4) /D << /F (v.mp4) "
            b"/EF << /F 13 0 R >> >> >> /P << /MH << /D << /S /T /T << /V 9000000000.0 >> >> >> >> /SP << /BE << /W 0 "
            b"/B [1 (x)] /F << /P 4 /D [1 2] >> >> >> >> >>",
            b"<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] /Movie << /F (m.mov) /Aspect [320.5 1000000000000.0] "
            b"/Rotate -90 /Poster true >> /A << /Volume 99999999999 /FWScale [3 0] /Mode /Repeat >> >>",
            stream(b"/Type /EmbeddedFile /Params << /Size 5 /CheckSum <00> >> ", b"hello"),
            stream(b"/R 8000 /C 2 /B 16 /E /Signed ", b"\x00\x01"),
            stream(b"", b"moov")]),
        # A tagged page: role and class maps with a cycle, A arrays with revisions, user properties, MCR with
        # Stm, OBJR, an element under two parents and a ParentTree whose Kids name one node twice.
        "structure-tree.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R /StructParents 0 >>",
            b"<< /Type /StructTreeRoot /K [5 0 R] /RoleMap << /Book /Document /A /B /B /A /Title /H1 >> "
            b"/ClassMap << /c1 << /O /Layout /Placement /Block /SpaceBefore 2 >> /c2 [<< /O /Table /RowSpan 2 >> 3] >> "
            b"/ParentTree << /Kids [10 0 R 10 0 R] >> >>",
            b"<< /S /Book /P 4 0 R /Pg 3 0 R /K [6 0 R 7 0 R 8 0 R] /A << /O /Layout /WritingMode /RlTb >> >>",
            b"<< /S /Title /P 5 0 R /K [0 << /Type /MCR /MCID 1 /Stm 9 0 R >>] /C /c1 "
            b"/A [<< /O /Layout /TextAlign /Center >> 4 << /O /UserProperties /P [<< /N (n) /V 1 /F (f) /H true >>] >>] >>",
            b"<< /S /A /P 5 0 R /K [<< /Type /OBJR /Obj 3 0 R >> 8 0 R] /C /c2 >>",
            b"<< /S /TD /P 5 0 R /K 2 /A << /O /Table /ColSpan 2 /Headers [(h)] >> >>",
            stream(b"", b"/P <</MCID 0>> BDC BT /F1 9 Tf (t) Tj ET EMC"),
            b"<< /Nums [0 [6 0 R 6 0 R 8 0 R] 1 7 0 R] >>"]),
        # Every catalog entry a viewer asks for: Dests in a dictionary and a name tree with Kids, attachments and
        # scripts, a PageLabels number tree with Kids and every style, viewer preferences, mark information,
        # metadata, document actions and a page transition.
        "names.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R /Dests << /d [3 0 R /FitH 5] /e << /D [0 /Fit] >> >> "
            b"/Names << /Dests 4 0 R /EmbeddedFiles << /Names [(f.txt) << /EF << /F 7 0 R >> >>] >> "
            b"/JavaScript << /Names [(js) << /S /JavaScript /JS 8 0 R >>] >> >> "
            b"/PageLabels << /Kids [5 0 R] >> /PageMode /UseOC /PageLayout /TwoPageLeft "
            b"/MarkInfo << /Marked true /Suspects 1 >> /Metadata 9 0 R /AA << /WC << /S /Named /N /Quit >> >> "
            b"/ViewerPreferences << /Direction /R2L /NumCopies 2 /PrintPageRange [1 1 2 3] >> "
            b"/AcroForm << /Fields 10 0 R >> >>",
            b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans << /S /Fly /Di /None /SS 0.5 >> >>",
            b"<< /Kids [11 0 R 4 0 R] >>",
            b"<< /Nums [0 << /S /r /P (p-) >> 1 << /S /A /St 2147483600 >>] /Kids [5 0 R] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Trans [/S /Box] >>",
            stream(b"/Type /EmbeddedFile ", b"data"),
            stream(b"", b"app.alert(1)"),
            stream(b"/Type /Metadata /Subtype /XML ", b"<x:xmpmeta/>"),
            b"[3 0 R]",
            b"<< /Names [(a) [3 0 R /XYZ null null 0] (b) [6 0 R /FitR 1 2 3 4]] >>"]),
        "rc4-objstm.pdf": encrypted(False),
        "aes256-objstm.pdf": encrypted(True),
    },
    "xref": {},
    "fontinfo": {
        # Forms that draw each other, one through a tiling pattern, and a form whose Resources are the page's.
        "nested-forms.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R >>",
            b"<< /Font << /F1 8 0 R >> /XObject << /X1 5 0 R /X3 7 0 R >> >>",
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X2 6 0 R >> "
                   b"/Font << /F2 9 0 R >> >> ", b""),
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X1 5 0 R >> "
                   b"/Pattern << /P1 10 0 R >> >> ", b""),
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 4 0 R ", b""),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FontDescriptor << /Flags 32 >> >>",
            stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                   b"/Resources << /Font << /F3 11 0 R >> >> ", b""),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Unknown /FontDescriptor << /Flags 262178 >> >>"]),
        # Fonts written directly into a Font dictionary: a simple font with a ToUnicode map, a Type 3 font and a
        # composite font.
        "direct-fonts.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
            b"/F1 << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Roman /ToUnicode 4 0 R >> "
            b"/F2 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            b"/Widths [500] >> "
            b"/F3 << /Type /Font /Subtype /Type0 /BaseFont /KozMin /Encoding /Identity-H /DescendantFonts "
            b"[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /KozMin /CIDSystemInfo << /Registry (Adobe) "
            b"/Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /Flags 4 /FontFile2 6 0 R >> >>] >> "
            b">> >> >>",
            stream(b"", b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                   b"<00> <FF> endcodespacerange 1 beginbfchar <41> <0041> endbfchar endcmap end end"),
            stream(b"", b"500 0 d0"),
            stream(b"", b"\x00\x01\x00\x00\x00\x00")]),
        # Two pages sharing one Resources dictionary, with an embedded Type 1 program.
        "shared-resources.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R >>",
            b"<< /Font << /F1 6 0 R /F2 6 0 R >> >>",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /XYZABC+Embedded /FontDescriptor << /Flags 32 "
            b"/FontFile 7 0 R >> >>",
            stream(b"/Length1 40 /Length2 0 /Length3 0 ", b"%!PS-AdobeFont-1.0: Embedded 001\n/FontName /Embedded def")]),
    },
    "annots": {
        # States with and without /AS, one stream shared by annotations of two pages, popups with and without a
        # parent, a bad rectangle, a direct annotation and a no-rotate one on a rotated page.
        "states-shared-popups.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R "
            b"<< /Subtype /Square /Rect [1 1 20 20] /AP << /N 11 0 R >> >>] >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Annots [10 0 R] >>",
            b"<< /Subtype /Widget /Rect [10 10 30 30] /F 4 /AP << /N << /On 11 0 R /Off 12 0 R >> /D 11 0 R >> >>",
            b"<< /Subtype /Text /Rect [40 40 60 60] /Popup 7 0 R /C [1 0 0] /Contents (c) /NM (n) /M (D:2020) >>",
            b"<< /Subtype /Popup /Rect [60 60 120 120] /Parent 6 0 R /Open true >>",
            b"<< /Subtype /Popup /Rect [60 60 120 120] >>",
            b"<< /Subtype /Stamp /Rect [0 0 1] /AP << /N 11 0 R >> >>",
            b"<< /Subtype /Stamp /Rect [50 50 90 90] /F 20 /AS /On /AP << /N 11 0 R >> /OC 13 0 R >>",
            stream(b"/Subtype /Form /BBox [0 0 10 10] /Resources << >> ", b"0 0 10 10 re f"),
            stream(b"/Subtype /Form /BBox [0 0 10 10] /Matrix [0 1 -1 0 10 0] ", b"1 0 0 rg 0 0 5 5 re f"),
            b"<< /Type /OCG /Name (layer) >>"]),
        # Text markup, shapes, polylines with endings, ink drawn below and a caret, most without appearances.
        "markup-shapes-ink.pdf": classic([
            b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R "
            b"10 0 R 11 0 R 12 0 R] >>",
            b"<< /Subtype /Highlight /Rect [10 10 90 30] /C [1 1 0] /CA 0.5 /QuadPoints [10 30 90 30 10 10 90 10] "
            b"/AP << /N 13 0 R >> >>",
            b"<< /Subtype /Squiggly /Rect [10 40 90 60] /C [1 0 0] /QuadPoints [10 60 90 60 10 40 90 40 0 9 5 9 0 0 5 0] >>",
            b"<< /Subtype /StrikeOut /Rect [10 70 90 80] /QuadPoints [10 80 90 80 10 70 90 70] >>",
            b"<< /Subtype /Square /Rect [100 10 190 50] /C [0 0 1] /IC [1 1 0] /BS << /W 3 /S /D /D [3 2] >> "
            b"/RD [1 1 1 1] >>",
            b"<< /Subtype /Circle /Rect [100 60 190 100] /C [0 0 0 1] /Border [0 0 2] /CA 0.4 >>",
            b"<< /Subtype /Polygon /Rect [10 100 90 190] /Vertices [10 100 90 120 50 190] /IC [0.5] /IT /PolygonCloud >>",
            b"<< /Subtype /PolyLine /Rect [100 110 190 190] /Vertices [100 110 150 190 190 120] /BS << /W 2 >> "
            b"/LE [/RClosedArrow /Slash] /IC [0 1 0] >>",
            b"<< /Subtype /Ink /Rect [0 0 200 200] /InkList [[0 0 50 50 100 0] 7 [20 20]] /AP << /N 14 0 R >> >>",
            b"<< /Subtype /Caret /Rect [5 5 15 15] /Sy /P /RD [1 1 1 1] /AP << /N 14 0 R >> >>",
            stream(b"/Subtype /Form /BBox [10 10 90 30] ", b"1 1 0 rg 10 10 80 20 re f"),
            stream(b"/Subtype /Form /BBox [0 0 200 200] /Resources << /ExtGState << /G << /BM /Multiply >> >> >> ",
                   b"/G gs 0 0 m 50 50 l S")]),
    },
}
SEEDS["forms"] = {
    # A field tree with inherited FT, Ff, DA and Q, a UTF-16BE name, widgets and a field mixed in one Kids array,
    # a direct kid, a kid listed twice, a kid back to the root, a Parent loop above a field, a standalone widget,
    # field actions directly and by reference, CO and DR.
    "tree.pdf": classic([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", b"<< /Type /Pages /Kids [3 0 R 17 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R 8 0 R 9 0 R 10 0 R 13 0 R] >>",
        b"<< /Fields [5 0 R 11 0 R 5 1 R << /T (d) >>] /NeedAppearances false /DA (/Helv 0 Tf 0 g) /Q 1 "
        b"/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /CO [7 0 R 3] >>",
        b"<< /T (root) /FT /Tx /Ff 1 /Q 2 /Kids [6 0 R 6 0 R 5 0 R << /T (direct) >>] >>",
        b"<< /T <feff00e9> /Parent 5 0 R /Kids [7 0 R 8 0 R 9 0 R] /DA (/Helv 9 Tf) >>",
        b"<< /Parent 6 0 R /Subtype /Widget /Rect [10 10 60 30] /H /P /MK << /R 90 /CA (x) >> "
        b"/AA << /K << /S /JavaScript /JS (k) >> >> /AP << /N 14 0 R >> >>",
        b"<< /Parent 6 0 R /Subtype /Widget /Rect [10 40 60 60] /AA 15 0 R /A << /S /URI /URI (u) >> >>",
        b"<< /Parent 6 0 R /T (late) /Subtype /Widget /Rect [10 70 60 90] >>",
        b"<< /T (alone) /FT /Btn /Subtype /Widget /Rect [70 10 90 30] /Ff 49152 /AS /Off "
        b"/AP << /N << /On 14 0 R /Off 14 0 R >> >> >>",
        b"<< /T (own) /FT /Ch /Parent 12 0 R /Subtype /Widget /Rect [70 40 90 60] /F 16 >>",
        b"<< /T (loop) /Parent 16 0 R >>",
        b"<< /Subtype /Widget /Parent 11 0 R /Rect [70 70 90 90] /FT /Sig >>",
        stream(b"/Subtype /Form /BBox [0 0 50 20] ", b"0 0 1 rg 0 0 50 20 re f"),
        b"<< /F << /S /JavaScript /JS (f) >> /E 15 0 R >>",
        b"<< /T (up) /Parent 12 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Annots [11 0 R 7 0 R] >>"]),
}
SEEDS["xref"] = {name: SEEDS["document"][name] for name in
                 ("xref-stream-objstm-gap.pdf", "wrong-lengths.pdf", "ccitt-xref-stream.pdf", "rc4-objstm.pdf")}
# The writers meet object streams, wrong and reconstructed lengths, a rebuilt table and both ciphers.
SEEDS["save"] = {name: SEEDS["document"][name] for name in
                 ("xref-stream-objstm-gap.pdf", "wrong-lengths.pdf", "no-xref-rebuild.pdf", "rc4-objstm.pdf",
                  "aes256-objstm.pdf")}

for folder, seeds in SEEDS.items():
    os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
    for name, data in seeds.items():
        assert len(data) < 8192, (name, len(data))
        with open(os.path.join(HERE, "corpus", folder, name), "wb") as f:
            f.write(data)
