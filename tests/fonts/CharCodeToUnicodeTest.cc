#include <array>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fonts/CharCodeToUnicode.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;

// The values of a code as "0041 0043"; empty when the code is unmapped.
std::string mapped(const CharCodeToUnicode &ctu, CharCode c)
{
    const Unicode *u = nullptr;
    Unicode scratch = 0;
    const int n = ctu.mapToUnicode(c, &u, &scratch);
    std::string out;
    for (int i = 0; i < n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), i ? " %04X" : "%04X", u[i]);
        out += buf;
    }
    return out;
}

std::string hex4(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%04X", v);
    return buf;
}

struct EntryCase
{
    const char *text;
    std::vector<std::pair<CharCode, const char *>> expected;
    std::vector<std::string> messages;
};

const std::string illegalValue = "Illegal entry in ToUnicode CMap";

TEST(CharCodeToUnicode, ToUnicodeBlocks)
{
    const EntryCase cases[] = {
        // bfchar: the last entry of a code counts; values are checked, empty and partial digits allowed.
        {"2 beginbfchar <0041> <0062> <0041> <0063> endbfchar", {{0x41, "0063"}}, {}},
        {"1 beginbfchar <01> <D800> endbfchar 1 beginbfchar <02> <FFFE> <03> <FDD0> <04> <DFFF> endbfchar",
         {{1, "FFFD"}, {2, "FFFD"}, {3, "FFFD"}, {4, "FFFD"}},
         {}},
        {"1 beginbfchar <01> <> <02> <1> <03> <0041> endbfchar", {{1, ""}, {2, "0001"}, {3, "0041"}}, {}},
        // Five to seven digits are one unit and a string entry; the digits past the last group are ignored.
        {"1 beginbfchar <05> <00410> <06> <0041004> endbfchar", {{5, "0041"}, {6, "0041"}}, {}},
        {"1 beginbfchar <07> <D835DC00> <08> <00660069> <09> <DC00D835> endbfchar",
         {{7, "1D400"}, {8, "0066 0069"}, {9, "FFFD FFFD"}},
         {}},
        // A string replaces the single value, a later single value the string, and back.
        {"1 beginbfchar <41> <0061> <41> <00660069> endbfchar", {{0x41, "0066 0069"}}, {}},
        {"1 beginbfchar <41> <00660069> <41> <0061> <42> <00660069> <42> <0062> <42> <00660066> endbfchar",
         {{0x41, "0061"}, {0x42, "0066 0066"}},
         {}},
        // A bad digit: a single value leaves the code as it was, a string still clears its single value.
        {"1 beginbfchar <41> <0061> <41> <00G1> <42> <0062> <42> <00620G62> endbfchar",
         {{0x41, "0061"}, {0x42, ""}},
         {illegalValue, illegalValue}},
        {"1 beginbfchar <4G> <0041> <43> 67 <44> endbfchar",
         {},
         {"Illegal entry in bfchar block in ToUnicode CMap", "Illegal entry in bfchar block in ToUnicode CMap",
          "Illegal entry in bfchar block in ToUnicode CMap"}},
        {"1 beginbfchar <45> <0041>", {{0x45, "0041"}}, {}},
        // A code above the largest two-byte code is reported and kept; beyond three bytes it is dropped.
        {"1 beginbfchar <020000> <0041> <01000000> <0042> endbfchar",
         {{0x20000, "0041"}, {0x1000000, ""}},
         {"Invalid entry in bfchar block in ToUnicode CMap", "Invalid entry in bfchar block in ToUnicode CMap"}},

        // bfrange: the offset goes to the last unit.
        {"1 beginbfrange <0020> <0022> <0041> endbfrange", {{0x20, "0041"}, {0x21, "0042"}, {0x22, "0043"}}, {}},
        {"1 beginbfrange <0020> <0022> <00410042> endbfrange",
         {{0x20, "0041 0042"}, {0x21, "0041 0043"}, {0x22, "0041 0044"}},
         {}},
        {"1 beginbfrange <10> <12> <D835DC00> endbfrange", {{0x10, "1D400"}, {0x11, "1D401"}, {0x12, "1D402"}}, {}},
        {"1 beginbfrange <30> <31> <FFFD> endbfrange", {{0x30, "FFFD"}, {0x31, "FFFD"}}, {}},
        {"1 beginbfrange <0000> <0002> [<0041> <0042>] endbfrange", {{0, "0041"}, {1, "0042"}, {2, ""}}, {}},
        {"1 beginbfrange <00> <01> [<0041> /x] <05> <05> <0045> endbfrange",
         {{0, "0041"}, {1, ""}, {5, "0045"}},
         {"Illegal entry in bfrange block in ToUnicode CMap"}},
        {"1 beginbfrange <00> <02> [<00660069> <0041>] endbfrange", {{0, "0066 0069"}, {1, "0041"}}, {}},
        {"1 beginbfrange <05> <03> <0041> <0x> <08> <0041> <09> <09> 65 endbfrange",
         {},
         {"Illegal entry in bfrange block in ToUnicode CMap", "Illegal entry in bfrange block in ToUnicode CMap"}},
        {"1 beginbfrange <00> <02> <00G1> endbfrange", {{0, ""}, {2, ""}}, {illegalValue}},
        {"1 beginbfrange <00> <01> endbfrange", {}, {"Illegal entry in bfrange block in ToUnicode CMap"}},
        {"1 beginbfrange <FFFE> <1FFFF> <0041> endbfrange",
         {{0xfffe, "0041"}, {0xffff, "0042"}, {0x10000, ""}},
         {"Invalid entry in bfrange block in ToUnicode CMap"}},

        // CID blocks carry decimal values, stored as they stand.
        {"1 begincidrange <0000> <00FF> 32 endcidrange",
         {{0, "0020"}, {0xff, "011F"}, {0x100, ""}},
         {"Invalid 'begincidrange' operator in ToUnicode CMap"}},
        {"1 begincidchar <41> 66 <42> x <43> -1 <4G> 5 endcidchar",
         {{0x41, "0042"}, {0x42, ""}, {0x43, "FFFFFFFF"}},
         {"Invalid 'begincidchar' operator in ToUnicode CMap", "Illegal entry in cidchar block in ToUnicode CMap"}},
        {"1 begincidrange <0005> <0003> 7 <10000> <10001> 9 endcidrange",
         {},
         {"Invalid 'begincidrange' operator in ToUnicode CMap", "Invalid entry in cidrange block in ToUnicode CMap"}},
        {"1 begincidchar <41>",
         {},
         {"Invalid 'begincidchar' operator in ToUnicode CMap", "Illegal entry in cidchar block in ToUnicode CMap"}},

        // Without a configuration no file can be used.
        {"/Other usecmap 1 beginbfchar <41> <0041> endbfchar",
         {{0x41, "0041"}},
         {"Couldn't find ToUnicode CMap file for 'Other'"}},
    };
    for (const EntryCase &c : cases) {
        ErrorCapture errors;
        std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(c.text, 16);
        EXPECT_EQ(errors.messages(), c.messages) << c.text;
        EXPECT_EQ(ctu == nullptr, c.expected.empty()) << c.text;
        if (!ctu) {
            continue;
        }
        for (const auto &[code, expected] : c.expected) {
            EXPECT_EQ(mapped(*ctu, code), expected) << c.text << " code " << std::hex << code;
        }
    }
}

