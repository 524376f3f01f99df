#ifndef CORVANE_DOCUMENT_PAGE_H
#define CORVANE_DOCUMENT_PAGE_H

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "document/PageAttrs.h"
#include "objects/Object.h"

class Dict;
class LinkAction;
class PDFDoc;
class XRef;
class Page;

// Types of the subsystems above the document model; the page only passes them through.
class Annot;
class AnnotLink;
class Annots;
class Form;
class FormField;
class FormFieldSignature;
class FormPageWidgets;
class Gfx;
class GooString;
class MarkedContentOutputDev;
class OutputDev;
class TextSpan;
using TextSpanArray = std::vector<TextSpan>;

// Callbacks of a page display: the caller's abort test and its per-annotation display decision.
using PageAbortCheck = bool (*)(void *data);
using PageAnnotDisplayDecide = bool (*)(Annot *annot, void *data);

// What a page display needs of the output device and the content-stream interpreter, which are built on top of
// the page and cannot be named here. The interpreter's implementation is reached through
// getBuiltinPageDisplayServices (below); Page::setDisplayServices replaces it.
class PageDisplayServices
{
public:
    virtual ~PageDisplayServices();

    // OutputDev::checkPageSlice: the device's chance to refuse or prepare the display.
    virtual bool checkPageSlice(OutputDev *out, Page *page, double hDPI, double vDPI, int rotate, bool useMediaBox,
                                bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                                PageAbortCheck abortCheck, void *abortCheckData,
                                PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData) = 0;
    virtual bool usesTopDownYAxis(OutputDev *out) = 0;
    virtual bool wantsCropBoxClip(OutputDev *out) = 0;
    virtual void flushUpdates(OutputDev *out) = 0;
    // OutputDev::processLink.
    virtual void processLink(OutputDev *out, AnnotLink *link) = 0;

    // Gfx::Gfx for a page; `cropBox` is the clip rectangle or null.
    virtual Gfx *createGfx(PDFDoc *doc, OutputDev *out, int pageNum, Dict *resources, double hDPI, double vDPI,
                           const PDFRectangle *box, const PDFRectangle *cropBox, int rotate, PageAbortCheck abortCheck,
                           void *abortCheckData, XRef *xref) = 0;
    virtual void destroyGfx(Gfx *gfx) = 0;
    // Saves the interpreter state, runs `contents` (a stream or an array of streams) as a page, restores.
    virtual void displayContents(Gfx *gfx, Object *contents) = 0;

    // The structure tree's text comes from the interpreter's marked-content device, which collects what one
    // marked-content item draws while pages are displayed through it. These are the device's own operations,
    // not a choice of display, so they are defined with the interpreter whatever services are installed.
    // `stmRef`: the reference of the form XObject that holds the item, or anything else for a page's contents.
    static MarkedContentOutputDev *createMarkedContentDev(int mcid, const Object &stmRef);
    static void destroyMarkedContentDev(MarkedContentOutputDev *dev);
    static OutputDev *asOutputDev(MarkedContentOutputDev *dev);
    // The spans collected so far; they belong to the device.
    static const TextSpanArray &getTextSpans(const MarkedContentOutputDev &dev);
    // Appends the text of every span, in order.
    static void appendSpanTexts(const TextSpanArray &spans, GooString *text);
};

// The interpreter's display services, declared here and defined with the interpreter
// (interpreter/GfxPageDisplay.cc): a link-time edge that no build can lose, where installing them from a static
// initialiser would vanish from a static archive.
PageDisplayServices *getBuiltinPageDisplayServices();

// What a page needs of the annotation code: the page's annotation list (Annots) and drawing one annotation
// through an interpreter. The annotation code's implementation is reached through getBuiltinPageAnnotServices
// (below); Page::setAnnotServices replaces it.
class PageAnnotServices
{
public:
    virtual ~PageAnnotServices();

    // Annots::Annots over the resolved Annots object of the page.
    virtual Annots *createAnnots(PDFDoc *doc, int pageNum, Object *annotsObj) = 0;
    virtual void destroyAnnots(Annots *annots) = 0;
    virtual int getNumAnnots(Annots *annots) = 0;
    virtual Annot *getAnnot(Annots *annots, int i) = 0;
    // Annot::draw: the annotation decides itself whether it is visible.
    virtual void drawAnnot(Annot *annot, Gfx *gfx, bool printing) = 0;

