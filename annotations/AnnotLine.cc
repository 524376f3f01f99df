/*
 * Reads a line annotation's dictionary into fields and turns those fields into a drawing. Both
 * constructors run initialize, which puts defaults in place of unusable entries; the setters store
 * a new value and, where the drawing depends on it, drop the appearance. draw and
 * getAppearanceResDict call generateLineAppearance when there is no appearance, so several changes
 * in a row cost one regeneration. The drawing is laid out in the line's own coordinates, x along
 * the line from the first vertex and y across it, and one matrix maps it into the form. The
 * setters, draw and getAppearanceResDict hold the annotation's mutex; generateLineAppearance
 * relies on its caller for that.
 */
#include "annotations/AnnotLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "annotations/AnnotTextLayout.h"
#include "document/PDFDoc.h"
#include "fonts/GfxFont.h"
#include "graphics/Matrix.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// An entry that is not a number counts as 0, so one bad coordinate leaves the others usable.
// Callers check the array's length first.
double numberAt(const Object &array, int i)
{
    const Object item = array.getArrayItem(i);
    return item.isNum() ? item.getNumber() : 0;
}

// The lines of the caption, laid out without a limit: their codes and widths at size 1.
struct CaptionLines
{
    std::vector<GooString> codes;
    std::vector<double> widths;
    double maxWidth = 0;
};

CaptionLines layoutCaption(const GooString &contents, const GfxFont *font)
{
    CaptionLines lines;
    size_t position = 0;
    while (position < contents.size()) {
        const size_t before = position;
        GooString out;
        double width = 0;
        Annot::layoutText(&contents, &out, &position, font, &width, 0, nullptr, false, nullptr);
        // A call that consumes nothing would repeat forever, so the caption ends there with the
        // lines found so far.
        if (position <= before) {
            break;
        }
        lines.maxWidth = std::max(lines.maxWidth, width);
        lines.codes.push_back(std::move(out));
        lines.widths.push_back(width);
    }
    return lines;
}

constexpr double captionFontSize = 9;

} // namespace

// A new line has both ends at (0, 0) and no endings until setVertices and setStartEndStyle are
// called.
AnnotLine::AnnotLine(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeLine;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Line"));
    initialize(annotObj.getDictPtr());
}

AnnotLine::AnnotLine(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeLine;
    initialize(annotObj.getDictPtr());
}

AnnotLine::~AnnotLine() = default;

void AnnotLine::initialize(Dict *dict)
{
    // An array of any other length is ignored as a whole, which leaves a line of zero length at
    // the origin.
    if (const Object l = dict->lookup("L"); l.isArray() && l.arrayGetLength() == 4) {
        coord1 = {numberAt(l, 0), numberAt(l, 1)};
        coord2 = {numberAt(l, 2), numberAt(l, 3)};
    } else {
        coord1 = coord2 = {0, 0};
    }
    startStyle = endStyle = annotLineEndingNone;
    // The endings are read as a pair: without exactly two entries neither end gets one, while a
    // single entry that is not a name affects its own end only.
    if (const Object le = dict->lookup("LE"); le.isArray() && le.arrayGetLength() == 2) {
        const Object s = le.getArrayItem(0), e = le.getArrayItem(1);
        startStyle = s.isName() ? parseLineEndingStyle(s.getNameString()) : annotLineEndingNone;
        endStyle = e.isName() ? parseLineEndingStyle(e.getNameString()) : annotLineEndingNone;
    }
    if (const Object ic = dict->lookup("IC"); ic.isArray()) {
        interiorColor = std::make_unique<AnnotColor>(*ic.getArray());
    }
    const Object ll = dict->lookup("LL");
    leaderLineLength = ll.isNum() ? ll.getNumber() : 0;
    const Object lle = dict->lookup("LLE");
    // A negative extension becomes 0. The leader line length above keeps its sign, because the
    // sign chooses the side of the vertices on which the line is drawn.
    leaderLineExtension = lle.isNum() ? std::max(0.0, lle.getNumber()) : 0;
    const Object cap = dict->lookup("Cap");
    caption = cap.isBool() && cap.getBool();
    intent = dict->lookup("IT").isNameEqual("LineDimension") ? intentLineDimension : intentLineArrow;
    const Object llo = dict->lookup("LLO");
    leaderLineOffset = llo.isNum() ? std::max(0.0, llo.getNumber()) : 0;
    captionPlacement = dict->lookup("CP").isNameEqual("Top") ? captionPlacementTop : captionPlacementInline;
    captionOffsetX = captionOffsetY = 0;
    if (const Object co = dict->lookup("CO"); co.isArray() && co.arrayGetLength() == 2) {
        captionOffsetX = numberAt(co, 0);
        captionOffsetY = numberAt(co, 1);
    }
    initializeBorderStyle(dict);
}

