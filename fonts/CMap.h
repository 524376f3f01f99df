#ifndef CORVANE_FONTS_CMAP_H
#define CORVANE_FONTS_CMAP_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/CharTypes.h"
#include "fonts/PostScriptTokenizer.h"

class CMapMruCache;
class Object;
class RefRecursionChecker;
class Stream;

using CID = unsigned int;

// Turns the byte strings that a composite font shows into CIDs. The mappings form a tree of 256-way levels
// indexed by the bytes of a code, so that a lookup consumes exactly the bytes of one code. A finished CMap is
// read-only and shared between fonts, caches and threads.
class CMap
{
public:
    // The CMap of a Type 0 font's Encoding: a name (predefined or built in) or an embedded stream.
    static std::shared_ptr<CMap> createForCollection(const std::string &collection, const Object &encoding);
    // `visited` holds the object numbers of UseCMap references followed so far; `depth` counts the UseCMap
    // levels above this one.
    static std::shared_ptr<CMap> parseFromObject(const std::string &collection, const Object &obj,
                                                 RefRecursionChecker &visited, int depth = 0);
    static std::shared_ptr<CMap> parseFromStream(CMapMruCache *cache, const std::string &collection, Stream *str,
                                                 RefRecursionChecker &visited, int depth = 0);
    // A CMap file of the data directory; Identity, Identity-H and Identity-V are built in when no file has
    // their name. `cache` serves the CMaps it names with usecmap.
    static std::shared_ptr<CMap> parseFromFile(CMapMruCache *cache, const std::string &collection,
                                               const std::string &cMapName);

    CMap(std::string collectionA, std::optional<std::string> cMapNameA);
    CMap(const CMap &) = delete;
    CMap &operator=(const CMap &) = delete;

    bool match(const std::string &collectionA, const std::string &cMapNameA) const
    {
        return collection == collectionA && cMapName && *cMapName == cMapNameA;
    }

    // Decodes the code at the start of s (len bytes): its CID, the code and the number of bytes it took. An
    // unmapped byte at the top level gives CID 0 for one byte; a code cut short by the end of the bytes gives
    // the identity of its first two bytes in an identity CMap, else CID 0 for one byte.
    CID lookupCid(const char *s, int len, CharCode *c, int *nUsed) const
    {
        if (!tree.empty() && len > 0) {
            std::uint32_t level = 0;
            CharCode code = 0;
            for (int i = 0; i < len;) {
                const auto byte = static_cast<unsigned char>(s[i++]);
                code = (code << 8) | byte;
                const Entry &entry = tree[static_cast<size_t>(level) * 256 + byte];
                if (entry.level == 0) {
                    *c = code;
                    *nUsed = i;
                    return entry.cid;
                }
                level = entry.level;
            }
        }
        return lookupCidFallback(s, len, c, nUsed);
    }

    // For every code mapped to a CID c below rmapSize, stores the code in the first free one of the ncand
    // slots rmap[c * ncand] ... (0 is free; a code already there is not stored twice).
    void fillReverseMap(CharCode *rmap, unsigned int rmapSize, unsigned int ncand) const;

    const std::string &getCollection() const { return collection; }
    // Absent for a CMap read from a PDF stream.
    const std::optional<std::string> &getCMapName() const { return cMapName; }
    int getWMode() const { return wMode; }
    bool isIdentity() const { return isIdent; }

private:
    friend class CMapParser;

    // level 0: the entry holds a CID; else the index of the deeper level (the top level, 0, is no one's child).
    struct Entry
    {
        CID cid = 0;
        std::uint32_t level = 0;
    };

    static std::shared_ptr<CMap> makeIdentity(const std::string &collection, const std::string &name, int wMode);

    CID lookupCidFallback(const char *s, int len, CharCode *c, int *nUsed) const;
    void parseText(CMapMruCache *cache, PostScriptInput &input);
    void useCMapName(CMapMruCache *cache, const std::string &name);
    void useCMapObject(const Object &obj, RefRecursionChecker &visited, int depth);
    void useCMap(const CMap &used);
    void addCIDs(CharCode start, CharCode end, unsigned int nBytes, CID firstCID);
    void copyVector(std::uint32_t dest, const CMap &src, std::uint32_t srcLevel);
    // The deeper level of an entry, made when it holds a CID (which is lost); 0 when the cap is reached.
    std::uint32_t descend(std::uint32_t level, unsigned int byte);
    void fillReverseLevel(std::uint32_t level, CharCode code, CharCode *rmap, unsigned int rmapSize,
                          unsigned int ncand) const;
    bool reportLimit();

    std::string collection;
    std::optional<std::string> cMapName;
    bool isIdent = false;
    int wMode = 0;
    // The levels, 256 entries each, the top level first; empty for the built-in Identity CMaps.
    std::vector<Entry> tree;
    std::uint64_t entriesVisited = 0;
    bool reportedLimit = false;
};

// The four most recently used CMaps of the data directory, most recent first. Not locked: the configuration
// holds its CMap mutex around every use.
class CMapMruCache
{
public:
    CMapMruCache() = default;
    CMapMruCache(const CMapMruCache &) = delete;
    CMapMruCache &operator=(const CMapMruCache &) = delete;

    std::shared_ptr<CMap> get(const std::string &collection, const std::string &cMapName);

private:
    friend class CMap;

    static constexpr size_t cacheSize = 4;
    std::array<std::shared_ptr<CMap>, cacheSize> cache;
    // The files being read, outermost first: usecmap names that lead back into this list form a loop.
    std::vector<std::pair<std::string, std::string>> loading;
};

#endif
