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

TEST(DadazuOutputDevConcurrency, FourThreadsRenderPagesOfOneDocument)
{
    // TeX pages in embedded Type 1 fonts, their objects in object streams.
    const std::string file = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "the Debian documentation PDFs are not installed (tools/bootstrap installs them)";
    }
    GlobalParamsIniter params(nullptr);
    constexpr int pages = 6;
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
    EXPECT_EQ(differing, std::vector<int>(4, 0));
}

} // namespace
