/*
 * Holds what the commenting annotations share: reading and writing the comment entries, keeping an
 * annotation and its popup linked, and drawing helpers for the subtypes. The constructors read the
 * common entries before a subclass reads its own. The setters keep the fields and the dictionary
 * in step. An annotation owns its popup jointly with others through a shared pointer, while the
 * popup refers back by object reference only, so the two do not keep each other alive. setPopup
 * and removeReferencedObjects call into the page and therefore take no annotation lock.
 */
#include "annotations/AnnotMarkup.h"

#include "annotations/AnnotDrawings.h"

#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"

// The differences apply to left, bottom, right and top in turn. A rectangle (0, 0, 100, 50) with
// [10 5 20 5] gives (10, 5, 80, 45); left and right differences of 60 and 50 exceed the width of
// 100 and give null. Entries that are not numbers count as 0.
std::unique_ptr<PDFRectangle> parseRectangleDifferences(const Object &array, const PDFRectangle &rect)
{
    if (!array.isArray() || array.arrayGetLength() != 4) {
        return nullptr;
    }
    double rd[4];
    for (int i = 0; i < 4; ++i) {
        const Object entry = array.getArrayItem(i);
        rd[i] = entry.isNum() ? entry.getNumber() : 0;
    }
    // Written so that a NaN fails every test.
    const bool nonNegative = rd[0] >= 0 && rd[1] >= 0 && rd[2] >= 0 && rd[3] >= 0;
    // A remaining width or height of exactly 0 is accepted.
    if (!nonNegative || !(rect.x2 - rect.x1 - rd[0] - rd[2] >= 0) || !(rect.y2 - rect.y1 - rd[1] - rd[3] >= 0)) {
        return nullptr;
    }
    return std::make_unique<PDFRectangle>(rect.x1 + rd[0], rect.y1 + rd[1], rect.x2 - rd[2], rect.y2 - rd[3]);
}

//------------------------------------------------------------------------
// AnnotPopup
//------------------------------------------------------------------------

AnnotPopup::AnnotPopup(PDFDoc *docA, const PDFRectangle &rect) : Annot(docA, rect)
{
    type = typePopup;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Popup"));
    initialize(docA, annotObj.getDictPtr());
}

AnnotPopup::AnnotPopup(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typePopup;
    initialize(docA, annotObj.getDictPtr());
}

AnnotPopup::~AnnotPopup() = default;

void AnnotPopup::initialize(PDFDoc *, Dict *dict)
{
    // Looked up without fetching, because the reference itself is wanted. A parent stored directly
    // has no reference and counts as none.
    const Object &parentObj = dict->lookupNF("Parent");
    parentRef = parentObj.isRefObject() ? parentObj.getRefValue() : Ref::INVALID();
    const Object openObj = dict->lookup("Open");
    open = openObj.isBool() && openObj.getBool();
}

// Only the popup's side of the link is written here; setPopup writes the parent's /Popup. The
// parent must not be null.
void AnnotPopup::setParent(Annot *parentA)
{
    parentRef = parentA->getRef();
    update("Parent", Object(parentRef));
}

void AnnotPopup::setOpen(bool openA)
{
    open = openA;
    update("Open", Object(open));
}

//------------------------------------------------------------------------
// AnnotMarkup
//------------------------------------------------------------------------

AnnotMarkup::AnnotMarkup(PDFDoc *docA, const PDFRectangle &rect) : Annot(docA, rect)
{
    initialize(docA, annotObj.getDictPtr());
}

AnnotMarkup::AnnotMarkup(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    initialize(docA, annotObj.getDictPtr());
}

AnnotMarkup::~AnnotMarkup() = default;

void AnnotMarkup::initialize(PDFDoc *docA, Dict *dict)
{
    if (const Object obj = dict->lookup("T"); obj.isString()) {
        label = obj.getString()->copy();
    }

    // Only an indirect popup can point back at its parent and be found on the page.
    const Object &popupRef = dict->lookupNF("Popup");
    // The entry is looked up twice: unfetched for the reference that identifies the popup, and
    // fetched for the dictionary it is built from.
    if (popupRef.isRefObject()) {
        if (Object popupDict = dict->lookup("Popup"); popupDict.isDictObject()) {
            popup = std::make_shared<AnnotPopup>(docA, std::move(popupDict), popupRef);
        }
    }

    const Object opacityObj = dict->lookup("CA");
    // A missing /CA means fully opaque.
    opacity = opacityObj.isNum() ? opacityObj.getNumber() : 1;

    if (const Object obj = dict->lookup("CreationDate"); obj.isString()) {
        date = obj.getString()->copy();
    }

    const Object &irt = dict->lookupNF("IRT");
    // Only a reference can name the annotation replied to; anything else leaves this one as no
    // reply.
    inReplyTo = irt.isRefObject() ? irt.getRefValue() : Ref::INVALID();

    if (const Object obj = dict->lookup("Subj"); obj.isString()) {
        subject = obj.getString()->copy();
    }

    // /R, a missing entry and unknown names all count as a plain reply.
    replyTo = dict->lookup("RT").isNameEqual("Group") ? replyTypeGroup : replyTypeR;

    const Object exDataObj = dict->lookup("ExData");
    exData = exDataObj.isDictObject() && exDataObj.dictLookupFetched("Subtype").isNameEqual("Markup3D")
                 ? annotExternalDataMarkup3D
                 : annotExternalDataMarkupUnknown;
}

