// Unicode read from glyph names that the configuration's tables do not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/GlyphNameParsing.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

// The defaults form the plain setting of these tests: ligatures and variants are on, while table
// lookup and numeric names have to be switched on by a case.
struct Switches
{
    bool names = false;
    bool ligatures = true;
    bool numeric = false;
    bool hex = false;
    bool variants = true;
};

std::vector<Unicode> parse(const char *name, Switches s, int capacity = 8)
{
    // The buffer holds eight values whatever the capacity, so a smaller capacity tests the limit
    // the parser is told and not the size of the storage. A negative count is treated as none.
    std::vector<Unicode> out(8, 0);
    const int n = parseCharName(name, out.data(), capacity, s.names, s.ligatures, s.numeric, s.hex, s.variants);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

class GlyphNameParsing : public ::testing::Test
{
protected:
    // Declared before params, because members are initialised in this order and params needs the
    // path. The empty directory adds no names of its own.
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(GlyphNameParsing, NamesGiveTheirValues)
{
    const Switches plain;
    Switches numeric;
    numeric.numeric = true;
    Switches names;
    names.names = true;
    struct Case
    {
        const char *name;
        Switches switches;
        // Empty when the name gives no value at all.
        std::vector<Unicode> expected;
    } cases[] = {
        {"uni00410042", plain, {0x41, 0x42}},
        {"uni0041", plain, {0x41}},
        {"uniD800", plain, {}},                   // a surrogate
        {"uni0041D80000E9", plain, {0x41, 0xe9}}, // surrogate groups are dropped, the others kept
        {"uni00G1", plain, {}},                   // a group that is not hexadecimal
        {"uniFFFF", plain, {0xffff}},
        {"uni004", plain, {}}, // length 6: not a "uni" name
        {"u1F600", plain, {0x1f600}},
        {"u0041", plain, {0x41}},
        {"u10FFFF", plain, {0x10ffff}},
        {"u110000", plain, {}}, // beyond Unicode, and not numeric
        {"uD800", plain, {}},
        {"u12", plain, {}},      // too short
        {"A.sc", plain, {0x41}}, // the variant is stripped and the rest looked up
        {"f_f_i", plain, {0x66, 0x66, 0x69}},
        {"f_i.alt", plain, {0x66, 0x69}},
        {"uni0066_uni0069", plain, {0x66, 0x69}},
        {"f__i_", plain, {0x66, 0x69}}, // empty components are skipped
        {".notdef", plain, {}},
        {".sc", plain, {}},
        {"A", plain, {}}, // names off: no table lookup
        {"A", names, {0x41}},
        {"g12", numeric, {12}},
        {"12_", numeric, {12}},
        {"12.5", numeric, {12}}, // the variant ".5" is stripped first
        {"cid33", numeric, {}},
    };
    for (const Case &c : cases) {
        // A new capture for every case takes up the messages that some names cause; they are not
        // checked here.
        testsupport::ErrorCapture errors;
        EXPECT_EQ(parse(c.name, c.switches), c.expected) << c.name;
    }
}

TEST_F(GlyphNameParsing, LigatureComponentThatGivesNothingIsReported)
{
    testsupport::ErrorCapture errors;
    // With numeric names off, "x99" has no meaning. The component is reported, but the value of
    // "f" before it is kept.
    EXPECT_EQ(parse("f_x99", Switches{}), std::vector<Unicode>{0x66});
    ASSERT_EQ(errors.records().size(), 1u);
    EXPECT_EQ(errors.records()[0].category, errSyntaxWarning);
    EXPECT_EQ(errors.messages()[0], "Could not parse ligature component \"x99\" of \"f_x99\" in parseCharName");
}

TEST_F(GlyphNameParsing, OutputStopsAtItsCapacity)
{
    testsupport::ErrorCapture errors;
    // Two of three ligature components fit; the third is not tried, and not reported.
    EXPECT_EQ(parse("f_f_i", Switches{}, 2), (std::vector<Unicode>{0x66, 0x66}));
    // Hitting the limit in a "uni" name also cuts the result short without a message.
    EXPECT_EQ(parse("uni004100420043", Switches{}, 2), (std::vector<Unicode>{0x41, 0x42}));
    EXPECT_TRUE(errors.messages().empty());

    // A capacity of zero on entry is different from filling up on the way: it is reported as an
    // internal error, even for a simple name.
    EXPECT_EQ(parse("A", Switches{}, 0), std::vector<Unicode>{});
    ASSERT_EQ(errors.records().size(), 1u);
    EXPECT_EQ(errors.records()[0].category, errInternal);
    EXPECT_EQ(errors.messages()[0],
              "Zero-length output buffer (recursion overflow?) in parseCharName, component \"A\"");
}

// In decimal form, letters before the number are skipped, but "cid33" shows that not every prefix
// is accepted. In hexadecimal form, two digits are needed with at most one letter before them:
// "Cd7" gives 0xd7, while "7" and "ABCD" fail. A single trailing character such as "." is
// tolerated, more are not.
TEST(ParseNumericName, DecimalAndHexadecimalForms)
{
    struct Case
    {
        const char *name;
        bool hex;
        bool ok;
        // Results wrap to 32 bits. "g-3" reads -3, which becomes 0xfffffffd, and 99999999999 is
        // 0x174876e7ff, of which the low 32 bits 0x4876e7ff remain.
        unsigned int value;
    } cases[] = {
        {"g12", false, true, 12},         {"12", false, true, 12},   {"ab12", false, true, 12},
        {"cid33", false, false, 0},       {"12.5", false, false, 0}, {"12_", false, true, 12},
        {"12.", false, true, 12},         {"g", false, false, 0},    {"", false, false, 0},
        {"g-3", false, true, 0xfffffffd}, {"Cd7", true, true, 0xd7}, {"7F", true, true, 0x7f},
        {"ABCD", true, false, 0},         {"7", true, false, 0},     {"1d7", true, false, 0},
        {"ff.x", true, false, 0},         {"ff.", true, true, 0xff}, {"x99999999999", false, true, 0x4876e7ff},
    };
    for (const Case &c : cases) {
        unsigned int value = 0;
        EXPECT_EQ(parseNumericName(c.name, c.hex, &value), c.ok) << c.name;
        // The value is compared only on success; for a refused name just the return value counts.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.name;
        }
        // The output pointer is optional: a null one must give the same verdict.
        EXPECT_EQ(parseNumericName(c.name, c.hex, nullptr), c.ok) << c.name;
    }
}

} // namespace
