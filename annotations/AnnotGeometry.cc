/*
 * Reads, edits and draws square, circle, polygon and polyline annotations. Constructors pass the
 * annotation's dictionary to initialize, which fills the fields from its entries. The setters keep
 * dictionary and field in step, and those that change the look also invalidate the appearance. On
 * a visible annotation without an appearance, draw first has one generated as a PDF content
 * stream, in coordinates relative to (x1, y1) of rect. Setters and draw take the mutex; the
 * generating methods take none and rely on their caller for it.
 */
#include "annotations/AnnotGeometry.h"

#include <algorithm>
#include <cmath>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "graphics/Matrix.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// A colour that paints: one that is missing or transparent leaves the interior unfilled.
bool paints(const AnnotColor *color)
{
    // The null test must come first, since the colour pointer stays null when /IC is missing or is
    // not an array.
    return color && color->getCount() > 0;
}

std::unique_ptr<AnnotColor> readInteriorColor(Dict *dict)
{
    const Object obj = dict->lookup("IC");
    return obj.isArray() ? std::make_unique<AnnotColor>(*obj.getArray()) : nullptr;
}

std::unique_ptr<AnnotBorderEffectInfo> readBorderEffect(Dict *dict)
{
    const Object obj = dict->lookup("BE");
    return obj.isDictObject() ? std::make_unique<AnnotBorderEffectInfo>(obj.getDictPtr()) : nullptr;
}

// Flattens the points to x and y in turn, the layout of /Vertices: (1, 2) and (3, 4) become [1 2 3
// 4]. An empty path gives an empty array.
Object realArray(XRef *xref, const AnnotPath &path)
{
    auto array = std::make_unique<Array>(xref);
    for (const AnnotCoord &coord : path.getCoords()) {
        array->add(Object(coord.x));
        array->add(Object(coord.y));
    }
    return Object(std::move(array));
}

} // namespace

//------------------------------------------------------------------------
// AnnotGeometry
//------------------------------------------------------------------------

AnnotGeometry::AnnotGeometry(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType) : AnnotMarkup(docA, rect)
{
    type = subType;
    if (subType == typeSquare || subType == typeCircle) {
        annotObj.setDictEntry("Subtype", Object::fromNameString(subType == typeSquare ? "Square" : "Circle"));
    }
    // Must follow the writing of /Subtype, because initialize reads the type back from the
    // dictionary.
    initialize(annotObj.getDictPtr());
}

AnnotGeometry::AnnotGeometry(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    // A fallback: it stands only when initialize finds neither Square nor Circle in /Subtype.
    type = typeSquare;
    initialize(annotObj.getDictPtr());
}

AnnotGeometry::~AnnotGeometry() = default;

void AnnotGeometry::initialize(Dict *dict)
{
    const Object subtype = dict->lookup("Subtype");
    if (subtype.isNameEqual("Square")) {
        type = typeSquare;
    } else if (subtype.isNameEqual("Circle")) {
        type = typeCircle;
    }
    interiorColor = readInteriorColor(dict);
    initializeBorderStyle(dict);
    borderEffect = readBorderEffect(dict);
    // The differences are applied to rect, so the base constructor must have set it by now.
    geometryRect = parseRectangleDifferences(dict->lookup("RD"), *rect);
}

void AnnotGeometry::setType(AnnotSubtype newType)
{
    // Refused before anything is touched, so type, dictionary and appearance stay as they were.
    // Polygon and polyline belong to AnnotPolygon, whose setType refuses the two shapes accepted
    // here.
    if (newType != typeSquare && newType != typeCircle) {
        error(errInternal, -1, "A square or circle annotation cannot take the subtype {0:d}",
              static_cast<int>(newType));
        return;
    }
    std::scoped_lock locker(mutex);
    type = newType;
    update("Subtype", Object::fromNameString(newType == typeSquare ? "Square" : "Circle"));
    invalidateAppearance();
}

void AnnotGeometry::setInteriorColor(std::unique_ptr<AnnotColor> &&newColor)
{
    std::scoped_lock locker(mutex);
    // The colour has to be written out before the move below, which leaves newColor null. A null
    // colour writes a null object for /IC.
    update("IC", newColor ? newColor->writeToObject(doc->getXRef()) : Object(objNull));
    interiorColor = std::move(newColor);
    invalidateAppearance();
}

