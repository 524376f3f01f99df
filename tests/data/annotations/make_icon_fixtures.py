#!/usr/bin/python3
"""Makes the fixtures of notes, stamps, file attachments, sounds and multimedia annotations, and what the oracles
read of them.

    make_icon_fixtures.py [FOLDER]      (default: the folder of this script)

Files written:
- fitz-icons.pdf: PyMuPDF's notes with every icon name and an unknown one, in colours, open and closed, with
  review and marking states (/StateModel and /State set through PyMuPDF's object access), some with a rectangle
  far larger than their icon; stamps of the fourteen standard names and an unknown one; file attachments with
  each icon; some of each at opacity 0.5. Page 1 notes, page 2 stamps, page 3 attachments.
- fitz-icons-noap.pdf: the same file with /AP removed by pikepdf, so that the library draws its own pictures.
- pikepdf-media.pdf: hand-made sounds (with and without /C, an unknown icon name, one without /Sound that the
  page list drops), a file attachment whose /FS is a number (dropped), movies with a poster and /Aspect and
  without a size, screens with a rendition action with and without /P (the latter dropped) and with triggers,
  3D activations and rich-media contents and settings.
- icons.tsv: per annotation of fitz-icons.pdf in /Annots order, what PyMuPDF reads. Columns, tab-separated:
  page, index, subtype, x1 y1 x2 y2 (PDF space), colour components joined by commas or "-", opacity, icon name
  (/Name), open flag (0/1, PyMuPDF's of the popup; "-" for other than notes), the note's state as its state model
  makes it (numbered as in STATE_NUMBERS, "-" for other than notes), contents as UTF-8 in hexadecimal or "-".
- stamp-image.png: an RGB image with alpha (a colour ramp with a translucent disc on a transparent ground), made
  with Pillow, and stamp-image.rgb and stamp-image.alpha: its samples as Pillow decodes them, 8 bits per
  component, rows top down, for the custom stamp that a test places and saves.
- media.tsv: per annotation of pikepdf-media.pdf that the page list keeps, in /Annots order: page, index, subtype,
  x1 y1 x2 y2, and the record this script wrote, as "key=value" fields joined by ";".
"""

import os
import sys
import zlib

import fitz
import pikepdf
from PIL import Image, ImageDraw

WIDTH, HEIGHT = 400, 500

NOTE_ICONS = ['Note', 'Comment', 'Key', 'Help', 'NewParagraph', 'Paragraph', 'Insert', 'Cross', 'Circle', 'Check',
              'Star', 'RightArrow', 'RightPointer', 'UpArrow', 'UpLeftArrow', 'CrossHairs', 'Frobnicate']
STAMPS = ['Approved', 'AsIs', 'Confidential', 'Departmental', 'Experimental', 'Expired', 'Final', 'ForComment',
          'ForPublicRelease', 'NotApproved', 'NotForPublicRelease', 'Sold', 'TopSecret', 'Draft']
ATTACHMENT_ICONS = ['PushPin', 'Paperclip', 'Graph', 'Tag']

# The note states as the reader numbers them: 0 unknown, 1 Marked, 2 Unmarked, 3 Accepted, 4 Rejected,
# 5 Cancelled, 6 Completed, 7 None.
STATE_NUMBERS = {'Marked': 1, 'Unmarked': 2, 'Accepted': 3, 'Rejected': 4, 'Cancelled': 5, 'Completed': 6,
                 'None': 7}

KEEP = []


def kept(obj):
    KEEP.append(obj)
    return obj


def note_state(model, state):
    """The state of a note with that /StateModel and /State (None for a missing entry)."""
    if model is None:
        return 0
    number = STATE_NUMBERS.get(state, 0) if state is not None else 0
    if model == 'Marked':
        return 1 if number == 0 else (number if number in (1, 2) else 0)
    if model == 'Review':
        return 7 if number == 0 else (0 if number in (1, 2) else number)
    return 0


