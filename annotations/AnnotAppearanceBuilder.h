#ifndef CORVANE_ANNOTATIONS_ANNOTAPPEARANCEBUILDER_H
#define CORVANE_ANNOTATIONS_ANNOTAPPEARANCEBUILDER_H

// The content text of a generated appearance stream and the drawing primitives every generator shares: colour
// operators, border style, ellipses and line endings. Coordinates are written with two decimals, colour
// components with five, always in fixed point.

#include <string>
#include <string_view>

class AnnotBorder;
class AnnotColor;
struct Matrix;

// The names are the PDF names of /LE.
enum AnnotLineEndingStyle
{
    annotLineEndingSquare = 0,
    annotLineEndingCircle = 1,
    annotLineEndingDiamond = 2,
    annotLineEndingOpenArrow = 3,
    annotLineEndingClosedArrow = 4,
    annotLineEndingNone = 5,
    annotLineEndingButt = 6,
    annotLineEndingROpenArrow = 7,
    annotLineEndingRClosedArrow = 8,
    annotLineEndingSlash = 9
};

// The style of an /LE name; a name that is none of the ten gives None.
AnnotLineEndingStyle parseLineEndingStyle(std::string_view name);
// The /LE name of a style; a value outside the ten is written as None.
const char *lineEndingStyleName(AnnotLineEndingStyle style);
// How far a line stops short of its end point for an ending of that style and size: the closed shapes are drawn
// from the end point back along the line, so the line must not run through them.
double lineEndingInset(AnnotLineEndingStyle style, double size);
// How far an ending of that style and size reaches beyond the end point along the line (the reversed arrows
// and the slash), which the appearance's box must take in.
double lineEndingOverhang(AnnotLineEndingStyle style, double size);

class AnnotAppearanceBuilder
{
public:
    AnnotAppearanceBuilder();
    ~AnnotAppearanceBuilder();
    AnnotAppearanceBuilder(const AnnotAppearanceBuilder &) = delete;
    AnnotAppearanceBuilder &operator=(const AnnotAppearanceBuilder &) = delete;

    // With the numbered placeholders of GooString::format.
    void appendFormatted(const char *format, ...);
    void append(const char *text) { buffer.append(text); }

    // The fill (g, rg, k) or stroke (G, RG, K) operator of a gray, RGB or CMYK colour; nothing for another
    // count or a missing colour.
    void writeColorOperator(const AnnotColor *color, bool fill);
    // The dash (empty unless dashed) and the line width.
    void writeBorderStyle(const AnnotBorder *border);
    // An ellipse of four Bézier segments, counter-clockwise from the rightmost point.
    void appendCircle(double cx, double cy, double rx, double ry, bool fill, bool stroke);
    // The shape ending a line at (x, y) that arrives along +x in the frame `m` maps to the page; `size` is the
    // shape's length along the line, negative for the start of a line (which mirrors the shape).
    void appendLineEnding(AnnotLineEndingStyle style, bool fill, const Matrix &m, double x, double y, double size);

    const std::string &getBuffer() const { return buffer; }

private:
    void appendLineEndSquare(double x, double y, double size, bool fill, const Matrix &m);
    void appendLineEndCircle(double x, double y, double size, bool fill, const Matrix &m);
    void appendLineEndDiamond(double x, double y, double size, bool fill, const Matrix &m);
    // `orientation` 1 points the arrow along the line, -1 against it.
    void appendLineEndArrow(double x, double y, double size, int orientation, bool isOpen, bool fill, const Matrix &m);
    void moveTo(const Matrix &m, double x, double y);
    void lineTo(const Matrix &m, double x, double y);
    void closeShape(bool fill);

    std::string buffer;
};

#endif
