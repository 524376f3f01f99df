#ifndef CORVANE_ANNOTATIONS_ANNOT_H
#define CORVANE_ANNOTATIONS_ANNOT_H

// The base of every annotation: the entries all subtypes share, written back into the annotation dictionary on
// every change (which also marks the object modified in the document), the visibility rules and the drawing of
// the appearance stream. Annotations are shared between the page's list, the form and callers.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "annotations/AnnotAppearanceStreams.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "base/GooString.h"
#include "document/PageAttrs.h"
#include "objects/Object.h"

class Dict;
class Form;
class Gfx;
class GfxFont;
class LinkAction;
class PDFDoc;
class XRef;

// The box of a generated appearance: a box around an origin in page space, grown by the border width.
class AnnotAppearanceBounds
{
public:
    explicit AnnotAppearanceBounds(const PDFRectangle &rect);

    void setBorderWidth(double w) { borderWidth = w; }
    // Grows the box to take in a point given relative to the origin.
    void extendTo(double x, double y);
    // The /BBox of the generated form: the box grown by the border width.
    void getBBoxRect(double bbox[4]) const;
    // Where the appearance goes on the page: the form box moved to the origin.
    double getPageXMin() const { return originX + boxX1 - borderWidth; }
    double getPageYMin() const { return originY + boxY1 - borderWidth; }
    double getPageXMax() const { return originX + boxX2 + borderWidth; }
    double getPageYMax() const { return originY + boxY2 + borderWidth; }

private:
    double originX, originY;
    double borderWidth = 0;
    double boxX1, boxY1, boxX2, boxY2;
};

class Annot
{
public:
    enum AnnotSubtype
    {
        typeUnknown,        //                 0
        typeText,           // Text            1
        typeLink,           // Link            2
        typeFreeText,       // FreeText        3
        typeLine,           // Line            4
        typeSquare,         // Square          5
        typeCircle,         // Circle          6
        typePolygon,        // Polygon         7
        typePolyLine,       // PolyLine        8
        typeHighlight,      // Highlight       9
        typeUnderline,      // Underline      10
        typeSquiggly,       // Squiggly       11
        typeStrikeOut,      // StrikeOut      12
        typeStamp,          // Stamp          13
        typeCaret,          // Caret          14
        typeInk,            // Ink            15
        typePopup,          // Popup          16
        typeFileAttachment, // FileAttachment 17
        typeSound,          // Sound          18
        typeMovie,          // Movie          19
        typeWidget,         // Widget         20
        typeScreen,         // Screen         21
        typePrinterMark,    // PrinterMark    22
        typeTrapNet,        // TrapNet        23
        typeWatermark,      // Watermark      24
        type3D,             // 3D             25
        typeRichMedia       // RichMedia      26
    };

    // The /F bits read here; the others are kept and written back unchanged.
    enum AnnotFlag : unsigned int
    {
        flagHidden = 0x2,
        flagPrint = 0x4,
        flagNoZoom = 0x8,
        flagNoRotate = 0x10,
        flagNoView = 0x20
    };

    // The triggers of an annotation's /AA dictionary, in the order of their keys E, X, D, U, Fo, Bl, PO, PC, PV
    // and PI.
    enum AdditionalActionsType
    {
        actionCursorEntering,
        actionCursorLeaving,
        actionMousePressed,
        actionMouseReleased,
        actionFocusIn,
        actionFocusOut,
        actionPageOpening,
        actionPageClosing,
        actionPageVisible,
        actionPageInvisible
    };
    // The triggers a form field adds to its widget's /AA: K, F, V and C.
    enum FormAdditionalActionsType
    {
        actionFieldModified,
        actionFormatField,
        actionValidateField,
        actionCalculateField
    };

