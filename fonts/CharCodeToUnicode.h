#ifndef CORVANE_FONTS_CHARCODETOUNICODE_H
#define CORVANE_FONTS_CHARCODETOUNICODE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CharTypes.h"
#include "fonts/PostScriptTokenizer.h"

struct ToUnicodeValue;

// A code that maps to several Unicode values (a ligature, a base letter with its marks, a word).
struct CharCodeToUnicodeString
{
    CharCode c;
    std::vector<Unicode> u;
};

// Maps the character codes of a font, or the CIDs of a character collection, to Unicode. Built completely
// before it is shared; shared maps are only read, from any thread.
//
// Codes below 0x10000 live in a flat table indexed by code; higher codes (up to 0xFFFFFF, from three- and
// four-byte CMaps) are kept one entry each in a hash table, so that one high code does not cost a table of
// 16 million entries. A code has at most one multi-value entry: a later one replaces it.
class CharCodeToUnicode
{
public:
    CharCodeToUnicode(std::optional<std::string> tagA, std::vector<Unicode> mapA,
                      std::vector<CharCodeToUnicodeString> sMapA = {});

    // Every code maps to itself.
    static std::unique_ptr<CharCodeToUnicode> createIdentityMap();
    // The map of a simple font: exactly these values, code by code.
    static std::unique_ptr<CharCodeToUnicode> createFor8BitFont(std::span<const Unicode, 256> toUnicode);
    // Reads a cidToUnicode file, one hexadecimal Unicode value per line for CID 0, 1, ...; the map is tagged
    // with the collection. Null when the file does not open.
    static std::unique_ptr<CharCodeToUnicode> loadCidToUnicodeFile(const char *fileName, const std::string &collection);
    // Parses the text of a ToUnicode CMap; nBits is the code width (8, 16, else codes of 32 bits). Null when
    // the text maps nothing.
    static std::unique_ptr<CharCodeToUnicode> createFromCMapString(std::string_view text, int nBits);
    // A ToUnicode CMap file of the data directory. A file that is not found gives an empty map; one that maps
    // nothing gives null.
    static std::unique_ptr<CharCodeToUnicode> createFromCMapFile(const std::string &name, int nBits);
    // Adds the mappings of a ToUnicode CMap text to this map; whether it mapped anything.
    bool mergeCMapString(std::string_view text, int nBits);

    // Stores the value written with `count` hexadecimal digits: up to 4 digits one value, more a string of
    // UTF-16 units, four digits each. `offset` is added to the (last) unit, as a bfrange entry steps it.
    void addMapping(CharCode code, const char *digits, int count, CharCode offset);
    // Replaces the mapping of a code that lies inside the flat table (simple fonts, codes 0 to 255).
    void setCodeMapping(CharCode code, const Unicode *u, int count);

    // Points `u` at the Unicode values of the code and returns their number; 0 when the code is unmapped. The
    // values lie in the map, except for an identity map, which answers in `scratch`: the caller keeps it.
    int mapToUnicode(CharCode c, const Unicode **u, Unicode *scratch) const
    {
        if (c < map.size() && map[c] != 0) {
            *u = &map[c];
            return 1;
        }
        return mapToUnicodeSlow(c, u, scratch);
    }
    // The code that maps to these values: true and the code, or false. A single value (or a string that
    // starts with a value up to 0xFF) is looked up by its first value alone, and when no code has it the code
    // is set to 0x78 ('x'); a longer string must equal a multi-value entry.
    bool mapToCharCode(const Unicode *u, int count, CharCode *c) const;

    // The character collection of a map read from a cidToUnicode file.
    const std::optional<std::string> &getTag() const { return tag; }
    bool hasTag(const std::string &tagA) const { return tag && *tag == tagA; }
    bool isIdentityMap() const { return isIdentity; }
    // The number of codes of the flat table.
    size_t getLength() const { return map.size(); }

private:
    friend class ToUnicodeCMapParser;

    struct MultiValue
    {
        CharCode code;
        std::uint32_t start;
        std::uint32_t length;
    };
    // A code above the flat table: its single value, and its multi-value entry (index + 1, 0 when none).
    struct HighCode
    {
        Unicode single = 0;
        std::uint32_t multi = 0;
    };

    CharCodeToUnicode();

    int mapToUnicodeSlow(CharCode c, const Unicode **u, Unicode *scratch) const;
    std::uint32_t multiValueIndex(CharCode c) const;
    bool lowestCodeOf(Unicode u, CharCode *c) const;
    // Stores without the validity rule; false when the code cannot be kept (beyond 0xFFFFFF, or the cap).
    bool storeSingle(CharCode code, Unicode u);
    bool storeMultiple(CharCode code, const Unicode *u, std::uint32_t count);
    bool storeValue(CharCode code, const ToUnicodeValue &value, bool valid, CharCode offset);
    Unicode *singleSlot(CharCode code);
    void clearSingle(CharCode code);
    void growMap(CharCode code);
    bool reserveMultiValues(size_t count);
    // Takes `codes` from the budget of range codes; false (reported once) when it is spent.
    bool chargeRange(std::uint64_t codes);
    bool parseCMapText(PostScriptInput &input, int nBits, std::vector<std::string> &fileChain);

    std::optional<std::string> tag;
    // 0 where a code has no single value.
    std::vector<Unicode> map;
    // Parallel to map once a code below its end has a multi-value entry: the entry's index + 1, 0 for none.
    std::vector<std::uint32_t> multiIndex;
    std::unordered_map<CharCode, HighCode> highCodes;
    // One entry per code, in the order the codes first got one; their values lie in sMapValues.
    std::vector<MultiValue> sMap;
    std::vector<Unicode> sMapValues;
    bool isIdentity = false;

    // Limits of one map against hostile ToUnicode data, each reported once.
    std::uint64_t rangeCodes = 0;
    bool reportedRangeLimit = false;
    bool reportedMultiValueLimit = false;
    bool reportedHighCodeLimit = false;
};

// The most recently used maps, looked up by tag. Not locked: its owner serialises access.
class ToUnicodeCache
{
public:
    explicit ToUnicodeCache(size_t sizeA) : size(sizeA) {}

    // A hit moves to the front.
    std::shared_ptr<CharCodeToUnicode> findByTag(const std::string &tag);
    // Puts the map at the front, dropping the least recently used one when the cache is full.
    void insert(std::shared_ptr<CharCodeToUnicode> ctu);

private:
    size_t size;
    std::deque<std::shared_ptr<CharCodeToUnicode>> cache;
};

#endif
