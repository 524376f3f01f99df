// The JBIG2 fixture pages drawn through the raster device at 72 dpi, from the fixture and from its rewrite with the
// leading segments in a JBIG2Globals stream, against the same picture drawn from an uncompressed 1-bit image:
// the decoded page reaches the device as the image it encodes, gray level for gray level. How the pages compare
// with mutool draw's is reported by tools/compare-jbig2-pages.py (the device's image scaling softens edges that
// mutool keeps sharp, with or without JBIG2).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/JBIG2Fixtures.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

// Page 1 in gray at 72 dpi, as rows of bytes.
std::string render(PDFDoc *doc, int *w, int *h)
{
    if (!doc->isOk()) {
        return {};
    }
    const unsigned char white[8] = {255};
    DadazuOutputDev dev(dadazuModeMono8, 1, white);
    dev.startDoc(doc);
    doc->displayPage(&dev, 1, 72, 72, 0, false, true, false);
    const DadazuBitmap *bitmap = dev.getBitmap();
    *w = bitmap->getWidth();
    *h = bitmap->getHeight();
    std::string rows;
    for (int y = 0; y < *h; ++y) {
        rows.append(reinterpret_cast<const char *>(bitmap->getDataPtr()) +
                        static_cast<long long>(y) * bitmap->getRowSize(),
                    static_cast<size_t>(*w));
    }
    return rows;
}

// The fixtures' page: 399 x 400 points filled by one 1-bit gray image, here stored uncompressed.
std::string uncompressedPage(const std::string &pbm)
{
    const size_t dims = pbm.find('\n') + 1;
    std::string bits = pbm.substr(pbm.find('\n', dims) + 1);
    // In the PBM 1 is black; in DeviceGray 1 is white.
    for (char &c : bits) {
        c = static_cast<char>(~c);
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 399 400] /Contents 4 0 R "
                             "/Resources << /XObject << /Im 5 0 R >> >> >>";
    return testsupport::buildPagesPdf(
        {page}, "",
        {testsupport::PdfBuilder::stream("", "399 0 0 400 0 0 cm\n/Im Do"),
         testsupport::PdfBuilder::stream(
             "/Type /XObject /Subtype /Image /Width 399 /Height 400 /ColorSpace /DeviceGray "
             "/BitsPerComponent 1",
             bits)});
}

TEST(JBIG2PagesTest, FixturePagesDrawTheirPicture)
{
    const auto manifest = testsupport::jbig2Manifest();
    GlobalParamsIniter initer(nullptr);
    for (const testsupport::JBIG2Fixture &c : testsupport::jbig2Fixtures()) {
        const std::string bitmap = manifest.at(c.expectedAs()).at("jbig2dec");
        ASSERT_NE(bitmap, "-") << c.name;
        int w = 0, h = 0;
        auto plain = testsupport::openPdf(uncompressedPage(testsupport::jbig2Data("expected/" + bitmap)));
        const std::string expected = render(plain.get(), &w, &h);
        ASSERT_EQ(w, 399);
        ASSERT_EQ(h, 400);
        for (const std::string &pdf :
             {"pdf/" + std::string(c.name) + ".pdf", "split/" + std::string(c.name) + ".pdf"}) {
            PDFDoc doc(std::make_unique<GooString>(testsupport::dataPath("filters/jbig2/" + pdf)));
            int ow = 0, oh = 0;
            const std::string ours = render(&doc, &ow, &oh);
            ASSERT_EQ(ow, w) << pdf;
            ASSERT_EQ(oh, h) << pdf;
            EXPECT_TRUE(ours == expected) << pdf << " draws another picture";
        }
    }
}

} // namespace
