// Symbol dictionaries and text regions over arithmetically coded streams built here: export runs, placement by
// reference corner, bad symbol IDs, and loops that their data do not end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filters/JBIG2TestSupport.h"

using jbig2test::AT;
using jbig2test::Bits;
using jbig2test::decode;
using jbig2test::Decoded;
using jbig2test::pageInfo;
using jbig2test::regionInfo;
using jbig2test::segment;
using jbig2test::u16;
using jbig2test::u32;
using jbig2test::u8;

namespace {

const std::vector<AT> nominalAT = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};

// The integer and symbol-ID contexts, each in its own range of the encoder's contexts (the generic region's
// take the first 2^16).
enum IntTable
{
    IADH,
    IADW,
    IAEX,
    IAAI,
    IADT,
    IAIT,
    IAFS,
    IADS,
    IARI
};
constexpr unsigned int intBase = 1u << 16, idBase = intBase + 16 * 512;
constexpr int oob = 1 << 30;

// The arithmetic coding of a symbol dictionary and text region: integers (the standard's Annex A procedures),
// symbol IDs and generic-region pixels in one coder.
class Coder
{
public:
    void integer(IntTable table, int v)
    {
        unsigned int prev = 1;
        const auto bit = [&](unsigned int d) {
            enc.encode(intBase + 512 * table + prev, static_cast<int>(d));
            prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
        };
        const bool isOOB = v == oob;
        const unsigned int s = isOOB || v < 0;
        const unsigned long long mag = isOOB ? 0 : v < 0 ? -static_cast<long long>(v) : v;
        static constexpr struct
        {
            unsigned int prefix, prefixLen, bits;
            unsigned long long low;
        } ranges[] = {{0, 1, 2, 0}, {2, 2, 4, 4}, {6, 3, 6, 20}, {14, 4, 8, 84}, {30, 5, 12, 340}, {31, 5, 32, 4436}};
        bit(s);
        for (const auto &r : ranges) {
            if (mag < r.low + (1ULL << r.bits) || r.bits == 32) {
                for (unsigned int i = r.prefixLen; i-- > 0;) {
                    bit((r.prefix >> i) & 1);
                }
                for (unsigned int i = r.bits; i-- > 0;) {
                    bit(static_cast<unsigned int>(((mag - r.low) >> i) & 1));
                }
                return;
            }
        }
    }
    void symbolID(unsigned int id, unsigned int codeLen)
    {
        unsigned int prev = 1;
        for (unsigned int i = codeLen; i-- > 0;) {
            const unsigned int d = (id >> i) & 1;
            enc.encode(idBase + prev, static_cast<int>(d));
            prev = (prev << 1) | d;
        }
    }
    // Template 0 at its nominal pixels, as a symbol of a dictionary.
    void bitmap(const Bits &b)
    {
        const auto pixels = jbig2test::genericTemplate(0);
        for (int y = 0; y < b.h; ++y) {
            for (int x = 0; x < b.w; ++x) {
                enc.encode(jbig2test::context(pixels, b, nullptr, x, y, 0, 0, nominalAT), b.at(x, y));
            }
        }
    }
    std::string flush() { return enc.flush(); }

private:
    jbig2test::MQEncoder enc;
};

// Three symbols: 3 x 5 and 2 x 5 in a class of height 5, then 4 x 7.
std::vector<Bits> threeSymbols()
{
    std::vector<Bits> s = {Bits::picture(3, 5, 11), Bits::picture(2, 5, 12), Bits::picture(4, 7, 13)};
    for (Bits &b : s) {
        b.set(0, 0, 1);
    }
    return s;
}

