// Opens arbitrary bytes as a document and visits every page with the page-level queries that need no
// later subsystem, then reads every action, destination, file entry and media object it meets among
// the document's objects, and walks the catalog's names, page labels, document entries and structure tree (every
// element asked for its attributes) and the outline two levels deep before changing the outline and form
// dictionaries.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "document/Linearization.h"
#include "document/Movie.h"
#include "document/NameTree.h"
#include "document/Outline.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/PageLabelInfo.h"
#include "document/PageTransition.h"
#include "document/Rendition.h"
#include "document/Sound.h"
#include "document/StructElement.h"
#include "document/StructTreeRoot.h"
#include "document/ViewerPreferences.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

void visitPage(Page *page)
{
    PDFRectangle box;
    bool crop = true;
    for (int rotate : {0, 90, 180, 270}) {
        page->makeBox(72, 72, rotate, false, true, 0, 0, 100, 100, &box, &crop);
        double ctm[6];
        page->getDefaultCTM(ctm, 150, 150, rotate, true, false);
    }
    page->getContents();
    Object trans = page->getTrans();
    PageTransition transition(&trans);
    page->getThumb();
    page->getAnnotsObject(nullptr);
    page->getResourceDictCopy(page->getXRef());
    page->getAdditionalAction(Page::actionOpenPage);
    page->getAdditionalAction(Page::actionClosePage);
    int w, h, stride;
    page->loadThumb(nullptr, &w, &h, &stride);
}

// Bounds that keep one input fast: objects visited by number, and the depth and breadth of the walk below each.
constexpr int maxObjects = 2000;
constexpr int maxWalkDepth = 12;
constexpr int maxWalkItems = 4000;

FILE *sink()
{
    static FILE *f = std::fopen("/dev/null", "wb");
    return f;
}

void visitAction(const LinkAction *action, int depth = 0)
{
    if (!action || depth > 60) {
        return;
    }
    if (action->getActionType() == actionRendition) {
        if (const MediaRendition *media = static_cast<const LinkRendition *>(action)->getMedia()) {
            if (FILE *f = sink()) {
                media->copy()->outputToFile(f);
            }
        }
    } else if (action->getActionType() == actionSound) {
        static_cast<const LinkSound *>(action)->getSound()->copy();
    }
    for (const auto &next : action->nextActions()) {
        visitAction(next.get(), depth + 1);
    }
}

// Reads obj as each kind of object of this family that it may be.
void readAsLinkObjects(const Object &obj, const std::optional<std::string> &baseUri)
{
    if (obj.isArray()) {
        if (obj.arrayGetLength() >= 2 && obj.getArrayItem(1).isName()) {
            LinkDest dest(*obj.getArray());
            visitAction(LinkAction::parseDest(obj).get());
        }
        return;
    }
    if (obj.isStream()) {
        if (std::unique_ptr<Sound> sound = Sound::parseSound(obj)) {
            sound->copy();
        }
        return;
    }
    if (!obj.isDictObject()) {
        return;
    }
    const Dict *dict = obj.getDictPtr();
    if (dict->hasKey("S")) {
        visitAction(LinkAction::parseAction(obj, baseUri).get());
    }
    for (const char *key : {"Dest", "D"}) {
        Object dest = dict->lookup(key);
        if (dest.isName() || dest.isString()) {
            visitAction(LinkAction::parseDest(dest).get());
        }
    }
    if (dict->hasKey("EF") || dict->hasKey("UF") || dict->is("Filespec")) {
        FileSpec spec(obj);
        spec.getFileNameForPlatform();
        if (EmbFile *emb = spec.getEmbeddedFile(); emb && sink()) {
            emb->save2(sink());
        }
    }
    if (dict->hasKey("Movie")) {
        Movie movie(dict->lookup("Movie"), dict->lookup("A"));
        int w, h;
        movie.copy()->getFloatingWindowSize(&w, &h);
    }
    if (dict->is("Rendition") || dict->hasKey("C") || dict->hasKey("SP")) {
        MediaRendition rendition(*dict);
        rendition.copy();
    }
}

