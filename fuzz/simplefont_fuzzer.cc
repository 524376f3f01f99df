// Fonts built from arbitrary objects as a resource's font would be: object 1 of the input (see FontFuzzing.h) is
// the font dictionary, from which makeFont finds the kind of font and program and builds a simple or composite
// font; every code is then decoded.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FontFuzzing.h"
#include "objects/Dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fontfuzzing::quietConfiguration();
    const fontfuzzing::FuzzedFile file(data, size);
    const Object dict = file.firstDict();
    if (!dict.isDictObject()) {
        return 0;
    }
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(file.xref(), "F1", {1, 0}, dict.getDictPtr());
    fontfuzzing::exerciseFont(*font);
    return 0;
}
