// Generic and refinement regions through whole JBIG2 streams built here: arithmetic regions coded by the
// test's MQ encoder over contexts formed pixel by pixel (the model that the decoder's shift registers must
// agree with, for every template and adaptive pixel), typical prediction, the end-of-data rules, MMR regions
// (a Group 4 page that libtiff coded, and hand-made rows for the messages), and refinement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filters/JBIG2TestSupport.h"

using jbig2test::AT;
using jbig2test::Bits;
using jbig2test::decode;
using jbig2test::pageInfo;
using jbig2test::regionInfo;
using jbig2test::segment;
using jbig2test::u32;
using jbig2test::u8;

namespace {

std::string atBytes(int templ, const std::vector<AT> &at)
{
    std::string s;
    for (int i = 0; i < (templ == 0 ? 4 : 1); ++i) {
        s += u8(static_cast<unsigned int>(at[static_cast<size_t>(i)].dx)) +
             u8(static_cast<unsigned int>(at[static_cast<size_t>(i)].dy));
    }
    return s;
}

// An immediate generic region over a page of its size.
std::string genericPage(const Bits &bits, int templ, const std::vector<AT> &at, bool tpgdOn,
                        const std::vector<int> &typical = {})
{
    const std::string data = regionInfo(bits.w, bits.h, 0, 0) + u8((templ << 1) | (tpgdOn ? 8 : 0)) +
                             atBytes(templ, at) + jbig2test::encodeGeneric(bits, templ, at, tpgdOn, typical);
    return pageInfo(bits.w, bits.h) + segment(1, 38, data);
}

const std::vector<AT> nominalAT[4] = {{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}, {{3, -1}}, {{2, -1}}, {{2, -1}}};

TEST(JBIG2GenericRegion, ArithmeticRegionsMatchThePixelModel)
{
    // Adaptive pixels at their default places (template 0's, then those of templates 2 and 3), on the rows of
    // the template and far above, left in the current row (from the row's own register, from memory), and at the
    // ends of their range.
    const std::vector<std::vector<AT>> atSets = {
        {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}},    {{2, -1}, {-3, -1}, {2, -2}, {-2, -2}},
        {{-1, 0}, {-8, 0}, {-9, 0}, {-33, 0}},     {{-32, 0}, {-7, 0}, {127, -1}, {-128, -1}},
        {{-4, -5}, {6, -7}, {-8, -9}, {10, -128}}, {{17, -2}, {-85, -10}, {91, 46}, {-25, 103}},
    };
    const int widths[] = {1, 3, 8, 13, 64, 77};
    for (int templ = 0; templ < 4; ++templ) {
        for (const std::vector<AT> &set : atSets) {
            for (const int w : widths) {
                std::vector<AT> at = set;
                // Rows below are not allowed: those of the last set are mirrored for templates 1 to 3 too.
                for (AT &a : at) {
                    if (a.dy > 0) {
                        a.dy = -a.dy;
                    }
                }
                const Bits bits = Bits::picture(w, 19, static_cast<unsigned int>(w * 7 + templ));
                const jbig2test::Decoded d = decode(genericPage(bits, templ, at, false));
                SCOPED_TRACE("template " + std::to_string(templ) + ", width " + std::to_string(w) + ", A1 " +
                             std::to_string(at[0].dx) + "," + std::to_string(at[0].dy));
                EXPECT_TRUE(d.ok);
                EXPECT_EQ(d.messages, std::vector<std::string>{});
                EXPECT_EQ(jbig2test::pixelsOf(d.page, w), bits.packed());
            }
        }
    }
}

TEST(JBIG2GenericRegion, TypicalPrediction)
{
    for (int templ = 0; templ < 4; ++templ) {
        Bits bits = Bits::picture(29, 12, 3);
        // Rows 0 and 1 typical: row 0 stays 0 and row 1 copies it. Rows 5 and 6 copy row 4.
        for (int x = 0; x < bits.w; ++x) {
            bits.set(x, 0, 0);
            bits.set(x, 1, 0);
            bits.set(x, 5, bits.at(x, 4));
            bits.set(x, 6, bits.at(x, 4));
        }
        const jbig2test::Decoded d = decode(genericPage(bits, templ, nominalAT[templ], true, {0, 1, 5, 6}));
        EXPECT_TRUE(d.ok) << templ;
        EXPECT_EQ(jbig2test::pixelsOf(d.page, bits.w), bits.packed()) << templ;
    }
}