// An arithmetic symbol dictionary (template 0) of the three symbols, exporting by the given runs.
std::string symbolDict(unsigned int number, const std::vector<int> &exportRuns, unsigned int numExSyms)
{
    const std::vector<Bits> s = threeSymbols();
    Coder c;
    c.integer(IADH, 5);
    c.integer(IADW, 3);
    c.bitmap(s[0]);
    c.integer(IADW, -1);
    c.bitmap(s[1]);
    c.integer(IADW, oob);
    c.integer(IADH, 2);
    c.integer(IADW, 4);
    c.bitmap(s[2]);
    c.integer(IADW, oob);
    for (int run : exportRuns) {
        c.integer(IAEX, run);
    }
    std::string at;
    for (const AT &a : nominalAT) {
        at += u8(static_cast<unsigned int>(a.dx)) + u8(static_cast<unsigned int>(a.dy));
    }
    return segment(number, 0, u16(0) + at + u32(numExSyms) + u32(3) + c.flush());
}

struct Instance
{
    int dt; // the strip's DT (only for the first instance of a strip)
    int fs; // the strip's FS, or IDS for the next instance
    unsigned int id;
};

// An immediate arithmetic text region (one strip per instance, no refinement) over the dictionary.
std::string textRegion(unsigned int number, int w, int h, unsigned int corner, bool transposed,
                       const std::vector<Instance> &instances, unsigned int numInstances,
                       const std::vector<unsigned int> &refs, unsigned int codeLen = 2)
{
    Coder c;
    c.integer(IADT, 0);
    for (const Instance &i : instances) {
        c.integer(IADT, i.dt);
        c.integer(IAFS, i.fs);
        c.symbolID(i.id, codeLen);
        c.integer(IADS, oob);
    }
    const unsigned int flags = (corner << 4) | (transposed ? 1u << 6 : 0);
    return segment(number, 6,
                   regionInfo(static_cast<unsigned int>(w), static_cast<unsigned int>(h), 0, 0) + u16(flags) +
                       u32(numInstances) + c.flush(),
                   refs);
}

Bits placed(int w, int h, const Bits &symbol, int x, int y)
{
    Bits out(w, h);
    for (int j = 0; j < symbol.h; ++j) {
        for (int i = 0; i < symbol.w; ++i) {
            if (x + i >= 0 && y + j >= 0 && x + i < w && y + j < h && symbol.at(i, j)) {
                out.set(x + i, y + j, 1);
            }
        }
    }
    return out;
}

TEST(JBIG2Text, SymbolsArePlacedByTheirReferenceCorner)
{
    // Symbol 2 (4 x 7) at T = 10, S = 4: the corner says which of its corners lies there.
    const std::vector<Bits> s = threeSymbols();
    struct Case
    {
        const char *name;
        unsigned int corner;
        bool transposed;
        int x, y;
    };
    const Case cases[] = {
        {"top left", 1, false, 4, 10},           {"bottom left", 0, false, 4, 4},
        {"top right", 3, false, 4, 10},          {"bottom right", 2, false, 4, 4},
        {"transposed top left", 1, true, 10, 4}, {"transposed bottom right", 2, true, 7, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = pageInfo(24, 24) + symbolDict(1, {0, 3}, 3) +
                                   textRegion(2, 24, 24, c.corner, c.transposed, {{10, 4, 2}}, 1, {1});
        const Decoded d = decode(stream);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.messages, std::vector<std::string>{});
        EXPECT_EQ(d.page, placed(24, 24, s[2], c.x, c.y).packed());
    }
}

TEST(JBIG2Text, InstancesOfAStripStepBySymbolWidthAndOffset)
{
    // Two instances of symbol 2 (4 pixels wide) in one strip, IDS 0 between them: the second starts at
    // 4 + (4 - 1) + 0 + SBDSOFFSET, and SBDSOFFSET with all five bits set is -1.
    const std::vector<Bits> s = threeSymbols();
    Coder c;
    c.integer(IADT, 0);
    c.integer(IADT, 10);
    c.integer(IAFS, 4);
    c.symbolID(2, 2);
    c.integer(IADS, 0);
    c.symbolID(2, 2);
    c.integer(IADS, oob);
    const std::string region =
        segment(2, 6, regionInfo(24, 24, 0, 0) + u16((1 << 4) | (0x1f << 10)) + u32(2) + c.flush(), {1});
    const Decoded d = decode(pageInfo(24, 24) + symbolDict(1, {0, 3}, 3) + region);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.messages, std::vector<std::string>{});
    Bits expected = placed(24, 24, s[2], 4, 10);
    const Bits second = placed(24, 24, s[2], 6, 10);
    for (size_t i = 0; i < expected.p.size(); ++i) {
        expected.p[i] |= second.p[i];
    }
    EXPECT_EQ(d.page, expected.packed());
}