TEST(CharCodeToUnicode, NothingStoredGivesNoMap)
{
    ErrorCapture errors;
    for (const char *text : {"", "begincmap endcmap", "1 begincodespacerange <00> <FF> endcodespacerange",
                             "1 beginbfchar endbfchar", "1 beginbfrange <05> <03> <0041> endbfrange", "\x01\x02 % x"}) {
        EXPECT_EQ(CharCodeToUnicode::createFromCMapString(text, 16), nullptr) << text;
    }
    // A value that is not valid still counts as stored.
    EXPECT_NE(CharCodeToUnicode::createFromCMapString("1 beginbfchar <41> <G> endbfchar", 16), nullptr);
}

// Code widths 8 and 16 bound the codes that are reported; any other width takes 32-bit codes.
TEST(CharCodeToUnicode, CodeWidthSetsTheLargestCode)
{
    ErrorCapture errors;
    const char *text = "1 beginbfchar <0141> <0041> endbfchar 1 beginbfrange <00F0> <0100> <0061> endbfrange";
    std::unique_ptr<CharCodeToUnicode> narrow = CharCodeToUnicode::createFromCMapString(text, 8);
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Invalid entry in bfchar block in ToUnicode CMap",
                                                           "Invalid entry in bfrange block in ToUnicode CMap"}));
    EXPECT_EQ(mapped(*narrow, 0x141), "0041");
    EXPECT_EQ(mapped(*narrow, 0xf0), "0061"); // the last code clamped to 0xFF
    EXPECT_EQ(mapped(*narrow, 0xff), "0070");
    EXPECT_EQ(mapped(*narrow, 0x100), "");
    errors.clear();
    std::unique_ptr<CharCodeToUnicode> wide = CharCodeToUnicode::createFromCMapString(
        "1 beginbfrange <00FFFFFE> <01000001> <0041> endbfrange 1 begincidrange <00120000> <00120001> 66 endcidrange",
        32);
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Invalid 'begincidrange' operator in ToUnicode CMap"}));
    EXPECT_EQ(mapped(*wide, 0xfffffe), "0041");
    EXPECT_EQ(mapped(*wide, 0xffffff), "0042");
    EXPECT_EQ(mapped(*wide, 0x1000000), "");
    EXPECT_EQ(mapped(*wide, 0x120001), "0043");
}

