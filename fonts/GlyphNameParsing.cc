/*
 * Derives Unicode values from the spelling of a glyph name. parseCharName tries its readings in a
 * fixed order: variant suffix, ligature, configured name, "uni", "u" and finally number; the first
 * that applies decides. For suffixed names and ligatures it runs again on a shorter piece with
 * that one reading switched off, which bounds the recursion. Results go straight into the caller's
 * buffer, and the capacity still left is passed down.
 */
#include "fonts/GlyphNameParsing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "fonts/GlobalParams.h"

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool allHex(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

// The digits of a string that allHex accepted.
Unicode hexNumber(std::string_view digits)
{
    // Each digit shifts in four bits, so "0041" gives 0x41; callers pass at most six digits, or 24
    // bits.
    Unicode value = 0;
    for (char c : digits) {
        value = (value << 4) | static_cast<Unicode>(hexDigitValue(c));
    }
    return value;
}

// "uni" and groups of four hexadecimal digits, each a value of the Basic Multilingual Plane; surrogates and
// groups that are not hexadecimal are dropped.
int parseUniName(std::string_view name, Unicode *out, int capacity)
{
    int n = 0;
    // Starts after "uni": "uni00410042" yields 0x41, then 0x42.
    for (size_t i = 3; i + 4 <= name.size() && n < capacity; i += 4) {
        const std::string_view group = name.substr(i, 4);
        if (!allHex(group)) {
            continue;
        }
        const Unicode u = hexNumber(group);
        if (u < 0xd800 || (u >= 0xe000 && u <= 0xffff)) {
            out[n++] = u;
        }
    }
    return n;
}

// "u" and four to six hexadecimal digits naming one scalar value.
bool parseUName(std::string_view name, Unicode *u)
{
    // The length test comes first, so an empty name never reaches name[0].
    if (name.size() < 5 || name.size() > 7 || name[0] != 'u' || !allHex(name.substr(1))) {
        return false;
    }
    const Unicode value = hexNumber(name.substr(1));
    if (value < 0xd800 || (value >= 0xe000 && value <= 0x10ffff)) {
        *u = value;
        return true;
    }
    return false;
}

int parseLigature(const char *charName, Unicode *out, int capacity, bool numeric, bool hex, bool variants)
{
    std::string component;
    const std::string_view name(charName);
    int n = 0;
    size_t start = 0;
    while (start <= name.size() && n < capacity) {
        size_t end = name.find('_', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        // Empty components, as in "f__i" or after a trailing "_", are skipped without a warning.
        if (end > start) {
            component.assign(name.substr(start, end - start));
            // Components are looked up by name even if the caller turned that off. The loop
            // condition keeps the remaining capacity at 1 or more.
            const int got =
                parseCharName(component.c_str(), out + n, capacity - n, true, false, numeric, hex, variants);
            if (got > 0) {
                n += got;
            } else {
                error(errSyntaxWarning, -1,
                      "Could not parse ligature component \"{0:s}\" of \"{1:s}\" in parseCharName", component.c_str(),
                      charName);
            }
        }
        // After the last component this lies past name.size(), which ends the loop.
        start = end + 1;
    }
    return n;
}

} // namespace

int parseCharName(const char *charName, Unicode *out, int capacity, bool names, bool ligatures, bool numeric, bool hex,
                  bool variants)
{
    if (capacity < 1) {
        error(errInternal, -1, "Zero-length output buffer (recursion overflow?) in parseCharName, component \"{0:s}\"",
              charName);
        return 0;
    }
    const std::string_view name(charName);
    if (variants) {
        if (name.starts_with('.')) {
            return 0;
        }
        if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
            // Cuts at the first dot, so "a.b.c" is read as "a"; the copy supplies the NUL that a
            // view lacks.
            const std::string base(name.substr(0, dot));
            return parseCharName(base.c_str(), out, capacity, true, ligatures, numeric, hex, false);
        }
    }
    if (ligatures && name.find('_') != std::string_view::npos) {
        return parseLigature(charName, out, capacity, numeric, hex, variants);
    }
    if (names && globalParams) {
        if (Unicode u = globalParams->mapNameToUnicodeText(name)) {
            out[0] = u;
            return 1;
        }
    }
    // Lengths 7, 11, 15 and so on: the prefix and whole groups of four. Such a name is settled
    // here, even when every group is dropped and the result is 0.
    if (name.size() >= 7 && name.size() % 4 == 3 && name.starts_with("uni")) {
        return parseUniName(name, out, capacity);
    }
    if (Unicode u = 0; parseUName(name, &u)) {
        out[0] = u;
        return 1;
    }
    if (unsigned int value = 0; numeric && parseNumericName(charName, hex, &value)) {
        out[0] = value;
        return 1;
    }
    return 0;
}

bool parseNumericName(const char *charName, bool hex, unsigned int *value)
{
    const char *s = charName;
    int base = 10;
    if (hex) {
        // Exactly two characters must remain after an optional letter: "Cd7" gives 0xd7 here,
        // while the decimal branch skips "Cd" and gives 7.
        const size_t alnum =
            static_cast<size_t>(std::find_if_not(charName, charName + std::strlen(charName), isAsciiAlnum) - charName);
        if (alnum == 3) {
            if (!isAsciiLetter(s[0])) {
                return false;
            }
            ++s;
        } else if (alnum != 2) {
            return false;
        }
        base = 16;
    } else {
        for (int i = 0; i < 2 && isAsciiLetter(*s); ++i) {
            ++s;
        }
    }
    char *end = nullptr;
    const long number = std::strtol(s, &end, base);
    // No digit was read, as in "abc1", where only two letters are skipped.
    if (end == s) {
        return false;
    }
    // Punctuation may follow the number, letters and digits may not: "12_" passes, "12a" fails as
    // decimal.
    for (; *end; ++end) {
        if (isAsciiAlnum(*end)) {
            return false;
        }
    }
    if (value) {
        *value = static_cast<unsigned int>(number);
    }
    return true;
}
