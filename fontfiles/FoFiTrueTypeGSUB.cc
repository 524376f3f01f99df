#include "fontfiles/FoFiTrueType.h"

#include <algorithm>
#include <unordered_set>

// Vertical forms through the single substitutions of the GSUB 'vrt2' or 'vert' feature. Reads outside the data
// give 0 and the walks go on with the zeros; no message is reported.
//
// The feature's lookups are walked once, when the feature is selected, for every glyph at once, instead of once
// per glyph asked for: the font layer asks for every CID of a vertical font. The answers are those of a walk per
// glyph: the first lookup, then the first subtable, whose coverage holds the glyph and gives a substitute other
// than 0.

namespace {

constexpr unsigned int vrt2Tag = 0x76727432; // 'vrt2'
constexpr unsigned int vertTag = 0x76657274; // 'vert'

// Coverage tables hold 16-bit glyph numbers, so no other glyph has a substitute.
constexpr size_t coveredGlyphs = 0x10000;

// Steps of the walk (lookups, subtables, coverage entries and glyphs of coverage ranges) allowed for one feature.
// The vertical features of real CJK fonts take a few thousand; the bound keeps a hostile table (which can ask for
// 65535 lookups of 65535 subtables over coverages of 65535 glyphs) from holding the font layer for minutes.
constexpr long workBudget = 1L << 18;

} // namespace

// The answer of each glyph so far, in lookup order (the first non-zero answer wins), and what the walk has done.
struct FoFiTrueType::VerticalSubstitutes
{
    std::vector<unsigned int> substitute = std::vector<unsigned int>(coveredGlyphs);
    // Which subtable last saw each glyph in its coverage: only the first coverage index of a glyph counts.
    std::vector<unsigned int> seenIn = std::vector<unsigned int>(coveredGlyphs);
    unsigned int subTableNumber = 0;
    // A lookup or subtable met a second time answers as it did the first time, so it is walked once. Lookups are
    // known by their 16-bit index, which a feature may repeat thousands of times.
    std::vector<bool> lookups = std::vector<bool>(0x10000);
    std::unordered_set<int> subTables;
    long work = workBudget;

    bool spend() { return --work >= 0; }
    bool exhausted() const { return work < 0; }
};

unsigned int FoFiTrueType::charToTag(std::string_view name)
{
    unsigned int tag = 0;
    for (size_t i = 0; i < 4; ++i) {
        tag = (tag << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0x20);
    }
    return tag;
}

int FoFiTrueType::setupGSUB(std::string_view scriptName, std::string_view languageName)
{
    const int index = seekTable("GSUB");
    if (index < 0) {
        return 0;
    }
    bool ok = true;
    const int gsub = tableDirectory[index].offset;
    const int scriptList = position(gsub + static_cast<long long>(getU16BE(position(gsub + 4LL), &ok)));
    const int featureList = position(gsub + static_cast<long long>(getU16BE(position(gsub + 6LL), &ok)));
    lookupListOffset = position(gsub + static_cast<long long>(getU16BE(position(gsub + 8LL), &ok)));

    const int langSys = findLangSys(scriptList, charToTag(scriptName), charToTag(languageName));
    if (langSys != 0) {
        const int feature = findVerticalFeature(langSys, featureList);
        if (feature != 0) {
            verticalFeatureOffset = position(featureList + static_cast<long long>(feature));
        }
    }
    collectVerticalSubstitutes();
    return 0;
}

// The LangSys of the script for the language, else the script's default; 0 when there is none.
int FoFiTrueType::findLangSys(int scriptList, unsigned int scriptTag, unsigned int langTag) const
{
    bool ok = true;
    const int scriptCount = getU16BE(scriptList, &ok);
    int script = -1;
    bool found = false;
    for (int i = 0; i < scriptCount && !found; ++i) {
        const long long record = scriptList + 2LL + 6LL * i;
        if (getU32BE(position(record), &ok) == scriptTag) {
            script = position(scriptList + static_cast<long long>(getU16BE(position(record + 4), &ok)));
            found = true;
        }
    }
    if (!found) {
        return 0;
    }
    const int langSysCount = getU16BE(position(script + 2LL), &ok);
    int langSysOffset = 0;
    for (int k = 0; k < langSysCount && langSysOffset == 0; ++k) {
        const long long record = script + 4LL + 6LL * k;
        if (getU32BE(position(record), &ok) == langTag) {
            langSysOffset = getU16BE(position(record + 4), &ok);
        }
    }
    if (langSysOffset == 0) {
        langSysOffset = getU16BE(script, &ok);
    }
    return langSysOffset == 0 ? 0 : position(script + static_cast<long long>(langSysOffset));
}

// The offset in the feature list of the LangSys's 'vrt2' feature, else of its 'vert' feature (the required one
// first, else the first listed); 0 when it has neither.
int FoFiTrueType::findVerticalFeature(int langSys, int featureList) const
{
    bool ok = true;
    auto recordTag = [&](int n) { return getU32BE(position(featureList + 2LL + 6LL * n), &ok); };
    auto recordOffset = [&](int n) { return getU16BE(position(featureList + 6LL + 6LL * n), &ok); };
    int candidate = 0;
    const int required = getU16BE(position(langSys + 2LL), &ok);
    if (required != 0xffff) {
        const unsigned int tag = recordTag(required);
        if (tag == vrt2Tag) {
            return recordOffset(required);
        }
        if (tag == vertTag) {
            candidate = recordOffset(required);
        }
    }
    const int featureCount = getU16BE(position(langSys + 4LL), &ok);
    for (int k = 0; k < featureCount; ++k) {
        const int n = getU16BE(position(langSys + 6LL + 2LL * k), &ok);
        const unsigned int tag = recordTag(n);
        if (tag == vrt2Tag) {
            return recordOffset(n);
        }
        if (tag == vertTag && candidate == 0) {
            candidate = recordOffset(n);
        }
    }
    return candidate;
}

