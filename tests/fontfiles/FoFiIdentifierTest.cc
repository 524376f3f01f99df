/*
 * Checks that the kind of a font program is recognised from its bytes, with the same answer from a
 * file path and from a stream except where only a file can seek back. Small builders assemble
 * minimal CFF, OpenType and PFB data, and a table pairs such data with the expected kind. Further
 * tests use the same builders for data larger than one read window, to bound how much of a stream
 * is consumed. The last test drops hand-written expectations and compares the answers for real
 * font files with a kind derived through FreeType. The shared CFF constants are built from one
 * another, so their order of definition matters.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiIdentifier.h"
#include "tests/fontfiles/FontFileKindOracle.h"
#include "tests/support/TestSupport.h"

namespace {

using fttest::identifyBytes;
using fttest::kindName;

using fttest::toBytes;

// Big-endian, as sfnt and CFF data store their numbers; the casts keep the low eight bits of each
// shift, so 0x1234 gives the bytes 12 34.
std::string be16(unsigned int v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be32(unsigned int v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

// Little-endian, unlike the sfnt fields: the length in a PFB segment header is stored low byte
// first, so 100 gives 64 00 00 00.
std::string le32(unsigned int v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A CFF font whose Name INDEX holds "A" and whose Top DICT INDEX holds one entry, `topDict`.
std::string cff(const std::string &topDict)
{
    // Lengths are passed explicitly because a string made from a bare literal would end at its
    // first zero byte. INDEX offsets count from 1, so a single entry of n bytes has the offsets 1
    // and n + 1. With offSize 1 the end offset must fit one byte, which limits `topDict` to 254
    // bytes; the 8 bytes of `rosDict` give the end offset 9.
    return std::string("\x01\x00\x04\x01", 4) + std::string("\x00\x01\x01\x01\x02", 5) + "A" +
           std::string("\x00\x01\x01\x01", 4) + static_cast<char>(1 + topDict.size()) + topDict;
}

// Three integer operands in the three short forms and the ROS operator.
const std::string rosDict = std::string("\x1c\x00\x01\xf7\x05\x8b\x0c\x1e", 8);
// Must stay below `rosDict`: namespace-scope objects of one source file are initialised in the
// order of their definitions. The result is 23 bytes: header 4, Name INDEX 6, Top DICT INDEX 5 and
// its data 8.
const std::string cidCFF = cff(rosDict);
const std::string plainCFF = cff(std::string("\x8b\x8b\x8b\x8b\x05", 5)); // FontBBox

// An OpenType wrapper with the given table tags, the last one's offset pointing at `table` after the directory.
std::string openType(const std::vector<std::string> &tags, const std::string &table)
{
    std::string s = "OTTO" + be16(static_cast<unsigned int>(tags.size())) + std::string(6, '\0');
    // The directory is a 12-byte header and 16 bytes per entry, so two tags put the table at 44.
    const unsigned int offset = 12 + 16 * static_cast<unsigned int>(tags.size());
    for (const std::string &tag : tags) {
        // Tag, checksum, offset, length. Each entry gets the same offset and length, so the
        // position of the "CFF " tag in the list does not matter.
        s += tag + be32(0) + be32(offset) + be32(static_cast<unsigned int>(table.size()));
    }
    return s + table;
}

// Marker 0x80 and type 1, an ASCII segment, then the length. The length is not tied to the data a
// caller appends, so a case can claim a segment shorter or longer than what follows.
std::string pfbHeader(unsigned int length)
{
    return std::string("\x80\x01", 2) + le32(length);
}

struct Case
{
    const char *label;
    std::string bytes;
    FontFileKind kind;
};

std::vector<Case> cases()
{
    // Most CFF cases change one thing in a valid font; `substr(4)` drops the usual header so that
    // another can take its place. In the overflow case a count of 0xffff needs 0x10000 offsets of
    // 4 bytes: the zeros fill all but the last, which is 0x7fffffff, so adding it to any later
    // position exceeds a signed 32-bit integer.
    return {
        {"PFA", "%!PS-AdobeFont-1.0: Foo 001.000\n", FontFileKind::Type1PFA},
        {"PFA, any text after the signature", "%!PS-AdobeFont-1", FontFileKind::Type1PFA},
        {"PFA, FontType1", "%!FontType1-1.0: Foo", FontFileKind::Type1PFA},
        {"PFA signature cut short", "%!PS-AdobeFont-", FontFileKind::Unknown},
        {"PFB", pfbHeader(100) + "%!PS-AdobeFont-1.0: Foo", FontFileKind::Type1PFB},
        {"PFB segment of 15 bytes for the 16-byte signature", pfbHeader(15) + "%!PS-AdobeFont-1",
         FontFileKind::Unknown},
        {"PFB FontType1 in a 10-byte segment", pfbHeader(10) + "%!FontType1", FontFileKind::Unknown},
        {"PFB FontType1 in an 11-byte segment", pfbHeader(11) + "%!FontType1", FontFileKind::Type1PFB},
        {"PFB length compared unsigned", pfbHeader(0xffffffff) + "%!FontType1", FontFileKind::Type1PFB},
        {"PFB binary first segment", std::string("\x80\x02", 2) + le32(100) + "%!FontType1", FontFileKind::Unknown},
        {"TrueType", std::string("\x00\x01\x00\x00\x00\x00", 6), FontFileKind::TrueType},
        {"TrueType, Apple tag", "true\x00\x00", FontFileKind::TrueType},
        {"collection", "ttcf\x00\x01", FontFileKind::TrueTypeCollection},
        {"OpenType CFF", openType({"BASE", "CFF "}, plainCFF), FontFileKind::OpenTypeCFF8Bit},
        {"OpenType CID CFF", openType({"CFF "}, cidCFF), FontFileKind::OpenTypeCFFCID},
        {"OpenType with only CFF2", openType({"CFF2"}, cidCFF), FontFileKind::Unknown},
        {"OpenType CFF offset out of range",
         "OTTO" + be16(1) + std::string(6, '\0') + "CFF " + be32(0) + be32(0x7fffffff) + be32(0),
         FontFileKind::Unknown},
        {"OpenType CFF table that is no CFF", openType({"CFF "}, "junk"), FontFileKind::Unknown},
        {"OpenType directory cut short", "OTTO\x00", FontFileKind::Unknown},
        {"CFF", plainCFF, FontFileKind::CFF8Bit},
        {"CID CFF", cidCFF, FontFileKind::CFFCID},
        {"CFF after one leading byte", "\x0a" + cidCFF, FontFileKind::CFFCID},
        {"CFF starting with a real operand", cff(std::string("\x1e\x1f\x8b\x8b\x0c\x1e", 6)), FontFileKind::CFF8Bit},
        {"CFF with ROS after four operands", cff(std::string("\x8b", 1) + rosDict), FontFileKind::CFF8Bit},
        {"CFF Top DICT ending inside the operands", cff(std::string("\x8b\x8b", 2)), FontFileKind::CFF8Bit},
        {"CFF Top DICT ending before the ROS bytes", cff(rosDict.substr(0, 7)), FontFileKind::CFF8Bit},
        {"CFF Top DICT offsets past the data", cidCFF.substr(0, cidCFF.size() - 3), FontFileKind::CFF8Bit},
        {"CFF with an empty Name INDEX",
         std::string("\x01\x00\x04\x01\x00\x00", 6) + std::string("\x00\x01\x01\x01", 4) +
             static_cast<char>(1 + rosDict.size()) + rosDict,
         FontFileKind::CFFCID},
        {"CFF header size skipping padding", std::string("\x01\x00\x06\x01\xee\xee", 6) + cidCFF.substr(4),
         FontFileKind::CFFCID},
        {"CFF minor version 1", std::string("\x01\x01\x04\x01", 4) + cidCFF.substr(4), FontFileKind::Unknown},
        {"CFF header offSize 5", std::string("\x01\x00\x04\x05", 4) + cidCFF.substr(4), FontFileKind::Unknown},
        {"CFF Name INDEX offSize 0", std::string("\x01\x00\x04\x01\x00\x01\x00", 7), FontFileKind::Unknown},
        {"CFF empty Top DICT INDEX", std::string("\x01\x00\x04\x01\x00\x00\x00\x00", 8), FontFileKind::Unknown},
        {"CFF Top DICT offsets decreasing",
         std::string("\x01\x00\x04\x01\x00\x00", 6) + std::string("\x00\x01\x01\x05\x01", 5) + rosDict,
         FontFileKind::Unknown},
        {"CFF Name INDEX size overflowing",
         std::string("\x01\x00\x04\x01\xff\xff\x04", 7) + std::string(4 * 0xffff, '\0') + "\x7f\xff\xff\xff",
         FontFileKind::Unknown},
        {"stream of three bytes", std::string("\x01\x00\x04", 3), FontFileKind::Unknown},
        {"empty", "", FontFileKind::Unknown},
        {"text", "hello, world", FontFileKind::Unknown},
    };
}

TEST(FoFiIdentifierTest, SignaturesFromFilesAndStreams)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.label);
        testsupport::TempFile file(c.bytes);
        // Comparing names rather than enumerators makes a failure print readable kinds.
        EXPECT_STREQ(kindName(identifyFontFile(file.path().c_str())), kindName(c.kind));
        EXPECT_STREQ(kindName(identifyBytes(toBytes(c.bytes))), kindName(c.kind));
    }
}

TEST(FoFiIdentifierTest, MissingFileCannotBeOpened)
{
    EXPECT_EQ(identifyFontFile("/nonexistent/font.pfb"), FontFileKind::CannotOpen);
    testsupport::TempDir dir;
    EXPECT_EQ(identifyFontFile((dir.path() + "/missing.ttf").c_str()), FontFileKind::CannotOpen);
}

// Pins the numeric values, so inserting or reordering enumerators ahead of these fails here.
TEST(FoFiIdentifierTest, KindNumbers)
{
    EXPECT_EQ(static_cast<int>(FontFileKind::Type1PFA), 0);
    EXPECT_EQ(static_cast<int>(FontFileKind::OpenTypeCFFCID), 7);
    EXPECT_EQ(static_cast<int>(FontFileKind::CannotOpen), 9);
}

// A stream is read only as far as the tests need, and only forward: a large program is not read whole, and a
// directory entry or CFF table beyond the first window slides the window forward.
TEST(FoFiIdentifierTest, StreamsAreReadForwardAndNoFurtherThanNeeded)
{
    const std::string padding(1 << 20, '\0');
    size_t consumed = 0;
    EXPECT_EQ(identifyBytes(toBytes(cidCFF + padding), &consumed), FontFileKind::CFFCID);
    // The bound is the font's own 23 bytes, so even a small fixed-size read ahead into the padding
    // would fail.
    EXPECT_LE(consumed, cidCFF.size());

    std::vector<std::string> tags(100, "GSUB");
    tags.back() = "CFF ";
    const std::string late = openType(tags, std::string(3000, 'x')) + plainCFF;
    // The table offset points at the CFF data after the filler.
    std::string shifted = late;
    const unsigned int cffOffset = static_cast<unsigned int>(late.size() - plainCFF.size());
    // Entry 99 starts at 12 + 16 × 99 = 1596, and its offset field follows the tag and checksum at
    // 1604. It changes from 1612, where the filler begins, to 4612, where the CFF data begins.
    shifted.replace(12 + 16 * 99 + 8, 4, be32(cffOffset));
    testsupport::TempFile file(shifted + padding);
    EXPECT_EQ(identifyFontFile(file.path().c_str()), FontFileKind::OpenTypeCFF8Bit);
    EXPECT_EQ(identifyBytes(toBytes(shifted + padding), &consumed), FontFileKind::OpenTypeCFF8Bit);
    EXPECT_LT(consumed, shifted.size() + 1024);

    // A CFF table that lies before its directory entry, when that entry is beyond the first window, needs a step
    // back, which only a file can take.
    std::string backwards = "OTTO" + be16(80) + std::string(6, '\0') + "GSUB" + std::string(12, '\0') + plainCFF;
    // The CFF data sits at 28, after the header and one entry, and so occupies the place of the
    // next directory entries. Padding to 1276 puts the "CFF " entry in the last of the 80 slots,
    // pointing back to 28.
    backwards.resize(12 + 16 * 79, '\0');
    backwards += "CFF " + be32(0) + be32(28) + be32(static_cast<unsigned int>(plainCFF.size()));
    testsupport::TempFile backFile(backwards);
    EXPECT_EQ(identifyFontFile(backFile.path().c_str()), FontFileKind::OpenTypeCFF8Bit);
    EXPECT_EQ(identifyBytes(toBytes(backwards)), FontFileKind::Unknown);
}

// Font files of the machine: the font folders and groff's PostScript fonts, which include PostScript resources
// that only look like Type 1 programs; metric files come along as files that are no font programs.
std::vector<std::string> installedFontFiles()
{
    // Matched exactly, including case and the leading dot.
    static const std::set<std::string> extensions = {".ttf", ".otf", ".ttc", ".otc", ".pfa",
                                                     ".pfb", ".t1",  ".cff", ".afm"};
    std::vector<std::string> files;
    for (const char *root : {"/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/groff"}) {
        // With an error code instead of exceptions, a folder that does not exist is passed over.
        // An entry whose type cannot be read is skipped alone, since a successful increment clears
        // the code.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && extensions.count(it->path().extension())) {
                files.push_back(it->path());
            }
        }
    }
    // `std::unique` removes only neighbouring duplicates, so the sort must come first; it also
    // makes the order independent of the directory walk.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// Every font file on the machine and the collections made for the tests (tests/data/fontfiles, by
// make_fixtures.py with fontTools: none is installed), by path and as a stream, against the kind FreeType's
// view implies.
TEST(FoFiIdentifierTest, InstalledFontFilesMatchFreeType)
{
    std::vector<std::string> files = installedFontFiles();
    // Tested before the fixtures are added, as the list is never empty afterwards.
    if (files.empty()) {
        GTEST_SKIP() << "no font files installed";
    }
    for (const char *name : {"fontfiles/collection.ttc", "fontfiles/collection-cff.otc"}) {
        files.push_back(testsupport::dataPath(name));
    }
    std::map<std::string, int> counts;
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        const std::vector<unsigned char> bytes = toBytes(testsupport::readFile(path));
        const FontFileKind expected = fttest::freeTypeKind(bytes);
        EXPECT_STREQ(kindName(identifyFontFile(path.c_str())), kindName(expected));
        EXPECT_STREQ(kindName(identifyBytes(bytes)), kindName(expected));
        ++counts[kindName(expected)];
    }
    // Counted by FreeType's verdict, so this confirms that both fixtures were seen as collections;
    // it relies on the installed fonts adding none.
    EXPECT_EQ(counts["TrueTypeCollection"], 2);
    std::cout << files.size() << " font files:";
    for (const auto &[kind, n] : counts) {
        std::cout << " " << kind << " " << n;
    }
    std::cout << "\n";
}

} // namespace
