/*
 * Turns a Type 0 font dictionary and its first descendant into lookup tables, then answers
 * per-character questions from them. The constructor settles the character collection first,
 * because both the Unicode map and the CMap are chosen by it, then reads the glyph map, widths and
 * vertical metrics, and sets ok last. Width and vertical exceptions go into lists that are sorted
 * and then indexed, and lookups depend on that order. At run time getNextChar takes string bytes
 * through the CMap to a CID, and from there to metrics and Unicode. Metrics are stored as
 * thousandths scaled to a unit of 1.
 */
#include "fonts/GfxCIDFont.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "base/Error.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

namespace {

// CIDs run to 65535 and glyph indices are 16 bits, so a longer CIDToGIDMap holds nothing a glyph lookup can
// reach. Reading stops there: a small compressed stream could otherwise decode into gigabytes of table.
constexpr size_t maxCIDToGIDEntries = 65536;

// The collections whose Unicode maps come with the language packs: without one the text of such a font cannot
// be had at all, so the font is refused rather than shown as garbage.
bool needsLanguagePack(const std::string &collection)
{
    // Compared whole and case-sensitively; a collection outside this list may lack a Unicode map
    // and the font still loads.
    static constexpr const char *collections[] = {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Japan2",
                                                  "Adobe-Korea1"};
    return std::any_of(std::begin(collections), std::end(collections), [&](const char *c) { return collection == c; });
}

// ExceptionIndex::find returns the last entry whose first CID is not above the one sought, so
// among equal starts the entry placed last here is the one lookups see.
template <typename Exception> void sortByFirstCID(std::vector<Exception> &list)
{
    // Stable, so that of two entries starting at one CID the later in the file wins, whatever the sort does.
    std::stable_sort(list.begin(), list.end(),
                     [](const Exception &a, const Exception &b) { return a.first < b.first; });
}

void reportBadWidths()
{
    error(errSyntaxError, -1, "Bad widths array in Type 0 font");
}

void reportBadVerticalWidths()
{
    error(errSyntaxError, -1, "Bad widths (W2) array in Type 0 font");
}

} // namespace

// Needs a list already sorted by first CID. With first CIDs 5, 40, 40 and 100 and blocks of 32,
// blockStart begins 0, 1, 3, 3, 4. A search for CID 50 then looks at entries 1 and 2 and settles
// on 2; one for CID 70 finds block 2 empty and takes the entry before it, again 2.
template <typename Exception> void GfxCIDFont::ExceptionIndex::build(const std::vector<Exception> &list)
{
    firsts.clear();
    firsts.reserve(list.size());
    for (const Exception &e : list) {
        firsts.push_back(e.first);
    }
    // One entry more than there are blocks, since find reads the start of the following block as
    // the end of its own, even for the last block.
    blockStart.assign(numBlocks + 1, 0);
    size_t i = 0;
    for (size_t block = 0; block < blockStart.size(); ++block) {
        // The position carries over from block to block, so the whole list is walked once. First
        // CIDs of 65536 and above stay uncounted here; find searches the full list for such CIDs.
        while (i < firsts.size() && firsts[i] < block * blockSize) {
            ++i;
        }
        blockStart[block] = static_cast<std::uint32_t>(i);
    }
}

// An early return leaves before ok is set and keeps the members' initial values for whatever was
// not read yet. Up to the CMap step that includes a null cMap, which the query methods test for.
GfxCIDFont::GfxCIDFont(std::string_view tagA, Ref idA, std::optional<std::string> &&nameA, GfxFontType typeA,
                       Ref embFontIDA, const Dict *fontDict)
    : GfxFont(tagA, idA, std::move(nameA), typeA, embFontIDA)
{
    // Assigned ahead of the readFontDescriptor call, so that nothing it stores is overwritten by
    // these values.
    ascent = 0.95;
    descent = -0.35;
    fontBBox = {0, 0, 0, 0};

    const Object descendants = fontDict->lookup("DescendantFonts");
    if (!descendants.isArray() || descendants.arrayGetLength() == 0) {
        error(errSyntaxError, -1, "Missing or empty DescendantFonts entry in Type 0 font");
        return;
    }
    const Object descendantObj = descendants.getArrayItem(0);
    if (!descendantObj.isDictObject()) {
        error(errSyntaxError, -1, "Bad descendant font in Type 0 font");
        return;
    }
    const Dict *descendant = descendantObj.getDictPtr();
    readFontDescriptor(descendant);

    // The name is passed on to the Unicode map and to the CMap, so it has to be known before
    // either.
    const std::string collection = readCollection(descendant);
    if (!readUnicodeMap(fontDict, collection)) {
        return;
    }

    const Object encoding = fontDict->lookup("Encoding");
    if (encoding.isNullObject() || encoding.isNone()) {
        error(errSyntaxError, -1, "Missing Encoding entry in Type 0 font");
        return;
    }
    cMap = CMap::createForCollection(collection, encoding);
    if (!cMap) {
        return;
    }
    encodingName = cMap->getCMapName() ? *cMap->getCMapName() : "Custom";

    readCIDToGIDMap(descendant);
    readWidths(descendant);
    readVerticalMetrics(descendant);
    ok = true;
}

