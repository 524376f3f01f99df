// CFF programs come straight from PDF files (FontFile3 streams) and from OpenType fonts: the parser sees any bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fontfiles/FoFiType1C.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    std::unique_ptr<FoFiType1C> font = FoFiType1C::make(bytes);
    // Owned bytes parse exactly as borrowed ones.
    const bool owned = FoFiType1C::make(std::vector<unsigned char>(bytes.begin(), bytes.end())) != nullptr;
    if (owned != (font != nullptr)) {
        __builtin_trap();
    }
    if (!font) {
        return 0;
    }
    // The name is a run of the input; the encoding's names come from the input or the standard strings.
    const char *name = font->getName();
    if (!name || std::strlen(name) > size) {
        __builtin_trap();
    }
    if (const char *const *encoding = font->getEncodingA()) {
        for (int code = 0; code < 256; ++code) {
            if (encoding[code] && std::strlen(encoding[code]) > 255) {
                __builtin_trap();
            }
        }
    }
    const std::vector<int> map = font->getCIDToGIDMap();
    if (map.size() > 65536) {
        __builtin_trap();
    }
    for (const int gid : map) {
        if (gid < 0 || gid > 65535) {
            __builtin_trap();
        }
    }
    std::array<int, 49> ints{};
    std::array<double, 49> reals{};
    if (font->getDeltaIntArray(ints) > 49 || font->getDeltaFPArray(reals) > 49) {
        __builtin_trap();
    }
    return 0;
}
