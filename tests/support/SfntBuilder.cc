/*
 * Assembles font files and single tables as byte strings, all through BigEndianWriter. Table
 * builders return bytes without a directory; buildSfnt lays them out behind one, and
 * buildCollection places several such fonts behind a shared header. Offsets are mostly computed
 * before the bodies they point to are written, from a known header size plus the bytes placed so
 * far, so the header formulas and the write order must change together. Values are stored as given
 * with little checking, which lets a test build malformed tables as well as valid ones.
 */
#include "tests/support/SfntBuilder.h"

#include <algorithm>

namespace testsupport {

BigEndianWriter &BigEndianWriter::u8(unsigned int v)
{
    // The mask drops higher bits, so a negative int cast to unsigned is stored in two's
    // complement: -2 through u16 gives ff fe.
    data.push_back(static_cast<char>(v & 0xff));
    return *this;
}

BigEndianWriter &BigEndianWriter::u16(unsigned int v)
{
    return u8(v >> 8).u8(v);
}

BigEndianWriter &BigEndianWriter::u32(unsigned int v)
{
    return u16(v >> 16).u16(v);
}

BigEndianWriter &BigEndianWriter::tag(std::string_view fourChars)
{
    // Longer tags are cut, but shorter ones are not padded: a three-letter tag needs its trailing
    // space or every later field shifts by a byte.
    data.append(fourChars.substr(0, 4));
    return *this;
}

BigEndianWriter &BigEndianWriter::bytes(std::string_view bytesA)
{
    data.append(bytesA);
    return *this;
}

// Both bytes must already exist; the position is not checked and the data do not grow.
void BigEndianWriter::patchU16(size_t pos, unsigned int v)
{
    data[pos] = static_cast<char>((v >> 8) & 0xff);
    data[pos + 1] = static_cast<char>(v & 0xff);
}

namespace {

size_t padded(size_t n)
{
    // Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
    return (n + 3) & ~size_t(3);
}

} // namespace

std::string buildSfnt(const std::vector<SfntTable> &tables, unsigned int version, size_t base)
{
    BigEndianWriter w;
    // The three zeros are the directory's binary search fields, left unfilled.
    w.u32(version).u16(static_cast<unsigned int>(tables.size())).u16(0).u16(0).u16(0);
    // Table data start after the 12-byte header and one 16-byte record per table: with two tables
    // and base 0, at 44.
    size_t offset = base + 12 + 16 * tables.size();
    for (const SfntTable &t : tables) {
        // The record holds the unpadded length, while the running offset advances by the padded
        // one. The loop below must write the same padding, or later offsets miss their tables.
        w.tag(t.tag).u32(0).u32(static_cast<unsigned int>(offset)).u32(static_cast<unsigned int>(t.data.size()));
        offset += padded(t.data.size());
    }
    for (const SfntTable &t : tables) {
        w.bytes(t.data).bytes(std::string(padded(t.data.size()) - t.data.size(), '\0'));
    }
    return w.str();
}

std::string buildCollection(const std::vector<std::vector<SfntTable>> &faces)
{
    BigEndianWriter w;
    w.tag("ttcf").u32(0x00010000).u32(static_cast<unsigned int>(faces.size()));
    // The collection header is 12 bytes plus a 4-byte offset per face, so the first of two faces
    // lies at 20.
    size_t offset = 12 + 4 * faces.size();
    std::string body;
    for (const std::vector<SfntTable> &face : faces) {
        w.u32(static_cast<unsigned int>(offset + body.size()));
        // The face's own position goes in as base, because its table offsets count from the start
        // of the collection. It must equal the offset just written, so both are taken before body
        // grows.
        body += buildSfnt(face, 0x00010000, offset + body.size());
    }
    return w.str() + body;
}

std::string headTable(int locaFormat, std::array<int, 4> bbox)
{
    BigEndianWriter w;
    w.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0).u16(1000);
    w.u32(0).u32(0).u32(0).u32(0); // created, modified
    for (int v : bbox) {
        // Negative box coordinates wrap to their signed 16-bit form.
        w.u16(static_cast<unsigned int>(v));
    }
    w.u16(0).u16(8).u16(2).u16(static_cast<unsigned int>(locaFormat)).u16(0);
    return w.str();
}

