#!/usr/bin/python3
# Builds tagged-text.pdf, a tagged document that cairo writes through its tag API, and tagged-text-items.txt, the
# text the script drew inside each marked-content item:
#   file<TAB>page<TAB>MCID<TAB>colours<TAB>text
# colours: the RGB colour (six hex digits) of each run of text in one colour, in order, "-" for none (cairo may
# split a run that the script drew in one font into several fonts of its own, so fonts are not listed);
# text: UTF-8, soft hyphens left out, since they mark where a word may break.
# cairo gives every leaf structure element one marked-content item with the next MCID of its page; pikepdf reads
# the MCIDs back from the content streams to check that the items follow in the order drawn.
# Run it from this folder: python3 make_tagged.py
import math

import cairo
import pikepdf

PDF = "tagged-text.pdf"
ITEMS = "tagged-text-items.txt"
SOFT_HYPHEN = "\u00ad"


class Writer:
    def __init__(self, path):
        self.surface = cairo.PDFSurface(path, 400, 300)
        self.ctx = cairo.Context(self.surface)
        self.pages = [[]]  # per page, (run colours, text) of each item in order

    def font(self, face, size, bold=False):
        self.ctx.select_font_face(face, cairo.FONT_SLANT_NORMAL,
                                  cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        self.ctx.set_font_size(size)

    def item(self, tag, runs):
        """A leaf element whose text is drawn as runs of (x, y, text, rgb, font)."""
        self.ctx.tag_begin(tag, "")
        drawn = ""
        colours = []
        last = None
        for x, y, text, rgb, font in runs:
            if font:
                self.font(*font)
            self.ctx.set_source_rgb(*rgb)
            self.ctx.move_to(x, y)
            self.ctx.show_text(text)
            drawn += text
            if rgb != last:
                colours.append(rgb)
                last = rgb
        self.ctx.tag_end(tag)
        self.pages[-1].append((colours, drawn.replace(SOFT_HYPHEN, "")))

    def figure(self):
        """A leaf element that paints only an image."""
        self.ctx.tag_begin("Figure", "")
        image = cairo.ImageSurface(cairo.FORMAT_RGB24, 4, 4)
        self.ctx.set_source_surface(image, 330, 40)
        self.ctx.paint()
        self.ctx.tag_end("Figure")
        self.pages[-1].append(([], ""))

    def grouped(self, text):
        """A paragraph drawn in a transparency group: the page's item holds a form that holds the text."""
        self.ctx.tag_begin("P", "")
        self.ctx.push_group()
        self.font("DejaVu Sans", 10)
        self.ctx.set_source_rgb(0, 0.5, 0)
        self.ctx.move_to(20, 230)
        self.ctx.show_text(text)
        self.ctx.pop_group_to_source()
        self.ctx.paint_with_alpha(0.6)
        self.ctx.tag_end("P")
        self.pages[-1].append(([(0, 0.5, 0)], text))

    def rotated(self, text):
        self.ctx.tag_begin("P", "")
        self.ctx.save()
        self.ctx.translate(370, 250)
        self.ctx.rotate(-math.pi / 2)
        self.font("DejaVu Serif", 10)
        self.ctx.set_source_rgb(0, 0, 0)
        self.ctx.move_to(0, 0)
        self.ctx.show_text(text)
        self.ctx.restore()
        self.ctx.tag_end("P")
        self.pages[-1].append(([(0, 0, 0)], text))

    def next_page(self):
        self.surface.show_page()
        self.pages.append([])

    def finish(self):
        self.surface.finish()


def draw(w):
    black, red, blue = (0, 0, 0), (1, 0, 0), (0, 0, 1)
    sans, serif, mono = ("DejaVu Sans", 10), ("DejaVu Serif", 10), ("DejaVu Sans Mono", 10)
    w.ctx.tag_begin("Document", "")
    w.ctx.tag_begin("Sect", "")
    w.item("H1", [(20, 30, "Marked content", black, ("DejaVu Sans", 18, True))])
    w.item("P", [(20, 55, "One paragraph, ", black, sans), (95, 55, "red inside ", red, None),
                 (150, 55, "and blue.", blue, None)])
    w.item("P", [(20, 75, "A first line", black, sans), (20, 87, " and a second line.", black, None)])
    w.item("P", [(20, 105, "Serif, ", black, serif), (60, 105, "mono, ", black, mono), (100, 105, "sans.", black, sans)])
    w.ctx.tag_end("Sect")
    w.item("P", [(20, 125, "Caf\u00e9, Stra\u00dfe, \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", black, sans)])
    w.item("P", [(20, 145, "\u65e5\u672c\u8a9e\u306e\u6587", black, ("IPAGothic", 10))])
    w.item("P", [(20, 165, "hy" + SOFT_HYPHEN + "phen" + SOFT_HYPHEN + "ation", black, sans)])
    w.figure()
    w.item("Span", [(20, 185, "The same red ", red, sans), (90, 185, "in two runs.", red, None)])
    w.grouped("Drawn in a group")
    w.rotated("Turned text")
    w.ctx.tag_end("Document")
    w.next_page()
    w.ctx.tag_begin("Document", "")
    w.item("H2", [(20, 30, "A second page", black, ("DejaVu Sans", 14, True))])
    w.item("P", [(20, 55, "Its items count from zero again.", black, sans)])
    w.ctx.tag_end("Document")


def mcids_in_order(pdf, page):
    """The MCIDs of the page's marked-content items in content order (page contents only)."""
    found = []
    for operands, operator in pikepdf.parse_content_stream(page):
        if str(operator) == "BDC" and isinstance(operands[1], pikepdf.Dictionary) and "/MCID" in operands[1]:
            found.append(int(operands[1].MCID))
    return found


def main():
    w = Writer(PDF)
    draw(w)
    w.finish()
    lines = []
    with pikepdf.open(PDF) as pdf:
        assert len(pdf.pages) == len(w.pages)
        for number, (page, items) in enumerate(zip(pdf.pages, w.pages), start=1):
            mcids = mcids_in_order(pdf, page)
            assert mcids == list(range(len(items))), (number, mcids, len(items))
            for mcid, (colours, text) in zip(mcids, items):
                hexes = " ".join("".join(f"{round(c * 255):02x}" for c in rgb) for rgb in colours) or "-"
                lines.append(f"{PDF}\t{number}\t{mcid}\t{hexes}\t{text}")
    with open(ITEMS, "w", encoding="utf-8") as out:
        out.write("# made by make_tagged.py: file, page, MCID, the colours of its runs, the text drawn in the item\n")
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
