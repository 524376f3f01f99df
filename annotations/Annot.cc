/*
 * Reads the shared entries of an annotation dictionary into members and keeps the two in step when
 * a setter changes one. The constructors end in initialize, which fills the members and picks the
 * normal appearance stream for the current state. Setters hold the recursive mutex, change the
 * member and write through update; those for the rectangle, border and colour then drop the
 * appearance, since it was made for the old values. The form builders at the end turn content text
 * into a stream that setNewAppearance can install, and draw hands whatever appearance is current
 * to Gfx.
 */
#include "annotations/Annot.h"

#include <iterator>
#include <utility>
#include <vector>

#include "base/DateInfo.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/OptionalContent.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

Object stringObject(const std::string &s)
{
    return Object(objString, s);
}

Object realArray(XRef *xref, std::initializer_list<double> values)
{
    auto array = std::make_unique<Array>(xref);
    for (double v : values) {
        array->add(Object(v));
    }
    return Object(std::move(array));
}

} // namespace

//------------------------------------------------------------------------
// AnnotAppearanceBounds
//------------------------------------------------------------------------

AnnotAppearanceBounds::AnnotAppearanceBounds(const PDFRectangle &r)
    : originX(r.x1), originY(r.y1), boxX1(0), boxY1(0), boxX2(r.x2 - r.x1), boxY2(r.y2 - r.y1)
{
}

// Box coordinates are relative to the origin, the lower corner of the rectangle given at
// construction. A rectangle from x 100 to 150 starts as 0 to 50; taking in x = -5 makes it -5 to
// 50. The else-if is enough because the box starts with its low edge at or below its high edge, so
// a point cannot lie beyond both.
void AnnotAppearanceBounds::extendTo(double x, double y)
{
    if (x < boxX1) {
        boxX1 = x;
    } else if (x > boxX2) {
        boxX2 = x;
    }
    if (y < boxY1) {
        boxY1 = y;
    } else if (y > boxY2) {
        boxY2 = y;
    }
}

// With the box at -5 to 50 and a border width of 2 the form spans -7 to 52, which getPageXMin and
// getPageXMax place at 93 to 152 for an origin of 100. The stored box stays without the border, so
// the width may be set before or after extendTo.
void AnnotAppearanceBounds::getBBoxRect(double bbox[4]) const
{
    bbox[0] = boxX1 - borderWidth;
    bbox[1] = boxY1 - borderWidth;
    bbox[2] = boxX2 + borderWidth;
    bbox[3] = boxY2 + borderWidth;
}

//------------------------------------------------------------------------
// Annot
//------------------------------------------------------------------------

Annot::Annot(PDFDoc *docA, const PDFRectangle &rectA) : doc(docA)
{
    XRef *xref = doc->getXRef();
    auto dict = std::make_unique<Dict>(xref);
    dict->add("Type", Object::fromNameString("Annot"));
    dict->add("Rect", realArray(xref, {rectA.x1, rectA.y1, rectA.x2, rectA.y2}));
    annotObj = Object(std::move(dict));
    ref = xref->addIndirectObject(annotObj);
    hasRef = true;
    // Reads back the dictionary just built, so a new annotation gets the same defaults as one from
    // a file: empty contents, page 0 and the state "Off". The member rect is sorted here even if
    // the corners were passed in another order.
    initialize(docA, annotObj.getDictPtr());
}

Annot::Annot(PDFDoc *docA, Object &&dictObject, const Object &refObj) : annotObj(std::move(dictObject)), doc(docA)
{
    // Anything but a reference leaves hasRef false and ref at the invalid reference.
    if (refObj.isRefObject()) {
        ref = refObj.getRefValue();
        hasRef = true;
    }
    initialize(docA, annotObj.getDictPtr());
}

Annot::Annot(PDFDoc *docA, Object &&dictObject) : annotObj(std::move(dictObject)), doc(docA)
{
    initialize(docA, annotObj.getDictPtr());
}

Annot::~Annot() = default;

