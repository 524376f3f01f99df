// PNG and JPEG files of any content embedded as signature images: no input may read out of bounds, jump past a
// destructor, hang, or allocate out of proportion to what it holds. The input is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "base/Error.h"
#include "base/GooFile.h"
#include "document/PDFDoc.h"
#include "forms/ImageEmbeddingUtils.h"
#include "objects/Stream.h"

static void quiet(ErrorCategory, Goffset, const char *) {}

static std::unique_ptr<PDFDoc> emptyDocument()
{
    static const char pdf[] = "%PDF-1.7\n"
                              "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                              "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
                              "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n110\n%%EOF\n";
    std::vector<char> bytes(pdf, pdf + sizeof pdf - 1);
    return std::make_unique<PDFDoc>(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(quiet);
    FILE *temporary = std::tmpfile();
    if (!temporary) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, temporary) == size && std::fflush(temporary) == 0;
    std::unique_ptr<GooFile> file = written ? GooFile::open(dup(fileno(temporary))) : nullptr;
    std::fclose(temporary);
    if (!file) {
        return 0;
    }
    std::unique_ptr<PDFDoc> doc = emptyDocument();
    if (doc->isOk()) {
        ImageEmbeddingUtils::embed(doc->getXRef(), *file);
    }
    return 0;
}
