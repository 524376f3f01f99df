// The fonts of a resource set: object 1 of the input (see FontFuzzing.h) is a Font dictionary, whose entries
// (direct or referenced font dictionaries, or anything else) become fonts, once with the dictionary taken as an
// indirect object and once as a direct one, so that direct fonts get references from both rules.
#include <cstddef>
#include <cstdint>

#include "fonts/GfxFontDict.h"
#include "fuzz/FontFuzzing.h"
#include "objects/Dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fontfuzzing::quietConfiguration();
    const fontfuzzing::FuzzedFile file(data, size);
    const Object obj = file.firstDict();
    if (!obj.isDictObject()) {
        return 0;
    }
    for (const Ref ref : {Ref{1, 0}, Ref::INVALID()}) {
        const GfxFontDict dict(file.xref(), ref, obj.getDictPtr());
        for (int i = 0; i < dict.getNumFonts(); ++i) {
            if (const GfxFont *font = dict.getFont(i).get()) {
                if (dict.lookup(font->getTag()) == nullptr) {
                    fontfuzzing::fail();
                }
                fontfuzzing::exerciseFont(*font);
            }
        }
    }
    return 0;
}
