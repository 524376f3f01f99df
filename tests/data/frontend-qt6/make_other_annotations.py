#!/usr/bin/python3
"""Builds other-annotations.pdf, one page holding a link of each action kind, a file attachment, a sound, a
movie, a screen with a rendition naming itself, a text-field widget and a rich media annotation, and writes what
pikepdf and PyMuPDF read of each into other-annotations-oracle.json."""
import hashlib
import json
import os
import sys

import fitz
import pikepdf
from pikepdf import Array, Dictionary, Name, String

HERE = os.path.dirname(os.path.abspath(__file__))
PDF = os.path.join(HERE, "other-annotations.pdf")
ORACLE = os.path.join(HERE, "other-annotations-oracle.json")

ATTACHMENT = b"Attached notes\nsecond line\x00\xff"
SAMPLES = bytes(range(0, 256, 3))
ASSET = b"FWS\x09 rich media asset"


def build():
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(400, 300))
    pdf.add_blank_page(page_size=(400, 300))
    page = pdf.pages[0]
    annots = []

    def annot(**entries):
        d = pdf.make_indirect(Dictionary(Type=Name.Annot, **entries))
        annots.append(d)
        return d

    annot(Subtype=Name.Link, Rect=[20, 250, 120, 270], H=Name.P, NM=String("link-uri"),
          A=Dictionary(S=Name.URI, URI=String("https://example.org/corvane?q=1")))
    annot(Subtype=Name.Link, Rect=[130, 250, 200, 280], H=Name.N, NM=String("link-goto"),
          A=Dictionary(S=Name.GoTo, D=Array([pdf.pages[1].obj, Name.XYZ, 36, 200, 0])))

    ef = pdf.make_stream(ATTACHMENT)
    ef.Type = Name.EmbeddedFile
    ef.Subtype = Name("/text#2Fplain")
    ef.Params = Dictionary(Size=len(ATTACHMENT))
    annot(Subtype=Name.FileAttachment, Rect=[20, 200, 40, 225], Name=Name.Tag, Contents=String("Attached notes"),
          NM=String("attach-1"),
          FS=Dictionary(Type=Name.Filespec, F=String("notes.txt"), UF=String("notes.txt"),
                        Desc=String("Meeting notes"), EF=Dictionary(F=ef)))

    sound = pdf.make_stream(SAMPLES)
    sound.Type = Name.Sound
    sound.R = 11025
    sound.C = 2
    sound.B = 16
    sound.E = Name.Signed
    annot(Subtype=Name.Sound, Rect=[60, 200, 80, 220], Name=Name.Mic, Contents=String("Spoken remark"),
          NM=String("sound-1"), Sound=sound)

    annot(Subtype=Name.Movie, Rect=[100, 150, 220, 230], T=String("Harbour clip"), NM=String("movie-1"),
          Movie=Dictionary(F=String("harbour.mov"), Aspect=[320, 240]))

    screen = annot(Subtype=Name.Screen, Rect=[240, 150, 380, 230], T=String("Screen two"), NM=String("screen-1"),
                   P=page.obj)
    screen.A = Dictionary(S=Name.Rendition, OP=0, AN=screen,
                          R=Dictionary(S=Name.MR, C=Dictionary(S=Name.MCD, CT=String("video/mp4"),
                                                                  D=Dictionary(F=String("waves.mp4")))))

    annot(Subtype=Name.Widget, FT=Name.Tx, T=String("name"), V=String("Ada"), Rect=[20, 100, 180, 120],
          NM=String("widget-1"), F=4, P=page.obj)
    pdf.Root.AcroForm = Dictionary(Fields=Array([annots[-1]]))

    asset = pdf.make_stream(ASSET)
    asset.Type = Name.EmbeddedFile
    assetSpec = pdf.make_indirect(Dictionary(Type=Name.Filespec, F=String("player.swf"), UF=String("player.swf"),
                                             EF=Dictionary(F=asset)))
    annot(Subtype=Name.RichMedia, Rect=[200, 20, 380, 120], NM=String("richmedia-1"),
          RichMediaSettings=Dictionary(Activation=Dictionary(Condition=Name.PV),
                                       Deactivation=Dictionary(Condition=Name.PC)),
          RichMediaContent=Dictionary(
              Assets=Dictionary(Names=Array([String("player.swf"), assetSpec])),
              Configurations=Array([Dictionary(Subtype=Name.Flash, Name=String("Player setup"),
                                               Instances=Array([Dictionary(
                                                   Subtype=Name.Flash, Asset=assetSpec,
                                                   Params=Dictionary(FlashVars=String("autoplay=1")))]))])))
    page.Annots = Array(annots)
    pdf.save(PDF, static_id=True)


