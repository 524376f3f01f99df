// Hint tables of a linearized file made around the input: the first bytes choose the page count, the first
// page (bit 7: the hint stream in two pieces) and a change of the shared table's offset; the rest is xored
// over the hint data written for that file, so that mutations change the tables value by value. Every page
// is then asked for, through the tables or, when they fail, the page tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "document/HintTables.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/document/LinearizedPdf.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

void visitTables(const HintTables *hints)
{
    for (int i = 0; i < hints->getNumPages(); ++i) {
        hints->getPageOffset(i);
        hints->getPageSharedObjectIds(i);
    }
    for (int g = 0; g < hints->getNumSharedGroups(); ++g) {
        hints->getGroupOffset(g);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    if (size < 3) {
        return 0;
    }
    doctest::LinearizedSpec spec;
    spec.numPages = 1 + data[0] % 16;
    spec.firstPage = (data[1] & 0x7F) % spec.numPages;
    spec.splitHints = (data[1] & 0x80) != 0;
    const doctest::LinearizedFile plain = doctest::buildLinearized(spec);
    std::string hintData = plain.hintData;
    for (size_t i = 3; i < size; ++i) {
        if (i - 3 < hintData.size()) {
            hintData[i - 3] = static_cast<char>(hintData[i - 3] ^ data[i]);
        } else {
            hintData.push_back(static_cast<char>(data[i]));
        }
    }
    spec.hintData = hintData;
    spec.sharedTableOffset = std::max(0, plain.sections.sharedTable + static_cast<int8_t>(data[2]));
    const std::string bytes = doctest::buildLinearized(spec).bytes;

    PDFDoc doc(std::make_unique<AutoFreeMemStream>(std::vector<char>(bytes.begin(), bytes.end()), Object(objNull)));
    if (!doc.isOk()) {
        return 0;
    }
    if (HintTables *hints = doc.getHints()) {
        visitTables(hints);
    }
    const int n = doc.getNumPages();
    for (int i = 0; i <= n + 1; ++i) {
        doc.getPage(i);
    }
    return 0;
}
