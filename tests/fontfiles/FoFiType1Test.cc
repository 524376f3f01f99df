/*
 * Feeds small hand-written font programs, PFB containers and installed fonts to the Type 1 reader
 * and checks the name, encoding and program bytes it reports. Text goes through one helper that
 * turns it into bytes and builds a reader, and an encoding table is flattened to "code:name"
 * strings so that it can be compared as a list. The PFB tests build their input segment by
 * segment, which lets them cut or corrupt it at a chosen byte. The last test depends on fonts
 * installed on the machine and is skipped without them.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiType1.h"
#include "fontfiles/FontEncodingTables.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/support/TestSupport.h"

namespace {

using fttest::toBytes;

std::unique_ptr<FoFiType1> reader(const std::string &program)
{
    // Callers dereference the result without a check, so make has to return an object even for an
    // empty program.
    return FoFiType1::make(toBytes(program));
}

// The non-null entries of an encoding as "code:name" items.
std::vector<std::string> entries(const char *const *encoding)
{
    std::vector<std::string> out;
    // A null encoding gives an empty list. Any other pointer must lead to 256 slots, since the
    // loop visits every code.
    for (int code = 0; encoding && code < 256; ++code) {
        if (encoding[code]) {
            out.push_back(std::to_string(code) + ":" + encoding[code]);
        }
    }
    return out;
}

TEST(FoFiType1Test, EncodingForms)
{
    struct Case
    {
        const char *label;
        std::string program;
        bool standard;
        // Ignored when standard is true, as the table is then recognised by its address.
        std::vector<std::string> entries; // of an encoding read from the program
    };
    // A code may carry a radix: 8#101 is 1*64 + 0*8 + 1 = 65, the slot of A. An entry that cannot
    // be used is skipped without ending the scan, and the table built up to the end of the data is
    // kept.
    const Case cases[] = {
        {"standard", "/Encoding StandardEncoding def", true, {}},
        {"standard not followed by def, later array taken",
         "/Encoding StandardEncoding readonly\n/Encoding 256 array\ndup 65 /A put\nreadonly def",
         false,
         {"65:A"}},
        {"code and name apart", "/Encoding 256 array dup 32 /space put def", false, {"32:space"}},
        {"code and name joined", "/Encoding 256 array dup 32/space put def", false, {"32:space"}},
        {"octal code", "/Encoding 256 array dup 8#101 /A put def", false, {"65:A"}},
        {"code above 255 and a lone slash change nothing",
         "/Encoding 256 array dup 256 /A put dup 66 / put dup -1 /C put def",
         false,
         {}},
        {"code without digits counts as 0", "/Encoding 256 array dup x /zero put def", false, {"0:zero"}},
        {"for-loop tokens passed over",
         "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\nreadonly def",
         false,
         {"65:A"}},
        {"later entry replaces earlier",
         "/Encoding 256 array dup 65 /A put dup 65 /Aacute put def",
         false,
         {"65:Aacute"}},
        {"body cut off keeps the partial table", "/Encoding 256 array dup 65 /A put dup 66", false, {"65:A"}},
        {"name ends at a NUL byte", std::string("/Encoding 256 array dup 65 /A\0B put def", 39), false, {"65:A"}},
        {"first character of any name token is dropped", "/Encoding 256 array dup 66 xB put def", false, {"66:B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Held in a variable so that the reader outlives the encoding pointer used below.
        auto t1 = reader(c.program);
        const char *const *encoding = t1->getEncoding();
        ASSERT_NE(encoding, nullptr);
        // Compares addresses, not contents: a program that declares StandardEncoding must yield
        // the shared table itself, and an array must not.
        EXPECT_EQ(encoding == standardGlyphEncoding, c.standard);
        if (!c.standard) {
            EXPECT_EQ(entries(encoding), c.entries);
        }
    }
}

TEST(FoFiType1Test, NoEncoding)
{
    // StandardEncoding counts only when def is the very next token, so a missing def or a readonly
    // in between leaves no encoding.
    for (const char *program : {"", "/Encoding", "/Encoding StandardEncoding", "/Encoding ISOLatin1Encoding def",
                                "/Encoding StandardEncoding readonly def", "%!FontType1 /FontName /F def"}) {
        EXPECT_EQ(reader(program)->getEncoding(), nullptr) << program;
    }
}

TEST(FoFiType1Test, FontName)
{
    struct Case
    {
        std::string program;
        std::string name;
    };
    // The token after the key loses its first character, whatever it is: "/CMR10" gives "CMR10",
    // "(paren)" gives "paren)" and a lone slash gives an empty name.
    const Case cases[] = {
        {"%!PS-AdobeFont-1.0: CMR10\n/FontName /CMR10 def\n/FontName /Other def", "CMR10"},
        {"/FontName\r\n\t/Tab-Separated def", "Tab-Separated"},
        {"/FontName", ""},
        {"/FontName / def", ""},
        {"/FontName /A\fB def", "A\fB"}, // form feed is not white space
        {"/FontName/Joined def", ""},    // the key must stand alone
        {"/FontName (paren) def", "paren)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reader(c.program)->getName(), c.name) << c.program;
    }
}

// Both facts are taken wherever they come, and each only once.
TEST(FoFiType1Test, NameAndEncodingTogether)
{
    auto t1 = reader("/Encoding StandardEncoding def /FontName /Late def /FontName /Later def "
                     "/Encoding 256 array dup 65 /A put def");
    EXPECT_EQ(t1->getName(), "Late");
    // Had the later array been taken as well, this pointer would lead to a table holding only
    // 65:A.
    EXPECT_EQ(t1->getEncoding(), standardGlyphEncoding);
    EXPECT_EQ(t1->getName(), "Late"); // parsed once, answered again
}

// Builds one PFB segment: the marker byte 0x80, the type, the length as four bytes with the lowest
// first, then the contents. For 16 bytes of contents the length is stored as 10 00 00 00 in hex.
std::string segment(int type, const std::string &contents)
{
    std::string s{'\x80', static_cast<char>(type)};
    const auto n = static_cast<unsigned int>(contents.size());
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    }
    return s + contents;
}

TEST(FoFiType1Test, PFBSegments)
{
    const std::string ascii = "%!PS-AdobeFont-1.0: Seg\n/FontName /Seg def\n";
    // The explicit size is needed because the first byte is NUL, which would otherwise end the
    // literal at once.
    const std::string binary("\x00\x80\xff\x01 eexec bytes", 16);
    const std::string trailer = "\n/Encoding StandardEncoding def\ncleartomark\n";
    struct Case
    {
        const char *label;
        std::string file;
        std::string program;
    };
    // The expected program is the contents of the segments joined without their headers. Reading
    // stops at the first segment that is unknown or incomplete, and what came before is kept. In
    // the "length past the end" case, ten bytes leave a six-byte header and 4 of the 16 promised
    // bytes, and none of those 4 are delivered.
    const Case cases[] = {
        {"ascii, binary, ascii, end", segment(1, ascii) + segment(2, binary) + segment(1, trailer) + "\x80\x03",
         ascii + binary + trailer},
        {"no end segment", segment(1, ascii) + segment(2, binary), ascii + binary},
        {"starts with an end segment", "\x80\x03" + segment(1, ascii), ""},
        {"unknown segment type", segment(1, ascii) + segment(7, binary), ascii},
        {"length past the end", segment(1, ascii) + segment(2, binary).substr(0, 10), ascii},
        {"garbage after a segment", segment(1, ascii) + "junk", ascii},
        {"header cut short", std::string("\x80\x01\x05", 3), ""},
        {"not a PFB", ascii, ascii},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto t1 = reader(c.file);
        // Built from pointer and length because the binary part contains a NUL.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(t1->getData()), t1->getLength()), c.program);
    }
    // The name lies in the first segment and the encoding in the third, so both are found only if
    // the search runs over the joined program.
    auto whole = reader(cases[0].file);
    EXPECT_EQ(whole->getName(), "Seg");
    EXPECT_EQ(whole->getEncoding(), standardGlyphEncoding);
    auto none = reader(cases[2].file);
    EXPECT_EQ(none->getName(), "");
    EXPECT_EQ(none->getEncoding(), nullptr);
}

// A length field of 2^31 or more must not pass as a negative size.
TEST(FoFiType1Test, PFBLengthAboveIntRange)
{
    const std::string file = std::string("\x80\x01\xff\xff\xff\xff", 6) + "/FontName /X def";
    auto t1 = reader(file);
    // The declared length is 4294967295, far beyond the 16 bytes that follow, so the segment is
    // dropped and its FontName is never seen.
    EXPECT_EQ(t1->getLength(), 0);
    EXPECT_EQ(t1->getName(), "");
}

std::vector<std::string> urwType1Files()
{
    std::vector<std::string> files;
    for (const char *dir : {"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/X11/Type1"}) {
        std::error_code ec;
        // With the error code passed in, a directory that cannot be opened gives an empty range
        // instead of an exception.
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string ext = entry.path().extension();
            if (ext == ".t1" || ext == ".pfb" || ext == ".pfa") {
                files.push_back(entry.path());
            }
        }
    }
    // Directory order is unspecified; sorting keeps the order of the checks the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

// The URW base-35 fonts in both forms: PFA-style .t1 files with a binary eexec part, and PFB files.
TEST(FoFiType1Test, URWBase35MatchesFreeType)
{
    const std::vector<std::string> files = urwType1Files();
    // Without this the loop below would pass having checked nothing.
    if (files.empty()) {
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    }
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        const fttest::Type1Facts facts = fttest::compareType1(toBytes(testsupport::readFile(path)));
        // The symbol and dingbat faces carry their own arrays; every other face declares StandardEncoding.
        const std::string stem = std::filesystem::path(path).stem();
        // The stem has neither directory nor extension, so the .t1 and .pfb forms of a face are
        // treated alike.
        const bool symbolic = stem == "StandardSymbolsPS" || stem == "D050000L";
        EXPECT_EQ(facts.array, symbolic);
        EXPECT_EQ(facts.standard, !symbolic);
    }
}

} // namespace