void AnnotLine::setContents(std::unique_ptr<GooString> &&newContent)
{
    std::scoped_lock locker(mutex);
    Annot::setContents(std::move(newContent));
    // The contents are drawn only as the caption, so without a caption the appearance stays valid.
    if (caption) {
        invalidateAppearance();
    }
}

void AnnotLine::setVertices(double x1, double y1, double x2, double y2)
{
    std::scoped_lock locker(mutex);
    coord1 = {x1, y1};
    coord2 = {x2, y2};
    auto array = std::make_unique<Array>(doc->getXRef());
    for (double v : {x1, y1, x2, y2}) {
        array->add(Object(v));
    }
    update("L", Object(std::move(array)));
    invalidateAppearance();
}

void AnnotLine::setStartEndStyle(AnnotLineEndingStyle start, AnnotLineEndingStyle end)
{
    std::scoped_lock locker(mutex);
    startStyle = start;
    endStyle = end;
    auto array = std::make_unique<Array>(doc->getXRef());
    array->add(Object::fromNameString(lineEndingStyleName(start)));
    array->add(Object::fromNameString(lineEndingStyleName(end)));
    update("LE", Object(std::move(array)));
    invalidateAppearance();
}

// The colour is written to the dictionary before the move, since newColor is empty afterwards.
void AnnotLine::setInteriorColor(std::unique_ptr<AnnotColor> &&newColor)
{
    std::scoped_lock locker(mutex);
    if (newColor) {
        update("IC", newColor->writeToObject(doc->getXRef()));
    }
    interiorColor = std::move(newColor);
    invalidateAppearance();
}

// T also selects the Object constructor, so a double is written as a number and a bool as a
// boolean. The member and the value must therefore have the type that the key expects.
template<typename T>
void AnnotLine::setDrawnValue(T &member, T value, const char *key)
{
    std::scoped_lock locker(mutex);
    member = value;
    update(key, Object(value));
    invalidateAppearance();
}

void AnnotLine::setLeaderLineLength(double len)
{
    setDrawnValue(leaderLineLength, len, "LL");
}

void AnnotLine::setLeaderLineExtension(double len)
{
    // setDrawnValue locks the same mutex again on this thread, so the mutex has to be recursive.
    // The outer lock keeps the /LLE and /LL updates together.
    std::scoped_lock locker(mutex);
    setDrawnValue(leaderLineExtension, len, "LLE");
    // /LLE means nothing without /LL.
    update("LL", Object(leaderLineLength));
}

void AnnotLine::setCaption(bool newCaption)
{
    setDrawnValue(caption, newCaption, "Cap");
}

// The intent does not affect the generated drawing, so the appearance is kept.
void AnnotLine::setIntent(AnnotLineIntent newIntent)
{
    std::scoped_lock locker(mutex);
    intent = newIntent;
    update("IT", Object::fromNameString(newIntent == intentLineDimension ? "LineDimension" : "LineArrow"));
}

