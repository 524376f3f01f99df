/*
 * Checks the entries of one PDF page dictionary, then serves that page's rendering, annotations,
 * links, form widgets and thumbnail. The real work is passed to four replaceable service objects
 * held in process-wide atomic slots, and a null slot switches that part off. Rendering goes from
 * displaySlice through createGfx and makeBox to the display services, then draws the annotations,
 * which getAnnots loads once on first need. The page mutex guards the entries that displaySlice
 * may temporarily rebind to a copied XRef through replaceXRef. Services have to be installed
 * before the first getAnnots call, because the annotation list is not built a second time.
 */
#include "document/Page.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/Error.h"
#include "base/gmem.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/ImageStream.h"
#include "objects/Array.h"
#include "objects/XRef.h"

namespace {

// An Annots array this long is far beyond any real page and only makes every later reader slow.
constexpr int maxPageAnnots = 10000;

// The most components a colour of any colour space has.
constexpr int maxColorComps = 32;

// A function-local static is built on first use, so a page or setter running during static
// initialisation still finds the built-in services in place. The slot holds a plain pointer and
// nothing here deletes what it points to.
std::atomic<PageDisplayServices *> &displayServicesSlot()
{
    static std::atomic<PageDisplayServices *> slot{getBuiltinPageDisplayServices()};
    return slot;
}
std::atomic<PageAnnotServices *> &annotServicesSlot()
{
    static std::atomic<PageAnnotServices *> slot{getBuiltinPageAnnotServices()};
    return slot;
}
std::atomic<PageThumbServices *> &thumbServicesSlot()
{
    static std::atomic<PageThumbServices *> slot{getBuiltinPageThumbServices()};
    return slot;
}
std::atomic<PageFormServices *> &formServicesSlot()
{
    static std::atomic<PageFormServices *> slot{getBuiltinPageFormServices()};
    return slot;
}

} // namespace

//------------------------------------------------------------------------
// Services of the later subsystems
//------------------------------------------------------------------------

PageDisplayServices::~PageDisplayServices() = default;
PageAnnotServices::~PageAnnotServices() = default;
PageThumbColorMap::~PageThumbColorMap() = default;
PageThumbServices::~PageThumbServices() = default;
PageFormServices::~PageFormServices() = default;

// Swaps in one atomic step and returns the previous pointer, so a caller can put it back later.
// Ownership stays with the caller. Null is accepted and makes displaySlice and createGfx report an
// error instead of drawing.
PageDisplayServices *Page::setDisplayServices(PageDisplayServices *services)
{
    return displayServicesSlot().exchange(services);
}

// Affects pages whose annotation list is not built yet. A list that already exists keeps the
// services that made it, so the old object has to outlive those pages.
PageAnnotServices *Page::setAnnotServices(PageAnnotServices *services)
{
    return annotServicesSlot().exchange(services);
}

PageAnnotServices *Page::getAnnotServices()
{
    return annotServicesSlot().load();
}

PageThumbServices *Page::setThumbServices(PageThumbServices *services)
{
    return thumbServicesSlot().exchange(services);
}

PageFormServices *Page::setFormServices(PageFormServices *services)
{
    return formServicesSlot().exchange(services);
}

PageFormServices *Page::getFormServices()
{
    return formServicesSlot().load();
}

std::vector<FormFieldSignature *> PageFormServices::getSignatureFields(Form * /*form*/)
{
    return {};
}

std::vector<FormFieldSignature *> PageFormServices::getPageSignatureFields(Page * /*page*/)
{
    return {};
}

// The deleter carries the services that produced the field, so the field goes back to the same
// implementation even if the slot has been changed since.
void Page::FieldDeleter::operator()(FormField *field) const
{
    if (services) {
        services->destroyField(field);
    }
}

void Page::AnnotsDeleter::operator()(Annots *annots) const
{
    if (services) {
        services->destroyAnnots(annots);
    }
}

//------------------------------------------------------------------------
// Page
//------------------------------------------------------------------------