// The flat table grows to 256, then doubles, else to the block of 256 that holds the code, and stops at the
// two-byte codes: one code above them is one entry of its own.
TEST(CharCodeToUnicode, GrowthRuleAndSparseHighCodes)
{
    auto ctu = std::make_unique<CharCodeToUnicode>(std::nullopt, std::vector<Unicode>{});
    const std::pair<CharCode, size_t> steps[] = {
        {0x10, 256},
        {0x100, 512},
        {0x1234, 0x1300},
        {0x1300, 0x2600},
        {0xf000, 0xf100},
        {0xffff, 0x10000},
        // Without the sparse store this code alone would grow the table to 16 million entries.
        {0xffffff, 0x10000},
        {0x123456, 0x10000},
    };
    for (const auto &[code, size] : steps) {
        ctu->addMapping(code, "0041", 4, 0);
        EXPECT_EQ(ctu->getLength(), size) << std::hex << code;
        EXPECT_EQ(mapped(*ctu, code), "0041") << std::hex << code;
    }
    EXPECT_EQ(mapped(*ctu, 0xfffffe), "");
    ctu->addMapping(0x1000000, "0041", 4, 0);
    EXPECT_EQ(mapped(*ctu, 0x1000000), "");
    // A string at a high code, then a single value over it.
    ctu->addMapping(0x200000, "00410042", 8, 0);
    EXPECT_EQ(mapped(*ctu, 0x200000), "0041 0042");
    ctu->addMapping(0x200000, "0043", 4, 0);
    EXPECT_EQ(mapped(*ctu, 0x200000), "0043");

    // The cidToUnicode loader and the 8-bit maps keep the sizes they are given.
    std::array<Unicode, 256> values{};
    values[0x41] = 0x61;
    std::unique_ptr<CharCodeToUnicode> simple = CharCodeToUnicode::createFor8BitFont(values);
    EXPECT_EQ(simple->getLength(), 256u);
    EXPECT_EQ(mapped(*simple, 0x41), "0061");
    EXPECT_EQ(mapped(*simple, 0x42), "");
}

// Codes above 0xFFFF are capped at 65,536 entries of their own: the next one is refused, once reported.
TEST(CharCodeToUnicode, HighCodesAreCapped)
{
    ErrorCapture errors;
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(
        "1 begincidrange <00010000> <00020001> 100 endcidrange 1 beginbfchar <00030000> <0041> endbfchar", 32);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(errors.count("Too many codes above 0xFFFF in ToUnicode CMap"), 1);
    EXPECT_EQ(mapped(*ctu, 0x10000), hex4(100));
    EXPECT_EQ(mapped(*ctu, 0x1ffff), hex4(100 + 0xffff));
    EXPECT_EQ(mapped(*ctu, 0x20000), "");
    EXPECT_EQ(mapped(*ctu, 0x30000), "");
    EXPECT_EQ(ctu->getLength(), 256u);
}