// Builds the content stream in this order: line, endings, caption, leader lines. Each part also
// extends appearBBox, which becomes the form's bounding box and the area it is drawn onto. Takes
// no lock.
void AnnotLine::generateLineAppearance()
{
    const double opacity = getOpacity();
    appearBBox = std::make_unique<AnnotAppearanceBounds>(*rect);
    AnnotAppearanceBuilder builder;
    builder.append("q\n");
    builder.writeColorOperator(color.get(), false);
    builder.writeColorOperator(interiorColor.get(), true);
    const AnnotBorder &drawnBorder = getDrawnBorder();
    builder.writeBorderStyle(&drawnBorder);
    const double bw = drawnBorder.getWidth();
    // Border widths below 1 still reserve a margin of 1 in the bounds.
    appearBBox->setBorderWidth(std::max(1.0, bw));

    const double dx = coord2.x - coord1.x, dy = coord2.y - coord1.y;
    const double angle = std::atan2(dy, dx);
    // Rotates the x axis onto the line and moves the origin to the first vertex, relative to the
    // rectangle's lower left corner. For a line from (100, 100) up to (100, 200) the angle is 90
    // degrees, so x runs upwards and positive y points left.
    const Matrix m{{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), coord1.x - rect->x1,
                    coord1.y - rect->y1}};
    const double length = std::sqrt(dx * dx + dy * dy);
    // An ending takes at most half the line, so the two cannot overlap on a short one. With a
    // border of width 1 it is 6 on a line of length 100, but 4 on a line of length 8.
    const double endingSize = std::min(length / 2, 6 * bw);
    const double ll = leaderLineLength;

    std::unique_ptr<Dict> captionResources;
    std::shared_ptr<GfxFont> font;
    CaptionLines lines;
    double captionWidth = 0, captionHeight = 0;
    // A local copy, because a caption that does not fit changes the placement for this drawing
    // only and not the value read from /CP.
    CaptionPlacement placement = captionPlacement;
    if (caption) {
        captionResources = std::make_unique<Dict>(doc->getXRef());
        font = addStandardFontResource(doc->getXRef(), captionResources.get(), "AnnotDrawFont", "Helvetica");
        // Without the font there are no caption lines, the caption width stays 0 and the line is
        // drawn unbroken.
        if (font) {
            lines = layoutCaption(contents, font.get());
        }
        captionWidth = lines.maxWidth * captionFontSize;
        captionHeight = static_cast<double>(lines.codes.size()) * captionFontSize;
        // An inline caption needs 2 units of space on either side. On a line of length 100 a
        // caption of width 96 still fits; a wider one goes above the line.
        if (length - 4 < captionWidth) {
            placement = captionPlacementTop;
        }
    }

    double tx, ty;
    // Leaves the mapped point in tx and ty for the operator that follows and adds it to the
    // bounds. Points that go through m.transform directly do not extend the bounds.
    auto mapped = [&](double x, double y) {
        m.transform(x, y, &tx, &ty);
        appearBBox->extendTo(tx, ty);
    };
    // The stroke starts and stops short of the vertices by the inset of each ending style. It runs
    // at height ll, which is 0 without leader lines.
    mapped(lineEndingInset(startStyle, endingSize), ll);
    builder.appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
    // Ends the first stroke before the caption and starts a second one after it. On a line of
    // length 100 with a caption of width 40 the gap runs from 28 to 72.
    if (captionWidth != 0 && placement == captionPlacementInline) {
        m.transform((length - captionWidth) / 2 - 2, ll, &tx, &ty);
        builder.appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);
        m.transform((length + captionWidth) / 2 + 2, ll, &tx, &ty);
        builder.appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
    }
    mapped(length - lineEndingInset(endStyle, endingSize), ll);
    builder.appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);

    const bool fill = interiorColor != nullptr;
    if (startStyle != annotLineEndingNone) {
        // The negative size mirrors the ending, so that it faces away from the line at the start
        // as the other one does at the end.
        builder.appendLineEnding(startStyle, fill, m, 0, ll, -endingSize);
        const double c = lineEndingOverhang(startStyle, endingSize);
        // An ending can reach past its vertex by the overhang and half its size to either side;
        // both corners are added so that the form does not clip it.
        mapped(-c, ll + endingSize / 2);
        mapped(-c, ll - endingSize / 2);
    }
    if (endStyle != annotLineEndingNone) {
        builder.appendLineEnding(endStyle, fill, m, length, ll, endingSize);
        const double c = lineEndingOverhang(endStyle, endingSize);
        mapped(length + c, ll + endingSize / 2);
        mapped(length + c, ll - endingSize / 2);
    }

    if (caption && font) {
        // (cx, cy) is the top left corner of the caption box. With two lines the box is 18 high:
        // inline its top is 9 above the line, which centres it; on top with a border of width 1 it
        // is 20 above, which leaves a gap of 2.
        const double cx = (length - captionWidth) / 2 + captionOffsetX;
        const double cy =
            (placement == captionPlacementTop ? ll + captionHeight + 2 * bw : ll + captionHeight / 2) + captionOffsetY;
        mapped(cx, cy - captionHeight);
        mapped(cx + captionWidth, cy - captionHeight);
        mapped(cx + captionWidth, cy);
        mapped(cx, cy);
        builder.appendFormatted("0 g BT /AnnotDrawFont {0:.2f} Tf\n", captionFontSize);
        m.transform(cx, cy, &tx, &ty);
        builder.appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} Tm\n", m.m[0], m.m[1], m.m[2], m.m[3],
                                tx, ty);
        // Offsets the baselines by the font's descent. With a descent of -0.2 this moves up 1.8,
        // and the step down of 9 for the first line puts its baseline 7.2 below the top of the
        // box, leaving 1.8 for descenders.
        builder.appendFormatted("0 {0:.2f} Td\n", -captionFontSize * font->getDescent());
        double previousX = 0;
        for (size_t i = 0; i < lines.codes.size(); ++i) {
            // Centres each line in the caption. Td moves relative to the start of the previous
            // line, so only the difference is written: lines of width 40, 20 and 40 start at 0, 10
            // and 0, which gives moves of 0, 10 and -10.
            const double x = (captionWidth - captionFontSize * lines.widths[i]) / 2;
            builder.appendFormatted("{0:.2f} {1:.2f} Td\n", x - previousX, -captionFontSize);
            appendEscapedLiteralString(&builder, lines.codes[i]);
            builder.append("Tj\n");
            previousX = x;
        }
        builder.append("ET\n");
    }

    // Leader lines run from the vertices to the line and beyond it by the extension, on the side of /LL.
    const double q = (std::fabs(ll) + leaderLineExtension) * (ll < 0 ? -1 : 1);
    // A length of -10 with an extension of 5 gives q = -15: each leader line passes the line at
    // -10 and ends 5 beyond it. When both are 0 there is nothing to draw.
    if (q != 0) {
        mapped(0, 0);
        builder.appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
        mapped(0, q);
        builder.appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);
        mapped(length, 0);
        builder.appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
        mapped(length, q);
        builder.appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);
    }
    builder.append("Q\n");

    double bbox[4];
    appearBBox->getBBoxRect(bbox);
    // Only a caption needs resources, for its font; otherwise the form gets a null object.
    Object resources = captionResources ? Object(std::move(captionResources)) : Object(objNull);
    appearance = createAppearanceForm(builder.getBuffer(), bbox, std::move(resources), opacity);
}

void AnnotLine::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    // A stored appearance is used as it is; only a missing or dropped one is generated.
    if (appearance.isNullObject()) {
        generateLineAppearance();
    }
    drawOnAppearanceBounds(gfx);
}

// Generates a missing appearance first, so that the base class can find the resources of the
// caption font even before the line has been drawn.
Object AnnotLine::getAppearanceResDict()
{
    std::scoped_lock locker(mutex);
    if (appearance.isNullObject()) {
        generateLineAppearance();
    }
    return Annot::getAppearanceResDict();
}