void Annot::initialize(PDFDoc *docA, Dict *dict)
{
    ok = true;
    appearance = Object(objNull);
    rect = std::make_unique<PDFRectangle>();

    const Object rectObj = dict->lookup("Rect");
    // Corners may come in any order, while inRect and the box getters rely on x1 <= x2 and y1 <=
    // y2. [200 100 50 300] becomes 50, 100, 200, 300.
    if (rectObj.isArray() && rectObj.arrayGetLength() == 4) {
        const Object x1 = rectObj.getArrayItem(0);
        const Object y1 = rectObj.getArrayItem(1);
        const Object x2 = rectObj.getArrayItem(2);
        const Object y2 = rectObj.getArrayItem(3);
        rect->x1 = x1.isNum() ? x1.getNumber() : 0;
        rect->y1 = y1.isNum() ? y1.getNumber() : 0;
        // Defaults go in before the swap, so they can end up on the other side: x1 = 10 with an x2
        // that is not a number gives 1 to 10. Such an entry does not clear ok; a missing array or
        // one of the wrong length does.
        rect->x2 = x2.isNum() ? x2.getNumber() : 1;
        rect->y2 = y2.isNum() ? y2.getNumber() : 1;
        if (rect->x1 > rect->x2) {
            std::swap(rect->x1, rect->x2);
        }
        if (rect->y1 > rect->y2) {
            std::swap(rect->y1, rect->y2);
        }
    } else {
        *rect = PDFRectangle(0, 0, 1, 1);
        error(errSyntaxError, -1, "Bad bounding box for annotation");
        ok = false;
    }

    if (const Object obj = dict->lookup("Contents"); obj.isString()) {
        contents.assign(*obj.getString());
    } else {
        contents.clear();
    }

    // The unresolved entry is needed because the page is found by its reference; a page dictionary
    // stored directly counts as no page.
    if (const Object &pageRef = dict->lookupNF("P"); pageRef.isRefObject()) {
        page = docA->getCatalog()->findPage(pageRef.getRefValue());
    } else {
        page = 0;
    }

    if (const Object obj = dict->lookup("NM"); obj.isString()) {
        name = obj.getString()->copy();
    }
    if (const Object obj = dict->lookup("M"); obj.isString()) {
        modified = obj.getString()->copy();
    }

    if (const Object obj = dict->lookup("F"); obj.isInt()) {
        flags |= static_cast<unsigned int>(obj.getInt());
    } else {
        flags = 0;
    }

    // Has to come before /AS: the fallback for a missing state asks these streams how many states
    // they have.
    if (const Object apObj = dict->lookup("AP"); apObj.isDictObject()) {
        appearStreams = std::make_unique<AnnotAppearanceStreams>(docA, &apObj);
    }

    if (const Object asObj = dict->lookup("AS"); asObj.isName()) {
        appearState = asObj.getNameString();
    } else if (appearStreams && appearStreams->getNumStates() != 0) {
        error(errSyntaxError, -1,
              "Invalid or missing AS value in annotation containing one or more appearance subdictionaries");
        // With a single state there is no doubt which one is meant.
        if (appearStreams->getNumStates() == 1) {
            appearState = appearStreams->getStateKey(0);
        }
    }
    // From here on the state has a value, which the lookup below dereferences. A missing /AS ends
    // as the sole state if there is exactly one, and as "Off" if there are none or several.
    if (!appearState) {
        appearState = "Off";
    }

    if (appearStreams) {
        appearance = appearStreams->getStream(AnnotAppearanceStreams::appearNormal, appearState->c_str());
        // getStream can answer with a none object; it is turned into null so that "no appearance"
        // has one form in this class.
        if (appearance.isNone()) {
            appearance = Object(objNull);
        }
        // A stream that cannot even be opened draws nothing; subtypes that generate appearances then make one.
        const Object resolved = appearance.fetch(docA->getXRef());
        // The entry may be a reference, so the test runs on the resolved object while the member
        // keeps what was looked up. A stream that opens is closed again at once, as this is only a
        // trial.
        if (resolved.isStream()) {
            if (resolved.getStream()->rewind()) {
                resolved.getStream()->close();
            } else {
                appearance = Object(objNull);
            }
        }
    }

    if (const Object obj = dict->lookup("Border"); obj.isArray()) {
        border = std::make_unique<AnnotBorderArray>(*obj.getArray());
    }
    if (const Object obj = dict->lookup("C"); obj.isArray()) {
        color = std::make_unique<AnnotColor>(*obj.getArray());
    }
    if (const Object obj = dict->lookup("StructParent"); obj.isInt()) {
        treeKey = obj.getInt();
    } else {
        treeKey = 0;
    }
    // Copied unresolved, so a reference to an optional content group stays a reference when
    // isVisible passes it on.
    oc = dict->lookupNF("OC").copy();
}

