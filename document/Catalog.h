#ifndef CORVANE_DOCUMENT_CATALOG_H
#define CORVANE_DOCUMENT_CATALOG_H

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/GooString.h"
#include "objects/Object.h"

class FileSpec;
class GfxXYZ2DisplayTransforms;
class GooFile;
class LinkAction;
class LinkDest;
class NameTree;
class OCGs;
class PageLabelInfo;
class PDFDoc;
class Page;
class PageAttrs;
class StructTreeRoot;
class ViewerPreferences;
class XRef;

// The form code's type, which sits above the catalog; the catalog only holds it.
class Form;

// What the catalog needs of the colour code, which sits above it, for the document's display profile. The
// profile is a shared Little CMS handle (the colour code's GfxLCMSProfilePtr).
class CatalogColorServices
{
public:
    virtual ~CatalogColorServices();
    // The ICC profile in these bytes, empty when Little CMS reads none.
    virtual std::shared_ptr<void> openProfile(const unsigned char *data, size_t size) = 0;
    // The XYZ-to-display transforms for a display profile, which may be empty.
    virtual std::shared_ptr<GfxXYZ2DisplayTransforms>
    makeXYZ2DisplayTransforms(const std::shared_ptr<void> &displayProfile) = 0;
};

// The colour code's services, declared here and defined with it (graphics/GfxCatalogColorServices.cc): a
// link-time edge, as for the page display.
CatalogColorServices *getBuiltinCatalogColorServices();

// What the catalog needs of the form code: building and freeing the document's form. The form code's
// implementation is reached through getBuiltinCatalogFormServices (below); Catalog::setFormServices replaces it.
class CatalogFormServices
{
public:
    virtual ~CatalogFormServices();
    // Form::Form for the document.
    virtual Form *createForm(PDFDoc *doc) = 0;
    // Form::postWidgetsLoad, called once the catalog holds the form, so that what it reads may ask for the form.
    virtual void postWidgetsLoad(Form *form) = 0;
    virtual void destroyForm(Form *form) = 0;
};

// The form code's services, declared here and defined with it (forms/FormServices.cc): a link-time edge, as for
// the page display.
CatalogFormServices *getBuiltinCatalogFormServices();

// The document catalog and its page list. Pages are made on demand by walking the Pages tree one step at a
// time, only as far as the highest page asked for.
class Catalog
{
public:
    enum class PageMode
    {
        UseNone,
        UseOutlines,
        UseThumbs,
        FullScreen,
        UseOC,
        UseAttachments,
        NotRead // internal: not read yet
    };
    enum class PageLayout
    {
        Unspecified,
        SinglePage,
        OneColumn,
        TwoColumnLeft,
        TwoColumnRight,
        TwoPageLeft,
        TwoPageRight,
        NotRead // internal: not read yet
    };
    enum FormType
    {
        NoForm,
        AcroForm,
        XfaForm
    };
    // The bits of getMarkInfo.
    enum class MarkInfoFlags : unsigned int
    {
        NotRead = 1, // internal, alone: not read yet
        Marked = 2,
        UserProperties = 4,
        Suspects = 8
    };
    enum DocumentAdditionalActionsType
    {
        WillClose, // WC
        WillSave,  // WS
        DidSave,   // DS
        WillPrint, // WP
        DidPrint   // DP
    };

    explicit Catalog(PDFDoc *docA);
    ~Catalog();
    Catalog(const Catalog &) = delete;
    Catalog &operator=(const Catalog &) = delete;

    bool isValid() const { return valid; }

    // Page i (1-based), or null. Callers bound i by getNumPages.
    Page *getPage(int i);
    // The reference of page i, or null; it stays valid as long as the catalog.
    Ref *getPageRef(int i);
    // The page number of the page object with that reference, or 0.
    int findPage(Ref pageRef);
    // 0 when the count cannot be determined.
    int getNumPages();

    const std::optional<std::string> &getBaseUri() const { return baseUri; }
    // The optional-content configuration, or null when the document has none that can be used.
    OCGs *getOptionalContent() const { return optionalContent.get(); }
    int getVersionMajor() const { return versionMajor; }
    int getVersionMinor() const { return versionMinor; }
    const Object &getAcroForm() const { return acroForm; }
    const Object &getViewerPreferencesObject() const { return viewerPreferencesObj; }
    const Object &getDocumentActions() const { return documentActions; }
    // The profile of the document's single output intent, read once; empty when there is none (looked for
    // again on the next call).
    std::shared_ptr<void> getDisplayProfile();
    // The transforms from XYZ to the display profile (none without one), built once and shared.
    std::shared_ptr<GfxXYZ2DisplayTransforms> getXYZ2DisplayTransforms();

    //--- Name trees and named destinations

    // The Names and Dests entries, resolved and read once (null when absent).
    Object *getNames();
    Object *getDests();
    // The destination of a named-destination value: an array, or a dictionary whose D is one. Null (reported
    // when the value has neither form) when there is none that is valid.
    static std::unique_ptr<LinkDest> createLinkDest(const Object &value);
    // The destination of that name in the Dests dictionary, else in the Dests name tree; null when there is
    // none.
    std::unique_ptr<LinkDest> findDest(const GooString *name);
    // The entries of the Dests dictionary, in its entry order; i from 0 to numDests() - 1.
    int numDests();
    const char *getDestsName(int i);
    std::unique_ptr<LinkDest> getDestsDest(int i);
    // The name trees of the Names dictionary, read once; never null (empty when absent). Owned by the catalog;
    // addEmbeddedFile replaces the embedded-file tree.
    NameTree *getDestNameTree();
    NameTree *getEmbeddedFileNameTree();
    NameTree *getJSNameTree();
    std::unique_ptr<LinkDest> getDestNameTreeDest(int i);
    // The FileSpec of entry i of the embedded-file tree (invalid when it is none).
    std::unique_ptr<FileSpec> embeddedFile(int i);
    bool hasEmbeddedFile(const std::string &fileName);
    // Attaches `file` under `fileName`: a new file dictionary goes into a new single-node embedded-file
    // tree holding every entry, a name already there replaced, and the changes are recorded for saving. The
    // caller keeps the file open until the document has been saved or destroyed.
    void addEmbeddedFile(GooFile *file, const std::string &fileName);
    // The script of entry i of the JavaScript tree; empty when it is none.
    std::string getJS(int i);