Page::Page(PDFDoc *docA, int numA, Object &&pageDict, Ref pageRefA, std::unique_ptr<PageAttrs> attrsA)
    : doc(docA), xref(docA->getXRef()), pageObj(std::move(pageDict)), pageRef(pageRefA), num(numA),
      attrs(std::move(attrsA)), duration(-1), structParents(-1), valid(true)
{
    // The boxes are adjusted before anything else can read them through attrs, since makeBox and
    // getDefaultCTM use them without further checks.
    attrs->clampBoxesToMediaBox();
    Dict *dict = pageObj.getDictPtr();

    // The entry is read unfetched, so an indirect reference stays a reference and is resolved
    // later through whichever XRef is current. A wrong type is reported and dropped, and the page
    // stays valid.
    trans = dict->lookupNF("Trans").copy();
    if (!trans.isNullObject() && !trans.isDictObject() && !trans.isRefObject()) {
        error(errSyntaxError, -1, "Page transition object (page {0:d}) is wrong type ({1:s})", num,
              trans.getTypeName());
        trans = Object(objNull);
    }

    const Object &dur = dict->lookupNF("Dur");
    if (dur.isNum()) {
        duration = dur.getNumber();
    } else if (!dur.isNullObject()) {
        error(errSyntaxError, -1, "Page duration object (page {0:d}) is wrong type ({1:s})", num, dur.getTypeName());
    }

    // Unlike the neighbouring entries this one is resolved at once, because just the integer is
    // kept. With no usable value structParents stays at -1.
    Object sp = dict->lookup("StructParents");
    if (sp.isInt()) {
        structParents = sp.getInt();
    } else if (!sp.isNullObject()) {
        error(errSyntaxError, -1, "Page StructParents object (page {0:d}) is wrong type ({1:s})", num,
              sp.getTypeName());
    }

    annotsObj = dict->lookupNF("Annots").copy();
    if (annotsObj.isArray() || annotsObj.isRefObject()) {
        // The array is resolved only to check its type and length. annotsObj itself keeps the
        // reference, which addAnnot and removeAnnot need to know which object to mark as modified.
        Object resolved = annotsObj.isRefObject() ? annotsObj.fetch(xref) : annotsObj.copy();
        // The limit itself is refused: 9999 entries pass, 10000 make the page invalid. The early
        // return leaves contents null and the entries below unread.
        if (resolved.isArray() && resolved.arrayGetLength() >= maxPageAnnots) {
            error(errSyntaxError, -1, "Page annotations object (page {0:d}) is likely malformed. Too big: ({1:d})", num,
                  resolved.arrayGetLength());
            annotsObj = Object(objNull);
            contents = Object(objNull);
            valid = false;
            return;
        }
        // A reference that resolves to null is treated as no Annots entry at all, without an
        // error. addAnnot then takes its null branch and creates a new array rather than trying to
        // extend one that isn't there.
        if (resolved.isNullObject()) {
            annotsObj = Object(objNull);
        } else if (!resolved.isArray()) {
            error(errSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})", num,
                  resolved.getTypeName());
            annotsObj = Object(objNull);
        }
    } else if (!annotsObj.isNullObject()) {
        error(errSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})", num,
              annotsObj.getTypeName());
        annotsObj = Object(objNull);
    }

    contents = dict->lookupNF("Contents").copy();
    // Unlike a bad Trans or Thumb, contents of the wrong type make the whole page invalid and end
    // the constructor. A missing entry is fine and means an empty page.
    if (!contents.isRefObject() && !contents.isArray() && !contents.isNullObject()) {
        error(errSyntaxError, -1, "Page contents object (page {0:d}) is wrong type ({1:s})", num,
              contents.getTypeName());
        contents = Object(objNull);
        valid = false;
        return;
    }

    thumb = dict->lookupNF("Thumb").copy();
    if (!thumb.isNullObject() && !thumb.isStream() && !thumb.isRefObject()) {
        error(errSyntaxError, -1, "Page thumb object (page {0:d}) is wrong type ({1:s})", num, thumb.getTypeName());
        thumb = Object(objNull);
    }

    actions = dict->lookupNF("AA").copy();
    if (!actions.isNullObject() && !actions.isDictObject()) {
        error(errSyntaxError, -1, "Page additional action object (page {0:d}) is wrong type ({1:s})", num,
              actions.getTypeName());
        actions = Object(objNull);
    }
}

