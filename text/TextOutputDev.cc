/*
 * Receives the drawing calls for a page and turns them into text, passing characters through an
 * ActualText into a TextPage. checkPageSlice remembers the page, the drawing calls fill the
 * TextPage, and endPage adds links, coalesces the content and dumps it if there is an output
 * stream. Search, selection and text queries read the same TextPage afterwards, until takeText
 * hands it over and a fresh one takes its place. The TextPage and the ActualText are created as a
 * pair, because the second is built on a raw pointer to the first.
 */
#include "text/TextOutputDev.h"

#include <algorithm>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/gfile.h"
#include "document/Page.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "text/TextPage.h"
#include "text/TextWordList.h"

// Read when a device is constructed, so a change affects only devices created later.
double TextOutputDev::minColSpacing1_default = 0.7;

namespace {

// Expects the stream to be a FILE pointer. The test keeps a negative length from turning into a
// huge size_t.
void writeToFile(void *stream, const char *text, int len)
{
    if (len > 0) {
        fwrite(text, 1, static_cast<size_t>(len), static_cast<FILE *>(stream));
    }
}

// Applies the six-value matrix: with 2, 0, 0, -2, 0, 800 the point (10, 100) becomes (20, 600).
void toDevice(const GfxState *state, double x, double y, double *tx, double *ty)
{
    const double *ctm = state->getCTM();
    *tx = ctm[0] * x + ctm[2] * y + ctm[4];
    *ty = ctm[1] * x + ctm[3] * y + ctm[5];
}

} // namespace

// Without a file name no output is set up and the page is only kept for the query methods.
// fixedPitch is kept only for physical layout and is 0 otherwise.
TextOutputDev::TextOutputDev(const char *fileName, bool physLayoutA, double fixedPitchA, bool rawOrderA, bool append,
                             bool discardDiagA)
    : outputFunc(nullptr), outputStream(nullptr), needClose(false), physLayout(physLayoutA),
      fixedPitch(physLayoutA ? fixedPitchA : 0), minColSpacing1(minColSpacing1_default), rawOrder(rawOrderA),
      discardDiag(discardDiagA), doHTML(false), inlineLinkURIs(false), curPage(nullptr), ok(true), textPageBreaks(true),
      textEOL(eolUnix), textHyphenMode(eolHyphenJoinAll)
{
    if (fileName) {
        // needClose stays false for standard output, so the destructor leaves it open.
        if (std::string(fileName) == "-") {
            outputStream = stdout;
        } else {
            // Binary mode keeps the C library from translating the line ends chosen through
            // textEOL.
            FILE *file = openFile(fileName, append ? "ab" : "wb");
            if (!file) {
                error(errIO, -1, "Couldn't open text file '{0:s}'", fileName);
                // Returning here leaves text null, which is why many methods test it before use.
                ok = false;
                return;
            }
            outputStream = file;
            needClose = true;
        }
        outputFunc = writeToFile;
    }
    initText();
}

// The stream stays the caller's and is not closed here. It must be non-null for output, since
// endPage tests the stream and not the function.
TextOutputDev::TextOutputDev(TextOutputFunc func, void *stream, bool physLayoutA, double fixedPitchA, bool rawOrderA,
                             bool discardDiagA)
    : outputFunc(func), outputStream(stream), needClose(false), physLayout(physLayoutA),
      fixedPitch(physLayoutA ? fixedPitchA : 0), minColSpacing1(minColSpacing1_default), rawOrder(rawOrderA),
      discardDiag(discardDiagA), doHTML(false), inlineLinkURIs(false), curPage(nullptr), ok(true), textPageBreaks(true),
      textEOL(eolUnix), textHyphenMode(eolHyphenJoinAll)
{
    initText();
}

TextOutputDev::~TextOutputDev()
{
    if (needClose) {
        fclose(static_cast<FILE *>(outputStream));
    }
    // Released before the page because it was built on a pointer to it.
    actualText.reset();
    text.reset();
}

// Copies the link setting to the new page, so it survives the replacement made by takeText.
void TextOutputDev::initText()
{
    text = std::make_unique<TextPage>(rawOrder, discardDiag);
    text->setInlineLinkURIs(inlineLinkURIs);
    actualText = std::make_unique<ActualText>(text.get());
}

// Saves the page, which endPage needs to look up links, and returns true to let processing go on.
bool TextOutputDev::checkPageSlice(Page *page, double /*hDPI*/, double /*vDPI*/, int /*rotate*/, bool /*useMediaBox*/,
                                   bool /*crop*/, int /*sliceX*/, int /*sliceY*/, int /*sliceW*/, int /*sliceH*/,
                                   bool /*printing*/, PageAbortCheck /*abortCheck*/, void * /*abortCheckData*/,
                                   PageAnnotDisplayDecide /*annotDisplayDecide*/, void * /*annotDisplayDecideData*/)
{
    curPage = page;
    return true;
}

