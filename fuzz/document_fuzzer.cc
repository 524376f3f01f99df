// Opens arbitrary bytes as a document and visits every page with the page-level queries that need no
// later subsystem, then reads every action, destination, file specification and media object it meets among
// the document's objects.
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
#include "document/FileSpec.h"
#include "document/Link.h"
#include "document/Linearization.h"
#include "document/Movie.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/Rendition.h"
#include "document/Sound.h"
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
    page->getTrans();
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
    return 0;
}
