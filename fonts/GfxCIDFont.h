#ifndef CORVANE_FONTS_GFXCIDFONT_H
#define CORVANE_FONTS_GFXCIDFONT_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/CMap.h"
#include "fonts/GfxFont.h"

class CharCodeToUnicode;
class FoFiTrueType;

// A Type 0 font with its descendant CIDFont: the CMap turns the bytes of a string into codes and CIDs, and the
// CID selects the advance (or the vertical metrics), the glyph and, without a ToUnicode CMap, the Unicode
// value through the character collection. Built completely by the constructor and then only read, from any
// thread; the CMap and the Unicode map are shared with the configuration's caches.
class GfxCIDFont : public GfxFont
{
public:
    // The advance of the CIDs first to last, from W.
    struct WidthException
    {
        CID first;
        CID last;
        double width;
    };
    // The vertical advance and origin of the CIDs first to last, from W2.
    struct VerticalException
    {
        CID first;
        CID last;
        double height;
        double vx;
        double vy;
    };

    // `fontDict` is the Type 0 dictionary; `typeA` is one of the composite types (7 to 11).
    GfxCIDFont(std::string_view tagA, Ref idA, std::optional<std::string> &&nameA, GfxFontType typeA, Ref embFontIDA,
               const Dict *fontDict);
    ~GfxCIDFont() override;

    bool isCIDFont() const override { return true; }
    const CharCodeToUnicode *getToUnicode() const override { return ctu.get(); }
    WritingMode getWMode() const override;
    // The code stored is the CID. With an identity Unicode map the value is the CID itself, and *u then points
    // at *code, which the caller holds.
    int getNextChar(const char *s, int len, CharCode *code, const Unicode **u, int *uLen, double *dx, double *dy,
                    double *ox, double *oy) const override;
    // The horizontal advance of a CID.
    double getWidth(CharCode cid) const override;
    // The advance of the CID of the code at the start of s; 0 without a CMap.
    double getWidth(const char *s, int len) const;

    // Registry "-" ordering of the CMap, or null without a CMap.
    const std::string *getCollection() const;
    const std::shared_ptr<CMap> &getCMap() const { return cMap; }
    // The glyph of a Unicode value in cmap subtable `cmapi`, replaced by its vertical variant in vertical
    // writing when the program has one; 16 bits.
    static int mapCodeToGID(const FoFiTrueType *ff, int cmapi, Unicode unicode, WritingMode wmode);
    // The glyph of every CID in a TrueType program drawn for this font: the CIDToGIDMap for the embedded
    // program (empty for Identity), else 65536 glyphs found through Unicode, for a program found for a font that
    // embeds none; empty when the font supplies no table. Selects the program's vertical GSUB feature.
    std::vector<int> getCodeToGIDMap(FoFiTrueType &ff) const;

    // From a CIDToGIDMap stream; empty for Identity or when there is none.
    const std::vector<int> &getCIDToGID() const { return cidToGID; }
    double getDefaultWidth() const { return defaultWidth; }
    double getDefaultHeight() const { return defaultHeight; }
    double getDefaultVertOriginY() const { return defaultVertOriginY; }
    // Sorted by first CID.
    const std::vector<WidthException> &getWidthExceptions() const { return widthExceptions; }
    const std::vector<VerticalException> &getVerticalExceptions() const { return verticalExceptions; }

private:
    // Finds, among exceptions sorted by first CID, the last one whose first CID is not above a CID: the search a
    // CJK font with a W array of thousands of entries makes for every character. The first CIDs are packed
    // apart from the rest, and the CIDs below 65536 are split into blocks whose exceptions are known, so that a
    // search touches a few neighbouring keys rather than a path through the whole array.
    class ExceptionIndex
    {
    public:
        template <typename Exception> void build(const std::vector<Exception> &list);
        // The index of that exception, or -1 when the CID lies below every first CID.
        long find(CID cid) const
        {
            size_t lo = 0;
            size_t hi = firsts.size();
            if (cid < numBlocks * blockSize && hi > 0) {
                lo = blockStart[cid / blockSize];
                hi = blockStart[cid / blockSize + 1];
            }
            if (lo == hi) {
                return static_cast<long>(lo) - 1;
            }
            // Without branches on the keys, which text makes unpredictable.
            const CID *base = firsts.data() + lo;
            for (size_t n = hi - lo; n > 1;) {
                const size_t half = n / 2;
                base = base[half] <= cid ? base + half : base;
                n -= half;
            }
            return static_cast<long>(base - firsts.data()) - (*base <= cid ? 0 : 1);
        }

    private:
        // Blocks of 32 CIDs below 65536: at most 32 keys to search, for an index of 8 KB.
        static constexpr CID blockSize = 32;
        static constexpr CID numBlocks = 2048;

        std::vector<CID> firsts;
        // blockStart[b]: the number of exceptions whose first CID lies below block b; numBlocks + 1 entries.
        std::vector<std::uint32_t> blockStart;
    };

    std::string readCollection(const Dict *descendant);
    bool readUnicodeMap(const Dict *fontDict, const std::string &collection);
    void readCIDToGIDMap(const Dict *descendant);
    void readWidths(const Dict *descendant);
    void readVerticalMetrics(const Dict *descendant);
    void readVerticalExceptions(const Object &w2);
    double widthOf(CID cid) const
    {
        const long i = widthIndex.find(cid);
        return i >= 0 && cid <= widthExceptions[static_cast<size_t>(i)].last
                   ? widthExceptions[static_cast<size_t>(i)].width
                   : defaultWidth;
    }

    std::shared_ptr<CMap> cMap;
    std::shared_ptr<CharCodeToUnicode> ctu;
    // The Unicode map came from the ToUnicode CMap, so it is keyed by the code bytes rather than by CID.
    bool unicodeByCode = false;
    double defaultWidth = 1.0;
    double defaultHeight = -1.0;
    double defaultVertOriginY = 0.88;
    std::vector<WidthException> widthExceptions;
    std::vector<VerticalException> verticalExceptions;
    ExceptionIndex widthIndex;
    ExceptionIndex verticalIndex;
    std::vector<int> cidToGID;
};

#endif
