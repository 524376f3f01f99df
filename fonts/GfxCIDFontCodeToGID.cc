#include "fonts/GfxCIDFont.h"

#include <array>
#include <memory>

#include "base/Error.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"

// A TrueType program found for a composite font that embeds none knows Unicode, not the font's CIDs. The CIDs
// reach Unicode through the collection's Unicode CMaps read backwards (which code maps to this CID?) and through
// the collection's CID-to-Unicode file; vertical CMaps give the CIDs of vertical forms, which the program holds
// as GSUB substitutes of the horizontal glyphs.

namespace {

// The CIDs a table covers; higher CIDs get no glyph from a substitute program.
constexpr unsigned int cidCount = 65536;
// Codes of the horizontal CMaps kept per CID: a CID that two codes reach is tried under both.
constexpr unsigned int horizontalSlots = 2;

struct CollectionTables
{
    const char *collection;
    const char *scriptTag;
    const char *languageTag;
    const char *unicodeCMap;
    std::array<const char *, 4> cMaps;
};

// The UTF-32 CMaps before the UCS-2 ones: their codes take the first slots of a CID, and they reach beyond the
// Basic Multilingual Plane.
constexpr CollectionTables collectionTables[] = {
    {"Adobe-CNS1",
     "hani",
     "CHN ",
     "Adobe-CNS1-UCS2",
     {"UniCNS-UTF32-V", "UniCNS-UCS2-V", "UniCNS-UTF32-H", "UniCNS-UCS2-H"}},
    {"Adobe-GB1", "hani", "CHN ", "Adobe-GB1-UCS2", {"UniGB-UTF32-V", "UniGB-UCS2-V", "UniGB-UTF32-H", "UniGB-UCS2-H"}},
    {"Adobe-Japan1",
     "kana",
     "JAN ",
     "Adobe-Japan1-UCS2",
     {"UniJIS-UTF32-V", "UniJIS-UCS2-V", "UniJIS-UTF32-H", "UniJIS-UCS2-H"}},
    {"Adobe-Japan2",
     "kana",
     "JAN ",
     "Adobe-Japan2-UCS2",
     {"UniHojo-UTF32-V", "UniHojo-UCS2-V", "UniHojo-UTF32-H", "UniHojo-UCS2-H"}},
    {"Adobe-Korea1",
     "hang",
     "KOR ",
     "Adobe-Korea1-UCS2",
     {"UniKS-UTF32-V", "UniKS-UCS2-V", "UniKS-UTF32-H", "UniKS-UCS2-H"}},
};

const CollectionTables *findCollectionTables(const std::string &collection)
{
    for (const CollectionTables &tables : collectionTables) {
        if (collection == tables.collection) {
            return &tables;
        }
    }
    return nullptr;
}

// (3, 10) covers all of Unicode and wins at once; else the last (3, 1), else the first of platform 0.
int findUnicodeCmap(const FoFiTrueType &ff)
{
    int bmp = -1;
    int platform0 = -1;
    for (int i = 0; i < ff.getNumCmaps(); ++i) {
        const int platform = ff.getCmapPlatform(i);
        const int encoding = ff.getCmapEncoding(i);
        if (platform == 3 && encoding == 10) {
            return i;
        }
        if (platform == 3 && encoding == 1) {
            bmp = i;
        } else if (platform == 0 && platform0 < 0) {
            platform0 = i;
        }
    }
    return bmp >= 0 ? bmp : platform0;
}

// The Unicode values to try for each CID, 0 where there is none. The vertical and collection tables stay
// empty for a collection without Unicode CMaps.
struct UnicodeCandidates
{
    std::vector<CharCode> horizontal = std::vector<CharCode>(cidCount * horizontalSlots, 0);
    std::vector<CharCode> vertical;
    std::vector<Unicode> collection;
};

void readCollectionValues(const CollectionTables &tables, UnicodeCandidates &candidates)
{
    candidates.collection.assign(cidCount, 0);
    const std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapFile(tables.unicodeCMap, 16);
    if (!ctu) {
        return;
    }
    for (CharCode cid = 0; cid < cidCount; ++cid) {
        const Unicode *u = nullptr;
        Unicode scratch = 0;
        // A CID that stands for several characters has no single glyph to look up.
        if (ctu->mapToUnicode(cid, &u, &scratch) == 1) {
            candidates.collection[cid] = u[0];
        }
    }
}

void readReverseCMaps(const CollectionTables &tables, const std::string &collection, UnicodeCandidates &candidates)
{
    candidates.vertical.assign(cidCount, 0);
    if (!globalParams) {
        return;
    }
    for (const char *name : tables.cMaps) {
        const std::shared_ptr<CMap> cMap = globalParams->getCMap(collection, name);
        if (!cMap) {
            continue;
        }
        if (cMap->getWMode() == GfxFont::Vertical) {
            cMap->fillReverseMap(candidates.vertical.data(), cidCount, 1);
        } else {
            cMap->fillReverseMap(candidates.horizontal.data(), cidCount, horizontalSlots);
        }
    }
}

// A collection without Unicode CMaps: the font's own Unicode map is all there is.
void readFontUnicodeMap(const CharCodeToUnicode &ctu, UnicodeCandidates &candidates)
{
    for (CharCode cid = 0; cid < cidCount; ++cid) {
        const Unicode *u = nullptr;
        Unicode scratch = 0;
        if (ctu.mapToUnicode(cid, &u, &scratch) > 0) {
            candidates.horizontal[cid * horizontalSlots] = u[0];
        }
    }
}

// The space characters that a program without their glyphs can show as a plain space.
bool isSpaceLike(Unicode u)
{
    return u == 0x00a0 || (u >= 0x2000 && u <= 0x200b) || u == 0x2060 || u == 0x3000 || u == 0xfeff;
}

class GlyphLookup
{
public:
    GlyphLookup(const FoFiTrueType &ffA, int cmapA, GfxFont::WritingMode wModeA, const UnicodeCandidates &candidatesA)
        : ff(ffA), cmap(cmapA), wMode(wModeA), candidates(candidatesA)
    {
    }