void FoFiTrueType::collectVerticalSubstitutes()
{
    verticalSubstitutes.clear();
    if (verticalFeatureOffset == 0) {
        return;
    }
    VerticalSubstitutes subs;
    bool ok = true;
    const int lookupCount = getU16BE(position(verticalFeatureOffset + 2LL), &ok);
    for (int i = 0; i < lookupCount && subs.spend(); ++i) {
        scanLookupList(getU16BE(position(verticalFeatureOffset + 4LL + 2LL * i), &ok), &subs);
    }
    for (unsigned int gid = 0; gid < coveredGlyphs; ++gid) {
        if (subs.substitute[gid] != 0) {
            verticalSubstitutes.emplace_back(gid, subs.substitute[gid]);
        }
    }
}

void FoFiTrueType::scanLookupList(unsigned int lookupIndex, VerticalSubstitutes *subs) const
{
    if (lookupListOffset == 0 || lookupIndex >= subs->lookups.size() || subs->lookups[lookupIndex]) {
        return;
    }
    subs->lookups[lookupIndex] = true;
    bool ok = true;
    const int lookup = position(
        lookupListOffset + static_cast<long long>(getU16BE(position(lookupListOffset + 2LL + 2LL * lookupIndex), &ok)));
    const int subTableCount = getU16BE(position(lookup + 4LL), &ok);
    for (int j = 0; j < subTableCount && subs->spend(); ++j) {
        const int offset = getU16BE(position(lookup + 6LL + 2LL * j), &ok);
        scanLookupSubTable(position(lookup + static_cast<long long>(offset)), subs);
    }
}

// Format 1 adds a delta to the glyph (not reduced modulo 65536); format 2 lists one substitute per coverage index.
// A substitute of 0 is no substitute, and a later subtable or lookup may still give one.
void FoFiTrueType::scanLookupSubTable(int subTableOffset, VerticalSubstitutes *subs) const
{
    if (!subs->subTables.insert(subTableOffset).second) {
        return;
    }
    bool ok = true;
    const int format = getU16BE(subTableOffset, &ok);
    if (format != 1 && format != 2) {
        return;
    }
    const int coverage =
        position(subTableOffset + static_cast<long long>(getU16BE(position(subTableOffset + 2LL), &ok)));
    const int deltaOrCount = getS16BE(position(subTableOffset + 4LL), &ok);
    ++subs->subTableNumber;
    checkGIDInCoverage(coverage, subs, [&](unsigned int gid, int coverageIndex) {
        unsigned int substitute = 0;
        if (format == 1) {
            substitute = gid + static_cast<unsigned int>(deltaOrCount);
        } else if (deltaOrCount > coverageIndex) {
            substitute = getU16BE(position(subTableOffset + 6LL + 2LL * coverageIndex), &ok);
        }
        if (substitute != 0 && subs->substitute[gid] == 0) {
            subs->substitute[gid] = substitute;
        }
    });
}

// Calls visit(gid, coverage index) for each glyph of the coverage table with the index its first entry gives.
template <typename Visit>
void FoFiTrueType::checkGIDInCoverage(int coverageOffset, VerticalSubstitutes *subs, Visit visit) const
{
    bool ok = true;
    auto firstSight = [subs](unsigned int gid) {
        if (subs->seenIn[gid] == subs->subTableNumber) {
            return false;
        }
        subs->seenIn[gid] = subs->subTableNumber;
        return true;
    };
    const int format = getU16BE(coverageOffset, &ok);
    const int count = getU16BE(position(coverageOffset + 2LL), &ok);
    if (format == 1) {
        for (int i = 0; i < count && subs->spend(); ++i) {
            const unsigned int gid = getU16BE(position(coverageOffset + 4LL + 2LL * i), &ok);
            if (firstSight(gid)) {
                visit(gid, i);
            }
        }
    } else if (format == 2) {
        for (int r = 0; r < count && !subs->exhausted(); ++r) {
            const long long range = coverageOffset + 4LL + 6LL * r;
            const unsigned int start = getU16BE(position(range), &ok);
            const unsigned int end = getU16BE(position(range + 2), &ok);
            const int startCoverageIndex = getU16BE(position(range + 4), &ok);
            for (unsigned int gid = start; gid <= end && subs->spend(); ++gid) {
                if (firstSight(gid)) {
                    visit(gid, static_cast<int>(gid - start) + startCoverageIndex);
                }
            }
        }
    }
}

unsigned int FoFiTrueType::doMapToVertGID(unsigned int gid) const
{
    const auto it = std::lower_bound(verticalSubstitutes.begin(), verticalSubstitutes.end(), gid,
                                     [](const auto &entry, unsigned int g) { return entry.first < g; });
    return it != verticalSubstitutes.end() && it->first == gid ? it->second : 0;
}

unsigned int FoFiTrueType::mapToVertGID(unsigned int gid) const
{
    if (verticalFeatureOffset == 0) {
        return gid;
    }
    const unsigned int substitute = doMapToVertGID(gid);
    return substitute != 0 ? substitute : gid;
}
