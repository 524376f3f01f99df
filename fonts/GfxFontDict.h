#ifndef CORVANE_FONTS_GFXFONTDICT_H
#define CORVANE_FONTS_GFXFONTDICT_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "document/PDFDoc.h"
#include "fonts/GfxFont.h"
#include "objects/Object.h"

class Dict;
class XRef;

// The fonts of one document by the reference of their font dictionaries, each built once for the document's
// life and shared by every resource set, page, display and thread that names it, under whatever tag. Type 3
// fonts stay out: their glyph procedures and resources are read through the table they were built with, which
// may be a copy that one display drops afterwards.
class GfxDocFonts : public PDFDocCache
{
public:
    // The fonts of doc, made on first use.
    static GfxDocFonts *of(PDFDoc *doc);

    // Whether ref was met already, and then its font in *font (null when it gave no usable font).
    bool find(Ref ref, std::shared_ptr<GfxFont> *font);
    // Keeps what was built for ref, unless another thread kept one first; returns the font kept.
    std::shared_ptr<GfxFont> add(Ref ref, std::shared_ptr<GfxFont> font);

private:
    std::mutex mutex;
    std::map<Ref, std::shared_ptr<GfxFont>> fonts;
};

// The fonts of one resource set's Font dictionary, one per entry in entry order, each built once and shared.
// An entry without a usable font holds null. A font's reference is its identity; fonts written directly into
// the dictionary get a made-up one (generation 100000 or more, which no real object has), so that equal direct
// fonts of different resource sets are one font to whoever keys on references.
class GfxFontDict
{
public:
    // `fontDictRef` is the reference the Font dictionary was stored under, or the invalid reference. Fonts stored
    // as references come from docFonts, when given, and are built there when it has none yet.
    GfxFontDict(XRef *xref, Ref fontDictRef, const Dict *fontDict, GfxDocFonts *docFonts = nullptr);
    GfxFontDict(const GfxFontDict &) = delete;
    GfxFontDict &operator=(const GfxFontDict &) = delete;

    // The font of the first entry named `tag` that has one, or null. A font shared with other resource sets
    // keeps the tag it was first built under; this dictionary's own names are what count here.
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
    std::vector<std::string> tags;
};

#endif
