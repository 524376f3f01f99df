#ifndef CORVANE_FONTS_CHARCODETOUNICODE_H
#define CORVANE_FONTS_CHARCODETOUNICODE_H

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CharTypes.h"

// Maps the character codes of a font, or the CIDs of a character collection, to Unicode. Built completely
// before it is shared; shared maps are only read.
class CharCodeToUnicode
{
public:
    CharCodeToUnicode(std::optional<std::string> tagA, std::vector<Unicode> mapA);

    // Reads a cidToUnicode file, one hexadecimal Unicode value per line for CID 0, 1, ...; the map is tagged
    // with the collection. Null when the file does not open.
    static std::unique_ptr<CharCodeToUnicode> loadCidToUnicodeFile(const char *fileName, const std::string &collection);

    // The character collection of a map read from a cidToUnicode file.
    const std::optional<std::string> &getTag() const { return tag; }
    bool hasTag(const std::string &tagA) const { return tag && *tag == tagA; }

    // Points `u` at the Unicode values of the code and returns their number; 0 when the code is unmapped.
    int mapToUnicode(CharCode c, const Unicode **u) const;
    // The number of codes the map has room for.
    size_t getLength() const { return map.size(); }

private:
    std::optional<std::string> tag;
    // 0 where a code has no single-value mapping.
    std::vector<Unicode> map;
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
