#ifndef CORVANE_TESTS_SUPPORT_SFNTBUILDER_H
#define CORVANE_TESTS_SUPPORT_SFNTBUILDER_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Small TrueType fonts built from bytes in a test, to show one case of a table at a glance. Checksums are left 0;
// the glyphs have no outlines unless given.
namespace testsupport {

// Appends big-endian values.
class BigEndianWriter
{
public:
    BigEndianWriter &u8(unsigned int v);
    BigEndianWriter &u16(unsigned int v);
    BigEndianWriter &u32(unsigned int v);
    // Exactly four characters.
    BigEndianWriter &tag(std::string_view fourChars);
    BigEndianWriter &bytes(std::string_view data);
    // Overwrites two bytes already written.
    void patchU16(size_t pos, unsigned int v);
    size_t size() const { return data.size(); }
    const std::string &str() const { return data; }

private:
    std::string data;
};

struct SfntTable
{
    std::string tag;
    std::string data;
};

// An sfnt with the tables in the given order, each padded to four bytes. `base` is where the font will lie in the
// file (a face of a collection), which the table offsets count from.
std::string buildSfnt(const std::vector<SfntTable> &tables, unsigned int version = 0x00010000, size_t base = 0);

// A collection of faces, each given as its tables.
std::string buildCollection(const std::vector<std::vector<SfntTable>> &faces);

// head with the font box and loca format; unitsPerEm 1000.
std::string headTable(int locaFormat = 0, std::array<int, 4> bbox = {0, 0, 0, 0});
std::string maxpTable(int numGlyphs);
// hhea with numberOfHMetrics = numGlyphs.
std::string hheaTable(int numGlyphs);
// The tables a TrueType face needs, in this order: head, hhea, maxp, hmtx, loca, glyf (empty glyphs).
std::vector<SfntTable> trueTypeTables(int numGlyphs, int locaFormat = 0);

// The same tables with `extra` appended, as one font.
std::string trueTypeFont(int numGlyphs, const std::vector<SfntTable> &extra);

// A glyph of straight contours: on-curve points, 16-bit coordinates, no instructions.
using GlyphContour = std::vector<std::array<int, 2>>;
std::string simpleGlyph(const std::vector<GlyphContour> &contours);

// A TrueType font of real glyphs (empty strings for glyphs without outlines): the glyph programs, hmtx advances
// of 100 + 10 × (glyph index mod 1000), and loca in `locaFormat` (0 short, 1 long; any other value is stored in
// the head and read as long). `placement` lists the glyphs in the order their data lie in glyf (glyph order when
// empty), so that loca can run out of order; each glyph's data are padded to an even length for short offsets.
// `extra` tables follow.
std::string glyphFont(const std::vector<std::string> &glyphs, int locaFormat, const std::vector<int> &placement = {},
                      const std::vector<SfntTable> &extra = {});

// cmap subtables.
struct CmapEncoding
{
    int platform = 3;
    int encoding = 1;
    std::string subtable;
};
std::string cmapTable(const std::vector<CmapEncoding> &encodings);

// glyph per code from 0; the length field says 6 + glyphs.size() unless given.
std::string cmapFormat0(const std::vector<int> &glyphs, int length = -1);
// A segment maps start..end through idDelta, or, with glyphs given, through the glyph array.
struct CmapSegment
{
    unsigned int start;
    unsigned int end;
    int idDelta;
    std::vector<int> glyphs;
};
std::string cmapFormat4(const std::vector<CmapSegment> &segments);
std::string cmapFormat6(unsigned int firstCode, const std::vector<int> &glyphs);
struct CmapGroup
{
    unsigned int start;
    unsigned int end;
    unsigned int glyph;
};
// Format 12 or 13; `nGroups` overrides the stored group count.
std::string cmapFormat12(const std::vector<CmapGroup> &groups, int format = 12, long long nGroups = -1);

// post tables: format 2.0 with one name index per glyph and the strings of indices 258 on; format 2.5 with one
// offset byte per glyph; formats 1.0 and 3.0 with the header only.
std::string postTable2(const std::vector<int> &nameIndices, const std::vector<std::string> &names);
std::string postTable25(const std::vector<int> &offsets);
std::string postTableHeader(unsigned int version);

// GSUB tables from their parts, laid out as header, script list, feature list and lookup list; every lookup is
// of type 1 (single substitution) and its subtables are given as bytes.
struct GsubLangSys
{
    unsigned int required = 0xffff;
    std::vector<unsigned int> features;
};

struct GsubScript
{
    std::string tag;
    std::optional<GsubLangSys> defaultLangSys;
    std::vector<std::pair<std::string, GsubLangSys>> languages;
};

struct GsubFeature
{
    std::string tag;
    std::vector<unsigned int> lookups;
};

std::string gsubTable(const std::vector<GsubScript> &scripts, const std::vector<GsubFeature> &features,
                      const std::vector<std::vector<std::string>> &lookups);
// Coverage tables of format 1 (the glyphs) and 2 (ranges).
std::string coverage1(const std::vector<unsigned int> &glyphs);
struct CoverageRange
{
    unsigned int start;
    unsigned int end;
    unsigned int startCoverageIndex;
};
std::string coverage2(const std::vector<CoverageRange> &ranges);
// Single substitutions of format 1 (a delta) and 2 (a substitute per covered glyph; `count` overrides the number
// stored).
std::string single1(int delta, const std::string &coverage);
std::string single2(const std::vector<unsigned int> &substitutes, const std::string &coverage, int count = -1);

} // namespace testsupport

#endif
