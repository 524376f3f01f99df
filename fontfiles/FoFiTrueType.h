#ifndef CORVANE_FONTFILES_FOFITRUETYPE_H
#define CORVANE_FONTFILES_FOFITRUETYPE_H

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fontfiles/FoFiBase.h"

class FoFiType1C;

// One entry of an sfnt table directory. The tag is the four tag bytes read big-endian ('head' is 0x68656164); the
// offset counts from the start of the data (of the whole file for a face of a collection). Only entries whose
// region lies inside the data are kept, so offset and length may be trusted.
struct SfntTableRecord
{
    unsigned int tag = 0;
    unsigned int checksum = 0;
    int offset = 0;
    int length = 0;
};

// One cmap encoding record and the header of the subtable it points to. The offset is absolute; the length is the
// 16-bit word after the format, meaningful for format 0 only (formats 12 and 13 keep a reserved word there).
struct CmapSubtableRecord
{
    int platform = 0;
    int encoding = 0;
    int offset = 0;
    int length = 0;
    int format = 0;
};

// A TrueType font, an OpenType font with TrueType or CFF outlines, or one face of a collection. Parsing reads the
// structure only (table directory, cmap records, glyph count, font box, loca format); the lookups below read the
// tables on demand, bounds-checked, so malformed data gives no glyph rather than a fault. A font is used by one
// thread at a time: the first name lookup builds the name index, and setupGSUB stores the feature it selects.
class FoFiTrueType : public FoFiBase
{
    struct PrivateTag
    {
        explicit PrivateTag() = default;
    };

public:
    // Borrows the bytes, which must outlive the font. Null when the data does not parse; nothing is reported.
    static std::unique_ptr<FoFiTrueType> make(std::span<const unsigned char> bytes, int faceIndex);
    // A temporary vector would die before the font that borrows it.
    static std::unique_ptr<FoFiTrueType> make(std::vector<unsigned char> &&bytes, int faceIndex) = delete;
    // Reads the whole file; null when it cannot be read (reported by readFile) or does not parse.
    static std::unique_ptr<FoFiTrueType> load(const char *path, int faceIndex);

    // Only make and load can name the tag.
    FoFiTrueType(std::vector<unsigned char> &&bytes, int faceIndex, PrivateTag);
    FoFiTrueType(std::span<const unsigned char> bytes, int faceIndex, PrivateTag);
    ~FoFiTrueType() override;

    // The face's version tag is 'OTTO': the outlines are in a 'CFF ' (or 'CFF2') table.
    bool isOpenTypeCFF() const { return openTypeCFF; }
    // Index in the table directory of the first entry with this tag, -1 when none. The tag is read as
    // charToTag does, so "CFF " needs its trailing space.
    int seekTable(std::string_view tag) const;
    // The bytes of the first 'CFF ' table of an OpenType CFF font; no value for any other font.
    std::optional<std::span<const unsigned char>> getCFFBlock() const;
    // The CID-to-glyph map of the 'CFF ' table of an OpenType CFF font; empty when there is none, the table does not
    // parse or is not CID-keyed.
    std::vector<int> getCIDToGIDMap() const;
    // What the OS/2 fsType allows: 2 editable (bit 0x0008), 1 preview and print (0x0004), 0 restricted (0x0002),
    // 3 installable (none of the three); 4 when the font has no readable OS/2 table. The more permissive bit wins.
    int getEmbeddingRights() const;

    // numGlyphs of the maxp table; glyph lookups do not compare their results with it.
    int getNumGlyphs() const { return glyphCount; }
    // xMin, yMin, xMax, yMax of the head table.
    const std::array<int, 4> &getFontBBox() const { return fontBBox; }
    // indexToLocFormat of the head table: 0 short offsets, anything else long offsets.
    int getLocaFormat() const { return locaFormat; }
    // The face parsed: the requested one, or 0 when a collection has no such face.
    int getFaceIndex() const { return faceIndex; }

    // Character maps. Record indices run from 0 to getNumCmaps() - 1; the platform and encoding accessors expect
    // an index in that range.
    int getNumCmaps() const { return static_cast<int>(cmapSubtables.size()); }
    int getCmapPlatform(int i) const { return cmapSubtables[i].platform; }
    int getCmapEncoding(int i) const { return cmapSubtables[i].encoding; }
    // The first record with both IDs equal, -1 when none.
    int findCmap(int platform, int encoding) const;
    // The glyph of `code` through record i (formats 0, 2, 4, 6, 12 and 13); 0 when the index is out of range, the
    // format unknown, the code unmapped or the subtable damaged.
    int mapCodeToGID(int i, unsigned int code) const;
    // The glyph the post table names so, 0 when none (0 is also the glyph of ".notdef").
    int mapNameToGID(std::string_view name) const;

    // Vertical forms through GSUB. `charToTag` pads a short name with spaces and keeps the first four characters.
    static unsigned int charToTag(std::string_view name);
    // Selects the 'vrt2' feature, else 'vert', of the script and language (else the script's default language
    // system) and collects its single substitutions. Always returns 0.
    int setupGSUB(std::string_view scriptName, std::string_view languageName);
    // The vertical form of a glyph, or the glyph itself when there is none or no feature was selected.
    unsigned int mapToVertGID(unsigned int gid) const;
    // The vertical form of a glyph, 0 when there is none.
    unsigned int doMapToVertGID(unsigned int gid) const;

