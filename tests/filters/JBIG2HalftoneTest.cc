// Pattern dictionaries, halftone regions and tables segments over streams built here: the patterns the gray
// values pick, the skip test in whole pixels, the reference and size checks, and the table structure as the
// segment's byte count sees it.
#include <gtest/gtest.h>

#include <climits>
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


// Four 4 x 4 patterns: empty, the left column, the diagonal, full.
std::vector<Bits> fourPatterns()
{
    std::vector<Bits> p(4, Bits(4, 4));
    for (int i = 0; i < 4; ++i) {
        p[1].set(0, i, 1);
        p[2].set(i, i, 1);
        for (int j = 0; j < 4; ++j) {
            p[3].set(i, j, 1);
        }
    }
    return p;
}

// A pattern dictionary segment (template 0, arithmetic) of the patterns side by side.
std::string patternDict(unsigned int number, const std::vector<Bits> &patterns)
{
    const int w = patterns[0].w, h = patterns[0].h;
    Bits collective(w * static_cast<int>(patterns.size()), h);
    for (size_t i = 0; i < patterns.size(); ++i) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                collective.set(static_cast<int>(i) * w + x, y, patterns[i].at(x, y));
            }
        }
    }
    const std::vector<AT> at = {{-w, 0}, {-3, -1}, {2, -2}, {-2, -2}};
    return segment(number, 16,
                   u8(0) + u8(static_cast<unsigned int>(w)) + u8(static_cast<unsigned int>(h)) +
                       u32(static_cast<unsigned int>(patterns.size() - 1)) +
                       jbig2test::encodeGeneric(collective, 0, at));
}

struct Grid
{
    unsigned int w, h;
    int x, y;
    unsigned int stepX, stepY;
};

// The bit planes of gray values (rows of the grid), Gray-coded, most significant first, in one arithmetic
// coding (template 0 at its nominal pixels) with the contexts running on from plane to plane; cells marked in
// `skipped` are not coded.
std::string grayPlanes(const std::vector<std::vector<unsigned int>> &gray, unsigned int bpp,
                       const std::vector<std::vector<int>> &skipped = {})
{
    jbig2test::MQEncoder enc;
    const auto pixels = jbig2test::genericTemplate(0);
    const int h = static_cast<int>(gray.size()), w = static_cast<int>(gray[0].size());
    for (unsigned int plane = bpp; plane-- > 0;) {
        Bits bits(w, h);
        for (int m = 0; m < h; ++m) {
            for (int n = 0; n < w; ++n) {
                const unsigned int g = gray[m][n];
                // A skipped cell reads as 0 in the contexts of the cells after it.
                const bool skip = !skipped.empty() && skipped[m][n];
                bits.set(n, m, skip ? 0 : static_cast<int>(((g ^ (g >> 1)) >> plane) & 1));
            }
        }
        for (int m = 0; m < h; ++m) {
            for (int n = 0; n < w; ++n) {
                if (!skipped.empty() && skipped[m][n]) {
                    continue;
                }
                enc.encode(jbig2test::context(pixels, bits, nullptr, n, m, 0, 0, nominalAT), bits.at(n, m));
            }
        }
    }
    return enc.flush();
}

// A halftone region segment of the region w x h at (0, 0) with the grid, referring to `refs`.
std::string halftone(unsigned int number, unsigned int w, unsigned int h, unsigned int flags, const Grid &g,
                     const std::string &planes, const std::vector<unsigned int> &refs, unsigned int type = 22)
{
    return segment(number, type,
                   regionInfo(w, h, 0, 0) + u8(flags) + u32(g.w) + u32(g.h) + u32(static_cast<unsigned int>(g.x)) +
                       u32(static_cast<unsigned int>(g.y)) + u16(g.stepX) + u16(g.stepY) + planes,
                   refs);
}

// The region the grid paints, patterns ORed in at whole pixels.
Bits painted(int w, int h, const Grid &g, const std::vector<std::vector<unsigned int>> &gray,
             const std::vector<Bits> &patterns)
{
    Bits out(w, h);
    for (unsigned int m = 0; m < g.h; ++m) {
        for (unsigned int n = 0; n < g.w; ++n) {
            const long long px = (g.x + 1LL * m * g.stepY + 1LL * n * g.stepX) >> 8;
            const long long py = (g.y + 1LL * m * g.stepX - 1LL * n * g.stepY) >> 8;
            const Bits &p = patterns[gray.empty() ? 0 : gray[m][n]];
            for (int j = 0; j < p.h; ++j) {
                for (int i = 0; i < p.w; ++i) {
                    const long long x = px + i, y = py + j;
                    if (x >= 0 && y >= 0 && x < w && y < h && p.at(i, j)) {
                        out.set(static_cast<int>(x), static_cast<int>(y), 1);
                    }
                }
            }
        }
    }
    return out;
}