void AnnotGeometry::generateGeometryAppearance()
{
    const AnnotBorder &drawnBorder = getDrawnBorder();
    const double bw = drawnBorder.getWidth();
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;
    const bool fill = paints(interiorColor.get());

    AnnotAppearanceBuilder appearBuilder;
    appearBuilder.append("q\n");
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.writeBorderStyle(&drawnBorder);
    appearBuilder.writeColorOperator(interiorColor.get(), true);
    // The border is stroked inside the rectangle: the shape is inset by half its width.
    if (type == typeSquare) {
        // With a width of 100, a height of 50 and a border of 2 this writes "1.00 1.00 98.00 48.00
        // re". The stroke reaches 1 to either side of that path, so its outer edge lies exactly on
        // the 100 by 50 box.
        appearBuilder.appendFormatted("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re\n", bw / 2, bw / 2, width - bw, height - bw);
        if (fill) {
            // The operator b fills and strokes in one step, while f only fills. A border of width
            // 0 must not be stroked, because PDF draws a zero-width line as the thinnest the
            // device can show.
            appearBuilder.append(bw > 0 ? "b\n" : "f\n");
        } else if (bw > 0) {
            // A plain S is enough, because re already leaves a closed subpath.
            appearBuilder.append("S\n");
        }
    } else {
        // Centre and radii of the ellipse: a 100 by 50 box with a border of 2 gives the centre
        // (50, 25) and the radii 49 and 24. Equal sides give a true circle.
        appearBuilder.appendCircle(width / 2, height / 2, width / 2 - bw / 2, height / 2 - bw / 2, fill, bw > 0);
    }
    appearBuilder.append("Q\n");

    // The whole rectangle moved to the origin. It needs no margin for the stroke, as the inset
    // above keeps the border inside.
    const double bbox[4] = {0, 0, width, height};
    appearance = createAppearanceForm(appearBuilder.getBuffer(), bbox, Object(objNull), getOpacity());
}

void AnnotGeometry::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    // A stored or earlier generated appearance is used as it is, so a setter that changes the look
    // has to invalidate it.
    if (appearance.isNullObject()) {
        generateGeometryAppearance();
    }
    drawOnAppearanceBounds(gfx);
}

//------------------------------------------------------------------------
// AnnotPolygon
//------------------------------------------------------------------------

AnnotPolygon::AnnotPolygon(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType) : AnnotMarkup(docA, rect)
{
    type = subType;
    if (subType == typePolygon || subType == typePolyLine) {
        annotObj.setDictEntry("Subtype", Object::fromNameString(subType == typePolygon ? "Polygon" : "PolyLine"));
    }
    // initialize reports an error and clears ok when /Vertices is not an array, so a new
    // annotation gets one point before that call.
    auto origin = std::make_unique<Array>(docA->getXRef());
    origin->add(Object(0.0));
    origin->add(Object(0.0));
    annotObj.setDictEntry("Vertices", Object(std::move(origin)));
    initialize(annotObj.getDictPtr());
}

AnnotPolygon::AnnotPolygon(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    // Kept only when /Subtype names neither Polygon nor PolyLine.
    type = typePolygon;
    initialize(annotObj.getDictPtr());
}

AnnotPolygon::~AnnotPolygon() = default;

void AnnotPolygon::initialize(Dict *dict)
{
    const Object subtype = dict->lookup("Subtype");
    if (subtype.isNameEqual("PolyLine")) {
        type = typePolyLine;
    } else if (subtype.isNameEqual("Polygon")) {
        type = typePolygon;
    }

    if (const Object obj = dict->lookup("Vertices"); obj.isArray()) {
        vertices = std::make_unique<AnnotPath>(*obj.getArray());
    } else {
        // An empty path instead of null, so that code reading vertices need not test the pointer.
        vertices = std::make_unique<AnnotPath>();
        error(errSyntaxError, -1, "Bad Annot Polygon Vertices");
        ok = false;
    }

    startStyle = endStyle = annotLineEndingNone;
    // Only an array of exactly two entries counts; with anything else both ends stay plain. Within
    // it each end is judged alone, so an entry that is not a name leaves the other style in force.
    if (const Object le = dict->lookup("LE"); le.isArray() && le.arrayGetLength() == 2) {
        const Object start = le.getArrayItem(0);
        const Object end = le.getArrayItem(1);
        startStyle = start.isName() ? parseLineEndingStyle(start.getNameString()) : annotLineEndingNone;
        endStyle = end.isName() ? parseLineEndingStyle(end.getNameString()) : annotLineEndingNone;
    }

    interiorColor = readInteriorColor(dict);
    initializeBorderStyle(dict);
    borderEffect = readBorderEffect(dict);

    // The value for a missing /IT, or one that is not a name. A name that is not recognised ends
    // up as polygonDimension instead.
    intent = polygonCloud;
    if (const Object it = dict->lookup("IT"); it.isName()) {
        if (it.isNameEqual("PolygonCloud")) {
            intent = polygonCloud;
        } else if (it.isNameEqual("PolyLineDimension")) {
            intent = polylineDimension;
        } else {
            intent = polygonDimension;
        }
    }
}