# (model, state) per note, by index; the others have none.
NOTE_STATES = {1: ('Review', 'Accepted'), 2: ('Review', None), 3: ('Marked', 'Unmarked'), 4: ('Marked', None),
               5: ('Review', 'Rejected'), 6: ('Marked', 'Accepted'), 7: ('Review', 'Completed'),
               8: ('Review', 'Cancelled'), 9: ('Review', 'None'), 10: ('Review', 'Marked'), 11: ('Other', 'Accepted')}


def set_rect(doc, annot, x, y, w, h):
    """/Rect of w × h with its top-left corner at (x, y) in PyMuPDF's space, on an unrotated page."""
    doc.xref_set_key(annot.xref, 'Rect', '[%g %g %g %g]' % (x, HEIGHT - y - h, x + w, HEIGHT - y))


def notes_page(doc, page):
    colours = [None, (1, 0.8, 0), (0.2, 0.6, 1), (0.9,), (0, 0.5, 0.2), (1, 0.6, 0.6)]
    for i, icon in enumerate(NOTE_ICONS):
        x, y = 20 + (i % 4) * 95, 20 + (i // 4) * 95
        note = kept(page.add_text_annot((x, y), 'Note %d: %s' % (i, icon), icon=icon))
        colour = colours[i % len(colours)]
        if colour is not None:
            note.set_colors(stroke=colour)
        if i % 4 == 1:
            # PyMuPDF opens the popup; the note's own /Open says the same.
            note.set_open(True)
        if i in (5, 14):
            note.set_opacity(0.5)
        note.update()
        if i % 3 == 0:
            # A rectangle far larger than the icon (PyMuPDF keeps notes at its own size, so it is set as an
            # entry): the icon still hangs from its top-left corner at 24 units.
            set_rect(doc, note, x, y, 80, 60)
        if i % 4 == 1:
            doc.xref_set_key(note.xref, 'Open', 'true')
        if i in NOTE_STATES:
            model, state = NOTE_STATES[i]
            doc.xref_set_key(note.xref, 'StateModel', fitz.get_pdf_str(model))
            if state is not None:
                doc.xref_set_key(note.xref, 'State', fitz.get_pdf_str(state))


def stamps_page(doc, page):
    for i, name in enumerate(STAMPS + ['Frobnicate']):
        x, y = 20 + (i % 3) * 125, 20 + (i // 3) * 90
        w, h = [(110, 40), (90, 60), (115, 25)][i % 3]
        stamp = kept(page.add_stamp_annot(fitz.Rect(x, y, x + w, y + h), stamp=STAMPS.index(name)
                                          if name in STAMPS else fitz.STAMP_Draft))
        if i in (0, 10):
            stamp.set_opacity(0.5)
        stamp.set_info(content='Stamp %d: %s' % (i, name))
        stamp.update()
        if name not in STAMPS:
            doc.xref_set_key(stamp.xref, 'Name', '/' + name)


def attachments_page(doc, page):
    for i, icon in enumerate(ATTACHMENT_ICONS + ['PushPin', 'Paperclip']):
        x, y = 30 + (i % 3) * 120, 40 + (i // 3) * 150
        annot = kept(page.add_file_annot((x, y), b'attached bytes %d\n' % i, 'file%d.txt' % i, icon=icon))
        if i == 4:
            annot.set_opacity(0.5)
        if i % 2 == 1:
            annot.set_colors(stroke=(0.6, 0.8, 1))
        annot.update()
        # Rectangles of several sizes and shapes: the icon is scaled into each.
        set_rect(doc, annot, x, y, [24, 60, 40][i % 3], [24, 60, 80][i % 3])


def make_fitz(path):
    doc = fitz.open()
    for make_page in (notes_page, stamps_page, attachments_page):
        make_page(doc, kept(doc.new_page(width=WIDTH, height=HEIGHT)))
    doc.save(path, garbage=3, deflate=True)
    doc.close()


def remove_appearances(src, dst):
    with pikepdf.open(src) as pdf:
        for page in pdf.pages:
            for annot in page.get('/Annots', []):
                for key in ('/AP', '/AS'):
                    if key in annot:
                        del annot[key]
        pdf.save(dst)


def hexed(text):
    return text.encode('utf-8').hex() if text else '-'


def number(v):
    text = '%.4f' % v
    return text.rstrip('0').rstrip('.') if '.' in text else text


def icon_rows(path):
    doc = kept(fitz.open(path))
    rows = []
    for pno in range(doc.page_count):
        page = kept(doc[pno])
        # PyMuPDF's space has its origin at the top left of the unrotated page and y pointing down.
        to_pdf = ~page.transformation_matrix
        for index, annot in enumerate(kept(list(page.annots()))):
            kind = annot.type[1]
            r = annot.rect * to_pdf
            colour = annot.colors.get('stroke')
            name = doc.xref_get_key(annot.xref, 'Name')
            icon = name[1][1:] if name[0] == 'name' else '-'
            if kind == 'Text':
                model = doc.xref_get_key(annot.xref, 'StateModel')
                state = doc.xref_get_key(annot.xref, 'State')
                open_flag = '1' if annot.is_open else '0'
                state_number = str(note_state(model[1] if model[0] == 'string' else None,
                                              state[1] if state[0] == 'string' else None))
            else:
                open_flag = state_number = '-'
            rows.append([str(pno + 1), str(index), kind, ' '.join(number(v) for v in (r.x0, r.y0, r.x1, r.y1)),
                         ','.join(number(c) for c in colour) if colour else '-',
                         number(1 if annot.opacity < 0 else annot.opacity), icon,
                         open_flag, state_number, hexed(annot.info.get('content', ''))])
    return rows


def image_stream(pdf, width, height, rgb):
    data = bytes(rgb) * (width * height)
    image = pikepdf.Stream(pdf, zlib.compress(data))
    for key, value in {'/Type': pikepdf.Name.XObject, '/Subtype': pikepdf.Name.Image, '/Width': width,
                       '/Height': height, '/ColorSpace': pikepdf.Name.DeviceRGB, '/BitsPerComponent': 8,
                       '/Filter': pikepdf.Name.FlateDecode}.items():
        image[key] = value
    return pdf.make_indirect(image)


def make_media(path):
    """The hand-made multimedia annotations; returns the rows of media.tsv."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(WIDTH, HEIGHT))
    page = pdf.pages[0]
    page_ref = page.obj
    annots = pikepdf.Array()
    rows = []

    def add(entries, record=None):
        entries.setdefault('/Type', pikepdf.Name.Annot)
        entries.setdefault('/F', 4)
        annot = pdf.make_indirect(pikepdf.Dictionary(entries))
        annots.append(annot)
        if record is not None:
            r = [float(v) for v in entries['/Rect']]
            rows.append(['1', str(len(rows)), str(entries['/Subtype'])[1:],
                         ' '.join(number(v) for v in (min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]),
                                                      max(r[1], r[3]))), record])
        return annot

    def sound(rate, channels, bits, encoding):
        stream = pikepdf.Stream(pdf, bytes(range(64)))
        stream['/Type'] = pikepdf.Name('/Sound')
        stream['/R'] = rate
        stream['/C'] = channels
        stream['/B'] = bits
        stream['/E'] = pikepdf.Name('/' + encoding)
        return pdf.make_indirect(stream)

    # Sounds: the icon scaled into rectangles of several sizes.
    add({'/Subtype': pikepdf.Name.Sound, '/Rect': [20, 420, 60, 460], '/Name': pikepdf.Name.Mic,
         '/C': [0.8, 0.9, 1], '/Sound': sound(22050, 1, 8, 'Raw')},
        'rate=22050;channels=1;bits=8;encoding=Raw;icon=Mic')
    add({'/Subtype': pikepdf.Name.Sound, '/Rect': [80, 400, 180, 460], '/Sound': sound(44100, 2, 16, 'Signed')},
        'rate=44100;channels=2;bits=16;encoding=Signed;icon=Speaker')
    add({'/Subtype': pikepdf.Name.Sound, '/Rect': [200, 420, 240, 460], '/Name': pikepdf.Name.Bell,
         '/Sound': sound(8000, 1, 8, 'muLaw')},
        'rate=8000;channels=1;bits=8;encoding=muLaw;icon=Bell')
    add({'/Subtype': pikepdf.Name.Sound, '/Rect': [260, 400, 300, 460], '/Name': pikepdf.Name.Speaker,
         '/CA': 0.5, '/Sound': sound(11025, 1, 8, 'ALaw')},
        'rate=11025;channels=1;bits=8;encoding=ALaw;icon=Speaker')
    # Dropped: a sound without /Sound, an attachment whose /FS is a number.
    add({'/Subtype': pikepdf.Name.Sound, '/Rect': [320, 420, 360, 460]})
    add({'/Subtype': pikepdf.Name.FileAttachment, '/Rect': [360, 420, 390, 460], '/FS': 7})

    # Movies: one with a poster and a size, one whose poster is only "show one" and has no size.
    poster = image_stream(pdf, 8, 6, (200, 40, 40))
    add({'/Subtype': pikepdf.Name.Movie, '/Rect': [20, 300, 180, 390], '/T': 'Clip with a poster',
         '/Movie': pikepdf.Dictionary({'/F': 'clip.mpg', '/Aspect': [160, 120], '/Poster': poster, '/Rotate': 90}),
         '/A': pikepdf.Dictionary({'/ShowControls': True, '/Mode': pikepdf.Name.Repeat})},
        'title=Clip with a poster;file=clip.mpg;aspect=160x120;rotate=90;poster=stream;controls=1;mode=2')
    add({'/Subtype': pikepdf.Name.Movie, '/Rect': [200, 300, 380, 390],
         '/Movie': pikepdf.Dictionary({'/F': 'other.avi', '/Poster': True})},
        'title=-;file=other.avi;aspect=-;rotate=0;poster=true;controls=0;mode=0')

    # Screens: a rendition action needs the screen's page.
    screen = add({'/Subtype': pikepdf.Name.Screen, '/Rect': [20, 200, 180, 280], '/P': page_ref,
                  '/T': 'Screen with a page',
                  '/MK': pikepdf.Dictionary({'/R': 90, '/BG': [0.9, 0.9, 0.9]}),
                  '/AA': pikepdf.Dictionary({'/PO': pikepdf.Dictionary({'/S': pikepdf.Name.JavaScript,
                                                                         '/JS': 'app.alert(1);'}),
                                             '/PC': pikepdf.Dictionary({'/S': pikepdf.Name.URI,
                                                                        '/URI': 'https://example.org/closed'})})},
                 'title=Screen with a page;action=rendition play;mk=90;PageOpening=javascript;PageClosing=uri')
    rendition = pikepdf.Dictionary({'/S': pikepdf.Name.MR, '/C': pikepdf.Dictionary(
        {'/S': pikepdf.Name.MCD, '/D': pikepdf.Dictionary({'/Type': pikepdf.Name.Filespec, '/F': 'clip.mpg'})})})
    screen['/A'] = pikepdf.Dictionary({'/S': pikepdf.Name.Rendition, '/OP': 0, '/AN': screen, '/R': rendition})
    orphan = add({'/Subtype': pikepdf.Name.Screen, '/Rect': [200, 200, 380, 280]})
    orphan['/A'] = pikepdf.Dictionary({'/S': pikepdf.Name.Rendition, '/OP': 0, '/AN': orphan, '/R': rendition})
    add({'/Subtype': pikepdf.Name.Screen, '/Rect': [20, 150, 180, 190],
         '/A': pikepdf.Dictionary({'/S': pikepdf.Name.URI, '/URI': 'https://example.org/screen'})},
        'title=-;action=uri https://example.org/screen;mk=-')

    # 3D activations.
    add({'/Subtype': pikepdf.Name('/3D'), '/Rect': [200, 150, 280, 190],
         '/3DA': pikepdf.Dictionary({'/A': pikepdf.Name.XA, '/AIS': pikepdf.Name.L, '/D': pikepdf.Name.PC,
                                     '/DIS': pikepdf.Name.U, '/NP': True})},
        'a=3;ais=2;d=1;dis=1;tb=1;np=1')
    add({'/Subtype': pikepdf.Name('/3D'), '/Rect': [300, 150, 380, 190],
         '/3DA': pikepdf.Dictionary({'/A': pikepdf.Name.PV, '/D': pikepdf.Name.XD, '/DIS': pikepdf.Name.L,
                                     '/TB': False})},
        'a=2;ais=0;d=3;dis=3;tb=0;np=0')

    # Rich media: configurations typed by their /Subtype or their first instance, assets from /Names pairs.
    def embedded(name, data):
        stream = pdf.make_indirect(pikepdf.Stream(pdf, data))
        stream['/Type'] = pikepdf.Name.EmbeddedFile
        return pdf.make_indirect(pikepdf.Dictionary({'/Type': pikepdf.Name.Filespec, '/F': name, '/UF': name,
                                                     '/EF': pikepdf.Dictionary({'/F': stream})}))

    video = embedded('clip.mp4', b'not really a video')
    flash = embedded('player.swf', b'not really flash')
    content = pikepdf.Dictionary({
        '/Assets': pikepdf.Dictionary({'/Names': ['clip.mp4', video, 'player.swf', flash, 'dangling']}),
        '/Configurations': [
            pikepdf.Dictionary({'/Name': 'Video view', '/Instances': [
                pikepdf.Dictionary({'/Subtype': pikepdf.Name.Video, '/Asset': video}),
                pikepdf.Dictionary({'/Subtype': pikepdf.Name.Flash, '/Asset': flash,
                                    '/Params': pikepdf.Dictionary({'/FlashVars': 'source=clip.mp4'})})]}),
            pikepdf.Dictionary({'/Subtype': pikepdf.Name.Sound, '/Instances': []}),
            pikepdf.Dictionary({'/Instances': [pikepdf.Dictionary({'/Subtype': pikepdf.Name('/Other')})]}),
            5,
        ]})
    add({'/Subtype': pikepdf.Name.RichMedia, '/Rect': [20, 40, 180, 130], '/RichMediaContent': content,
         '/RichMediaSettings': pikepdf.Dictionary({
             '/Activation': pikepdf.Dictionary({'/Condition': pikepdf.Name.PV}),
             '/Deactivation': pikepdf.Dictionary({'/Condition': pikepdf.Name.PI})})},
        'activation=1;deactivation=1;assets=clip.mp4,player.swf;'
        'configs=Video view:Video[Video embedded clip.mp4,Flash embedded player.swf source=clip.mp4]'
        '|-:Sound[]|-:Flash[Flash]|none')
    add({'/Subtype': pikepdf.Name.RichMedia, '/Rect': [200, 40, 380, 130],
         '/RichMediaSettings': pikepdf.Dictionary(
             {'/Activation': pikepdf.Dictionary({'/Condition': pikepdf.Name.XA})})},
        'activation=2;deactivation=-;assets=-;configs=-')

    page['/Annots'] = annots
    pdf.save(path)
    return rows


def make_stamp_image(folder):
    width, height = 48, 32
    image = Image.new('RGBA', (width, height), (0, 0, 0, 0))
    for y in range(height):
        for x in range(width):
            image.putpixel((x, y), (255 * x // (width - 1), 255 * y // (height - 1), 160, 255 if x < 24 else 0))
    ImageDraw.Draw(image).ellipse((20, 4, 44, 28), fill=(20, 60, 200, 128))
    png = os.path.join(folder, 'stamp-image.png')
    image.save(png)
    decoded = Image.open(png).convert('RGBA')
    with open(os.path.join(folder, 'stamp-image.rgb'), 'wb') as out:
        out.write(decoded.convert('RGB').tobytes())
    with open(os.path.join(folder, 'stamp-image.alpha'), 'wb') as out:
        out.write(decoded.getchannel('A').tobytes())


def write_table(path, rows):
    with open(path, 'w', encoding='utf-8') as out:
        for row in rows:
            out.write('\t'.join(row) + '\n')


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    icons = os.path.join(folder, 'fitz-icons.pdf')
    make_fitz(icons)
    remove_appearances(icons, os.path.join(folder, 'fitz-icons-noap.pdf'))
    write_table(os.path.join(folder, 'icons.tsv'), icon_rows(icons))
    write_table(os.path.join(folder, 'media.tsv'), make_media(os.path.join(folder, 'pikepdf-media.pdf')))
    make_stamp_image(folder)


if __name__ == '__main__':
    main()