// Only puts the two mark bytes in front; the text itself is not converted, so it must already be
// UTF-16BE. Empty text comes back as the mark alone, and the size test keeps shorter strings from
// being indexed.
GooString Annot::withByteOrderMark(const GooString &text)
{
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xfe &&
        static_cast<unsigned char>(text[1]) == 0xff) {
        return text;
    }
    GooString marked("\xfe\xff");
    marked.append(text);
    return marked;
}

// A bad item does not stop the caller: it can go on reading the other numbers and check ok once at
// the end.
void Annot::readArrayNum(const Object &array, int i, double *value)
{
    const Object obj = array.getArrayItem(i);
    if (obj.isNum()) {
        *value = obj.getNumber();
    } else {
        *value = 0;
        ok = false;
    }
}

void Annot::getRect(double *x1, double *y1, double *x2, double *y2) const
{
    *x1 = rect->x1;
    *y1 = rect->y1;
    *x2 = rect->x2;
    *y2 = rect->y2;
}

bool Annot::inRect(double x, double y) const
{
    return rect->x1 <= x && x <= rect->x2 && rect->y1 <= y && y <= rect->y2;
}

// The common path by which setters reach the dictionary. A call for "F" writes two entries, M and
// then F. M is set directly instead of through a nested update, and a call for "M" skips the
// stamp, which would otherwise replace the date setModified has just stored.
void Annot::update(const char *key, Object &&value)
{
    std::scoped_lock locker(mutex);
    // Compares the characters; comparing the two pointers would not do for a key held in another
    // buffer.
    if (std::string_view(key) != "M") {
        modified = timeToDateString(nullptr);
        annotObj.setDictEntry("M", stringObject(*modified));
    }
    annotObj.setDictEntry(key, std::move(value));
    doc->getXRef()->setModifiedObject(&annotObj, ref);
    updated = true;
}

void Annot::setRect(const PDFRectangle &r)
{
    setRect(r.x1, r.y1, r.x2, r.y2);
}

void Annot::setRect(double x1, double y1, double x2, double y2)
{
    // The lock covers the member, the dictionary and the appearance together, so a drawing thread
    // cannot see a new rectangle with the old appearance.
    std::scoped_lock locker(mutex);
    *rect = PDFRectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    update("Rect", realArray(doc->getXRef(), {rect->x1, rect->y1, rect->x2, rect->y2}));
    invalidateAppearance();
}

void Annot::setContents(std::unique_ptr<GooString> &&newContent)
{
    std::scoped_lock locker(mutex);
    if (newContent) {
        contents = withByteOrderMark(*newContent);
    } else {
        contents.clear();
    }
    update("Contents", stringObject(contents));
}

void Annot::setName(const GooString *newName)
{
    std::scoped_lock locker(mutex);
    // A null name is stored as an empty string, so getName returns a non-null pointer after this
    // call.
    name = std::make_unique<GooString>(newName ? *newName : GooString());
    update("NM", stringObject(*name));
}

void Annot::setModified(std::unique_ptr<GooString> &&newModified)
{
    std::scoped_lock locker(mutex);
    modified = std::move(newModified);
    // A null date leaves the member null and writes a null object under M.
    update("M", modified ? stringObject(*modified) : Object(objNull));
}