void TextOutputDev::startPage(int /*pageNum*/, GfxState *state, XRef * /*xref*/)
{
    if (!text) {
        return;
    }
    text->startPage(state);
}

void TextOutputDev::endPage()
{
    if (!text) {
        return;
    }
    // Links are added before the page is ended and coalesced, and only if their URIs are to be
    // written inline.
    if (inlineLinkURIs && curPage) {
        const std::unique_ptr<Links> links = curPage->getLinks();
        for (const std::shared_ptr<AnnotLink> &link : links->getLinks()) {
            processLink(link.get());
        }
    }
    text->endPage();
    text->coalesce(physLayout, fixedPitch, doHTML, minColSpacing1);
    // The whole page is written, with a final line end in physical layout. Without a stream the
    // result just stays in text.
    if (outputStream) {
        text->dump(outputStream, outputFunc, physLayout, textEOL, textPageBreaks, false, std::nullopt, textHyphenMode);
    }
    // Dropped so that a later endPage cannot use the pointer of a finished page.
    curPage = nullptr;
}

// Returns false without a page and then leaves the coordinates untouched.
bool TextOutputDev::findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast,
                             bool stopAtLast, bool caseSensitive, bool backward, bool wholeWord, double *xMin,
                             double *yMin, double *xMax, double *yMax) const
{
    return text && text->findText(s, len, startAtTop, stopAtBottom, startAtLast, stopAtLast, caseSensitive, backward,
                                  wholeWord, xMin, yMin, xMax, yMax);
}

void TextOutputDev::drawSelection(OutputDev *out, double scale, int rotation, const PDFRectangle &selection,
                                  SelectionStyle style, const GfxColor &glyphColor, const GfxColor &boxColor,
                                  double boxOpacity, bool drawGlyphs) const
{
    if (text) {
        text->drawSelection(out, scale, rotation, selection, style, glyphColor, boxColor, boxOpacity, drawGlyphs);
    }
}

std::vector<PDFRectangle> TextOutputDev::getSelectionRegion(const PDFRectangle &selection, SelectionStyle style,
                                                            double scale) const
{
    return text ? text->getSelectionRegion(selection, style, scale) : std::vector<PDFRectangle>();
}

GooString TextOutputDev::getSelectionText(const PDFRectangle &selection, SelectionStyle style) const
{
    return text ? text->getSelectionText(selection, style) : GooString();
}

GooString TextOutputDev::getText(const std::optional<PDFRectangle> &area) const
{
    if (!text) {
        return {};
    }
    return text->getText(area, textEOL, physLayout, textHyphenMode);
}

// Restoring the graphics state can bring back another font, so this is handled like a font change.
void TextOutputDev::restoreState(GfxState *state)
{
    if (!text) {
        return;
    }
    text->updateFont(state);
}

void TextOutputDev::updateFont(GfxState *state)
{
    if (!text) {
        return;
    }
    text->updateFont(state);
}

// In HTML mode, a path of one segment that is exactly horizontal or vertical in device space is
// recorded as an underline; other strokes are ignored.
void TextOutputDev::stroke(GfxState *state)
{
    if (!doHTML) {
        return;
    }
    const GfxPath *path = state->getPath();
    if (!path || path->getNumSubpaths() != 1) {
        return;
    }
    const GfxSubpath *subpath = path->getSubpath(0);
    if (subpath->getNumPoints() != 2) {
        return;
    }
    double x0, y0, x1, y1;
    toDevice(state, subpath->getX(0), subpath->getY(0), &x0, &y0);
    toDevice(state, subpath->getX(1), subpath->getY(1), &x1, &y1);
    if (x0 == x1 || y0 == y1) {
        text->addUnderline(x0, y0, x1, y1);
    }
}