std::string maxpTable(int numGlyphs)
{
    BigEndianWriter w;
    w.u32(0x00010000).u16(static_cast<unsigned int>(numGlyphs));
    // Six bytes written plus 26 zeros make the 32 bytes of a version 1.0 maxp.
    return w.str() + std::string(26, '\0');
}

std::string hheaTable(int numGlyphs)
{
    BigEndianWriter w;
    // Ascender 800 and descender -200 (0xff38) together span the 1000 units per em of headTable.
    w.u32(0x00010000).u16(800).u16(0xff38).u16(0);
    // These zeros bring the table to 34 bytes, where the metrics count belongs as its last field.
    w.bytes(std::string(24, '\0'));
    w.u16(static_cast<unsigned int>(numGlyphs));
    return w.str();
}

std::vector<SfntTable> trueTypeTables(int numGlyphs, int locaFormat)
{
    const std::string hmtx(4 * static_cast<size_t>(numGlyphs), '\0');
    // loca has one entry more than there are glyphs. With all entries zero, each glyph starts
    // where it ends and so is empty. Three glyphs take 8 bytes in short format and 16 in long.
    const std::string loca((locaFormat == 0 ? 2 : 4) * static_cast<size_t>(numGlyphs + 1), '\0');
    return {{"head", headTable(locaFormat)},
            {"hhea", hheaTable(numGlyphs)},
            {"maxp", maxpTable(numGlyphs)},
            {"hmtx", hmtx},
            {"loca", loca},
            {"glyf", std::string(4, '\0')}};
}

std::string trueTypeFont(int numGlyphs, const std::vector<SfntTable> &extra)
{
    std::vector<SfntTable> tables = trueTypeTables(numGlyphs);
    // Extras are added, not substituted: repeating a tag such as head gives the directory two
    // records for it.
    tables.insert(tables.end(), extra.begin(), extra.end());
    return buildSfnt(tables);
}

std::string simpleGlyph(const std::vector<GlyphContour> &contours)
{
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // The first point sets the box outright. Starting from the zeros would pull the origin into
    // it: x values 10 to 20 must give xMin 10, not 0. Without points the box stays zero.
    bool first = true;
    size_t points = 0;
    for (const GlyphContour &c : contours) {
        for (const auto &[x, y] : c) {
            xMin = first ? x : std::min(xMin, x);
            yMin = first ? y : std::min(yMin, y);
            xMax = first ? x : std::max(xMax, x);
            yMax = first ? y : std::max(yMax, y);
            first = false;
        }
        points += c.size();
    }
    BigEndianWriter w;
    w.u16(static_cast<unsigned int>(contours.size()));
    for (int v : {xMin, yMin, xMax, yMax}) {
        w.u16(static_cast<unsigned int>(v));
    }
    size_t end = 0;
    for (const GlyphContour &c : contours) {
        end += c.size();
        // Stores the index of the contour's last point, counted through the whole glyph: contours
        // of 4 and 3 points give 3 and 6. Contours should not be empty, as a leading one would
        // store 0xffff.
        w.u16(static_cast<unsigned int>(end - 1));
    }
    w.u16(0); // no instructions
    for (size_t i = 0; i < points; ++i) {
        w.u8(0x01); // on curve, 16-bit deltas
    }
    // All x deltas come before all y deltas. The previous value restarts at 0 for each axis but
    // carries over from contour to contour, so x values 10, 30 | 25 are stored as 10, 20, -5.
    for (int axis = 0; axis < 2; ++axis) {
        int last = 0;
        for (const GlyphContour &c : contours) {
            for (const std::array<int, 2> &p : c) {
                w.u16(static_cast<unsigned int>(p[static_cast<size_t>(axis)] - last));
                last = p[static_cast<size_t>(axis)];
            }
        }
    }
    return w.str();
}

