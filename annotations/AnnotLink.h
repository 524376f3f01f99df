#ifndef CORVANE_ANNOTATIONS_ANNOTLINK_H
#define CORVANE_ANNOTATIONS_ANNOTLINK_H

// A link: a rectangle, optionally refined by quadrilaterals, that leads to a destination or runs an action.
// It draws a stored appearance, or else only its border; it never makes an appearance of its own.

#include <memory>

#include "annotations/Annot.h"
#include "annotations/AnnotQuadrilaterals.h"
#include "document/Link.h"

class AnnotLink : public Annot
{
public:
    // How a viewer shows the link while it is clicked.
    enum HighlightMode
    {
        highlightNone = 0,
        highlightInvert = 1,
        highlightOutline = 2,
        highlightPush = 3
    };

    // Links are only read from files: the page's factory makes them.
    AnnotLink(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotLink() override;

    void draw(Gfx *gfx, bool printing) override;

    // A go-to action for /Dest, else the action of /A; null when neither gives a valid one.
    const LinkAction *getAction() const { return action.get(); }
    HighlightMode getHighlightMode() const { return highlightMode; }
    // Null without /QuadPoints.
    const AnnotQuadrilaterals *getQuadrilaterals() const { return quadrilaterals.get(); }

private:
    void initialize(Dict *dict);

    std::unique_ptr<LinkAction> action;
    HighlightMode highlightMode = highlightInvert;
    std::unique_ptr<AnnotQuadrilaterals> quadrilaterals;
};

#endif
