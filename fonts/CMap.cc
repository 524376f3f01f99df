/*
 * Builds the trees that map character codes to CIDs, from embedded streams or data-directory
 * files, and reads them in both directions. A new CMap first takes over the tree of the one its
 * UseCMap entry names, if any; then CMapParser reads the text and hands its entries to addCIDs,
 * which grows the tree through descend. Embedded streams reach named CMaps through globalParams,
 * while a file read through a CMapMruCache gets its usecmap files from that same cache, so parsing
 * can re-enter the cache's get. The tree changes only until the factory function returns; lookups
 * just read it.
 */
#include "fonts/CMap.h"

#include <algorithm>
#include <cstdio>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

// Limits of one CMap against hostile data, reported once, after which nothing more is added:
// - Levels of 256 entries (2 KB each): more than three times the 1,147 that the largest predefined CMap (a
//   UTF-8 one) builds. Without a cap one cidrange <00000000> <ffffffff> asks for 16 million levels.
constexpr size_t maxLevels = 4096;
// - Codes visited while adding entries: 16 times the whole two-byte code space, where the predefined CMaps
//   visit at most 31,000. A stream that repeats full ranges would otherwise cost its length times 65,536.
constexpr std::uint64_t maxEntriesVisited = std::uint64_t(1) << 20;
// - UseCMap and usecmap nesting: the predefined CMaps nest two deep.
constexpr int maxUseCMapDepth = 8;

// The value of the hexadecimal digits that start `digits` (at most `count` characters); false when none does.
bool leadingHex(const char *digits, int count, CharCode *value)
{
    // Reading stops at the first character that is no hex digit, so "4g" gives 4. Too many digits
    // are not refused here; addCIDs rejects codes of more than four bytes.
    CharCode v = 0;
    int i = 0;
    for (int d; i < count && (d = hexDigitValue(digits[i])) >= 0; ++i) {
        v = (v << 4) | static_cast<CharCode>(d);
    }
    // The target stays untouched on failure, which is how a cidrange bound without digits keeps
    // its earlier value.
    if (i == 0) {
        return false;
    }
    *value = v;
    return true;
}

} // namespace

// Reads the cidchar and cidrange blocks, usecmap and the writing mode of a CMap text; code-space, notdef and bf
// blocks carry nothing that lookups need.
class CMapParser
{
public:
    CMapParser(CMap &cMapA, CMapMruCache *cacheA, PostScriptInput &input)
        : cMap(cMapA), cache(cacheA), tokenizer(&PostScriptInput::next, &input)
    {
    }

    void parse();

private:
    void cidcharBlock();
    void cidrangeBlock();

    CMap &cMap;
    CMapMruCache *cache;
    PostScriptTokenizer tokenizer;
    // A cidrange bound without hexadecimal digits keeps the value of the entry before.
    CharCode rangeStart = 0;
    // Both bounds are members and not locals of cidrangeBlock, so a kept value also carries over
    // from one block to the next.
    CharCode rangeEnd = 0;
};

void CMapParser::parse()
{
    // PostScript operators follow their operands, so usecmap and the block openers are matched as
    // the second token of a pair, while /WMode is a key and is matched as the first.
    tokenizer.forEachPair([this](const PostScriptToken &t1, const PostScriptToken &t2) {
        if (t2.is("usecmap")) {
            if (t1.text[0] == '/') {
                cMap.useCMapName(cache, t1.text + 1);
            }
        } else if (t1.is("/WMode")) {
            cMap.wMode = postScriptIntValue(t2.text) == 1 ? 1 : 0;
        } else if (t2.is("begincidchar")) {
            // The entry count in front of the operator is not used: the block is read until its
            // end keyword or until the entries are cut short.
            cidcharBlock();
        } else if (t2.is("begincidrange")) {
            cidrangeBlock();
        } else {
            return false;
        }
        return true;
    });
}

