// Several threads render pages of one document at once, each with a raster device of its own, some over copies
// of the cross-reference table: every page must come out as it does alone. Run under ThreadSanitizer (the "tsan"
// label), this shows the document's shared state (objects, parsed object streams, fonts) safe for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes renderPage(PDFDoc &doc, int page, bool copyXRef)
{
    const unsigned char paper[8] = {255, 255, 255};
    DadazuOutputDev dev(dadazuModeRGB8, 4, paper);
    dev.startDoc(&doc);
    doc.displayPage(&dev, page, 36, 36, 0, false, true, false, nullptr, nullptr, nullptr, nullptr, copyXRef);
    const std::unique_ptr<DadazuBitmap> bitmap = dev.takeBitmap();
    const unsigned char *data = bitmap->getDataPtr();
    return Bytes(data, data + static_cast<size_t>(bitmap->getRowSize()) * static_cast<size_t>(bitmap->getHeight()));
}

// Renders pages 1 to `pages` on 4 threads, each starting on another page, odd threads over copies of the table;
// returns how many renderings per thread differ from the page rendered alone.
std::vector<int> differingRenders(PDFDoc &doc, const std::vector<Bytes> &alone)
{
    const int pages = static_cast<int>(alone.size());
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < pages; ++i) {
                // Each thread starts on another page, so that pages and fonts are first met by different threads.
                const int page = (i + k) % pages + 1;
                if (renderPage(doc, page, k % 2 == 1) != alone[static_cast<size_t>(page - 1)]) {
                    ++differing[static_cast<size_t>(k)];
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    return differing;
}

// Every page names one font under a tag of its own and one Type 3 font whose glyph draws a form of its
// resources: the document's font is shared by all threads, and the Type 3 font reads its glyphs through the
// table of the display that uses it, a copy on some threads.
TEST(DadazuOutputDevConcurrency, FourThreadsShareTheDocumentsFonts)
{
    GlobalParamsIniter params(nullptr);
    constexpr int pages = 8;
    // Objects 3 to 10 are the pages, 11 the shared font, 12 the Type 3 font, 13 its glyph, 14 the glyph's form,
    // 15 onward the contents.
    std::vector<std::string> pageBodies;
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 13 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] /Resources << /XObject << /X 14 0 R >> >> >>",
        testsupport::PdfBuilder::stream("", "1000 0 0 0 800 800 d1 /X Do"),
        testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 800 800]",
                                        "0 0 800 300 re f 0 500 300 300 re f")};
    for (int i = 0; i < pages; ++i) {
        const std::string tag = "/F" + std::to_string(i);
        pageBodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                             std::to_string(15 + i) + " 0 R /Resources << /Font << " + tag +
                             " 11 0 R /T 12 0 R >> >> >>");
        objects.push_back(testsupport::PdfBuilder::stream(
            "", "BT " + tag + " 24 Tf 10 60 Td (Page " + std::to_string(i) + " Hamburgefonts) Tj ET BT /T " +
                    std::to_string(20 + 4 * i) + " Tf 10 10 Td (aaa) Tj ET"));
    }
    const std::string file = testsupport::buildPagesPdf(pageBodies, "", objects);
    std::vector<Bytes> alone;
    {
        const std::unique_ptr<PDFDoc> reference = testsupport::openPdf(file);
        ASSERT_TRUE(reference->isOk());
        for (int page = 1; page <= pages; ++page) {
            alone.push_back(renderPage(*reference, page, false));
        }
    }
    // The pages differ from each other: glyphs of a font shared under the wrong tag or size would show.
    EXPECT_NE(alone[0], alone[1]);
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(file);
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(differingRenders(*doc, alone), std::vector<int>(4, 0));
}

// Pages 1 to `pages` of the file, rendered on four threads, come out as they do alone.
void expectPagesAsAlone(const std::string &file, int pages)
{
    GlobalParamsIniter params(nullptr);
    std::vector<Bytes> alone;
    {
        PDFDoc reference(std::make_unique<GooString>(file));
        ASSERT_TRUE(reference.isOk());
        for (int page = 1; page <= pages; ++page) {
            alone.push_back(renderPage(reference, page, false));
        }
    }
    PDFDoc doc(std::make_unique<GooString>(file));
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(differingRenders(doc, alone), std::vector<int>(4, 0));
}

TEST(DadazuOutputDevConcurrency, FourThreadsRenderPagesOfOneDocument)
{
    // TeX pages in embedded Type 1 fonts, their objects in object streams.
    const std::string file = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "the Debian documentation PDFs are not installed (tools/bootstrap installs them)";
    }
    expectPagesAsAlone(file, 6);
}

TEST(DadazuOutputDevConcurrency, FourThreadsRenderImagePagesOfOneDocument)
{
    // A page for each kind of image: indexed, one-bit, CMYK, ICC-based, colour-keyed, stencil- and soft-masked,
    // inline and 16-bit.
    expectPagesAsAlone(testsupport::dataPath("raster/images/images.pdf"), 9);
}

} // namespace