// Every object held directly inside obj, obj included, within the walk's bounds; references are not followed,
// since every object is visited by number.
void walk(const Object &obj, const std::optional<std::string> &baseUri, int depth, int *items)
{
    if (depth > maxWalkDepth || ++*items > maxWalkItems) {
        return;
    }
    readAsLinkObjects(obj, baseUri);
    if (obj.isArray()) {
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            walk(obj.getArrayItemUnfetched(i), baseUri, depth + 1, items);
        }
    } else if (obj.isDictObject()) {
        for (int i = 0; i < obj.dictGetLength(); ++i) {
            walk(obj.dictGetValNF(i), baseUri, depth + 1, items);
        }
    }
}

void visitLinkObjects(PDFDoc *doc)
{
    XRef *xref = doc->getXRef();
    const std::optional<std::string> &baseUri = doc->getCatalog()->getBaseUri();
    const int n = std::min(xref->getEntryCount(), maxObjects);
    for (int num = 1; num < n; ++num) {
        xref->lock();
        const int gen = xref->getEntry(num, false)->gen;
        xref->unlock();
        int items = 0;
        walk(xref->fetch(num, gen), baseUri, 0, &items);
    }
}

// Entries read per name tree and pages labelled, so that one input stays fast.
constexpr int maxNames = 2000;
constexpr int maxLabels = 500;

void visitNames(Catalog *catalog)
{
    for (int i = 0; i < std::min(catalog->numDests(), maxNames); ++i) {
        catalog->getDestsName(i);
        catalog->getDestsDest(i);
    }
    const NameTree *dests = catalog->getDestNameTree();
    for (int i = 0; i < std::min(dests->entryCount(), maxNames); ++i) {
        catalog->getDestNameTreeDest(i);
        catalog->findDest(dests->getName(i));
    }
    const NameTree *files = catalog->getEmbeddedFileNameTree();
    for (int i = 0; i < std::min(files->entryCount(), maxNames); ++i) {
        std::unique_ptr<FileSpec> spec = catalog->embeddedFile(i);
        if (EmbFile *emb = spec->getEmbeddedFile(); emb && sink()) {
            emb->save2(sink());
        }
        catalog->hasEmbeddedFile(files->getName(i)->toStr());
    }
    const NameTree *scripts = catalog->getJSNameTree();
    for (int i = 0; i < std::min(scripts->entryCount(), maxNames); ++i) {
        catalog->getJS(i);
    }
    GooString missing("no such name");
    catalog->findDest(&missing);
}

void visitLabels(Catalog *catalog)
{
    const int n = std::min(catalog->getNumPages(), maxLabels);
    for (int i = -1; i <= n; ++i) {
        GooString label;
        if (catalog->indexToLabel(i, &label)) {
            int index;
            catalog->labelToIndex(label, &index);
        }
    }
    for (const char *label : {"", "1", "iv", "xx", "ZZZ", "A-7"}) {
        int index;
        catalog->labelToIndex(GooString(label), &index);
    }
}

void visitCatalogEntries(Catalog *catalog)
{
    catalog->getPageMode();
    catalog->getPageLayout();
    catalog->getMarkInfo();
    catalog->readMetadata();
    catalog->getOutline();
    catalog->getFormType();
    catalog->getForm();
    if (ViewerPreferences *prefs = catalog->getViewerPreferences()) {
        prefs->getPrintPageRange();
    }
    for (auto type : {Catalog::WillClose, Catalog::WillSave, Catalog::DidSave, Catalog::WillPrint,
                      Catalog::DidPrint}) {
        visitAction(catalog->getAdditionalAction(type).get());
    }
    visitAction(catalog->getOpenAction().get());
}