TEST(JBIG2Text, ExportRuns)
{
    const std::vector<Bits> s = threeSymbols();
    struct Case
    {
        const char *name;
        std::vector<int> runs;
        unsigned int numExSyms;
        bool drawn; // symbol 0 of the export drawn by the text region
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"all", {0, 3}, 3, true, {}},
        {"the last one", {2, 1}, 1, true, {}},
        {"none", {3, 0}, 3, false, {"Too few symbols in JBIG2 symbol dictionary"}},
        {"beyond the symbols", {0, 4}, 4, false, {"Too many exported symbols in JBIG2 symbol dictionary"}},
        {"beyond SDNUMEXSYMS", {0, 3}, 2, false, {"Too many exported symbols in JBIG2 symbol dictionary"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = pageInfo(24, 24) + symbolDict(1, c.runs, c.numExSyms) +
                                   textRegion(2, 24, 24, 1, false, {{10, 4, 0}}, 1, {1}, c.numExSyms > 1 ? 2 : 0);
        const Decoded d = decode(stream);
        EXPECT_EQ(d.ok, c.drawn);
        EXPECT_EQ(d.messages, c.messages);
        const Bits &first = c.runs[0] == 2 ? s[2] : s[0];
        EXPECT_EQ(d.page, c.drawn ? placed(24, 24, first, 4, 10).packed() : Bits(24, 24).packed());
    }
}

TEST(JBIG2Text, BadSymbolIDs)
{
    const std::vector<Bits> s = threeSymbols();
    // ID 3 of three symbols: the instance is reported and skipped, the next one drawn.
    const Decoded few = decode(pageInfo(24, 24) + symbolDict(1, {0, 3}, 3) +
                               textRegion(2, 24, 24, 1, false, {{2, 1, 3}, {8, 4, 2}}, 2, {1}));
    EXPECT_TRUE(few.ok);
    EXPECT_EQ(few.messages, std::vector<std::string>{"Invalid symbol number in JBIG2 text region"});
    EXPECT_EQ(few.page, placed(24, 24, s[2], 5, 10).packed());

    // With more than 2048 instances left, a bad ID ends the region: nothing is drawn, the segment succeeds.
    const Decoded many = decode(pageInfo(24, 24) + symbolDict(1, {0, 3}, 3) +
                                textRegion(2, 24, 24, 1, false, {{8, 4, 2}, {2, 1, 3}}, 3000, {1}));
    EXPECT_TRUE(many.ok);
    EXPECT_EQ(many.messages, std::vector<std::string>{"Invalid symbol number in JBIG2 text region"});
    EXPECT_EQ(many.page, Bits(24, 24).packed());
}

TEST(JBIG2Text, LoopsEndWithTheirData)
{
    // Past the end of the data the decoders read 1 bits: the Huffman reader fill bytes, the arithmetic decoder
    // nothing after its marker. In a Huffman dictionary with refinement and aggregation those bits are the
    // height difference 75 (B.4's upper line, wrapped) and the out-of-band width difference (B.2): empty height
    // classes without end, until the reads go beyond the segment's data.
    const std::string huffmanClasses = segment(1, 0, u16(1 | 2) + "\xff\xff\xff\xff" + u32(0) + u32(1));
    // Arithmetic data that end after empty height classes, after export runs of 0, and after the first of
    // 2^32 - 1 instances: past the marker the decoded values end each loop at one of its checks.
    Coder empty;
    for (int i = 0; i < 4; ++i) {
        empty.integer(IADH, 0);
        empty.integer(IADW, oob);
    }
    Coder zeros;
    zeros.integer(IADH, 1);
    zeros.integer(IADW, 1);
    zeros.bitmap(Bits(1, 1));
    zeros.integer(IADW, oob);
    for (int i = 0; i < 4; ++i) {
        zeros.integer(IAEX, 0);
    }
    const std::string at = "\x03\xff\xfd\xff\x02\xfe\xfe\xfe";
    const jbig2test::StreamCase cases[] = {
        {"Huffman height classes",
         pageInfo(8, 8) + huffmanClasses,
         false,
         std::string(8, '\0'),
         {"JBIG2 segment reads beyond the end of its data"}},
        {"arithmetic height classes",
         pageInfo(8, 8) + segment(1, 0, u16(0) + at + u32(0) + u32(1) + empty.flush()),
         false,
         std::string(8, '\0'),
         {"Bad delta-height value in JBIG2 symbol dictionary"}},
        {"export runs of 0",
         pageInfo(8, 8) + segment(1, 0, u16(0) + at + u32(1) + u32(1) + zeros.flush()),
         false,
         std::string(8, '\0'),
         {"Too many exported symbols in JBIG2 symbol dictionary"}},
        // The region yields nothing; the segment succeeds.
        {"2^32 - 1 instances",
         pageInfo(8, 8) + symbolDict(1, {0, 3}, 3) + textRegion(2, 8, 8, 1, false, {{0, 0, 0}}, 0xffffffff, {1}),
         true,
         std::string(8, '\0'),
         {"Invalid JBIG2 combine"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 8);
    }
}

TEST(JBIG2Text, SegmentFailures)
{
    const std::string head = pageInfo(8, 8) + symbolDict(1, {0, 3}, 3);
    const jbig2test::StreamCase cases[] = {
        {"text region referring to nothing",
         head + textRegion(2, 8, 8, 1, false, {}, 0, {7}),
         false,
         std::string(8, '\0'),
         {"Invalid segment reference in JBIG2 text region"}},
        {"dictionary referring to nothing",
         pageInfo(8, 8) + segment(2, 0, u16(1) + u32(0) + u32(0), {7}),
         false,
         std::string(8, '\0'),
         {}},
        // SDNUMNEWSYMS of 2^30 - 1 asks for a symbol table of gigabytes; 2^32 - 1 for IDs of 32 bits, refused.
        {"2^30 - 1 new symbols",
         pageInfo(8, 8) + segment(2, 0, u16(0) + "\x03\xff\xfd\xff\x02\xfe\xfe\xfe" + u32(0) + u32(0x3fffffff)),
         false,
         std::string(8, '\0'),
         {"JBIG2 stream needs more memory than its page allows (" +
          std::to_string(0x3fffffffULL * (sizeof(void *) + (sizeof(JBIG2Bitmap) + 2 * sizeof(void *) + 32))) +
          " bytes)"}},
        {"2^32 - 1 new symbols",
         pageInfo(8, 8) + segment(2, 0, u16(0) + "\x03\xff\xfd\xff\x02\xfe\xfe\xfe" + u32(0) + u32(0xffffffff)),
         false,
         std::string(8, '\0'),
         {}},
        {"Huffman dictionary without its user table",
         pageInfo(8, 8) + segment(2, 0, u16(1 | (3 << 2)) + u32(0) + u32(1)),
         false,
         std::string(8, '\0'),
         {"Missing code table in JBIG2 symbol dictionary"}},
        {"truncated header",
         pageInfo(8, 8) + segment(2, 0, u16(0) + "\x03\xff", {}, 18),
         false,
         std::string(8, '\0'),
         {"Unexpected EOF in JBIG2 stream"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 8);
    }
}

} // namespace
