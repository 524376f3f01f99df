/*
 * Reads a screen's title, actions and appearance characteristics once, when it is constructed. The
 * activation action is parsed at that point, while the trigger actions stay as stored and are
 * looked up each time one is asked for. A rendition action without a page makes the screen
 * invalid, but reading goes on to the remaining entries.
 */
#include "annotations/AnnotScreen.h"

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"

AnnotScreen::AnnotScreen(PDFDoc *docA, const PDFRectangle &rect) : Annot(docA, rect)
{
    type = typeScreen;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Screen"));
    initialize(annotObj.getDictPtr());
}

AnnotScreen::AnnotScreen(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typeScreen;
    initialize(annotObj.getDictPtr());
}

AnnotScreen::~AnnotScreen() = default;

void AnnotScreen::initialize(Dict *dict)
{
    if (const Object titleObj = dict->lookup("T"); titleObj.isString()) {
        title = titleObj.getString()->copy();
    }

    if (const Object actionObj = dict->lookup("A"); actionObj.isDictObject()) {
        action = LinkAction::parseAction(actionObj, doc->getCatalog()->getBaseUri());
        // Looked up without fetching, as it matters only that /P is there, not what the page
        // holds.
        if (action && action->getActionType() == actionRendition && dict->lookupNF("P").isNullObject()) {
            error(errSyntaxError, -1, "Invalid Rendition action: associated screen annotation without P");
            action.reset();
            ok = false;
        }
    }

    additionalActions = dict->lookupNF("AA").copy();

    if (const Object mk = dict->lookup("MK"); mk.isDictObject()) {
        appearCharacs = std::make_unique<AnnotAppearanceCharacs>(mk.getDictPtr());
    }
}

std::unique_ptr<LinkAction> AnnotScreen::getAdditionalAction(AdditionalActionsType type)
{
    // Stops the focus triggers before the lookup, so entries for them in /AA are ignored.
    if (type == actionFocusIn || type == actionFocusOut) {
        return nullptr;
    }
    return lookupAdditionalAction(additionalActions, getAdditionalActionKey(type));
}
