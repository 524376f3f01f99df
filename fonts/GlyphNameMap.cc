/*
 * Answers glyph-name lookups from two layers, the added names before the built-in table, which
 * add() never changes.
 */
#include "fonts/GlyphNameMap.h"

#include "fonts/BuiltinFontTables.h"

void GlyphNameMap::add(std::string_view name, std::uint32_t value)
{
    auto it = added.find(name);
    if (it != added.end()) {
        it->second = value;
    } else {
        added.emplace(name, value);
    }
}

std::uint32_t GlyphNameMap::lookup(std::string_view name) const
{
    // Spares the hash when nothing was added.
    if (!added.empty()) {
        auto it = added.find(name);
        if (it != added.end()) {
            return it->second;
        }
    }
    return builtin ? builtin->lookup(name) : 0;
}
