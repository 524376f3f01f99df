/*
 * Checks the configuration object: joining names to folders, reading a data directory, looking up
 * glyph names, caching character maps, and sharing one configuration between guards and threads.
 * Fixture tests write a temporary directory first and then construct GlobalParams on it, because
 * the scan happens during construction and its messages land in the capture. Tests that need only
 * the built-in tables point at a directory that does not exist. The last two tests work through
 * the process-wide globalParams instead, so they have to release their guards before they put the
 * custom data directory back to empty.
 */
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fontfiles/FontEncodingTables.h"
#include "fonts/GlobalParams.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::TempDir;

// Takes over the handle and closes it, so callers can pass a lookup result straight in. A null
// handle gives "(none)", which makes a failed lookup show up as a readable mismatch.
std::string readAll(FILE *f)
{
    std::string text;
    if (!f) {
        return "(none)";
    }
    // An int keeps EOF distinct from the byte 0xff; a char could end the loop early on such a
    // byte.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(f);
    return text;
}

// The returned count sets the string length, so zero bytes in the output survive and a code point
// without a mapping gives an empty string.
std::string mapped(const UnicodeMap &map, Unicode u)
{
    char buf[8];
    return std::string(buf, static_cast<size_t>(map.mapUnicode(u, buf, sizeof(buf))));
}

// Checks the join by components, not by string prefix. "../Adobe-GB1x/y" ends in a sibling folder
// whose path merely starts with the same characters, so it is refused. "sub/../../Adobe-GB1/x"
// leaves the folder on the way but ends inside it, so it is accepted in its reduced form.
TEST(GlobalParams, AppendToPathStaysInsideTheFolder)
{
    struct Case
    {
        const char *dir;
        const char *name;
        // An empty string here means that the name is refused.
        const char *joined;
    };
    const Case cases[] = {
        {"/data/cMap/Adobe-GB1", "GBK-EUC-H", "/data/cMap/Adobe-GB1/GBK-EUC-H"},
        {"/data/cMap/Adobe-GB1", "../../etc/x", ""},
        {"/data/cMap/Adobe-GB1", "/etc/x", ""},
        {"/data/cMap/Adobe-GB1", "..", ""},
        {"/data/cMap/Adobe-GB1", "../Adobe-GB1x/y", ""},
        {"/data/cMap/Adobe-GB1", "sub/../../Adobe-GB1/x", "/data/cMap/Adobe-GB1/x"},
        {"/data/cMap/Adobe-GB1", "a/./b/../c", "/data/cMap/Adobe-GB1/a/c"},
        // The folder itself is no file in it.
        {"/data/cMap/Adobe-GB1", "", ""},
        {"/data/cMap/Adobe-GB1", ".", ""},
        {"/data/fonts/", "sub/..", ""},
        // A trailing separator leaves an empty last component, which must not disable the folder.
        {"/data/fonts/", "x", "/data/fonts/x"},
        {"/data/fonts//", "x", "/data/fonts/x"},
        {"/data/./fonts/../fonts", "x", "/data/fonts/x"},
        {"/", "etc/x", "/etc/x"},
        // Relative folders, the current one and the empty one among them, admit only names that stay below.
        {"cmaps", "x", "cmaps/x"},
        {"cmaps", "../x", ""},
        {"cmaps", "/etc/x", ""},
        {".", "x", "x"},
        {".", "../x", ""},
        {"", "x", "x"},
        {"", "/etc/x", ""},
        {"", "../x", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GlobalParams::appendToPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
    }
}

// A data directory with every kind of folder; the configuration is built directly, so that the messages of
// its construction reach the capture.
class DataDirScanTest : public testing::Test
{
protected:
    // Every file has to be in place before the last statement, since the constructor scans the
    // folders and reads the nameToUnicode files at once.
    void SetUp() override
    {
        // "A" collides with a built-in name, "a1" with a ZapfDingbats name, and "shared" with an
        // entry of the second file.
        dir.write("nameToUnicode/one", "0041 Alpha2\n00e9 A\n0042 shared\n2702 a1\n");
        dir.write("nameToUnicode/two", "0043 shared\n0041\n\t\n0044 Delta2 extra tokens\n");
        // A subfolder among the name files must be skipped silently; a message about it would
        // break the exact error lists below.
        dir.makeDir("nameToUnicode/folder");
        // The position of a line is its CID, so the unreadable second line has to leave a gap at
        // CID 1 and not shift the third line down. The path is kept because the expected message
        // quotes it.
        cidPath = dir.write("cidToUnicode/Adobe-Test", "0041\nx\n0043\n");
        dir.write("cMap/Adobe-Test/Test-H", "test cmap");
        dir.write("cMap/Adobe-Test/Test-UCS2", "test ucs2");
        dir.write("cMap/Adobe-Other/Other-H", "other cmap");
        // A range line: first code point, last code point, and the output code of the first, so
        // U+0061 gives 41 and U+007A gives 5A.
        dir.write("unicodeMap/Upper", "0061 007a 41\n");
        params = std::make_unique<GlobalParams>(dir.path());
    }

    // The file of the nameToUnicode folder that the directory lists last, which wins for a shared name.
    std::string lastListed() const
    {
        // Directory iteration order is unspecified, so the winner is found by listing the same
        // folder again instead of assuming that "two" comes after "one". The subfolder is passed
        // over, as it supplies no names.
        std::string last;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path() + "/nameToUnicode")) {
            if (entry.is_regular_file()) {
                last = entry.path().filename().string();
            }
        }
        return last;
    }

    // Members are destroyed in reverse order: the configuration goes first, then the capture, and
    // the folder is removed last.
    TempDir dir;
    std::string cidPath;
    ErrorCapture errors;
    std::unique_ptr<GlobalParams> params;
};

