#ifndef CORVANE_FONTS_GLYPHNAMEMAP_H
#define CORVANE_FONTS_GLYPHNAMEMAP_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct BuiltinGlyphNameIndex;

// A map from glyph name to a 32-bit value: a Unicode value or a character code. Lookups take a view, so that
// callers holding a name in a buffer need not build a string for it. A map may stand on a built-in table, read
// in place, with the names added later taking precedence: the thousands of built-in names then cost a process
// nothing until they are looked up.
class GlyphNameMap
{
public:
    GlyphNameMap() = default;
    explicit GlyphNameMap(const BuiltinGlyphNameIndex &builtinA) : builtin(&builtinA) {}

    // Inserts the pair; a name already present (built-in names included) takes the new value.
    void add(std::string_view name, std::uint32_t value);
    // The value of the name, or 0 when it is absent.
    std::uint32_t lookup(std::string_view name) const;

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    const BuiltinGlyphNameIndex *builtin = nullptr;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> added;
};

#endif