Page::~Page() = default;

// Takes the lock because displaySlice may be swapping the resources in attrs for ones bound to a
// temporary XRef. The caller owns the copy, or gets null when the page has no resources.
std::unique_ptr<Dict> Page::getResourceDictCopy(XRef *xrefA)
{
    std::scoped_lock locker(mutex);
    Dict *resources = attrs->getResourceDict();
    return resources ? resources->copy(xrefA) : nullptr;
}

// A null argument selects the page's current XRef, which during displaySlice with copyXRef is the
// temporary copy.
Object Page::getAnnotsObject(XRef *xrefA)
{
    return annotsObj.fetch(xrefA ? xrefA : xref);
}

Object Page::getContents()
{
    return contents.fetch(xref);
}

Object Page::getThumb()
{
    return thumb.fetch(xref);
}

Object Page::getTrans()
{
    return trans.fetch(xref);
}

Object Page::getActions()
{
    return actions.fetch(xref);
}

// Resolves through the document's own XRef, not the xref member that displaySlice may have
// swapped. Any type other than actionOpenPage reads the "C" entry. Null is returned when either
// lookup fails to give a dictionary.
std::unique_ptr<LinkAction> Page::getAdditionalAction(PageAdditionalActionsType type)
{
    Object actionsDict = actions.fetch(doc->getXRef());
    if (!actionsDict.isDictObject()) {
        return nullptr;
    }
    Object action = actionsDict.getDictPtr()->lookup(type == actionOpenPage ? "O" : "C");
    if (!action.isDictObject()) {
        return nullptr;
    }
    const Catalog *catalog = doc->getCatalog();
    return LinkAction::parseAction(action, catalog ? catalog->getBaseUri() : std::nullopt);
}

// Once a list exists, the services that created it are the ones to handle it, so they are taken
// from its deleter. The slot is consulted only while there is no list.
PageAnnotServices *Page::annotsServices() const
{
    return annotList ? annotList.get_deleter().services : annotServicesSlot().load();
}

// Runs inside the call_once of getAnnots. Code called from here must not call getAnnots on the
// same page, since re-entering the same once flag can deadlock; the new list is therefore handed
// to loadStandaloneFields directly.
void Page::initializeAnnots()
{
    PageAnnotServices *services = annotServicesSlot().load();
    if (!services) {
        return;
    }
    Object obj = getAnnotsObject(nullptr);
    annotList = std::unique_ptr<Annots, AnnotsDeleter>(services->createAnnots(doc, num, &obj), AnnotsDeleter(services));

    // Standalone fields are loaded after the list because the loader takes it as an argument. The
    // page owns each field, and the deleter remembers which form services have to destroy it.
    if (PageFormServices *forms = formServicesSlot().load(); forms && annotList) {
        for (FormField *field : forms->loadStandaloneFields(this, annotList.get(), forms->getForm(doc))) {
            standaloneFields.emplace_back(field, FieldDeleter(forms));
        }
    }
}