TEST(JBIG2Halftone, GrayValuesPickThePatterns)
{
    const std::vector<Bits> patterns = fourPatterns();
    // Cells 4 pixels apart; the second grid is rotated (HRY set), so that rows step right and columns up.
    const std::vector<std::vector<unsigned int>> gray = {{0, 1, 2}, {3, 2, 1}};
    struct Case
    {
        const char *name;
        Grid grid;
        unsigned int combOp;
    };
    const Case cases[] = {
        {"axis-aligned", {3, 2, 0, 0, 4 << 8, 0}, 0},
        {"rotated, offset by fractions", {3, 2, 2 << 8 | 0x80, 8 << 8 | 0x40, 3 << 8, 1 << 8}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = pageInfo(16, 16) + patternDict(1, patterns) +
                                   halftone(2, 16, 16, c.combOp << 4, c.grid, grayPlanes(gray, 2), {1});
        const Decoded d = decode(stream);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.messages, std::vector<std::string>{});
        EXPECT_EQ(d.page, painted(16, 16, c.grid, gray, patterns).packed());
    }
}

TEST(JBIG2Halftone, SkippedCellsAreTestedInWholePixels)
{
    // One full pattern: no planes. The cells lie at -4, -3 and -2 pixels (x of -1024, -767 and -510): the first is
    // wholly left of the region and skipped, the second reaches column 0 although x + HPW is far below 256.
    const std::vector<Bits> full(1, fourPatterns()[3]);
    const Grid grid = {3, 1, -1024, 0, 257, 0};
    const std::string stream = pageInfo(4, 4) + patternDict(1, full) + halftone(2, 4, 4, 1 << 3, grid, "", {1});
    const Decoded d = decode(stream);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.messages, std::vector<std::string>{});
    EXPECT_EQ(d.page, painted(4, 4, grid, {}, full).packed());
    EXPECT_EQ(d.page, std::string(4, '\xc0'));

    // With skipping, the planes hold no bits for skipped cells: a 2-pattern grid whose first column lies left.
    const std::vector<Bits> two = {fourPatterns()[1], fourPatterns()[3]};
    const Grid wide = {3, 2, -1024, 0, 4 << 8, 0};
    const std::vector<std::vector<unsigned int>> gray = {{1, 0, 1}, {0, 1, 1}};
    const std::string skipping = pageInfo(8, 8) + patternDict(1, two) +
                                 halftone(2, 8, 8, 1 << 3, wide, grayPlanes(gray, 1, {{1, 0, 0}, {1, 0, 0}}), {1});
    const Decoded s = decode(skipping);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.messages, std::vector<std::string>{});
    EXPECT_EQ(s.page, painted(8, 8, wide, gray, two).packed());
}

TEST(JBIG2Halftone, Failures)
{
    const std::vector<Bits> patterns = fourPatterns();
    const std::vector<Bits> three(patterns.begin(), patterns.begin() + 3);
    const Grid grid = {3, 2, 0, 0, 4 << 8, 0};
    const std::string planes = grayPlanes({{0, 1, 2}, {3, 2, 1}}, 2);
    const std::string head = pageInfo(16, 16) + patternDict(1, patterns);
    // An intermediate MMR region of four white rows, a vertical-0 code each.
    const std::string bitmap = segment(3, 36, regionInfo(4, 4, 0, 0) + u8(1) + "\xf0");
    const std::string empty(16 * 2, '\0');
    const jbig2test::StreamCase cases[] = {
        // The fourth cell's gray value 3 names no pattern of three.
        {"gray value beyond the patterns",
         pageInfo(16, 16) + patternDict(1, three) + halftone(2, 16, 16, 0, grid, planes, {1}),
         false,
         empty,
         {"Bad pattern bitmap"}},
        {"no reference",
         head + halftone(2, 16, 16, 0, grid, planes, {}),
         false,
         empty,
         {"Bad symbol dictionary reference in JBIG2 halftone segment"}},
        {"two references",
         head + halftone(2, 16, 16, 0, grid, planes, {1, 1}),
         false,
         empty,
         {"Bad symbol dictionary reference in JBIG2 halftone segment"}},
        {"a bitmap referred to",
         head + bitmap + halftone(4, 16, 16, 0, grid, planes, {3}),
         false,
         empty,
         {"Bad symbol dictionary reference in JBIG2 halftone segment"}},
        {"region of width 0",
         head + halftone(2, 0, 16, 0, grid, planes, {1}),
         false,
         empty,
         {"Bad bitmap size in JBIG2 halftone segment"}},
        {"grid of height 0",
         head + halftone(2, 16, 16, 0, {3, 0, 0, 0, 1024, 0}, planes, {1}),
         false,
         empty,
         {"Bad grid size in JBIG2 halftone segment"}},
        {"grid of 2^31 cells",
         head + halftone(2, 16, 16, 0, {0x10000, 0x8000, 0, 0, 1024, 0}, planes, {1}),
         false,
         empty,
         {"Bad grid size in JBIG2 halftone segment"}},
        {"truncated header",
         head + segment(2, 22, regionInfo(16, 16, 0, 0) + u8(0) + u32(3), {1}),
         false,
         empty,
         {"Unexpected EOF in JBIG2 stream"}},
        // GRAYMAX 0xFFFFFFFF, and a collective bitmap wider than a bitmap may be, fail without a message.
        {"GRAYMAX 2^32 - 1",
         pageInfo(16, 16) + segment(1, 16, u8(0) + u8(4) + u8(4) + u32(0xffffffff) + "\xff\xac"),
         false,
         empty,
         {}},
        {"collective of 2^31 pixels",
         pageInfo(16, 16) + segment(1, 16, u8(0) + u8(2) + u8(4) + u32(0x3fffffff)),
         false,
         empty,
         {}},
        // HDPW 200 puts the first adaptive pixel beyond -128: no collective bitmap.
        {"adaptive pixel out of range",
         pageInfo(16, 16) + segment(1, 16, u8(0) + u8(200) + u8(1) + u32(0) + "\xff\xac"),
         false,
         empty,
         {}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 16);
    }
}