void Annot::setFlags(unsigned int newFlags)
{
    std::scoped_lock locker(mutex);
    flags = newFlags;
    // The bits as they are: /F is read back as a signed integer.
    update("F", Object(static_cast<int>(flags)));
}

void Annot::setBorder(std::unique_ptr<AnnotBorder> &&newBorder)
{
    std::scoped_lock locker(mutex);
    if (newBorder) {
        // The object has to be written before the move below, which leaves newBorder empty.
        update(newBorder->getType() == AnnotBorder::typeBS ? "BS" : "Border", newBorder->writeToObject(doc->getXRef()));
    }
    border = std::move(newBorder);
    invalidateAppearance();
}

void Annot::setColor(std::unique_ptr<AnnotColor> &&newColor)
{
    std::scoped_lock locker(mutex);
    if (newColor) {
        // As in setBorder, the entry is written while newColor still owns the colour.
        update("C", newColor->writeToObject(doc->getXRef()));
    }
    color = std::move(newColor);
    invalidateAppearance();
}

void Annot::setPage(int pageIndex, bool updateP)
{
    std::scoped_lock locker(mutex);
    // Page numbers start at 1; zero and negative values do not reach getPage. Without updateP only
    // the member changes and the dictionary keeps its old /P.
    Page *pageObj = pageIndex > 0 ? doc->getPage(pageIndex) : nullptr;
    page = pageObj ? pageIndex : 0;
    if (updateP) {
        update("P", pageObj ? Object(pageObj->getRef()) : Object(objNull));
    }
}

void Annot::setAppearanceState(const char *state)
{
    if (!state) {
        return;
    }
    std::scoped_lock locker(mutex);
    appearState = state;
    // The bounds belonged to the appearance of the previous state.
    appearBBox.reset();
    update("AS", Object::fromNameString(state));
    if (appearStreams) {
        // Only the choice among the existing streams changes; they are kept, so a later call can
        // switch back. When there is nothing for the state, /AS still names it and the appearance
        // is null.
        appearance = appearStreams->getStream(AnnotAppearanceStreams::appearNormal, state);
        if (appearance.isNone()) {
            appearance = Object(objNull);
        }
    } else {
        appearance = Object(objNull);
    }
}

// Afterwards appearState has no value, unlike after initialize, where it is at least "Off"; code
// that uses it must test it first.
void Annot::invalidateAppearance()
{
    std::scoped_lock locker(mutex);
    if (appearStreams) {
        // The streams are removed from the document while the object that knows them still exists;
        // the reset alone would only free that object.
        appearStreams->removeAllStreams();
        appearStreams.reset();
    }
    appearState.reset();
    appearBBox.reset();
    appearance = Object(objNull);
    updatedAppearanceStream = Ref::INVALID();

    // Tested first because update stamps /M and marks the object modified, even where there was no
    // entry to clear.
    if (!annotObj.dictLookupFetched("AP").isNullObject()) {
        update("AP", Object(objNull));
    }
    if (!annotObj.dictLookupFetched("AS").isNullObject()) {
        update("AS", Object(objNull));
    }
}

