// Embedded font programs come straight from PDF files: the Type 1 reader and the identifier see any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "fontfiles/FoFiIdentifier.h"
#include "fontfiles/FoFiType1.h"
#include "fontfiles/FontEncodingTables.h"

namespace {

struct Source
{
    const uint8_t *data;
    size_t size;
    size_t pos;
};

int getChar(void *p)
{
    auto *s = static_cast<Source *>(p);
    return s->pos < s->size ? s->data[s->pos++] : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Source source{data, size, 0};
    const FontFileKind streamKind = identifyFontStream(&getChar, &source);

    char path[] = "/tmp/corvane-fontfile-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        FILE *f = fdopen(fd, "wb");
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        // The file reader may step back where the stream cannot, so it can only know more.
        const FontFileKind fileKind = identifyFontFile(path);
        unlink(path);
        if (streamKind != FontFileKind::Unknown && fileKind != streamKind) {
            __builtin_trap();
        }
    }

    std::unique_ptr<FoFiType1> t1 = FoFiType1::make(std::vector<unsigned char>(data, data + size));
    const std::string name = t1->getName();
    const char *const *encoding = t1->getEncoding();
    // Names read from the program cannot be longer than it; "/Encoding StandardEncoding def" hands out the
    // built-in table instead, whose names come from the library.
    size_t total = name.size();
    if (encoding && encoding != standardGlyphEncoding) {
        for (int code = 0; code < 256; ++code) {
            if (encoding[code]) {
                total += std::strlen(encoding[code]);
            }
        }
    }
    if (total > size) {
        __builtin_trap();
    }
    return 0;
}