GfxCIDFont::~GfxCIDFont() = default;

// Joins registry and ordering with a hyphen: "Adobe" and "Japan1" give "Adobe-Japan1", the form
// that the comparisons elsewhere expect. Damaged or absent information falls back to
// Adobe-Identity, for which readUnicodeMap supplies an identity map unless the font has a
// ToUnicode CMap.
std::string GfxCIDFont::readCollection(const Dict *descendant)
{
    const Object info = descendant->lookup("CIDSystemInfo");
    if (info.isDictObject()) {
        const Object registry = info.dictLookupFetched("Registry");
        const Object ordering = info.dictLookupFetched("Ordering");
        if (registry.isString() && ordering.isString()) {
            return *registry.getString() + "-" + *ordering.getString();
        }
        error(errSyntaxError, -1, "Invalid CIDSystemInfo dictionary in Type 0 descendant font");
    } else {
        error(errSyntaxError, -1, "Missing CIDSystemInfo dictionary in Type 0 descendant font");
    }
    error(errSyntaxError, -1, "Assuming Adobe-Identity for character collection");
    return "Adobe-Identity";
}

// Tries the font's own ToUnicode CMap, then identity, then the configured map of the collection.
// False means that the font must be refused. An unknown collection is reported but accepted with a
// null ctu, and getNextChar then gives no Unicode values.
bool GfxCIDFont::readUnicodeMap(const Dict *fontDict, const std::string &collection)
{
    if (std::unique_ptr<CharCodeToUnicode> toUnicode = readToUnicodeCMap(fontDict, 16, nullptr)) {
        ctu = std::move(toUnicode);
        unicodeByCode = true;
        return true;
    }
    if (collection == "Adobe-Identity" || collection == "Adobe-UCS") {
        ctu = CharCodeToUnicode::createIdentityMap();
        return true;
    }
    // Without globalParams ctu stays null, so a collection that needs a language pack is refused
    // just as if its pack were absent.
    if (globalParams) {
        ctu = globalParams->getCIDToUnicode(collection);
    }
    if (ctu) {
        return true;
    }
    if (needsLanguagePack(collection)) {
        error(errSyntaxError, -1, "Missing language pack for '{0:t}' mapping", &collection);
        return false;
    }
    error(errSyntaxError, -1, "Unknown character collection '{0:t}'", &collection);
    return true;
}

// The stream is a row of big-endian 16-bit glyph indices, with the CID as position: bytes 0x01
// 0x2c at offsets 6 and 7 make CID 3 show glyph 300. An odd last byte is dropped. Identity leaves
// the table empty.
void GfxCIDFont::readCIDToGIDMap(const Dict *descendant)
{
    const Object obj = descendant->lookup("CIDToGIDMap");
    if (obj.isNameEqual("Identity") || obj.isNullObject() || obj.isNone()) {
        return;
    }
    if (!obj.isStream() || !obj.getStream()->rewind()) {
        error(errSyntaxError, -1, "Invalid CIDToGIDMap entry in CID font");
        return;
    }
    Stream *str = obj.getStream();
    unsigned char buf[4096];
    // A high byte read at the end of one buffer waits for its low byte in the next.
    int pendingHigh = -1;
    for (;;) {
        const int n = str->fetchChars(static_cast<int>(sizeof buf), buf);
        for (int i = 0; i < n; ++i) {
            if (pendingHigh < 0) {
                pendingHigh = buf[i];
                continue;
            }
            // Tested when a pair is complete, so a stream of exactly 65536 entries passes without
            // a message and the first surplus pair ends the reading.
            if (cidToGID.size() == maxCIDToGIDEntries) {
                error(errSyntaxError, -1, "CIDToGIDMap stream longer than 65536 entries; the rest is ignored");
                str->close();
                return;
            }
            cidToGID.push_back((pendingHigh << 8) | buf[i]);
            pendingHigh = -1;
        }
        // A read that does not fill the buffer is taken as the end of the stream.
        if (n < static_cast<int>(sizeof buf)) {
            break;
        }
    }
    str->close();
}

