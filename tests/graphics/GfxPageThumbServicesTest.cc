/*
 * Builds one-page PDFs in memory, lets the page decode its thumbnail and compares the resulting
 * RGB bytes. Each case supplies dictionary entries, raw image data and one extra object; the
 * helper turns them into a document, loads the thumbnail and returns its pixels as a string. A
 * refusal comes back as a word in place of pixels, so one comparison covers both outcomes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::buildPdf;
using testsupport::openPdf;
using testsupport::PdfSpec;

// The RGB bytes of the thumbnail of page 1, or "refused".
std::string thumbnail(const std::string &thumbDict, const std::string &data, std::string extraObject = "null")
{
    PdfSpec spec;
    // The bodies become objects 1 to 5 in this order, which the references rely on: the thumbnail
    // is 4 0 R and extraObject 5 0 R.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /Thumb 4 0 R >>",
                   "<< " + thumbDict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream",
                   std::move(extraObject)};
    auto doc = openPdf(buildPdf(spec));
    unsigned char *pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    if (!doc->isOk() || !doc->getCatalog()->getPage(1)->loadThumb(&pixels, &width, &height, &stride)) {
        return "refused";
    }
    // Built from pointer and length, since pixels may contain zero bytes; the copy is made before
    // the buffer is freed.
    std::string rgb(reinterpret_cast<char *>(pixels), static_cast<size_t>(stride) * height);
    free(pixels);
    return rgb;
}

// Without services of its own, a page decodes its thumbnail through the colour code: every colour space and
// Decode array a thumbnail may use.
TEST(GfxPageThumbServices, ThumbnailsDecodeThroughTheColourCode)
{
    // In the inverted case, 0x40 starts with the bits 0 1 0, which [1 0] turns into white, black,
    // white. In the indexed case, the bytes 1 and 0 pick the palette's second colour, 10ee20, then
    // its first, 0000ff.
    const struct
    {
        const char *what;
        std::string dict;
        std::string data;
        std::string extra;
        std::string expected;
    } cases[] = {
        {"RGB", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
         std::string("\xff\x00\x00\x00\x80\xff", 6), "null", std::string("\xff\x00\x00\x00\x80\xff", 6)},
        {"one-bit gray, inverted", "/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]",
         std::string("\x40", 1), "null", std::string("\xff\xff\xff\x00\x00\x00\xff\xff\xff", 9)},
        {"indexed through a referenced palette", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace 5 0 R",
         std::string("\x01\x00", 2), "[/Indexed /DeviceRGB 1 <0000ff10ee20>]",
         std::string("\x10\xee\x20\x00\x00\xff", 6)},
        {"CMYK", "/Width 1 /Height 1 /BitsPerComponent 8 /CS /DeviceCMYK", std::string("\x00\x00\x00\xff", 4), "null",
         "\x23\x1f\x20"}, // the ink cube's black
        {"no usable colour space", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /Pattern", "\x00\x00\x00",
         "null", "refused"},
        {"a Decode array too short", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1]",
         "\x00\x00\x00", "null", "refused"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(thumbnail(c.dict, c.data, c.extra), c.expected) << c.what;
    }
}

} // namespace