// Each entry is a code and its CID.
void CMapParser::cidcharBlock()
{
    PostScriptToken entry[2];
    const PostScriptToken &code = entry[0];
    for (;;) {
        const auto status = tokenizer.nextEntry("endcidchar", entry, 2);
        if (status != PostScriptTokenizer::entryRead) {
            if (status == PostScriptTokenizer::entryCut) {
                error(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
            }
            return;
        }
        CharCode c = 0;
        // The shortest code is one byte, "<41>", four characters long. An even length means whole
        // bytes, and the byte count matters: "<41>" and "<0041>" have the same value but take
        // different paths through the tree.
        if (code.text[0] != '<' || code.length < 4 || code.length % 2 != 0 || code.text[code.length - 1] != '>' ||
            !leadingHex(code.text + 1, code.length - 2, &c)) {
            error(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
            continue;
        }
        const auto nBytes = static_cast<unsigned int>((code.length - 2) / 2);
        cMap.addCIDs(c, c, nBytes, static_cast<CID>(postScriptIntValue(entry[1].text)));
    }
}

// Each entry is the first and last code of a range and the CID of the first; entries of any other shape are
// skipped.
void CMapParser::cidrangeBlock()
{
    PostScriptToken entry[3];
    const PostScriptToken &first = entry[0], &last = entry[1];
    for (;;) {
        const auto status = tokenizer.nextEntry("endcidrange", entry, 3);
        if (status != PostScriptTokenizer::entryRead) {
            if (status == PostScriptTokenizer::entryCut) {
                error(errSyntaxError, -1, "Illegal entry in cidrange block in CMap");
            }
            return;
        }
        // Both bounds need the same length because one byte count, taken from the first, serves
        // the whole range.
        if (first.text[0] != '<' || last.text[0] != '<' || first.length < 4 || first.length % 2 != 0 ||
            first.length != last.length) {
            continue;
        }
        // The last byte of each bound (its closing bracket) is not read.
        leadingHex(first.text + 1, first.length - 2, &rangeStart);
        leadingHex(last.text + 1, last.length - 2, &rangeEnd);
        const auto nBytes = static_cast<unsigned int>((first.length - 2) / 2);
        cMap.addCIDs(rangeStart, rangeEnd, nBytes, static_cast<CID>(postScriptIntValue(entry[2].text)));
    }
}

// The top level exists from the start with every code at CID 0, so a lookup in a CMap without
// entries consumes one byte and gives CID 0.
CMap::CMap(std::string collectionA, std::optional<std::string> cMapNameA)
    : collection(std::move(collectionA)), cMapName(std::move(cMapNameA)), tree(256)
{
}

std::shared_ptr<CMap> CMap::makeIdentity(const std::string &collection, const std::string &name, int wMode)
{
    auto cMap = std::make_shared<CMap>(collection, name);
    // The empty tree sends every lookup to lookupCidFallback, which computes the CID from the
    // bytes. addCIDs, useCMap and fillReverseMap test for it and leave such a CMap without levels.
    cMap->tree.clear();
    cMap->tree.shrink_to_fit();
    cMap->isIdent = true;
    cMap->wMode = wMode;
    return cMap;
}

std::shared_ptr<CMap> CMap::createForCollection(const std::string &collection, const Object &encoding)
{
    // The set lives for one Encoding, so two fonts may follow the same UseCMap reference without
    // it counting as a ring.
    RefRecursionChecker visited;
    return parseFromObject(collection, encoding, visited);
}

std::shared_ptr<CMap> CMap::parseFromObject(const std::string &collection, const Object &obj,
                                            RefRecursionChecker &visited, int depth)
{
    if (obj.isName()) {
        std::shared_ptr<CMap> cMap = globalParams ? globalParams->getCMap(collection, obj.getNameString()) : nullptr;
        if (!cMap) {
            error(errSyntaxError, -1, "Unknown CMap '{0:t}' for character collection '{1:r}'", &obj.getNameString(),
                  &collection);
        }
        return cMap;
    }
    if (obj.isStream()) {
        std::shared_ptr<CMap> cMap = parseFromStream(nullptr, collection, obj.getStream(), visited, depth);
        if (!cMap) {
            error(errSyntaxError, -1, "Invalid CMap in Type 0 font");
        }
        return cMap;
    }
    error(errSyntaxError, -1, "Invalid Encoding in Type 0 font");
    return nullptr;
}

std::shared_ptr<CMap> CMap::parseFromStream(CMapMruCache *cache, const std::string &collection, Stream *str,
                                            RefRecursionChecker &visited, int depth)
{
    auto cMap = std::make_shared<CMap>(collection, std::nullopt);
    if (Dict *dict = str->getDict()) {
        Ref ref = Ref::INVALID();
        Object use = dict->lookup("UseCMap", &ref);
        // If A and B use each other, reading A records B, reading B records A, and the second
        // reading of A meets B again and gives null. B then goes on without A, and the outer A is
        // still built.
        if (!visited.insert(ref)) {
            return nullptr;
        }
        if (!use.isNullObject()) {
            // This must come before the text is parsed: copyVector overwrites CIDs, even with 0,
            // and would wipe out the stream's own mappings if it ran later.
            cMap->useCMapObject(use, visited, depth);
        }
    }
    // A stream that cannot be rewound still yields a CMap, holding only what UseCMap brought in.
    if (str->rewind()) {
        PostScriptInput input(str);
        cMap->parseText(cache, input);
        str->close();
    }
    return cMap;
}

// The files of the data directory could name each other through usecmap in a ring, and files enter the cache
// only once read: the cache remembers the files being read, and the chain is kept short.
std::shared_ptr<CMap> CMap::parseFromFile(CMapMruCache *cache, const std::string &collection,
                                          const std::string &cMapName)
{
    if (cache) {
        const std::pair<std::string, std::string> key(collection, cMapName);
        if (std::find(cache->loading.begin(), cache->loading.end(), key) != cache->loading.end()) {
            error(errSyntaxError, -1, "Loop in usecmap chain at '{0:r}' CMap for '{1:r}' collection", &cMapName,
                  &collection);
            return nullptr;
        }
        // With eight files already being read, the ninth in the chain is refused. Without a cache
        // there is no list to check, and neither test runs.
        if (cache->loading.size() >= static_cast<size_t>(maxUseCMapDepth)) {
            error(errSyntaxError, -1, "Too deep usecmap chain at '{0:r}' CMap for '{1:r}' collection", &cMapName,
                  &collection);
            return nullptr;
        }
    }
    if (FILE *f = globalParams ? globalParams->findCMapFile(collection, cMapName) : nullptr) {
        auto cMap = std::make_shared<CMap>(collection, cMapName);
        PostScriptInput input(f);
        if (cache) {
            // The entry must be in place while the text is parsed, since a usecmap in it can come
            // back here through the cache. The pop afterwards lets the same file be read again
            // later.
            cache->loading.emplace_back(collection, cMapName);
        }
        cMap->parseText(cache, input);
        if (cache) {
            cache->loading.pop_back();
        }
        std::fclose(f);
        return cMap;
    }
    if (cMapName == "Identity" || cMapName == "Identity-H") {
        return makeIdentity(collection, cMapName, 0);
    }
    if (cMapName == "Identity-V") {
        return makeIdentity(collection, cMapName, 1);
    }
    error(errSyntaxError, -1, "Couldn't find '{0:r}' CMap file for '{1:r}' collection", &cMapName, &collection);
    return nullptr;
}

void CMap::parseText(CMapMruCache *cache, PostScriptInput &input)
{
    CMapParser parser(*this, cache, input);
    parser.parse();
}

void CMap::useCMapName(CMapMruCache *cache, const std::string &name)
{
    std::shared_ptr<CMap> used;
    // Going through the given cache keeps its loading list in play for the nested file. A name
    // that yields no CMap is skipped, and parsing continues with what is there.
    if (cache) {
        used = cache->get(collection, name);
    } else if (globalParams) {
        used = globalParams->getCMap(collection, name);
    }
    if (used) {
        useCMap(*used);
    }
}

// Streams name each other by reference; the visited set catches rings, the depth long chains.
void CMap::useCMapObject(const Object &obj, RefRecursionChecker &visited, int depth)
{
    if (depth >= maxUseCMapDepth) {
        error(errSyntaxError, -1, "Too deep UseCMap chain in Type 0 font");
        return;
    }
    if (std::shared_ptr<CMap> used = parseFromObject(collection, obj, visited, depth + 1)) {
        useCMap(*used);
    }
}

// The writing mode stays this CMap's own.
void CMap::useCMap(const CMap &used)
{
    if (&used == this) {
        return;
    }
    isIdent = used.isIdent;
    // A built-in Identity CMap has no levels to copy, so only its isIdent flag is passed on.
    if (!used.tree.empty() && !tree.empty()) {
        copyVector(0, used, 0);
    }
}

bool CMap::reportLimit()
{
    // Both caps share this flag, so a CMap that runs into one and then the other is reported once.
    if (!reportedLimit) {
        error(errSyntaxError, -1, "CMap too large: the rest of its entries is ignored");
        reportedLimit = true;
    }
    return false;
}

std::uint32_t CMap::descend(std::uint32_t level, unsigned int byte)
{
    // Levels lie one after another in the vector: byte 0x41 of level 3 is entry 3 * 256 + 65 =
    // 833.
    const size_t at = static_cast<size_t>(level) * 256 + byte;
    if (tree[at].level != 0) {
        return tree[at].level;
    }
    if (tree.size() / 256 >= maxLevels) {
        reportLimit();
        return 0;
    }
    const auto child = static_cast<std::uint32_t>(tree.size() / 256);
    tree.resize(tree.size() + 256);
    // The resize may have moved the entries, so the parent is indexed afresh and not through a
    // reference taken earlier. Its CID becomes 0.
    tree[at] = Entry{0, child};
    return child;
}

// Merges one level of src into one level of this tree, calling itself for deeper ones. The depth
// stays at four levels or fewer because addCIDs accepts no code over four bytes.
void CMap::copyVector(std::uint32_t dest, const CMap &src, std::uint32_t srcLevel)
{
    for (unsigned int i = 0; i < 256; ++i) {
        const Entry &from = src.tree[static_cast<size_t>(srcLevel) * 256 + i];
        if (from.level != 0) {
            const std::uint32_t child = descend(dest, i);
            if (child == 0) {
                // Only the rest of this level is given up; the callers continue with their next
                // bytes and can still fill levels that already exist.
                return;
            }
            copyVector(child, src, from.level);
        } else if (Entry &to = tree[static_cast<size_t>(dest) * 256 + i]; to.level != 0) {
            // The deeper level already here is kept, and the CID from src is dropped.
            error(errSyntaxError, -1, "Collision in usecmap");
        } else {
            to.cid = from.cid;
        }
    }
}

// A code that lands on a deeper level is reported once for its block of 256 codes.
void CMap::addCIDs(CharCode start, CharCode end, unsigned int nBytes, CID firstCID)
{
    if (nBytes == 0 || nBytes > 4) {
        error(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
        return;
    }
    if (start > end) {
        error(errSyntaxError, -1, "Illegal entry in cidrange block in CMap");
        return;
    }
    if (tree.empty()) {
        return;
    }
    const std::uint64_t lastBlock = end & ~CharCode(0xff);
    // Works through the range in blocks of 256 codes that share all bytes but the last. Codes
    // 0x8140 to 0x8203 make block 0x8100 with low bytes 0x40 to 0xFF and block 0x8200 with 0x00 to
    // 0x03. The counter has 64 bits so that stepping past 0xFFFFFF00 does not wrap to 0 and loop
    // forever.
    for (std::uint64_t block = start & ~CharCode(0xff); block <= lastBlock; block += 256) {
        std::uint32_t level = 0;
        // Walks the leading bytes from the highest down, making levels as needed. A one-byte code
        // skips the loop and stays at the top level.
        for (unsigned int i = nBytes - 1; i >= 1; --i) {
            level = descend(level, static_cast<unsigned int>(block >> (8 * i)) & 0xff);
            if (level == 0) {
                return;
            }
        }
        const unsigned int lo = block < start ? start & 0xff : 0;
        const unsigned int hi = block == lastBlock ? end & 0xff : 255;
        // Counted before writing, so a block that would cross the cap is left out whole. The total
        // runs over the life of the CMap, and repeated codes count each time.
        entriesVisited += hi - lo + 1;
        if (entriesVisited > maxEntriesVisited) {
            reportLimit();
            return;
        }
        bool collided = false;
        for (unsigned int low = lo; low <= hi; ++low) {
            Entry &entry = tree[static_cast<size_t>(level) * 256 + low];
            if (entry.level != 0) {
                collided = true;
            } else {
                // A later entry replaces an earlier CID. In the range above, code 0x8200 gets
                // firstCID + 192, as 0x8200 - 0x8140 is 192.
                entry.cid = firstCID + static_cast<CID>(block + low - start);
            }
        }
        if (collided) {
            error(errSyntaxError, -1, "Invalid CID ({0:ux} [{1:ud} bytes]) in CMap", static_cast<unsigned int>(block),
                  nBytes);
        }
    }
}

// Reached when the tree is empty, when there are no bytes, or when they end in the middle of a
// code. Empty input reports 0 bytes used, so a caller that advances by nUsed must stop by its own
// length.
CID CMap::lookupCidFallback(const char *s, int len, CharCode *c, int *nUsed) const
{
    if (len >= 2 && isIdent) {
        // Bytes 0x12 0x34 give code and CID 0x1234. The casts to unsigned char keep bytes from
        // 0x80 up from being sign-extended into the high bits.
        const CharCode code =
            (static_cast<CharCode>(static_cast<unsigned char>(s[0])) << 8) | static_cast<unsigned char>(s[1]);
        *c = code;
        *nUsed = 2;
        return code;
    }
    *c = len > 0 ? static_cast<unsigned char>(s[0]) : 0;
    *nUsed = len > 0 ? 1 : 0;
    return 0;
}

// The caller provides rmapSize * ncand slots, zeroed where they are to count as free. A CMap
// without levels leaves them as they are.
void CMap::fillReverseMap(CharCode *rmap, unsigned int rmapSize, unsigned int ncand) const
{
    if (!tree.empty() && ncand > 0) {
        fillReverseLevel(0, 0, rmap, rmapSize, ncand);
    }
}

void CMap::fillReverseLevel(std::uint32_t level, CharCode code, CharCode *rmap, unsigned int rmapSize,
                            unsigned int ncand) const
{
    for (unsigned int i = 0; i < 256; ++i) {
        const Entry &entry = tree[static_cast<size_t>(level) * 256 + i];
        // Rebuilds the code on the way down: byte 0x81 at the top and 0x40 below it give 0x8140.
        const CharCode c = (code << 8) | i;
        if (entry.level != 0) {
            fillReverseLevel(entry.level, c, rmap, rmapSize, ncand);
            continue;
        }
        // Unmapped codes hold CID 0 and so compete for the slots of CID 0 like mapped ones.
        if (entry.cid >= rmapSize) {
            continue;
        }
        // With ncand 4, CID 5 owns slots 20 to 23. They fill in tree order, and once all are
        // taken, further codes for that CID are dropped.
        CharCode *slots = rmap + static_cast<size_t>(entry.cid) * ncand;
        for (unsigned int j = 0; j < ncand; ++j) {
            if (slots[j] == c) {
                break;
            }
            if (slots[j] == 0) {
                slots[j] = c;
                break;
            }
        }
    }
}

std::shared_ptr<CMap> CMapMruCache::get(const std::string &collection, const std::string &cMapName)
{
    for (size_t i = 0; i < cacheSize; ++i) {
        if (cache[i] && cache[i]->match(collection, cMapName)) {
            // The copy is needed because the shift below overwrites this position. For a hit at
            // index 2, entries 0 and 1 move to 1 and 2, and the hit goes to the front.
            std::shared_ptr<CMap> hit = cache[i];
            std::move_backward(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                               cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            cache[0] = hit;
            return hit;
        }
    }
    // Parsing can call get again for usecmap names and reorder the array, so the new CMap is
    // inserted only afterwards. If A uses B, B enters first and A ends up in front of it.
    std::shared_ptr<CMap> cMap = CMap::parseFromFile(this, collection, cMapName);
    if (!cMap) {
        return nullptr;
    }
    // The last entry drops out of the cache, but fonts that share it keep it alive. Failures are
    // not stored, so a missing file is searched for again on the next request.
    std::move_backward(cache.begin(), cache.end() - 1, cache.end());
    cache[0] = cMap;
    return cMap;
}
