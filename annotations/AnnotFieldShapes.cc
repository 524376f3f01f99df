// The parts of form-field appearances drawn as shapes: widget borders, check and radio marks, push-button
// captions and the layout of signature appearances.

#include <algorithm>
#include <cmath>
#include <memory>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotFieldAppearance.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotTextLayout.h"
#include "annotations/DefaultAppearance.h"
#include "base/GooString.h"
#include "document/PageAttrs.h"
#include "fonts/GfxFont.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// A radius divided by this gives the x and y offsets of its point at 45 degrees, where the two
// half rings meet.
constexpr double sqrt2 = 1.4142135623730951;
// 1 - and 1 + the builder's quarter-circle constant: the control points of the half rings.
constexpr double ringNear = 0.44771525;
constexpr double ringFar = 1.55228475;

// Writes the dash operator of a dashed border, for example "[ 3.00 2.00] 0 d" for the lengths 3
// and 2. Other styles write nothing and keep the dash pattern already in force; an empty list
// gives "[] 0 d", a solid line.
void appendDash(AnnotAppearanceBuilder *builder, const AnnotBorder *border)
{
    if (border->getStyle() != AnnotBorder::borderDashed) {
        return;
    }
    builder->append("[");
    for (const double dash : border->getDash()) {
        builder->appendFormatted(" {0:.2f}", dash);
    }
    builder->append("] 0 d\n");
}

// `adjust` as AnnotColor::adjustColor takes it: 1 lighter, -1 darker.
AnnotColor adjusted(const AnnotColor &color, int adjust)
{
    AnnotColor copy = color;
    copy.adjustColor(adjust);
    return copy;
}

// Fills two L-shaped bands that meet on the diagonals at the lower left and upper right corners. A
// bevelled border looks raised, with the lighter band at the upper left; an inset one swaps the
// shades. With w = 2 in a 100 x 20 box, the first band runs through (0,0), (0,20), (100,20),
// (98,18), (2,18) and (2,2).
void appendBevelBands(AnnotAppearanceBuilder *builder, const AnnotColor &color, bool inset, double w, double width,
                      double height)
{
    const AnnotColor upperLeft = adjusted(color, inset ? -1 : 1);
    builder->writeColorOperator(&upperLeft, true);
    builder->append("0 0 m\n");
    builder->appendFormatted("0 {0:.2f} l\n", height);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", width, height);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", width - w, height - w);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", w, height - w);
    builder->appendFormatted("{0:.2f} {0:.2f} l\n", w);
    builder->append("f\n");

    const AnnotColor lowerRight = adjusted(color, inset ? 1 : -1);
    builder->writeColorOperator(&lowerRight, true);
    builder->append("0 0 m\n");
    builder->appendFormatted("{0:.2f} 0 l\n", width);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", width, height);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", width - w, height - w);
    builder->appendFormatted("{0:.2f} {1:.2f} l\n", width - w, w);
    builder->appendFormatted("{0:.2f} {0:.2f} l\n", w);
    builder->append("f\n");
}

// Draws the border along the box edges, then clips to the area inside it. No q or Q is written
// here, so the clip stays in force for what is appended next and keeps it off the border.
void appendRectangularBorder(AnnotAppearanceBuilder *builder, const AnnotBorder *border, const AnnotColor &color,
                             double width, double height)
{
    const double w = border->getWidth();
    switch (border->getStyle()) {
    case AnnotBorder::borderSolid:
    case AnnotBorder::borderDashed:
        appendDash(builder, border);
        builder->appendFormatted("{0:.2f} w\n", w);
        builder->writeColorOperator(&color, false);
        // A stroke is centred on its path, so the path lies w / 2 inside the edge. For 100 x 20
        // with w = 2 this writes "1.00 1.00 98.00 18.00 re s", and the line covers just the outer
        // 2 units.
        builder->appendFormatted("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re s\n", w / 2, width - w, height - w);
        break;
    case AnnotBorder::borderBeveled:
    case AnnotBorder::borderInset:
        appendBevelBands(builder, color, border->getStyle() == AnnotBorder::borderInset, w, width, height);
        break;
    case AnnotBorder::borderUnderlined:
        builder->appendFormatted("{0:.2f} w\n", w);
        builder->writeColorOperator(&color, false);
        builder->appendFormatted("0 0 m {0:.2f} 0 l s\n", width);
        break;
    default:
        break;
    }
    builder->appendFormatted("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n", w, width - 2 * w, height - 2 * w);
}

