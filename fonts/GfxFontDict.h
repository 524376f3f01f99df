#ifndef CORVANE_FONTS_GFXFONTDICT_H
#define CORVANE_FONTS_GFXFONTDICT_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "fonts/GfxFont.h"
#include "objects/Object.h"

class Dict;
class XRef;

// The fonts of one resource set's Font dictionary, one per entry in entry order, each built once and shared.
// An entry without a usable font holds null. A font's reference is its identity; fonts written directly into
// the dictionary get a made-up one (generation 100000 or more, which no real object has), so that equal direct
// fonts of different resource sets are one font to whoever keys on references.
class GfxFontDict
{
public:
    // `fontDictRef` is the reference the Font dictionary was stored under, or the invalid reference.
    GfxFontDict(XRef *xref, Ref fontDictRef, const Dict *fontDict);
    GfxFontDict(const GfxFontDict &) = delete;
    GfxFontDict &operator=(const GfxFontDict &) = delete;

    // The first font whose resource tag is `tag`, or null.
    std::shared_ptr<GfxFont> lookup(std::string_view tag) const;
    int getNumFonts() const { return static_cast<int>(fonts.size()); }
    // Null where the entry gave no usable font.
    const std::shared_ptr<GfxFont> &getFont(int i) const { return fonts[static_cast<size_t>(i)]; }

    static constexpr std::uint32_t fnvOffsetBasis = 0x811C9DC5u;
    // Adds an object to a 32-bit FNV-1a hash and returns the new hash. References are hashed as references,
    // not followed, and streams add nothing.
    static std::uint32_t hashFontObject(const Object &obj, std::uint32_t h);

private:
    std::vector<std::shared_ptr<GfxFont>> fonts;
};

#endif