void AnnotPolygon::setType(AnnotSubtype newType)
{
    if (newType != typePolygon && newType != typePolyLine) {
        error(errInternal, -1, "A polygon or polyline annotation cannot take the subtype {0:d}",
              static_cast<int>(newType));
        return;
    }
    std::scoped_lock locker(mutex);
    type = newType;
    update("Subtype", Object::fromNameString(newType == typePolygon ? "Polygon" : "PolyLine"));
    invalidateAppearance();
}

void AnnotPolygon::setVertices(const AnnotPath &path)
{
    std::scoped_lock locker(mutex);
    Object array = realArray(doc->getXRef(), path);
    // Built from the new array rather than copied from path, so the field holds what initialize
    // would read from the same entry. It must happen before the array is moved into update.
    vertices = std::make_unique<AnnotPath>(*array.getArray());
    update("Vertices", std::move(array));
    invalidateAppearance();
}

void AnnotPolygon::setStartEndStyle(AnnotLineEndingStyle start, AnnotLineEndingStyle end)
{
    std::scoped_lock locker(mutex);
    startStyle = start;
    endStyle = end;
    auto le = std::make_unique<Array>(doc->getXRef());
    // Start before end, the order in which initialize reads the two entries back.
    le->add(Object::fromNameString(lineEndingStyleName(start)));
    le->add(Object::fromNameString(lineEndingStyleName(end)));
    update("LE", Object(std::move(le)));
    invalidateAppearance();
}

void AnnotPolygon::setInteriorColor(std::unique_ptr<AnnotColor> &&newColor)
{
    std::scoped_lock locker(mutex);
    update("IC", newColor ? newColor->writeToObject(doc->getXRef()) : Object(objNull));
    interiorColor = std::move(newColor);
    invalidateAppearance();
}

void AnnotPolygon::setIntent(AnnotPolygonIntent newIntent)
{
    std::scoped_lock locker(mutex);
    intent = newIntent;
    // The reverse of the mapping in initialize. An unrecognised /IT name read as polygonDimension
    // is therefore replaced by PolygonDimension when that intent is set again.
    const char *name = newIntent == polygonCloud        ? "PolygonCloud"
                       : newIntent == polylineDimension ? "PolyLineDimension"
                                                        : "PolygonDimension";
    update("IT", Object::fromNameString(name));
}