// A null object changes nothing; to drop an appearance, call invalidateAppearance. Other types
// that are neither stream nor dictionary are reported and leave the annotation as it was.
void Annot::setNewAppearance(Object &&newAppearance, bool keepAppearState)
{
    if (newAppearance.isNullObject()) {
        return;
    }
    std::scoped_lock locker(mutex);
    XRef *xref = doc->getXRef();
    if (newAppearance.isStream()) {
        // Read before invalidateAppearance, which clears /AS.
        const Object oldState = annotObj.dictLookupFetched("AS");
        invalidateAppearance();
        appearance = std::move(newAppearance);
        // The stream becomes an object of its own, and /AP /N refers to it by the reference kept
        // here. It has to follow invalidateAppearance, which resets that reference.
        updatedAppearanceStream = xref->addIndirectObject(appearance);

        auto apDict = std::make_unique<Dict>(xref);
        apDict->add("N", Object(updatedAppearanceStream));
        Object apObj(std::move(apDict));
        // Built from apObj before update moves it into the annotation dictionary.
        appearStreams = std::make_unique<AnnotAppearanceStreams>(doc, &apObj);
        update("AP", std::move(apObj));

        if (keepAppearState && oldState.isName()) {
            appearState = oldState.getNameString();
            update("AS", Object::fromNameString(*appearState));
        } else {
            update("AS", Object::fromNameString("N"));
        }
    } else if (newAppearance.isDictObject()) {
        Object apObj = newAppearance.copy();
        appearStreams = std::make_unique<AnnotAppearanceStreams>(doc, &apObj);
        update("AP", std::move(apObj));
        // After an invalidateAppearance there is no state, so the new dictionary is stored but the
        // appearance stays null until setAppearanceState picks one.
        if (appearState) {
            appearance = appearStreams->getStream(AnnotAppearanceStreams::appearNormal, appearState->c_str());
            if (appearance.isNone()) {
                appearance = Object(objNull);
            }
        }
    } else {
        error(errInternal, -1, "An annotation appearance must be a stream or a dictionary, not {0:s}",
              newAppearance.getTypeName());
    }
}

// The member may be a reference or the stream itself; fetching gives the caller the object in both
// cases.
Object Annot::getAppearance() const
{
    return appearance.fetch(doc->getXRef());
}

Object Annot::getAppearanceResDict()
{
    const Object appearanceObj = getAppearance();
    if (appearanceObj.isStream()) {
        Object resources = appearanceObj.streamGetDict()->lookup("Resources");
        if (resources.isDictObject()) {
            return resources;
        }
    }
    return Object(objNull);
}

// Flags are tested before optional content. With 0x24 (print and no-view) the annotation shows on
// paper but not on screen; with no flags it shows on screen but not on paper. A document without
// optional content leaves the decision to the flags.
bool Annot::isVisible(bool printing) const
{
    if (flags & flagHidden) {
        return false;
    }
    if (printing && !(flags & flagPrint)) {
        return false;
    }
    if (!printing && (flags & flagNoView)) {
        return false;
    }
    if (const OCGs *ocgs = doc->getCatalog()->getOptionalContent()) {
        return ocgs->optContentIsVisible(oc);
    }
    return true;
}

int Annot::getRotation() const
{
    if (!(flags & flagNoRotate)) {
        return 0;
    }
    Page *pageObj = page > 0 ? doc->getPage(page) : nullptr;
    if (!pageObj) {
        return 0;
    }
    // A page rotated by 90 gives 270, and the two add up to a full turn. The remainder turns the
    // 360 of an unrotated page into 0.
    return (360 - pageObj->getRotate()) % 360;
}

void Annot::draw(Gfx *gfx, bool printing)
{
    // Held until drawing ends, so a setter on another thread cannot replace the appearance, colour
    // or rectangle halfway.
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
}

void Annot::removeReferencedObjects()
{
    invalidateAppearance();
}

//------------------------------------------------------------------------
// Additional actions
//------------------------------------------------------------------------

const char *Annot::getAdditionalActionKey(AdditionalActionsType type)
{
    // Indexed by the enum value, so both must keep the same order: actionFocusIn is 4 and gives
    // "Fo". The unsigned conversion makes a negative value huge, and it gets null like one past
    // the end; lookupAdditionalAction accepts that null.
    static constexpr const char *keys[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};
    const auto i = static_cast<size_t>(type);
    return i < std::size(keys) ? keys[i] : nullptr;
}

const char *Annot::getFormAdditionalActionKey(FormAdditionalActionsType type)
{
    static constexpr const char *keys[] = {"K", "F", "V", "C"};
    const auto i = static_cast<size_t>(type);
    return i < std::size(keys) ? keys[i] : nullptr;
}

