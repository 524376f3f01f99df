#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "filters/DCTStream.h"
#include "tests/filters/DecoderTestSupport.h"
#include "tests/support/TestSupport.h"

using decodertest::ErrorCapture;
using decodertest::fixture;
using decodertest::intDict;
using decodertest::memStream;
using decodertest::readAll;
using decodertest::sameBytes;

namespace {

struct ReferenceError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void referenceErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ReferenceError *>(cinfo->err)->jump, 1);
}

// The same libjpeg used directly: the expected samples. `space` forces the JPEG colour space when not unknown.
std::string libjpegDecode(const std::string &jpeg, J_COLOR_SPACE space = JCS_UNKNOWN)
{
    // Nothing with a destructor lives on this frame across the jump back out of libjpeg.
    static std::string out;
    static std::string row;
    out.clear();
    jpeg_decompress_struct cinfo;
    ReferenceError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = referenceErrorExit;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        if (space != JCS_UNKNOWN) {
            cinfo.jpeg_color_space = space;
        }
        jpeg_start_decompress(&cinfo);
        row.assign(static_cast<size_t>(cinfo.output_width) * cinfo.output_components, '\0');
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rowPtr = reinterpret_cast<JSAMPROW>(row.data());
            jpeg_read_scanlines(&cinfo, &rowPtr, 1);
            out += row;
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// The source carries a Length when `bounded`, which lets the decoder read it in blocks.
std::unique_ptr<DCTStream> dct(const std::string &data, int colorXform = -1, bool bounded = true, int width = 0,
                               int height = 0)
{
    Object dict;
    if (bounded || width || height) {
        dict = bounded ? intDict({{"Length", static_cast<int>(data.size())}, {"Width", width}, {"Height", height}})
                       : intDict({{"Width", width}, {"Height", height}});
    }
    auto src = memStream(data, std::move(dict));
    Object *dictObject = src->getDictObject();
    Dict *streamDict = dictObject->isDictObject() ? dictObject->getDictPtr() : nullptr;
    return std::make_unique<DCTStream>(std::move(src), colorXform, streamDict, 0);
}

// The segments before the scan data: marker code and the offset of its first byte.
std::vector<std::pair<int, size_t>> segments(const std::string &jpeg)
{
    std::vector<std::pair<int, size_t>> list;
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xff) {
        const int marker = static_cast<unsigned char>(jpeg[i + 1]);
        list.emplace_back(marker, i);
        if (marker == 0xda) {
            break;
        }
        i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8) + static_cast<unsigned char>(jpeg[i + 3]);
    }
    return list;
}

size_t segmentAt(const std::string &jpeg, int marker)
{
    for (const auto &[m, at] : segments(jpeg)) {
        if (m == marker) {
            return at;
        }
    }
    ADD_FAILURE() << "no marker " << marker;
    return 0;
}

std::string withoutJFIF(std::string jpeg)
{
    const size_t at = segmentAt(jpeg, 0xe0);
    const size_t length =
        2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8) + static_cast<unsigned char>(jpeg[at + 3]);
    return jpeg.erase(at, length);
}

// Renames the three components in the frame header and in the scan headers that refer to them.
std::string withComponentIds(std::string jpeg, const char ids[3])
{
    const size_t sof = segmentAt(jpeg, 0xc0);
    for (int c = 0; c < 3; ++c) {
        jpeg[sof + 10 + 3 * c] = ids[c];
    }
    const size_t sos = segmentAt(jpeg, 0xda);
    for (int c = 0; c < 3; ++c) {
        jpeg[sos + 5 + 2 * c] = ids[c];
    }
    return jpeg;
}

std::string withAdobeMarker(std::string jpeg, char transform)
{
    const std::string app14 = std::string("\xff\xee\x00\x0e"
                                          "Adobe\x00\x64\x00\x00\x00\x00",
                                          15) +
                              transform;
    return jpeg.insert(2, app14);
}

std::string withFrameSize(std::string jpeg, int width, int height)
{
    const size_t sof = segmentAt(jpeg, 0xc0);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}