TEST_F(DataDirScanTest, NameToUnicodeFilesOverrideBuiltinNames)
{
    EXPECT_EQ(params->mapNameToUnicodeText("Alpha2"), 0x41u);
    EXPECT_EQ(params->mapNameToUnicodeText("A"), 0xe9u); // a file entry replaces the built-in one
    EXPECT_EQ(params->mapNameToUnicodeText("Delta2"), 0x44u);
    // Both files define this name, 0042 in "one" and 0043 in "two", and the file read later
    // replaces the earlier value.
    EXPECT_EQ(params->mapNameToUnicodeText("shared"), lastListed() == "two" ? 0x43u : 0x42u);
    // A file can give a ZapfDingbats name a text value; the ZapfDingbats table still comes first for All.
    EXPECT_EQ(params->mapNameToUnicodeText("a1"), 0x2702u);
    EXPECT_EQ(params->mapNameToUnicodeAll("a1"), 0x2701u);
    // The numbers after the colon count lines from 1. The list is compared whole, so it also
    // proves that the extra tokens and the subfolder caused no message.
    const std::string two = dir.path() + "/nameToUnicode/two";
    EXPECT_EQ(errors.formatted(), (std::vector<std::string>{
                                      "2 -1 Bad line in 'nameToUnicode' file (" + two + ":2)",
                                      "2 -1 Bad line in 'nameToUnicode' file (" + two + ":3)",
                                  }));

    // Drops the messages of the scan, leaving just the one for the file that cannot be opened.
    errors.clear();
    params->parseNameToUnicode(dir.path() + "/missing");
    EXPECT_EQ(errors.formatted(),
              (std::vector<std::string>{"4 -1 Couldn't open 'nameToUnicode' file '" + dir.path() + "/missing'"}));
}

