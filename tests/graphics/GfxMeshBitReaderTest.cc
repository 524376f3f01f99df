#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/GfxMeshBitReader.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/graphics/ShadingTestSupport.h"

namespace {

using namespace shadingtest;

struct ReaderOver
{
    explicit ReaderOver(std::string bytes)
        : data(std::move(bytes)), str(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull)), reader(&str)
    {
    }
    std::string data;
    MemStream str;
    GfxMeshBitReader reader;
};

// The largest value of n bits, a pattern that differs in its first and last bits, and 0, 1 and again the
// largest value, packed without gaps for every width: fields straddle byte ends at every offset.
TEST(GfxMeshBitReader, EveryWidthReadsBackWhatWasPacked)
{
    for (int n = 1; n <= 32; ++n) {
        const uint32_t max = n == 32 ? 0xffffffffu : (1u << n) - 1;
        const std::vector<uint32_t> values = {max, 0xa5a5a5a5u & max, 0, 1 & max, max};
        BitWriter w;
        w.put(1, 3); // the first field starts in the middle of a byte
        for (uint32_t v : values) {
            w.put(v, n);
        }
        ReaderOver r(w.bytes());
        unsigned int got = 99;
        ASSERT_TRUE(r.reader.takeBits(3, &got));
        EXPECT_EQ(got, 1u);
        for (uint32_t v : values) {
            ASSERT_TRUE(r.reader.takeBits(n, &got)) << n;
            EXPECT_EQ(got, v) << "width " << n;
        }
        // What is left of the last byte is padding; a further field of n bits runs past the end.
        EXPECT_FALSE(r.reader.takeBits(8, &got)) << n;
    }
}

TEST(GfxMeshBitReader, SkipToByteAndTheEnd)
{
    ReaderOver r(std::string("\xff\x81\x42", 3));
    unsigned int v = 7;
    EXPECT_TRUE(r.reader.takeBits(0, &v));
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(r.reader.takeBits(3, &v));
    EXPECT_EQ(v, 7u);
    r.reader.skipToByte();
    ASSERT_TRUE(r.reader.takeBits(8, &v));
    EXPECT_EQ(v, 0x81u);
    // At a byte boundary there is nothing to skip.
    r.reader.skipToByte();
    ASSERT_TRUE(r.reader.takeBits(4, &v));
    EXPECT_EQ(v, 0x4u);
    v = 123;
    EXPECT_FALSE(r.reader.takeBits(5, &v));
    EXPECT_FALSE(r.reader.takeBits(1, &v));
    EXPECT_FALSE(r.reader.takeBits(1, &v));
}

// Long streams are read in blocks; values across the end of a block come out whole.
TEST(GfxMeshBitReader, ValuesAcrossReadBlocks)
{
    BitWriter w;
    for (uint32_t i = 0; i < 3000; ++i) {
        w.put((i * 2654435761u) & 0x1fff, 13);
    }
    ReaderOver r(w.bytes());
    for (uint32_t i = 0; i < 3000; ++i) {
        unsigned int v;
        ASSERT_TRUE(r.reader.takeBits(13, &v)) << i;
        ASSERT_EQ(v, (i * 2654435761u) & 0x1fff) << i;
    }
}

// The header of every mesh type: each bad entry refuses the shading with its warning. The widths are limited to
// what a 32-bit field holds, so shifts by them stay defined.
TEST(GfxMeshHeader, RefusesBadEntries)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> changes;
        std::string message; // empty: the shading parses
    };
    const std::string coord = "Invalid BitsPerCoordinate in shading dictionary";
    const std::string comp = "Invalid BitsPerComponent in shading dictionary";
    const std::string flag = "Invalid BitsPerFlag in shading dictionary";
    const std::string decode = "Missing or invalid Decode array in shading dictionary";
    std::string functions33 = "[";
    for (int i = 0; i < 33; ++i) {
        functions33 += ramp1 + " ";
    }
    functions33 += "]";
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"BitsPerCoordinate", ""}}, "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {{{"BitsPerCoordinate", "8.0"}}, "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {{{"BitsPerCoordinate", "0"}}, coord},
        {{{"BitsPerCoordinate", "33"}}, coord},
        {{{"BitsPerCoordinate", "2147483647"}}, coord},
        {{{"BitsPerCoordinate", "32"}}, ""},
        {{{"BitsPerCoordinate", "1"}}, ""},
        {{{"BitsPerComponent", ""}}, "Missing or invalid BitsPerComponent in shading dictionary"},
        {{{"BitsPerComponent", "0"}}, comp},
        {{{"BitsPerComponent", "32"}}, comp},
        {{{"BitsPerComponent", "31"}}, ""},
        {{{"BitsPerComponent", "-8"}}, comp},
        {{{"Decode", "[0 1 0 1 0]"}}, decode},
        {{{"Decode", "[0 1 0 1 0 (x)]"}}, decode},
        {{{"Decode", "(0 1 0 1 0 1)"}}, decode},
        {{{"Decode", ""}}, decode},
        // An unpaired last element is not read.
        {{{"Decode", "[0 1 0 1 0 1 (x)]"}}, ""},
        {{{"Function", functions33}}, "Invalid Function array in shading dictionary"},
        {{{"Function", "[]"}}, ""},
    };
    for (int type : {4, 5, 6, 7}) {
        std::vector<Case> typeCases = cases;
        if (type == 5) {
            typeCases.push_back({{{"VerticesPerRow", ""}}, "Missing or invalid VerticesPerRow in shading dictionary"});
            // A lattice has no flags.
            typeCases.push_back({{{"BitsPerFlag", "-1"}}, ""});
        } else {
            typeCases.push_back({{{"BitsPerFlag", ""}}, "Missing or invalid BitsPerFlag in shading dictionary"});
            for (const char *bad : {"-1", "0", "9", "-2147483648"}) {
                typeCases.push_back({{{"BitsPerFlag", bad}}, flag});
            }
            typeCases.push_back({{{"BitsPerFlag", "1"}}, ""});
        }
        const std::string className = type <= 5 ? "GfxGouraudTriangleShading" : "GfxPatchMeshShading";
        for (const Case &c : typeCases) {
            const std::string entries = meshEntries(type, c.changes);
            ParsedShading parsed = parseMesh(entries, "");
            EXPECT_EQ(parsed.shading != nullptr, c.message.empty()) << entries;
            const std::vector<std::string> expected =
                c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{warning(c.message)};
            EXPECT_EQ(parsed.reports, expected) << entries;
        }
        ParsedShading parsed = parseMesh(meshEntries(type, {{"Function", "3 0 R"}}), "", {twoInputs("{ pop }", 1)});
        EXPECT_EQ(parsed.shading, nullptr);
        EXPECT_EQ(parsed.reports, std::vector<std::string>{warning(className + ": function with input size != 1")});
        // The colour space is read after the data, with the entries every shading has.
        parsed = parseMesh(meshEntries(type, {{"ColorSpace", "/Mauve"}}), "");
        EXPECT_EQ(parsed.shading, nullptr);
        EXPECT_EQ(parsed.reports, (std::vector<std::string>{warning("Bad color space 'Mauve'"),
                                                            warning("Bad color space in shading dictionary")}));
    }
}

} // namespace