TEST(DCTStream, DecodesAsLibjpegDoes)
{
    // Written by PIL: gray and RGB with a JFIF marker, CMYK with an Adobe marker, progressive RGB.
    for (const char *name : {"gray.jpg", "rgb.jpg", "cmyk.jpg", "progressive.jpg"}) {
        SCOPED_TRACE(name);
        const std::string jpeg = fixture(name);
        const std::string expected = libjpegDecode(jpeg);
        ASSERT_FALSE(expected.empty());
        for (const bool bounded : {true, false}) {
            EXPECT_TRUE(sameBytes(readAll(*dct(jpeg, -1, bounded), true), expected));
            EXPECT_TRUE(sameBytes(readAll(*dct(jpeg, -1, bounded), false), expected));
            // Blocks that straddle rows.
            EXPECT_TRUE(sameBytes(readAll(*dct(jpeg, -1, bounded), true, 7), expected));
        }
    }
}

TEST(DCTStream, ColourTransformRules)
{
    const std::string rgb = fixture("rgb.jpg");
    const std::string plain = withoutJFIF(rgb);
    struct Case
    {
        const char *name;
        std::string jpeg;
        int colorXform;
        J_COLOR_SPACE expectedSpace;
    };
    const Case cases[] = {
        {"JFIF, not given", rgb, -1, JCS_YCbCr},
        {"JFIF, given 0", rgb, 0, JCS_RGB},
        {"no marker, ids R G B", withComponentIds(plain, "RGB"), -1, JCS_RGB},
        {"no marker, ids 1 2 3", plain, -1, JCS_YCbCr},
        {"no marker, ids R G B, given 1", withComponentIds(plain, "RGB"), 1, JCS_YCbCr},
        {"Adobe transform 1 beats given 0", withAdobeMarker(plain, 1), 0, JCS_YCbCr},
        {"Adobe transform 0 beats given 1", withAdobeMarker(plain, 0), 1, JCS_RGB},
        {"CMYK, Adobe transform 0", fixture("cmyk.jpg"), 1, JCS_CMYK},
        {"gray, given 1", fixture("gray.jpg"), 1, JCS_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = libjpegDecode(c.jpeg, c.expectedSpace);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(sameBytes(readAll(*dct(c.jpeg, c.colorXform)), expected));
    }
    // The two readings really differ, so the table above tells them apart.
    EXPECT_NE(libjpegDecode(rgb, JCS_RGB), libjpegDecode(rgb, JCS_YCbCr));
}

TEST(DCTStream, StartSearchSkipsLeadingBytes)
{
    const std::string jpeg = fixture("rgb.jpg");
    const std::string expected = libjpegDecode(jpeg);
    // 0xFF 0xFF 0xD8 is not a start: the second 0xFF goes with the first.
    const std::string prefixed = std::string("junk\xff\x00\xff\xff\xd8\x01", 10) + jpeg;
    for (const bool bounded : {true, false}) {
        EXPECT_TRUE(sameBytes(readAll(*dct(prefixed, -1, bounded)), expected));
    }
    // Without a start marker the rewind fails and nothing is read.
    for (const std::string &data : {std::string("no image here"), std::string(), std::string("\xff\xff\xd8", 3)}) {
        for (const bool bounded : {true, false}) {
            ErrorCapture errors;
            auto s = dct(data, -1, bounded);
            EXPECT_FALSE(s->rewind());
            EXPECT_EQ(s->getChar(), EOF);
            EXPECT_TRUE(errors.contains("Could not find start of jpeg data"));
        }
    }
}

TEST(DCTStream, InlineImagesLeaveTheContentAfterThem)
{
    // An inline image: the JPEG is followed by the rest of the content stream, which the decoder must not read,
    // even when the image dictionary gives a length.
    const std::string jpeg = fixture("rgb.jpg");
    const std::string content = jpeg + "\nEI Q" + std::string(5000, ' ') + "BT ET";
    for (const bool withLength : {false, true}) {
        SCOPED_TRACE(withLength);
        MemStream outer(content.data(), 0, static_cast<Goffset>(content.size()), Object(objNull));
        ASSERT_TRUE(outer.rewind());
        Object dict = withLength ? intDict({{"Length", static_cast<int>(jpeg.size())}}) : Object(objNull);
        DCTStream s(std::make_unique<EmbedStream>(&outer, std::move(dict), false, 0), -1, nullptr, 0);
        ASSERT_TRUE(s.rewind());
        std::string image(48 * 32 * 3 + 10, '\0');
        EXPECT_EQ(s.getChars(static_cast<int>(image.size()), reinterpret_cast<unsigned char *>(image.data())),
                  48 * 32 * 3);
        std::string rest;
        for (int c; (c = outer.getChar()) != EOF;) {
            rest.push_back(static_cast<char>(c));
        }
        EXPECT_NE(rest.find("EI Q"), std::string::npos);
        EXPECT_GE(rest.size(), 5000u + 9);
    }
}

TEST(DCTStream, TruncatedDataEndEarly)
{
    const std::string jpeg = fixture("rgb.jpg");
    const std::string full = libjpegDecode(jpeg);
    for (const bool bounded : {true, false}) {
        SCOPED_TRACE(bounded);
        // Cut in the scan data: the rows decoded before the cut are delivered, then the data end.
        const std::string part = readAll(*dct(jpeg.substr(0, jpeg.size() - 150), -1, bounded));
        EXPECT_LT(part.size(), full.size());
        EXPECT_GT(part.size(), 0u);
        EXPECT_TRUE(sameBytes(part, full.substr(0, part.size())));
        // Cut in the header: decoding does not start.
        EXPECT_EQ(readAll(*dct(jpeg.substr(0, 100), -1, bounded)), "");
        EXPECT_EQ(readAll(*dct(fixture("progressive.jpg").substr(0, 700), -1, bounded)), "");
    }
}

TEST(DCTStream, SkippingPastTheEndOfTheDataStops)
{
    // An APP1 segment longer than the data: libjpeg skips it, and the data end inside the skip.
    const std::string data = std::string("\xff\xd8\xff\xe1\xff\xf0", 6) + std::string(5000, 'x');
    for (const bool bounded : {true, false}) {
        EXPECT_EQ(readAll(*dct(data, -1, bounded)), "");
    }
}

TEST(DCTStream, OversizedFramesAreRescuedBySizeHints)
{
    const std::string jpeg = fixture("gray.jpg");
    const std::string expected = libjpegDecode(jpeg);
    const std::string huge = withFrameSize(jpeg, 65535, 65535);
    EXPECT_TRUE(sameBytes(readAll(*dct(huge, -1, true, 48, 32)), expected));
    EXPECT_TRUE(sameBytes(readAll(*dct(huge, -1, false, 48, 32)), expected));
    // No usable hint: libjpeg's error stands.
    struct Hint
    {
        int width;
        int height;
    };
    for (const Hint h : {Hint{0, 0}, Hint{48, 0}, Hint{65501, 32}, Hint{-48, 32}}) {
        SCOPED_TRACE(h.width);
        EXPECT_EQ(readAll(*dct(huge, -1, true, h.width, h.height)), "");
    }
}

TEST(DCTStream, RewindDecodesAgainFromTheFirstRow)
{
    const std::string jpeg = fixture("progressive.jpg");
    const std::string expected = libjpegDecode(jpeg);
    auto s = dct(jpeg);
    ASSERT_TRUE(s->rewind());
    unsigned char buf[500];
    EXPECT_EQ(s->getChars(500, buf), 500);
    EXPECT_EQ(s->lookChar(), static_cast<unsigned char>(expected[500]));
    EXPECT_TRUE(sameBytes(readAll(*s), expected));
    EXPECT_TRUE(sameBytes(readAll(*s), expected));
    // getChars returns the whole count until the last row, then the rest.
    ASSERT_TRUE(s->rewind());
    std::vector<unsigned char> all(expected.size() + 100);
    EXPECT_EQ(s->getChars(static_cast<int>(all.size()), all.data()), static_cast<int>(expected.size()));
    EXPECT_EQ(s->getChar(), EOF);
}

TEST(DCTStream, PostScriptFilterAndKind)
{
    auto s = dct(fixture("gray.jpg"));
    EXPECT_EQ(s->getKind(), strDCT);
    EXPECT_TRUE(s->hasGetChars());
    EXPECT_FALSE(s->getPSFilter(1, " ").has_value());
    EXPECT_EQ(s->getPSFilter(2, " "), std::optional<std::string>(" << >> /DCTDecode filter\n"));
    EXPECT_EQ(s->getPSFilter(3, ""), std::optional<std::string>("<< >> /DCTDecode filter\n"));
    EXPECT_TRUE(s->isBinary(false));
}

} // namespace
