#ifndef CORVANE_ANNOTATIONS_ANNOTMARKUP_H
#define CORVANE_ANNOTATIONS_ANNOTMARKUP_H

// The annotations that carry a comment (AnnotMarkup: author label, popup window, opacity, creation date,
// reply relation, subject) and the popup window that shows it (AnnotPopup), which points back to its parent.

#include <memory>

#include "annotations/Annot.h"

// The inner rectangle of /RD: four non-negative differences that leave a rectangle of non-negative size inside
// `rect`; null for anything else.
std::unique_ptr<PDFRectangle> parseRectangleDifferences(const Object &array, const PDFRectangle &rect);

class AnnotPopup : public Annot
{
public:
    // A new popup, added to the document.
    AnnotPopup(PDFDoc *docA, const PDFRectangle &rect);
    AnnotPopup(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotPopup() override;

    bool hasParent() const { return parentRef != Ref::INVALID(); }
    Ref getParentRef() const { return parentRef; }
    void setParent(Annot *parentA);
    bool getOpen() const { return open; }
    void setOpen(bool openA);

private:
    void initialize(PDFDoc *docA, Dict *dict);

    Ref parentRef = Ref::INVALID();
    bool open = false;
};

class AnnotMarkup : public Annot
{
public:
    enum AnnotMarkupReplyType
    {
        replyTypeR = 0,    // /RT /R or none
        replyTypeGroup = 1 // /RT /Group
    };
    enum AnnotExternalDataType
    {
        annotExternalDataMarkupUnknown = 0,
        annotExternalDataMarkup3D = 1
    };

    // The concrete classes write their own /Subtype.
    AnnotMarkup(PDFDoc *docA, const PDFRectangle &rect);
    AnnotMarkup(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotMarkup() override;

    // Takes the popup off the page as well.
    void removeReferencedObjects() override;

    const GooString *getLabel() const { return label.get(); }
    const std::shared_ptr<AnnotPopup> &getPopup() const { return popup; }
    double getOpacity() const { return opacity; }
    const GooString *getDate() const { return date.get(); }
    bool isInReplyTo() const { return inReplyTo != Ref::INVALID(); }
    Ref getInReplyToRef() const { return inReplyTo; }
    const GooString *getSubject() const { return subject.get(); }
    AnnotMarkupReplyType getReplyTo() const { return replyTo; }
    AnnotExternalDataType getExData() const { return exData; }

    // Text in UTF-16BE; the byte-order mark is added when it is missing. Null writes an empty label.
    void setLabel(std::unique_ptr<GooString> &&newLabel);
    // Moves the popup: the old one leaves its page, the new one names this annotation as its parent and joins
    // this annotation's page. Null only forgets the popup; /Popup stays.
    void setPopup(std::shared_ptr<AnnotPopup> newPopup);
    // Generated appearances are rebuilt with the new opacity.
    void setOpacity(double opacityA);
    // Null removes /CreationDate.
    void setDate(std::unique_ptr<GooString> &&newDate);

protected:
    // The /BS border when there is one; otherwise, unless /Border gave one, the default border (width 1, solid),
    // so that the subtypes which draw a border always have one.
    void initializeBorderStyle(Dict *dict);
    // Draws the appearance onto the bounds it was generated for, or onto the rectangle when this object did not
    // generate it. The caller holds the lock and has checked visibility.
    void drawOnAppearanceBounds(Gfx *gfx);
    // The drawing of an icon annotation that has no appearance of its own: `drawing` (a fragment of a 24 x 24
    // box, or null for nothing) over its frame, scaled into the rectangle. Takes the lock.
    void drawIcon(Gfx *gfx, bool printing, const char *drawing);
    // The border a generated appearance draws with: the annotation's, or the default border when a caller
    // removed it.
    const AnnotBorder &getDrawnBorder() const;

private:
    void initialize(PDFDoc *docA, Dict *dict);

    std::unique_ptr<GooString> label;
    std::shared_ptr<AnnotPopup> popup;
    double opacity = 1;
    std::unique_ptr<GooString> date;
    Ref inReplyTo = Ref::INVALID();
    std::unique_ptr<GooString> subject;
    AnnotMarkupReplyType replyTo = replyTypeR;
    AnnotExternalDataType exData = annotExternalDataMarkupUnknown;
};

#endif
