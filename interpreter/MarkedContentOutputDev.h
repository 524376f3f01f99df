#ifndef CORVANE_INTERPRETER_MARKEDCONTENTOUTPUTDEV_H
#define CORVANE_INTERPRETER_MARKEDCONTENTOUTPUTDEV_H

// A device that collects the text of one marked-content item: what lies between a BDC whose properties carry
// the item's MCID and its EMC, in one content stream (a page's own contents or one form XObject). The text
// comes as spans, each a run in one font and one colour; the logical structure builds an element's text from
// them. One device serves one item.

#include <memory>
#include <vector>

#include "base/GooString.h"
#include "graphics/GfxColor.h"
#include "interpreter/OutputDev.h"
#include "objects/Object.h"

class GfxFont;
class UnicodeMap;

// A run of collected text with its font and colour. Copies share one record, which nothing changes after the
// span is made.
class TextSpan
{
public:
    TextSpan(const TextSpan &other) = default;
    TextSpan &operator=(const TextSpan &other) = default;
    ~TextSpan() = default;

    // May be null.
    const std::shared_ptr<GfxFont> &getFont() const { return data->font; }
    // In the configured text encoding.
    const GooString *getText() const { return data->text.get(); }
    const GfxRGB &getColor() const { return data->color; }

private:
    struct Data
    {
        std::shared_ptr<GfxFont> font;
        std::unique_ptr<GooString> text;
        GfxRGB color;
    };

    TextSpan(const std::shared_ptr<GfxFont> &font, std::unique_ptr<GooString> text, const GfxRGB &color)
        : data(std::make_shared<const Data>(Data{font, std::move(text), color}))
    {
    }

    std::shared_ptr<const Data> data;

    friend class MarkedContentOutputDev;
};

using TextSpanArray = std::vector<TextSpan>;

class MarkedContentOutputDev : public OutputDev
{
public:
    // stmObj: the reference of the form XObject whose stream holds the item, or any other object for the
    // page's own contents.
    MarkedContentOutputDev(int mcidA, const Object &stmObj);
    ~MarkedContentOutputDev() override;

    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return true; }
    bool interpretsType3Glyphs() override { return false; }
    bool wantsNonText() override { return false; }
    bool wantsCharCount() override { return false; }

    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    void endPage() override;
    void drawChar(GfxState *state, double xx, double yy, double dx, double dy, double ox, double oy, CharCode c,
                  int nBytes, const Unicode *u, int uLen) override;
    void endMarkedContent(GfxState *state) override;
    void beginMarkedContent(const char *name, Dict *properties) override;
    void beginForm(Object *obj, Ref id) override;
    void endForm(Object *obj, Ref id) override;

    virtual bool isOk() { return true; }

    const TextSpanArray &getTextSpans() const { return textSpans; }

    // Whether the stream being interpreted is the one that holds the item.
    bool contentStreamMatch() const;
    // Whether text in `font` must start a new span.
    bool needFontChange(const std::shared_ptr<GfxFont> &font) const;
    // Closes the current span, if it holds any text.
    void endSpan();

private:
    bool inMarkedContent() const { return !mcidStack.empty(); }

    std::shared_ptr<GfxFont> currentFont;
    std::unique_ptr<GooString> currentText;
    GfxRGB currentColor = {0, 0, 0};
    TextSpanArray textSpans;
    int mcid;
    // The MCIDs of the sections open inside the item; empty outside it.
    std::vector<int> mcidStack;
    // The form XObjects being drawn, innermost last.
    std::vector<Ref> formStack;
    double pageWidth = 0;
    double pageHeight = 0;
    const UnicodeMap *unicodeMap = nullptr;
    Object stmRef;
};

#endif