// Strokes half a circle as two Bezier quarters, in the line width the caller has set. The radius
// is k * sqrt2, since the path starts at (k, k) from the centre; the upper-left half runs from 45
// degrees over the top and the left to 225 degrees.
void appendHalfRing(AnnotAppearanceBuilder *builder, const AnnotColor &color, double cx, double cy, double k,
                    bool upperLeft)
{
    // The lower-right ring is the upper-left one turned by half a turn about the centre.
    const double s = upperLeft ? 1 : -1;
    builder->writeColorOperator(&color, false);
    builder->appendFormatted("{0:.2f} {1:.2f} m\n", cx + s * k, cy + s * k);
    builder->appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + s * ringNear * k,
                             cy + s * ringFar * k, cx - s * ringNear * k, cy + s * ringFar * k, cx - s * k,
                             cy + s * k);
    builder->appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - s * ringFar * k,
                             cy + s * ringNear * k, cx - s * ringFar * k, cy - s * ringNear * k, cx - s * k,
                             cy - s * k);
    builder->append("S\n");
}

// Fits a circle to the shorter side of the box, about its centre. An underlined border becomes a
// full circle like a solid one. Unlike the rectangular border, this sets no clip.
void appendCircularBorder(AnnotAppearanceBuilder *builder, const AnnotBorder *border, const AnnotColor &color,
                          double width, double height)
{
    const double w = border->getWidth();
    const double cx = width / 2;
    const double cy = height / 2;
    const double r = std::min(width, height) / 2;
    switch (border->getStyle()) {
    case AnnotBorder::borderSolid:
    case AnnotBorder::borderDashed:
    case AnnotBorder::borderUnderlined:
        appendDash(builder, border);
        builder->appendFormatted("{0:.2f} w\n", w);
        builder->writeColorOperator(&color, false);
        builder->appendCircle(cx, cy, r - w / 2, r - w / 2, false, true);
        break;
    case AnnotBorder::borderBeveled:
    case AnnotBorder::borderInset: {
        const bool inset = border->getStyle() == AnnotBorder::borderInset;
        // The border width is split into two rings of w / 2: the plain colour outside, the two
        // shades inside. With r = 10 and w = 2, the outer path at 9.5 covers 9 to 10 and the inner
        // one at 8.5 covers 8 to 9.
        builder->appendFormatted("{0:.2f} w\n", w / 2);
        builder->writeColorOperator(&color, false);
        builder->appendCircle(cx, cy, r - w / 4, r - w / 4, false, true);
        // The inner radius as the offset of its 45-degree point: 8.5 / sqrt2, about 6.01, in the
        // example above.
        const double k = (r - 0.75 * w) / sqrt2;
        appendHalfRing(builder, adjusted(color, inset ? -1 : 1), cx, cy, k, true);
        appendHalfRing(builder, adjusted(color, inset ? 1 : -1), cx, cy, k, false);
        break;
    }
    default:
        break;
    }
}

const GooString *normalCaption(const AnnotAppearanceCharacs *appearCharacs)
{
    return appearCharacs ? appearCharacs->getNormalCaption() : nullptr;
}

// The font a signature text is drawn in: the DA's font from the form's resources, else a standard font made
// under the DA's name. `resourcesDict` null measures without adding.
std::shared_ptr<GfxFont> signatureFont(Form *form, const std::string &fontName, XRef *xref, Dict *resourcesDict)
{
    AnnotFormServices *services = form ? getAnnotFormServices() : nullptr;
    if (GfxResources *resources = services ? services->getDefaultResources(form) : nullptr) {
        if (std::shared_ptr<GfxFont> font = resources->lookupFont(fontName)) {
            return font;
        }
    }
    // The alias lookup takes names with their slash, which the parsed DA name lacks here.
    // Helvetica is the fallback.
    const char *baseFont = expandStandardFontAlias("/" + fontName, "Helvetica");
    if (resourcesDict) {
        return addStandardFontResource(xref, resourcesDict, fontName.c_str(), baseFont);
    }
    // The font is made in the same way, but its entry goes into a dictionary dropped on return, so
    // measuring leaves the appearance's resources as they were.
    Dict scratch(xref);
    return addStandardFontResource(xref, &scratch, fontName.c_str(), baseFont);
}

// A DA that names no font is drawn in Helvetica under the usual field name of that font.
std::string signatureFontName(const DefaultAppearance &da)
{
    return da.getFontName().empty() ? std::string("Helv") : da.getFontName();
}

// The automatic size of a signature text. Where the form's resources lack the DA's font, the size is measured
// in the standard font the text will be drawn in, which is the one that must fit.
double signatureFontSize(Form *form, const DefaultAppearance &da, const GooString &text, double width, double height,
                         XRef *xref)
{
    const std::shared_ptr<GfxFont> font = signatureFont(form, signatureFontName(da), xref, nullptr);
    return font ? Annot::calculateFontSize(form, font.get(), &text, width, height, false) : 0;
}

} // namespace

