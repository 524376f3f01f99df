/*
 * Checks the maps that turn a code point into the bytes of an output encoding, whether they come
 * from a text file, a built-in range table or a function. File-based tests write a temporary map,
 * register it with the global configuration and then parse it by name, so the configuration has to
 * exist first. Complaints from the parser arrive through an error callback and gather in a shared
 * list that is emptied before each such test. The last test compares two larger maps with the
 * bytes that Python produces.
 */
#include "base/UnicodeMap.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/UnicodeMapTables.h"
#include "fonts/GlobalParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Shared by the callback and the tests, because the callback is a plain function without a context
// argument.
std::vector<std::string> messages;

// Each report must be a syntax error without a file position, so every test that provokes a
// message checks this as well. The text is copied into a string and does not depend on the
// lifetime of msg.
void collect(ErrorCategory category, Goffset pos, const char *msg)
{
    EXPECT_EQ(category, errSyntaxError);
    EXPECT_EQ(pos, -1);
    messages.push_back(msg);
}

// A configuration whose error callback collects the messages; maps are registered by hand.
class UnicodeMapFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        messages.clear();
        initer = std::make_unique<GlobalParamsIniter>(&collect);
    }
    // The callback is removed so that errors raised after this fixture no longer land in messages
    // or trip the checks in collect.
    void TearDown() override
    {
        initer.reset();
        setErrorCallback(nullptr);
    }

    // Parsing goes by name through globalParams, so the path must be registered first. The
    // temporary file is kept in files and outlives the call.
    std::unique_ptr<UnicodeMap> parseText(const std::string &name, const std::string &text)
    {
        files.push_back(std::make_unique<testsupport::TempFile>(text, name));
        globalParams->addUnicodeMap(name, files.back()->path());
        return UnicodeMap::parse(name);
    }

    std::unique_ptr<GlobalParamsIniter> initer;
    std::vector<std::unique_ptr<testsupport::TempFile>> files;
};

// Returns the bytes for u, or an empty string when nothing is mapped or the bytes do not fit in
// size. The value of size must not exceed the 16 bytes of buf.
std::string mapped(const UnicodeMap &map, Unicode u, int size = 8)
{
    char buf[16];
    int n = map.mapUnicode(u, buf, size);
    return std::string(buf, static_cast<size_t>(n));
}

