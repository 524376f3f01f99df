/*
 * Checks how a page's /Thumb image is decoded and which thumbnail dictionaries are refused. Tests
 * that load a thumbnail first install a ThumbServices object, because the map from samples to
 * colours is asked for there. pageWithThumb builds a one-page document in memory, and loadThumb is
 * then called on page 1, with a data pointer for the pixels or null for the size alone. The
 * allocation failure runs in a second process, since the allocator limit is set through that
 * process's environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using doctest::buildPdf;
using doctest::ErrorLog;
using doctest::openPdf;
using doctest::PdfSpec;

namespace {

//------------------------------------------------------------------------
// Thumbnails, through the colour services the graphics code installs
//------------------------------------------------------------------------

class RGBColorMap : public PageThumbColorMap
{
public:
    int getNumPixelComps() const override { return 3; }
    int getBits() const override { return 8; }
    void getRGB(const unsigned char *pixel, int rgb[3]) override
    {
        for (int i = 0; i < 3; ++i) {
            // 257 times the sample would end at 65535, so the sample's top bit adds the last 1:
            // 255 gives 65280 + 255 + 1 = 65536, and 127 gives 32512 + 127 + 0 = 32639.
            rgb[i] = (pixel[i] << 8) + pixel[i] + (pixel[i] >> 7); // 0..255 to 0..65536
        }
    }
};

class ThumbServices : public PageThumbServices
{
public:
    // The object registers itself and keeps the services it replaced, which the destructor puts
    // back. It must therefore live as long as the thumbnails are being loaded.
    ThumbServices() : previous(Page::setThumbServices(this)) {}
    ~ThumbServices() override { Page::setThumbServices(previous); }
    std::unique_ptr<PageThumbColorMap> makeColorMap(Object *colorSpace, int bits, Object *, Failure *failure) override
    {
        // The colour space is checked before the depth, and each check reports its own failure
        // value, which decides the error text that RefusedThumbnails expects.
        if (!colorSpace->isNameEqual("DeviceRGB")) {
            *failure = Failure::colorSpace;
            return nullptr;
        }
        if (bits != 8) {
            *failure = Failure::colorMap;
            return nullptr;
        }
        return std::make_unique<RGBColorMap>();
    }

private:
    PageThumbServices *previous;
};

// An empty thumbDict leaves /Thumb out of the page, though object 4 is still written. /Length
// follows data, so the stream may be shorter than the dictionary's width and height call for.
std::unique_ptr<PDFDoc> pageWithThumb(const std::string &thumbDict, const std::string &data)
{
    PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   std::string("<< /Type /Page /Parent 2 0 R ") + (thumbDict.empty() ? "" : "/Thumb 4 0 R") + " >>",
                   "<< " + thumbDict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream"};
    auto doc = openPdf(buildPdf(spec));
    // An ASSERT macro returns without a value, so a function with a result has to use EXPECT.
    EXPECT_TRUE(doc->isOk());
    return doc;
}

TEST(PageThumbnail, RGBSamples)
{
    ThumbServices services;
    std::string samples;
    for (int i = 0; i < 100 * 80 * 3; ++i) {
        samples += static_cast<char>((i * 7) & 0xff);
    }
    auto doc = pageWithThumb("/Width 100 /Height 80 /BitsPerComponent 8 /ColorSpace /DeviceRGB", samples);
    Page *page = doc->getCatalog()->getPage(1);
    unsigned char *data = nullptr;
    int width = 0, height = 0, stride = 0;
    ASSERT_TRUE(page->loadThumb(&data, &width, &height, &stride));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    // Three bytes for each of 100 pixels and no padding between rows, which is why the whole
    // buffer can be compared with the samples in one go.
    EXPECT_EQ(stride, 300);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), samples.size()), samples);
    // The pixel buffer belongs to the caller and is released with free.
    free(data);

    // Cleared so that the values below can only come from the second call.
    width = height = stride = 0;
    EXPECT_TRUE(page->loadThumb(nullptr, &width, &height, &stride)) << "the size alone";
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    EXPECT_EQ(stride, 300);
}

// Only sizes are asked for, so the wide row passes with a 12-byte stream: 238609294 x 3 x 3 is
// 2147483646, just inside int, while one pixel more in width gives 2147483655.
TEST(PageThumbnail, RefusedThumbnails)
{
    ThumbServices services;
    const struct
    {
        const char *dict;
        bool ok;
        const char *stderrText;
    } cases[] = {
        {"/W 2 /H 2 /BPC 8 /CS /DeviceRGB", true, ""},
        {"/Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", false, ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB", false, ""},
        {"/Width 2.0 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", false, ""},
        {"/Width 0 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", false, ""},
        {"/Width 2 /Height -2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", false, ""},
        // Three bytes a pixel must stay within the int range.
        {"/Width 238609294 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", true, ""},
        {"/Width 238609295 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", false, ""},
        {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /Lab", false, "Error: Cannot parse color space\n"},
        {"/Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceRGB", false, "Error: invalid colormap\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dict);
        auto doc = pageWithThumb(c.dict, std::string(12, 'x'));
        int width = 0, height = 0, stride = 0;
        // Capturing starts once the document is open, so output from opening it is not compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(doc->getCatalog()->getPage(1)->loadThumb(nullptr, &width, &height, &stride), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    }

    auto noThumb = pageWithThumb("", "");
    EXPECT_FALSE(noThumb->getCatalog()->getPage(1)->loadThumb(nullptr, nullptr, nullptr, nullptr));
}

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_UNDER_ASAN 1
#endif
#endif

// Run only by the test below, in a child process whose allocator refuses large blocks.
TEST(PageThumbnail, DISABLED_TooLargeForMemory)
{
    ThumbServices services;
    ErrorLog log;
    auto doc = pageWithThumb("/Width 4000 /Height 4000 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "");
    unsigned char *data = nullptr;
    EXPECT_FALSE(doc->getCatalog()->getPage(1)->loadThumb(&data, nullptr, nullptr, nullptr));
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(log.contains("Thumbnail of page 1 is too large (4000 x 4000)"));
}

TEST(PageThumbnail, AllocationFailureFailsOnlyTheThumbnail)
{
#ifndef CORVANE_UNDER_ASAN
    GTEST_SKIP() << "needs the sanitizer allocator to make a large allocation fail";
#else
    // A 48 MB thumbnail under a 16 MB allocation limit: the thumbnail fails, the process goes on.
    int status = -1;
    // The pid is spelled out because /proc/self in a shell command would name the child and not
    // this test program. allocator_may_return_null makes a refused block come back as null instead
    // of ending the process.
    const std::string output = testsupport::runCommand(
        "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=16 /proc/" + std::to_string(getpid()) +
            "/exe --gtest_also_run_disabled_tests --gtest_filter=PageThumbnail.DISABLED_TooLargeForMemory 2>&1",
        &status);
    EXPECT_EQ(status, 0) << output;
    // A filter that matches no test also exits with 0 by default, so the status alone does not
    // prove that the test ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
#endif
}

} // namespace