def pikepdfRead():
    out = []
    with pikepdf.open(PDF) as pdf:
        for a in pdf.pages[0].Annots:
            r = [float(v) for v in a.Rect]
            e = {"subtype": str(a.Subtype)[1:], "rect": r, "nm": str(a.get("/NM", ""))}
            if "/Contents" in a:
                e["contents"] = str(a.Contents)
            kind = e["subtype"]
            if kind == "Link":
                act = a.A
                e["action"] = str(act.S)[1:]
                if act.S == Name.URI:
                    e["uri"] = str(act.URI)
                else:
                    target = act.D[0]
                    e["page"] = next(i for i, p in enumerate(pdf.pages) if p.obj.objgen == target.objgen)
                    e["left"], e["top"] = float(act.D[2]), float(act.D[3])
                e["highlight"] = str(a.get("/H", "/I"))[1:]
            elif kind == "FileAttachment":
                fs = a.FS
                data = fs.EF.F.read_bytes()
                e.update(icon=str(a.Name)[1:], fileName=str(fs.UF), description=str(fs.Desc), size=len(data),
                         dataHex=data.hex(), md5=hashlib.md5(data).hexdigest())
            elif kind == "Sound":
                s = a.Sound
                data = s.read_bytes()
                e.update(icon=str(a.Name)[1:], rate=float(s.R), channels=int(s.C), bits=int(s.B),
                         encoding=str(s.E)[1:], dataHex=data.hex())
            elif kind == "Movie":
                e.update(title=str(a.T), file=str(a.Movie.F))
            elif kind == "Screen":
                e.update(title=str(a.T), action=str(a.A.S)[1:], namesItself=a.A.AN.objgen == a.objgen,
                         file=str(a.A.R.C.D.F), contentType=str(a.A.R.C.CT))
            elif kind == "Widget":
                e.update(fieldType=str(a.FT)[1:], fieldName=str(a.T), value=str(a.V))
            elif kind == "RichMedia":
                c = a.RichMediaContent
                names = c.Assets.Names
                assets = []
                for i in range(0, len(names), 2):
                    data = names[i + 1].EF.F.read_bytes()
                    assets.append({"name": str(names[i]), "fileName": str(names[i + 1].UF), "dataHex": data.hex()})
                configs = []
                for conf in c.Configurations:
                    configs.append({"type": str(conf.Subtype)[1:], "name": str(conf.Name),
                                    "instances": [{"type": str(i.Subtype)[1:],
                                                   "flashVars": str(i.Params.FlashVars),
                                                   "assetFile": str(i.Asset.UF),
                                                   "assetHex": i.Asset.EF.F.read_bytes().hex()}
                                                  for i in conf.Instances]})
                s = a.RichMediaSettings
                e.update(assets=assets, configurations=configs, activation=str(s.Activation.Condition)[1:],
                         deactivation=str(s.Deactivation.Condition)[1:])
            out.append(e)
    return out


def pymupdfRead():
    """Annotations keyed by their /NM, links and widgets in page order: rectangles normalised to the page
    (x, y from the top, width, height), PyMuPDF's type, and for file attachments its file info and bytes."""
    doc = fitz.open(PDF)
    page = doc[0]
    w, h = page.rect.width, page.rect.height
    norm = lambda r: [round(r.x0 / w, 6), round(r.y0 / h, 6), round(r.width / w, 6), round(r.height / h, 6)]
    out = {"annots": {}, "links": [], "widgets": []}
    for a in page.annots():
        e = {"type": a.type[1], "rect": norm(a.rect), "contents": a.info.get("content", ""),
             "title": a.info.get("title", "")}
        if a.type[0] == fitz.PDF_ANNOT_FILE_ATTACHMENT:
            info = a.file_info
            data = a.get_file()
            # This PyMuPDF spells the description's key "descender".
            e.update(fileName=info["filename"], description=info.get("description", info.get("descender")),
                     size=info["size"], dataHex=data.hex())
        out["annots"][a.info["id"]] = e
    for link in page.get_links():
        e = {"kind": link["kind"], "rect": norm(link["from"]), "nm": link.get("id", "")}
        if link["kind"] == fitz.LINK_URI:
            e["uri"] = link["uri"]
        elif link["kind"] == fitz.LINK_GOTO:
            e["page"], e["to"] = link["page"], [link["to"].x, link["to"].y]
        out["links"].append(e)
    for wdg in page.widgets():
        out["widgets"].append({"fieldName": wdg.field_name, "fieldType": wdg.field_type_string,
                               "value": wdg.field_value, "rect": norm(wdg.rect)})
    return out


def main():
    build()
    oracle = {"page": [400, 300], "pikepdf": pikepdfRead(), "pymupdf": pymupdfRead()}
    with open(ORACLE, "w") as f:
        json.dump(oracle, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    sys.exit(main())
