#ifndef CORVANE_TESTS_FONTFILES_FONTFILEKINDORACLE_H
#define CORVANE_TESTS_FONTFILES_FONTFILEKINDORACLE_H

#include <string>
#include <vector>

#include "fontfiles/FoFiIdentifier.h"
#include "tests/fontfiles/FreeTypeOracle.h"

namespace fttest {

// A byte source for identifyFontStream over memory that counts how far it was read.
struct MemorySource
{
    const std::vector<unsigned char> *bytes;
    size_t pos = 0;

    static int getChar(void *data)
    {
        auto *source = static_cast<MemorySource *>(data);
        return source->pos < source->bytes->size() ? (*source->bytes)[source->pos++] : -1;
    }
};

inline FontFileKind identifyBytes(const std::vector<unsigned char> &bytes, size_t *consumed = nullptr)
{
    MemorySource source{&bytes};
    const FontFileKind kind = identifyFontStream(&MemorySource::getChar, &source);
    if (consumed) {
        *consumed = source.pos;
    }
    return kind;
}

// The kind FreeType's view of a program implies. FreeType does not tell PFA from PFB, so the first byte does;
// a face count above one stands for a collection.
inline FontFileKind freeTypeKind(const std::vector<unsigned char> &bytes)
{
    const Face face(bytes);
    if (!face.ok()) {
        return FontFileKind::Unknown;
    }
    const std::string format = face.format();
    if (format == "Type 1") {
        return !bytes.empty() && bytes[0] == 0x80 ? FontFileKind::Type1PFB : FontFileKind::Type1PFA;
    }
    if (format == "TrueType") {
        return face.numFaces() > 1 ? FontFileKind::TrueTypeCollection : FontFileKind::TrueType;
    }
    if (format == "CFF") {
        if (face.numFaces() > 1) {
            return FontFileKind::TrueTypeCollection;
        }
        if (face.isSfnt()) {
            return face.isCIDKeyed() ? FontFileKind::OpenTypeCFFCID : FontFileKind::OpenTypeCFF8Bit;
        }
        return face.isCIDKeyed() ? FontFileKind::CFFCID : FontFileKind::CFF8Bit;
    }
    return FontFileKind::Unknown;
}

inline const char *kindName(FontFileKind kind)
{
    static const char *const names[] = {"Type1PFA", "Type1PFB",           "CFF8Bit",         "CFFCID",
                                        "TrueType", "TrueTypeCollection", "OpenTypeCFF8Bit", "OpenTypeCFFCID",
                                        "Unknown",  "CannotOpen"};
    return names[static_cast<int>(kind)];
}

} // namespace fttest

#endif
