// Symbol dictionaries and text regions over arithmetically coded streams built here: export runs, placement by
// reference corner, bad symbol IDs, and loops that their data do not end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filters/JBIG2TestSupport.h"

using jbig2test::AT;
using jbig2test::Bits;
using jbig2test::decode;
using jbig2test::nominalAT;
using jbig2test::Decoded;
using jbig2test::pageInfo;
using jbig2test::regionInfo;
using jbig2test::segment;
using jbig2test::u16;
using jbig2test::u32;
using jbig2test::u8;

namespace {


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
    void keepGenericContexts(const Coder &from) { enc.keepContexts(from.enc, intBase); }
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

// The three symbols in two height classes.
void codeThreeSymbols(Coder &c)
{
    const std::vector<Bits> s = threeSymbols();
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
}

const std::string nominalATBytes = "\x03\xff\xfd\xff\x02\xfe\xfe\xfe";

// An arithmetic symbol dictionary (template 0) of the three symbols, exporting by the given runs.
std::string symbolDict(unsigned int number, const std::vector<int> &exportRuns, unsigned int numExSyms)
{
    Coder c;
    codeThreeSymbols(c);
    for (int run : exportRuns) {
        c.integer(IAEX, run);
    }
    return segment(number, 0, u16(0) + nominalATBytes + u32(numExSyms) + u32(3) + c.flush());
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
                       const std::vector<unsigned int> &refs, unsigned int codeLen = 2, unsigned int moreFlags = 0)
{
    Coder c;
    c.integer(IADT, 0);
    for (const Instance &i : instances) {
        c.integer(IADT, i.dt);
        c.integer(IAFS, i.fs);
        c.symbolID(i.id, codeLen);
        c.integer(IADS, oob);
    }
    const unsigned int flags = (corner << 4) | (transposed ? 1u << 6 : 0) | moreFlags;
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
    const std::string &at = nominalATBytes;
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

// Bits given as '0' and '1' (others ignored), most significant first, padded with 0 to a byte.
std::string bitBytes(const std::string &bits)
{
    std::string out;
    int n = 0;
    for (char b : bits) {
        if (b != '0' && b != '1') {
            continue;
        }
        if (n % 8 == 0) {
            out += '\0';
        }
        out.back() = static_cast<char>(out.back() | ((b - '0') << (7 - n % 8)));
        ++n;
    }
    return out;
}

TEST(JBIG2Text, EdgeCases)
{
    const std::vector<Bits> s = threeSymbols();

    // A dictionary that only re-exports the one symbol of another: no height class, the runs 0 and 1.
    Coder reexport;
    reexport.integer(IAEX, 0);
    reexport.integer(IAEX, 1);
    const std::string oneInput = pageInfo(24, 24) + symbolDict(1, {2, 1}, 1) +
                                 segment(2, 0, u16(0) + nominalATBytes + u32(1) + u32(0) + reexport.flush(), {1}) +
                                 textRegion(3, 24, 24, 1, false, {{10, 4, 0}}, 1, {2}, 0);

    // With refinement and aggregation (template 1, no refinement AT pixels), a count of 0 is a text region of
    // no instances: a 5 x 3 symbol of 0s, which a region of 1s ANDs into a hole.
    Coder aggregate;
    aggregate.integer(IADH, 3);
    aggregate.integer(IADW, 5);
    aggregate.integer(IAAI, 0);
    aggregate.integer(IADT, 0);
    aggregate.integer(IADW, oob);
    aggregate.integer(IAEX, 0);
    aggregate.integer(IAEX, 1);
    const std::string noInstances =
        pageInfo(24, 24) + segment(1, 0, u16(2 | (1 << 12)) + nominalATBytes + u32(1) + u32(1) + aggregate.flush()) +
        textRegion(2, 24, 24, 1, false, {{10, 4, 0}}, 1, {1}, 0, (1 << 9) | (1 << 7));
    Bits hole(24, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            hole.set(x, y, x < 4 || x >= 9 || y < 10 || y >= 13);
        }
    }

    // The second dictionary's symbol is coded with the generic contexts where the first one's left them.
    Coder first, second;
    codeThreeSymbols(first);
    first.integer(IAEX, 0);
    first.integer(IAEX, 3);
    const Bits fresh = Bits::picture(5, 6, 14);
    second.keepGenericContexts(first);
    second.integer(IADH, 6);
    second.integer(IADW, 5);
    second.bitmap(fresh);
    second.integer(IADW, oob);
    second.integer(IAEX, 3);
    second.integer(IAEX, 1);
    const std::string retained = pageInfo(24, 24) +
                                 segment(1, 0, u16(1 << 9) + nominalATBytes + u32(3) + u32(3) + first.flush()) +
                                 segment(2, 0, u16(1 << 8) + nominalATBytes + u32(1) + u32(1) + second.flush(), {1}) +
                                 textRegion(3, 24, 24, 1, false, {{10, 4, 0}}, 1, {2}, 0);

    // A Huffman region over six symbols (the dictionary twice) with the standard tables. The run-code table
    // gives line 1 (length 1) the code 0 and line 32 (repeat 3 to 6 times) the code 1. The first code, a repeat
    // of 3, gives symbols 0 to 3 the length 0; symbols 4 and 5 get length 1, so the ID code 1 is symbol 5, the
    // dictionary's third. Then DT 1 (B.11), DT 3, FS 4 (B.6), ID 5, out-of-band (B.8): T 2, S 4.
    std::string runCodeLengths;
    for (int line = 0; line < 35; ++line) {
        runCodeLengths += line == 1 || line == 32 ? "0001" : "0000";
    }
    const std::string huffmanRegion =
        pageInfo(24, 24) + symbolDict(1, {0, 3}, 3) +
        segment(2, 6,
                regionInfo(24, 24, 0, 0) + u16(1 | (1 << 4)) + u16(0) + u32(1) +
                    bitBytes(runCodeLengths + "1 00  0  0") + bitBytes("0 101 00 0000100 1 01"),
                {1, 1});

    const jbig2test::StreamCase cases[] = {
        {"one input symbol, no new symbols", oneInput, true, placed(24, 24, s[2], 4, 10).packed(), {}},
        {"aggregation count of 0", noInstances, true, hole.packed(), {}},
        {"retained contexts", retained, true, placed(24, 24, fresh, 4, 10).packed(), {}},
        {"Huffman region, repeat code first", huffmanRegion, true, placed(24, 24, s[2], 4, 2).packed(), {}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 24);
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
         pageInfo(8, 8) + segment(2, 0, u16(0) + nominalATBytes + u32(0) + u32(0x3fffffff)),
         false,
         std::string(8, '\0'),
         {"JBIG2 stream needs more memory than its page allows (" +
          std::to_string(0x3fffffffULL * (sizeof(void *) + (sizeof(JBIG2Bitmap) + 2 * sizeof(void *) + 32))) +
          " bytes)"}},
        {"2^32 - 1 new symbols",
         pageInfo(8, 8) + segment(2, 0, u16(0) + nominalATBytes + u32(0) + u32(0xffffffff)),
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
