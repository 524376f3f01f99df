/*
 * Reads a document's catalog and answers questions about its pages, base URI, version and output
 * colour profile. Simple entries are taken in the constructor, while pages are found lazily:
 * getPage(), getPageRef() and findPage() advance one shared depth-first walk of the page tree just
 * far enough to answer. The walk's position lives in four parallel stacks set up by initPageList()
 * and moved by cacheSubTree(), and its results collect in pages and refPageMap. The page count is
 * read separately from the tree's Count entry and, once known, limits how many pages the walk
 * accepts. The public page and profile methods lock mutex; the walking helpers rely on their
 * caller holding it.
 */
#include "document/Catalog.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "base/Error.h"
#include "document/NameTree.h"
#include "document/OptionalContent.h"
#include "document/PageLabelInfo.h"
#include "document/StructTreeRoot.h"
#include "document/ViewerPreferences.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

// Does not touch the page tree: numPages of -1 means not counted yet. When the catalog is no
// dictionary, valid turns false and the remaining entries keep their initial values.
Catalog::Catalog(PDFDoc *docA)
    : doc(docA), xref(docA->getXRef()), numPages(-1), form(nullptr, FormDeleter{nullptr}),
      markInfoFlags(static_cast<unsigned int>(MarkInfoFlags::NotRead)), pageMode(PageMode::NotRead),
      pageLayout(PageLayout::NotRead), valid(true), versionMajor(-1), versionMinor(-1)
{
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        error(errSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
        valid = false;
        return;
    }
    Dict *dict = catDict.getDictPtr();

    acroForm = dict->lookup("AcroForm");

    // A base URI joins relative links; taking it unencrypted from an encrypted file would let a third party
    // redirect them.
    Object uri = dict->lookupEnsureEncryptedIfNeeded("URI");
    if (uri.isDictObject()) {
        Object base = uri.getDictPtr()->lookupEnsureEncryptedIfNeeded("Base");
        if (base.isString()) {
            baseUri = std::string(base.getString()->c_str(), base.getString()->size());
        }
    }

    Object ocProperties = dict->lookup("OCProperties");
    if (ocProperties.isDictObject()) {
        auto ocgs = std::make_unique<OCGs>(ocProperties, xref);
        // Unusable optional content is dropped, so a null optionalContent means either none or
        // broken.
        if (ocgs->isOk()) {
            optionalContent = std::move(ocgs);
        }
    }

    // Kept unresolved: if the entry is a reference, the reference itself is stored.
    documentActions = dict->lookupNF("AA").copy();
    viewerPreferencesObj = dict->lookup("ViewerPreferences");

    const Object &version = dict->lookupNF("Version");
    if (version.isName()) {
        int major, minor;
        // Both numbers must parse: 1.7 gives 1 and 7, while a bare 1 leaves both fields at -1.
        if (sscanf(version.getName(), "%d.%d", &major, &minor) == 2) {
            versionMajor = major;
            versionMinor = minor;
        }
    }
}

// Defaulted here because unique_ptr needs the complete types, such as OCGs, to delete what it
// holds.
Catalog::~Catalog() = default;

// Page numbers start at 1. The walk runs only if page i is not cached yet, and null means it could
// not be reached. The catalog keeps ownership of the page.
Page *Catalog::getPage(int i)
{
    if (i < 1) {
        return nullptr;
    }
    std::scoped_lock locker(mutex);
    if (static_cast<size_t>(i) > pages.size() && !cachePageTree(i)) {
        return nullptr;
    }
    return pages[i - 1].first.get();
}

// Works like getPage(), but the pointer leads into the entry of pages itself, so it must not
// outlive that entry.
Ref *Catalog::getPageRef(int i)
{
    if (i < 1) {
        return nullptr;
    }
    std::scoped_lock locker(mutex);
    if (static_cast<size_t>(i) > pages.size() && !cachePageTree(i)) {
        return nullptr;
    }
    return &pages[i - 1].second;
}

// Gives the 1-based page number, or 0 when the walk ends or fails before meeting the reference.
int Catalog::findPage(Ref pageRef)
{
    std::scoped_lock locker(mutex);
    return cachePageTreeForRef(pageRef);
}

