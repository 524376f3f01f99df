/*
 * Checks character classes, case mapping and NFKC normalization, first against Python's
 * unicodedata and then against cases written by hand. The Python scripts print their answers as
 * text, which is read back in exactly the order it was written and compared with the library's
 * results. Normalization goes through one helper that copies the returned arrays and frees them.
 * The later tests cover what a comparison of single characters cannot show: index maps,
 * right-to-left order, very long runs of marks and the size limit.
 */
#include "base/UnicodeTypeTable.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using U = std::vector<Unicode>;

// For a non-empty result, index has one entry more than out, the last being the end of the input.
// Both are empty when the library returned no array.
struct Normalized
{
    U out;
    std::vector<int> index;
};

// Calls the library and takes over its two malloc'd arrays, copying them before freeing them. A
// null result is accepted only with length 0 and no index array; len starts at -1, so a length
// that was never written would fail that check.
Normalized nfkc(const U &in, bool reverseRTL = false)
{
    int len = -1;
    int *idx = nullptr;
    Unicode *out = unicodeNormalizeNFKC(in.data(), static_cast<int>(in.size()), &len, &idx, reverseRTL);
    Normalized r;
    if (out) {
        r.out.assign(out, out + len);
        r.index.assign(idx, idx + len + 1);
    } else {
        EXPECT_EQ(len, 0);
        EXPECT_EQ(idx, nullptr);
    }
    std::free(out);
    std::free(idx);
    return r;
}

// The script goes into a file, so its many lines need no shell quoting. A failing exit status is
// recorded but the output is still returned, and the callers' checks on its content have to cope
// with that.
std::string runPython(const std::string &script)
{
    testsupport::TempFile file(script, "oracle.py");
    int status = -1;
    std::string out = testsupport::runCommand(std::string(testsupport::systemPython()) + " " + file.path(), &status);
    EXPECT_EQ(status, 0);
    return out;
}

// Reads hex numbers separated by commas: "66,69" gives 0x66 and 0x69. Empty pieces are skipped.
U parseCodePoints(const std::string &field)
{
    U result;
    std::istringstream in(field);
    std::string hex;
    while (std::getline(in, hex, ',')) {
        if (!hex.empty()) {
            result.push_back(static_cast<Unicode>(std::stoul(hex, nullptr, 16)));
        }
    }
    return result;
}

