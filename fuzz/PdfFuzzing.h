#ifndef CORVANE_FUZZ_PDFFUZZING_H
#define CORVANE_FUZZ_PDFFUZZING_H

// What the PDF-level fuzz targets share: an error sink that drops every message, a device that draws nothing,
// and the input opened as a document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"

namespace pdffuzzing {

inline void quiet(ErrorCategory, Goffset, const char *) {}

class NullOutputDev : public OutputDev
{
public:
    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return false; }
    bool interpretsType3Glyphs() override { return true; }
};

// The input as a document, messages silenced; null when it does not open.
inline std::unique_ptr<PDFDoc> openDocument(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    std::vector<char> bytes(data, data + size);
    auto doc = std::make_unique<PDFDoc>(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
    return doc->isOk() ? std::move(doc) : nullptr;
}

} // namespace pdffuzzing

#endif
