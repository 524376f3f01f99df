#ifndef CORVANE_ANNOTATIONS_ANNOTTEXT_H
#define CORVANE_ANNOTATIONS_ANNOTTEXT_H

// The sticky note: a markup annotation shown as a small icon, with the open flag of its popup and a review
// state. Without an appearance of its own it draws one of sixteen built-in icons, always 24 x 24, hanging from
// the top-left corner of its rectangle, unscaled and upright.

#include <string>

#include "annotations/AnnotMarkup.h"

class AnnotText : public AnnotMarkup
{
public:
    enum NoteState
    {
        stateUnknown = 0,
        stateMarked = 1,
        stateUnmarked = 2,
        stateAccepted = 3,
        stateRejected = 4,
        stateCancelled = 5,
        stateCompleted = 6,
        stateNone = 7
    };

    // A new note, added to the document.
    AnnotText(PDFDoc *docA, const PDFRectangle &rect);
    AnnotText(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotText() override;

    void draw(Gfx *gfx, bool printing) override;

    void setOpen(bool openA);
    // An empty name is "Note"; the current name changes nothing.
    void setIcon(const std::string &newIcon);

    bool getOpen() const { return open; }
    const std::string &getIcon() const { return icon; }
    NoteState getState() const { return state; }

private:
    void initialize(Dict *dict);
    void generateTextAppearance();

    bool open = false;
    std::string icon;
    NoteState state = stateUnknown;
};

#endif