// Records the annotation in the file's Annots array and in the loaded list, then does the same for
// its popup by calling itself. That inner call locks the page mutex again, so the mutex has to be
// recursive. False means nothing was changed.
bool Page::addAnnot(const std::shared_ptr<Annot> &annot)
{
    if (!annotsServices()) {
        error(errInternal, -1, "No annotation code is available to add an annotation to page {0:d}", num);
        return false;
    }
    bool freeRef;
    {
        // The entry is read under the table's lock and only a bool is kept. The lock ends with
        // this block, so it is not held while waiting for the page mutex below.
        std::scoped_lock tableLock(*xref);
        freeRef = xref->getEntry(pageRef.num)->type == xrefEntryFree;
    }
    if (freeRef) {
        // Changes recorded under a free number would be written as a new object nobody refers to.
        error(errInternal, -1, "Can not addAnnot to page with an invalid ref");
        return false;
    }

    std::scoped_lock locker(mutex);
    // The list has to be built before the array grows. Otherwise a first load would already read
    // the new annotation from the array, and appendAnnot would add it a second time.
    getAnnots();
    PageAnnotServices *services = annotsServices();
    const Ref annotRef = services->getAnnotRef(annot.get());
    // With no array yet, one is created as an indirect object. Both annotsObj and the page
    // dictionary must point to it, and the page is marked modified because its dictionary has
    // gained an entry.
    if (annotsObj.isNullObject()) {
        auto array = std::make_unique<Array>(xref);
        array->add(Object(annotRef));
        const Ref annotsRef = xref->addIndirectObject(Object(std::move(array)));
        annotsObj = Object(annotsRef);
        pageObj.getDictPtr()->set("Annots", Object(annotsRef));
        xref->setModifiedObject(&pageObj, pageRef);
    } else {
        Object annots = getAnnotsObject(nullptr);
        if (annots.isArray()) {
            annots.arrayAdd(Object(annotRef));
            // An indirect array is an object of its own, so that object is marked as changed. A
            // direct array is part of the page dictionary, so the page is marked instead.
            if (annotsObj.isRefObject()) {
                xref->setModifiedObject(&annots, annotsObj.getRefValue());
            } else {
                xref->setModifiedObject(&pageObj, pageRef);
            }
        }
    }

    // A popup that has a parent is entered in the file's array but kept out of the loaded list.
    // annotList is null when no list could be created.
    if (annotList && !services->isPopupWithParent(annot.get())) {
        services->appendAnnot(annotList.get(), annot);
    }
    services->setAnnotPage(annot.get(), num, true);
    if (std::shared_ptr<Annot> popup = services->getPopup(annot.get())) {
        addAnnot(popup);
    }
    return true;
}

// Takes the annotation out of the loaded list and the file's array, then removes what it refers
// to, and finally its own object. If its reference isn't in the array, the method returns before
// changing anything.
void Page::removeAnnot(const std::shared_ptr<Annot> &annot)
{
    PageAnnotServices *services = annotsServices();
    if (!services) {
        error(errInternal, -1, "No annotation code is available to remove an annotation from page {0:d}", num);
        return;
    }

    std::scoped_lock locker(mutex);
    const Ref annotRef = services->getAnnotRef(annot.get());
    Object annots = getAnnotsObject(nullptr);
    if (annots.isArray()) {
        int idx = -1;
        for (int i = 0; i < annots.arrayGetLength(); ++i) {
            // Items are compared unfetched, by reference. An annotation written directly into the
            // array has no reference and is never matched.
            const Object &elem = annots.getArrayItemUnfetched(i);
            if (elem.isRefObject() && elem.getRefValue() == annotRef) {
                idx = i;
                break;
            }
        }
        if (idx < 0) {
            error(errInternal, -1, "Annotation doesn't belong to this page");
            return;
        }
        // The list is touched only after the search has succeeded, so the list and the array
        // change together. A list that was never loaded needs no update.
        if (annotList) {
            services->removeAnnot(annotList.get(), annot);
        }
        annots.arrayRemove(idx);
        if (annotsObj.isRefObject()) {
            xref->setModifiedObject(&annots, annotsObj.getRefValue());
        } else {
            xref->setModifiedObject(&pageObj, pageRef);
        }
    }
    // A markup annotation takes its popup off the page from here, through removeAnnot again.
    services->removeReferencedObjects(annot.get());
    // The object is freed last, once the array no longer names it and its referenced objects are
    // gone.
    if (annots.isArray()) {
        xref->removeIndirectObject(annotRef);
    }
    services->setAnnotPage(annot.get(), 0, false);
}

