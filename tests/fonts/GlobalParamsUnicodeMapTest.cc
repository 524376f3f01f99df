/*
 * Tests Unicode map lookups through the process-wide configuration. The fixture writes map files
 * to a temporary data directory, registers it and only then creates the guard that builds
 * globalParams from it; teardown runs the same steps backwards. The tests cover built-in maps
 * taking precedence over files of the same name, files being loaded once even when threads race,
 * and a missing directory leaving just the built-in maps.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "base/UnicodeMap.h"
#include "fonts/GlobalParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Uses the returned count as the length, so UTF-16 output keeps its zero bytes and an unmapped
// code point gives an empty string.
std::string mapped(const UnicodeMap &map, Unicode u)
{
    char buf[8];
    return std::string(buf, static_cast<size_t>(map.mapUnicode(u, buf, sizeof(buf))));
}

// A data directory with a unicodeMap folder, used as the custom data directory of one configuration.
class DataDirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/corvane-datadir-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        std::filesystem::create_directory(dir + "/unicodeMap");
        // Maps "A" to "Z", unlike the built-in Latin1, so a lookup reveals which of the two was
        // used.
        write("unicodeMap/Latin1", "0041 5a\n");
        write("unicodeMap/Shout", "0061 007a 41\n");
        std::filesystem::copy_file(testsupport::dataPath("base/unicodeMap/KOI8-R"), dir + "/unicodeMap/KOI8-R");
        // Has to come before the guard, as the directory can no longer be changed once a
        // configuration exists.
        ASSERT_TRUE(GlobalParamsIniter::setCustomDataDir(dir));
        initer = std::make_unique<GlobalParamsIniter>(nullptr);
    }
    void TearDown() override
    {
        // The guard goes first; until then the directory cannot be reset, and the files should
        // outlast the configuration that reads them.
        initer.reset();
        GlobalParamsIniter::setCustomDataDir("");
        std::filesystem::remove_all(dir);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    void write(const std::string &name, const std::string &text) { std::ofstream(dir + "/" + name) << text; }

    std::string dir;
    std::unique_ptr<GlobalParamsIniter> initer;
};

TEST_F(DataDirTest, ResidentMapsWinOverFiles)
{
    std::vector<std::string> names = globalParams->getEncodingNames();
    // The name list is not freed of duplicates: Latin1 appears once as a built-in map and once as
    // a file.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Latin1"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "KOI8-R"), 1);
    for (const char *resident : {"Latin1", "ASCII7", "Symbol", "ZapfDingbats", "UTF-8", "UTF-16"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), resident), resident == std::string("Latin1") ? 2 : 1);
        EXPECT_TRUE(globalParams->getResidentUnicodeMap(resident)) << resident;
    }

    const UnicodeMap *latin1 = globalParams->getUnicodeMap("Latin1");
    ASSERT_TRUE(latin1);
    EXPECT_EQ(mapped(*latin1, 'A'), "A"); // the resident table, not the file's "Z"
    EXPECT_FALSE(latin1->isUnicode());

    const UnicodeMap *utf16 = globalParams->getUnicodeMap("UTF-16");
    ASSERT_TRUE(utf16);
    EXPECT_TRUE(utf16->isUnicode());
    // 0x1f600 less 0x10000 is 0xf600. Its upper ten bits, 0x3d, give D83D and its lower ten,
    // 0x200, give DE00. The explicit length keeps the final zero byte.
    EXPECT_EQ(mapped(*utf16, 0x1f600), std::string("\xd8\x3d\xde\x00", 4));
    EXPECT_EQ(globalParams->getUtf8Map(), globalParams->getUnicodeMap("UTF-8"));
    EXPECT_EQ(mapped(*globalParams->getUtf8Map(), 0xe9), "\xc3\xa9");

    const UnicodeMap *ascii7 = globalParams->getUnicodeMap("ASCII7");
    ASSERT_TRUE(ascii7);
    EXPECT_EQ(mapped(*ascii7, 0x60), "");
    EXPECT_EQ(mapped(*ascii7, 0xbd), "1/2");
    EXPECT_EQ(mapped(*ascii7, 0xf7e6), "AE");
}

TEST_F(DataDirTest, FileMapsLoadOnceFromTheFolder)
{
    const UnicodeMap *shout = globalParams->getUnicodeMap("Shout");
    ASSERT_TRUE(shout);
    EXPECT_EQ(globalParams->getUnicodeMap("Shout"), shout);
    // "q" is 0x71, 0x10 past the start of the range, so the output is 0x41 + 0x10 = 0x51.
    EXPECT_EQ(mapped(*shout, 'q'), "Q");
    const UnicodeMap *koi8 = globalParams->getUnicodeMap("KOI8-R");
    ASSERT_TRUE(koi8);
    EXPECT_EQ(mapped(*koi8, 0x0416), "\xf6"); // Ж; Python's koi8_r codec gives F6

    globalParams->setTextEncoding("Shout");
    EXPECT_EQ(globalParams->getTextEncoding(), shout);

    FILE *f = globalParams->getUnicodeMapFile("Shout");
    ASSERT_TRUE(f);
    std::fclose(f);
    // The file name is matched with its case.
    EXPECT_EQ(globalParams->getUnicodeMapFile("shout"), nullptr);
    EXPECT_EQ(globalParams->getUnicodeMap("Missing"), nullptr);
}

// The first requests race to load the same file; all must get the one map the registry keeps.
TEST_F(DataDirTest, ConcurrencyOfFirstLoadsSharesOneMap)
{
    // Given its full size up front, so the threads write to separate elements of a vector that
    // never moves.
    std::vector<const UnicodeMap *> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&got, i] {
            got[i] = globalParams->getUnicodeMap(i % 2 ? "KOI8-R" : "Shout");
            globalParams->getUnicodeMap("Latin1");
            globalParams->getUtf8Map();
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i]);
        // Even elements asked for Shout and odd ones for KOI8-R, so each is compared with element
        // 0 or 1.
        EXPECT_EQ(got[i], got[i % 2]);
    }
    EXPECT_NE(got[0], got[1]);
}

TEST(GlobalParamsUnicodeMap, MissingDataDirectoryIsSilent)
{
    ASSERT_TRUE(GlobalParamsIniter::setCustomDataDir("/nonexistent/corvane"));
    {
        GlobalParamsIniter initer(nullptr);
        EXPECT_EQ(globalParams->getUnicodeMapFile("Latin1"), nullptr);
        // Only the six built-in maps remain, and UTF-8 is the text encoding by default.
        EXPECT_EQ(globalParams->getEncodingNames().size(), 6u);
        EXPECT_EQ(globalParams->getTextEncoding(), globalParams->getUnicodeMap("UTF-8"));
    }
    GlobalParamsIniter::setCustomDataDir("");
    // Once the guard is gone, no source may be left registered that would refer to the destroyed
    // configuration.
    EXPECT_EQ(getUnicodeMapSource(), nullptr);
}

} // namespace
