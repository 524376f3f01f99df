#ifndef CORVANE_TESTS_FONTFILES_SFNTSREADER_H
#define CORVANE_TESTS_FONTFILES_SFNTSREADER_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/HexDigits.h"

// Reads back what the Type 42 converters write: the hex strings of an sfnts array, the TrueType font they join
// into, and its table directory. Independent of the converters' code, so that a fault in one is not hidden by
// the same fault in the other.
namespace sfntstest {

inline void appendToString(void *stream, std::string_view data)
{
    static_cast<std::string *>(stream)->append(data);
}

// The strings of the array that starts at the first "[" after `key` (e.g. "/sfnts"), each decoded; empty when
// there is no such array. A character in a string that is neither a hex digit nor white space fails the read
// (ok false).
inline std::vector<std::string> sfntsStrings(const std::string &ps, const std::string &key, bool *ok)
{
    std::vector<std::string> strings;
    *ok = true;
    size_t p = ps.find(key + " [");
    if (p == std::string::npos) {
        *ok = false;
        return strings;
    }
    p = ps.find('[', p) + 1;
    while (p < ps.size() && ps[p] != ']') {
        if (ps[p] != '<') {
            if (ps[p] != '\n' && ps[p] != ' ') {
                *ok = false;
                return strings;
            }
            ++p;
            continue;
        }
        std::string bytes;
        int high = -1;
        for (++p; p < ps.size() && ps[p] != '>'; ++p) {
            const int v = hexDigitValue(static_cast<unsigned char>(ps[p]));
            if (v < 0) {
                if (ps[p] != '\n') {
                    *ok = false;
                }
                continue;
            }
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        *ok = *ok && high < 0 && p < ps.size();
        strings.push_back(std::move(bytes));
        ++p;
    }
    return strings;
}

// The font the strings hold: a string of odd length carries one byte beyond its data.
inline std::string joinSfnts(const std::vector<std::string> &strings)
{
    std::string font;
    for (const std::string &s : strings) {
        font.append(s, 0, s.size() - s.size() % 2);
    }
    return font;
}

inline uint32_t readU32(const std::string &b, size_t pos)
{
    if (pos + 4 > b.size()) {
        return 0;
    }
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[pos])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 2])) << 8) |
           static_cast<unsigned char>(b[pos + 3]);
}

inline unsigned int readU16(const std::string &b, size_t pos)
{
    if (pos + 2 > b.size()) {
        return 0;
    }
    return (static_cast<unsigned char>(b[pos]) << 8) | static_cast<unsigned char>(b[pos + 1]);
}

// The sum of big-endian words, a last partial word padded with zeros.
inline uint32_t wordSum(std::string_view b)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = i; k < i + 4; ++k) {
            word = (word << 8) | (k < b.size() ? static_cast<unsigned char>(b[k]) : 0u);
        }
        sum += word;
    }
    return sum;
}

struct Entry
{
    std::string tag;
    uint32_t checksum = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct Directory
{
    unsigned int numTables = 0;
    unsigned int searchRange = 0, entrySelector = 0, rangeShift = 0;
    std::vector<Entry> entries;
    std::map<std::string, std::string> tables; // each table's bytes by tag; those that lie outside are missing

    const Entry *find(const std::string &tag) const
    {
        for (const Entry &e : entries) {
            if (e.tag == tag) {
                return &e;
            }
        }
        return nullptr;
    }
    std::vector<std::string> tags() const
    {
        std::vector<std::string> t;
        for (const Entry &e : entries) {
            t.push_back(e.tag);
        }
        return t;
    }
};

inline Directory readDirectory(const std::string &font)
{
    Directory d;
    d.numTables = readU16(font, 4);
    d.searchRange = readU16(font, 6);
    d.entrySelector = readU16(font, 8);
    d.rangeShift = readU16(font, 10);
    for (unsigned int i = 0; i < d.numTables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const size_t p = 12 + 16 * i;
        Entry e{font.substr(p, 4), readU32(font, p + 4), readU32(font, p + 8), readU32(font, p + 12)};
        if (static_cast<uint64_t>(e.offset) + e.length <= font.size()) {
            d.tables[e.tag] = font.substr(e.offset, e.length);
        }
        d.entries.push_back(e);
    }
    return d;
}

// The tags whose checksum does not match their bytes (the head's read with its adjustment zero).
inline std::vector<std::string> badChecksums(const Directory &d)
{
    std::vector<std::string> bad;
    for (const Entry &e : d.entries) {
        const auto it = d.tables.find(e.tag);
        if (it == d.tables.end()) {
            bad.push_back(e.tag + " (outside the font)");
            continue;
        }
        std::string bytes = it->second;
        if (e.tag == "head" && bytes.size() >= 12) {
            bytes.replace(8, 4, 4, '\0');
        }
        if (wordSum(bytes) != e.checksum) {
            bad.push_back(e.tag);
        }
    }
    return bad;
}

// The TrueType font of a converter's sfnts array (the one after `key`); empty when the array cannot be read.
inline std::string sfntsFont(const std::string &ps, const std::string &key = "/sfnts")
{
    bool ok = false;
    const std::vector<std::string> strings = sfntsStrings(ps, key, &ok);
    return ok ? joinSfnts(strings) : std::string();
}

} // namespace sfntstest

#endif