// W mixes two forms: a CID with an array of consecutive widths, and a first CID, last CID and
// shared width. [1 [500 600] 10 20 750] gives 0.5 for CID 1, 0.6 for CID 2 and 0.75 for CIDs 10 to
// 20. Without W the index stays empty and widthOf answers with defaultWidth.
void GfxCIDFont::readWidths(const Dict *descendant)
{
    if (const Object dw = descendant->lookup("DW"); dw.isInt()) {
        defaultWidth = dw.getInt() * 0.001;
    }
    const Object w = descendant->lookup("W");
    if (!w.isArray()) {
        return;
    }
    const Array *a = w.getArray();
    const int length = a->getLength();
    int i = 0;
    // Both forms need at least two elements, so a single one left at the end is ignored.
    while (i + 1 < length) {
        const Object first = a->get(i);
        const Object second = a->get(i + 1);
        if (first.isInt() && second.isInt()) {
            if (i + 2 < length) {
                if (const Object width = a->get(i + 2); width.isNum()) {
                    widthExceptions.push_back({static_cast<CID>(first.getInt()), static_cast<CID>(second.getInt()),
                                               width.getNumber() * 0.001});
                } else {
                    reportBadWidths();
                }
                i += 3;
            } else {
                reportBadWidths();
                i += 1;
            }
        } else if (first.isInt() && second.isArray()) {
            const Array *widths = second.getArray();
            const int n = widths->getLength();
            // Counted as an int and converted for each entry; the test below keeps the increments
            // from overflowing, and a run that fails it is skipped without a message.
            int c = first.getInt();
            // The CIDs of the run must all fit; a run that would pass the largest CID is damaged data.
            if (c < INT_MAX - n) {
                for (int j = 0; j < n; ++j) {
                    if (const Object width = widths->get(j); width.isNum()) {
                        widthExceptions.push_back(
                            {static_cast<CID>(c), static_cast<CID>(c), width.getNumber() * 0.001});
                        ++c;
                    } else {
                        reportBadWidths();
                    }
                }
            }
            i += 2;
        } else {
            // Neither form starts here, so one element is skipped and the next position is tried,
            // which lets the reading pick up again after damage.
            reportBadWidths();
            i += 1;
        }
    }
    // The index holds positions in the sorted list, so sorting comes first, and a later change to
    // the list would call for a new build.
    sortByFirstCID(widthExceptions);
    widthIndex.build(widthExceptions);
}

// DW2 gives the origin before the advance, whereas W2 entries start with the advance. [880 -1000]
// becomes an origin of 0.88 and a height of -1.0. The two numbers are checked separately, so a bad
// one leaves just its own default in place.
void GfxCIDFont::readVerticalMetrics(const Dict *descendant)
{
    if (const Object dw2 = descendant->lookup("DW2"); dw2.isArray() && dw2.arrayGetLength() == 2) {
        if (const Object vy = dw2.getArrayItem(0); vy.isNum()) {
            defaultVertOriginY = vy.getNumber() * 0.001;
        }
        if (const Object height = dw2.getArrayItem(1); height.isNum()) {
            defaultHeight = height.getNumber() * 0.001;
        }
    }
    if (const Object w2 = descendant->lookup("W2"); w2.isArray()) {
        readVerticalExceptions(w2);
        sortByFirstCID(verticalExceptions);
        verticalIndex.build(verticalExceptions);
    }
}