    // What adding and removing annotations reads and changes of them.
    virtual Ref getAnnotRef(Annot *annot) = 0;
    // A popup whose Parent entry is a reference: it belongs to its parent, not to the page's list.
    virtual bool isPopupWithParent(Annot *annot) = 0;
    // The popup of a markup annotation; empty for others and for markup annotations without one.
    virtual std::shared_ptr<Annot> getPopup(Annot *annot) = 0;
    // Annot::setPage.
    virtual void setAnnotPage(Annot *annot, int pageNum, bool updateP) = 0;
    // Annots::appendAnnot and Annots::removeAnnot.
    virtual void appendAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) = 0;
    virtual bool removeAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) = 0;
    // Annot::removeReferencedObjects.
    virtual void removeReferencedObjects(Annot *annot) = 0;

    // The link annotations of the list in list order, shared with it; their rectangles and their actions (null
    // when a link has none). Annotation code that reads no link annotations has none to give.
    virtual std::vector<std::shared_ptr<AnnotLink>> getLinkAnnots(Annots * /*annots*/) { return {}; }
    virtual PDFRectangle getLinkRect(AnnotLink * /*link*/) { return {}; }
    virtual const LinkAction *getLinkAction(AnnotLink * /*link*/) { return nullptr; }
};

// The link annotations of a page in annotation order. The list shares them with the page's annotation list, so
// a link stays usable after the page has dropped it.
class Links
{
public:
    explicit Links(std::vector<std::shared_ptr<AnnotLink>> linksA) : links(std::move(linksA)) {}
    // The link annotations of `annots`, read through the installed annotation services; none for a null list.
    explicit Links(Annots *annots);

    int getNumLinks() const { return static_cast<int>(links.size()); }
    AnnotLink *getLink(int i) const { return links[static_cast<size_t>(i)].get(); }
    const std::vector<std::shared_ptr<AnnotLink>> &getLinks() const { return links; }

private:
    std::vector<std::shared_ptr<AnnotLink>> links;
};

// The annotation code's services, declared here and defined with it (annotations/AnnotServices.cc), a
// link-time edge like the display services'.
PageAnnotServices *getBuiltinPageAnnotServices();

// What a page needs of the form code: the fields of widget annotations that the document's form does not
// hold (standalone fields, owned by the page) and the widgets of the page. The form code's implementation is
// reached through getBuiltinPageFormServices (below); Page::setFormServices replaces it.
class PageFormServices
{
public:
    virtual ~PageFormServices();

    // The document's form (Catalog::getForm, built on first use), or null when it has none.
    virtual Form *getForm(PDFDoc *doc) = 0;
    // The lists they read are the annotation code's (getBuiltinPageAnnotServices), which they know.
    // For each widget annotation of the list that was read from an indirect object and that the form (may
    // be null) has no widget for: a terminal field with exactly one widget made from a copy of its
    // dictionary, marked standalone and tied to the annotation. The page owns the returned fields.
    virtual std::vector<FormField *> loadStandaloneFields(Page *page, Annots *annots, Form *form) = 0;
    virtual void destroyField(FormField *field) = 0;
    // FormPageWidgets over the list with the standalone fields added; owned by the caller.
    virtual FormPageWidgets *createFormWidgets(Annots *annots, int pageNum, Form *form,
                                               const std::vector<FormField *> &standaloneFields) = 0;
    // The signature fields of the form's field trees, depth first; none unless overridden.
    virtual std::vector<FormFieldSignature *> getSignatureFields(Form *form);
    // The fields of the page's signature widgets (getFormWidgets), in widget order; none unless overridden.
    virtual std::vector<FormFieldSignature *> getPageSignatureFields(Page *page);
};

// The form code's services, declared here and defined with it (forms/FormServices.cc), a link-time edge like
// the display services'.
PageFormServices *getBuiltinPageFormServices();

// What loading a thumbnail needs of the colour code: the colour map of the thumbnail's samples.
class PageThumbColorMap
{
public:
    virtual ~PageThumbColorMap();
    virtual int getNumPixelComps() const = 0;
    virtual int getBits() const = 0;
    // One pixel's samples to red, green and blue as 16.16 fixed-point values (0 to 65536).
    virtual void getRGB(const unsigned char *pixel, int rgb[3]) = 0;
};

