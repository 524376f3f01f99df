// Opens arbitrary bytes as a document and asks its optional-content configuration about everything that
// could be an optional-content object: each page's Properties resources and the configuration's own arrays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

void askEntries(const OCGs &ocgs, const Object &container)
{
    if (container.isDictObject()) {
        const Dict &dict = *container.getDictPtr();
        for (int i = 0; i < dict.getLength(); ++i) {
            ocgs.optContentIsVisible(dict.getValNF(i));
        }
    } else if (container.isArray()) {
        const Array &array = *container.getArray();
        for (int i = 0; i < array.getLength(); ++i) {
            ocgs.optContentIsVisible(array.getNF(i));
            ocgs.evalOCVisibilityExpr(array.getNF(i), 0);
        }
        ocgs.allOn(array);
        ocgs.anyOff(array);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    std::vector<char> bytes(data, data + size);
    PDFDoc doc(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
    if (!doc.isOk() || !doc.getCatalog()->getOptionalContent()) {
        return 0;
    }
    Catalog *catalog = doc.getCatalog();
    const OCGs &ocgs = *catalog->getOptionalContent();
    askEntries(ocgs, ocgs.getOrderArray());
    askEntries(ocgs, ocgs.getRBGroupsArray());
    for (const auto &entry : ocgs.getOCGs()) {
        ocgs.optContentIsVisible(Object(entry.first));
    }
    // Bounded: a hostile page count must not keep the fuzzer here.
    const int n = catalog->getNumPages();
    for (int i = 1; i <= n && i <= 64; ++i) {
        Page *page = catalog->getPage(i);
        if (page && page->getResourceDict()) {
            askEntries(ocgs, page->getResourceDict()->lookup("Properties"));
        }
    }
    return 0;
}