TEST_F(DataDirScanTest, CidToUnicodeMapsLoadOnceAndAreCached)
{
    // The constructor already reported two bad name lines; clearing them lets the final check list
    // only what loading this map reports.
    errors.clear();
    std::shared_ptr<CharCodeToUnicode> ctu = params->getCIDToUnicode("Adobe-Test");
    ASSERT_TRUE(ctu);
    EXPECT_TRUE(ctu->hasTag("Adobe-Test"));
    // The bad line counts towards the length: three lines give CIDs 0 to 2.
    EXPECT_EQ(ctu->getLength(), 3u);
    // The result is the number of code points and u is set to point at them. CID 0 gives 0x41, CID
    // 1 is the gap of the bad line, CID 2 gives 0x43, and CID 3 lies past the end and gives 0 as
    // well.
    const Unicode *u = nullptr;
    Unicode scratch = 0;
    ASSERT_EQ(ctu->mapToUnicode(0, &u, &scratch), 1);
    EXPECT_EQ(*u, 0x41u);
    EXPECT_EQ(ctu->mapToUnicode(1, &u, &scratch), 0);
    ASSERT_EQ(ctu->mapToUnicode(2, &u, &scratch), 1);
    EXPECT_EQ(*u, 0x43u);
    EXPECT_EQ(ctu->mapToUnicode(3, &u, &scratch), 0);
    // The same pointer comes back, and the single message below confirms that the file was parsed
    // once.
    EXPECT_EQ(params->getCIDToUnicode("Adobe-Test"), ctu);
    EXPECT_EQ(errors.formatted(),
              (std::vector<std::string>{"0 -1 Bad line (2) in cidToUnicode file '" + cidPath + "'"}));

    // Nothing known, nothing cached: a missing registration and a registered file that does not open.
    errors.clear();
    EXPECT_EQ(params->getCIDToUnicode("Adobe-Missing"), nullptr);
    EXPECT_EQ(params->getCIDToUnicode("Adobe-Missing"), nullptr);
    params->addCIDToUnicode("Adobe-Gone", dir.path() + "/gone");
    EXPECT_EQ(params->getCIDToUnicode("Adobe-Gone"), nullptr);
    EXPECT_EQ(params->getCIDToUnicode("Adobe-Gone"), nullptr);
    // Two requests give two messages, which shows that a failed load is not remembered and the
    // file is tried again on the next request.
    EXPECT_EQ(errors.count("Couldn't open cidToUnicode file '" + dir.path() + "/gone'"), 2);
}

// The cache holds four maps and drops the least recently used one.
TEST_F(DataDirScanTest, CidToUnicodeCacheKeepsFour)
{
    // Holding every map keeps the dropped ones alive. Otherwise a map read again could land at the
    // address of a freed one, and the inequality checks below would fail by chance.
    std::vector<std::shared_ptr<CharCodeToUnicode>> maps;
    for (int i = 0; i < 5; ++i) {
        const std::string collection = "C" + std::to_string(i);
        // Registers a file outside the cidToUnicode folder, so the collection is known without a
        // new scan. The single line of C3, for example, is "0043".
        params->addCIDToUnicode(collection, dir.write("more/" + collection, "004" + std::to_string(i) + "\n"));
        maps.push_back(params->getCIDToUnicode(collection));
        ASSERT_TRUE(maps.back());
    }
    // Most recent first, the cache holds C4 C3 C2 C1 after the loop. Asking for C4 changes
    // nothing, and asking for C1 gives C1 C4 C3 C2. Reading C0 then pushes out C2, and reading C2
    // pushes out C3, so C1 is still there at the end. Reordering these checks changes which maps
    // are dropped.
    EXPECT_EQ(params->getCIDToUnicode("C4"), maps[4]);
    EXPECT_EQ(params->getCIDToUnicode("C1"), maps[1]);
    EXPECT_NE(params->getCIDToUnicode("C0"), maps[0]); // dropped, so read again
    EXPECT_NE(params->getCIDToUnicode("C2"), maps[2]); // dropped by the new C0
    EXPECT_EQ(params->getCIDToUnicode("C1"), maps[1]);
}

