/*
 * Reads a link's target, highlight mode, quadrilaterals and border from its dictionary once, at
 * construction, and afterwards only draws. Nothing here changes the fields later; draw takes the
 * annotation's lock while it hands appearance, border and colour to the Gfx.
 */
#include "annotations/AnnotLink.h"

#include "annotations/AnnotBorder.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"

namespace {

// Modes are names of a single letter. A missing entry, a longer name or an unknown letter all give
// invert. The length test also keeps the index below from reading an empty name.
AnnotLink::HighlightMode parseHighlightMode(const Object &obj)
{
    if (!obj.isName() || obj.getNameString().size() != 1) {
        return AnnotLink::highlightInvert;
    }
    switch (obj.getNameString()[0]) {
    case 'N':
        return AnnotLink::highlightNone;
    case 'O':
        return AnnotLink::highlightOutline;
    case 'P':
        return AnnotLink::highlightPush;
    default:
        return AnnotLink::highlightInvert;
    }
}

} // namespace

AnnotLink::AnnotLink(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typeLink;
    initialize(annotObj.getDictPtr());
}

AnnotLink::~AnnotLink() = default;

void AnnotLink::initialize(Dict *dict)
{
    // A destination wins over an action, even one that cannot be followed.
    if (const Object dest = dict->lookup("Dest"); !dest.isNullObject()) {
        action = LinkAction::parseDest(dest);
    } else if (const Object actionObj = dict->lookup("A"); actionObj.isDictObject()) {
        action = LinkAction::parseAction(actionObj, doc->getCatalog()->getBaseUri());
    }

    highlightMode = parseHighlightMode(dict->lookup("H"));

    if (const Object quads = dict->lookup("QuadPoints"); quads.isArray()) {
        quadrilaterals = std::make_unique<AnnotQuadrilaterals>(*quads.getArray());
    }

    // The border is always there: a link without /BS or /Border shows a solid border of width 1.
    if (const Object bs = dict->lookup("BS"); bs.isDictObject()) {
        border = std::make_unique<AnnotBorderBS>(bs.getDictPtr());
    } else if (!border) {
        border = std::make_unique<AnnotBorderBS>();
    }
}

void AnnotLink::draw(Gfx *gfx, bool printing)
{
    if (!isVisible(printing)) {
        return;
    }
    std::scoped_lock locker(mutex);
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    // Unlike the markup annotations, a link passes its border here, because it has no generated
    // appearance that could contain one.
    gfx->drawAnnot(&appearanceObj, border.get(), color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
}