TEST_F(UnicodeMapFileTest, RangesSinglesAndLongCodes)
{
    // Three fields give a range and the code of its first member; two fields give a single code
    // point. In the second line, 0xe9 is 0x49 past 0xa0 and so maps to a0 + 49 = e9. The number of
    // hex digits sets the number of bytes, so ten digits give five. Tabs and a carriage return
    // before the newline are accepted as well.
    auto map = parseText("Test", "0020 007e 20\n00a0 00ff a0\n20ac 80\n4e00 a1b1c2\n"
                                 "\t2000\t0102030405\r\n1f600 f09f9880\n");
    ASSERT_TRUE(map);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(map->isUnicode());
    EXPECT_EQ(map->getEncodingName(), "Test");
    EXPECT_EQ(mapped(*map, 0x41), "A");
    EXPECT_EQ(mapped(*map, 0xe9), "\xe9");
    EXPECT_EQ(mapped(*map, 0x20ac), "\x80");
    EXPECT_EQ(mapped(*map, 0x80), "");
    EXPECT_EQ(mapped(*map, 0x1f), "");
    EXPECT_EQ(mapped(*map, 0x4e00), "\xa1\xb1\xc2");
    // A code of three bytes does not fit in two, and the result is nothing rather than the first
    // two bytes.
    EXPECT_EQ(mapped(*map, 0x4e00, 2), "");
    EXPECT_EQ(mapped(*map, 0x1f600), "\xf0\x9f\x98\x80");
    EXPECT_EQ(mapped(*map, 0x2000), std::string("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(mapped(*map, 0x2000, 4), "");
    EXPECT_TRUE(map->match("Test"));
    EXPECT_FALSE(map->match("test"));
}

TEST_F(UnicodeMapFileTest, OnlyLongCodes)
{
    // No line defines a range, so the lookup has only the long code to work with.
    auto map = parseText("Long", "0041 41424344454647\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(mapped(*map, 0x41), "ABCDEFG"); // 14 digits: 7 bytes
    EXPECT_EQ(mapped(*map, 0x42), "");
}

TEST_F(UnicodeMapFileTest, BadLinesAreReportedAndSkipped)
{
    auto map = parseText("Bad", "0041 41\n"
                                "\n"
                                "0042\n"
                                "0043 0044 01020304050\n"
                                "00zz 41\n"
                                "0045 45\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(messages, (std::vector<std::string>{"Bad line (2) in unicodeMap file for the 'Bad' encoding",
                                                  "Bad line (3) in unicodeMap file for the 'Bad' encoding",
                                                  "Bad line (4) in unicodeMap file for the 'Bad' encoding",
                                                  "Bad line (5) in unicodeMap file for the 'Bad' encoding"}));
    EXPECT_EQ(mapped(*map, 0x41), "A");
    EXPECT_EQ(mapped(*map, 0x43), "");
    EXPECT_EQ(mapped(*map, 0x45), "E");
}

TEST_F(UnicodeMapFileTest, RangesOutOfOrderStillFound)
{
    // The highest range comes first in the file. 0x401 is one past its start, so the code is 0100
    // + 1 = 0101, written as two bytes because the file gives four digits.
    auto map = parseText("Unsorted", "0400 04ff 0100\n0020 007e 20\n00a0 a0\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(mapped(*map, 0x41), "A");
    EXPECT_EQ(mapped(*map, 0xa0), "\xa0");
    EXPECT_EQ(mapped(*map, 0x401), "\x01\x01");
}

TEST_F(UnicodeMapFileTest, RegistryRetriesUnknownAndKeepsLoaded)
{
    UnicodeMapRegistry registry;
    EXPECT_EQ(registry.findOrLoad("NoSuchEncoding"), nullptr);
    // The second lookup reports the error again, so a failure is not remembered and a map
    // registered later can still be found.
    EXPECT_EQ(registry.findOrLoad("NoSuchEncoding"), nullptr);
    EXPECT_EQ(messages,
              (std::vector<std::string>(2, "Couldn't find unicodeMap file for the 'NoSuchEncoding' encoding")));

    files.push_back(std::make_unique<testsupport::TempFile>("0041 61\n", "Lower"));
    globalParams->addUnicodeMap("Lower", files.back()->path());
    const UnicodeMap *first = registry.findOrLoad("Lower");
    ASSERT_TRUE(first);
    // The same pointer comes back, so a loaded map is reused rather than parsed again.
    EXPECT_EQ(registry.findOrLoad("Lower"), first);
    EXPECT_EQ(mapped(*first, 0x41), "a");
}

TEST(UnicodeMap, BuiltInKindsAndMoves)
{
    UnicodeMap latin1("Latin1", false, std::span(latin1UnicodeMapRanges));
    EXPECT_EQ(mapped(latin1, 0x2014), "--");
    EXPECT_EQ(mapped(latin1, 0xfb03), "ffi");
    EXPECT_EQ(mapped(latin1, 0xe9), "\xe9");
    EXPECT_EQ(mapped(latin1, 0xad), "");
    EXPECT_EQ(mapped(latin1, 0x09), "");

    // The function returns the number of bytes written, or 0 for no mapping or no room. Flipping
    // bit 0x20 changes the case of an ASCII letter: 0x61 becomes 0x41.
    UnicodeMap func("Func", true, [](Unicode u, char *buf, int size) {
        if (size < 1 || u > 0xff) {
            return 0;
        }
        buf[0] = static_cast<char>(u ^ 0x20);
        return 1;
    });
    EXPECT_TRUE(func.isUnicode());
    EXPECT_EQ(mapped(func, 'a'), "A");
    EXPECT_EQ(mapped(func, 0x100), "");

    UnicodeMap moved(std::move(func));
    EXPECT_EQ(mapped(moved, 'b'), "B");
    moved = std::move(latin1);
    EXPECT_EQ(moved.getEncodingName(), "Latin1");
    EXPECT_EQ(latin1.getEncodingName(), "Func"); // move assignment exchanges
    // The source of the assignment now holds the function and must still work.
    EXPECT_EQ(mapped(latin1, 'c'), "C");
    moved.swap(latin1);
    EXPECT_EQ(moved.getEncodingName(), "Func");
}

TEST(UnicodeMap, ResidentTablesAreSortedAndDisjoint)
{
    using Table = std::span<const UnicodeMapRange>;
    for (Table table : {Table(latin1UnicodeMapRanges), Table(ascii7UnicodeMapRanges)}) {
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_LE(table[i].start, table[i].end);
            EXPECT_GE(table[i].nBytes, 1u);
            EXPECT_LE(table[i].nBytes, 3u);
            if (i > 0) {
                // Each start must lie strictly above the previous end, so duplicates and overlaps
                // fail just as wrong order does.
                EXPECT_GT(table[i].start, table[i - 1].end) << i;
            }
        }
    }
}

// The fixtures are the C library's charmaps converted by tests/data/base/make-unicode-maps.py; the expected bytes
// come from Python's own codecs, an independent producer.
TEST_F(UnicodeMapFileTest, RealSizeMapsAgreeWithPythonCodecs)
{
    const std::pair<const char *, const char *> maps[] = {{"KOI8-R", "koi8_r"}, {"GB2312", "gb2312"}};
    for (const auto &[name, codec] : maps) {
        globalParams->addUnicodeMap(name, testsupport::dataPath(std::string("base/unicodeMap/") + name));
        auto map = UnicodeMap::parse(name);
        ASSERT_TRUE(map) << name;
        // Prints one line for each code point the codec can encode: its number and its bytes, both
        // in hex. The script is passed to the shell inside double quotes and therefore uses only
        // single quotes itself.
        std::string script = std::string("import sys\n"
                                         "for u in range(0x10000):\n"
                                         "    if 0xd800 <= u < 0xe000: continue\n"
                                         "    try: b = chr(u).encode('") +
                             codec +
                             "')\n"
                             "    except UnicodeEncodeError: continue\n"
                             "    print('%x %s' % (u, b.hex()))\n";
        int status = -1;
        std::string out =
            testsupport::runCommand(std::string(testsupport::systemPython()) + " -c \"" + script + "\"", &status);
        ASSERT_EQ(status, 0);
        std::map<Unicode, std::string> expected;
        std::istringstream lines(out);
        std::string u, hex;
        while (lines >> u >> hex) {
            std::string bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            expected[static_cast<Unicode>(std::stoul(u, nullptr, 16))] = bytes;
        }
        // Guards against empty or badly shortened script output, which would be a poor basis for
        // the comparison.
        ASSERT_GT(expected.size(), 70u);
        int mismatches = 0;
        // Runs over all 65536 values and not just the expected ones, so a mapping that Python does
        // not have is caught too.
        for (Unicode c = 0; c < 0x10000; ++c) {
            auto it = expected.find(c);
            std::string want = it == expected.end() ? std::string() : it->second;
            // The counter rises only on a mismatch, since && skips it otherwise. The first four
            // are printed and the rest are only counted.
            if (mapped(*map, c) != want && ++mismatches < 5) {
                ADD_FAILURE() << name << " U+" << std::hex << c;
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
    EXPECT_TRUE(messages.empty());
}

} // namespace