TEST_F(DataDirScanTest, CMapFoldersAndToUnicodeFiles)
{
    EXPECT_EQ(readAll(params->findCMapFile("Adobe-Test", "Test-H")), "test cmap");
    // Other-H exists, but under another collection; the search does not spread beyond the folders
    // of the one asked for.
    EXPECT_EQ(params->findCMapFile("Adobe-Test", "Other-H"), nullptr);
    // The target file exists, so a plain join would open it. The null result therefore comes from
    // refusing the name, not from a missing file.
    EXPECT_EQ(params->findCMapFile("Adobe-Test", "../Adobe-Other/Other-H"), nullptr);
    EXPECT_EQ(params->findCMapFile("Adobe-Unknown", "Test-H"), nullptr);
    // An empty name would denote the folder itself.
    EXPECT_EQ(params->findCMapFile("Adobe-Test", ""), nullptr);

    // Any CMap folder holds ToUnicode CMaps; names stay inside the folder.
    EXPECT_EQ(readAll(params->findToUnicodeFile("Test-UCS2")), "test ucs2");
    EXPECT_EQ(readAll(params->findToUnicodeFile("Other-H")), "other cmap");
    EXPECT_EQ(params->findToUnicodeFile("../../cidToUnicode/Adobe-Test"), nullptr);
    // An absolute path to an existing file is refused too, even though it lies within the data
    // directory.
    EXPECT_EQ(params->findToUnicodeFile(dir.path() + "/cidToUnicode/Adobe-Test"), nullptr);

    // One more folder for a collection, given with a trailing separator.
    dir.write("extra/Extra-H", "extra");
    params->addCMapDir("Adobe-Test", dir.path() + "/extra/");
    EXPECT_EQ(readAll(params->findCMapFile("Adobe-Test", "Extra-H")), "extra");
    // The added folder joins the scanned one and does not replace it, so the earlier file is still
    // found.
    EXPECT_EQ(readAll(params->findCMapFile("Adobe-Test", "Test-H")), "test cmap");

    // The file comes back as raw text; nothing is parsed on this route.
    EXPECT_EQ(readAll(params->getUnicodeMapFile("Upper")), "0061 007a 41\n");
    // The capture was not cleared in this test, so a count of two also means that the failed
    // lookups above reported nothing.
    EXPECT_TRUE(errors.records().size() == 2u) << "only the two bad nameToUnicode lines";
}

// An existing but empty data directory counts as a normal setup: file lookups give null, built-in
// glyph names still work, and no message is issued.
TEST(GlobalParams, DataDirectoryWithoutFoldersIsSilent)
{
    TempDir dir;
    ErrorCapture errors;
    GlobalParams params(dir.path());
    EXPECT_EQ(params.findCMapFile("Adobe-Japan1", "H"), nullptr);
    EXPECT_EQ(params.findToUnicodeFile("Adobe-Japan1-UCS2"), nullptr);
    EXPECT_EQ(params.getCIDToUnicode("Adobe-Japan1"), nullptr);
    EXPECT_EQ(params.mapNameToUnicodeAll("A"), 0x41u);
    EXPECT_TRUE(errors.records().empty());
}

TEST(GlobalParams, GlyphNameLookups)
{
    // With no directory to read, the results come from the built-in tables alone.
    GlobalParams params("/nonexistent/corvane");
    // Zero stands for "not found". The character "[" is no glyph name, so it is not taken for its
    // own code.
    const std::pair<const char *, Unicode> all[] = {
        {"a1", 0x2701}, {"a206", 0x2770}, {"A", 0x41}, {"Euro", 0x20ac}, {"nosuchglyph", 0}, {"", 0}, {"[", 0},
    };
    for (const auto &[name, u] : all) {
        EXPECT_EQ(params.mapNameToUnicodeAll(name), u) << name;
    }
    // The text lookup does not know ZapfDingbats names, unlike the lookup above that finds the
    // same name at 0x2701.
    EXPECT_EQ(params.mapNameToUnicodeText("a1"), 0u);
    EXPECT_EQ(params.mapNameToUnicodeText("afii10017"), 0x410u);
    const std::pair<const char *, int> macRoman[] = {
        {"space", 32}, {"Adieresis", 128}, {"apple", 240}, {"notequal", 173}, {"A", 65}, {"a1", 0}, {"", 0},
    };
    for (const auto &[name, code] : macRoman) {
        EXPECT_EQ(params.getMacRomanCharCode(name), code) << name;
    }
    // Every named Mac Roman code is found, at the lowest code of its name.
    for (int code = 0; code < 256; ++code) {
        if (const char *name = macRomanGlyphEncoding[code]) {
            // Space is the one name that may appear at several codes. For the others the code
            // itself is expected, so a second repeated name in the table would fail at its higher
            // code.
            EXPECT_EQ(params.getMacRomanCharCode(name), std::string(name) == "space" ? 32 : code) << name;
        }
    }
}