FormPageWidgets *Page::getFormWidgets()
{
    PageFormServices *forms = formServicesSlot().load();
    // getAnnots has to come before standaloneFields is read, since loading the annotations is what
    // fills that vector.
    Annots *annots = getAnnots();
    if (!forms || !annots) {
        return nullptr;
    }
    // These are plain pointers for the call; the page keeps ownership through standaloneFields.
    std::vector<FormField *> fields;
    fields.reserve(standaloneFields.size());
    for (const auto &field : standaloneFields) {
        fields.push_back(field.get());
    }
    return forms->createFormWidgets(annots, num, forms->getForm(doc), fields);
}

// call_once makes concurrent first callers wait for a single load. The result is final: if no
// annotation services were installed at that moment, the list stays null for the life of the page.
Annots *Page::getAnnots()
{
    std::call_once(annotsOnce, [this] { initializeAnnots(); });
    return annotList.get();
}

Links::Links(Annots *annots)
{
    if (PageAnnotServices *services = annotServicesSlot().load(); annots && services) {
        links = services->getLinkAnnots(annots);
    }
}

// Returns an empty Links object rather than null when there is no list, so processLinks can loop
// without a check.
std::unique_ptr<Links> Page::getLinks()
{
    Annots *annots = getAnnots();
    PageAnnotServices *services = annotsServices();
    if (!annots || !services) {
        return std::make_unique<Links>(std::vector<std::shared_ptr<AnnotLink>>());
    }
    return std::make_unique<Links>(services->getLinkAnnots(annots));
}

void Page::processLinks(OutputDev *out)
{
    PageDisplayServices *display = displayServicesSlot().load();
    if (!display) {
        return;
    }
    const std::unique_ptr<Links> links = getLinks();
    for (const std::shared_ptr<AnnotLink> &link : links->getLinks()) {
        display->processLink(out, link.get());
    }
}

// Adds the caller's rotation to the page's own and wraps once, which covers sums from -360 to 719.
// 270 + 180 gives 450 and becomes 90; 90 - 180 gives -90 and becomes 270. makeBox matches 90, 180
// and 270 exactly, so it depends on this wrapping.
int Page::effectiveRotation(int rotate) const
{
    int r = attrs->getRotate() + rotate;
    if (r >= 360) {
        r -= 360;
    } else if (r < 0) {
        r += 360;
    }
    return r;
}