// Does nothing once pagesList exists, even when the walk has emptied it; resetting pagesList is
// what makes the next call start over.
bool Catalog::initPageList()
{
    if (pagesList) {
        return true;
    }

    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        error(errSyntaxError, -1, "Could not find catalog dictionary");
        return false;
    }
    const Object &pagesRefObj = catDict.getDictPtr()->lookupNF("Pages");
    if (!pagesRefObj.isRefObject() || pagesRefObj.getRefNumber() < 0 ||
        pagesRefObj.getRefNumber() >= xref->getEntryCount()) {
        error(errSyntaxError, -1, "Catalog dictionary does not contain a valid \"Pages\" entry");
        return false;
    }
    Ref pagesRef = pagesRefObj.getRefValue();
    Object obj = catDict.getDictPtr()->lookup("Pages");
    if (!obj.isDictObject()) {
        error(errSyntaxError, -1, "Top-level pages object is wrong type ({0:s})", obj.getTypeName());
        return false;
    }

    // Some writers point Pages at a node below the root; climb to the node that has no parent. A node whose Kids
    // is null or no array cannot be walked either.
    if (!obj.getDictPtr()->lookup("Kids").isArray()) {
        // Holds the object numbers already climbed from, so that a cycle of Parent links ends the
        // climb. With Pages at 5 and its Parent 4 at the top, 5 is recorded, pagesRef becomes 4
        // and the next round stops there.
        std::set<int> visited;
        while (true) {
            Object parent = obj.getDictPtr()->lookup("Parent");
            if (!parent.isDictObject()) {
                break;
            }
            if (pagesRef.num != -1 || pagesRef.gen != -1) {
                if (!visited.insert(pagesRef.num).second) {
                    error(errSyntaxError, -1, "Loop detected in Pages tree (numObj: {0:d})", pagesRef.num);
                    break;
                }
            }
            // Must be read before obj is replaced below, since it comes from the dictionary obj
            // holds. A direct Parent has no reference, so pagesRef then keeps its old value.
            const Object &parentNF = obj.getDictPtr()->lookupNF("Parent");
            if (parentNF.isRefObject()) {
                pagesRef = parentNF.getRefValue();
            }
            obj = std::move(parent);
        }
    }

    // Clearing pages destroys the Page objects handed out earlier. The four lists filled below are
    // stacks with one entry per open tree node and must grow and shrink together. The root
    // attributes have no parent to inherit from, and are built before obj is moved away.
    pages.clear();
    refPageMap.clear();
    attrsList.clear();
    attrsList.push_back(std::make_unique<PageAttrs>(nullptr, obj.getDictPtr()));
    pagesList = std::make_unique<std::vector<Object>>();
    pagesList->push_back(std::move(obj));
    pagesRefList = std::make_unique<std::vector<Ref>>();
    pagesRefList->push_back(pagesRef);
    kidsIdxList = std::make_unique<std::vector<int>>();
    kidsIdxList->push_back(0);
    return true;
}

