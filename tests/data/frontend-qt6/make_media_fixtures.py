#!/usr/bin/python3
# Builds media.pdf with pikepdf and records what pikepdf reads of its media objects (media-oracle.txt), so that the
# frontend's media tests compare with an independent reader. Run from this folder: /usr/bin/python3
# make_media_fixtures.py
#
#   page 1  opens with a sound action on a Flate-compressed embedded sound, closes with a rendition of a
#           Flate-compressed embedded clip of 10000 bytes with must-honour and best-effort parameters, and holds a
#           movie annotation
#   page 2  opens with a sound action on an external sound
#
# media-oracle.txt: "sound PAGE RATE CHANNELS BITS ENCODING LENGTH SHA256" of the sound's decoded data, "rendition
# PAGE CONTENTTYPE FILE LENGTH SHA256 AUTOPLAY CONTROLS REPEAT WIDTH HEIGHT" from the best-effort parameters when the
# rendition has any (play or screen), else the must-honour ones, with the defaults of the PDF format for what the
# chosen record leaves out (the floating window's size only for a floating window), "movie PAGE FILE ROTATE WIDTH
# HEIGHT MODE CONTROLS".
import hashlib
import random
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, String

PDF = "media.pdf"
ENCODINGS = {"/Raw": 0, "/Signed": 1, "/muLaw": 2, "/ALaw": 3}
MODES = {"/Once": 0, "/Open": 1, "/Repeat": 2, "/Palindrome": 3}


def build():
    rng = random.Random(82)
    samples = bytes(rng.randrange(256) for _ in range(3000))
    clip = bytes(rng.randrange(256) for _ in range(10000))
    pdf = pikepdf.new()
    p1 = pdf.add_blank_page(page_size=(300, 300)).obj
    p2 = pdf.add_blank_page(page_size=(300, 300)).obj
    sound = pikepdf.Stream(pdf, zlib.compress(samples))
    sound.Filter = Name.FlateDecode
    sound.R = 11025
    sound.C = 2
    sound.B = 16
    sound.E = Name.Signed
    clip_stream = pikepdf.Stream(pdf, zlib.compress(clip))
    clip_stream.Filter = Name.FlateDecode
    rendition = Dictionary(
        S=Name.MR,
        C=Dictionary(S=Name.MCD, CT=String("audio/x-wav"),
                     D=Dictionary(Type=Name.Filespec, F=String("clip.wav"), EF=Dictionary(F=clip_stream))),
        P=Dictionary(MH=Dictionary(A=False, C=True, RC=4), BE=Dictionary(C=False, RC=2)),
        SP=Dictionary(MH=Dictionary(W=0, F=Dictionary(D=Array([320, 200]))),
                      BE=Dictionary(W=0, F=Dictionary(D=Array([640, 480])))))
    movie = pdf.make_indirect(Dictionary(
        Type=Name.Annot, Subtype=Name.Movie, Rect=Array([10, 10, 110, 110]), T=String("Film"),
        Movie=Dictionary(F=String("film.mov"), Aspect=Array([160, 120]), Rotate=180),
        A=Dictionary(Mode=Name.Repeat, ShowControls=True, FWScale=Array([3, 2]))))
    p1.Annots = Array([movie])
    p1.AA = Dictionary(O=Dictionary(S=Name.Sound, Sound=sound),
                       C=Dictionary(S=Name.Rendition, OP=0, AN=movie, R=rendition))
    external = pikepdf.Stream(pdf, b"")
    external.R = 8000
    external.F = String("sound.aiff")
    external.E = Name.ALaw
    p2.AA = Dictionary(O=Dictionary(S=Name.Sound, Sound=external))
    pdf.save(PDF, static_id=True)


def digest(data):
    return f"{len(data)} {hashlib.sha256(data).hexdigest()}"


def oracle():
    pdf = pikepdf.open(PDF)
    lines = []
    for number, page in enumerate(pdf.pages, 1):
        aa = page.obj.AA
        s = aa.O.Sound
        data = b"" if "/F" in s else s.read_bytes()
        lines.append(f"sound {number} {float(s.R):g} {int(s.get('/C', 1))} {int(s.get('/B', 8))} "
                     f"{ENCODINGS.get(str(s.get('/E', '/Raw')), 0)} {digest(data)}")
        if "/C" in aa:
            r = aa.C.R
            d = r.C.D
            which = "/BE" if "/BE" in r.P or "/BE" in r.SP else "/MH"
            play = r.P.get(which, {})
            screen = r.SP.get(which, {})
            size = screen.F.D if screen.get("/W", 3) == 0 and "/F" in screen else [-1, -1]
            lines.append(f"rendition {number} {r.C.CT} {d.F} {digest(d.EF.F.read_bytes())} "
                         f"{int(bool(play.get('/A', True)))} {int(bool(play.get('/C', False)))} "
                         f"{float(play.get('/RC', 1)):g} {int(size[0])} {int(size[1])}")
        for annot in page.obj.get("/Annots", []):
            if annot.Subtype == "/Movie":
                m, a = annot.Movie, annot.A
                scale = a.FWScale
                lines.append(f"movie {number} {m.F} {int(m.Rotate)} "
                             f"{int(m.Aspect[0]) * int(scale[0]) // int(scale[1])} "
                             f"{int(m.Aspect[1]) * int(scale[0]) // int(scale[1])} {MODES[str(a.Mode)]} "
                             f"{int(bool(a.ShowControls))}")
    with open("media-oracle.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


build()
oracle()