class PageThumbServices
{
public:
    enum class Failure
    {
        none,
        colorSpace, // the colour space object names no usable colour space
        colorMap    // the colour map is invalid for these samples
    };

    virtual ~PageThumbServices();
    // GfxColorSpace::parse in a scratch state, then GfxImageColorMap over the result.
    virtual std::unique_ptr<PageThumbColorMap> makeColorMap(Object *colorSpace, int bits, Object *decode,
                                                            Failure *failure) = 0;
};

// The colour code's thumbnail services, declared here and defined with it (graphics/GfxPageThumbServices.cc),
// a link-time edge like the page display's.
PageThumbServices *getBuiltinPageThumbServices();

// One page of a document.
class Page
{
public:
    enum PageAdditionalActionsType
    {
        actionOpenPage,  // "O"
        actionClosePage, // "C"
    };

    Page(PDFDoc *docA, int numA, Object &&pageDict, Ref pageRefA, std::unique_ptr<PageAttrs> attrsA);
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    bool isValid() const { return valid; }
    int getNum() const { return num; }
    PDFDoc *getDoc() const { return doc; }
    Ref getRef() const { return pageRef; }
    XRef *getXRef() const { return xref; }
    Dict *getDict() const { return pageObj.getDictPtr(); }
    Object *getPageObj() { return &pageObj; }
    const PageAttrs *getAttrs() const { return attrs.get(); }

    const PDFRectangle *getMediaBox() const { return attrs->getMediaBox(); }
    const PDFRectangle *getCropBox() const { return attrs->getCropBox(); }
    bool isCropped() const { return attrs->isCropped(); }
    double getMediaWidth() const { return attrs->getMediaBox()->x2 - attrs->getMediaBox()->x1; }
    double getMediaHeight() const { return attrs->getMediaBox()->y2 - attrs->getMediaBox()->y1; }
    double getCropWidth() const { return attrs->getCropBox()->x2 - attrs->getCropBox()->x1; }
    double getCropHeight() const { return attrs->getCropBox()->y2 - attrs->getCropBox()->y1; }
    const PDFRectangle *getBleedBox() const { return attrs->getBleedBox(); }
    const PDFRectangle *getTrimBox() const { return attrs->getTrimBox(); }
    const PDFRectangle *getArtBox() const { return attrs->getArtBox(); }
    int getRotate() const { return attrs->getRotate(); }
    const Object *getLastModified() const { return attrs->getLastModified(); }
    const Object *getBoxColorInfo() const { return attrs->getBoxColorInfo(); }
    const Object *getGroup() const { return attrs->getGroup(); }
    const Object *getMetadata() const { return attrs->getMetadata(); }
    const Object *getPieceInfo() const { return attrs->getPieceInfo(); }
    const Object *getSeparationInfo() const { return attrs->getSeparationInfo(); }
    double getDuration() const { return duration; }
    int getStructParents() const { return structParents; }

    Dict *getResourceDict() const { return attrs->getResourceDict(); }
    Object *getResourceDictObject() { return attrs->getResourceDictObject(); }
    // A copy of the Resources dictionary bound to `xrefA`, owned by the caller; null when there is none.
    std::unique_ptr<Dict> getResourceDictCopy(XRef *xrefA);

    // The entries as stored and resolved through the page's table.
    const Object &getAnnotsObject() const { return annotsObj; }
    Object getAnnotsObject(XRef *xrefA);
    const Object &getContentsObject() const { return contents; }
    Object getContents();
    Object getThumb();
    Object getTrans();
    Object getActions();
    // The page's open (O) or close (C) action, owned by the caller; null when the page has none that is valid.
    std::unique_ptr<LinkAction> getAdditionalAction(PageAdditionalActionsType type);

    // The annotation list, built on the first request; null when no annotation code is installed.
    Annots *getAnnots();
    // Adds the annotation to the page's Annots array (recording the change with the table), to its list and,
    // for a markup annotation, its popup too. False when the page's own object is a free entry.
    bool addAnnot(const std::shared_ptr<Annot> &annot);
    // Takes the annotation out of the Annots array and the list and frees the objects it refers to.
    void removeAnnot(const std::shared_ptr<Annot> &annot);
    // The page's link annotations, owned by the caller; empty when no annotation code is installed.
    std::unique_ptr<Links> getLinks();
    // Hands each link annotation, in list order, to the device's processLink.
    void processLinks(OutputDev *out);
    // The form widgets of this page, standalone fields included; owned by the caller. Null when no form
    // code is installed.
    FormPageWidgets *getFormWidgets();
    // Whether the annotation list made fields of widget annotations that no form field holds.
    bool hasStandaloneFields() const { return !standaloneFields.empty(); }