    // PostScript font programs for a printer, written through outputFunc as text. The TrueType forms write nothing
    // for an OpenType CFF font and the CFF forms nothing for any other font. Names from the PDF file (psName, the
    // encoding's glyph names) are escaped so that each stays a single token.
    //
    // A Type 42 font for a simple font: codeToGID gives the glyph of each code 0 to 255 (a missing entry counts as
    // glyph 0); `encoding` names the codes (null entries unnamed), or is null to name them c00 to cff.
    void convertToType42(const std::string &psName, const char *const *encoding, const std::vector<int> &codeToGID,
                         FontFileOutputFunc outputFunc, void *outputStream) const;
    // A CIDFontType 2 font; cidMap gives the glyph of each CID, or is empty for the identity.
    void convertToCIDType2(const std::string &psName, const std::vector<int> &cidMap, bool needVerticalMetrics,
                           FontFileOutputFunc outputFunc, void *outputStream) const;
    // A Type 0 font of FMapType 2 over Type 42 fonts of 256 CIDs each (psName_00, psName_01, ...) that share one
    // sfnts array, psName_sfnts. *maxValidGlyph receives the highest CID covered, -1 when nothing was written.
    void convertToType0(const std::string &psName, const std::vector<int> &cidMap, bool needVerticalMetrics,
                        int *maxValidGlyph, FontFileOutputFunc outputFunc, void *outputStream) const;
    // The 'CFF ' table of an OpenType CFF font through FoFiType1C's converters of the same names.
    void convertToType1(const char *psName, FontFileOutputFunc outputFunc, void *outputStream) const;
    void convertToCIDType0(const std::string &psName, const std::vector<int> &codeMap, FontFileOutputFunc outputFunc,
                           void *outputStream) const;
    void convertToType0(const std::string &psName, const std::vector<int> &codeMap, FontFileOutputFunc outputFunc,
                        void *outputStream) const;

    // The parts of the Type 42 form: its Encoding and CharStrings entries.
    static void cvtEncoding(const char *const *encoding, FontFileOutputFunc outputFunc, void *outputStream);
    void cvtCharStrings(const char *const *encoding, const std::vector<int> &codeToGID, FontFileOutputFunc outputFunc,
                        void *outputStream) const;
    // The sfnts array of a Type 42 font: a TrueType font of the tables a PostScript interpreter needs, with loca
    // and glyf rebuilt so that every glyph starts on four bytes, as hex strings that end at glyph or table
    // boundaries. Without a name it is the font's own /sfnts entry, with one an array that several fonts share.
    // *maxUsedGlyph receives the highest glyph with outline data, -1 for none. Nothing is written for a font
    // without a 'head' of 54 bytes.
    void cvtSfnts(FontFileOutputFunc outputFunc, void *outputStream, std::optional<std::string_view> name,
                  bool needVerticalMetrics, int *maxUsedGlyph) const;
    // Bytes as PostScript hex strings of at most 65504 bytes, zero-filled to four bytes with one more zero byte,
    // as Type 42 strings are.
    static void dumpString(std::span<const unsigned char> bytes, FontFileOutputFunc outputFunc, void *outputStream);
    // The sum of the big-endian 32-bit words, a last partial word padded with zeros.
    static unsigned int computeTableChecksum(std::span<const unsigned char> bytes);

private:
    void parse();
    bool parseTableDirectory(int offsetTable, bool *ok);
    bool hasRequiredTables() const;
    bool parseCmapRecords(bool *ok);

    int mapFormat0(const CmapSubtableRecord &cmap, unsigned int code, bool *ok) const;
    int mapFormat2(int o, unsigned int code, bool *ok) const;
    int mapFormat4(int o, unsigned int code, bool *ok) const;
    int mapFormat6(int o, unsigned int code, bool *ok) const;
    int mapFormat12Or13(int o, unsigned int code, bool manyToOne, bool *ok) const;

    void writeVersionLine(FontFileOutputFunc outputFunc, void *outputStream) const;
    // A CFF parser over the 'CFF ' table of an OpenType CFF font; null for other fonts or a table that does not
    // parse.
    std::unique_ptr<FoFiType1C> makeCFFParser() const;

    void readPostTable() const;
    void readPostNamesVersion2(int post) const;
    void readPostNamesVersion25(int post) const;

    // The glyph-to-substitute table that setupGSUB fills, and the steps that walk the feature to fill it.
    struct VerticalSubstitutes;
    int findLangSys(int scriptList, unsigned int scriptTag, unsigned int langTag) const;
    int findVerticalFeature(int langSys, int featureList) const;
    void collectVerticalSubstitutes();
    void scanLookupList(unsigned int lookupIndex, VerticalSubstitutes *subs) const;
    void scanLookupSubTable(int subTableOffset, VerticalSubstitutes *subs) const;
    template <typename Visit> void checkGIDInCoverage(int coverageOffset, VerticalSubstitutes *subs, Visit visit) const;

    // An absolute position from arithmetic on offsets, or -1 (which every read refuses) when it leaves the range
    // of positions.
    static int position(long long pos) { return pos >= 0 && pos <= INT_MAX ? static_cast<int>(pos) : -1; }

    std::vector<SfntTableRecord> tableDirectory;
    std::vector<CmapSubtableRecord> cmapSubtables;
    int glyphCount = 0;
    int locaFormat = 0;
    std::array<int, 4> fontBBox{};
    // Built from the post table on the first name lookup: most users of a font (the raster font engine, the
    // CID-to-glyph maps, the PostScript writer) never ask for a name, and a CJK font has ten thousand of them.
    // The names point into the font data or into the static Macintosh name table, both alive as long as the font.
    mutable std::unordered_map<std::string_view, int> glyphNameIndex;
    mutable bool glyphNamesRead = false;
    bool openTypeCFF = false;
    bool valid = false;
    int faceIndex = 0;
    int verticalFeatureOffset = 0;
    int lookupListOffset = 0;
    // (glyph, substitute) pairs sorted by glyph, for the selected feature.
    std::vector<std::pair<unsigned int, unsigned int>> verticalSubstitutes;
};

#endif
