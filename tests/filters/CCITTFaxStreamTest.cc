#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "filters/CCITTFaxStream.h"
#include "tests/filters/DecoderTestSupport.h"
#include "tests/support/TestSupport.h"

using decodertest::ErrorCapture;
using decodertest::fixture;
using decodertest::memStream;
using decodertest::readAll;
using decodertest::sameBytes;

namespace {

struct CCITTParams
{
    int k = 0;
    bool endOfLine = false;
    bool byteAlign = false;
    int columns = 1728;
    int rows = 0;
    bool endOfBlock = true;
    bool blackIs1 = false;
};

std::unique_ptr<CCITTFaxStream> ccitt(const std::string &data, const CCITTParams &p)
{
    return std::make_unique<CCITTFaxStream>(memStream(data), p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                                            p.endOfBlock, p.blackIs1, 0);
}

std::string invert(std::string bytes)
{
    for (char &c : bytes) {
        c = static_cast<char>(~c);
    }
    return bytes;
}

// Clears the padding bits after the last pixel of each row: BlackIs1 inverts them with the rest of the byte.
std::string maskPadding(std::string bits, int columns)
{
    const int stride = (columns + 7) / 8;
    const unsigned char keep = static_cast<unsigned char>(0xff00 >> (columns % 8 == 0 ? 8 : columns % 8));
    for (size_t end = stride; end <= bits.size(); end += stride) {
        bits[end - 1] = static_cast<char>(bits[end - 1] & keep);
    }
    return bits;
}

// The fixtures are TIFF strips that PIL wrote through libtiff from a synthetic scanned page and from a page with
// runs longer than 2560 pixels; the expected bits are PIL's own decoding of those TIFFs. PIL stores them
// min-is-black, so the coded white is PIL's black: BlackIs1 true gives PIL's bytes.
struct FixtureCase
{
    const char *data;
    const char *bits;
    int columns;
    int k;
    bool endOfLine;
    bool byteAlign;
};

constexpr FixtureCase fixtureCases[] = {
    {"scan_g4.ccitt", "scan.bits", 320, -1, false, false},
    {"scan_g3_1d.ccitt", "scan.bits", 320, 0, true, false},
    {"scan_g3_2d.ccitt", "scan.bits", 320, 1, true, false},
    {"scan_g3_2d_fill.ccitt", "scan.bits", 320, 1, true, true},
    {"wide_g4.ccitt", "wide.bits", 2900, -1, false, false},
    {"wide_g3_1d.ccitt", "wide.bits", 2900, 0, true, false},
    {"wide_g3_2d.ccitt", "wide.bits", 2900, 1, true, false},
    {"wide_g3_2d_fill.ccitt", "wide.bits", 2900, 1, true, true},
};

TEST(CCITTFaxStream, FixturesDecodeToTheBitsPILDecodes)
{
    for (const FixtureCase &c : fixtureCases) {
        SCOPED_TRACE(c.data);
        const std::string expected = fixture(c.bits);
        ASSERT_FALSE(expected.empty());
        // EndOfLine given as in the data, and left false: G3 strips begin with an end-of-line code, which
        // switches it on by itself.
        for (const bool endOfLine : {c.endOfLine, false}) {
            ErrorCapture errors;
            CCITTParams p{c.k, endOfLine, c.byteAlign, c.columns, 0, true, true};
            auto s = ccitt(fixture(c.data), p);
            EXPECT_TRUE(sameBytes(maskPadding(readAll(*s, false), c.columns), expected));
            EXPECT_TRUE(errors.all().empty()) << errors.all().front();
            p.blackIs1 = false;
            EXPECT_TRUE(sameBytes(maskPadding(readAll(*ccitt(fixture(c.data), p), false), c.columns),
                                  maskPadding(invert(expected), c.columns)));
        }
    }
}

TEST(CCITTFaxStream, LookCharDoesNotConsumeAndRewindRestarts)
{
    const std::string expected = fixture("scan.bits");
    auto s = ccitt(fixture("scan_g4.ccitt"), CCITTParams{-1, false, false, 320, 0, true, true});
    ASSERT_TRUE(s->rewind());
    std::string out;
    for (int i = 0; i < 100; ++i) {
        const int c = s->lookChar();
        ASSERT_EQ(c, s->lookChar());
        ASSERT_EQ(c, s->getChar());
        out.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(out, expected.substr(0, 100));
    EXPECT_TRUE(sameBytes(readAll(*s, false), expected));
}

TEST(CCITTFaxStream, RowsBoundTheImageOnlyWithoutEndOfBlock)
{
    const std::string expected = fixture("scan.bits");
    const std::string data = fixture("scan_g4.ccitt");
    EXPECT_TRUE(
        sameBytes(readAll(*ccitt(data, {-1, false, false, 320, 10, false, true}), false), expected.substr(0, 10 * 40)));
    // All 96 rows given: the end-of-block code that follows is not read as another row.
    {
        ErrorCapture errors;
        EXPECT_TRUE(sameBytes(readAll(*ccitt(data, {-1, false, false, 320, 96, false, true}), false), expected));
        EXPECT_TRUE(errors.all().empty());
    }
    EXPECT_TRUE(sameBytes(readAll(*ccitt(data, {-1, false, false, 320, 10, true, true}), false), expected));
}

TEST(CCITTFaxStream, HandBuiltRows)
{
    struct Case
    {
        const char *name;
        std::string data;
        CCITTParams params;
        std::string expected;
    };
    const Case cases[] = {
        // Eight vertical-0 codes: eight all-white rows of width 8 against the all-white reference.
        {"g4 white", std::string(1, '\xff'), {-1, false, false, 8, 0, true, false}, std::string(8, '\xff')},
        {"g4 white, BlackIs1", std::string(1, '\xff'), {-1, false, false, 8, 0, true, true}, std::string(8, '\0')},
        // 1-D: white 3 (1000), black 2 (11), white 3 (1000) = 10 pixels: 1110 0111 | 00xx.
        {"1d mixed", std::string("\x8e\x00", 2), {0, false, false, 8, 1, false, false}, "\xe7"},
        // Columns 0 decodes as one column: V0 gives one white pixel per row.
        {"columns 0", std::string(1, '\xc0'), {-1, false, false, 0, 2, false, false}, "\x80\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(*ccitt(c.data, c.params), false), c.expected);
    }
}

TEST(CCITTFaxStream, AOneDimensionalRowCutShortIsCompletedAtOnce)
{
    // White 4, black 3, white 2, black 2, white 3 (1011 10 0111 11 1000), then the data end: the rest of the row
    // is white, not one-pixel runs of alternating colour. A huge Columns costs its output, not a read per pixel.
    const std::string data("\xb9\xf8", 2);
    for (const int columns : {32, 1 << 24}) {
        SCOPED_TRACE(columns);
        ErrorCapture errors;
        const std::string out = readAll(*ccitt(data, {0, false, false, columns, 1, false, false}), false);
        ASSERT_EQ(out.size(), static_cast<size_t>(columns / 8));
        EXPECT_EQ(out.substr(0, 2), "\xf1\x9f");
        EXPECT_EQ(out.find_first_not_of('\xff', 2), std::string::npos);
    }
}

TEST(CCITTFaxStream, UnallocatableColumnsGiveAnEmptyStream)
{
    ErrorCapture errors;
    auto s = ccitt(fixture("scan_g4.ccitt"), {-1, false, false, INT_MAX - 10, 0, true, false});
    EXPECT_EQ(readAll(*s, false), "");
    EXPECT_EQ(s->getChar(), EOF);
}

// Row i of packed rows of `stride` bytes.
std::string rowOf(const std::string &bits, int stride, int i)
{
    return bits.substr(static_cast<size_t>(i) * stride, stride);
}

// Whole rows of `stride` bytes counted back from the end, so that output that lost a row still lines up.
std::string lastRows(const std::string &bits, int stride, int n)
{
    return bits.size() < static_cast<size_t>(n) * stride ? std::string() : bits.substr(bits.size() - n * stride);
}

TEST(CCITTFaxStream, DamagedRowsResynchroniseAtTheNextEndOfLine)
{
    const std::string expected = fixture("scan.bits");
    struct Case
    {
        const char *data;
        int k;
        size_t from;
        size_t to;
        char fill;
    };
    // All-ones bytes code runs of 7 white and 2 black pixels (one-dimensional) or vertical-0 codes (two-
    // dimensional): the damaged row grows too long or loses its end-of-line code.
    const Case cases[] = {
        {"scan_g3_1d.ccitt", 0, 600, 606, '\xff'},
        {"scan_g3_1d.ccitt", 0, 700, 712, '\xff'},
        {"scan_g3_2d.ccitt", 1, 600, 606, '\xff'},
        {"scan_g3_2d.ccitt", 1, 1000, 1002, '\xff'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.data) + " at " + std::to_string(c.from));
        std::string data = fixture(c.data);
        for (size_t i = c.from; i < c.to; ++i) {
            data[i] = c.fill;
        }
        ErrorCapture errors;
        const std::string out = readAll(*ccitt(data, {c.k, true, false, 320, 0, true, true}), false);
        if (c.k == 0) {
            EXPECT_TRUE(errors.contains("CCITTFax row is wrong length"));
        }
        // A damaged row may swallow the one after it, never more; the rows before the damage are intact.
        ASSERT_EQ(out.size() % 40, 0u);
        EXPECT_GE(out.size(), 95u * 40);
        EXPECT_LE(out.size(), 96u * 40);
        // The rows average 17 coded bytes.
        const size_t before = c.from / 25;
        EXPECT_TRUE(sameBytes(out.substr(0, before * 40), expected.substr(0, before * 40)));
        // After the next end-of-line code (and, for two-dimensional data, the next one-dimensional row)
        // decoding is back in step.
        EXPECT_TRUE(sameBytes(lastRows(out, 40, 30), lastRows(expected, 40, 30)));
    }
}

TEST(CCITTFaxStream, ABadModeCodeEndsTheStreamAfterTheRow)
{
    std::string data = fixture("scan_g3_2d.ccitt");
    const size_t cut = 600;
    for (size_t i = cut; i < cut + 6; ++i) {
        data[i] = '\0';
    }
    ErrorCapture errors;
    const std::string out = readAll(*ccitt(data, {1, true, false, 320, 0, true, true}), false);
    EXPECT_TRUE(errors.contains("in CCITTFax stream"));
    EXPECT_EQ(out.size() % 40, 0u);
    EXPECT_LT(out.size(), 40u * 40);
    EXPECT_TRUE(sameBytes(out.substr(0, 25 * 40), fixture("scan.bits").substr(0, 25 * 40)));
}

TEST(CCITTFaxStream, RowsLongerThanColumnsAreCut)
{
    const std::string expected = fixture("scan.bits");
    ErrorCapture errors;
    const std::string out = readAll(*ccitt(fixture("scan_g3_1d.ccitt"), {0, true, false, 300, 0, true, true}), false);
    EXPECT_TRUE(errors.contains("CCITTFax row is wrong length"));
    ASSERT_EQ(out.size(), 96u * 38);
    for (int i = 0; i < 96; ++i) {
        SCOPED_TRACE(i);
        const std::string row = rowOf(out, 38, i);
        const std::string full = rowOf(expected, 40, i);
        EXPECT_EQ(row.substr(0, 37), full.substr(0, 37));
        // 300 = 37 * 8 + 4: the low four bits of the last byte are padding.
        EXPECT_EQ(static_cast<unsigned char>(row[37]) & 0xf0, static_cast<unsigned char>(full[37]) & 0xf0);
    }
}

TEST(CCITTFaxStream, TruncatedAndGarbageDataEndWithoutHanging)
{
    const std::string g4 = fixture("scan_g4.ccitt");
    for (const size_t length : {size_t{0}, size_t{1}, size_t{5}, g4.size() / 2}) {
        SCOPED_TRACE(length);
        ErrorCapture errors;
        const std::string out = readAll(*ccitt(g4.substr(0, length), {-1, false, false, 320, 0, true, true}));
        EXPECT_LE(out.size(), 96u * 40 + 40);
    }
    const std::string garbage(3000, '\x5a');
    for (const int k : {-1, 0, 1}) {
        for (const bool endOfBlock : {true, false}) {
            ErrorCapture errors;
            readAll(*ccitt(garbage, {k, true, false, 100, 0, endOfBlock, false}), false);
        }
    }
}

TEST(CCITTFaxStream, DataThatBeginWithAnEndOfLineCodeSwitchOnEndOfLineHandling)
{
    auto s = ccitt(fixture("scan_g3_1d.ccitt"), {0, false, false, 320, 0, true, true});
    EXPECT_EQ(s->getPSFilter(2, ""),
              std::optional<std::string>("<< /Columns 320 /BlackIs1 true >> /CCITTFaxDecode filter\n"));
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(s->getPSFilter(2, ""),
              std::optional<std::string>("<< /EndOfLine true /Columns 320 /BlackIs1 true >> /CCITTFaxDecode filter\n"));
    // So a damaged row resynchronises at the next end-of-line code although EndOfLine was not given.
    std::string data = fixture("scan_g3_1d.ccitt");
    for (size_t i = 600; i < 606; ++i) {
        data[i] = '\xff';
    }
    ErrorCapture errors;
    const std::string out = readAll(*ccitt(data, {0, false, false, 320, 0, true, true}), false);
    EXPECT_TRUE(sameBytes(lastRows(out, 40, 60), lastRows(fixture("scan.bits"), 40, 60)));
}

TEST(CCITTFaxStream, PostScriptFilterAndKind)
{
    auto s = ccitt("", {-1, true, true, 320, 96, false, true});
    EXPECT_EQ(s->getKind(), strCCITTFax);
    EXPECT_FALSE(s->getPSFilter(1, "  ").has_value());
    EXPECT_EQ(s->getPSFilter(2, "  "), std::optional<std::string>("  << /K -1 /EndOfLine true /EncodedByteAlign true "
                                                                  "/Columns 320 /Rows 96 /EndOfBlock false "
                                                                  "/BlackIs1 true >> /CCITTFaxDecode filter\n"));
    EXPECT_EQ(ccitt("", {0, false, false, 1728, 0, true, false})->getPSFilter(3, ""),
              std::optional<std::string>("<< /Columns 1728 >> /CCITTFaxDecode filter\n"));
    EXPECT_TRUE(s->isBinary());
}

} // namespace
