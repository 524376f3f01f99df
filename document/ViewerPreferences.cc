/*
 * Decodes a viewer preferences dictionary once, in the constructor, into plain fields that the
 * getters then return. Small helpers read flags, names and page ranges, and each checks the type
 * of its entry, so a missing or malformed one yields a default without an error being reported.
 * The entries are independent of each other: a bad one does not affect the rest.
 */
#include "document/ViewerPreferences.h"

#include <string_view>

#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

bool boolEntry(const Dict &dict, std::string_view key)
{
    // A missing entry and one of another type both read as false, which is also the default of
    // every flag.
    Object obj = dict.lookup(key);
    return obj.isBool() && obj.getBool();
}

// The index of the entry's name in `names`, or `fallback` when it is no name or none of them.
template <typename Enum, size_t N>
Enum nameEntry(const Dict &dict, std::string_view key, const char *const (&names)[N], Enum fallback)
{
    Object obj = dict.lookup(key);
    if (obj.isName()) {
        for (size_t i = 0; i < N; ++i) {
            if (obj.isNameEqual(names[i])) {
                // The position in `names` becomes the enum value, so each table in the constructor
                // must list its names in the order of its enum: "R2L" at index 1 gives
                // directionR2L.
                return static_cast<Enum>(i);
            }
        }
    }
    return fallback;
}

// Every pair of the array, or none when one pair is not an increasing range of pages from 1.
std::vector<std::pair<int, int>> readPageRanges(const Object &ranges)
{
    std::vector<std::pair<int, int>> result;
    if (!ranges.isArray()) {
        return result;
    }
    const Array *array = ranges.getArray();
    // Clears the lowest bit, so that a last item without a partner is ignored: 5 items are read as
    // 2 pairs.
    const int length = array->getLength() & ~1;
    for (int i = 0; i < length; i += 2) {
        Object first = array->get(i);
        Object last = array->get(i + 1);
        if (!first.isInt() || !last.isInt() || first.getInt() < 1 || last.getInt() <= first.getInt()) {
            // Also discards the pairs already collected: [1 4 9 2] gives no ranges at all, not
            // just 1 to 4.
            return {};
        }
        result.emplace_back(first.getInt(), last.getInt());
    }
    return result;
}

} // namespace

ViewerPreferences::ViewerPreferences(const Dict &prefDict)
{
    hideToolbar = boolEntry(prefDict, "HideToolbar");
    hideMenubar = boolEntry(prefDict, "HideMenubar");
    hideWindowUI = boolEntry(prefDict, "HideWindowUI");
    fitWindow = boolEntry(prefDict, "FitWindow");
    centerWindow = boolEntry(prefDict, "CenterWindow");
    displayDocTitle = boolEntry(prefDict, "DisplayDocTitle");
    static const char *const pageModes[] = {"UseNone", "UseOutlines", "UseThumbs", "UseOC"};
    nonFullScreenPageMode = nameEntry(prefDict, "NonFullScreenPageMode", pageModes, nfpmUseNone);
    static const char *const directions[] = {"L2R", "R2L"};
    direction = nameEntry(prefDict, "Direction", directions, directionL2R);
    static const char *const scalings[] = {"None", "AppDefault"};
    printScaling = nameEntry(prefDict, "PrintScaling", scalings, printScalingAppDefault);
    // Index 0 stands for no preference and matches no name of a valid entry.
    static const char *const duplexes[] = {"", "Simplex", "DuplexFlipShortEdge", "DuplexFlipLongEdge"};
    duplex = nameEntry(prefDict, "Duplex", duplexes, duplexNone);
    pickTrayByPDFSize = boolEntry(prefDict, "PickTrayByPDFSize");
    Object copies = prefDict.lookup("NumCopies");
    // Zero, negative counts and 1 all leave the default of one copy.
    if (copies.isInt() && copies.getInt() >= 2) {
        numCopies = copies.getInt();
    }
    printPageRange = readPageRanges(prefDict.lookup("PrintPageRange"));
}

ViewerPreferences::~ViewerPreferences() = default;