// Only the size of `rect` counts: the border is drawn in the appearance's own space, from (0, 0).
// Without a border colour the background colour is used; with neither, nothing is written, not
// even the clip.
void AnnotAppearanceBuilder::appendWidgetBorder(const AnnotFieldAppearanceData &field, const AnnotBorder *border,
                                                const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect)
{
    if (!border || !appearCharacs) {
        return;
    }
    const AnnotColor *color = appearCharacs->getBorderColor();
    if (!color) {
        color = appearCharacs->getBackColor();
    }
    if (!color) {
        return;
    }
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;
    // A radio button with a caption gets the rectangular border; the round one goes with the dot
    // that appendButtonField draws when there is no caption.
    const bool circular = field.type == annotFieldTypeButton && field.buttonType == annotButtonRadio &&
                          !appearCharacs->getNormalCaption();
    if (circular) {
        appendCircularBorder(this, border, *color, width, height);
    } else {
        appendRectangularBorder(this, border, *color, width, height);
    }
}

// Draws the mark or caption of a button in the state `appearState`, which push buttons ignore. The
// result is also true when there is nothing to draw, as for a check box that is "Off": an empty
// appearance is a valid one. Otherwise the result is that of appendFieldText.
bool AnnotAppearanceBuilder::appendButtonField(const AnnotFieldAppearanceData &field, Form *form,
                                               GfxResources *resources, const GooString *da,
                                               const AnnotBorder *border,
                                               const AnnotAppearanceCharacs *appearCharacs, const PDFRectangle *rect,
                                               const std::string *appearState, XRef *xref, Dict *resourcesDict)
{
    const GooString *caption = normalCaption(appearCharacs);
    const bool off = !appearState || *appearState == "Off";
    switch (field.buttonType) {
    case annotButtonCheck: {
        if (off) {
            return true;
        }
        // "3" is the check mark of ZapfDingbats.
        const GooString checkMark("3");
        return appendFieldText(caption ? caption : &checkMark, form, da, resources, border, appearCharacs, rect,
                               VariableTextQuadding::centered, xref, resourcesDict, fieldTextForceZapfDingbats, 0);
    }
    case annotButtonPush:
        if (!caption) {
            return true;
        }
        return appendFieldText(caption, form, da, resources, border, appearCharacs, rect,
                               VariableTextQuadding::centered, xref, resourcesDict, 0, 0);
    case annotButtonRadio: {
        AnnotFormServices *services = getAnnotFormServices();
        // `off` has to be tested first, as it guards the dereference of a null `appearState`. The
        // widget's state alone is not enough: the form must also hold it as the field's value.
        if (off || !services || !services->isButtonInState(field.field, *appearState)) {
            return true;
        }
        if (caption) {
            return appendFieldText(caption, form, da, resources, border, appearCharacs, rect,
                                   VariableTextQuadding::centered, xref, resourcesDict, fieldTextForceZapfDingbats, 0);
        }
        if (const AnnotColor *color = appearCharacs ? appearCharacs->getBorderColor() : nullptr) {
            const double width = rect->x2 - rect->x1;
            const double height = rect->y2 - rect->y1;
            // The dot's radius is a fifth of the shorter side: 4 in a 20 x 20 box.
            const double r = 0.2 * std::min(width, height);
            writeColorOperator(color, true);
            appendCircle(width / 2, height / 2, r, r, true, false);
        }
        return true;
    }
    default:
        return true;
    }
}

