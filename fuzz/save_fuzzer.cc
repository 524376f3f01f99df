// Opens arbitrary bytes as a document and saves it in the three modes, unchanged and after a change, into an
// output that only counts, so that the object writers meet every shape of object a file can hold.
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "fuzz/PdfFuzzing.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

class CountingOutStream : public OutStream
{
public:
    void close() override {}
    Goffset getPos() override { return count; }
    void put(char) override { ++count; }
    void write(std::span<const unsigned char> data) override { count += static_cast<Goffset>(data.size()); }
    void printf(const char *format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        count += n > 0 ? n : 0;
    }

private:
    Goffset count = 0;
};

void saveEveryWay(PDFDoc *doc)
{
    for (PDFWriteMode mode : {writeStandard, writeForceRewrite, writeForceIncremental}) {
        CountingOutStream out;
        doc->saveAs(&out, mode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<PDFDoc> docPtr = pdffuzzing::openDocument(data, size);
    if (!docPtr) {
        return 0;
    }
    PDFDoc &doc = *docPtr;
    saveEveryWay(&doc);
    doc.setDocInfoStringEntry("Title", std::make_unique<GooString>("fuzzed"));
    saveEveryWay(&doc);
    return 0;
}