// Turns a slice in device pixels into a box in page space. A negative width or height selects the
// whole media or crop box. In the whole crop box case crop is cleared, as the box is already that
// size; otherwise crop is left as the caller set it. The rotation must already be wrapped.
void Page::makeBox(double hDPI, double vDPI, int rotate, bool useMediaBox, bool upsideDown, double sliceX,
                   double sliceY, double sliceW, double sliceH, PDFRectangle *box, bool *crop) const
{
    const PDFRectangle *mediaBox = attrs->getMediaBox();
    const PDFRectangle *cropBox = attrs->getCropBox();
    if (sliceW < 0 || sliceH < 0) {
        if (useMediaBox) {
            *box = *mediaBox;
        } else {
            *box = *cropBox;
            *crop = false;
        }
        return;
    }

    const PDFRectangle &m = useMediaBox ? *mediaBox : *cropBox;
    // Points per pixel. At 144 DPI each factor is 0.5, so on an unrotated 612 by 792 page at the
    // origin, a 200 by 100 slice at 0,0 covers x 0 to 100. With a top-down device its y range is
    // 742 to 792, the top left corner.
    const double kx = 72.0 / hDPI;
    const double ky = 72.0 / vDPI;
    const double x0 = sliceX;
    const double x1 = sliceX + sliceW;
    const double y0 = sliceY;
    const double y1 = sliceY + sliceH;
    switch (rotate) {
    // At 90 and 270 the axes trade places: the slice's y range selects page x and its x range
    // selects page y. The slice from the example above, on a top-down device at 90, covers x 0 to
    // 50 and y 0 to 100, because the page's lower left corner is shown at the top left.
    case 90:
        if (upsideDown) {
            box->x1 = m.x1 + ky * y0;
            box->x2 = m.x1 + ky * y1;
        } else {
            box->x1 = m.x2 - ky * y1;
            box->x2 = m.x2 - ky * y0;
        }
        box->y1 = m.y1 + kx * x0;
        box->y2 = m.y1 + kx * x1;
        break;
    case 180:
        box->x1 = m.x2 - kx * x1;
        box->x2 = m.x2 - kx * x0;
        if (upsideDown) {
            box->y1 = m.y1 + ky * y0;
            box->y2 = m.y1 + ky * y1;
        } else {
            box->y1 = m.y2 - ky * y1;
            box->y2 = m.y2 - ky * y0;
        }
        break;
    case 270:
        if (upsideDown) {
            box->x1 = m.x2 - ky * y1;
            box->x2 = m.x2 - ky * y0;
        } else {
            box->x1 = m.x1 + ky * y0;
            box->x2 = m.x1 + ky * y1;
        }
        box->y1 = m.y2 - kx * x1;
        box->y2 = m.y2 - kx * x0;
        break;
    default:
        box->x1 = m.x1 + kx * x0;
        box->x2 = m.x1 + kx * x1;
        if (upsideDown) {
            box->y1 = m.y2 - ky * y1;
            box->y2 = m.y2 - ky * y0;
        } else {
            box->y1 = m.y1 + ky * y0;
            box->y2 = m.y1 + ky * y1;
        }
        break;
    }
}

void Page::getDefaultCTM(double *ctm, double hDPI, double vDPI, int rotate, bool useMediaBox, bool upsideDown) const
{
    const PDFRectangle &box = useMediaBox ? *attrs->getMediaBox() : *attrs->getCropBox();
    computePageCTM(hDPI, vDPI, box, effectiveRotation(rotate), upsideDown, ctm);
}

// Returns an interpreter set up for the slice, or null when no display services are installed. The
// result has to be given back through destroyGfx, as displaySlice does. The resources come from
// attrs, so any replaceXRef must happen before this call.
Gfx *Page::createGfx(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                     int sliceY, int sliceW, int sliceH, PageAbortCheck abortCheck, void *abortCheckData, XRef *xrefA)
{
    PageDisplayServices *services = displayServicesSlot().load();
    if (!services) {
        error(errInternal, -1, "No content-stream interpreter is available to display page {0:d}", num);
        return nullptr;
    }
    const int r = effectiveRotation(rotate);
    PDFRectangle box;
    makeBox(hDPI, vDPI, r, useMediaBox, services->usesTopDownYAxis(out), sliceX, sliceY, sliceW, sliceH, &box, &crop);

    if (globalParams && globalParams->getPrintCommands()) {
        const PDFRectangle *m = attrs->getMediaBox();
        const PDFRectangle *c = attrs->getCropBox();
        printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", m->x1, m->y1, m->x2, m->y2);
        printf("***** CropBox = ll:%g,%g ur:%g,%g\n", c->x1, c->y1, c->x2, c->y2);
        printf("***** Rotate = %d\n", attrs->getRotate());
    }

    const PDFRectangle *cropBox = attrs->getCropBox();
    const PDFRectangle *clip = nullptr;
    // crop may have been cleared by makeBox just above. In that case the clip is still set if the
    // box equals the crop box and the output device asks for it.
    if (crop) {
        clip = cropBox;
    } else if (box == *cropBox && services->wantsCropBoxClip(out)) {
        clip = cropBox;
    }
    return services->createGfx(doc, out, num, attrs->getResourceDict(), hDPI, vDPI, &box, clip, r, abortCheck,
                               abortCheckData, xrefA);
}

