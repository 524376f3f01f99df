/*
 * Keeps the subtype and quadrilaterals of a text markup annotation in step with its dictionary and
 * paints them. The setters write the new value to the dictionary and invalidate the appearance, so
 * the work is left to the next draw. That draw decides whether the stored appearance will do; if
 * not, it measures a box around the quadrilaterals, lets one painting routine per subtype write
 * the operators, and wraps them in two nested forms that carry blend mode and opacity. The setters
 * and draw hold the annotation's mutex, and generation relies on the lock taken by draw.
 */
#include "annotations/AnnotTextMarkup.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "annotations/AnnotAppearanceBuilder.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// A zigzag of one quadrilateral advances 2 units a segment; far wider quadrilaterals only come from broken or
// hostile files, and their zigzag takes wider steps so as to stay within this many segments.
constexpr int maxSquigglySegments = 10000;
// All the zigzags of one annotation together: beyond this the content would grow out of proportion to the
// file, so later quadrilaterals get coarser zigzags.
constexpr long maxSquigglySegmentsTotal = 100000;

// Null also answers "not a text markup": setType then refuses the subtype, and the constructor
// writes no Subtype entry.
const char *textMarkupName(Annot::AnnotSubtype subtype)
{
    switch (subtype) {
    case Annot::typeHighlight:
        return "Highlight";
    case Annot::typeUnderline:
        return "Underline";
    case Annot::typeSquiggly:
        return "Squiggly";
    case Annot::typeStrikeOut:
        return "StrikeOut";
    default:
        return nullptr;
    }
}

} // namespace

// Both entries must be in the dictionary before initialize runs, because it reads them back.
// Without the QuadPoints array it would report a syntax error and clear ok on a brand new
// annotation.
AnnotTextMarkup::AnnotTextMarkup(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType) : AnnotMarkup(docA, rect)
{
    type = subType;
    if (const char *name = textMarkupName(subType)) {
        annotObj.setDictEntry("Subtype", Object::fromNameString(name));
    }
    auto quadPoints = std::make_unique<Array>(docA->getXRef());
    for (int i = 0; i < 8; ++i) {
        quadPoints->add(Object(0.0));
    }
    annotObj.setDictEntry("QuadPoints", Object(std::move(quadPoints)));
    initialize(annotObj.getDictPtr());
}

AnnotTextMarkup::AnnotTextMarkup(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    // Highlight is the fallback that stays when Subtype is absent or is none of the four names.
    type = typeHighlight;
    initialize(annotObj.getDictPtr());
}

AnnotTextMarkup::~AnnotTextMarkup() = default;

void AnnotTextMarkup::initialize(Dict *dict)
{
    if (const Object subtype = dict->lookup("Subtype"); subtype.isName()) {
        for (AnnotSubtype t : {typeHighlight, typeUnderline, typeSquiggly, typeStrikeOut}) {
            if (subtype.getNameString() == textMarkupName(t)) {
                type = t;
            }
        }
    }
    // Without an array the member stays null and the annotation is marked not ok;
    // generateTextMarkupAppearance copes with the null.
    if (const Object quadPoints = dict->lookup("QuadPoints"); quadPoints.isArray()) {
        quadrilaterals = std::make_unique<AnnotQuadrilaterals>(*quadPoints.getArray());
    } else {
        error(errSyntaxError, -1, "Bad Annot Text Markup QuadPoints");
        ok = false;
    }
}

void AnnotTextMarkup::setType(AnnotSubtype newType)
{
    // The name is looked up before anything is touched, so a refused subtype leaves type,
    // dictionary and appearance as they were.
    const char *name = textMarkupName(newType);
    if (!name) {
        error(errInternal, -1, "A text-markup annotation cannot take the subtype {0:d}", static_cast<int>(newType));
        return;
    }
    std::scoped_lock locker(mutex);
    type = newType;
    update("Subtype", Object::fromNameString(name));
    invalidateAppearance();
}

void AnnotTextMarkup::setQuadrilaterals(const AnnotQuadrilaterals &quadPoints)
{
    std::scoped_lock locker(mutex);
    auto array = std::make_unique<Array>(doc->getXRef());
    // Each quadrilateral becomes eight numbers, x1 y1 to x4 y4, so two quadrilaterals give an
    // array of 16.
    for (int i = 0; i < quadPoints.getQuadrilateralsLength(); ++i) {
        for (double v : {quadPoints.getX1(i), quadPoints.getY1(i), quadPoints.getX2(i), quadPoints.getY2(i),
                         quadPoints.getX3(i), quadPoints.getY3(i), quadPoints.getX4(i), quadPoints.getY4(i)}) {
            array->add(Object(v));
        }
    }
    // The member is rebuilt from the very array that goes into the dictionary, so the two agree.
    // This has to come before the array is moved away below.
    quadrilaterals = std::make_unique<AnnotQuadrilaterals>(*array);
    // Through update, so that a save writes the annotation even when nothing else marked it changed.
    update("QuadPoints", Object(std::move(array)));
    invalidateAppearance();
}

