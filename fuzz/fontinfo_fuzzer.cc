// Opens arbitrary bytes as a document and lists its fonts, page by page and then all at once: font dictionaries
// reached through page resources, nested forms and tiling patterns, each font built and located.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "fonts/FontInfo.h"
#include "fonts/GlobalParams.h"
#include "objects/Object.h"
#include "objects/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char *) {});
    // Standard fonts are then reported missing without a look at the file system on every font.
    GlobalParams::setFontDir("");
    std::vector<char> bytes(data, data + size);
    PDFDoc doc(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
    if (!doc.isOk()) {
        return 0;
    }
    FontInfoScanner byPage(&doc);
    size_t listed = 0;
    for (int i = 0; i < doc.getNumPages(); ++i) {
        listed += byPage.scan(1).size();
    }
    FontInfoScanner whole(&doc);
    if (whole.scan(INT_MAX).size() != listed || !byPage.scan(1).empty()) {
        __builtin_trap();
    }
    return 0;
}