// Draws an optional image and the text over it, in one block or, when there is a left text, in two
// side by side. Returns false with nothing written when the main text is empty, even if a left
// text or an image is set.
bool AnnotAppearanceBuilder::appendSignatureField(const AnnotFieldAppearanceData &field, Form *form,
                                                  const GooString *da, const AnnotBorder *border,
                                                  const PDFRectangle *rect, XRef *xref, Dict *resourcesDict)
{
    if (field.signatureText.empty()) {
        return false;
    }
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;
    if (field.signatureImage != Ref::INVALID() && resourcesDict) {
        Object xObjects = resourcesDict->lookup("XObject");
        // A shared XObject dictionary is copied so that the image is named in this appearance only.
        xObjects = xObjects.isDictObject() ? xObjects.deepCopy() : Object(std::make_unique<Dict>(xref));
        xObjects.getDictPtr()->set("SigImg", Object(field.signatureImage));
        resourcesDict->set("XObject", std::move(xObjects));
        // An image fills the unit square, so this matrix stretches it over the whole widget
        // without keeping its proportions. q and Q keep the scaling away from the text that
        // follows.
        appendFormatted("\nq {0:.1g} {1:.1g} {2:.1g} {3:.1g} {4:.1g} {5:.1g} cm /{6:s} Do Q\n", width, 0.0, 0.0,
                        height, 0.0, 0.0, "SigImg");
    }

    const std::string daText = da ? std::string(*da) : std::string();
    const double bw = border ? border->getWidth() : 0;
    if (!field.signatureLeftText.empty()) {
        const double halfWidth = (width - 2 * bw - 4) / 2;
        DefaultAppearance leftDa(daText);
        double leftSize = field.signatureLeftFontSize;
        if (leftSize == 0) {
            leftSize = signatureFontSize(form, leftDa, field.signatureLeftText, halfWidth, height - 2 * bw, xref);
        }
        // The left size comes from the field or is measured, and replaces the DA's own size, which
        // counts for the main text alone. Hence each half parses the DA for itself.
        leftDa.setFontPtSize(leftSize);
        const PDFRectangle leftBox(rect->x1, rect->y1, rect->x1 + width / 2, rect->y2);
        appendSignatureText(this, field.signatureLeftText, form, leftDa, border, leftBox, xref, resourcesDict, 0, true,
                            VariableTextQuadding::centered);

        DefaultAppearance mainDa(daText);
        if (mainDa.getFontPtSize() <= 0) {
            mainDa.setFontPtSize(
                signatureFontSize(form, mainDa, field.signatureText, halfWidth, height - 2 * bw, xref));
        }
        // The box gives appendSignatureText only a size; the move into the right half comes from
        // the offset width / 2 passed with it.
        const PDFRectangle rightBox(rect->x1 + width / 2, rect->y1, rect->x2, rect->y2);
        appendSignatureText(this, field.signatureText, form, mainDa, border, rightBox, xref, resourcesDict,
                            width / 2, true, VariableTextQuadding::leftJustified);
        return true;
    }

    DefaultAppearance mainDa(daText);
    // A DA without a size (or with 0) asks for the size that fits, here over the whole widget; handing 0 on
    // would lay every character out on a line of its own.
    if (mainDa.getFontPtSize() <= 0) {
        mainDa.setFontPtSize(
            signatureFontSize(form, mainDa, field.signatureText, width - 2 * bw - 4, height - 2 * bw, xref));
    }
    appendSignatureText(this, field.signatureText, form, mainDa, border, *rect, xref, resourcesDict, 0, false,
                        VariableTextQuadding::leftJustified);
    return true;
}

// Writes one balanced q ... Q block: the clip, the colour, then the lines broken to the inner
// width. The font size in `da` must be settled beforehand, since a 0 is not replaced here.
void appendSignatureText(AnnotAppearanceBuilder *builder, const GooString &text, Form *form,
                         const DefaultAppearance &da, const AnnotBorder *border, const PDFRectangle &box, XRef *xref,
                         Dict *resourcesDict, double xOffset, bool centerVertically, VariableTextQuadding quadding)
{
    const double boxWidth = box.x2 - box.x1;
    const double boxHeight = box.y2 - box.y1;
    const double bw = border ? border->getWidth() : 0;
    builder->append("q\n");
    if (bw > 0) {
        builder->writeBorderStyle(border);
    }
    const double m = 2 * bw;
    const double innerWidth = boxWidth - 2 * m;
    const std::string fontName = signatureFontName(da);
    const std::shared_ptr<GfxFont> font = signatureFont(form, fontName, xref, resourcesDict);
    builder->appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re W n\n", xOffset + m, m, innerWidth, boxHeight - 2 * m);
    builder->writeColorOperator(da.getFontColor(), true);
    const double fontSize = da.getFontPtSize();
    MultiLineText lines;
    // Without a font `lines` stays empty, and the text object below is still opened and closed.
    if (font) {
        lines = appendMultiLineText(text, form, *font, fontName, quadding, innerWidth, fontSize, 0);
    }
    // The top of the text is the inner top edge, or lower when the block is centred over the full
    // box height. For a box 50 high, a border of 1 and three lines of size 10, that is 48, or 50 -
    // (50 - 30) / 2 = 40 when centred. Text as tall as the box or taller starts at the inner top
    // edge.
    double y = boxHeight - m;
    if (centerVertically && fontSize * lines.nLines < boxHeight) {
        y = boxHeight - (boxHeight - fontSize * lines.nLines) / 2;
    }
    builder->appendFormatted("BT 1 0 0 1 {0:.2f} {1:.2f} Tm\n", xOffset + m, y);
    builder->append(lines.text.c_str());
    builder->append("ET Q\n");
}