    //--- Document entries

    // The bytes of the Metadata stream.
    std::optional<GooString> readMetadata();
    // The MarkInfoFlags that are set.
    unsigned int getMarkInfo();
    PageMode getPageMode();
    PageLayout getPageLayout();
    // The Outlines entry, resolved and read once; getCreateOutline makes an empty outline when there is none.
    Object *getOutline();
    Object *getCreateOutline();
    FormType getFormType();
    // The document's form, built by the form code on the first call that finds an AcroForm dictionary; null
    // without one or without the form code. Owned by the catalog.
    Form *getForm();
    // The same, creating an empty AcroForm dictionary first when the document has none.
    Form *getCreateForm();
    // Adds the field to, or takes it out of, the AcroForm's Fields, recording the change.
    void addFormToAcroForm(Ref formRef);
    void removeFormFromAcroForm(Ref formRef);
    // Records the AcroForm dictionary as changed, under its own reference or with the catalog.
    void setAcroFormModified();
    // Null when the document has no ViewerPreferences dictionary.
    ViewerPreferences *getViewerPreferences();
    // The logical structure, built on the first call that finds a StructTreeRoot dictionary of that Type; null
    // while there is none. Owned by the catalog.
    StructTreeRoot *getStructTreeRoot();
    // Owned by the caller; null when there is none that is valid.
    std::unique_ptr<LinkAction> getAdditionalAction(DocumentAdditionalActionsType type);
    std::unique_ptr<LinkAction> getOpenAction();

    //--- Page labels

    // The ranges of the PageLabels tree, built on the first call that finds one; null while there is none.
    PageLabelInfo *getPageLabelInfo();
    // Replaces `label` with the label of page `index` (from 0); without page labels, appends index + 1. False
    // for an index outside the pages.
    bool indexToLabel(int index, GooString *label);
    // The page index (from 0) of a label; false when no page has it.
    bool labelToIndex(const GooString &label, int *index);

    // Replaces the form services (the form code's at first) and returns the ones it replaced; a form is freed by
    // the services that built it.
    static CatalogFormServices *setFormServices(CatalogFormServices *services);

    // The walk primitives; they take no lock, callers hold the catalog's.
    bool initPageList();
    bool cacheSubTree();
    bool cachePageTree(int page);
    int cachePageTreeForRef(Ref pageRef);

    std::recursive_mutex &getMutex() { return mutex; }

private:
    struct RefHash
    {
        size_t operator()(const Ref &r) const
        {
            return std::hash<long long>()((static_cast<long long>(r.num) << 32) ^ static_cast<unsigned>(r.gen));
        }
    };
    struct RefEqual
    {
        bool operator()(const Ref &a, const Ref &b) const { return a.num == b.num && a.gen == b.gen; }
    };

    struct FormDeleter
    {
        CatalogFormServices *services; // the code that built the form frees it
        void operator()(Form *f) const;
    };

    NameTree *getNameTree(std::unique_ptr<NameTree> *tree, const char *key);
    Object *readEntryOnce(Object *field, const char *key);

    // Number of cached pages plus one, as messages count pages.
    unsigned long nextPageNumber() const { return pages.size() + 1; }
    // One attempt at the page count: sets numPages when it is known, returns 0 when it is not.
    int countPages();

    PDFDoc *doc;
    XRef *xref;
    // A deque, so that the Refs getPageRef hands out stay where they are while more pages are cached.
    std::deque<std::pair<std::unique_ptr<Page>, Ref>> pages;
    std::unordered_map<Ref, int, RefHash, RefEqual> refPageMap;
    std::unique_ptr<std::vector<Object>> pagesList; // Pages nodes on the walk path, root first
    std::unique_ptr<std::vector<Ref>> pagesRefList;
    std::vector<std::unique_ptr<PageAttrs>> attrsList;
    std::unique_ptr<std::vector<int>> kidsIdxList;
    int numPages;
    std::optional<std::string> baseUri;
    Object acroForm;
    Object viewerPreferencesObj;
    Object documentActions;
    std::unique_ptr<OCGs> optionalContent;
    // Read once under the lock; none until read.
    Object namesObj;
    Object destsObj;
    Object metadataObj;
    Object outlineObj;
    std::unique_ptr<NameTree> destsTree;
    std::unique_ptr<NameTree> embeddedFilesTree;
    std::unique_ptr<NameTree> javaScriptTree;
    std::unique_ptr<Form, FormDeleter> form;
    std::unique_ptr<ViewerPreferences> viewerPreferences;
    std::unique_ptr<PageLabelInfo> pageLabels;
    std::unique_ptr<StructTreeRoot> structTreeRoot;
    // Tested outside the lock, so that tagged documents are answered without it.
    std::atomic<unsigned int> markInfoFlags;
    PageMode pageMode;
    PageLayout pageLayout;
    // Read and set under the lock: a shared pointer read while another thread stores one is a data race.
    std::shared_ptr<void> displayProfile;
    std::shared_ptr<GfxXYZ2DisplayTransforms> displayTransforms;
    bool valid;
    int versionMajor;
    int versionMinor;
    std::recursive_mutex mutex;
};

#endif