std::string glyphFont(const std::vector<std::string> &glyphs, int locaFormat, const std::vector<int> &placement,
                      const std::vector<SfntTable> &extra)
{
    const size_t n = glyphs.size();
    std::vector<int> order = placement;
    if (order.empty()) {
        for (size_t i = 0; i < n; ++i) {
            order.push_back(static_cast<int>(i));
        }
    }
    // Filled by glyph index while the data follow the placement. Glyphs of 10 and 20 bytes placed
    // as {1, 0} give offsets 20, 0, 30. The placement should name each glyph once, within range; a
    // glyph left out keeps offset 0 and its data are not written.
    std::vector<size_t> offsets(n + 1, 0);
    std::string glyf;
    for (int g : order) {
        offsets[static_cast<size_t>(g)] = glyf.size();
        glyf += glyphs[static_cast<size_t>(g)];
        // Short loca entries hold half the offset, so each glyph must start at an even one: after
        // 5 bytes the next starts at 6, stored as 3.
        glyf.resize((glyf.size() + 1) & ~size_t(1), '\0');
    }
    // The end of the glyph data lying last closes the table; with glyphs in glyph order it is loca's last entry.
    offsets[n] = glyf.size();
    BigEndianWriter loca;
    for (size_t off : offsets) {
        if (locaFormat == 0) {
            // Sixteen bits of halved offset reach 131070 bytes of glyph data; larger offsets would
            // be cut.
            loca.u16(static_cast<unsigned int>(off / 2));
        } else {
            loca.u32(static_cast<unsigned int>(off));
        }
    }
    BigEndianWriter hmtx;
    for (size_t i = 0; i < n; ++i) {
        // The modulo keeps the largest advance at 10090, well inside 16 bits, however many glyphs
        // there are.
        hmtx.u16(static_cast<unsigned int>(100 + 10 * (i % 1000))).u16(0);
    }
    // The font box is a fixed 1000-unit square, not computed from the glyphs.
    std::vector<SfntTable> tables = {{"head", headTable(locaFormat, {0, 0, 1000, 1000})},
                                     {"hhea", hheaTable(static_cast<int>(n))},
                                     {"maxp", maxpTable(static_cast<int>(n))},
                                     {"hmtx", hmtx.str()},
                                     {"loca", loca.str()},
                                     {"glyf", glyf}};
    tables.insert(tables.end(), extra.begin(), extra.end());
    return buildSfnt(tables);
}

std::string cmapTable(const std::vector<CmapEncoding> &encodings)
{
    BigEndianWriter w;
    w.u16(0).u16(static_cast<unsigned int>(encodings.size()));
    // Offsets count from the start of cmap, past a 4-byte header and 8 bytes per record: a single
    // subtable lies at 12. Encodings with equal subtables each get their own copy.
    size_t offset = 4 + 8 * encodings.size();
    for (const CmapEncoding &e : encodings) {
        w.u16(static_cast<unsigned int>(e.platform)).u16(static_cast<unsigned int>(e.encoding));
        w.u32(static_cast<unsigned int>(offset));
        offset += e.subtable.size();
    }
    for (const CmapEncoding &e : encodings) {
        w.bytes(e.subtable);
    }
    return w.str();
}

std::string cmapFormat0(const std::vector<int> &glyphs, int length)
{
    BigEndianWriter w;
    // A given length changes just this field, not the bytes that follow, so it can disagree with
    // the real size; 256 glyphs give 262 by default.
    w.u16(0).u16(static_cast<unsigned int>(length >= 0 ? length : 6 + static_cast<int>(glyphs.size()))).u16(0);
    for (int g : glyphs) {
        // A glyph index above 255 loses its high bits, as the format has one byte per code.
        w.u8(static_cast<unsigned int>(g));
    }
    return w.str();
}

std::string cmapFormat4(const std::vector<CmapSegment> &segments)
{
    const unsigned int segCount = static_cast<unsigned int>(segments.size());
    BigEndianWriter w;
    // The second field is the length, patched at the end. Segments are written as given, so the
    // closing 0xffff segment the format expects has to come from the caller.
    w.u16(4).u16(0).u16(0).u16(2 * segCount).u16(0).u16(0).u16(0);
    for (const CmapSegment &s : segments) {
        w.u16(s.end);
    }
    // The format's padding word between the end codes and the start codes.
    w.u16(0);
    for (const CmapSegment &s : segments) {
        w.u16(s.start);
    }
    for (const CmapSegment &s : segments) {
        // Deltas add modulo 65536: mapping code 65 to glyph 1 takes -64, stored as 0xffc0.
        w.u16(static_cast<unsigned int>(s.idDelta));
    }
    // Each range offset counts from its own field to the segment's first entry of the glyph array.
    size_t arrayIndex = 0;
    for (unsigned int k = 0; k < segCount; ++k) {
        const CmapSegment &s = segments[k];
        // From field k, segCount - k words lead to the glyph array, then arrayIndex entries
        // already belong to earlier segments. With three segments holding 2, 0 and 1 glyphs, the
        // offsets are 6, 0 and 2 + 4 = 6. Zero selects plain idDelta mapping.
        w.u16(s.glyphs.empty() ? 0 : static_cast<unsigned int>(2 * (segCount - k) + 2 * arrayIndex));
        arrayIndex += s.glyphs.size();
    }
    for (const CmapSegment &s : segments) {
        for (int g : s.glyphs) {
            w.u16(static_cast<unsigned int>(g));
        }
    }
    w.patchU16(2, static_cast<unsigned int>(w.size()));
    return w.str();
}

