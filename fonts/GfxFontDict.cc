/*
 * Turns a resource set's Font dictionary into shared font objects and remembers, per document,
 * what was built from references. For such an entry the GfxFontDict constructor asks GfxDocFonts
 * first, and otherwise builds the font with GfxFont::makeFont and offers it back. The mutex covers
 * the map operations but not the building, so two threads may build the same font, and add decides
 * which one both keep.
 */
#include "fonts/GfxFontDict.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <string>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// Generations of made-up references start here; real objects never reach them.
constexpr int syntheticGeneration = 100000;

std::uint32_t mixByte(std::uint32_t h, unsigned char b)
{
    return (h ^ b) * 16777619u;
}

std::uint32_t mixBytes(std::uint32_t h, std::string_view bytes)
{
    for (const char c : bytes) {
        h = mixByte(h, static_cast<unsigned char>(c));
    }
    return h;
}

// Least significant byte first, whatever the machine's order.
std::uint32_t mixLE(std::uint32_t h, std::uint64_t value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        h = mixByte(h, static_cast<unsigned char>(value >> (8 * i)));
    }
    return h;
}

std::uint32_t mixInt(std::uint32_t h, int value)
{
    return mixLE(h, static_cast<std::uint32_t>(value), 4);
}

// The reference of a font written directly into the Font dictionary.
Ref syntheticRef(Ref fontDictRef, int index, const Object &fontObj)
{
    if (fontDictRef != Ref::INVALID()) {
        // Saturated: object numbers near the int limit would otherwise overflow the generation.
        const int gen =
            fontDictRef.num > INT_MAX - syntheticGeneration ? INT_MAX : fontDictRef.num + syntheticGeneration;
        // Entry 2 of a Font dictionary stored as object 57 gets number 2 and generation 100057.
        return {index, gen};
    }
    // The index stays out of this, so equal fonts get equal references wherever they stand.
    const std::uint32_t h = GfxFontDict::hashFontObject(fontObj, GfxFontDict::fnvOffsetBasis);
    // Folds the top bit into the lowest to keep the number non-negative: 0x80000005 gives 5 ^ 1 =
    // 4.
    return {static_cast<int>((h & 0x7fffffffu) ^ (h >> 31)), syntheticGeneration};
}

} // namespace

GfxDocFonts *GfxDocFonts::of(PDFDoc *doc)
{
    return static_cast<GfxDocFonts *>(
        doc->getFontCache([]() -> std::unique_ptr<PDFDocCache> { return std::make_unique<GfxDocFonts>(); }));
}

bool GfxDocFonts::find(Ref ref, std::shared_ptr<GfxFont> *font)
{
    std::scoped_lock locker(mutex);
    const auto it = fonts.find(ref);
    if (it == fonts.end()) {
        return false;
    }
    *font = it->second;
    return true;
}

std::shared_ptr<GfxFont> GfxDocFonts::add(Ref ref, std::shared_ptr<GfxFont> font)
{
    std::scoped_lock locker(mutex);
    // try_emplace leaves an existing entry alone, so the font that comes second is dropped in
    // favour of the first.
    return fonts.try_emplace(ref, std::move(font)).first->second;
}

GfxFontDict::GfxFontDict(XRef *xref, Ref fontDictRef, const Dict *fontDict, GfxDocFonts *docFonts)
{
    const int n = fontDict->getLength();
    fonts.resize(static_cast<size_t>(n));
    tags.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Added before any continue, so that tags and fonts keep the same indexes.
        tags.emplace_back(fontDict->getKey(i));
        const Object &stored = fontDict->getValNF(i);
        const bool shared = docFonts && stored.isRefObject();
        // A hit may be null: a font that failed before is neither rebuilt nor reported again.
        if (shared && docFonts->find(stored.getRefValue(), &fonts[static_cast<size_t>(i)])) {
            continue;
        }
        const Object obj = stored.fetch(xref);
        if (!obj.isDictObject()) {
            error(errSyntaxError, -1, "font resource is not a dictionary");
            continue;
        }
        const Ref ref = stored.isRefObject() ? stored.getRefValue() : syntheticRef(fontDictRef, i, obj);
        std::shared_ptr<GfxFont> font = GfxFont::makeFont(xref, fontDict->getKey(i), ref, obj.getDictPtr());
        if (font && !font->isOk()) {
            font.reset();
        }
        // A null font is stored too, which is how a failure is remembered; a Type 3 font is built
        // anew for each GfxFontDict.
        if (shared && !(font && font->getType() == fontType3)) {
            font = docFonts->add(ref, std::move(font));
        }
        fonts[static_cast<size_t>(i)] = std::move(font);
    }
}

std::shared_ptr<GfxFont> GfxFontDict::lookup(std::string_view tag) const
{
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Entries without a font are passed over, so a later one of the same name can still
        // answer.
        if (fonts[i] && tags[i] == tag) {
            return fonts[i];
        }
    }
    return nullptr;
}

std::uint32_t GfxFontDict::hashFontObject(const Object &obj, std::uint32_t h)
{
    // The letter mixed in before a value keeps types apart: the name A and the string A hash
    // differently.
    switch (obj.getType()) {
    case objBool:
        return mixByte(mixByte(h, 'b'), obj.getBool() ? 1 : 0);
    case objInt:
        return mixInt(mixByte(h, 'i'), obj.getInt());
    case objReal:
        return mixLE(mixByte(h, 'r'), std::bit_cast<std::uint64_t>(obj.getReal()), 8);
    case objString:
        return mixBytes(mixByte(h, 's'), *obj.getString());
    case objName:
        return mixBytes(mixByte(h, 'n'), obj.getNameString());
    case objNull:
        return mixByte(h, 'z');
    case objArray: {
        const int n = obj.arrayGetLength();
        // The count shows where nesting ends: without it [[1] 2] and [[1 2]] would feed the same
        // bytes.
        h = mixInt(mixByte(h, 'a'), n);
        for (int i = 0; i < n; ++i) {
            h = hashFontObject(obj.getArrayItemUnfetched(i), h);
        }
        return h;
    }
    case objDict: {
        const int n = obj.dictGetLength();
        h = mixInt(mixByte(h, 'd'), n);
        for (int i = 0; i < n; ++i) {
            h = mixBytes(h, obj.dictGetKey(i));
            // Values are taken unfetched, so a reference that leads back to this dictionary cannot
            // make the recursion endless.
            h = hashFontObject(obj.dictGetValNF(i), h);
        }
        return h;
    }
    case objStream:
        return h;
    case objRef: {
        const Ref ref = obj.getRefValue();
        return mixInt(mixInt(mixByte(h, 'f'), ref.num), ref.gen);
    }
    default:
        return mixByte(h, 'u');
    }
}
