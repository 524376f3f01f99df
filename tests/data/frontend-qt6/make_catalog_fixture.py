#!/usr/bin/python3
# Writes catalog-entries.pdf with pikepdf (page labels, UTF-16 ones among them; a transition; page mode and
# layout; a right-to-left reading direction; XMP metadata; document scripts; two attachments, one without
# parameters) and records in catalog-oracle.json what PyMuPDF and pikepdf read back.
import hashlib
import json
import fitz
import pikepdf
from pikepdf import Array, Dictionary, Name, String

pdf = pikepdf.new()
for _ in range(5):
    pdf.add_blank_page(page_size=(200, 100))
pdf.Root.PageLabels = Dictionary(Nums=Array([
    0, Dictionary(S=Name.r),
    2, Dictionary(S=Name.D, P=String("A-"), St=3),
    4, Dictionary(P=pikepdf.String("\u00e9t\u00e9\u2013".encode("utf-16-be").join([b"\xfe\xff", b""]))),
]))
pdf.pages[1].Trans = Dictionary(S=Name.Fly, D=2.5, Dm=Name.V, M=Name.O, Di=270, SS=0.5, B=True)
pdf.pages[2].Trans = Dictionary(S=Name.Dissolve)
pdf.Root.PageMode = Name.UseAttachments
pdf.Root.PageLayout = Name.TwoPageRight
pdf.Root.ViewerPreferences = Dictionary(Direction=Name.R2L)
xmp = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></x:xmpmeta>'
pdf.Root.Metadata = pdf.make_stream(xmp, Type=Name.Metadata, Subtype=Name.XML)
js = [("a", "app.alert('one');"), ("b", ""), ("c", "var x = 2;")]
names = Array()
for key, code in js:
    names.append(String(key))
    names.append(pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String(code))))
data = b"attached bytes\n" * 500
params = Dictionary(Size=len(data), ModDate=String("D:20240102030405Z"), CreationDate=String("D:20230101000000+01'00'"),
                    CheckSum=String(hashlib.md5(data).digest()))
ef = pdf.make_stream(data, Type=Name.EmbeddedFile, Subtype=Name("/text#2Fplain"), Params=params)
spec1 = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String("notes.txt"), UF=String("notes.txt"),
                                     Desc=String("Some notes"), EF=Dictionary(F=ef)))
ef2 = pdf.make_stream(b"x")
spec2 = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String("bare.bin"), EF=Dictionary(F=ef2)))
pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=names),
                            EmbeddedFiles=Dictionary(Names=Array([String("bare"), spec2, String("notes"), spec1])))
pdf.save("catalog-entries.pdf", static_id=True, fix_metadata_version=False)

oracle = {}
doc = fitz.open("catalog-entries.pdf")
# PyMuPDF hands a UTF-16 label back as the hexadecimal form of its bytes; recorded here as its text.
def label_text(label):
    if label.startswith("<FEFF") and label.endswith(">"):
        return bytes.fromhex(label[5:-1]).decode("utf-16-be")
    return label
oracle["labels"] = [label_text(doc[i].get_label()) for i in range(doc.page_count)]
oracle["attachments"] = []
for name in doc.embfile_names():
    info = doc.embfile_info(name)
    body = doc.embfile_get(name)
    oracle["attachments"].append({"name": info["filename"], "description": info.get("description", info.get("descender", "")), "size": info["size"],
                                  "length": len(body), "md5": hashlib.md5(body).hexdigest()})
check = pikepdf.open("catalog-entries.pdf")
for att, (key, spec) in zip(oracle["attachments"], sorted(check.attachments.items())):
    stream = spec.obj.EF.F
    par = stream.get("/Params", Dictionary())
    att["mimeType"] = str(stream.Subtype)[1:] if "/Subtype" in stream else ""
    att["checksum"] = bytes(par.CheckSum).hex() if "/CheckSum" in par else ""
    att["modDate"] = str(par.ModDate) if "/ModDate" in par else ""
    att["createDate"] = str(par.CreationDate) if "/CreationDate" in par else ""
trans = check.pages[1].Trans
oracle["transition"] = {"style": str(trans.S), "duration": float(trans.D), "dimension": str(trans.Dm),
                        "motion": str(trans.M), "angle": int(trans.Di), "scale": float(trans.SS), "rectangular": bool(trans.B)}
oracle["pageMode"] = str(check.Root.PageMode)
oracle["pageLayout"] = str(check.Root.PageLayout)
oracle["direction"] = str(check.Root.ViewerPreferences.Direction)
oracle["metadata"] = check.Root.Metadata.read_bytes().decode()
oracle["scripts"] = [str(v.JS) for v in list(check.Root.Names.JavaScript.Names)[1::2] if str(v.JS)]
json.dump(oracle, open("catalog-oracle.json", "w"), indent=1, ensure_ascii=False)