// Underlines are often drawn as thin filled rectangles. In HTML mode this finds them and records
// their centre line.
void TextOutputDev::fill(GfxState *state)
{
    if (!doHTML) {
        return;
    }
    const GfxPath *path = state->getPath();
    if (!path || path->getNumSubpaths() != 1) {
        return;
    }
    const GfxSubpath *subpath = path->getSubpath(0);
    // A closed rectangle has five points, the last repeating the first.
    if (subpath->getNumPoints() != 5) {
        return;
    }
    double x[5], y[5];
    for (int i = 0; i < 5; ++i) {
        if (subpath->getCurve(i)) {
            return;
        }
        toDevice(state, subpath->getX(i), subpath->getY(i), &x[i], &y[i]);
    }
    double rx0, ry0, rx1, ry1;
    // The two cases cover rectangles whose first side is vertical or horizontal. Comparison is
    // exact and done after the transformation, so a slightly rotated rectangle is not accepted.
    if (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[4] && x[0] == x[4] && y[0] == y[4]) {
        rx0 = x[0];
        ry0 = y[0];
        rx1 = x[2];
        ry1 = y[1];
    } else if (y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[4] && x[0] == x[4] && y[0] == y[4]) {
        rx0 = x[0];
        ry0 = y[0];
        rx1 = x[1];
        ry1 = y[2];
    } else {
        return;
    }
    const double xMin = std::min(rx0, rx1);
    const double xMax = std::max(rx0, rx1);
    const double yMin = std::min(ry0, ry1);
    const double yMax = std::max(ry0, ry1);
    // The shorter side must be below 3 device units. A box from x 100 to 200 and y 50 to 51
    // becomes a horizontal line at y 50.5; a tall one becomes a vertical line, and so does a
    // square that small.
    if (yMax - yMin < xMax - xMin) {
        if (yMax - yMin < 3) {
            const double yMid = 0.5 * (yMin + yMax);
            text->addUnderline(xMin, yMid, xMax, yMid);
        }
    } else if (xMax - xMin < 3) {
        const double xMid = 0.5 * (xMin + xMax);
        text->addUnderline(xMid, yMin, xMid, yMax);
    }
}

// Both fill rules cover the same area for the plain rectangles that fill looks for.
void TextOutputDev::eoFill(GfxState *state)
{
    fill(state);
}

void TextOutputDev::drawChar(GfxState *state, double x, double y, double dx, double dy, double /*originX*/,
                             double /*originY*/, CharCode c, int nBytes, const Unicode *u, int uLen)
{
    if (!text) {
        return;
    }
    // Goes through actualText, the object that also receives the replacement text from
    // beginActualText.
    actualText->addChar(state, x, y, dx, dy, c, nBytes, u, uLen);
}

void TextOutputDev::incCharCount(int nChars)
{
    if (!text) {
        return;
    }
    text->incCharCount(nChars);
}

void TextOutputDev::beginActualText(GfxState *state, const GooString *replacement)
{
    if (!text) {
        return;
    }
    // A null replacement is passed on as an empty string. The cast gives both branches the same
    // type.
    actualText->begin(state, replacement ? static_cast<const std::string &>(*replacement) : std::string());
}

void TextOutputDev::endActualText(GfxState *state)
{
    if (!text) {
        return;
    }
    actualText->end(state);
}

// Passes the link's rectangle to the page in device coordinates; needed only for HTML or inline
// URIs.
void TextOutputDev::processLink(AnnotLink *link)
{
    if (!doHTML && !inlineLinkURIs) {
        return;
    }
    PageAnnotServices *services = Page::getAnnotServices();
    if (!text || !services || !link) {
        return;
    }
    const PDFRectangle rect = services->getLinkRect(link);
    // All four corners are converted because a rotated page can change which one is the minimum or
    // maximum.
    int x[4], y[4];
    cvtUserToDev(rect.x1, rect.y1, &x[0], &y[0]);
    cvtUserToDev(rect.x1, rect.y2, &x[1], &y[1]);
    cvtUserToDev(rect.x2, rect.y1, &x[2], &y[2]);
    cvtUserToDev(rect.x2, rect.y2, &x[3], &y[3]);
    text->addLink(*std::min_element(x, x + 4), *std::min_element(y, y + 4), *std::max_element(x, x + 4),
                  *std::max_element(y, y + 4), link);
}

void TextOutputDev::setMergeCombining(bool merge)
{
    if (!text) {
        return;
    }
    text->setMergeCombining(merge);
}

// Stored for endPage and for pages created later by initText, and passed to the current page as
// well.
void TextOutputDev::setInlineLinkURIs(bool inlineLinks)
{
    inlineLinkURIs = inlineLinks;
    if (text) {
        text->setInlineLinkURIs(inlineLinks);
    }
}

std::unique_ptr<TextWordList> TextOutputDev::makeWordList()
{
    if (!text) {
        return nullptr;
    }
    return text->makeWordList(physLayout);
}

// Gives the page to the caller and starts a new one, so the device stays usable. initText also
// replaces the ActualText that pointed to the page handed over.
std::unique_ptr<TextPage> TextOutputDev::takeText()
{
    if (!text) {
        return nullptr;
    }
    std::unique_ptr<TextPage> taken = std::move(text);
    initText();
    return taken;
}

// The pointer leads into the page held here; after takeText the call refers to the new page, not
// the one given away.
TextFlow *TextOutputDev::getFlows() const
{
    return text ? text->getFlows() : nullptr;
}
