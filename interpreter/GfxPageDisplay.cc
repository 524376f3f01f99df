// How a page of the document model draws itself: through this interpreter and the caller's output device,
// which the page knows only through the services it declares.

#include "document/Page.h"
#include "interpreter/Gfx.h"
#include "interpreter/MarkedContentOutputDev.h"
#include "interpreter/OutputDev.h"

namespace {

// Holds no state of its own: the device or interpreter to work on arrives as an argument with each
// call, so one shared instance can serve several pages and devices at once.
class GfxPageDisplay final : public PageDisplayServices
{
public:
    bool checkPageSlice(OutputDev *out, Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                        int sliceX, int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                        void *annotDisplayDecideData) override
    {
        return out->checkPageSlice(page, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                                   printing, abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData);
    }
    bool usesTopDownYAxis(OutputDev *out) override { return out->usesTopDownYAxis(); }
    bool wantsCropBoxClip(OutputDev *out) override { return out->wantsCropBoxClip(); }
    void flushUpdates(OutputDev *out) override { out->flushUpdates(); }
    void processLink(OutputDev *out, AnnotLink *link) override { out->processLink(link); }

    Gfx *createGfx(PDFDoc *doc, OutputDev *out, int pageNum, Dict *resources, double hDPI, double vDPI,
                   const PDFRectangle *box, const PDFRectangle *cropBox, int rotate, PageAbortCheck abortCheck,
                   void *abortCheckData, XRef *xref) override
    {
        // Ownership passes to the caller, who has to give the interpreter back through destroyGfx,
        // the counterpart of this new.
        return new Gfx(doc, out, pageNum, resources, hDPI, vDPI, box, cropBox, rotate, abortCheck, abortCheckData,
                       xref);
    }
    void destroyGfx(Gfx *gfx) override { delete gfx; }

    void displayContents(Gfx *gfx, Object *contents) override
    {
        // The pair brackets the stream so that a matrix, colour or clip set by the contents does
        // not carry over into what is drawn later with the same interpreter.
        gfx->saveState();
        gfx->display(contents, Gfx::DisplayType::topLevel);
        gfx->restoreState();
    }
};

} // namespace

PageDisplayServices *getBuiltinPageDisplayServices()
{
    // Built on the first call, with initialisation that is thread-safe by the language, and kept
    // until the program ends. Callers borrow the pointer and must not delete it.
    static GfxPageDisplay services;
    return &services;
}

MarkedContentOutputDev *PageDisplayServices::createMarkedContentDev(int mcid, const Object &stmRef)
{
    // Release the device with destroyMarkedContentDev, which matches this new.
    return new MarkedContentOutputDev(mcid, stmRef);
}

void PageDisplayServices::destroyMarkedContentDev(MarkedContentOutputDev *dev)
{
    delete dev;
}

OutputDev *PageDisplayServices::asOutputDev(MarkedContentOutputDev *dev)
{
    return dev;
}

const TextSpanArray &PageDisplayServices::getTextSpans(const MarkedContentOutputDev &dev)
{
    return dev.getTextSpans();
}

void PageDisplayServices::appendSpanTexts(const TextSpanArray &spans, GooString *text)
{
    for (const TextSpan &span : spans) {
        // A span without text adds nothing. The rest is appended to what the string already holds,
        // with no separator: spans "ab" and "cd" added to "x" give "xabcd".
        if (const GooString *spanText = span.getText()) {
            text->append(*spanText);
        }
    }
}
