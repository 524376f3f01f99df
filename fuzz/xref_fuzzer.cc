// Arbitrary bytes opened as a document's cross-reference table: section reading, reconstruction by scanning,
// fetching every entry and the catalog.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

// The offset after the last "startxref" in the final kilobyte, as a document would find it; 0 when absent.
Goffset findStartXRef(const char *data, size_t size)
{
    const size_t from = size > 1024 ? size - 1024 : 0;
    const std::string tail(data + from, size - from);
    const size_t p = tail.rfind("startxref");
    if (p == std::string::npos) {
        return 0;
    }
    return std::strtoll(tail.c_str() + p + 9, nullptr, 10);
}

void exercise(XRef *xref)
{
    if (!xref->isValid()) {
        return;
    }
    xref->getCatalog();
    // Enough entries to reach object streams and older sections, few enough to stay fast.
    const int n = std::min(xref->getEntryCount(), 512);
    for (int i = 0; i < n; ++i) {
        const XRefEntry *e = xref->getEntry(i, false);
        xref->fetch(i, e->type == xrefEntryCompressed ? 0 : e->gen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(quiet);
    const char *bytes = reinterpret_cast<const char *>(data);
    for (const bool reconstruct : {false, true}) {
        MemStream str(bytes, 0, static_cast<Goffset>(size), Object(objNull));
        bool wasReconstructed = false;
        XRef xref(&str, reconstruct ? 0 : findStartXRef(bytes, size), 0, &wasReconstructed, reconstruct);
        exercise(&xref);
    }
    return 0;
}