// Expands the notation "first-last>code/bytes" (hexadecimal; a single value written once, bytes 1 when left
// out) into the map from every code point to the bytes it gives.
std::map<Unicode, std::string> expandRanges(const std::string &list)
{
    std::map<Unicode, std::string> expected;
    std::istringstream in(list);
    std::string item;
    while (in >> item) {
        unsigned first = 0, last = 0, code = 0, bytes = 1;
        // For "000c-000d>0c" the left part is "000c-000d" and the right part "0c", which gives
        // U+000C the byte 0C and U+000D the byte 0D. Without a dash or slash, find returns npos
        // and substr takes the whole part.
        const size_t arrow = item.find('>');
        const std::string from = item.substr(0, arrow), to = item.substr(arrow + 1);
        const size_t dash = from.find('-');
        first = static_cast<unsigned>(std::stoul(from.substr(0, dash), nullptr, 16));
        last =
            dash == std::string::npos ? first : static_cast<unsigned>(std::stoul(from.substr(dash + 1), nullptr, 16));
        const size_t slash = to.find('/');
        code = static_cast<unsigned>(std::stoul(to.substr(0, slash), nullptr, 16));
        if (slash != std::string::npos) {
            // The byte count is read as decimal, unlike the other numbers of an item.
            bytes = static_cast<unsigned>(std::stoul(to.substr(slash + 1)));
        }
        // The distance from the start of the range is added to the whole code before it is split
        // into bytes.
        for (unsigned u = first; u <= last; ++u) {
            std::string out;
            // Runs from the highest byte to the lowest. For "0152>4f45/2", i is 1 and then 0,
            // giving 4F and 45, the letters "OE".
            for (unsigned i = bytes; i-- > 0;) {
                out.push_back(static_cast<char>(((code + u - first) >> (8 * i)) & 0xff));
            }
            expected[u] = out;
        }
    }
    return expected;
}

// Walks through every value below 0x10000, so a mapping that is present but not listed fails just
// as a missing one does. The ASSERT leaves this helper at the first mismatch, which avoids
// thousands of failures from one shifted range; the calling test carries on.
void expectMapsExactly(const UnicodeMap &map, const std::map<Unicode, std::string> &expected)
{
    for (Unicode u = 0; u < 0x10000; ++u) {
        auto it = expected.find(u);
        ASSERT_EQ(mapped(map, u), it == expected.end() ? "" : it->second) << map.getEncodingName() << " " << u;
    }
}

