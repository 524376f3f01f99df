/*
 * Reads a caret annotation's symbol and inner rectangle from its dictionary, for new and stored
 * annotations alike, and writes symbol changes back.
 */
#include "annotations/AnnotCaret.h"

#include "objects/Dict.h"

AnnotCaret::AnnotCaret(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeCaret;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Caret"));
    // Runs last because it reads the dictionary and the rect member, which the base constructor
    // must have set up.
    initialize(annotObj.getDictPtr());
}

AnnotCaret::AnnotCaret(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeCaret;
    initialize(annotObj.getDictPtr());
}

AnnotCaret::~AnnotCaret() = default;

void AnnotCaret::initialize(Dict *dict)
{
    symbol = dict->lookup("Sy").isNameEqual("P") ? symbolP : symbolNone;
    caretRect = parseRectangleDifferences(dict->lookup("RD"), *rect);
}

void AnnotCaret::setSymbol(AnnotCaretSymbol newSymbol)
{
    std::scoped_lock locker(mutex);
    symbol = newSymbol;
    update("Sy", Object::fromNameString(newSymbol == symbolP ? "P" : "None"));
    // The stored appearance still shows the old symbol, so it is dropped.
    invalidateAppearance();
}
