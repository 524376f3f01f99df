#ifndef CORVANE_ANNOTATIONS_ANNOTFREETEXT_H
#define CORVANE_ANNOTATIONS_ANNOTFREETEXT_H

// A text box shown on the page (FreeText): its contents in the font, size and colour of its default
// appearance, aligned by /Q, inside an optional border and fill. Without an appearance of its own it draws
// one with the form's DR fonts or a standard Helvetica.

#include <memory>
#include <optional>
#include <string>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotAppearanceParams.h"
#include "annotations/AnnotCalloutLine.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/DefaultAppearance.h"
#include "annotations/VariableTextQuadding.h"

class FontSubsetter;

class AnnotFreeText : public AnnotMarkup
{
public:
    enum AnnotFreeTextIntent
    {
        intentFreeText = 0,
        intentFreeTextCallout = 1,
        intentFreeTextTypeWriter = 2
    };

    // The size drawn when the default appearance gives none.
    static constexpr double undefinedFontPtSize = 10.0;

    AnnotFreeText(PDFDoc *docA, const PDFRectangle &rect);
    AnnotFreeText(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotFreeText() override;

    void draw(Gfx *gfx, bool printing) override;
    Object getAppearanceResDict() override;
    void setContents(std::unique_ptr<GooString> &&newContent) override;

    void setDefaultAppearance(const DefaultAppearance &da);
    void setQuadding(VariableTextQuadding newQuadding);
    // Null writes an empty string.
    void setStyleString(const GooString *newStyleString);
    // Null removes /CL.
    void setCalloutLine(std::unique_ptr<AnnotCalloutLine> &&line);
    void setIntent(AnnotFreeTextIntent newIntent);

    // Parsed from the stored /DA; owned by the caller.
    std::unique_ptr<DefaultAppearance> getDefaultAppearance() const;
    const std::string &getAppearanceString() const { return appearanceString; }
    VariableTextQuadding getQuadding() const { return quadding; }
    const GooString *getStyleString() const { return styleString.get(); }
    const AnnotCalloutLine *getCalloutLine() const { return calloutLine.get(); }
    AnnotFreeTextIntent getIntent() const { return intent; }
    const AnnotBorderEffectInfo *getBorderEffect() const { return borderEffect.get(); }
    const PDFRectangle *getRectangle() const { return rectangle.get(); }
    AnnotLineEndingStyle getEndStyle() const { return endStyle; }

    // Free-text appearances embed no font programs, so there is nothing to subset.
    std::optional<std::string> subsetFonts(const FontSubsetter *subsetter);

    void generateFreeTextAppearance();

private:
    void initialize(Dict *dict);

    std::string appearanceString;
    VariableTextQuadding quadding = VariableTextQuadding::leftJustified;
    std::unique_ptr<GooString> styleString;
    std::unique_ptr<AnnotCalloutLine> calloutLine;
    AnnotFreeTextIntent intent = intentFreeText;
    std::unique_ptr<AnnotBorderEffectInfo> borderEffect;
    std::unique_ptr<PDFRectangle> rectangle;
    AnnotLineEndingStyle endStyle = annotLineEndingNone;
};

#endif