    int glyphOf(CharCode cid) const
    {
        const CharCode first = candidates.horizontal[cid * horizontalSlots];
        int gid = fromHorizontal(cid);
        if (gid == 0) {
            gid = fromVertical(cid);
        }
        if (gid == 0 && !candidates.collection.empty() && candidates.collection[cid] != 0) {
            gid = plain(candidates.collection[cid]);
        }
        if (gid == 0 && isSpaceLike(first)) {
            gid = GfxCIDFont::mapCodeToGID(&ff, cmap, 0x20, wMode);
        }
        return gid & 0xffff;
    }

private:
    int plain(Unicode u) const { return ff.mapCodeToGID(cmap, u); }
    int vertical(Unicode u) const { return GfxCIDFont::mapCodeToGID(&ff, cmap, u, GfxFont::Vertical); }

    int fromHorizontal(CharCode cid) const
    {
        const CharCode *slots = &candidates.horizontal[cid * horizontalSlots];
        if (slots[0] == 0) {
            return 0;
        }
        const int gid = plain(slots[0]);
        return gid != 0 || slots[1] == 0 ? gid : plain(slots[1]);
    }

    // A CID that a vertical CMap reaches is a vertical form: the program's substitute for its character.
    int fromVertical(CharCode cid) const
    {
        if (candidates.vertical.empty() || candidates.vertical[cid] == 0) {
            return 0;
        }
        int gid = vertical(candidates.vertical[cid]);
        if (gid == 0 && !candidates.collection.empty() && candidates.collection[cid] != 0) {
            gid = vertical(candidates.collection[cid]);
        }
        return gid;
    }

    const FoFiTrueType &ff;
    const int cmap;
    const GfxFont::WritingMode wMode;
    const UnicodeCandidates &candidates;
};

} // namespace

std::vector<int> GfxCIDFont::getCodeToGIDMap(FoFiTrueType &ff) const
{
    if (!ctu || !cMap || cMap->getCollection().empty()) {
        return {};
    }
    const std::string &collection = cMap->getCollection();
    if (hasEmbeddedFont()) {
        return collection == "Adobe-Identity" ? std::vector<int>{} : cidToGID;
    }
    const int cmap = findUnicodeCmap(ff);
    if (cmap < 0) {
        return {};
    }

    UnicodeCandidates candidates;
    if (const CollectionTables *tables = findCollectionTables(collection)) {
        readCollectionValues(*tables, candidates);
        readReverseCMaps(*tables, collection, candidates);
        ff.setupGSUB(tables->scriptTag, tables->languageTag);
    } else {
        if (collection == "Adobe-Identity") {
            error(errSyntaxError, -1, "non-embedded font using identity encoding: {0:s}",
                  name ? name->c_str() : "(null)");
        } else {
            error(errSyntaxError, -1, "Unknown character collection {0:t}", &collection);
        }
        readFontUnicodeMap(*ctu, candidates);
    }

    const GlyphLookup lookup(ff, cmap, getWMode(), candidates);
    std::vector<int> map(cidCount);
    for (CharCode cid = 0; cid < cidCount; ++cid) {
        map[cid] = lookup.glyphOf(cid);
    }
    return map;
}