std::string cmapFormat6(unsigned int firstCode, const std::vector<int> &glyphs)
{
    BigEndianWriter w;
    w.u16(6).u16(static_cast<unsigned int>(10 + 2 * glyphs.size())).u16(0).u16(firstCode);
    w.u16(static_cast<unsigned int>(glyphs.size()));
    for (int g : glyphs) {
        w.u16(static_cast<unsigned int>(g));
    }
    return w.str();
}

std::string cmapFormat12(const std::vector<CmapGroup> &groups, int format, long long nGroups)
{
    BigEndianWriter w;
    // The length follows the groups really present, even when nGroups claims another number.
    w.u16(static_cast<unsigned int>(format)).u16(0).u32(static_cast<unsigned int>(16 + 12 * groups.size())).u32(0);
    // The wide type leaves every 32-bit count, 0xffffffff included, available as an override, with
    // negative values meaning the real count.
    w.u32(static_cast<unsigned int>(nGroups >= 0 ? nGroups : static_cast<long long>(groups.size())));
    for (const CmapGroup &g : groups) {
        w.u32(g.start).u32(g.end).u32(g.glyph);
    }
    return w.str();
}

std::string postTableHeader(unsigned int version)
{
    BigEndianWriter w;
    w.u32(version);
    // The version and 28 zeros form the 32-byte header that the other post formats extend.
    return w.str() + std::string(28, '\0');
}

std::string postTable2(const std::vector<int> &nameIndices, const std::vector<std::string> &names)
{
    BigEndianWriter w;
    w.bytes(postTableHeader(0x00020000)).u16(static_cast<unsigned int>(nameIndices.size()));
    for (int k : nameIndices) {
        w.u16(static_cast<unsigned int>(k));
    }
    for (const std::string &name : names) {
        // Each name is a length byte and its characters, so it should be at most 255 long. Index
        // 258 refers to the first name here, 259 to the second.
        w.u8(static_cast<unsigned int>(name.size())).bytes(name);
    }
    return w.str();
}

std::string postTable25(const std::vector<int> &offsets)
{
    BigEndianWriter w;
    w.bytes(postTableHeader(0x00028000)).u16(static_cast<unsigned int>(offsets.size()));
    for (int d : offsets) {
        // Offsets are signed bytes: -1 is stored as 0xff.
        w.u8(static_cast<unsigned int>(d));
    }
    return w.str();
}

namespace {

std::string langSysBytes(const GsubLangSys &l)
{
    BigEndianWriter w;
    w.u16(0).u16(l.required).u16(static_cast<unsigned int>(l.features.size()));
    for (unsigned int f : l.features) {
        w.u16(f);
    }
    return w.str();
}

std::string scriptBytes(const GsubScript &s)
{
    // The default language system comes first in the body, so its offset is simply the header
    // size; without one the offset is 0.
    std::string body = s.defaultLangSys ? langSysBytes(*s.defaultLangSys) : "";
    const size_t header = 4 + 6 * s.languages.size();
    BigEndianWriter w;
    w.u16(s.defaultLangSys ? static_cast<unsigned int>(header) : 0).u16(static_cast<unsigned int>(s.languages.size()));
    for (const auto &[tag, langSys] : s.languages) {
        // Offsets count from the script table's start. With one language and an 8-byte default,
        // the header takes 10 bytes, the default lies at 10 and the language at 18.
        w.tag(tag).u16(static_cast<unsigned int>(header + body.size()));
        body += langSysBytes(langSys);
    }
    return w.str() + body;
}

// A count, then (tag, offset) records, then the bodies the offsets point to.
std::string taggedList(const std::vector<std::pair<std::string, std::string>> &entries)
{
    const size_t header = 2 + 6 * entries.size();
    BigEndianWriter w;
    w.u16(static_cast<unsigned int>(entries.size()));
    std::string bodies;
    for (const auto &[tag, body] : entries) {
        w.tag(tag).u16(static_cast<unsigned int>(header + bodies.size()));
        bodies += body;
    }
    return w.str() + bodies;
}

// A count, then offsets, then the bodies.
std::string offsetList(const std::vector<std::string> &bodies, const std::string &prefix = "")
{
    // The prefix counts as header because a lookup's offsets start at its type field. With the
    // 4-byte prefix and two subtables, the first lies at 4 + 2 + 4 = 10.
    const size_t header = prefix.size() + 2 + 2 * bodies.size();
    BigEndianWriter w;
    w.bytes(prefix).u16(static_cast<unsigned int>(bodies.size()));
    std::string all;
    for (const std::string &body : bodies) {
        w.u16(static_cast<unsigned int>(header + all.size()));
        all += body;
    }
    return w.str() + all;
}

} // namespace