TEST(JBIG2GenericRegion, AdaptivePixelsMustLieBefore)
{
    struct Case
    {
        AT a1;
        bool ok;
    };
    for (const Case &c : {Case{{-1, 0}, true}, Case{{0, 0}, false}, Case{{1, 0}, false}, Case{{2, 1}, false}}) {
        std::vector<AT> at = nominalAT[0];
        at[0] = c.a1;
        const Bits bits = Bits::picture(16, 4, 1);
        std::vector<AT> coded = at;
        coded[0] = {-1, 0};
        const std::string data =
            regionInfo(16, 4, 0, 0) + u8(0) + atBytes(0, at) + jbig2test::encodeGeneric(bits, 0, coded, false);
        const jbig2test::Decoded d = decode(pageInfo(16, 4) + segment(1, 38, data));
        // An invalid one makes the segment fail without a message.
        EXPECT_EQ(d.ok, c.ok) << c.a1.dx << "," << c.a1.dy;
        EXPECT_EQ(d.messages, std::vector<std::string>{});
        EXPECT_EQ(jbig2test::pixelsOf(d.page, 16) == bits.packed(), c.ok);
    }
}

TEST(JBIG2GenericRegion, EndOfDataStopsSomeTemplates)
{
    // Three bytes of coded data for a 32 x 32 region: the others come from the end of the data, read as 0xFF.
    struct Case
    {
        int templ;
        AT a1;
        bool decodesOn;
    };
    const Case cases[] = {{0, {3, -1}, true}, {1, {3, -1}, false},  {2, {8, -1}, false},
                          {2, {9, -1}, true}, {3, {-8, -1}, false}, {3, {-9, -1}, true}};
    for (const Case &c : cases) {
        std::vector<AT> at = nominalAT[c.templ];
        at[0] = c.a1;
        const std::string data = regionInfo(32, 32, 0, 0, 2) + u8(c.templ << 1) + atBytes(c.templ, at) + "\x12\x34\x56";
        const jbig2test::Decoded d = decode(pageInfo(32, 32) + segment(1, 38, data));
        SCOPED_TRACE("template " + std::to_string(c.templ) + ", A1 x " + std::to_string(c.a1.dx));
        // Either way the decoder has read past the segment.
        EXPECT_FALSE(d.ok);
        if (c.decodesOn) {
            EXPECT_NE(d.page, std::string(32 * 4, '\0'));
            EXPECT_EQ(d.messages, std::vector<std::string>{"Previous segment handler read too many bytes"});
        } else {
            EXPECT_EQ(d.page, std::string(32 * 4, '\0'));
            EXPECT_EQ(d.messages, std::vector<std::string>{});
        }
    }
}

TEST(JBIG2GenericRegion, UnknownLengthEndsWithARowCount)
{
    const Bits bits = Bits::picture(40, 10, 9);
    const std::string data = regionInfo(40, 10, 0, 0) + u8(0) + atBytes(0, nominalAT[0]) +
                             jbig2test::encodeGeneric(bits, 0, nominalAT[0], false) + u32(10);
    const std::string stream = pageInfo(40, 10) + segment(1, 38, data, {}, 0xffffffff) + segment(2, 51, "");
    const jbig2test::Decoded d = decode(stream);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.messages, std::vector<std::string>{});
    EXPECT_EQ(jbig2test::pixelsOf(d.page, 40), bits.packed());
}

// A Group 4 page coded by libtiff (tests/data/filters/make_fixtures.py) is MMR data of a generic region. The
// expected bits are PIL's decoding of it; their 1 is the coded black (PIL wrote the TIFF min-is-black).
std::string scanPage()
{
    return decodertest::fixture("scan.bits");
}

std::string mmrRegion(const std::string &coded, unsigned int w, unsigned int h, long long length = -1)
{
    const std::string data = regionInfo(w, h, 0, 0) + u8(1) + coded;
    return pageInfo(w, h) + segment(1, 38, data, {}, length);
}