bool AnnotTextMarkup::shouldCreateApperance(Gfx *gfx) const
{
    if (appearance.isNullObject()) {
        return true;
    }
    // The other three subtypes accept whatever appearance is stored; only a highlight is inspected
    // further.
    if (type != typeHighlight) {
        return false;
    }
    const Object appearanceObj = appearance.fetch(gfx->getXRef());
    if (!appearanceObj.isStream()) {
        return true;
    }
    const Object resources = appearanceObj.streamGetDict()->lookup("Resources");
    // The presence of an ExtGState dictionary is enough; its entries are not examined for a blend
    // mode.
    return !resources.isDictObject() || !resources.dictLookupFetched("ExtGState").isDictObject();
}

// Strikes through the middle: the line joins the midpoint of points 1 and 3 to the midpoint of
// points 2 and 4. With y1 = 20 and y3 = 10 it starts at y = 15, and a slanted quadrilateral gets a
// slanted line.
const char *AnnotTextMarkup::appendStrikeOut(AnnotAppearanceBuilder &appearBuilder)
{
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.append("[] 0 d 1 w\n");
    const AnnotQuadrilaterals &q = *quadrilaterals;
    for (int i = 0; i < q.getQuadrilateralsLength(); ++i) {
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} m\n", (q.getX1(i) + q.getX3(i)) / 2,
                                      (q.getY1(i) + q.getY3(i)) / 2);
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} l\n", (q.getX2(i) + q.getX4(i)) / 2,
                                      (q.getY2(i) + q.getY4(i)) / 2);
        appearBuilder.append("S\n");
    }
    return nullptr;
}

// Draws from point 3 to point 4, the lower edge in the point order used throughout here.
const char *AnnotTextMarkup::appendUnderline(AnnotAppearanceBuilder &appearBuilder)
{
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.append("[] 0 d 1 w\n");
    // The stroke is centred on the edge, so half of its width lies outside the quadrilateral. The
    // box has to know this, since it becomes the BBox that clips the drawing.
    appearBBox->setBorderWidth(1);
    const AnnotQuadrilaterals &q = *quadrilaterals;
    for (int i = 0; i < q.getQuadrilateralsLength(); ++i) {
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} m\n", q.getX3(i), q.getY3(i));
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} l\n", q.getX4(i), q.getY4(i));
        appearBuilder.append("S\n");
    }
    return "Multiply";
}

const char *AnnotTextMarkup::appendSquiggly(AnnotAppearanceBuilder &appearBuilder)
{
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.append("[] 0 d 1 w\n");
    const AnnotQuadrilaterals &q = *quadrilaterals;
    long budget = maxSquigglySegmentsTotal;
    for (int i = 0; i < q.getQuadrilateralsLength(); ++i) {
        // Only the x of points 1 and 2 and the y of points 1 and 3 count, so the zigzag is level
        // even under a slanted quadrilateral. With y1 = 22 and y3 = 10, h is 2 and the line swings
        // between 12 and 10.
        const double x1 = q.getX1(i), x2 = q.getX2(i), y3 = q.getY3(i);
        const double h = (q.getY1(i) - y3) / 6;
        const double width = x2 - x1;
        // A coordinate that is not finite has no place to draw at, and would keep the zigzag from ending.
        if (!std::isfinite(x1) || !std::isfinite(y3) || !std::isfinite(h) || !std::isfinite(width)) {
            continue;
        }
        // The lower bound of 1 keeps the division below valid once the budget is used up; later
        // quadrilaterals then get a single segment each.
        const int maxSegments = static_cast<int>(std::clamp<long>(budget, 1, maxSquigglySegments));
        // A width of 100 keeps the step of 2 and takes 50 segments; a width of 50000 with the full
        // budget is limited to 10000 segments, so the step grows to 5.
        const double step = std::max(2.0, width / maxSegments);
        double x = x1;
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} m\n", x, y3 + h);
        int segments = 0;
        bool down = true;
        // At least one segment is drawn, even for a zero or negative width. The last one may pass
        // x2: a width of 5 ends at x1 + 6. The segment count also ends the loop where x is so
        // large that adding the step no longer changes it.
        do {
            x += step;
            appearBuilder.appendFormatted("{0:.2f} {1:.2f} l\n", x, down ? y3 : y3 + h);
            down = !down;
            ++segments;
        } while (x < x2 && segments < maxSegments);
        appearBuilder.append("S\n");
        budget -= segments;
    }
    return "Multiply";
}