void GfxCIDFont::readVerticalExceptions(const Object &w2)
{
    const Array *a = w2.getArray();
    const int length = a->getLength();
    int i = 0;
    while (i + 1 < length) {
        const Object first = a->get(i);
        const Object second = a->get(i + 1);
        if (first.isInt() && second.isInt()) {
            const bool complete = i + 4 < length;
            if (complete) {
                const Object h = a->get(i + 2), vx = a->get(i + 3), vy = a->get(i + 4);
                if (h.isNum() && vx.isNum() && vy.isNum()) {
                    verticalExceptions.push_back({static_cast<CID>(first.getInt()), static_cast<CID>(second.getInt()),
                                                  h.getNumber() * 0.001, vx.getNumber() * 0.001,
                                                  vy.getNumber() * 0.001});
                } else {
                    reportBadVerticalWidths();
                }
            } else {
                reportBadVerticalWidths();
            }
            // A range cut short by the end of the array moves on by one element, so its remainder
            // is examined again as possible entries.
            i += complete ? 5 : 1;
        } else if (first.isInt() && second.isArray()) {
            const Array *metrics = second.getArray();
            const int n = metrics->getLength();
            int c = first.getInt();
            for (int j = 0; j < n; j += 3) {
                const Object h = metrics->get(j), vx = metrics->get(j + 1), vy = metrics->get(j + 2);
                if (!h.isNum() || !vx.isNum() || !vy.isNum()) {
                    reportBadVerticalWidths();
                    continue;
                }
                verticalExceptions.push_back({static_cast<CID>(c), static_cast<CID>(c), h.getNumber() * 0.001,
                                              vx.getNumber() * 0.001, vy.getNumber() * 0.001});
                // Checked after the entry is stored: the largest CID keeps its metrics, and the
                // increment below cannot overflow.
                if (c == INT_MAX) {
                    error(errSyntaxError, -1, "Reached limit for CID in W2 array in Type 0 font");
                    break;
                }
                ++c;
            }
            i += 2;
        } else {
            reportBadVerticalWidths();
            i += 1;
        }
    }
}

GfxFont::WritingMode GfxCIDFont::getWMode() const
{
    return cMap && cMap->getWMode() == 1 ? Vertical : Horizontal;
}

// The pointer leads into the CMap, so it must not outlive this font's hold on it.
const std::string *GfxCIDFont::getCollection() const
{
    return cMap ? &cMap->getCollection() : nullptr;
}

double GfxCIDFont::getWidth(CharCode cid) const
{
    return widthOf(cid);
}

double GfxCIDFont::getWidth(const char *s, int len) const
{
    if (!cMap) {
        return 0;
    }
    CharCode code = 0;
    int n = 0;
    return widthOf(cMap->lookupCid(s, len, &code, &n));
}

// Returns the number of bytes the code took, by which a caller advances through the string.
int GfxCIDFont::getNextChar(const char *s, int len, CharCode *code, const Unicode **u, int *uLen, double *dx,
                            double *dy, double *ox, double *oy) const
{
    if (!cMap) {
        *code = 0;
        *uLen = 0;
        *dx = *dy = *ox = *oy = 0;
        // One byte counts as consumed, so a caller's loop still moves forward. *u is left
        // untouched, and the zero *uLen says that there is nothing to read through it.
        return 1;
    }
    CharCode c = 0;
    int n = 0;
    // Both results are needed: c, the code as read, is the key of a ToUnicode map, while
    // collection maps and all metrics go by the CID.
    const CID cid = cMap->lookupCid(s, len, &c, &n);
    *code = cid;
    // CharCode and Unicode are one type, so the caller's code can hold the value of an identity map.
    static_assert(std::is_same_v<CharCode, Unicode>);
    *uLen = ctu ? ctu->mapToUnicode(unicodeByCode ? c : cid, u, code) : 0;
    if (cMap->getWMode() == 0) {
        *dx = widthOf(cid);
        *dy = *ox = *oy = 0;
        return n;
    }
    *dx = 0;
    // find gives the nearest entry starting at or below the CID, which need not reach it: with
    // ranges 10 to 20 and 40 to 50, CID 30 finds the first, fails the test against 20 and takes
    // the defaults. Those put the origin at half the horizontal width, so a glyph 1.0 wide is
    // centred at 0.5.
    if (const long i = verticalIndex.find(cid); i >= 0 && cid <= verticalExceptions[static_cast<size_t>(i)].last) {
        const VerticalException &v = verticalExceptions[static_cast<size_t>(i)];
        *dy = v.height;
        *ox = v.vx;
        *oy = v.vy;
    } else {
        *dy = defaultHeight;
        *ox = widthOf(cid) / 2;
        *oy = defaultVertOriginY;
    }
    return n;
}

// A zero from mapToVertGID means that there is no vertical variant, and the horizontal glyph is
// kept. getCodeToGIDMap calls setupGSUB for a listed collection before its lookups come here.
int GfxCIDFont::mapCodeToGID(const FoFiTrueType *ff, int cmapi, Unicode unicode, WritingMode wmode)
{
    unsigned int gid = static_cast<unsigned int>(ff->mapCodeToGID(cmapi, unicode));
    if (wmode == Vertical) {
        if (const unsigned int vertical = ff->mapToVertGID(gid)) {
            gid = vertical;
        }
    }
    return static_cast<int>(gid & 0xffff);
}