// The tables come from Python's unicodedata (tools/gen-unicode-tables.py); the lookups are checked against that
// same database over every code point, so any fault in the table layout or the lookups shows.
TEST(UnicodeTables, EveryCodePointAgreesWithUnicodedata)
{
    // The output is the version, one line with a class letter for each of the first 0x10000 code
    // points, then tagged lines for the code points that change. Folding is limited to the listed
    // pages and to results of a single character. U+1E9E folds to two letters, so its lowercase
    // U+00DF is used instead; U+0130 has no single-character form either way and stays itself.
    // Uppercase falls back to title case in the same way, which turns U+1FB3 into U+1FBC.
    const std::string script = R"(import unicodedata, sys
w = sys.stdout.write
w(unicodedata.unidata_version + '\n')
def bidi(c):
    b = unicodedata.bidirectional(chr(c))
    return 'L' if b == 'L' else 'R' if b in ('R', 'AL') else '#' if b in ('EN', 'AN') else 'N'
w(''.join(bidi(c) for c in range(0x10000)) + '\n')
pages = set(range(0, 6)) | {0x1e, 0x1f, 0x21, 0x24, 0xff, 0x104, 0x10c, 0x118, 0x16e, 0x1e9}
def fold(c):
    f = chr(c).casefold()
    if len(f) == 1: return ord(f)
    l = chr(c).lower()
    return ord(l) if len(l) == 1 else c
def upper(c):
    for m in (chr(c).upper(), chr(c).title()):
        if len(m) == 1: return ord(m)
    return c
for c in range(0x1ea00):
    if c >> 8 in pages and fold(c) != c:
        w('F %x %x\n' % (c, fold(c)))
    if upper(c) != c:
        w('U %x %x\n' % (c, upper(c)))
for c in range(0x110000):
    n = unicodedata.normalize('NFKC', chr(c))
    if n != chr(c):
        w('N %x %s\n' % (c, ','.join('%x' % ord(x) for x in n)))
)";
    std::istringstream lines(runPython(script));
    std::string version, bidi;
    // The two header lines are taken with getline before the tagged lines are read word by word,
    // so this order must match the script.
    std::getline(lines, version);
    std::getline(lines, bidi);
    // Character data changes between Unicode versions, so with another version in Python the
    // differences below would not point to a fault.
    EXPECT_EQ(version, unicodeTablesVersion());
    ASSERT_EQ(bidi.size(), 0x10000u);
    int mismatches = 0;
    // Counts every failure but prints only the first ten, since a fault in a table could otherwise
    // flood the output.
    auto check = [&mismatches](bool ok, const char *what, Unicode c) {
        if (!ok && ++mismatches <= 10) {
            ADD_FAILURE() << what << " U+" << std::hex << c;
        }
    };
    for (Unicode c = 0; c < 0x10000; ++c) {
        char t = bidi[c];
        check(unicodeIsLeftToRight(c) == (t == 'L'), "left-to-right", c);
        check(unicodeIsRightToLeft(c) == (t == 'R'), "right-to-left", c);
        check(unicodeIsNumber(c) == (t == '#'), "number", c);
        check(unicodeIsAlphaNum(c) == (t != 'N'), "alphanumeric", c);
    }
    // The class tests cover only the first 0x10000 code points and answer false above them. That
    // includes U+1E900, a right-to-left letter in Unicode, and values beyond the last code point.
    for (Unicode c : {0x10000u, 0x1e900u, 0x10ffffu, 0x110000u, 0xffffffffu}) {
        check(!unicodeIsLeftToRight(c) && !unicodeIsRightToLeft(c) && !unicodeIsNumber(c) && !unicodeIsAlphaNum(c),
              "astral class", c);
    }

    std::vector<Unicode> fold(0x110000), upper(0x110000);
    std::vector<U> normalized(0x110000);
    // Every code point starts out mapped to itself, because the script lists only those that
    // change.
    for (Unicode c = 0; c < 0x110000; ++c) {
        fold[c] = upper[c] = c;
        normalized[c] = {c};
    }
    std::string kind, cp, rest;
    while (lines >> kind >> cp >> rest) {
        Unicode c = static_cast<Unicode>(std::stoul(cp, nullptr, 16));
        if (kind == "F") {
            fold[c] = static_cast<Unicode>(std::stoul(rest, nullptr, 16));
        } else if (kind == "U") {
            upper[c] = static_cast<Unicode>(std::stoul(rest, nullptr, 16));
        } else {
            normalized[c] = parseCodePoints(rest);
        }
    }
    for (Unicode c = 0; c < 0x110000; ++c) {
        check(unicodeCaseFold(c) == fold[c], "case fold", c);
        check(unicodeToUpperCase(c) == upper[c], "upper case", c);
        check(nfkc({c}).out == normalized[c], "NFKC", c);
    }
    EXPECT_EQ(mismatches, 0);
}

// Sequences that exercise reordering, blocked and unblocked composition, starters composing with starters and
// algorithmic Hangul; expected values from Python's unicodedata.normalize.
TEST(UnicodeTables, RandomSequencesAgreeWithUnicodedata)
{
    // The pool mixes marks of different combining classes, Hangul jamo and syllables, and
    // characters that decompose. The fixed seed makes a run repeatable. Each output line holds the
    // input and its normalized form, separated by a space.
    const std::string script = R"(import random, unicodedata
random.seed(1234)
pool = [0x41, 0x61, 0x6f, 0x75, 0x3b1, 0x3c9, 0x415, 0x627, 0x5d0, 0xb47, 0xb3e, 0xb57, 0xb56, 0x1100, 0x1112,
        0x1161, 0x1175, 0x11a7, 0x11a8, 0x11c2, 0xac00, 0xac01, 0xd7a3, 0x300, 0x301, 0x302, 0x303, 0x308, 0x31b,
        0x323, 0x327, 0x328, 0x334, 0x345, 0x35c, 0x3099, 0x309a, 0x304b, 0x30cf, 0xfb01, 0xfb4f, 0x1e9b, 0x2126,
        0x212b, 0xfdfa, 0x1f80, 0x344, 0x11099, 0x110ba, 0x1d15e, 0x1d165, 0x3131, 0x314f, 0xff76, 0xff9e, 0xbc]
for _ in range(3000):
    s = ''.join(chr(random.choice(pool)) for _ in range(random.randint(1, 8)))
    print(','.join('%x' % ord(c) for c in s), ','.join('%x' % ord(c) for c in unicodedata.normalize('NFKC', s)))
)";
    std::istringstream lines(runPython(script));
    std::string in, expected;
    int cases = 0;
    while (lines >> in >> expected) {
        ++cases;
        U input = parseCodePoints(in);
        EXPECT_EQ(nfkc(input).out, parseCodePoints(expected)) << in;
    }
    // Without this count, a script that printed nothing would pass, because the loop would have no
    // case to check.
    EXPECT_EQ(cases, 3000);
}