// Takes one step of the walk: enters a node, caches a page, skips a bad kid or leaves a finished
// node. True means progress, not necessarily a new page, so callers loop. For a root with kids A
// and B, where A holds two pages and B is a page, the steps are enter A, page 1, page 2, leave A,
// page 3, leave the root; the next call returns false.
bool Catalog::cacheSubTree()
{
    if (pagesList->empty()) {
        return false;
    }

    Object kids = pagesList->back().dictLookupFetched("Kids");
    if (!kids.isArray()) {
        error(errSyntaxError, -1, "Kids object (page {0:uld}) is wrong type ({1:s})", nextPageNumber(),
              kids.getTypeName());
        return false;
    }

    const int kidsIdx = kidsIdxList->back();
    // The parent's index stayed on this node while its kids were walked, and moves on only now
    // that the node is done.
    if (kidsIdx >= kids.arrayGetLength()) {
        pagesList->pop_back();
        pagesRefList->pop_back();
        attrsList.pop_back();
        kidsIdxList->pop_back();
        if (!kidsIdxList->empty()) {
            kidsIdxList->back()++;
        }
        return true;
    }

    const Object &kidRef = kids.getArray()->getNF(kidsIdx);
    if (!kidRef.isRefObject()) {
        error(errSyntaxError, -1, "Kid object (page {0:uld}) is not an indirect reference ({1:s})", nextPageNumber(),
              kidRef.getTypeName());
        return false;
    }
    const Ref ref = kidRef.getRefValue();
    // Only the open ancestors are compared, by object number. A node listed twice in separate
    // places is no loop and is walked twice.
    for (const Ref &ancestor : *pagesRefList) {
        if (ancestor.num == ref.num) {
            error(errSyntaxError, -1, "Loop in Pages tree");
            kidsIdxList->back()++;
            return true;
        }
    }

    Object kid = kids.getArrayItem(kidsIdx);
    const bool isDict = kid.isDictObject();
    // A dictionary without Kids counts as a page whatever its Type says, and one typed Page is
    // never descended into.
    const bool isPage = isDict && (kid.getDictPtr()->is("Page") || !kid.getDictPtr()->hasKey("Kids"));
    if (!isDict) {
        error(errSyntaxError, -1, "Kid object (page {0:uld}) is wrong type ({1:s})", nextPageNumber(),
              kid.getTypeName());
        kidsIdxList->back()++;
        return true;
    }

    auto attrs = std::make_unique<PageAttrs>(attrsList.back().get(), kid.getDictPtr());
    if (!isPage) {
        attrsList.push_back(std::move(attrs));
        pagesList->push_back(std::move(kid));
        pagesRefList->push_back(ref);
        kidsIdxList->push_back(0);
        return true;
    }

    const int pageNum = static_cast<int>(pages.size()) + 1;
    auto page = std::make_unique<Page>(doc, pageNum, std::move(kid), ref, std::move(attrs));
    // Failing here leaves the index where it is, so a later call meets the same kid again.
    if (!page->isValid()) {
        error(errSyntaxError, -1, "Failed to create page (page {0:uld})", nextPageNumber());
        return false;
    }
    // Applies only once the count is known: with a count of 3, a fourth page ends the walk.
    if (numPages >= 0 && pages.size() >= static_cast<size_t>(numPages)) {
        error(errSyntaxError, -1, "Page count in top-level pages object is incorrect");
        return false;
    }
    pages.emplace_back(std::move(page), ref);
    // emplace keeps an existing entry, so for a page listed as both 1 and 2, findPage() answers 1.
    refPageMap.emplace(ref, pageNum);
    kidsIdxList->back()++;
    return true;
}

// Stops as soon as enough pages are cached; asking for page 1 of a long document does not walk the
// rest.
bool Catalog::cachePageTree(int page)
{
    if (!initPageList()) {
        return false;
    }
    while (pages.size() < static_cast<size_t>(page)) {
        if (!cacheSubTree()) {
            return false;
        }
    }
    return true;
}

int Catalog::cachePageTreeForRef(Ref pageRef)
{
    if (!initPageList()) {
        return 0;
    }
    while (true) {
        // Looked up before each step, so a page cached earlier is found without moving the walk.
        auto it = refPageMap.find(pageRef);
        if (it != refPageMap.end()) {
            return it->second;
        }
        if (!cacheSubTree()) {
            return 0;
        }
    }
}

namespace {

// Count as a 32-bit page count: a 64-bit value keeps its low half, a real is truncated and saturated.
bool readCount(const Object &obj, int *count)
{
    // For example, the 64-bit value 4294967299, which is 2 to the 32nd plus 3, gives 3.
    if (obj.isInt()) {
        *count = obj.getInt();
    } else if (obj.isInt64()) {
        *count = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(obj.getInt64())));
    } else if (obj.isReal()) {
        // Not-a-number and the limits are handled before the cast, because converting a double
        // outside the int range is undefined; 2.9 gives 2.
        const double v = obj.getReal();
        if (std::isnan(v)) {
            *count = 0;
        } else if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
            *count = std::numeric_limits<int>::max();
        } else if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
            *count = std::numeric_limits<int>::min();
        } else {
            *count = static_cast<int>(v);
        }
    } else {
        // The count is left unset, so callers may read it only after true.
        return false;
    }
    return true;
}

} // namespace

