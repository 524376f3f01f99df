#ifndef CORVANE_TESTS_TEXT_TEXTTESTSUPPORT_H
#define CORVANE_TESTS_TEXT_TEXTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxState.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"
#include "text/TextWordList.h"

namespace texttest {

inline std::string utf8(const std::vector<Unicode> &text)
{
    std::string out;
    for (Unicode u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

inline std::string wordText(const TextWord *w)
{
    std::vector<Unicode> u;
    for (int i = 0; i < w->getLength(); ++i) {
        u.push_back(w->getUnicode(i));
    }
    return utf8(u);
}

inline std::vector<std::string> wordsOf(const TextWordList &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.getLength(); ++i) {
        out.push_back(wordText(list.get(i)));
    }
    return out;
}

// The words of every pool bin in bin order, before layout.
inline std::vector<std::string> pooledWords(const TextPage &page)
{
    std::vector<std::string> out;
    for (int rot = 0; rot < 4; ++rot) {
        for (auto &[idx, bin] : page.getPool(rot)->getBins()) {
            for (const TextWord *w = bin.head; w; w = w->getNext()) {
                out.push_back(wordText(w));
            }
        }
    }
    return out;
}

// The lines of every block in reading order ("/" between lines), a blank after each word followed by a space.
inline std::vector<std::string> blockLines(const TextPage &page)
{
    std::vector<std::string> out;
    for (const TextBlock *blk : page.getBlocks()) {
        std::string block;
        for (const TextLine *line = blk->getLines(); line; line = line->getNext()) {
            std::string text;
            for (const TextWord *w = line->getWords(); w; w = w->getNext()) {
                text += wordText(w) + (w->getSpaceAfter() && w->getNext() ? " " : "");
            }
            block += (block.empty() ? "" : "/") + text;
        }
        out.push_back(block);
    }
    return out;
}

// A top-down page state at 72 dpi, 612 × 792 unless given, with the text matrix [size 0 0 size 0 0] and no font:
// characters are handed to a TextPage directly, at user-space positions.
struct DirectPage
{
    explicit DirectPage(double size = 10, double width = 612, double height = 792, bool rawOrder = false)
        : box(0, 0, width, height), state(72, 72, &box, 0, true), page(rawOrder, false)
    {
        state.setFont(nullptr, size);
        state.setTextMat(1, 0, 0, 1, 0, 0);
        page.startPage(&state);
        page.updateFont(&state);
    }

    // One character per code point, each `advance` wide, from (x, y) in user space.
    void show(const std::vector<Unicode> &text, double x, double y, double advance)
    {
        for (Unicode u : text) {
            page.addChar(&state, x, y, advance, 0, u, 1, &u, 1);
            x += advance;
        }
    }
    void show(const std::string &ascii, double x, double y, double advance)
    {
        show(std::vector<Unicode>(ascii.begin(), ascii.end()), x, y, advance);
    }

    PDFRectangle box;
    GfxState state;
    TextPage page;
};

// Courier (each glyph 0.6 em wide) as F1 in WinAnsiEncoding; `more` adds entries to the Font dictionary.
inline std::string courierResources(const std::string &more = "")
{
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >> " + more +
           " >> >>";
}

// A one-page document displayed at 72 dpi through a text device.
struct DisplayedPage
{
    DisplayedPage(const std::string &content, const std::string &resources = courierResources(),
                  const std::vector<std::string> &extra = {}, double width = 612, double height = 792,
                  const std::string &pageExtra = "")
    {
        std::vector<std::string> objects{testsupport::PdfBuilder::stream("", content)};
        objects.insert(objects.end(), extra.begin(), extra.end());
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %.17g %.17g]", width, height);
        doc = testsupport::openPdf(
            testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                                        " /Contents 4 0 R /Resources " + resources + " " + pageExtra + " >>"},
                                       "", objects));
    }

    void display(TextOutputDev &dev) { doc->displayPage(&dev, 1, 72, 72, 0, true, false, false); }

    std::unique_ptr<PDFDoc> doc;
};

// Annotation services with one link annotation over the given rectangle; they count how often links are read.
class OneLinkServices : public PageAnnotServices
{
public:
    // With a URI, the link's action is a URI action to it.
    explicit OneLinkServices(const PDFRectangle &rectA, const std::string &uri = "")
        : rect(rectA), previous(Page::setAnnotServices(this))
    {
        if (!uri.empty()) {
            action = std::make_unique<LinkURI>(Object(objString, uri), std::nullopt);
        }
    }
    ~OneLinkServices() override { Page::setAnnotServices(previous); }

    AnnotLink *link() { return reinterpret_cast<AnnotLink *>(&linkObject); }

    // The page's real list (empty on these pages), through the annotation code.
    Annots *createAnnots(PDFDoc *doc, int pageNum, Object *annotsObj) override
    {
        return previous->createAnnots(doc, pageNum, annotsObj);
    }
    void destroyAnnots(Annots *annots) override { previous->destroyAnnots(annots); }
    int getNumAnnots(Annots *annots) override { return previous->getNumAnnots(annots); }
    Annot *getAnnot(Annots *annots, int i) override { return previous->getAnnot(annots, i); }
    void drawAnnot(Annot *annot, Gfx *gfx, bool printing) override { previous->drawAnnot(annot, gfx, printing); }
    Ref getAnnotRef(Annot *annot) override { return previous->getAnnotRef(annot); }
    bool isPopupWithParent(Annot *annot) override { return previous->isPopupWithParent(annot); }
    std::shared_ptr<Annot> getPopup(Annot *annot) override { return previous->getPopup(annot); }
    void setAnnotPage(Annot *annot, int pageNum, bool updateP) override
    {
        previous->setAnnotPage(annot, pageNum, updateP);
    }
    void appendAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) override
    {
        previous->appendAnnot(annots, annot);
    }
    bool removeAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) override
    {
        return previous->removeAnnot(annots, annot);
    }
    void removeReferencedObjects(Annot *annot) override { previous->removeReferencedObjects(annot); }
    std::vector<std::shared_ptr<AnnotLink>> getLinkAnnots(Annots *) override
    {
        ++linkReads;
        // Not an annotation the list owns: nothing to release.
        return {std::shared_ptr<AnnotLink>(link(), [](AnnotLink *) {})};
    }
    PDFRectangle getLinkRect(AnnotLink *) override { return rect; }
    LinkAction *getLinkAction(AnnotLink *) override { return action.get(); }

    int linkReads = 0;

private:
    PDFRectangle rect;
    PageAnnotServices *previous;
    std::unique_ptr<LinkAction> action;
    int linkObject = 0;
};

} // namespace texttest

#endif
