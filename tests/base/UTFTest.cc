/*
 * Checks conversions between PDF text strings, UTF-8, UTF-16 and plain code points, mostly with
 * tables of boundary and malformed input. Bad sequences are expected to turn into U+FFFD rather
 * than stop a conversion. The functions that count units or bytes are tested beside the converters
 * whose output they measure, and a sweep over the scalar values sends one long text through both
 * directions. The last part folds text to ASCII and checks the map from output positions back to
 * input positions.
 */
#include "base/UTF.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fonts/GlobalParams.h"

namespace {

using U = std::vector<Unicode>;

TEST(UTFTextString, ToUCS4)
{
    struct Case
    {
        std::string in;
        U expected;
    };
    // Strings holding a NUL are built with an explicit length, because a bare literal would end at
    // the first zero byte. The pair d83d de00 decodes as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
    // Without a byte order mark, each byte is looked up by itself, so 0x80 becomes the bullet
    // U+2022.
    const Case cases[] = {
        {"", {}},
        {std::string("\xfe\xff\x00\x41", 4), {0x41}},
        {std::string("\xff\xfe\x41\x00", 4), {0x41}},
        {"\xfe\xff", {}},
        {std::string("\xfe\xff\x00", 3), {}},
        {std::string("\xfe\xff\x00\x41\x00", 5), {0x41}}, // odd last byte ignored
        {"\x80", {0x2022}},
        {"\x7f", {0xfffd}},
        {std::string("a\x00", 2), {0x61, 0}},
        {"\x18\x1f\x9e\xa0\xad", {0x02d8, 0x02dc, 0x017e, 0x20ac, 0xfffd}},
        {std::string("\xfe\xff\xd8\x3d\xde\x00\xff\xfe", 8), {0x1f600, 0xfffd}}, // U+FFFE is a noncharacter
        {std::string("\xff\xfe\x3d\xd8\x00\xde", 6), {0x1f600}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextStringToUCS4(c.in), c.expected) << testing::PrintToString(c.in);
    }
}

TEST(UTFTextString, ToUtf8)
{
    struct Case
    {
        std::string in;
        std::string expected;
    };
    // In the second row the zero unit ends the text, so the B after it is lost. This differs from
    // TextStringToUCS4, which keeps a zero as a code point.
    const Case cases[] = {
        // The little-endian mark is not recognised here: PDFDocEncoding, with the NUL dropped.
        {std::string("\xff\xfe\x41\x00", 4), "\xc3\xbf\xc3\xbe\x41"},
        {std::string("\xfe\xff\x00\x41\x00\x00\x00\x42", 8), "A"},
        {std::string("\xfe\xff\x00", 3), ""},
        {std::string("\xfe\xff\xd8\x3d\xde\x00", 6), "\xf0\x9f\x98\x80"},
        {std::string("\xfe\xff\xdc\x00\x00\x41", 6), "\xef\xbf\xbd\x41"},
        {"caf\xe9 \x80\x7f", "caf\xc3\xa9 \xe2\x80\xa2\xef\xbf\xbd"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextStringToUtf8(c.in), c.expected) << testing::PrintToString(c.in);
    }
}

TEST(UTFDecode, MalformedUtf8)
{
    struct Case
    {
        std::string in;
        U expected;
    };
    // The number of replacements shows where decoding resumes. In e0 80 af the 80 exposes the
    // overlong form and is consumed with e0, then af stands alone, which makes two. In f4 90 80 80
    // the 90 goes with f4 and both remaining bytes are stray, which makes three.
    const Case cases[] = {
        {"\xc0\xaf", {0xfffd, 0xfffd}},                 // overlong '/'
        {"\xe0\x80\xaf", {0xfffd, 0xfffd}},             // overlong, three bytes
        {"\xed\xa0\x80", {0xfffd, 0xfffd}},             // surrogate D800
        {"\xf4\x90\x80\x80", {0xfffd, 0xfffd, 0xfffd}}, // above U+10FFFF
        {"\x80\x41", {0xfffd, 0x41}},                   // lone continuation
        {"\xe2\x82", {0xfffd}},                         // open at the end
        {"\xe2\x82\x41", {0xfffd}},                     // the revealing byte goes with the bad sequence
        {"\xf5\x41", {0xfffd, 0x41}},                   // never a lead byte
        {"\xff\xfe", {0xfffd, 0xfffd}},
        {"\xc2\x80\xdf\xbf", {0x80, 0x7ff}},
        {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80", {0x800, 0xd7ff, 0xe000}},
        {"\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", {0xffff, 0x10000, 0x10ffff}},
        {std::string("a\x00z", 3), {0x61, 0, 0x7a}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8ToUCS4(c.in), c.expected) << testing::PrintToString(c.in);
        size_t units = 0;
        for (Unicode u : c.expected) {
            // Code points from 0x10000 up take a surrogate pair, so the expected count comes from
            // the decoded text and not from the bytes.
            units += u >= 0x10000 ? 2 : 1;
        }
        EXPECT_EQ(utf8CountUtf16CodeUnits(c.in), units) << testing::PrintToString(c.in);
    }
}

TEST(UTFDecode, Utf8ToUtf16)
{
    // The literal is split because \xbf followed directly by A would be read as one longer hex
    // escape.
    EXPECT_EQ(utf8ToUtf16("\xef\xbb\xbf"
                          "A"),
              u"A");
    // A leading mark is dropped only when text follows it; alone it is kept as U+FEFF.
    EXPECT_EQ(utf8ToUtf16("\xef\xbb\xbf"), u"\xfeff");
    // The count includes the mark that the conversion drops, so here it is 2 for a result of one
    // unit. It is not the exact length of the converted text when the input starts with a mark.
    EXPECT_EQ(utf8CountUtf16CodeUnits("\xef\xbb\xbf"
                                      "A"),
              2u);
    EXPECT_EQ(utf8ToUtf16("\xf0\x9f\x98\x80\xe2\x82"), u"\xd83d\xde00\xfffd");
    EXPECT_EQ(utf8ToUtf16WithBom("\xf0\x9f\x98\x80"), std::string("\xfe\xff\xd8\x3d\xde\x00", 6));
    // Empty input stays empty and gets no byte order mark.
    EXPECT_EQ(utf8ToUtf16WithBom(""), "");
    EXPECT_EQ(utf8ToUtf16WithBom("A"), std::string("\xfe\xff\x00\x41", 4));
}

TEST(UTFDecode, Utf16)
{
    struct Case
    {
        std::u16string in;
        U ucs4;
        std::string utf8;
    };
    // In d800 d800 dc00 the first unit is unpaired and replaced, while the second must still be
    // free to pair with dc00 and give 0x10000.
    const Case cases[] = {
        {u"\xd800\x0041", {0xfffd, 0x41}, "\xef\xbf\xbd\x41"},
        {u"\xdc00", {0xfffd}, "\xef\xbf\xbd"},
        {u"\xdc00\x0041", {0xfffd, 0x41}, "\xef\xbf\xbd\x41"},
        {u"\xd83d\xde00", {0x1f600}, "\xf0\x9f\x98\x80"},
        {u"\xd800", {0xfffd}, "\xef\xbf\xbd"},
        {u"\xd800\xd800\xdc00", {0xfffd, 0x10000}, "\xef\xbf\xbd\xf0\x90\x80\x80"},
        // Noncharacters are replaced on the way to code points only.
        {u"\xfdd0\xfffe\xffff\xfdef",
         {0xfffd, 0xfffd, 0xfffd, 0xfffd},
         "\xef\xb7\x90\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\xaf"},
        {u"\xd83f\xdffe", {0xfffd}, "\xf0\x9f\xbf\xbe"}, // U+1FFFE
        {u"\x00e9\x07ff\x0800", {0xe9, 0x7ff, 0x800}, "\xc3\xa9\xdf\xbf\xe0\xa0\x80"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf16ToUCS4(c.in.data(), c.in.size()), c.ucs4);
        EXPECT_EQ(utf16ToUtf8(c.in), c.utf8);
        std::u16string terminated = c.in;
        // Only a pointer is passed, so counting has to stop at the terminating zero unit. No row
        // contains a zero of its own, which lets the count cover the whole string.
        EXPECT_EQ(utf16CountUtf8Bytes(terminated.c_str()), c.utf8.size());
    }
    const char16_t ab[] = {0x41, 0x42, 0};
    EXPECT_EQ(utf16ToUtf8(ab, 1), "A");
    EXPECT_EQ(utf16ToUtf8(ab), "AB");
    // With a zero inside the given length, the UTF-8 conversion stops there and yields one byte,
    // but utf16ToUCS4 goes by the length and returns all three units.
    const char16_t nul[] = {0x41, 0, 0x42, 0};
    EXPECT_EQ(utf16ToUtf8(nul, 3), "A");
    EXPECT_EQ(utf16CountUtf8Bytes(nul), 1u);
    EXPECT_EQ(utf16ToUCS4(nul, 3), (U{0x41, 0, 0x42}));
}

TEST(UTFMap, EncodeOneCodePoint)
{
    struct Case
    {
        Unicode u;
        std::string utf8;
        std::string utf16;
    };
    const Case cases[] = {
        {0x41, "A", std::string("\x00\x41", 2)},
        {0x7ff, "\xdf\xbf", "\x07\xff"},
        {0x20ac, "\xe2\x82\xac", "\x20\xac"},
        {0xd800, "\xed\xa0\x80", std::string("\xd8\x00", 2)}, // surrogate values are written as they are
        {0x1f600, "\xf0\x9f\x98\x80", std::string("\xd8\x3d\xde\x00", 4)},
        {0x10ffff, "\xf4\x8f\xbf\xbf", "\xdb\xff\xdf\xff"},
    };
    for (const Case &c : cases) {
        char buf[8];
        int n = mapUTF8(c.u, buf, sizeof(buf));
        EXPECT_EQ(std::string(buf, n), c.utf8) << std::hex << c.u;
        // With one byte too few the result is 0, not the length of a cut-off sequence. For 0x41
        // this means a capacity of 0.
        EXPECT_EQ(mapUTF8(c.u, buf, n - 1), 0);
        n = mapUTF16(c.u, buf, sizeof(buf));
        EXPECT_EQ(std::string(buf, n), c.utf16) << std::hex << c.u;
        EXPECT_EQ(mapUTF16(c.u, buf, n - 1), 0);
    }
    char buf[8];
    EXPECT_EQ(mapUTF8(0x20ac, buf, 2), 0);
    // 0x110000 is one past the last code point and is refused although the buffer has room.
    EXPECT_EQ(mapUTF8(0x110000, buf, 8), 0);
    EXPECT_EQ(mapUTF16(0x110000, buf, 8), 0);
}

// Every well-formed sequence round-trips; checked over all scalar values.
TEST(UTFMap, RoundTripAllScalarValues)
{
    std::string utf8;
    U expected;
    for (Unicode u = 1; u < 0x110000; ++u) { // from 1: a 0 unit ends UTF-16 text
        if (u >= 0xd800 && u <= 0xdfff) {
            continue;
        }
        char buf[4];
        // The arguments are evaluated before append runs, so buf is already filled when it is
        // read. Four bytes hold the longest UTF-8 sequence.
        utf8.append(buf, mapUTF8(u, buf, 4));
        expected.push_back(u);
    }
    // Compared without printing: a failure would dump megabytes.
    EXPECT_TRUE(utf8ToUCS4(utf8) == expected);
    std::u16string utf16 = utf8ToUtf16(utf8);
    // The sizes agree because the text starts with U+0001; U+FEFF comes later in the text, where
    // it is not taken for a leading mark.
    EXPECT_EQ(utf16.size(), utf8CountUtf16CodeUnits(utf8));
    EXPECT_TRUE(utf16ToUtf8(utf16) == utf8);
    EXPECT_EQ(utf16CountUtf8Bytes(utf16.c_str()), utf8.size());
}

// When an index map was requested, index has one entry more than out; otherwise it stays empty.
struct Ascii7Result
{
    U out;
    std::vector<int> index;
};

// Runs unicodeToAscii7 and moves its results into vectors. The two arrays it hands back belong to
// the caller and are released with std::free. Input positions are numbered in tens, so an output
// position returned by mistake would stand out, and the extra entry at in.size() marks the end of
// the input.
Ascii7Result toAscii7(const U &in, bool withIndex)
{
    std::vector<int> inIndex;
    for (size_t i = 0; i <= in.size(); ++i) {
        inIndex.push_back(static_cast<int>(10 * i));
    }
    Unicode *out = nullptr;
    int outLength = -1;
    int *outIndex = nullptr;
    unicodeToAscii7(in, &out, &outLength, withIndex ? inIndex.data() : nullptr, withIndex ? &outIndex : nullptr);
    Ascii7Result r{U(out, out + outLength), {}};
    if (outIndex) {
        r.index.assign(outIndex, outIndex + outLength + 1);
    }
    std::free(out);
    std::free(outIndex);
    return r;
}

TEST(UTFAscii7, FoldsWithIndexMap)
{
    // With and without a configuration the folding is the same.
    for (bool withConfig : {false, true}) {
        std::unique_ptr<GlobalParamsIniter> initer;
        if (withConfig) {
            initer = std::make_unique<GlobalParamsIniter>(nullptr);
        }
        // Eight inputs give fourteen outputs and fifteen index entries. The ellipsis at input 3
        // yields three dots, each carrying 30, and the final 80 is the end marker.
        Ascii7Result r = toAscii7({0xc9, 0x74, 0xe9, 0x2026, 0x00a9, 0x0060, 0x4e00, 0xfb03}, true);
        // É -> E, t, é -> e, … -> "...", © -> "(c)", ` and 一 unmappable (0x1f, read back as U+02DC), ﬃ -> "ffi".
        EXPECT_EQ(r.out, (U{'E', 't', 'e', '.', '.', '.', '(', 'c', ')', 0x2dc, 0x2dc, 'f', 'f', 'i'}));
        EXPECT_EQ(r.index, (std::vector<int>{0, 10, 20, 30, 30, 30, 40, 40, 40, 50, 60, 70, 70, 70, 80}));
        EXPECT_EQ(toAscii7({0xc6, 0x41}, false).out, (U{'A', 'E', 'A'}));
    }
    // Both results start with junk values, so the checks prove that empty input overwrites them.
    Unicode *out = reinterpret_cast<Unicode *>(1);
    int len = 5;
    unicodeToAscii7({}, &out, &len, nullptr, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0);
}

} // namespace
