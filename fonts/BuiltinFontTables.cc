#include "fonts/BuiltinFontTables.h"

#include <algorithm>

const StandardFontWidth *StandardFontMetrics::lookupStandardFontWidth(std::string_view glyphName) const
{
    auto it = std::lower_bound(
        widths.begin(), widths.end(), glyphName,
        [](const StandardFontWidth &entry, std::string_view name) { return std::string_view(entry.getName()) < name; });
    if (it == widths.end() || std::string_view(it->getName()) != glyphName) {
        return nullptr;
    }
    return &*it;
}
