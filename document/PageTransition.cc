/*
 * Turns a page's transition dictionary into plain values in one pass of the constructor. Each
 * entry is looked up on its own and tested for its type before it is used, so a missing or
 * malformed entry keeps the default from the class definition and does not spoil the others. Only
 * an argument that is null or no dictionary marks the whole transition invalid.
 */
#include "document/PageTransition.h"

#include <iterator>

#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

// Matched case-sensitively, as the names are written.
constexpr const char *styleNames[] = {"R",       "Split", "Blinds", "Box",   "Wipe",    "Dissolve",
                                      "Glitter", "Fly",   "Push",   "Cover", "Uncover", "Fade"};

// The single character of a one-character name, or 0.
char singleCharName(const Object &obj)
{
    return obj.isName() && obj.getNameString().size() == 1 ? obj.getNameString()[0] : '\0';
}

} // namespace

PageTransition::PageTransition(const Object *trans)
{
    if (!trans || !trans->isDictObject()) {
        valid = false;
        return;
    }
    const Dict *dict = trans->getDictPtr();

    Object s = dict->lookup("S");
    // The index is cast straight to the enum, so styleNames and PageTransitionType must keep the
    // same order: "Blinds" at index 2 becomes Blinds. A name that matches none leaves Replace.
    for (int i = 0; s.isName() && i < static_cast<int>(std::size(styleNames)); ++i) {
        if (s.isNameEqual(styleNames[i])) {
            style = static_cast<PageTransitionType>(i);
            break;
        }
    }

    if (Object d = dict->lookup("D"); d.isNum()) {
        duration = d.getNumber();
    }

    switch (singleCharName(dict->lookup("Dm"))) {
    case 'H':
        alignment = PageTransitionAlignment::Horizontal;
        break;
    case 'V':
        alignment = PageTransitionAlignment::Vertical;
        break;
    default:
        break;
    }

    switch (singleCharName(dict->lookup("M"))) {
    case 'I':
        direction = PageTransitionDirection::Inward;
        break;
    case 'O':
        direction = PageTransitionDirection::Outward;
        break;
    default:
        break;
    }

    // The name None, like any other value that is no integer, leaves the angle at 0.
    if (Object di = dict->lookup("Di"); di.isInt()) {
        angle = di.getInt();
    }

    if (Object ss = dict->lookup("SS"); ss.isNum()) {
        scale = ss.getNumber();
    }

    Object b = dict->lookup("B");
    rectangular = b.isBool() && b.getBool();
}