    // A new annotation, added to the document as an indirect object. /Rect keeps the corners in the order given.
    Annot(PDFDoc *docA, const PDFRectangle &rect);
    // An annotation read from a file; `refObj` is normally its reference.
    Annot(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    Annot(PDFDoc *docA, Object &&dictObject);

    // Subtypes override only these.
    virtual void draw(Gfx *gfx, bool printing);
    // The /Resources of the current appearance stream, or null.
    virtual Object getAppearanceResDict();
    // Text in UTF-16BE; the byte-order mark is added when it is missing. Null clears the contents.
    virtual void setContents(std::unique_ptr<GooString> &&newContent);
    virtual ~Annot();
    // What the page calls when the annotation is taken off it.
    virtual void removeReferencedObjects();
    // Drops the appearance, deleting its streams from the document unless another annotation uses them.
    virtual void invalidateAppearance();

    Annot(const Annot &) = delete;
    Annot &operator=(const Annot &) = delete;

    // Writes one entry of the dictionary, stamps /M (unless the entry is M) and marks the object modified.
    void update(const char *key, Object &&value);

    void setRect(const PDFRectangle &rect);
    void setRect(double x1, double y1, double x2, double y2);
    void setName(const GooString *newName);
    void setModified(std::unique_ptr<GooString> &&newModified);
    void setFlags(unsigned int newFlags);
    // Written under /BS or /Border by its form; null drops it but leaves the dictionary alone.
    void setBorder(std::unique_ptr<AnnotBorder> &&newBorder);
    // A transparent colour removes /C; null drops it but leaves the dictionary alone.
    void setColor(std::unique_ptr<AnnotColor> &&newColor);
    // Page 0, or a page the document does not have, leaves the annotation without a page; `updateP` writes /P.
    void setPage(int pageIndex, bool updateP);
    void setAppearanceState(const char *state);
    // A stream becomes the single normal appearance (a new indirect object); a dictionary becomes /AP.
    void setNewAppearance(Object &&newAppearance, bool keepAppearState = false);

    // An appearance form of the content text over `bbox`, not yet in the document; with a transparency group
    // when asked, with `resources` when it is a dictionary.
    Object createForm(const std::string &content, const double bbox[4], bool transparencyGroup,
                      Object &&resources) const;
    Object createForm(const std::string &content, const double bbox[4], bool transparencyGroup,
                      std::unique_ptr<Dict> &&resources) const;
    // Resources with one graphics state (opacity for strokes and fills unless 1, a blend mode when given) and,
    // when `formName` is given, one form XObject.
    std::unique_ptr<Dict> createResourcesDict(const char *formName, Object &&formStream, const char *stateName,
                                              double opacity, const char *blendMode) const;
    // The form of a generated appearance: at an opacity below 1 the drawing is a transparency group painted
    // once through a graphics state, so that overlapping strokes and fills do not show through each other.
    Object createAppearanceForm(const std::string &content, const double bbox[4], Object &&resources,
                                double opacity) const;

    // Lays out one line of `text` (a PDF text string) from *position for `font`: the codes go to `outBuf`,
    // the line breaks at its last space before `widthLimit` (0 or less: none) or at a line end, and at a
    // character the font cannot show when `newFontNeeded` is given. Widths at a font size of 1.
    static void layoutText(const GooString *text, GooString *outBuf, size_t *position, const GfxFont *font,
                           double *width, double widthLimit, int *charCount, bool noReencode, bool *newFontNeeded);
    // The largest size from 20 down to 1 at which the text, broken into lines of maxWidth, fits maxHeight.
    static double calculateFontSize(Form *form, const GfxFont *font, const GooString *text, double maxWidth,
                                    double maxHeight, bool noReencode);

    bool isOk() const { return ok; }
    PDFDoc *getDoc() const { return doc; }
    bool getHasRef() const { return hasRef; }
    Ref getRef() const { return ref; }
    const Object &getAnnotObj() const { return annotObj; }
    AnnotSubtype getType() const { return type; }

    const PDFRectangle &getRect() const { return *rect; }
    void getRect(double *x1, double *y1, double *x2, double *y2) const;
    double getXMin() const { return rect->x1; }
    double getYMin() const { return rect->y1; }
    double getXMax() const { return rect->x2; }
    double getYMax() const { return rect->y2; }
    // Edges included.
    bool inRect(double x, double y) const;

    const GooString *getContents() const { return &contents; }
    const GooString *getName() const { return name.get(); }
    const GooString *getModified() const { return modified.get(); }
    int getPageNum() const { return page; }
    unsigned int getFlags() const { return flags; }
    const AnnotBorder *getBorder() const { return border.get(); }
    const AnnotColor *getColor() const { return color.get(); }
    const AnnotAppearanceStreams *getAppearStreams() const { return appearStreams.get(); }
    const AnnotAppearanceBounds *getAppearBBox() const { return appearBBox.get(); }
    const std::optional<std::string> &getAppearState() const { return appearState; }
    int getTreeKey() const { return treeKey; }
    const Object &getOptionalContent() const { return oc; }
    // The reference of the stream setNewAppearance added, or the invalid reference.
    Ref getUpdatedAppearanceRef() const { return updatedAppearanceStream; }

    // The normal appearance for the current state, resolved.
    Object getAppearance() const;
    // Hidden, print and no-view flags, then optional content.
    bool isVisible(bool printing) const;
    // The rotation that undoes the page's for a no-rotate annotation; 0 otherwise.
    int getRotation() const;

protected:
    void initialize(PDFDoc *docA, Dict *dict);
    // The action of one trigger of a stored /AA entry (a reference or a dictionary, as the annotation holds
    // it), parsed with the document's base URI and owned by the caller; null when the entry, or its value for
    // `key`, is not a dictionary.
    std::unique_ptr<LinkAction> lookupAdditionalAction(const Object &additionalActions, const char *key) const;
    static const char *getAdditionalActionKey(AdditionalActionsType type);
    static const char *getFormAdditionalActionKey(FormAdditionalActionsType type);
    // A number of the array, else 0 with ok cleared.
    void readArrayNum(const Object &array, int i, double *value);
    // The text strings the setters write are UTF-16BE and carry their byte-order mark.
    static GooString withByteOrderMark(const GooString &text);

    Object annotObj;
    AnnotSubtype type = typeUnknown;
    std::unique_ptr<PDFRectangle> rect;
    GooString contents;
    std::unique_ptr<GooString> modified;
    int page = 0;
    unsigned int flags = 0;
    std::unique_ptr<AnnotAppearanceStreams> appearStreams;
    Object appearance;
    std::unique_ptr<AnnotAppearanceBounds> appearBBox;
    std::optional<std::string> appearState;
    int treeKey = 0;
    Object oc;
    PDFDoc *doc;
    Ref ref = Ref::INVALID();
    std::unique_ptr<AnnotBorder> border;
    std::unique_ptr<AnnotColor> color;
    bool ok = true;
    bool hasRef = false;
    // Recursive: setters write through update and invalidateAppearance while they hold it.
    mutable std::recursive_mutex mutex;
    bool updated = false;
    Ref updatedAppearanceStream = Ref::INVALID();
    std::unique_ptr<GooString> name;
};

#endif