std::string gsubTable(const std::vector<GsubScript> &scripts, const std::vector<GsubFeature> &features,
                      const std::vector<std::vector<std::string>> &lookups)
{
    std::vector<std::pair<std::string, std::string>> scriptEntries;
    for (const GsubScript &s : scripts) {
        scriptEntries.emplace_back(s.tag, scriptBytes(s));
    }
    std::vector<std::pair<std::string, std::string>> featureEntries;
    for (const GsubFeature &f : features) {
        BigEndianWriter w;
        w.u16(0).u16(static_cast<unsigned int>(f.lookups.size()));
        for (unsigned int l : f.lookups) {
            w.u16(l);
        }
        featureEntries.emplace_back(f.tag, w.str());
    }
    std::vector<std::string> lookupBodies;
    for (const std::vector<std::string> &subtables : lookups) {
        BigEndianWriter typeAndFlag;
        // Lookup type 1 with no flags; offsetList adds the subtable count and offsets behind these
        // four bytes.
        typeAndFlag.u16(1).u16(0);
        lookupBodies.push_back(offsetList(subtables, typeAndFlag.str()));
    }
    const std::string scriptList = taggedList(scriptEntries);
    const std::string featureList = taggedList(featureEntries);
    BigEndianWriter w;
    // The header is 10 bytes: a version and three offsets. Script and feature lists of 20 and 14
    // bytes put the lists at 10, 30 and 44, which the concatenation below must follow.
    w.u32(0x00010000).u16(10).u16(static_cast<unsigned int>(10 + scriptList.size()));
    w.u16(static_cast<unsigned int>(10 + scriptList.size() + featureList.size()));
    return w.str() + scriptList + featureList + offsetList(lookupBodies);
}

std::string coverage1(const std::vector<unsigned int> &glyphs)
{
    BigEndianWriter w;
    w.u16(1).u16(static_cast<unsigned int>(glyphs.size()));
    // Glyphs are written in the order given, so the ascending order the format requires is the
    // caller's part.
    for (unsigned int g : glyphs) {
        w.u16(g);
    }
    return w.str();
}

std::string coverage2(const std::vector<CoverageRange> &ranges)
{
    BigEndianWriter w;
    w.u16(2).u16(static_cast<unsigned int>(ranges.size()));
    for (const CoverageRange &r : ranges) {
        // The start index is taken as given, not computed: after a range 5 to 7 starting at 0, a
        // consistent next range starts at 3.
        w.u16(r.start).u16(r.end).u16(r.startCoverageIndex);
    }
    return w.str();
}

std::string single1(int delta, const std::string &coverage)
{
    BigEndianWriter w;
    // The coverage table directly follows these 6 bytes, hence the fixed offset. A negative delta
    // wraps to 16 bits.
    w.u16(1).u16(6).u16(static_cast<unsigned int>(delta));
    return w.str() + coverage;
}

// `count` overrides the number of substitutes stored.
std::string single2(const std::vector<unsigned int> &substitutes, const std::string &coverage, int count)
{
    BigEndianWriter w;
    // The coverage offset uses the real number of substitutes, so it still finds the coverage when
    // count is overridden: three substitutes put it at 12.
    w.u16(2).u16(static_cast<unsigned int>(6 + 2 * substitutes.size()));
    w.u16(static_cast<unsigned int>(count >= 0 ? count : static_cast<int>(substitutes.size())));
    for (unsigned int s : substitutes) {
        w.u16(s);
    }
    return w.str() + coverage;
}

} // namespace testsupport
