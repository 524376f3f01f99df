#ifndef CORVANE_ANNOTATIONS_ANNOTCARET_H
#define CORVANE_ANNOTATIONS_ANNOTCARET_H

// A caret marks where text is to be inserted, optionally with a paragraph symbol. It draws only a stored
// appearance.

#include <memory>

#include "annotations/AnnotMarkup.h"

class AnnotCaret : public AnnotMarkup
{
public:
    enum AnnotCaretSymbol
    {
        symbolNone = 0, // /Sy /None, or none
        symbolP = 1     // /Sy /P: a new paragraph
    };

    AnnotCaret(PDFDoc *docA, const PDFRectangle &rect);
    AnnotCaret(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotCaret() override;

    void setSymbol(AnnotCaretSymbol newSymbol);

    AnnotCaretSymbol getSymbol() const { return symbol; }
    // The rectangle inside /RD, or null.
    const PDFRectangle *getCaretRect() const { return caretRect.get(); }

private:
    void initialize(Dict *dict);

    AnnotCaretSymbol symbol = symbolNone;
    std::unique_ptr<PDFRectangle> caretRect;
};

#endif
