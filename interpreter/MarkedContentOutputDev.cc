#include "interpreter/MarkedContentOutputDev.h"

#include <cmath>

#include "base/UnicodeMap.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Dict.h"

namespace {

constexpr Unicode softHyphen = 0x00ad;

} // namespace

MarkedContentOutputDev::MarkedContentOutputDev(int mcidA, const Object &stmObj) : mcid(mcidA), stmRef(stmObj.copy())
{
}

MarkedContentOutputDev::~MarkedContentOutputDev() = default;

void MarkedContentOutputDev::startPage(int /*pageNum*/, GfxState *state, XRef * /*xref*/)
{
    pageWidth = state ? state->getPageWidth() : 0;
    pageHeight = state ? state->getPageHeight() : 0;
}

void MarkedContentOutputDev::endPage()
{
    pageWidth = 0;
    pageHeight = 0;
}

void MarkedContentOutputDev::beginForm(Object * /*obj*/, Ref id)
{
    formStack.push_back(id);
}

void MarkedContentOutputDev::endForm(Object * /*obj*/, Ref /*id*/)
{
    if (!formStack.empty()) {
        formStack.pop_back();
    }
}

bool MarkedContentOutputDev::contentStreamMatch() const
{
    if (stmRef.isRefObject()) {
        return !formStack.empty() && formStack.back() == stmRef.getRefValue();
    }
    return formStack.empty();
}

void MarkedContentOutputDev::beginMarkedContent(const char * /*name*/, Dict *properties)
{
    int id = -1;
    if (!properties || !properties->lookupInt("MCID", std::nullopt, &id)) {
        return;
    }
    if (!inMarkedContent() && (id != mcid || !contentStreamMatch())) {
        return;
    }
    // Inside the item every section with an MCID is pushed, whatever its value, so that its EMC pops it.
    mcidStack.push_back(id);
}

void MarkedContentOutputDev::endMarkedContent(GfxState * /*state*/)
{
    // Every EMC pops one entry, also that of a section without an MCID that was never pushed: such a section
    // ends the item early.
    if (inMarkedContent()) {
        mcidStack.pop_back();
        if (!inMarkedContent()) {
            endSpan();
        }
    }
}

bool MarkedContentOutputDev::needFontChange(const std::shared_ptr<GfxFont> &font) const
{
    if (currentFont == font) {
        return false;
    }
    if (!currentFont) {
        return font && font->isOk();
    }
    return !font || font->getID() != currentFont->getID();
}

void MarkedContentOutputDev::endSpan()
{
    if (currentText && currentText->getLength() > 0) {
        textSpans.push_back(TextSpan(currentFont, std::move(currentText), currentColor));
    }
    currentText.reset();
}

void MarkedContentOutputDev::drawChar(GfxState *state, double xx, double yy, double dx, double dy, double /*ox*/,
                                      double /*oy*/, CharCode c, int /*nBytes*/, const Unicode *u, int uLen)
{
    if (!u || uLen <= 0 || !inMarkedContent()) {
        return;
    }

    // Stroke-only render modes show the text in the stroke colour.
    GfxRGB color;
    if ((state->getRender() & 3) == 1) {
        state->getStrokeColorSpace()->getRGB(state->getStrokeColor(), &color);
    } else {
        state->getFillColorSpace()->getRGB(state->getFillColor(), &color);
    }
    const bool colorChange =
        color.r != currentColor.r || color.g != currentColor.g || color.b != currentColor.b;
    const std::shared_ptr<GfxFont> &font = state->getFont();
    const bool fontChange = needFontChange(font);
    if (colorChange || fontChange) {
        endSpan();
    }
    if (colorChange) {
        currentColor = color;
    }
    if (fontChange) {
        currentFont = font;
    }

    // Characters whose box, the advance without the spacing, lies off the page are not part of the text.
    double spacing = state->getCharSpace();
    if (c == 32) {
        spacing += state->getWordSpace();
    }
    spacing *= state->getHorizScaling();
    const double *tm = state->getTextMat();
    const double w0 = dx - tm[0] * spacing;
    const double h0 = dy - tm[1] * spacing;
    const double *ctm = state->getCTM();
    const double x1 = ctm[0] * xx + ctm[2] * yy + ctm[4];
    const double y1 = ctm[1] * xx + ctm[3] * yy + ctm[5];
    const double w = ctm[0] * w0 + ctm[2] * h0;
    const double h = ctm[1] * w0 + ctm[3] * h0;
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(w) || std::isnan(h)) {
        return;
    }
    if (x1 + w < 0 || x1 > pageWidth || y1 + h < 0 || y1 > pageHeight) {
        return;
    }

    for (int i = 0; i < uLen; ++i) {
        // Soft hyphens mark where a word may break, not text.
        if (u[i] == softHyphen) {
            continue;
        }
        if (!unicodeMap) {
            if (!globalParams) {
                return;
            }
            unicodeMap = globalParams->getTextEncoding();
            if (!unicodeMap) {
                return;
            }
        }
        char buf[8];
        const int n = unicodeMap->mapUnicode(u[i], buf, sizeof(buf));
        if (n > 0) {
            if (!currentText) {
                currentText = std::make_unique<GooString>();
            }
            currentText->append(buf, static_cast<size_t>(n));
        }
    }
}
