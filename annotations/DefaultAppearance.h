#ifndef CORVANE_ANNOTATIONS_DEFAULTAPPEARANCE_H
#define CORVANE_ANNOTATIONS_DEFAULTAPPEARANCE_H

// A default-appearance string (/DA) as its three parts: font resource name, font size and fill colour.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotations/AnnotColor.h"

class DefaultAppearance
{
public:
    DefaultAppearance(const std::string &fontNameA, double fontPtSizeA, std::unique_ptr<AnnotColor> &&fontColorA);
    // The font from the last Tf, the colour from the last g, rg or k; size -1 without a Tf.
    explicit DefaultAppearance(const std::string &da);
    DefaultAppearance(const DefaultAppearance &) = delete;
    DefaultAppearance &operator=(const DefaultAppearance &) = delete;

    // The colour operator, then the Tf operator, each on a line of its own.
    std::string toAppearanceString() const;

    void setFontName(const std::string &fontNameA) { fontName = fontNameA; }
    void setFontPtSize(double fontPtSizeA) { fontPtSize = fontPtSizeA; }
    void setFontColor(std::unique_ptr<AnnotColor> &&fontColorA) { fontColor = std::move(fontColorA); }
    const std::string &getFontName() const { return fontName; }
    double getFontPtSize() const { return fontPtSize; }
    const AnnotColor *getFontColor() const { return fontColor.get(); }

    // Splits a default-appearance string at white space as the content lexer knows it, appending the tokens;
    // the index of the last token equal to `op`, if any. Form fields read their /DA with it as well.
    static std::optional<size_t> tokenize(const std::string &da, std::vector<std::string> *tokens, const char *op);

private:
    std::string fontName;
    double fontPtSize = -1;
    std::unique_ptr<AnnotColor> fontColor;
};

#endif