TEST(UnicodeTables, NormalizationIndexMaps)
{
    struct Case
    {
        U in;
        U out;
        std::vector<int> index;
    };
    // Each index entry names the input position its output came from, and the extra last entry is
    // the input length. U+FB01 gives f and i, both from 0, and then 1. In 41 31b 301 the acute
    // joins the A across the horn, so the horn keeps position 1 and the end is 3.
    const Case cases[] = {
        {{0xfb01}, {0x66, 0x69}, {0, 0, 1}},
        {{0x65, 0x301}, {0xe9}, {0, 2}},
        {{0x1100, 0x1161}, {0xac00}, {1, 2}}, // a syllable stands where its last jamo was
        {{0x1100, 0x1161, 0x11a8, 0x41}, {0xac01, 0x41}, {2, 3, 4}},
        {{0xac00, 0x11a8}, {0xac01}, {1, 2}},
        {{0xac00, 0x11a7}, {0xac00, 0x11a7}, {0, 1, 2}}, // U+11A7 is no trailing consonant
        {{0x61, 0x323, 0x302, 0x62}, {0x1ead, 0x62}, {0, 3, 4}},
        {{0x61, 0x302, 0x323}, {0x1ead}, {0, 3}},         // reordered before composing
        {{0x41, 0x31b, 0x301}, {0xc1, 0x31b}, {0, 1, 3}}, // the horn does not block the acute
        {{0xb47, 0xb3e}, {0xb4b}, {0, 2}},                // two starters compose
        {{0x2460, 0xbd}, {0x31, 0x31, 0x2044, 0x32}, {0, 1, 1, 1, 2}},
        {{}, {}, {}},
    };
    for (const Case &c : cases) {
        Normalized r = nfkc(c.in);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(r.index, c.index) << testing::PrintToString(c.in);
    }
    int len = -1;
    Unicode fb01 = 0xfb01;
    // The index map is optional: with a null pointer only the text is returned.
    Unicode *out = unicodeNormalizeNFKC(&fb01, 1, &len, nullptr);
    ASSERT_EQ(len, 2);
    EXPECT_EQ(out[1], 0x69u);
    std::free(out);
}

TEST(UnicodeTables, ReverseRightToLeftDecompositions)
{
    // U+FB4F HEBREW LIGATURE ALEF LAMED decomposes to alef, lamed; written reversed for right-to-left layout.
    EXPECT_EQ(nfkc({0xfb4f}).out, (U{0x5d0, 0x5dc}));
    EXPECT_EQ(nfkc({0xfb4f}, true).out, (U{0x5dc, 0x5d0}));
    // Left-to-right decompositions keep their order.
    EXPECT_EQ(nfkc({0xfb01, 0xfb4f}, true).out, (U{0x66, 0x69, 0x5dc, 0x5d0}));
}

TEST(UnicodeTables, LongRunOfMarksStaysLinear)
{
    // The dot below has a lower combining class than the acute, so it must move ahead of all
    // 200000 acutes before it joins the e. That leaves one letter and 200000 marks. No time is
    // measured; work growing with the square of the length would show as a very slow test.
    U in(200000, 0x301);
    in.insert(in.begin(), 0x65);
    in.push_back(0x323);
    Normalized r = nfkc(in);
    ASSERT_EQ(r.out.size(), 200001u);
    EXPECT_EQ(r.out[0], 0x1eb9u); // e with dot below, the dot sorted before the acutes
    EXPECT_EQ(r.out[1], 0x301u);
}

