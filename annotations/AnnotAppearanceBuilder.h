#ifndef CORVANE_ANNOTATIONS_ANNOTAPPEARANCEBUILDER_H
#define CORVANE_ANNOTATIONS_ANNOTAPPEARANCEBUILDER_H

// The content text of a generated appearance stream and the drawing primitives every generator shares: colour
// operators, border style, ellipses and line endings. Coordinates are written with two decimals, colour
// components with five, always in fixed point.

#include <string>
#include <string_view>

#include "annotations/VariableTextQuadding.h"

class AnnotAppearanceCharacs;
class AnnotBorder;
class AnnotColor;
class Dict;
class Form;
class GfxResources;
class GooString;
struct PDFRectangle;
class XRef;
struct AnnotFieldAppearanceData;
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

    // Form-field appearances (AnnotFieldAppearance.cc, AnnotFieldShapes.cc). Coordinates are relative to the
    // lower-left corner of `rect`; `resources` is the node fonts are looked up in (may be null) and
    // `resourcesDict` the appearance's own resources, which fonts made on the way are added to.

    // The field's content by its kind; false asks for another try with the form's DA.
    bool appendFieldAppearance(const AnnotFieldAppearanceData &field, Form *form, GfxResources *resources,
                               const GooString *da, const AnnotBorder *border,
                               const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect,
                               const std::string *appearState, XRef *xref, Dict *resourcesDict);
    // Text fields, combo boxes and button captions; `flags` of FieldTextFlags, `comb` the cell count (0: none).
    // False when no font could be selected, with nothing appended.
    bool appendFieldText(const GooString *text, Form *form, const GooString *da, GfxResources *resources,
                         const AnnotBorder *border, const AnnotAppearanceCharacs *appearCharacs,
                         const PDFRectangle *rect, VariableTextQuadding quadding, XRef *xref, Dict *resourcesDict,
                         int flags, int comb);
    bool appendListBox(const AnnotFieldAppearanceData &field, const AnnotBorder *border, const PDFRectangle *rect,
                       const GooString *da, GfxResources *resources, VariableTextQuadding quadding, XRef *xref,
                       Dict *resourcesDict);
    // The border in /MK's border colour (else its background colour) and the clip to its inside; radio
    // buttons without a caption get a round one and no clip.
    void appendWidgetBorder(const AnnotFieldAppearanceData &field, const AnnotBorder *border,
                            const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect);
    bool appendButtonField(const AnnotFieldAppearanceData &field, Form *form, GfxResources *resources,
                           const GooString *da, const AnnotBorder *border,
                           const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect,
                           const std::string *appearState, XRef *xref, Dict *resourcesDict);
    // The image (as /SigImg of the resources) under one block of text, or two side by side when there is a
    // left text. False when there is no main text.
    bool appendSignatureField(const AnnotFieldAppearanceData &field, Form *form, const GooString *da,
                              const AnnotBorder *border, const PDFRectangle *rect, XRef *xref, Dict *resourcesDict);

    // Set when a font selection had to add ZapfDingbats to the resources for a mark.
    bool getAddedDingbatsResource() const { return addedDingbatsResource; }
    void setAddedDingbatsResource(bool added) { addedDingbatsResource = added; }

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
    bool addedDingbatsResource = false;
};

#endif