// A string entry for every code, written twice: each code keeps exactly one entry, found by its index, so the
// reverse lookup no longer finds a string that was replaced.
TEST(CharCodeToUnicode, MultiValueEntriesAreReplacedAndIndexed)
{
    std::string text = "1 beginbfrange <0000> <FFFF> <4E000000> endbfrange 1 beginbfrange <0000> <FFFF> <4E010000> "
                       "endbfrange 2 beginbfchar <0010> <4E024E024E024E02> <0010> <4E034E03> endbfchar";
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(text, 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(mapped(*ctu, 0x10), "4E03 4E03");
    EXPECT_EQ(mapped(*ctu, 0x1234), "4E01 1234");
    CharCode code = 0;
    const Unicode replaced[] = {0x4e00, 0x1234};
    EXPECT_FALSE(ctu->mapToCharCode(replaced, 2, &code));
    const Unicode longer[] = {0x4e02, 0x4e02, 0x4e02, 0x4e02};
    EXPECT_FALSE(ctu->mapToCharCode(longer, 4, &code));
    const Unicode current[] = {0x4e01, 0x1234};
    ASSERT_TRUE(ctu->mapToCharCode(current, 2, &code));
    EXPECT_EQ(code, 0x1234u);

    // 65,536 string entries looked up four times each: a backward search of a list of entries makes some
    // nine billion comparisons of it; indexed by code it takes milliseconds, sanitizers included.
    const auto start = std::chrono::steady_clock::now();
    size_t found = 0;
    for (int round = 0; round < 4; ++round) {
        for (CharCode c = 0; c <= 0xffff; ++c) {
            const Unicode *u = nullptr;
            Unicode scratch = 0;
            if (ctu->mapToUnicode(c, &u, &scratch) == 2 && (u[0] == 0x4e01 || c == 0x10)) {
                ++found;
            }
        }
    }
    EXPECT_EQ(found, 4u * 0x10000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A hostile stream: string ranges over the whole code space, repeated. The values of all strings and the codes
// the ranges cover are capped, each reported once, so the map stays bounded and the parse ends.
TEST(CharCodeToUnicode, RangesAndStringsAreCapped)
{
    ErrorCapture errors;
    std::string longValue;
    for (int i = 0; i < 63; ++i) {
        longValue += "0041";
    }
    std::unique_ptr<CharCodeToUnicode> ctu =
        CharCodeToUnicode::createFromCMapString("1 beginbfrange <0000> <FFFF> <" + longValue + "> endbfrange", 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too many multi-value entries in ToUnicode CMap"});
    const size_t fit = (size_t(1) << 21) / 63;
    EXPECT_EQ(mapped(*ctu, static_cast<CharCode>(fit - 1)).size(), 63u * 5 - 1);
    EXPECT_EQ(mapped(*ctu, static_cast<CharCode>(fit)), "");

    errors.clear();
    std::string ranges;
    for (int i = 0; i < 300; ++i) {
        ranges += "1 beginbfrange <0000> <FFFF> <" + hex4(static_cast<unsigned>(0x100 + i)) + "> endbfrange\n";
    }
    ctu = CharCodeToUnicode::createFromCMapString(ranges, 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too many codes in the ranges of ToUnicode CMap"});
    EXPECT_EQ(mapped(*ctu, 0), hex4(0x100 + 255)); // the 256th range is the last within the budget
}

TEST(CharCodeToUnicode, ReverseLookup)
{
    ErrorCapture errors;
    std::unique_ptr<CharCodeToUnicode> ctu =
        CharCodeToUnicode::createFromCMapString("1 beginbfchar <50> <0061> <41> <0061> <60> <4E00> <61> <00660069> "
                                                "<62> <0066006C> <63> <0041> endbfchar "
                                                "1 begincidchar <00020000> 19968 endcidchar",
                                                32);
    ASSERT_TRUE(ctu);
    struct Case
    {
        std::vector<Unicode> u;
        bool found;
        CharCode code;
    };
    const Case cases[] = {
        {{0x61}, true, 0x41},            // the smallest code
        {{0x4e00}, true, 0x60},          // below the high code that maps to it too
        {{0x62}, false, 0x78},           // not found: 'x'
        {{0x61, 0x62}, true, 0x41},      // a first value up to 0xFF is looked up alone
        {{0x66, 0x69}, false, 0x78},     // ... so a string starting with one finds no string entry
        {{0x4e00, 0x61}, false, 0x1234}, // a longer string must equal a string entry; unchanged when none
        {{}, false, 0x1234},
    };
    for (const Case &c : cases) {
        CharCode code = 0x1234;
        EXPECT_EQ(ctu->mapToCharCode(c.u.data(), static_cast<int>(c.u.size()), &code), c.found) << c.u.size();
        EXPECT_EQ(code, c.code) << c.u.size() << " " << std::hex << (c.u.empty() ? 0 : c.u[0]);
    }
    const Unicode both[] = {0x4e00, 0x4e01};
    ctu->addMapping(0x64, "4E004E01", 8, 0);
    CharCode code = 0;
    ASSERT_TRUE(ctu->mapToCharCode(both, 2, &code));
    EXPECT_EQ(code, 0x64u);

    std::unique_ptr<CharCodeToUnicode> identity = CharCodeToUnicode::createIdentityMap();
    const Unicode one[] = {0x1234};
    ASSERT_TRUE(identity->mapToCharCode(one, 1, &code));
    EXPECT_EQ(code, 0x1234u);
}

// A value of more than four digits that decodes to one code point (an extra digit, a surrogate pair) is kept
// with the strings, and found from the character as a four-digit value would be: the smallest code that maps
// to it, whichever table holds it, and never a code whose mapping was replaced.
TEST(CharCodeToUnicode, ReverseLookupOfStringsOfOneCodePoint)
{
    ErrorCapture errors;
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapString(
        "1 beginbfchar <05> <03a9C> <09> <03A9> <07> <D835DC00> <20> <0042> <19> <00420> <19> <0043> endbfchar "
        "1 beginbfrange <0300> <0301> <D835DC10> endbfrange",
        16);
    ASSERT_TRUE(ctu);
    struct Case
    {
        Unicode u;
        bool found;
        CharCode code;
    };
    const Case cases[] = {
        {0x3a9, true, 0x05},    // below the four-digit value of code 9
        {0x1d400, true, 0x07},  // a surrogate pair
        {0x1d411, true, 0x301}, // the second code of the range
        {0x42, true, 0x20},     // not 0x19, whose string a later single value replaced
        {0x43, true, 0x19},
        {0x1d401, false, 0x78},
    };
    for (const Case &c : cases) {
        CharCode code = 0;
        EXPECT_EQ(ctu->mapToCharCode(&c.u, 1, &code), c.found) << std::hex << c.u;
        EXPECT_EQ(code, c.code) << std::hex << c.u;
        if (c.found) {
            const Unicode *u = nullptr;
            Unicode scratch;
            ASSERT_EQ(ctu->mapToUnicode(code, &u, &scratch), 1);
            EXPECT_EQ(u[0], c.u);
        }
    }
}

TEST(CharCodeToUnicode, ReverseLookupOfAHighCode)
{
    ErrorCapture errors;
    std::unique_ptr<CharCodeToUnicode> ctu =
        CharCodeToUnicode::createFromCMapString("1 begincidchar <00020010> 19969 <00020000> 19969 endcidchar", 32);
    ASSERT_TRUE(ctu);
    const Unicode u[] = {0x4e01};
    CharCode code = 0;
    ASSERT_TRUE(ctu->mapToCharCode(u, 1, &code));
    EXPECT_EQ(code, 0x20000u);
}

// The identity map answers in the caller's value, so that one shared map serves every thread.
TEST(CharCodeToUnicode, IdentityMapAnswersInTheCallersValue)
{
    std::unique_ptr<CharCodeToUnicode> identity = CharCodeToUnicode::createIdentityMap();
    EXPECT_TRUE(identity->isIdentityMap());
    const Unicode *first = nullptr, *second = nullptr;
    Unicode a = 0, b = 0;
    ASSERT_EQ(identity->mapToUnicode(0x4e00, &first, &a), 1);
    ASSERT_EQ(identity->mapToUnicode(0x20000, &second, &b), 1);
    EXPECT_EQ(*first, 0x4e00u);
    EXPECT_EQ(*second, 0x20000u);
    EXPECT_EQ(mapped(*identity, 0), "0000");
    // Simple fonts cannot change an identity map.
    const Unicode fi[] = {0x66, 0x69};
    identity->setCodeMapping(0, fi, 2);
    EXPECT_EQ(mapped(*identity, 0), "0000");
}

TEST(CharCodeToUnicode, ConcurrencyOfSharedLookups)
{
    std::shared_ptr<CharCodeToUnicode> identity = CharCodeToUnicode::createIdentityMap();
    std::shared_ptr<CharCodeToUnicode> toUnicode = CharCodeToUnicode::createFromCMapString(
        "1 beginbfrange <0000> <00FF> <0041> <0100> <01FF> <00660069> endbfrange", 16);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (CharCode c = 0; c < 20000; ++c) {
                const Unicode *u = nullptr;
                Unicode scratch = 0;
                if (identity->mapToUnicode(c * 4 + static_cast<CharCode>(t), &u, &scratch) != 1 ||
                    *u != c * 4 + static_cast<CharCode>(t)) {
                    ++wrong[static_cast<size_t>(t)];
                }
                const int n = toUnicode->mapToUnicode(c & 0x1ff, &u, &scratch);
                if (n != ((c & 0x1ff) < 0x100 ? 1 : 2)) {
                    ++wrong[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(CharCodeToUnicode, SetCodeMappingOfSimpleFonts)
{
    std::array<Unicode, 256> values{};
    values[0x41] = 0x41;
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFor8BitFont(values);
    const Unicode fi[] = {0x66, 0x69};
    const Unicode bad[] = {0xd800, 0x41, 0xfffe};
    const Unicode single[] = {0xd800};
    ctu->setCodeMapping(0x41, fi, 2);
    EXPECT_EQ(mapped(*ctu, 0x41), "0066 0069");
    ctu->setCodeMapping(0x41, bad, 3);
    EXPECT_EQ(mapped(*ctu, 0x41), "FFFD 0041 FFFD");
    ctu->setCodeMapping(0x42, single, 1); // one value is stored as it stands
    EXPECT_EQ(mapped(*ctu, 0x42), "D800");
    ctu->setCodeMapping(0x41, single, 1);
    EXPECT_EQ(mapped(*ctu, 0x41), "D800");
    ctu->setCodeMapping(0x43, fi, 0);
    EXPECT_EQ(mapped(*ctu, 0x43), "");
    ctu->setCodeMapping(0x100, fi, 2); // outside the table
    EXPECT_EQ(mapped(*ctu, 0x100), "");
}

TEST(CharCodeToUnicode, MergeAddsToAnExistingMap)
{
    std::unique_ptr<CharCodeToUnicode> ctu =
        CharCodeToUnicode::createFromCMapString("1 beginbfchar <41> <0061> <42> <0062> endbfchar", 16);
    ASSERT_TRUE(ctu);
    EXPECT_TRUE(ctu->mergeCMapString("1 beginbfchar <42> <00660069> <0300> <0063> endbfchar", 16));
    EXPECT_FALSE(ctu->mergeCMapString("% nothing", 16));
    EXPECT_EQ(mapped(*ctu, 0x41), "0061");
    EXPECT_EQ(mapped(*ctu, 0x42), "0066 0069");
    EXPECT_EQ(mapped(*ctu, 0x300), "0063");
    // Text held in memory is read to its end; a NUL byte is white space.
    EXPECT_TRUE(ctu->mergeCMapString("1 beginbfchar" + std::string(1, '\0') + "<43> <0064> endbfchar", 16));
    EXPECT_EQ(mapped(*ctu, 0x43), "0064");
}

TEST(CharCodeToUnicode, CacheKeepsTheMostRecentFour)
{
    ToUnicodeCache cache(4);
    std::vector<std::shared_ptr<CharCodeToUnicode>> maps;
    for (int i = 1; i <= 5; ++i) {
        maps.push_back(std::make_shared<CharCodeToUnicode>("t" + std::to_string(i), std::vector<Unicode>{}));
    }
    for (int i = 3; i >= 0; --i) {
        cache.insert(maps[static_cast<size_t>(i)]); // t1 ends most recent
    }
    cache.insert(maps[4]);
    EXPECT_EQ(cache.findByTag("t4"), nullptr);
    EXPECT_EQ(cache.findByTag("t3"), maps[2]); // now at the front
    cache.insert(maps[3]);                     // drops t2, the least recent
    EXPECT_EQ(cache.findByTag("t2"), nullptr);
    for (const char *tag : {"t1", "t3", "t4", "t5"}) {
        EXPECT_TRUE(cache.findByTag(tag)) << tag;
    }
    EXPECT_EQ(cache.findByTag("t0"), nullptr);
}

// ToUnicode CMap files of the data directory, which a CMap names with usecmap.
class ToUnicodeFiles : public testing::Test
{
protected:
    static std::string bfchar(const std::string &code, const std::string &value)
    {
        return "1 beginbfchar <" + code + "> <" + value + "> endbfchar\n";
    }

    testsupport::TempDir dir;
    // Written before the configuration scans the directory.
    bool written = [this] {
        dir.write("cMap/Adobe-Test/Base-UCS2", bfchar("0041", "0061"));
        dir.write("cMap/Adobe-Test/Uses-UCS2", "/Base-UCS2 usecmap\n" + bfchar("0042", "0062"));
        dir.write("cMap/Adobe-Other/Ring-A", "/Ring-B usecmap\n" + bfchar("0041", "0041"));
        dir.write("cMap/Adobe-Other/Ring-B", "/Ring-A usecmap\n" + bfchar("0042", "0042"));
        dir.write("cMap/Adobe-Other/Self", bfchar("0043", "0043") + "/Self usecmap\n");
        dir.write("cMap/Adobe-Other/Empty", "% nothing\n");
        for (int i = 0; i < 12; ++i) {
            std::string next = i < 11 ? "/Chain" + std::to_string(i + 1) + " usecmap\n" : "";
            dir.write("cMap/Adobe-Other/Chain" + std::to_string(i), next + bfchar(hex4(unsigned(i)), "0041"));
        }
        return true;
    }();
    testsupport::GlobalParamsScope scope{dir.path()};
    ErrorCapture errors;
};

TEST_F(ToUnicodeFiles, UsecmapReadsOtherFiles)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapFile("Uses-UCS2", 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(mapped(*ctu, 0x41), "0061");
    EXPECT_EQ(mapped(*ctu, 0x42), "0062");
    ctu = CharCodeToUnicode::createFromCMapString("/Base-UCS2 usecmap", 16);
    ASSERT_TRUE(ctu) << "what the used file stores counts";
    EXPECT_EQ(mapped(*ctu, 0x41), "0061");
    EXPECT_TRUE(errors.messages().empty());

    // Missing and empty files; names stay inside the CMap folders.
    for (const char *name : {"Missing", "../cMap/Adobe-Test/Base-UCS2", ""}) {
        errors.clear();
        ctu = CharCodeToUnicode::createFromCMapFile(name, 16);
        ASSERT_TRUE(ctu) << name;
        EXPECT_EQ(ctu->getLength(), 256u);
        EXPECT_EQ(mapped(*ctu, 0x41), "");
        EXPECT_EQ(errors.messages(),
                  std::vector<std::string>{std::string("Couldn't find ToUnicode CMap file for '") + name + "'"});
    }
    EXPECT_EQ(CharCodeToUnicode::createFromCMapFile("Empty", 16), nullptr);
}

// Files that lead back to one being read are refused, with the rest of each file still read.
TEST_F(ToUnicodeFiles, UsecmapLoopsAreReported)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapFile("Ring-A", 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(mapped(*ctu, 0x41), "0041");
    EXPECT_EQ(mapped(*ctu, 0x42), "0042");
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Loop in usecmap chain at ToUnicode CMap file 'Ring-A'"});

    errors.clear();
    ctu = CharCodeToUnicode::createFromCMapString("/Self usecmap", 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(mapped(*ctu, 0x43), "0043");
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Loop in usecmap chain at ToUnicode CMap file 'Self'"});
}

TEST_F(ToUnicodeFiles, UsecmapChainsAreKeptShort)
{
    std::unique_ptr<CharCodeToUnicode> ctu = CharCodeToUnicode::createFromCMapFile("Chain0", 16);
    ASSERT_TRUE(ctu);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too deep usecmap chain at ToUnicode CMap file 'Chain8'"});
    for (CharCode c = 0; c < 12; ++c) {
        EXPECT_EQ(mapped(*ctu, c), c < 8 ? "0041" : "") << c;
    }
}

} // namespace