void Page::display(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, bool printing,
                   PageAbortCheck abortCheck, void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                   void *annotDisplayDecideData, bool copyXRef)
{
    // The negative slice size makes makeBox take the whole page box.
    displaySlice(out, hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing, abortCheck, abortCheckData,
                 annotDisplayDecide, annotDisplayDecideData, copyXRef);
}

// Draws the contents first and the annotations on top, holding the page mutex throughout. With
// copyXRef the page's entries are bound to a private XRef copy for the duration and rebound to the
// document's afterwards.
void Page::displaySlice(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                        void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData,
                        bool copyXRef)
{
    PageDisplayServices *services = displayServicesSlot().load();
    if (!services) {
        error(errInternal, -1, "No content-stream interpreter is available to display page {0:d}", num);
        return;
    }
    // The output device is asked before the lock is taken and before any XRef is copied. If it
    // answers false, nothing is drawn here.
    if (!services->checkPageSlice(out, this, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                                  printing, abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData)) {
        return;
    }
    std::scoped_lock locker(mutex);

    std::unique_ptr<XRef> localXRef;
    if (copyXRef) {
        // A failed copy can simply return, because none of the page's entries have been swapped
        // yet.
        localXRef = xref->copy();
        if (!localXRef) {
            return;
        }
        replaceXRef(localXRef.get());
    }
    XRef *useXRef = copyXRef ? localXRef.get() : xref;

    Gfx *gfx = createGfx(out, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, abortCheck,
                         abortCheckData, useXRef);
    if (gfx) {
        Object obj = contents.fetch(useXRef);
        // A page without contents still gets its updates flushed, and its annotations are drawn as
        // usual.
        if (obj.isNullObject()) {
            services->flushUpdates(out);
        } else {
            services->displayContents(gfx, &obj);
        }

        Annots *annots = getAnnots();
        PageAnnotServices *listServices = annotsServices();
        const int n = annots && listServices ? listServices->getNumAnnots(annots) : 0;
        if (n > 0) {
            if (globalParams && globalParams->getPrintCommands()) {
                printf("***** Annotations\n");
            }
            for (int i = 0; i < n; ++i) {
                Annot *annot = listServices->getAnnot(annots, i);
                // Without a decision callback every annotation in the list is drawn.
                if (!annotDisplayDecide || annotDisplayDecide(annot, annotDisplayDecideData)) {
                    listServices->drawAnnot(annot, gfx, printing);
                }
            }
            services->flushUpdates(out);
        }
        // The interpreter was given useXRef, so it has to go before the entries are rebound and
        // the local copy is destroyed.
        services->destroyGfx(gfx);
    }

    // Also reached when createGfx returned null. Skipping it would leave the page pointing at an
    // XRef that dies on return.
    if (copyXRef) {
        replaceXRef(doc->getXRef());
    }
}

// Runs just the contents on an interpreter supplied by the caller: no annotations, no slice check
// and no locking.
void Page::display(Gfx *gfx)
{
    PageDisplayServices *services = displayServicesSlot().load();
    Object obj = contents.fetch(xref);
    if (services && !obj.isNullObject()) {
        services->displayContents(gfx, &obj);
    }
}

