#include "fonts/GlyphNameMap.h"

void GlyphNameMap::add(std::string_view name, std::uint32_t value)
{
    auto it = map.find(name);
    if (it != map.end()) {
        it->second = value;
    } else {
        map.emplace(name, value);
    }
}

std::uint32_t GlyphNameMap::lookup(std::string_view name) const
{
    auto it = map.find(name);
    return it == map.end() ? 0 : it->second;
}