int Catalog::getNumPages()
{
    std::scoped_lock locker(mutex);
    if (numPages != -1) {
        return numPages;
    }
    // Noted before countPages(), which may itself start the walk and so hide whether one was
    // already under way.
    const bool walkStarted = pagesList != nullptr;
    const int rebuilds = xref->getRebuildCount();
    const int count = countPages();
    if (numPages != -1 || xref->getRebuildCount() == rebuilds) {
        return count;
    }
    // A fetch on the way rebuilt the table, after which the catalog and its Pages may be other objects: a
    // failure seen before the rebuild is no answer, and the next call would give another. Ask the rebuilt table
    // once, from a walk of its own tree.
    if (!walkStarted) {
        pagesList.reset();
    }
    return countPages();
}

// Failures to find the catalog or the tree return 0 but leave numPages at -1, so the next call
// tries again. A bad Count stores 0, which is then the lasting answer.
int Catalog::countPages()
{
    if (!initPageList()) {
        return 0;
    }

    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        error(errSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
        return 0;
    }
    Object pagesDict = catDict.dictLookupFetched("Pages");
    if (!pagesDict.isDictObject()) {
        error(errSyntaxError, -1, "Top-level pages object is wrong type ({0:s})", pagesDict.getTypeName());
        return 0;
    }

    Object countObj = pagesDict.dictLookupFetched("Count");
    int count;
    if (readCount(countObj, &count)) {
        if (count <= 0) {
            error(errSyntaxError, -1, "Invalid page count {0:d}", count);
            // Kids must be references, so 1000 pages claimed in a table of 20 entries are taken as
            // damage rather than as a limit for the walk.
            numPages = 0;
        } else if (count > xref->getEntryCount()) {
            error(errSyntaxError, -1, "Page count ({0:d}) larger than number of objects ({1:d})", count,
                  xref->getEntryCount());
            numPages = 0;
        } else {
            numPages = count;
        }
    } else if (pagesDict.getDictPtr()->is("Page")) {
        error(errSyntaxError, -1, "Pages top-level is a single Page. The document is malformed, trying to recover...");
        // Such a page has no Kids to walk, so it is entered in pages and refPageMap directly. The
        // attributes are built first, as pagesDict is moved into the page.
        const Ref pageRef = catDict.getDictPtr()->lookupNF("Pages").getRefValue();
        Dict *pageDict = pagesDict.getDictPtr();
        auto attrs = std::make_unique<PageAttrs>(nullptr, pageDict);
        auto page = std::make_unique<Page>(doc, 1, std::move(pagesDict), pageRef, std::move(attrs));
        if (page->isValid()) {
            pages.emplace_back(std::move(page), pageRef);
            refPageMap.emplace(pageRef, 1);
            numPages = 1;
        } else {
            numPages = 0;
        }
    } else {
        error(errSyntaxError, -1, "Page count in top-level pages object is wrong type ({0:s})", countObj.getTypeName());
        numPages = 0;
    }
    return numPages;
}

CatalogColorServices::~CatalogColorServices() = default;

// Uses the profile of the output intent only when there is exactly one; with several, none is
// chosen. Only a profile that opened is remembered, so after a failure the next call reads the
// stream again.
std::shared_ptr<void> Catalog::getDisplayProfile()
{
    std::scoped_lock locker(mutex);
    if (displayProfile) {
        return displayProfile;
    }
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        return {};
    }
    Object intents = catDict.getDictPtr()->lookup("OutputIntents");
    if (!intents.isArray() || intents.getArray()->getLength() != 1) {
        return {};
    }
    Object intent = intents.getArray()->get(0);
    if (!intent.isDictObject()) {
        return {};
    }
    Object profileStream = intent.getDictPtr()->lookup("DestOutputProfile");
    if (!profileStream.isStream()) {
        return {};
    }
    const std::vector<unsigned char> bytes = profileStream.getStream()->toUnsignedChars(65536, 65536);
    displayProfile = getBuiltinCatalogColorServices()->openProfile(bytes.data(), bytes.size());
    if (!displayProfile) {
        error(errSyntaxWarning, -1, "read ICCBased color space profile error");
    }
    return displayProfile;
}

// Built once from the display profile, which may be empty. getDisplayProfile() locks mutex again
// on this thread, so mutex has to be a recursive one.
std::shared_ptr<GfxXYZ2DisplayTransforms> Catalog::getXYZ2DisplayTransforms()
{
    std::scoped_lock locker(mutex);
    if (!displayTransforms) {
        displayTransforms = getBuiltinCatalogColorServices()->makeXYZ2DisplayTransforms(getDisplayProfile());
    }
    return displayTransforms;
}