void AnnotMarkup::initializeBorderStyle(Dict *dict)
{
    if (const Object bs = dict->lookup("BS"); bs.isDictObject()) {
        border = std::make_unique<AnnotBorderBS>(bs.getDictPtr());
    } else if (!border) {
        border = std::make_unique<AnnotBorderBS>();
    }
}

// The default is a static object, so the returned reference stays valid after the call. A
// reference to the annotation's own border lasts only until that border is replaced.
const AnnotBorder &AnnotMarkup::getDrawnBorder() const
{
    static const AnnotBorderBS defaultBorder;
    if (border) {
        return *border;
    }
    return defaultBorder;
}

void AnnotMarkup::drawOnAppearanceBounds(Gfx *gfx)
{
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    // Generated drawings can reach outside the rectangle, as the endings and leader lines of a
    // line do. Fitting such a form into the rectangle would shrink or shift it, so it goes onto
    // its own bounds, in page coordinates.
    if (appearBBox) {
        gfx->drawAnnot(&appearanceObj, nullptr, color.get(), appearBBox->getPageXMin(), appearBBox->getPageYMin(),
                       appearBBox->getPageXMax(), appearBBox->getPageYMax(), getRotation());
    } else {
        gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
    }
}

void AnnotMarkup::drawIcon(Gfx *gfx, bool printing, const char *drawing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    // The icon is built on the first visible draw and reused until the appearance is invalidated,
    // for example by setOpacity.
    if (appearance.isNullObject()) {
        appearance = createIconAppearance(*this, drawing);
    }
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
}

void AnnotMarkup::setLabel(std::unique_ptr<GooString> &&newLabel)
{
    std::scoped_lock locker(mutex);
    label = std::make_unique<GooString>(newLabel ? withByteOrderMark(*newLabel) : GooString());
    update("T", Object(objString, *label));
}

namespace {

// Compares references without fetching the entries, so an annotation stored directly in the array
// is not found. A page that cannot be loaded or has no annotation array lists nothing.
bool pageListsObject(PDFDoc *doc, int pageNum, Ref ref)
{
    Page *pageObj = doc->getPage(pageNum);
    const Object annots = pageObj ? pageObj->getAnnotsObject(doc->getXRef()) : Object(objNull);
    for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
        const Object &entry = annots.getArrayItemUnfetched(i);
        if (entry.isRefObject() && entry.getRefValue() == ref) {
            return true;
        }
    }
    return false;
}

} // namespace

void AnnotMarkup::setPopup(std::shared_ptr<AnnotPopup> newPopup)
{
    // Not under the annotation's lock: the pages take their own lock and then the annotations' while drawing.
    bool popupDeleted = false;
    if (popup) {
        int popupPage = popup->getPageNum();
        // A popup read with its parent has no page of its own when its dictionary lacks /P, yet it may sit in
        // the parent's /Annots: left there it would stay on the page beside its replacement, naming this parent.
        if (popupPage == 0 && page != 0 && popup->getHasRef() && pageListsObject(doc, page, popup->getRef())) {
            popupPage = page;
        }
        // Page number 0 means that the popup is on no page, so there is nothing to remove.
        if (popupPage != 0) {
            if (Page *pageObj = doc->getPage(popupPage)) {
                // Has to be asked before removeAnnot, which takes the entry off the page's list.
                // The answer decides below whether /Popup is cleared.
                popupDeleted = popup->getHasRef() && pageListsObject(doc, popupPage, popup->getRef());
                pageObj->removeAnnot(popup);
            }
        }
    }
    if (newPopup) {
        // Both directions of the link are written before the popup joins the page. newPopup is
        // empty after the move, so the page is given the member. When this annotation is on no
        // page yet, the popup is linked but not added to one.
        update("Popup", Object(newPopup->getRef()));
        newPopup->setParent(this);
        popup = std::move(newPopup);
        if (page != 0) {
            if (Page *pageObj = doc->getPage(page)) {
                pageObj->addAnnot(popup);
            }
        }
    } else {
        popup = nullptr;
        // The page deleted the popup's object: a /Popup left behind would refer to nothing.
        if (popupDeleted) {
            update("Popup", Object(objNull));
        }
    }
}

void AnnotMarkup::setOpacity(double opacityA)
{
    std::scoped_lock locker(mutex);
    opacity = opacityA;
    update("CA", Object(opacity));
    invalidateAppearance();
}

void AnnotMarkup::setDate(std::unique_ptr<GooString> &&newDate)
{
    std::scoped_lock locker(mutex);
    date = std::move(newDate);
    // Reads the member, since newDate has been moved from. The appearance is kept, unlike after a
    // change of opacity.
    update("CreationDate", date ? Object(objString, *date) : Object(objNull));
}

// Takes no lock before calling the page, as in setPopup. The popup pointer and /Popup are kept;
// only the page's entry goes.
void AnnotMarkup::removeReferencedObjects()
{
    if (popup && page != 0) {
        if (Page *pageObj = doc->getPage(page)) {
            pageObj->removeAnnot(popup);
        }
    }
    invalidateAppearance();
}