TEST(GlobalParams, ResidentLatin1AndAscii7FollowTheirRangeLists)
{
    GlobalParams params("/nonexistent/corvane");
    // U+00AD is in none of the ranges, so it must give nothing, while U+2013 yields the byte AD.
    expectMapsExactly(
        *params.getResidentUnicodeMap("Latin1"),
        expandRanges("000a>0a 000c-000d>0c 0020-007e>20 00a0>20 00a1-00ac>a1 00ae-00ff>ae 010c>43 010d>63 0131>69 "
                     "0141>4c 0142>6c 0152>4f45/2 0153>6f65/2 0160>53 0161>73 0178>59 017d>5a 017e>7a 02c6>5e "
                     "02da>b0 02dc>7e 2013>ad 2014>2d2d/2 2018>60 2019>27 201a>2c 201c>22 201d>22 201e>2c2c/2 "
                     "2022>b7 2026>2e2e2e/3 2039>3c 203a>3e 2044>2f 2122>544d/2 2212>2d f6f9>4c f6fa>4f45/2 "
                     "f6fc>b0 f6fd>53 f6fe>7e f6ff>5a f721>21 f724>24 f726>26 f730-f739>30 f73f>3f f761-f77a>41 "
                     "f7a1-f7a2>a1 f7bf>bf f7e0-f7f6>c0 f7f8-f7fe>d8 f7ff>59 fb00>6666/2 fb01>6669/2 fb02>666c/2 "
                     "fb03>666669/3 fb04>66666c/3 fb05>7374/2 fb06>7374/2"));

    // U+0060 is left out between the first two long ranges and must give nothing.
    std::string ascii7 = "000a>0a 000c-000d>0c 0020-005f>20 0061-007e>61 f730-f739>30 f761-f77a>41 00a6>7c "
                         "00a9>286329/3 00ae>285229/3 00b7>2a 00bc>312f34/3 00bd>312f32/3 00be>332f34/3 00d7>78 "
                         "00f7>2f 0131>69 0141>4c 0152>4f45/2 0153>6f65/2 0160>53 0178>59 017d>5a 2013>2d "
                         "2014>2d2d/2 2018>60 2019>27 201c>22 201d>22 2022>2a 2026>2e2e2e/3 2122>544d/2 2212>2d "
                         "f6f9>4c f6fa>4f45/2 f6fd>53 f6fe>7e f6ff>5a f721>21 f724>24 f726>26 f73f>3f fb00>6666/2 "
                         "fb01>6669/2 fb02>666c/2 fb03>666669/3 fb04>66666c/3 fb05>7374/2 fb06>7374/2";
    // Folded letters: every value of a group gives the one code.
    const std::pair<const char *, const char *> folded[] = {
        {"00c0-00c5 f7e0-f7e5", "41"},
        {"00c6 f7e6", "4145/2"},
        {"00c7 f7e7", "43"},
        {"00c8-00cb f7e8-f7eb", "45"},
        {"00cc-00cf f7ec-f7ef", "49"},
        {"00d1 f7f1", "4e"},
        {"00d2-00d6 00d8 f7f2-f7f6 f7f8", "4f"},
        {"00d9-00dc f7f9-f7fc", "55"},
        {"00dd f7fd f7ff", "59"},
        {"00e0-00e5", "61"},
        {"00e6", "6165/2"},
        {"00e7", "63"},
        {"00e8-00eb", "65"},
        {"00ec-00ef", "69"},
        {"00f1", "6e"},
        {"00f2-00f6 00f8", "6f"},
        {"00f9-00fc", "75"},
        {"00fd 00ff", "79"},
    };
    // Starts from the plain ranges and then adds the folded letters, where a range shares one
    // output instead of counting upwards.
    std::map<Unicode, std::string> expected = expandRanges(ascii7);
    for (const auto &[groups, code] : folded) {
        std::istringstream in(groups);
        std::string group;
        while (in >> group) {
            const std::map<Unicode, std::string> one = expandRanges(group + ">" + code);
            // Expanding "00c0-00c5>41" gives 41 to 46. The map is ordered, so its first entry
            // belongs to U+00C0 and holds the unshifted 41, which is then stored for the whole
            // group.
            const std::string bytes = one.begin()->second;
            for (const auto &entry : one) {
                expected[entry.first] = bytes;
            }
        }
    }
    expectMapsExactly(*params.getResidentUnicodeMap("ASCII7"), expected);
}

