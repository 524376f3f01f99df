/*
 * Looks up glyph names in the generated tables, by binary search for the widths of a standard font
 * and by hashing for Unicode values, without allocating or changing anything.
 */
#include "fonts/BuiltinFontTables.h"

#include <algorithm>

const StandardFontWidth *StandardFontMetrics::lookupStandardFontWidth(std::string_view glyphName) const
{
    auto it = std::lower_bound(
        widths.begin(), widths.end(), glyphName,
        [](const StandardFontWidth &entry, std::string_view name) { return std::string_view(entry.getName()) < name; });
    // lower_bound gives the first name not less than the one sought, which may be a different
    // glyph or the end.
    if (it == widths.end() || std::string_view(it->getName()) != glyphName) {
        return nullptr;
    }
    return &*it;
}

namespace {

// The hash tools/gen-font-tables.py places the entries by.
std::uint32_t builtinGlyphNameHash(std::string_view name)
{
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : name) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

} // namespace

std::uint32_t BuiltinGlyphNameIndex::lookup(std::string_view name) const
{
    const size_t mask = slots.size() - 1;
    // The index is at most half full, so every probe sequence ends at an empty slot.
    for (size_t slot = builtinGlyphNameHash(name) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        // Slots hold positions plus one, so that 0 can mean empty. A name that differs sends the
        // probe to the next slot, wrapping from the last to the first.
        const BuiltinGlyphName &entry = entries[slots[slot] - 1];
        if (std::string_view(entry.getName()) == name) {
            return entry.value;
        }
    }
    return 0;
}

const BuiltinGlyphNameIndex zapfDingbatsGlyphNameIndex{zapfDingbatsGlyphNameTable, zapfDingbatsGlyphNameTableSlots};
const BuiltinGlyphNameIndex textGlyphNameIndex{textGlyphNameTable, textGlyphNameTableSlots};