// The outline two levels deep, each item's action visited, then edits at both levels.
void visitOutline(PDFDoc *doc)
{
    Outline *outline = doc->getOutline();
    const OutlineItemList *items = outline ? outline->getItems() : nullptr;
    if (!items) {
        return;
    }
    for (const auto &item : *items) {
        visitAction(item->getAction());
        if (const OutlineItemList *kids = item->getKids()) {
            for (const auto &kid : *kids) {
                visitAction(kid->getAction());
                kid->hasKids();
            }
        }
    }
    if (!items->empty()) {
        OutlineItem *first = (*items)[0].get();
        first->insertChild(GooString("fuzz"), 1, 1);
        first->setStartsOpen(!first->isOpen());
        first->setPageDest(2);
        first->removeChild(0);
    }
    outline->insertChild(GooString("fuzz"), 1, 1);
    outline->removeChild(0);
}

// Every element of the structure tree, with every attribute type looked up with and without inheritance. The
// walk keeps its own stack: the tree may be as deep as the parser allows.
void visitStructTree(Catalog *catalog)
{
    StructTreeRoot *root = catalog->getStructTreeRoot();
    if (!root) {
        return;
    }
    std::vector<const StructElement *> pending;
    for (unsigned i = 0; i < root->getNumChildren(); ++i) {
        pending.push_back(root->getChild(static_cast<int>(i)));
    }
    while (!pending.empty()) {
        const StructElement *e = pending.back();
        pending.pop_back();
        e->getTypeName();
        Ref ref;
        e->getPageRef(ref);
        e->getStmRef(ref);
        for (unsigned i = 0; i < e->getNumAttributes(); ++i) {
            const Attribute *a = e->getAttribute(static_cast<int>(i));
            a->getTypeName();
            a->getOwnerName();
            a->checkType(e);
        }
        for (int type = Attribute::Unknown; type <= Attribute::Summary; ++type) {
            e->findAttribute(static_cast<Attribute::Type>(type), true);
            e->findAttribute(static_cast<Attribute::Type>(type), false, Attribute::Layout);
        }
        for (unsigned i = 0; i < e->getNumChildren(); ++i) {
            pending.push_back(e->getChild(static_cast<int>(i)));
        }
    }
    for (const auto &entry : root->getParentTree()) {
        for (const StructTreeRoot::Parent &slot : entry.second) {
            if (slot.element) {
                slot.element->getTypeName();
            }
        }
    }
}

// The catalog's changes on top of whatever the file holds: they must not crash either.
void editCatalog(Catalog *catalog)
{
    catalog->getCreateOutline();
    catalog->addFormToAcroForm(Ref{1, 0});
    catalog->removeFormFromAcroForm(Ref{1, 0});
    catalog->getCreateForm();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    std::vector<char> bytes(data, data + size);
    PDFDoc doc(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
    if (doc.getBaseStream() && doc.getBaseStream()->getLength() > 0) {
        LinearizationParams *lin = doc.getLinearization();
        lin->getPrimaryHintOffset();
        lin->getSecondaryHintLength();
        lin->getFirstPageNumber();
        doc.checkFooter();
    }
    if (!doc.isOk()) {
        return 0;
    }
    Catalog *catalog = doc.getCatalog();
    const int n = catalog->getNumPages();
    for (int i = 1; i <= n; ++i) {
        if (Page *page = catalog->getPage(i)) {
            visitPage(page);
            catalog->findPage(page->getRef());
        }
    }
    // Beyond the count: the walk must end, not crash.
    catalog->getPage(n + 1);
    // The document's own road, through the hint tables of a linearized file.
    const int docPages = doc.getNumPages();
    for (int i = 1; i <= docPages; ++i) {
        if (Page *page = doc.getPage(i)) {
            visitPage(page);
        }
    }
    catalog->findPage(Ref{1, 0});
    visitLinkObjects(&doc);
    visitNames(catalog);
    visitLabels(catalog);
    visitCatalogEntries(catalog);
    visitOutline(&doc);
    visitStructTree(catalog);
    editCatalog(catalog);
    return 0;
}