// Each named code of the two symbol encodings is the output of the code point its glyph name stands for.
TEST(GlobalParams, ResidentSymbolAndZapfDingbatsMapsInvertTheirEncodings)
{
    GlobalParams params("/nonexistent/corvane");
    struct Case
    {
        const char *mapName;
        const char *const *encoding;
        bool zapf;
    };
    for (const Case &c :
         {Case{"Symbol", symbolGlyphEncoding, false}, Case{"ZapfDingbats", zapfDingbatsGlyphEncoding, true}}) {
        const UnicodeMap *map = params.getUnicodeMap(c.mapName);
        ASSERT_TRUE(map) << c.mapName;
        EXPECT_FALSE(map->isUnicode());
        std::map<Unicode, std::string> expected;
        int named = 0;
        // Counting down would leave the lowest code in place if a code point were named twice; the
        // size check after the loop rules that case out.
        for (int code = 255; code >= 0; --code) {
            if (const char *name = c.encoding[code]) {
                ++named;
                // Names such as "a1" are unknown to the text lookup, so the ZapfDingbats encoding
                // needs the lookup that covers both tables.
                Unicode u = c.zapf ? params.mapNameToUnicodeAll(name) : params.mapNameToUnicodeText(name);
                // A zero would enter U+0000 as an expected mapping and hide an unknown name.
                ASSERT_NE(u, 0u) << c.mapName << " " << name;
                expected[u] = std::string(1, static_cast<char>(code));
            }
        }
        EXPECT_EQ(named, 188) << c.mapName;
        EXPECT_EQ(expected.size(), 188u) << c.mapName << ": no code point named twice";
        expectMapsExactly(*map, expected);
    }
    // The expectations above come from the same encoding tables and name lookups as the
    // configuration offers; these literal values pin a few results independently.
    const UnicodeMap *symbol = params.getUnicodeMap("Symbol");
    EXPECT_EQ(mapped(*symbol, 0x3b1), "a");     // alpha
    EXPECT_EQ(mapped(*symbol, 0x2200), "\x22"); // universal
    const UnicodeMap *zapf = params.getUnicodeMap("ZapfDingbats");
    EXPECT_EQ(mapped(*zapf, 0x2701), "\x21"); // a1
    EXPECT_EQ(mapped(*zapf, 0x20), " ");      // space, a text name
}

// Guards share one configuration: the first creates it and installs its callback, later ones only
// add to the count, and the last one to go destroys it. The custom data directory can be changed
// only while no guard exists.
TEST(GlobalParams, GuardsCountAndKeepTheFirstCallback)
{
    // Static, so that the lambdas can reach it without a capture. The second callback adds 100, so
    // the total tells which one ran: 1 for the first alone, 101 for both.
    static int reports = 0;
    ErrorCallback first = [](ErrorCategory, Goffset, const char *) { ++reports; };
    ErrorCallback second = [](ErrorCategory, Goffset, const char *) { reports += 100; };
    ASSERT_TRUE(GlobalParamsIniter::setCustomDataDir("/nonexistent/custom"));
    auto one = std::make_unique<GlobalParamsIniter>(first);
    // Kept as a plain pointer to compare identity later, without taking part in ownership.
    GlobalParams *made = globalParams.get();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getDataDir(), "/nonexistent/custom");
    auto two = std::make_unique<GlobalParamsIniter>(second);
    EXPECT_FALSE(GlobalParamsIniter::setCustomDataDir("/elsewhere"));
    error(errSyntaxError, -1, "counted");
    EXPECT_EQ(reports, 1);
    // The guard that created the configuration goes first, which shows that lifetime follows the
    // count and not the creator.
    one.reset();
    EXPECT_EQ(globalParams.get(), made);
    EXPECT_FALSE(GlobalParamsIniter::setCustomDataDir("/elsewhere"));
    two.reset();
    EXPECT_EQ(globalParams, nullptr);
    // Succeeds now that no guard is left, and clears the directory for tests that run later in the
    // same process.
    EXPECT_TRUE(GlobalParamsIniter::setCustomDataDir(""));
    setErrorCallback(nullptr);
}