// Adds to a stream and to bounds that generatePolygonAppearance has begun: appearBBox must already
// exist, and colours and border style must already be written. Line and endings are laid out in
// the frames of the end segments, where x is simply the distance along the segment.
void AnnotPolygon::generatePolyLineAppearance(AnnotAppearanceBuilder *appearBuilder)
{
    const double bw = getDrawnBorder().getWidth();
    const int n = vertices->getCoordsLength();
    const double ox = rect->x1, oy = rect->y1;

    // The frames of the first and the last segment: each starts at the segment's first vertex and runs along +x.
    double len1 = 0, angle1 = 0, len2 = 0, angle2 = 0;
    // A segment from (10, 10) to (40, 50) has dx 30 and dy 40, so its length is 50 and its angle
    // about 53 degrees. With only two vertices both frames describe the same segment.
    if (n >= 2) {
        const double dx1 = vertices->getX(1) - vertices->getX(0), dy1 = vertices->getY(1) - vertices->getY(0);
        const double dx2 = vertices->getX(n - 1) - vertices->getX(n - 2);
        const double dy2 = vertices->getY(n - 1) - vertices->getY(n - 2);
        len1 = std::sqrt(dx1 * dx1 + dy1 * dy1);
        angle1 = std::atan2(dy1, dx1);
        len2 = std::sqrt(dx2 * dx2 + dy2 * dy2);
        angle2 = std::atan2(dy2, dx2);
    }
    // A rotation by the segment's angle followed by a shift to its first vertex. For the segment
    // from (10, 10) to (40, 50), with rect starting at (10, 10), the point (50, 0) maps to (30,
    // 40), the far vertex in form coordinates.
    const Matrix m1{{std::cos(angle1), std::sin(angle1), -std::sin(angle1), std::cos(angle1), vertices->getX(0) - ox,
                     vertices->getY(0) - oy}};
    const Matrix m2{{std::cos(angle2), std::sin(angle2), -std::sin(angle2), std::cos(angle2),
                     vertices->getX(n - 2) - ox, vertices->getY(n - 2) - oy}};
    // An ending may take at most half its segment.
    const double startSize = std::min(len1 / 2, 6 * bw);
    // With a border of 2, a segment of length 50 gets an ending of min(25, 12) = 12, and one of
    // length 6 gets 3. Because of the halving, two endings on a single segment take no more than
    // its length together.
    const double endSize = std::min(len2 / 2, 6 * bw);

    double tx, ty;
    if (n >= 1) {
        // The line starts the inset away from the first vertex, leaving that stretch to the
        // ending.
        m1.transform(lineEndingInset(startStyle, startSize), 0, &tx, &ty);
        appearBuilder->appendFormatted("{0:.2f} {1:.2f} m\n", tx, ty);
        appearBBox->extendTo(tx, ty);
    }
    // Only the inner vertices, since the first and last points are shifted by their insets. Three
    // vertices give one pass, two give none.
    for (int i = 1; i < n - 1; ++i) {
        tx = vertices->getX(i) - ox;
        ty = vertices->getY(i) - oy;
        appearBuilder->appendFormatted("{0:.2f} {1:.2f} l\n", tx, ty);
        appearBBox->extendTo(tx, ty);
    }
    if (n > 1) {
        // Measured back from the last vertex: a segment of length 50 with an inset of 12 ends at
        // 38. The S strokes the path without closing or filling it, so the interior colour reaches
        // only the endings.
        m2.transform(len2 - lineEndingInset(endStyle, endSize), 0, &tx, &ty);
        appearBuilder->appendFormatted("{0:.2f} {1:.2f} l S\n", tx, ty);
        appearBBox->extendTo(tx, ty);
    }

    const bool fill = paints(interiorColor.get());
    if (startStyle != annotLineEndingNone) {
        // The size is negative because this ending faces backwards, against the +x direction of
        // the first segment.
        appearBuilder->appendLineEnding(startStyle, fill, m1, 0, 0, -startSize);
        const double reach = -lineEndingOverhang(startStyle, startSize);
        // Both outer corners are needed: on a slanted segment they differ in x as well as in y,
        // and either may be the one that widens the bounds.
        for (double side : {startSize / 2, -startSize / 2}) {
            m1.transform(reach, side, &tx, &ty);
            appearBBox->extendTo(tx, ty);
        }
    }
    if (endStyle != annotLineEndingNone) {
        // Here the tip lies at x = len2, the last vertex, and the positive size makes the ending
        // face forwards.
        appearBuilder->appendLineEnding(endStyle, fill, m2, len2, 0, endSize);
        const double reach = len2 + lineEndingOverhang(endStyle, endSize);
        for (double side : {endSize / 2, -endSize / 2}) {
            m2.transform(reach, side, &tx, &ty);
            appearBBox->extendTo(tx, ty);
        }
    }
}

void AnnotPolygon::generatePolygonAppearance()
{
    // Fresh bounds for each run, so that points of an earlier path cannot keep the box too large.
    appearBBox = std::make_unique<AnnotAppearanceBounds>(*rect);
    const AnnotBorder &drawnBorder = getDrawnBorder();
    const double bw = drawnBorder.getWidth();

    AnnotAppearanceBuilder appearBuilder;
    appearBuilder.append("q\n");
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.writeBorderStyle(&drawnBorder);
    // Half of even the thinnest stroke lies outside the points.
    appearBBox->setBorderWidth(std::max(1.0, bw));
    appearBuilder.writeColorOperator(interiorColor.get(), true);

    if (type == typePolyLine) {
        generatePolyLineAppearance(&appearBuilder);
    } else if (vertices->getCoordsLength() != 0) {
        for (int i = 0; i < vertices->getCoordsLength(); ++i) {
            // The same shift by the corner of rect as in the polyline's matrices: with x1 = 100, a
            // vertex at 130 is written as 30.
            const double x = vertices->getX(i) - rect->x1;
            const double y = vertices->getY(i) - rect->y1;
            appearBuilder.appendFormatted(i == 0 ? "{0:.2f} {1:.2f} m\n" : "{0:.2f} {1:.2f} l\n", x, y);
            appearBBox->extendTo(x, y);
        }
        // The points are not joined back to the first by a line of their own. The lower case b and
        // s close the path before painting it, and f closes it implicitly.
        if (paints(interiorColor.get())) {
            appearBuilder.append(bw > 0 ? "b\n" : "f\n");
        } else if (bw > 0) {
            appearBuilder.append("s\n");
        }
    }
    appearBuilder.append("Q\n");

    double bbox[4];
    // Taken only now, when every point and line ending has extended the bounds.
    appearBBox->getBBoxRect(bbox);
    appearance = createAppearanceForm(appearBuilder.getBuffer(), bbox, Object(objNull), getOpacity());
}

void AnnotPolygon::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    if (appearance.isNullObject()) {
        generatePolygonAppearance();
    }
    drawOnAppearanceBounds(gfx);
}