// U+FDFA decomposes into 18 code points: 30 million of them would need more than 2^29 - 1 output code points.
TEST(UnicodeTablesDeathTest, ImpossibleSizeAborts)
{
    // This style starts the test program anew for the child process instead of continuing straight
    // after the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 30000000 times 18 is 540000000, above the limit of 536870911. The large input is built
    // inside the statement, so only the child process allocates it.
    EXPECT_DEATH(
        {
            std::vector<Unicode> in(30000000, 0xfdfa);
            int len = 0;
            unicodeNormalizeNFKC(in.data(), static_cast<int>(in.size()), &len, nullptr);
        },
        "Bogus memory allocation size");
}

TEST(UnicodeTables, WhitespacePresentationFormsAndFolding)
{
    const Unicode spaces[] = {0x9,    0xa,    0xb,    0xc,    0xd,    0x20,   0x85,   0xa0,
                              0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                              0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
    int count = 0;
    for (Unicode c = 0; c < 0x110000; ++c) {
        count += unicodeIsWhitespace(c);
    }
    // Together with the loop below this is a complete check: 24 in total, and the 24 distinct
    // values listed are all accepted, so no other code point can be.
    EXPECT_EQ(count, 24);
    for (Unicode c : spaces) {
        EXPECT_TRUE(unicodeIsWhitespace(c)) << std::hex << c;
    }
    // U+1680 is a space in Unicode but is deliberately expected not to count here.
    EXPECT_FALSE(unicodeIsWhitespace(0x1680));
    EXPECT_FALSE(unicodeIsWhitespace(0x200b));
    EXPECT_TRUE(unicodeIsPresentationForm(0xfb00));
    EXPECT_TRUE(unicodeIsPresentationForm(0xfb4f));
    EXPECT_FALSE(unicodeIsPresentationForm(0xfb50));
    EXPECT_FALSE(unicodeIsPresentationForm(0xfaff));

    // U+2C00 stays unchanged although Unicode gives it a lowercase form, because its page is not
    // among those folded. U+1EA00 is the first value after the last folded page, and 0xffffffff
    // must come back untouched.
    const std::pair<Unicode, Unicode> folds[] = {
        {0x41, 0x61},       {0x3c2, 0x3c3},     {0xb5, 0x3bc},      {0x17f, 0x73},           {0x1c5, 0x1c6},
        {0x212a, 0x6b},     {0xff21, 0xff41},   {0x130, 0x130},     {0x1e9e, 0xdf},          {0x2c00, 0x2c00},
        {0x10400, 0x10428}, {0x1e900, 0x1e922}, {0x1ea00, 0x1ea00}, {0xffffffff, 0xffffffff}};
    for (const auto &[c, folded] : folds) {
        EXPECT_EQ(unicodeCaseFold(c), folded) << std::hex << c;
    }
    // U+00DF keeps its value because its uppercase is two letters. U+2C30 does change, so
    // uppercase mapping reaches pages that folding leaves alone.
    const std::pair<Unicode, Unicode> uppers[] = {{0x61, 0x41},       {0xdf, 0xdf},       {0xff, 0x178},
                                                  {0x1c6, 0x1c4},     {0x1fb3, 0x1fbc},   {0x2c30, 0x2c00},
                                                  {0x1e922, 0x1e900}, {0x10428, 0x10400}, {0x1ea00, 0x1ea00}};
    for (const auto &[c, upperCase] : uppers) {
        EXPECT_EQ(unicodeToUpperCase(c), upperCase) << std::hex << c;
    }
    // Hebrew and Arabic letters have different bidirectional classes in Unicode, and both must
    // count as right-to-left. The same goes for Arabic-Indic and ASCII digits, which both count as
    // numbers.
    EXPECT_TRUE(unicodeIsRightToLeft(0x5d0));
    EXPECT_TRUE(unicodeIsRightToLeft(0x627));
    EXPECT_TRUE(unicodeIsNumber(0x660));
    EXPECT_TRUE(unicodeIsNumber(0x30));
}

} // namespace
