/*
 * Reads, edits and draws freehand ink: a list of strokes, each a path of points. The strokes live
 * both in /InkList and in inkList, and the setters build the new appearance at once, while draw
 * builds one only when it is missing. The drawBelow flag selects multiply blending and decides
 * whether the appearance is also written into the document, from where initialize recovers the
 * flag. The public setters and draw lock the mutex; the helpers they call do not.
 */
#include "annotations/AnnotInk.h"

#include <algorithm>

#include "annotations/AnnotAppearanceBuilder.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

AnnotInk::AnnotInk(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeInk;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Ink"));
    XRef *xref = docA->getXRef();
    // One stroke with the single point (0, 0), so that initialize finds a valid /InkList.
    auto point = std::make_unique<Array>(xref);
    point->add(Object(0.0));
    point->add(Object(0.0));
    auto strokes = std::make_unique<Array>(xref);
    strokes->add(Object(std::move(point)));
    annotObj.setDictEntry("InkList", Object(std::move(strokes)));
    initialize(annotObj.getDictPtr());
}

AnnotInk::AnnotInk(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeInk;
    initialize(annotObj.getDictPtr());
}

AnnotInk::~AnnotInk() = default;

void AnnotInk::initialize(Dict *dict)
{
    if (const Object obj = dict->lookup("InkList"); obj.isArray()) {
        parseInkList(*obj.getArray());
    } else {
        error(errSyntaxError, -1, "Bad Annot Ink List");
        // With a stored appearance the ink can still be shown.
        if (!dict->lookup("AP").isDictObject()) {
            ok = false;
        }
    }

    // An appearance that multiplies its strokes with the page was made to be drawn below.
    drawBelow = false;
    // Recovers the flag from the form that generateInkAppearance writes, whose GS0 state has the
    // blend mode Multiply. Only the first graphics state is examined, and the length test keeps
    // getVal(0) within range.
    if (const Object resources = getAppearanceResDict(); resources.isDictObject()) {
        const Object extGState = resources.dictLookupFetched("ExtGState");
        if (extGState.isDictObject() && extGState.getDictPtr()->getLength() > 0) {
            const Object first = extGState.getDictPtr()->getVal(0);
            drawBelow = first.isDictObject() && first.dictLookupFetched("BM").isNameEqual("Multiply");
        }
    }

    initializeBorderStyle(dict);
}

void AnnotInk::writeInkList(const std::vector<std::unique_ptr<AnnotPath>> &paths, Array *destArray)
{
    for (const std::unique_ptr<AnnotPath> &path : paths) {
        auto stroke = std::make_unique<Array>(doc->getXRef());
        // A null path still adds an empty array, which keeps the strokes at their positions: a
        // path (1, 2), (3, 4) followed by null gives [[1 2 3 4] []].
        if (path) {
            for (const AnnotCoord &coord : path->getCoords()) {
                stroke->add(Object(coord.x));
                stroke->add(Object(coord.y));
            }
        }
        destArray->add(Object(std::move(stroke)));
    }
}

void AnnotInk::parseInkList(const Array &srcArray)
{
    inkList.clear();
    inkList.reserve(static_cast<size_t>(srcArray.getLength()));
    for (int i = 0; i < srcArray.getLength(); ++i) {
        const Object stroke = srcArray.get(i);
        // An entry that is not an array becomes null instead of being dropped, so indices match
        // /InkList. Code that walks inkList must allow for null.
        inkList.push_back(stroke.isArray() ? std::make_unique<AnnotPath>(*stroke.getArray()) : nullptr);
    }
}

void AnnotInk::setInkList(const std::vector<std::unique_ptr<AnnotPath>> &paths)
{
    std::scoped_lock locker(mutex);
    auto strokes = std::make_unique<Array>(doc->getXRef());
    writeInkList(paths, strokes.get());
    // Read back from the array just written, so inkList owns its own paths and the caller keeps
    // those passed in. This has to come before the array is moved into the dictionary.
    parseInkList(*strokes);
    // Through update, so that a save writes the annotation even when nothing else marked it changed.
    update("InkList", Object(std::move(strokes)));
    // Invalidation comes before generation, so that it applies to the old appearance and not to
    // the new one.
    invalidateAppearance();
    generateInkAppearance();
}

void AnnotInk::setDrawBelow(bool drawBelowA)
{
    std::scoped_lock locker(mutex);
    drawBelow = drawBelowA;
    invalidateAppearance();
    generateInkAppearance();
}

void AnnotInk::generateInkAppearance()
{
    appearBBox = std::make_unique<AnnotAppearanceBounds>(*rect);
    const AnnotBorder &drawnBorder = getDrawnBorder();
    const double opacity = getOpacity();
    // One flag governs both the gs operator in the stream and the GS0 resource it names; either
    // without the other would be of no use. An opacity of 0.5 needs the state even without
    // blending.
    const bool withState = opacity != 1 || drawBelow;

    AnnotAppearanceBuilder appearBuilder;
    if (withState) {
        appearBuilder.append("/GS0 gs\n");
    }
    appearBuilder.append("q\n");
    appearBuilder.writeColorOperator(color.get(), false);
    appearBuilder.writeBorderStyle(&drawnBorder);
    if (!drawBelow) {
        appearBBox->setBorderWidth(std::max(1.0, drawnBorder.getWidth()));
    }
    for (const std::unique_ptr<AnnotPath> &path : inkList) {
        // Null and empty strokes have no starting point, so an S for them would have no path to
        // paint.
        if (!path || path->getCoordsLength() == 0) {
            continue;
        }
        for (int i = 0; i < path->getCoordsLength(); ++i) {
            const double x = path->getX(i) - rect->x1;
            const double y = path->getY(i) - rect->y1;
            appearBuilder.appendFormatted(i == 0 ? "{0:.2f} {1:.2f} m\n" : "{0:.2f} {1:.2f} l\n", x, y);
            appearBBox->extendTo(x, y);
        }
        appearBuilder.append("S\n");
    }
    appearBuilder.append("Q\n");

    double bbox[4];
    appearBBox->getBBoxRect(bbox);
    Object resources(objNull);
    if (withState) {
        // With drawBelow and full opacity the state carries 1 and Multiply; with opacity 0.5 alone
        // it carries 0.5 and no blend mode.
        resources =
            Object(createResourcesDict(nullptr, Object(objNull), "GS0", opacity, drawBelow ? "Multiply" : nullptr));
    }
    Object form = createForm(appearBuilder.getBuffer(), bbox, false, std::move(resources));
    if (drawBelow) {
        // Written into the document, so that other readers draw the ink below as well.
        setNewAppearance(std::move(form));
    } else {
        appearance = std::move(form);
    }
}

void AnnotInk::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    if (appearance.isNullObject()) {
        generateInkAppearance();
    }
    drawOnAppearanceBounds(gfx);
}
