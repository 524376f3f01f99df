// PNG and JPEG files embedded as image objects. The inputs are made by tests/data/forms/signing/
// make-signing-inputs.py with Pillow or by the script itself; after saving, pikepdf decodes what we wrote and
// img2pdf says which colour space and Decode the JPEGs take (tests/data/forms/signing/check-embedded-images.py).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/GooFile.h"
#include "document/PDFDoc.h"
#include "forms/ImageEmbeddingUtils.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

// Embeds image files into one-page documents through ImageEmbeddingUtils::embed and judges the
// outcome from outside the embedder. Accepted images are saved to disk, where a Python checker
// decodes them and prints one line per image to compare with a table. Refused input has to yield
// Ref::INVALID(), a known last error and an unchanged xref size. The tests share no document, so
// the references and entry counts of one don't depend on another.
std::string input(const std::string &name)
{
    return testsupport::dataPath("forms/signing/" + name);
}

std::unique_ptr<PDFDoc> emptyDocument()
{
    return testsupport::openPdf(testsupport::buildPagesPdf({testsupport::plainPage}));
}

TEST(ImageEmbedding, SamplesMasksAndJpegBytesAsTheOraclesRead)
{
    if (!testsupport::havePythonModules("pikepdf, img2pdf")) {
        GTEST_SKIP() << "pikepdf or img2pdf is not installed";
    }
    // What the checker prints for each file: Pillow's or the script's samples, img2pdf's spaces.
    const struct
    {
        const char *file;
        const char *line;
    } cases[] = {
        {"gray1.png", "gray1.png /DeviceGray 8 7x5 colour=ok alpha=none"},
        {"palette-trns.png", "palette-trns.png /DeviceRGB 8 7x5 colour=ok alpha=ok//DeviceGray/8"},
        {"rgb.png", "rgb.png /DeviceRGB 8 7x5 colour=ok alpha=none"},
        {"rgba.png", "rgba.png /DeviceRGB 8 7x5 colour=ok alpha=ok//DeviceGray/8"},
        {"interlaced.png", "interlaced.png /DeviceRGB 8 9x7 colour=ok alpha=none"},
        {"gray16.png", "gray16.png /DeviceGray 16 7x5 colour=ok alpha=none"},
        {"rgba16.png", "rgba16.png /DeviceRGB 16 7x5 colour=ok alpha=ok//DeviceGray/16"},
        {"gray.jpg", "gray.jpg bytes=ok /DeviceGray - img2pdf=ok"},
        {"rgb.jpg", "rgb.jpg bytes=ok /DeviceRGB - img2pdf=ok"},
        {"cmyk.jpg", "cmyk.jpg bytes=ok /DeviceCMYK [1 0 1 0 1 0 1 0] img2pdf=ok"},
    };
    std::unique_ptr<PDFDoc> doc = emptyDocument();
    std::string arguments;
    std::string expected;
    for (const auto &c : cases) {
        const Ref ref = ImageEmbeddingUtils::embed(doc->getXRef(), input(c.file));
        ASSERT_NE(ref, Ref::INVALID()) << c.file;
        // The checker is told the object number, since the test links no page to the image: object
        // 7 for rgb.png would add 'rgb.png=7'. The expected text grows in the same step, so both
        // keep the table's order.
        arguments += " '" + std::string(c.file) + "=" + std::to_string(ref.num) + "'";
        expected += std::string(c.line) + "\n";
    }
    testsupport::TempDir temp;
    const std::string out = temp.path() + "/images.pdf";
    // The checker reads the file from disk, so saving has to come after the last embed and before
    // the run.
    ASSERT_EQ(doc->saveAs(out, writeForceIncremental), errNone);
    // Not zero, so a run that leaves status untouched fails.
    int status = -1;
    const std::string printed = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " '" + input("check-embedded-images.py") + "' '" + out + "' '" +
            testsupport::dataPath("forms/signing") + "'" + arguments + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, expected);
}

// Equal input isn't merged, so a caller that wants to share an image has to keep its first
// reference.
TEST(ImageEmbedding, SameFileTwiceGivesTwoObjects)
{
    std::unique_ptr<PDFDoc> doc = emptyDocument();
    const Ref first = ImageEmbeddingUtils::embed(doc->getXRef(), input("rgba.png"));
    const Ref second = ImageEmbeddingUtils::embed(doc->getXRef(), input("rgba.png"));
    ASSERT_NE(first, Ref::INVALID());
    ASSERT_NE(second, Ref::INVALID());
    EXPECT_NE(first, second);
}

TEST(ImageEmbedding, RefusedFiles)
{
    const std::string png = testsupport::readFile(input("rgba.png"));
    const std::string jpeg = testsupport::readFile(input("rgb.jpg"));
    // An empty read would make the cut files below empty too, and they would no longer fail at
    // their intended stage.
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    // The IDAT chunk starts after the signature (8 bytes) and the header chunk (25 bytes).
    const size_t idatData = 8 + 25 + 8;
    // The cuts aim at different stages. 20 bytes end inside the header chunk, which covers bytes 8
    // to 32; 41 + 10 = 51 bytes leave the header whole and give the decoder ten bytes of
    // compressed rows.
    const struct
    {
        const char *name;
        std::string bytes;
        ErrorCategory category;
        const char *message;
    } cases[] = {
        {"seven bytes", png.substr(0, 7), errIO, "Couldn't load the image file"},
        {"JPEG 2000", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(20, '\0'), errUnimplemented,
         "JPEG2000 format is not supported"},
        {"GIF", "GIF89a" + std::string(20, '\0'), errUnimplemented, "Image format is not supported"},
        {"PNG cut in its header", png.substr(0, 20), errInternal,
         "Couldn't load PNG. libpng error while reading PNG info"},
        {"PNG cut in its rows", png.substr(0, idatData + 10), errInternal,
         "Couldn't load PNG. libpng error while reading PNG rows"},
        {"PNG of 10^6 x 10^6 pixels", testsupport::readFile(input("huge-header.png")), errIO,
         "PngEmbedder::embedImage: an image of 1000000 x 1000000 pixels is too large to embed"},
        {"JPEG cut in its header", jpeg.substr(0, 60), errInternal, "libjpeg failed to process the file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFile file(c.bytes, "image.bin");
        std::unique_ptr<PDFDoc> doc = emptyDocument();
        // Taken before the call, to show that a refused image leaves no object behind in the xref.
        const int before = doc->getXRef()->getEntryCount();
        testsupport::ErrorCapture errors;
        // libpng and libjpeg print their own reasons on standard error.
        testing::internal::CaptureStderr();
        const Ref ref = ImageEmbeddingUtils::embed(doc->getXRef(), file.path());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ref, Ref::INVALID());
        // Calling back() on an empty list is undefined, so the case stops here if nothing was
        // reported. Only the last record is compared, which allows earlier ones.
        ASSERT_FALSE(errors.records().empty());
        EXPECT_EQ(errors.records().back().message, c.message);
        EXPECT_EQ(errors.records().back().category, c.category);
        EXPECT_EQ(errors.records().back().pos, -1);
        EXPECT_EQ(doc->getXRef()->getEntryCount(), before);
    }
    testsupport::ErrorCapture errors;
    // The temporary document lives until the end of the full expression, so its XRef stays valid
    // during the call.
    EXPECT_EQ(ImageEmbeddingUtils::embed(emptyDocument()->getXRef(), "/no/such/image.png"), Ref::INVALID());
    EXPECT_EQ(errors.count("Couldn't open /no/such/image.png"), 1);
}

} // namespace
