// TrueType and OpenType programs come straight from PDF files (FontFile2 and FontFile3 streams) and from font
// files: the container, every cmap format, the post names and the GSUB walk see any bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fontfiles/FoFiTrueType.h"

namespace {

// Codes worth trying in every subtable: the byte codes, the symbol-font area and both ends of the code space,
// and some values of the input itself, which often hit the ranges the input describes.
std::vector<unsigned int> codesToTry(std::span<const unsigned char> bytes)
{
    std::vector<unsigned int> codes;
    for (unsigned int c = 0; c < 256; ++c) {
        codes.push_back(c);
        codes.push_back(0xf000 + c);
    }
    for (unsigned int c : {0xfffeu, 0xffffu, 0x10000u, 0x1f600u, 0x10ffffu, 0xffffffffu}) {
        codes.push_back(c);
    }
    for (size_t i = 0; i + 4 <= bytes.size() && codes.size() < 1024; i += 37) {
        codes.push_back((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]);
        codes.push_back((bytes[i] << 8) | bytes[i + 1]);
    }
    return codes;
}

void exercise(const FoFiTrueType &font, std::span<const unsigned char> bytes)
{
    if (font.getEmbeddingRights() < 0 || font.getEmbeddingRights() > 4) {
        __builtin_trap();
    }
    if (const auto block = font.getCFFBlock()) {
        if (!font.isOpenTypeCFF() || block->data() < bytes.data() ||
            block->data() + block->size() > bytes.data() + bytes.size()) {
            __builtin_trap();
        }
    }
    if (font.getCIDToGIDMap().size() > 65536) {
        __builtin_trap();
    }
    const std::vector<unsigned int> codes = codesToTry(bytes);
    // A font may hold 65535 records; the first ones show every format.
    const int cmaps = std::min(font.getNumCmaps(), 16);
    for (int i = 0; i < cmaps; ++i) {
        const int found = font.findCmap(font.getCmapPlatform(i), font.getCmapEncoding(i));
        if (found < 0 || found > i) {
            __builtin_trap();
        }
        for (unsigned int code : codes) {
            font.mapCodeToGID(i, code);
        }
    }
    if (font.mapCodeToGID(font.getNumCmaps(), 0x41) != 0 || font.mapCodeToGID(-1, 0x41) != 0) {
        __builtin_trap();
    }
    // Names of the post table belong to its glyphs; format 1 names the 258 Macintosh glyphs whatever maxp counts.
    for (const char *name : {".notdef", "space", "A", "a", "null", "dmacron", ""}) {
        const int gid = font.mapNameToGID(name);
        if (gid < 0 || gid >= std::max(font.getNumGlyphs(), 258)) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    for (int faceIndex : {0, 1}) {
        std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(bytes, faceIndex);
        if (!font) {
            continue;
        }
        if (font->getFaceIndex() != 0 && font->getFaceIndex() != faceIndex) {
            __builtin_trap();
        }
        exercise(*font, bytes);
        for (const char *script : {"kana", "latn"}) {
            font->setupGSUB(script, "JAN");
            const unsigned int glyphs = static_cast<unsigned int>(std::min(font->getNumGlyphs(), 1024));
            for (unsigned int gid = 0; gid < glyphs; ++gid) {
                const unsigned int substitute = font->doMapToVertGID(gid);
                if (font->mapToVertGID(gid) != (substitute != 0 ? substitute : gid)) {
                    __builtin_trap();
                }
            }
        }
    }
    return 0;
}
