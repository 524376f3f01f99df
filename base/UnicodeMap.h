#ifndef CORVANE_BASE_UNICODEMAP_H
#define CORVANE_BASE_UNICODEMAP_H

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/CharTypes.h"

// Code points start..end map to code + (u - start), written big-endian in nBytes bytes.
struct UnicodeMapRange
{
    Unicode start;
    Unicode end;
    unsigned int code;
    unsigned int nBytes;
};

// Writes the output bytes of u into buf (at most bufSize) and returns their number; 0 when u has no mapping or
// does not fit.
using UnicodeMapFunc = int (*)(Unicode u, char *buf, int bufSize);

// Turns code points into the bytes of one output encoding. Immutable once built, so threads may share it.
class UnicodeMap
{
public:
    // An empty map, filled by parse().
    explicit UnicodeMap(const std::string &encodingNameA);
    // A built-in map over a table that outlives it.
    UnicodeMap(const std::string &encodingNameA, bool unicodeOutA, std::span<const UnicodeMapRange> rangesA);
    UnicodeMap(const std::string &encodingNameA, bool unicodeOutA, UnicodeMapFunc funcA);

    UnicodeMap(UnicodeMap &&other) noexcept;
    UnicodeMap &operator=(UnicodeMap &&other) noexcept;
    UnicodeMap(const UnicodeMap &) = delete;
    UnicodeMap &operator=(const UnicodeMap &) = delete;
    ~UnicodeMap();
    void swap(UnicodeMap &other) noexcept;

    // Reads the unicodeMap file that the configuration registered for the encoding; null when there is none.
    static std::unique_ptr<UnicodeMap> parse(const std::string &encodingNameA);

    const std::string &getEncodingName() const { return encodingName; }
    // Whether the output is itself a Unicode encoding.
    bool isUnicode() const { return unicodeOut; }
    // Exact, case-sensitive comparison of names.
    bool match(const std::string &encodingNameA) const { return encodingName == encodingNameA; }

    int mapUnicode(Unicode u, char *buf, int bufSize) const;

private:
    struct LongCode
    {
        Unicode u;
        std::string bytes;
    };

    void parseLines(FILE *file);
    int mapThroughRanges(std::span<const UnicodeMapRange> ranges, Unicode u, char *buf, int bufSize) const;

    std::string encodingName;
    bool unicodeOut = false;
    // Owned ranges of a file map, a borrowed built-in table, or a function.
    std::variant<std::vector<UnicodeMapRange>, std::span<const UnicodeMapRange>, UnicodeMapFunc> mapping;
    std::vector<LongCode> longCodes;
};

// The maps read from files, kept for the life of their owner. Not locked: the owner serialises access.
class UnicodeMapRegistry
{
public:
    UnicodeMapRegistry() = default;
    UnicodeMapRegistry(const UnicodeMapRegistry &) = delete;
    UnicodeMapRegistry &operator=(const UnicodeMapRegistry &) = delete;

    // The loaded map of that name, else the freshly parsed one; a file that cannot be had is tried again on the
    // next request.
    const UnicodeMap *findOrLoad(const std::string &encodingName);

private:
    std::vector<std::unique_ptr<UnicodeMap>> maps;
};

// Where the unicodeMap files and the resident maps come from. The process-wide configuration installs itself
// while it exists, so that this layer does not depend on the configuration's.
class UnicodeMapSource
{
public:
    virtual ~UnicodeMapSource() = default;
    // The open file (the caller closes it), or null.
    virtual FILE *getUnicodeMapFile(const std::string &encodingName) = 0;
    // A map owned by the source, or null.
    virtual const UnicodeMap *getUnicodeMap(const std::string &encodingName) = 0;
};

void setUnicodeMapSource(UnicodeMapSource *source);
// Null while no configuration exists.
UnicodeMapSource *getUnicodeMapSource();

#endif
