#ifndef CORVANE_TEXT_TEXTOUTPUTDEV_H
#define CORVANE_TEXT_TEXTOUTPUTDEV_H

// The output device that turns a drawn page into text: every glyph goes to the current TextPage, which builds
// words, lines, blocks, flows and reading order when the page ends.

#include <cstdio>
#include <memory>

#include "interpreter/OutputDev.h"
#include "text/TextPage.h"

class ActualText;
class TextFlow;
class TextPage;
class TextWordList;

class TextOutputDev : public OutputDev
{
public:
    // The column spacing of block growth, in font sizes, for devices made from now on.
    static double minColSpacing1_default;

    // A null file name gives no destination; "-" is standard output; any other file is opened for appending or
    // truncated and closed with the device.
    TextOutputDev(const char *fileName, bool physLayoutA, double fixedPitchA, bool rawOrderA, bool append,
                  bool discardDiag);
    TextOutputDev(TextOutputFunc func, void *stream, bool physLayoutA, double fixedPitchA, bool rawOrderA,
                  bool discardDiag);
    ~TextOutputDev() override;

    virtual bool isOk() { return ok; }

    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool interpretsType3Glyphs() override { return false; }
    bool wantsNonText() override { return false; }
    bool wantsCharCount() override { return true; }

    bool checkPageSlice(Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                        void *annotDisplayDecideData) override;
    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    void endPage() override;
    void restoreState(GfxState *state) override;
    void updateFont(GfxState *state) override;
    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY, CharCode c,
                  int nBytes, const Unicode *u, int uLen) override;
    void incCharCount(int nChars) override;
    void beginActualText(GfxState *state, const GooString *text) override;
    void endActualText(GfxState *state) override;
    void processLink(AnnotLink *link) override;

    void setMergeCombining(bool merge);
    void setInlineLinkURIs(bool inlineLinks);
    // Records underlines from thin strokes and fills and marks underlined and linked words.
    void setMarkup(bool markup) { doHTML = markup; }
    bool getMarkup() const { return doHTML; }

    // Owned by the caller.
    std::unique_ptr<TextWordList> makeWordList();
    // Hands the page over; the device continues with a fresh one. Null (as are the word list and the flows) on a
    // device whose file did not open, which has no page.
    std::unique_ptr<TextPage> takeText();
    // The current page, null on a device whose file did not open.
    TextPage *getTextPage() const { return text.get(); }
    // The current page's text with the device's end-of-line kind, layout flag and hyphen mode.
    GooString getText(const std::optional<PDFRectangle> &area) const;

    // The current page's search without diacritic folding or matches over line ends; false without a page.
    bool findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast, bool stopAtLast,
                  bool caseSensitive, bool backward, bool wholeWord, double *xMin, double *yMin, double *xMax,
                  double *yMax) const;

    // The current page's selection services; nothing without a page.
    void drawSelection(OutputDev *out, double scale, int rotation, const PDFRectangle &selection, SelectionStyle style,
                       const GfxColor &glyphColor, const GfxColor &boxColor, double boxOpacity, bool drawGlyphs) const;
    std::vector<PDFRectangle> getSelectionRegion(const PDFRectangle &selection, SelectionStyle style,
                                                 double scale) const;
    GooString getSelectionText(const PDFRectangle &selection, SelectionStyle style) const;

    void setTextEOL(EndOfLineKind eol) { textEOL = eol; }
    EndOfLineKind getTextEOL() const { return textEOL; }
    void setTextPageBreaks(bool pageBreaks) { textPageBreaks = pageBreaks; }
    bool getTextPageBreaks() const { return textPageBreaks; }
    void setTextEOLHyphenMode(EndOfLineHyphenMode mode) { textHyphenMode = mode; }
    EndOfLineHyphenMode getTextEOLHyphenMode() const { return textHyphenMode; }
    TextFlow *getFlows() const;

private:
    void initText();

    TextOutputFunc outputFunc;
    void *outputStream;
    bool needClose;
    std::unique_ptr<TextPage> text;
    bool physLayout;
    double fixedPitch;
    double minColSpacing1;
    bool rawOrder;
    bool discardDiag;
    bool doHTML;
    bool inlineLinkURIs;
    Page *curPage;
    bool ok;
    bool textPageBreaks;
    EndOfLineKind textEOL;
    EndOfLineHyphenMode textHyphenMode;
    std::unique_ptr<ActualText> actualText;
};

#endif