// Threads look up Unicode maps (the Unicode-map lock, then the state lock when a file is read), CMaps (the CMap
// lock, taken again for usecmap, then the state lock to find each file), cidToUnicode maps, CMap and ToUnicode
// files and settings (the state lock) at once, all on one configuration. Six CMaps through a cache of four keep
// the threads reading files.
TEST(GlobalParams, ConcurrencyOfLookupsUnderBothLockOrders)
{
    TempDir dir;
    for (int i = 0; i < 4; ++i) {
        // The output codes start at 20, 21, 22 and 23, so the four encodings differ.
        dir.write("unicodeMap/Enc" + std::to_string(i), "0020 007e " + std::to_string(20 + i) + "\n");
        dir.write("cidToUnicode/Coll" + std::to_string(i), "0041\n0042\n");
        dir.write("cMap/Coll" + std::to_string(i) + "/Name-H", "cmap");
        // Name-V pulls in Name-H through usecmap, so loading it requests a second CMap in the
        // middle of the first load.
        dir.write("cMap/Coll" + std::to_string(i) + "/Name-V", "/Name-H usecmap /WMode 1 def");
    }
    ASSERT_TRUE(GlobalParamsIniter::setCustomDataDir(dir.path()));
    {
        // The inner block ends the guard before the custom directory is reset at the bottom; while
        // the guard lived, the reset would be refused.
        GlobalParamsIniter initer(nullptr);
        GlobalParams *params = globalParams.get();
        std::vector<std::thread> threads;
        // Sized before the threads start, and each thread writes just its own element, so no lock
        // is needed for it.
        std::vector<const UnicodeMap *> got(8, nullptr);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([params, t, &got] {
                for (int round = 0; round < 20; ++round) {
                    // Threads t and t + 4 ask for the same name in the same round, which makes
                    // them race for the same map.
                    const std::string n = std::to_string((t + round) % 4);
                    const UnicodeMap *map = params->getUnicodeMap("Enc" + n);
                    if (round == 0) {
                        got[static_cast<size_t>(t)] = params->getUnicodeMap("Enc" + std::to_string(t % 4));
                    }
                    EXPECT_TRUE(map);
                    // The directory has Coll0 to Coll3 only; the indices 4 and 5 exercise the
                    // failing lookup, and their result is not checked.
                    EXPECT_TRUE(params->getCIDToUnicode("Coll" + std::to_string((t + round) % 6)) ||
                                (t + round) % 6 >= 4);
                    if (FILE *f = params->findCMapFile("Coll" + n, "Name-H")) {
                        std::fclose(f);
                    } else {
                        ADD_FAILURE() << "no CMap of Coll" << n;
                    }
                    // The values 0 to 2 pick Name-H and 3 to 5 pick Name-V of Coll0 to Coll2. With
                    // k = 4, for instance, Coll1 and Name-V are asked for and writing mode 1 is
                    // expected.
                    const int k = (t + round) % 6;
                    const bool vertical = k >= 3;
                    std::shared_ptr<CMap> cMap =
                        params->getCMap("Coll" + std::to_string(k % 3), vertical ? "Name-V" : "Name-H");
                    EXPECT_TRUE(cMap && cMap->getWMode() == (vertical ? 1 : 0));
                    if (FILE *f = params->findToUnicodeFile("Name-H")) {
                        std::fclose(f);
                    }
                    // Other threads change the same setting, so the next line can expect some
                    // encoding but not this one. For the same reason the print flag is read
                    // without a check.
                    params->setTextEncoding(round % 2 ? "Enc" + n : "UTF-8");
                    EXPECT_TRUE(params->getTextEncoding());
                    params->setPrintCommands(round % 2 == 0);
                    params->getPrintCommands();
                    EXPECT_EQ(params->getUtf8Map(), params->getResidentUnicodeMap("UTF-8"));
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        // Read only after the joins. Element 5 is compared with element 1, since both threads
        // asked for Enc1 in their first round.
        for (size_t t = 0; t < got.size(); ++t) {
            EXPECT_EQ(got[t], got[t % 4]) << "one map per encoding";
        }
    }
    GlobalParamsIniter::setCustomDataDir("");
}

} // namespace