// Bits written most significant first, padded with 0 to a byte.
std::string bitString(const std::vector<std::pair<unsigned int, unsigned int>> &fields)
{
    std::string out;
    unsigned int acc = 0, n = 0;
    for (const auto &[value, bits] : fields) {
        for (unsigned int i = bits; i-- > 0;) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++n == 8) {
                out += static_cast<char>(acc);
                acc = n = 0;
            }
        }
    }
    if (n) {
        out += static_cast<char>(acc << (8 - n));
    }
    return out;
}

std::string tables(unsigned int flags, int low, int high, const std::string &bits)
{
    return segment(1, 53,
                   u8(flags) + u32(static_cast<unsigned int>(low)) + u32(static_cast<unsigned int>(high)) + bits);
}

TEST(JBIG2Halftone, TablesSegments)
{
    // flags: bit 0 HTOOB, bits 1-3 HTPS - 1, bits 4-6 HTRS - 1.
    const unsigned int ps4rs4 = (3 << 1) | (3 << 4);
    const jbig2test::StreamCase cases[] = {
        // One line of range length 4 covers 0 to 15 and ends the loop before 10; then the lower and upper
        // prefix lengths: 16 bits, the segment's 2 bytes.
        {"one line, no out-of-band", tables(ps4rs4, 0, 10, bitString({{1, 4}, {4, 4}, {2, 4}, {3, 4}})), true, "", {}},
        // With HTOOB a third prefix length follows: 20 bits in 3 bytes.
        {"one line and out-of-band",
         tables(ps4rs4 | 1, 0, 10, bitString({{1, 4}, {4, 4}, {2, 4}, {3, 4}, {3, 4}})),
         true,
         "",
         {}},
        // Three lines of range length 2 (0-3, 4-7, 8-11) before 10.
        {"three lines",
         tables(ps4rs4, 0, 10, bitString({{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {3, 4}, {3, 4}})),
         true,
         "",
         {}},
        // Range length 32: the next range would start beyond 2^31 - 1.
        {"range length 32",
         tables((3 << 1) | (5 << 4), 0, 10, bitString({{1, 4}, {32, 6}, {2, 4}, {3, 4}})),
         false,
         "",
         {}},
        {"range length 33",
         tables((3 << 1) | (5 << 4), 0, 10, bitString({{1, 4}, {33, 6}, {2, 4}, {3, 4}})),
         false,
         "",
         {"Unexpected data in JBIG2 stream"}},
        // No range below HTLOW -2^31.
        {"HTLOW -2^31", tables(ps4rs4, INT_MIN, INT_MIN, bitString({{1, 4}, {1, 4}})), false, "", {}},
        // The data end inside the loop.
        {"data ending among the lines", segment(1, 53, u8(ps4rs4) + u32(0) + u32(100) + "\x11", {}, 12), false, "", {}},
        {"truncated header", segment(1, 53, u8(ps4rs4) + u32(0), {}, 9), false, "", {"Unexpected EOF in JBIG2 stream"}},
        // Prefix lengths 1 and then 40: a step of more than 31 bits.
        {"no codes to assign",
         tables((7 << 1) | (3 << 4), 0, 10, bitString({{1, 8}, {4, 4}, {40, 8}, {2, 8}})),
         false,
         "",
         {"Failed to build table for JBIG2 stream"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 8);
    }
}

} // namespace
