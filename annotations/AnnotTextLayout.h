#ifndef CORVANE_ANNOTATIONS_ANNOTTEXTLAYOUT_H
#define CORVANE_ANNOTATIONS_ANNOTTEXTLAYOUT_H

// Text of generated appearances: PDF text strings turned into a font's codes, measured, broken into lines
// that fit, set in fallback fonts where the main font has no glyph, and written as escaped literal strings.
// Widths are in text space at a font size of 1.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annotations/VariableTextQuadding.h"
#include "base/GooString.h"
#include "objects/Object.h"

class AnnotAppearanceBuilder;
class Dict;
class Form;
class GfxFont;
class XRef;

// One line laid out from a position in a text, switching to the form's fallback fonts for characters the
// main font cannot show.
class HorizontalTextLayouter
{
public:
    struct Piece
    {
        std::string text;
        // Empty for the main font, else the resource name of a fallback font in the form's DR.
        std::string fontName;
        double width = 0;
        int charCount = 0;
    };

    HorizontalTextLayouter(const GooString *text, Form *form, const GfxFont *font, std::optional<double> availableWidth,
                           bool noReencode);
    // The line that starts at byte `start` of the text, read in the encoding of the whole text.
    HorizontalTextLayouter(std::string_view text, size_t start, Form *form, const GfxFont *font,
                           std::optional<double> availableWidth, bool noReencode);

    const std::vector<Piece> &getPieces() const { return pieces; }
    // The position after the line: the bytes consumed from the text's start, byte-order mark included.
    size_t getConsumedText() const { return consumedText; }
    double totalWidth() const;
    int totalCharCount() const;

private:
    void layout(std::string_view text, size_t start, Form *form, const GfxFont *font,
                std::optional<double> availableWidth, bool noReencode);

    std::vector<Piece> pieces;
    size_t consumedText = 0;
};

// Annot::layoutText and Annot::calculateFontSize (annotations/Annot.h) are defined with these.

struct MultiLineText
{
    std::string text;
    int nLines = 0;
};

// The text operators of a whole text block, from the current text position (the first line moves down by
// fontSize); the caller wraps them in BT ... ET.
MultiLineText appendMultiLineText(const GooString &text, Form *form, const GfxFont &font, const std::string &fontName,
                                  VariableTextQuadding quadding, double width, double fontSize, double margin);

// Adds a standard Type 1 font under `fontName` to the Font dictionary of `resourcesDict` and makes it.
std::shared_ptr<GfxFont> addStandardFontResource(XRef *xref, Dict *resourcesDict, const char *fontName,
                                                 const char *baseFont);

// Appends the bytes as a PDF literal string.
void appendEscapedLiteralString(AnnotAppearanceBuilder *builder, std::string_view bytes);

// The Font dictionary of an appearance's resources (of its form XObject Fm0 when asked), made local to them
// when it was shared through a reference; null when there is none.
Dict *getFontDictFromResourcesDict(const Object &resources, XRef *xref, bool useFormXObject);

#endif
