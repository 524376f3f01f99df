// Opens arbitrary bytes as a document and visits every page with the page-level queries that need no
// later subsystem.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Linearization.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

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
    int w, h, stride;
    page->loadThumb(nullptr, &w, &h, &stride);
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
    return 0;
}
