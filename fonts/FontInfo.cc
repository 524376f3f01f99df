#include "fonts/FontInfo.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GfxFontDict.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// Form XObjects and patterns nest no deeper than the interpreter draws them; a longer chain of distinct
// Resources dictionaries is a hostile file's way to exhaust the stack.
constexpr int maxResourceDepth = 100;

std::atomic<FontInfoAnnotServices *> &annotServicesSlot()
{
    static std::atomic<FontInfoAnnotServices *> slot{getBuiltinFontInfoAnnotServices()};
    return slot;
}

} // namespace

FontInfoAnnotServices::~FontInfoAnnotServices() = default;

FontInfo::FontInfo(const GfxFont &font, XRef *xref)
    : name(font.getName()), encoding(font.getEncodingName()), type(font.getType()), subset(font.isSubset()),
      hasToUnicode(font.hasToUnicodeCMap()), fontRef(font.getID())
{
    if (type == fontType3) {
        embRef = Ref::INVALID();
        embedded = true;
        return;
    }
    embRef = font.getEmbeddedFontID();
    embedded = embRef != Ref::INVALID();
    if (embedded) {
        return;
    }
    if (std::optional<GfxFontLoc> loc = font.locateFont(xref, nullptr)) {
        if (loc->locType == gfxFontLocExternal) {
            file = loc->path;
        }
        if (!loc->substituteName.empty()) {
            substituteName = loc->substituteName;
        }
    }
}

size_t FontInfoScanner::RefHash::operator()(Ref ref) const
{
    return std::hash<long long>()((static_cast<long long>(ref.num) << 32) ^ static_cast<unsigned int>(ref.gen));
}

FontInfoScanner::FontInfoScanner(PDFDoc *docA, int firstPage) : doc(docA), currentPage(firstPage + 1) {}

FontInfoScanner::~FontInfoScanner() = default;

FontInfoAnnotServices *FontInfoScanner::setAnnotServices(FontInfoAnnotServices *services)
{
    return annotServicesSlot().exchange(services);
}

std::vector<FontInfo> FontInfoScanner::scan(int nPages)
{
    std::vector<FontInfo> fonts;
    const int numPages = doc->getNumPages();
    if (currentPage > numPages) {
        return fonts;
    }
    // Counted so that no page count overflows the sum.
    const int lastPage = nPages >= numPages + 1 - currentPage ? numPages + 1 : currentPage + std::max(nPages, 0);
    std::unique_ptr<XRef> xref;
    int docRebuilds = 0;
    for (int pg = currentPage; pg < lastPage; ++pg) {
        Page *page = doc->getPage(pg);
        if (!page) {
            continue;
        }
        // A fetch of this call's copy that rebuilt it (or one of the document's table) may point the next
        // page's resources at other objects than the document's pages use: the copy is taken again then, so
        // that the fonts listed are those a scan of each page on its own lists.
        if (xref && (xref->getRebuildCount() != 0 || doc->getXRef()->getRebuildCount() != docRebuilds)) {
            xref.reset();
        }
        if (!xref) {
            docRebuilds = doc->getXRef()->getRebuildCount();
            xref = doc->getXRef()->copy();
            if (!xref) {
                continue;
            }
        }
        if (std::unique_ptr<Dict> resDict = page->getResourceDictCopy(xref.get())) {
            scanFonts(xref.get(), resDict.get(), fonts, 0);
        }
        scanPageAnnots(page, xref.get(), fonts);
    }
    currentPage = lastPage;
    return fonts;
}

void FontInfoScanner::scanPageAnnots(Page *page, XRef *xref, std::vector<FontInfo> &fonts)
{
    FontInfoAnnotServices *resources = annotServicesSlot().load();
    PageAnnotServices *list = Page::getAnnotServices();
    Annots *annots = resources && list ? page->getAnnots() : nullptr;
    if (!annots) {
        return;
    }
    const int n = list->getNumAnnots(annots);
    for (int i = 0; i < n; ++i) {
        const Object resDict = resources->getAppearanceResDict(list->getAnnot(annots, i));
        if (resDict.isDictObject()) {
            scanFonts(xref, resDict.getDictPtr(), fonts, 0);
        }
    }
}

// Documents give every page a Font dictionary of the same few fonts; building them all again on each page
// only to find them listed would cost more than the rest of the scan.
bool FontInfoScanner::allFontsKnown(const Dict *fontDict) const
{
    for (int i = 0; i < fontDict->getLength(); ++i) {
        const Object &entry = fontDict->getValNF(i);
        if (!entry.isRefObject() || !fontRefs.count(entry.getRefValue())) {
            return false;
        }
    }
    return true;
}

bool FontInfoScanner::visit(Ref ref)
{
    return ref == Ref::INVALID() || visitedObjects.insert(ref.num).second;
}

void FontInfoScanner::scanFonts(XRef *xref, const Dict *resDict, std::vector<FontInfo> &fonts, int depth)
{
    scanFontDict(xref, resDict, fonts);
    for (const char *key : {"XObject", "Pattern"}) {
        Ref objDictRef = Ref::INVALID();
        const Object objDict = resDict->lookup(key, &objDictRef);
        if (!visit(objDictRef)) {
            continue;
        }
        if (objDict.isDictObject()) {
            scanStreamResources(xref, resDict, objDict.getDictPtr(), fonts, depth);
        }
    }
}

void FontInfoScanner::scanFontDict(XRef *xref, const Dict *resDict, std::vector<FontInfo> &fonts)
{
    Ref fontDictRef = Ref::INVALID();
    const Object fontDict = resDict->lookup("Font", &fontDictRef);
    if (!fontDict.isDictObject()) {
        return;
    }
    if (allFontsKnown(fontDict.getDictPtr())) {
        return;
    }
    const GfxFontDict gfxFontDict(xref, fontDictRef, fontDict.getDictPtr());
    for (int i = 0; i < gfxFontDict.getNumFonts(); ++i) {
        const std::shared_ptr<GfxFont> &font = gfxFontDict.getFont(i);
        if (font && fontRefs.insert(font->getID()).second) {
            fonts.emplace_back(*font, xref);
        }
    }
}

void FontInfoScanner::scanStreamResources(XRef *xref, const Dict *resDict, const Dict *objDict,
                                          std::vector<FontInfo> &fonts, int depth)
{
    for (int i = 0; i < objDict->getLength(); ++i) {
        // Checked before the fetch: pages share their images and forms, and parsing each again is the bulk of
        // the work.
        const Object &stored = objDict->getValNF(i);
        if (stored.isRefObject() && !visit(stored.getRefValue())) {
            continue;
        }
        const Object obj = objDict->getVal(i);
        if (!obj.isStream()) {
            continue;
        }
        Ref resourcesRef = Ref::INVALID();
        const Object resources = obj.streamGetDict()->lookup("Resources", &resourcesRef);
        if (!visit(resourcesRef) || !resources.isDictObject() || resources.getDictPtr() == resDict) {
            continue;
        }
        if (depth >= maxResourceDepth) {
            error(errSyntaxError, -1, "Resources nested too deeply; the fonts below are not listed");
            continue;
        }
        scanFonts(xref, resources.getDictPtr(), fonts, depth + 1);
    }
}