// Decodes the thumbnail to packed 8-bit RGB. The buffer passes to the caller, who releases it with
// free. The outputs are written only on success, and each may be null; with data null the size is
// reported without decoding pixels, though the colour space must still be usable.
bool Page::loadThumb(unsigned char **data, int *width, int *height, int *rowstride)
{
    std::scoped_lock locker(mutex);

    Object obj = thumb.fetch(xref);
    if (!obj.isStream()) {
        return false;
    }
    Stream *str = obj.getStream();
    Dict *dict = str->getDict();
    int w, h, bits;
    if (!dict->lookupInt("Width", "W", &w) || !dict->lookupInt("Height", "H", &h) ||
        !dict->lookupInt("BitsPerComponent", "BPC", &bits)) {
        return false;
    }
    // Three bytes per pixel must stay addressable with an int.
    if (w <= 0 || h <= 0 || w > 715827882 / h) {
        return false;
    }

    PageThumbServices *services = thumbServicesSlot().load();
    if (!services) {
        error(errInternal, -1, "No colour code is available to decode the thumbnail of page {0:d}", num);
        return false;
    }
    // The full key is tried first and then the short form, as with Width and W above.
    Object colorSpace = dict->lookup("ColorSpace");
    if (colorSpace.isNullObject()) {
        colorSpace = dict->lookup("CS");
    }
    Object decode = dict->lookup("Decode");
    if (decode.isNullObject()) {
        decode = dict->lookup("D");
    }
    PageThumbServices::Failure failure = PageThumbServices::Failure::none;
    std::unique_ptr<PageThumbColorMap> colorMap = services->makeColorMap(&colorSpace, bits, &decode, &failure);
    if (!colorMap) {
        fputs(failure == PageThumbServices::Failure::colorMap ? "Error: invalid colormap\n"
                                                              : "Error: Cannot parse color space\n",
              stderr);
        return false;
    }

    // Bounds the component count to the fixed pixel buffer that getPixel fills below.
    if (colorMap->getNumPixelComps() < 1 || colorMap->getNumPixelComps() > maxColorComps) {
        return false;
    }
    if (data) {
        ImageStream imgStr(str, w, colorMap->getNumPixelComps(), colorMap->getBits());
        if (!imgStr.rewind()) {
            return false;
        }
        // The size comes from the file: a thumbnail too large for memory is a failed thumbnail, not a
        // reason to end the caller's process.
        auto *pixbuf = static_cast<unsigned char *>(checkedAllocCount(w * h, 3, true));
        if (!pixbuf) {
            error(errSyntaxError, -1, "Thumbnail of page {0:d} is too large ({1:d} x {2:d})", num, w, h);
            imgStr.close();
            return false;
        }
        unsigned char *p = pixbuf;
        unsigned char pixel[maxColorComps] = {};
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                if (!imgStr.getPixel(pixel)) {
                    // The sample reader refused the row size; nothing sensible can be shown.
                    imgStr.close();
                    free(pixbuf);
                    return false;
                }
                int rgb[3];
                colorMap->getRGB(pixel, rgb);
                // Scales a component from 0..65536 to 0..255 with rounding: 65536 gives 255, and
                // 32768 gives 8388608 >> 16, which is 128.
                for (int c : rgb) {
                    *p++ = static_cast<unsigned char>((c * 255 + 32768) >> 16);
                }
            }
        }
        imgStr.close();
        *data = pixbuf;
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    // The product fits an int, since width times height was limited to 715827882 and three times
    // that is 2147483646.
    if (rowstride) {
        *rowstride = w * 3;
    }
    return true;
}

// Reloads the stored entries from a copy of the page dictionary bound to the given XRef. pageObj
// itself is left alone, so the second call in displaySlice starts from the original again. The
// caller must hold the page mutex.
void Page::replaceXRef(XRef *xrefA)
{
    std::unique_ptr<Dict> pageDict = pageObj.getDictPtr()->copy(xrefA);
    xref = xrefA;
    trans = pageDict->lookupNF("Trans").copy();
    annotsObj = pageDict->lookupNF("Annots").copy();
    contents = pageDict->lookupNF("Contents").copy();
    // An array carries its own XRef, so a direct contents array needs a copy bound to the new one
    // for its items to resolve there.
    if (contents.isArray()) {
        contents = Object(contents.getArray()->copy(xrefA));
    }
    thumb = pageDict->lookupNF("Thumb").copy();
    actions = pageDict->lookupNF("AA").copy();
    // Only resources found in the page's own dictionary are replaced. If the entry is absent,
    // attrs keeps what it already had.
    Object resources = pageDict->lookup("Resources");
    if (resources.isDictObject()) {
        attrs->replaceResources(std::move(resources));
    }
}