    void display(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, bool printing,
                 PageAbortCheck abortCheck = nullptr, void *abortCheckData = nullptr,
                 PageAnnotDisplayDecide annotDisplayDecide = nullptr, void *annotDisplayDecideData = nullptr,
                 bool copyXRef = false);
    void displaySlice(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                      int sliceY, int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck = nullptr,
                      void *abortCheckData = nullptr, PageAnnotDisplayDecide annotDisplayDecide = nullptr,
                      void *annotDisplayDecideData = nullptr, bool copyXRef = false);
    // Runs the contents through an interpreter made by the caller; no annotations.
    void display(Gfx *gfx);
    // Owned by the caller; release it with the display services' destroyGfx.
    Gfx *createGfx(OutputDev *out, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                   int sliceY, int sliceW, int sliceH, PageAbortCheck abortCheck, void *abortCheckData, XRef *xrefA);

    // The page box of a display and whether the crop box still has to clip it (`crop` in and out).
    void makeBox(double hDPI, double vDPI, int rotate, bool useMediaBox, bool upsideDown, double sliceX, double sliceY,
                 double sliceW, double sliceH, PDFRectangle *box, bool *crop) const;
    void getDefaultCTM(double *ctm, double hDPI, double vDPI, int rotate, bool useMediaBox, bool upsideDown) const;

    // The thumbnail as 8-bit RGB; `data` (released with free() by the caller) may be null to ask only for the size.
    bool loadThumb(unsigned char **data, int *width, int *height, int *rowstride);

    // Rebinds the page's entries to another table for the length of a display.
    void replaceXRef(XRef *xrefA);

    // Installed once by the subsystems that implement them; null uninstalls. The display services start as the
    // interpreter's and the annotation services as the annotation code's; setting others returns the ones they
    // replace. A page keeps using the annotation services that built its list.
    static PageDisplayServices *setDisplayServices(PageDisplayServices *services);
    static PageAnnotServices *setAnnotServices(PageAnnotServices *services);
    // The annotation services, for readers of getAnnots(); null while none is installed.
    static PageAnnotServices *getAnnotServices();
    // Replaces the thumbnail services (the colour code's at first) and returns the ones it replaced.
    static PageThumbServices *setThumbServices(PageThumbServices *services);
    // Replaces the form services (the form code's at first) and returns the ones it replaced. A page frees its
    // standalone fields through the services that made them.
    static PageFormServices *setFormServices(PageFormServices *services);
    // The form services; null while none is installed.
    static PageFormServices *getFormServices();

private:
    // The page's rotation plus a requested one, brought once into 0 to 359.
    int effectiveRotation(int rotate) const;
    void initializeAnnots();
    // The services that built the list, or the installed ones while there is no list.
    PageAnnotServices *annotsServices() const;

    // The services of the list it releases.
    struct AnnotsDeleter
    {
        AnnotsDeleter() : services(nullptr) {}
        explicit AnnotsDeleter(PageAnnotServices *servicesA) : services(servicesA) {}
        void operator()(Annots *annots) const;
        PageAnnotServices *services;
    };
    struct FieldDeleter
    {
        FieldDeleter() : services(nullptr) {}
        explicit FieldDeleter(PageFormServices *servicesA) : services(servicesA) {}
        void operator()(FormField *field) const;
        PageFormServices *services;
    };

    PDFDoc *doc;
    XRef *xref;
    Object pageObj;
    Ref pageRef;
    int num;
    std::unique_ptr<PageAttrs> attrs;
    std::unique_ptr<Annots, AnnotsDeleter> annotList;
    std::once_flag annotsOnce;
    std::vector<std::unique_ptr<FormField, FieldDeleter>> standaloneFields;
    Object annotsObj;
    Object contents;
    Object thumb;
    Object trans;
    Object actions;
    double duration;
    int structParents;
    bool valid;
    std::recursive_mutex mutex;
};

#endif