std::unique_ptr<LinkAction> Annot::lookupAdditionalAction(const Object &additionalActions, const char *key) const
{
    if (!key) {
        return nullptr;
    }
    const Object actions = additionalActions.fetch(doc->getXRef());
    if (!actions.isDictObject()) {
        return nullptr;
    }
    const Object action = actions.getDictPtr()->lookup(key);
    if (!action.isDictObject()) {
        return nullptr;
    }
    return LinkAction::parseAction(action, doc->getCatalog()->getBaseUri());
}

//------------------------------------------------------------------------
// Appearance forms
//------------------------------------------------------------------------

Object Annot::createForm(const std::string &content, const double bbox[4], bool transparencyGroup,
                         Object &&resources) const
{
    XRef *xref = doc->getXRef();
    auto dict = std::make_unique<Dict>(xref);
    // Counts the bytes of the content as they are stored; no filter is named, so the data must
    // stay unencoded.
    dict->add("Length", Object(static_cast<int>(content.size())));
    dict->add("Subtype", Object::fromNameString("Form"));
    dict->add("BBox", realArray(xref, {bbox[0], bbox[1], bbox[2], bbox[3]}));
    if (transparencyGroup) {
        auto group = std::make_unique<Dict>(xref);
        group->add("S", Object::fromNameString("Transparency"));
        dict->add("Group", Object(std::move(group)));
    }
    if (resources.isDictObject()) {
        dict->add("Resources", std::move(resources));
    }
    // The stream takes over its own copy of the bytes, so the caller's string may go away.
    std::vector<char> data(content.begin(), content.end());
    return Object(std::make_unique<AutoFreeMemStream>(std::move(data), Object(std::move(dict))));
}

Object Annot::createForm(const std::string &content, const double bbox[4], bool transparencyGroup,
                         std::unique_ptr<Dict> &&resources) const
{
    // A null pointer becomes a null object, for which the other overload writes no /Resources.
    return createForm(content, bbox, transparencyGroup, resources ? Object(std::move(resources)) : Object(objNull));
}

std::unique_ptr<Dict> Annot::createResourcesDict(const char *formName, Object &&formStream, const char *stateName,
                                                 double opacity, const char *blendMode) const
{
    XRef *xref = doc->getXRef();
    auto gsDict = std::make_unique<Dict>(xref);
    // CA applies to strokes and ca to fills. At opacity 1 without a blend mode the state
    // dictionary is empty but still entered under its name, so a content stream that selects it
    // finds it.
    if (opacity != 1) {
        gsDict->add("CA", Object(opacity));
        gsDict->add("ca", Object(opacity));
    }
    if (blendMode) {
        gsDict->add("BM", Object::fromNameString(blendMode));
    }
    auto extGState = std::make_unique<Dict>(xref);
    extGState->add(stateName, Object(std::move(gsDict)));

    auto resDict = std::make_unique<Dict>(xref);
    resDict->add("ExtGState", Object(std::move(extGState)));
    // Without a name formStream is not used.
    if (formName) {
        auto xObject = std::make_unique<Dict>(xref);
        xObject->add(formName, std::move(formStream));
        resDict->add("XObject", Object(std::move(xObject)));
    }
    return resDict;
}

Object Annot::createAppearanceForm(const std::string &content, const double bbox[4], Object &&resources,
                                   double opacity) const
{
    // Full opacity needs no wrapper. At 0.5 the result is two forms: the inner one holds the
    // drawing and its resources as a group, the outer one selects GS0 with CA and ca at 0.5 and
    // paints Fm0. Both have the same box and neither has a matrix, so coordinates agree.
    if (opacity == 1) {
        return createForm(content, bbox, false, std::move(resources));
    }
    Object inner = createForm(content, bbox, true, std::move(resources));
    std::unique_ptr<Dict> outerResources = createResourcesDict("Fm0", std::move(inner), "GS0", opacity, nullptr);
    // The two names must match those passed to createResourcesDict above, or the content would
    // refer to resources that do not exist.
    return createForm("/GS0 gs\n/Fm0 Do", bbox, false, std::move(outerResources));
}