const char *AnnotTextMarkup::appendHighlight(AnnotAppearanceBuilder &appearBuilder)
{
    appearBuilder.writeColorOperator(color.get(), true);
    const AnnotQuadrilaterals &q = *quadrilaterals;
    double biggestBorder = 0;
    for (int i = 0; i < q.getQuadrilateralsLength(); ++i) {
        const double x1 = q.getX1(i), y1 = q.getY1(i), x2 = q.getX2(i), y2 = q.getY2(i);
        const double x3 = q.getX3(i), y3 = q.getY3(i), x4 = q.getX4(i), y4 = q.getY4(i);
        // The ends bulge out by a quarter of the height, like a marker's round tip.
        const double h = std::fabs(y1 - y3) / 4;
        biggestBorder = std::max(biggestBorder, h);
        // The outline runs from point 3 up the bulging left side to point 1, along the top to
        // point 2 and down the right side to point 4; the fill operator closes it along the
        // bottom.
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} m\n", x3, y3);
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", x3 - h, y3 + h, x1 - h,
                                      y1 - h, x1, y1);
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} l\n", x2, y2);
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", x2 + h, y2 - h, x4 + h,
                                      y4 + h, x4, y4);
        appearBuilder.append("f\n");
    }
    // One border width serves the whole box, so the largest bulge is used. A quadrilateral 12 high
    // has control points 3 outside its sides, and the curve never goes beyond them.
    appearBBox->setBorderWidth(biggestBorder);
    return "Multiply";
}

void AnnotTextMarkup::generateTextMarkupAppearance()
{
    // An empty list lets the loops below run zero times, which yields an empty drawing instead of
    // a null dereference.
    if (!quadrilaterals) {
        quadrilaterals = std::make_unique<AnnotQuadrilaterals>(nullptr, 0);
    }
    // Needed before the painting routines run, because underline and highlight set its border
    // width.
    appearBBox = std::make_unique<AnnotAppearanceBounds>(*rect);
    for (int i = 0; i < quadrilaterals->getQuadrilateralsLength(); ++i) {
        const AnnotQuadrilaterals &q = *quadrilaterals;
        for (const auto &[x, y] : {std::pair{q.getX1(i), q.getY1(i)}, std::pair{q.getX2(i), q.getY2(i)},
                                   std::pair{q.getX3(i), q.getY3(i)}, std::pair{q.getX4(i), q.getY4(i)}}) {
            // The box takes offsets from the lower left corner of rect, while the quadrilaterals
            // are in page coordinates. With rect->x1 = 100, a point at x = 130 is passed as 30.
            appearBBox->extendTo(x - rect->x1, y - rect->y1);
        }
    }

    AnnotAppearanceBuilder appearBuilder;
    appearBuilder.append("q\n");
    const char *blendMode = nullptr;
    switch (type) {
    case typeStrikeOut:
        blendMode = appendStrikeOut(appearBuilder);
        break;
    case typeUnderline:
        blendMode = appendUnderline(appearBuilder);
        break;
    case typeSquiggly:
        blendMode = appendSquiggly(appearBuilder);
        break;
    default:
        blendMode = appendHighlight(appearBuilder);
        break;
    }
    appearBuilder.append("Q\n");

    // The drawing is in page coordinates, and so is its box.
    const double bbox[4] = {appearBBox->getPageXMin(), appearBBox->getPageYMin(), appearBBox->getPageXMax(),
                            appearBBox->getPageYMax()};
    // The blend mode is set outside the drawing's group, where it blends with the page beneath, even at full
    // opacity.
    Object drawing = createForm(appearBuilder.getBuffer(), bbox, true, Object(objNull));
    // Fm0 and GS0 must match the names used in the content string of the outer form below.
    std::unique_ptr<Dict> resources = createResourcesDict("Fm0", std::move(drawing), "GS0", 1, blendMode);
    appearance = createAppearanceForm("/GS0 gs\n/Fm0 Do", bbox, Object(std::move(resources)), getOpacity());
}

void AnnotTextMarkup::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    // A generated appearance is kept in the appearance member, so later draws can reuse it until a
    // setter invalidates it.
    if (shouldCreateApperance(gfx)) {
        generateTextMarkupAppearance();
    }
    drawOnAppearanceBounds(gfx);
}
