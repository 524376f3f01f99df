#ifndef CORVANE_TEXT_TEXTWORD_H
#define CORVANE_TEXT_TEXTWORD_H

// Fonts, characters and words of a page as the text device collects them. Coordinates are device coordinates
// with the y axis pointing down; a rotation 0 to 3 names the reading direction (0 left to right, 1 downward,
// 2 right to left upside down, 3 upward).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CharTypes.h"
#include "graphics/Matrix.h"
#include "objects/Object.h"

class AnnotLink;
class GfxFont;
class GfxState;
class TextSelectionVisitor;
struct PDFRectangle;

class TextFontInfo
{
public:
    explicit TextFontInfo(const GfxState *state);

    bool matches(const GfxState *state) const;
    bool matches(const TextFontInfo *fontInfo) const;
    bool matches(const Ref *ref) const;

    // Fractions of the font size; without a font those of a typical Latin face.
    double getAscent() const;
    double getDescent() const;
    int getWMode() const;

    const std::shared_ptr<GfxFont> &getFont() const { return gfxFont; }
    const std::optional<std::string> &getFontName() const { return fontName; }
    unsigned int getFlags() const { return flags; }

private:
    std::shared_ptr<GfxFont> gfxFont;
    std::optional<std::string> fontName;
    unsigned int flags;
};

// One character of a word, held by value in the word.
struct TextCharInfo
{
    Unicode unicode;
    CharCode charCode;
    int charPos;
    double edge; // start along the primary axis
    TextFontInfo *font;
    Matrix textMat;
};

class TextWord
{
public:
    TextWord(const GfxState *state, int rotA, double fontSizeA);

    void addChar(TextFontInfo *font, double x, double y, double dx, double dy, int charPos, int charLen, CharCode c,
                 Unicode u, const Matrix &textMat);
    void setInitialBounds(TextFontInfo *font, double x, double y);
    // Folds a spacing accent into the letter it sits on, in either drawing order; false leaves the word as it was.
    bool addCombining(TextFontInfo *font, double fontSizeA, double x, double y, double dx, double dy, int charPos,
                      int charLen, CharCode c, Unicode u, const Matrix &textMat);
    void merge(TextWord *word);
    double primaryDelta(const TextWord *word) const;
    static bool cmpYX(const TextWord *a, const TextWord *b);

    // The characters in the configured text encoding; empty without one.
    std::string getText() const;
    void getCharBBox(int charIdx, double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const;
    // Hands the characters whose middles lie inside the selection along the word to the visitor.
    void visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection) const;
    // The selected characters [begin, end) of the word along its axis between a and b, in either order; false
    // when there are none.
    bool selectedChars(double a, double b, int *begin, int *end) const;

    int getRotation() const { return rot; }
    int getWMode() const { return wMode; }
    void getBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }
    double getBaseline() const { return base; }
    double getFontSize() const { return fontSize; }
    int getLength() const { return static_cast<int>(chars.size()); }
    const TextCharInfo &getChar(int i) const { return chars[static_cast<size_t>(i)]; }
    Unicode getUnicode(int i) const { return chars[static_cast<size_t>(i)].unicode; }
    int getCharPos() const { return chars.empty() ? charPosEnd : chars.front().charPos; }
    int getCharPosEnd() const { return charPosEnd; }
    double getEdgeEnd() const { return edgeEnd; }
    bool getSpaceAfter() const { return spaceAfter; }
    bool isUnderlined() const { return underlined; }
    bool isInvisible() const { return invisible; }
    AnnotLink *getLink() const { return link; }
    void getColor(double *r, double *g, double *b) const
    {
        *r = colorR;
        *g = colorG;
        *b = colorB;
    }
    TextWord *getNext() const { return next; }

    // The start along the primary axis (the smallest x for rotation 0, the largest for rotation 2, ...).
    double primaryStart() const;
    // Twice the centre along the primary axis, signed so that ascending order is reading order.
    double primaryCentreKey() const;

private:
    friend class TextPage;
    friend class TextPool;
    friend class TextLine;
    friend class TextBlock;
    friend class TextLayout;

    int rot;
    int wMode;
    double xMin, xMax, yMin, yMax;
    double base;
    double fontSize;
    std::vector<TextCharInfo> chars;
    int charPosEnd;
    double edgeEnd;
    bool spaceAfter;
    bool underlined;
    bool invisible;
    TextWord *next;
    double colorR, colorG, colorB;
    AnnotLink *link;
};

// Character positions count content-stream bytes; a hostile stream of more than 2^31 bytes wraps them instead
// of overflowing a signed counter.
inline int addCharPos(int pos, int n)
{
    return static_cast<int>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(n));
}

#endif