TEST(JBIG2GenericRegion, MMRRegions)
{
    const std::string g4 = decodertest::fixture("scan_g4.ccitt");
    const std::string withoutEOFB = g4.substr(0, g4.size() - 3);
    const auto n = static_cast<long long>(g4.size()) + 18;
    const std::string blank(40 * 96, '\0');
    const jbig2test::StreamCase cases[] = {
        {"exact length", mmrRegion(g4, 320, 96), true, scanPage(), {}},
        // What follows the rows up to the length is skipped by the bitmap decoder, not left over.
        {"longer", mmrRegion(g4 + "xy", 320, 96), true, scanPage(), {}},
        {"unknown length", mmrRegion(g4 + u32(96), 320, 96, 0xffffffff), true, scanPage(), {}},
        {"unknown length, no EOFB",
         mmrRegion(withoutEOFB + "\xff\xff\xff\xff" + u32(96), 320, 96, 0xffffffff),
         true,
         scanPage(),
         {"Missing EOFB in JBIG2 MMR bitmap data"}},
        {"length ends before the rows",
         mmrRegion(g4, 320, 96, n - 10),
         false,
         blank,
         {"Error in mmrDecoder skikpping"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 320);
    }
}

TEST(JBIG2GenericRegion, MMRRowsOutOfRange)
{
    struct Case
    {
        const char *bits;
        unsigned int w;
        std::string row; // the page's first row, 1 black
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // Horizontal: a white run of 10 on a row of 8.
        {"001 00111 0000110111", 8, std::string(1, '\0'), {"JBIG2 MMR row is wrong length (10)"}},
        // Vertical left 3 from b1 = 2 on a row of 2: before the start of the row, so black from 0.
        {"0000010 1", 2, "\xc0", {"Invalid JBIG2 MMR code"}},
    };
    for (const Case &c : cases) {
        std::string coded;
        int n = 0;
        unsigned int acc = 0;
        for (const char *p = c.bits; *p; ++p) {
            if (*p == ' ') {
                continue;
            }
            acc = (acc << 1) | (*p == '1');
            if (++n == 8) {
                coded.push_back(static_cast<char>(acc));
                n = 0;
                acc = 0;
            }
        }
        if (n) {
            coded.push_back(static_cast<char>(acc << (8 - n)));
        }
        const jbig2test::Decoded d = decode(mmrRegion(coded, c.w, 1));
        EXPECT_EQ(d.messages, c.messages) << c.bits;
        EXPECT_EQ(jbig2test::pixelsOf(d.page, static_cast<int>(c.w)), c.row) << c.bits;
    }
}

// An intermediate generic region (segment 1) of the reference, then a refinement segment.
std::string refinementStream(const Bits &ref, const Bits &bits, int templ, bool tpgrOn, const std::vector<AT> &at,
                             const std::vector<int> &typical, unsigned int type, std::vector<unsigned int> refs)
{
    const std::string refData = regionInfo(ref.w, ref.h, 0, 0) + u8(0) + atBytes(0, nominalAT[0]) +
                                jbig2test::encodeGeneric(ref, 0, nominalAT[0], false);
    std::string data = regionInfo(bits.w, bits.h, 0, 0) + u8(templ | (tpgrOn ? 2 : 0));
    if (templ == 0) {
        for (const AT &a : at) {
            data += u8(static_cast<unsigned int>(a.dx)) + u8(static_cast<unsigned int>(a.dy));
        }
    }
    data += jbig2test::encodeRefinement(bits, ref, templ, 0, 0, at, tpgrOn, typical);
    return pageInfo(bits.w, bits.h) + segment(1, 36, refData) + segment(2, type, data, refs);
}

// A refinement of ref: most pixels kept, some flipped.
Bits refined(const Bits &ref, unsigned int seed)
{
    Bits bits = ref;
    unsigned int r = seed;
    for (size_t i = 0; i < bits.p.size(); ++i) {
        r = r * 1103515245u + 12345u;
        if ((r >> 16) % 17 == 0) {
            bits.p[i] ^= 1;
        }
    }
    return bits;
}

TEST(JBIG2GenericRegion, RefinementMatchesThePixelModel)
{
    // Refinement adaptive pixels are not range-checked: those off either bitmap read 0.
    const std::vector<std::vector<AT>> atSets = {
        {{-1, -1}, {-1, -1}}, {{-5, 0}, {3, 2}}, {{-40, 0}, {-100, -90}}, {{4, 0}, {120, 1}}, {{2, 3}, {0, 0}}};
    for (const int w : {1, 7, 16, 45}) {
        const Bits ref = Bits::picture(w, 14, static_cast<unsigned int>(w));
        const Bits bits = refined(ref, static_cast<unsigned int>(w) + 5);
        for (int templ = 0; templ < 2; ++templ) {
            for (const std::vector<AT> &at : atSets) {
                if (templ == 1 && &at != &atSets[0]) {
                    continue;
                }
                for (const bool tpgrOn : {false, true}) {
                    SCOPED_TRACE("width " + std::to_string(w) + ", template " + std::to_string(templ) + ", A1 " +
                                 std::to_string(at[0].dx) + "," + std::to_string(at[0].dy) +
                                 (tpgrOn ? ", TPGRON" : ""));
                    // With TPGRON, rows 0 to 3 and 9 are typical: their uniform pixels must copy the reference.
                    Bits target = bits;
                    const std::vector<int> typical = tpgrOn ? std::vector<int>{0, 1, 2, 3, 9} : std::vector<int>{};
                    for (const int y : typical) {
                        for (int x = 0; x < w; ++x) {
                            int sum = 0;
                            for (int j = -1; j <= 1; ++j) {
                                for (int i = -1; i <= 1; ++i) {
                                    sum += ref.at(x + i, y + j);
                                }
                            }
                            if (sum == 0 || sum == 9) {
                                target.set(x, y, sum ? 1 : 0);
                            }
                        }
                    }
                    const jbig2test::Decoded d =
                        decode(refinementStream(ref, target, templ, tpgrOn, at, typical, 42, {1}));
                    EXPECT_TRUE(d.ok);
                    EXPECT_EQ(d.messages, std::vector<std::string>{});
                    EXPECT_EQ(jbig2test::pixelsOf(d.page, w), target.packed());
                }
            }
        }
    }
}

TEST(JBIG2GenericRegion, RefinementReferences)
{
    const Bits ref = Bits::picture(24, 8, 2);
    const Bits bits = refined(ref, 3);
    const std::vector<AT> at = {{-1, -1}, {-1, -1}};
    const std::string coded = jbig2test::encodeRefinement(bits, ref, 0, 0, 0, at, false);
    const std::string refData = regionInfo(24, 8, 0, 0) + u8(0) + atBytes(0, nominalAT[0]) +
                                jbig2test::encodeGeneric(ref, 0, nominalAT[0], false);
    const std::string header = regionInfo(24, 8, 0, 0) + u8(0) + "\xff\xff\xff\xff";
    const std::string head = pageInfo(24, 8) + segment(1, 36, refData);
    // An intermediate refinement is kept under its number for a later one; a reference is used up.
    const std::string twice = jbig2test::encodeRefinement(bits, bits, 0, 0, 0, at, false);
    const jbig2test::StreamCase cases[] = {
        {"one reference", head + segment(2, 42, header + coded, {1}), true, bits.packed(), {}},
        {"kept refinement",
         head + segment(2, 40, header + coded, {1}) + segment(3, 42, header + twice, {2}),
         true,
         bits.packed(),
         {}},
        {"reference used up",
         head + segment(2, 42, header + coded, {1}) + segment(3, 42, header + coded, {1}),
         false,
         bits.packed(),
         {"Bad bitmap reference in JBIG2 generic refinement segment"}},
        {"two references",
         head + segment(2, 42, header + coded, {1, 1}),
         false,
         std::string(24, '\0'),
         {"Bad reference in JBIG2 generic refinement segment"}},
        {"missing reference",
         head + segment(2, 42, header + coded, {7}),
         false,
         std::string(24, '\0'),
         {"Bad bitmap reference in JBIG2 generic refinement segment"}},
        // The end of the data inside the region: no bitmap, and the segment itself succeeds (the length check
        // then finds it read past its end).
        {"end of data",
         head + segment(2, 42, header + "\x01"),
         false,
         std::string(24, '\0'),
         {"readGenericRefinementRegionSeg with null bitmap", "Previous segment handler read too many bytes"}},
        {"truncated header",
         head + segment(2, 42, header.substr(0, 12)),
         false,
         std::string(24, '\0'),
         {"Unexpected EOF in JBIG2 stream"}},
    };
    for (const jbig2test::StreamCase &c : cases) {
        jbig2test::expectDecodes(c, 24);
    }
}

TEST(JBIG2GenericRegion, RefinementOfThePageArea)
{
    // Without a referred-to segment the region refines the page below it: here a part of an immediate region.
    const Bits page = Bits::picture(40, 12, 6);
    Bits area(17, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 17; ++x) {
            area.set(x, y, page.at(x + 9, y + 4));
        }
    }
    const Bits bits = refined(area, 8);
    const std::vector<AT> at = {{-1, -1}, {-1, -1}};
    const std::string pageData = regionInfo(40, 12, 0, 0) + u8(0) + atBytes(0, nominalAT[0]) +
                                 jbig2test::encodeGeneric(page, 0, nominalAT[0], false);
    const std::string refData = regionInfo(17, 6, 9, 4, 4) + u8(0) + "\xff\xff\xff\xff" +
                                jbig2test::encodeRefinement(bits, area, 0, 0, 0, at, false);
    const jbig2test::Decoded d = decode(pageInfo(40, 12) + segment(1, 38, pageData) + segment(2, 42, refData));
    Bits expected = page;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 17; ++x) {
            expected.set(x + 9, y + 4, bits.at(x, y));
        }
    }
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(jbig2test::pixelsOf(d.page, 40), expected.packed());
}

} // namespace
