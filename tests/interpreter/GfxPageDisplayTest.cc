/*
 * Runs pages of small PDFs built in memory through their display calls and checks what reaches a
 * recording device. The builder's document is displayed through a page or through the document
 * itself, and the device logs its calls as strings in order, which the tests compare as whole
 * lists, by position or by count. The tests cover the page box and its matrix, the order of setup,
 * saving and teardown around the contents, refusal, abort and drawing from several threads. A page
 * with contents is wrapped in a save and restore of its own, so counts of saveState are one higher
 * per page than its q operators.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::RecordingOutputDev;

// A page of 200 x 100 with a crop box; its contents are object 4 when given.
std::unique_ptr<PDFDoc> pageDoc(const std::string &pageExtra, const std::vector<std::string> &extra = {})
{
    // The crop box is inset on each side of the media box, so the matrix shows which of the two
    // was used: at 72 dpi with y down, the crop box gives offsets -10 and 70, the media box 0 and
    // 100.
    return testsupport::openPdf(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [10 20 110 70] " + pageExtra + " >>"}, "",
        extra));
}

std::vector<std::string> head(const std::vector<std::string> &calls, size_t n)
{
    // Clamping n to the size makes a log that is too short fail the comparison instead of being
    // read past its end.
    return std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(std::min(n, calls.size())));
}

TEST(GfxPageDisplay, APageRunsThroughTheInterpreter)
{
    // In place before the document is opened, so a message from parsing the file would also break
    // the exact comparison at the end.
    testsupport::ErrorCapture errors;
    auto doc = pageDoc("/Contents 4 0 R", {testsupport::PdfBuilder::stream("", "q Q 5 l q")});
    RecordingOutputDev dev;
    doc->getCatalog()->getPage(1)->display(&dev, 72, 72, 0, false, false, true);
    EXPECT_EQ(head(dev.calls, 3), (std::vector<std::string>{"checkPageSlice 72 72 0 0 0 slice -1 -1 -1 -1 1",
                                                            "prepareGfxState", "startPage 1"}));
    // The crop box is the page box: a downward y axis puts its top edge at 0.
    EXPECT_EQ(dev.calls[3], "setDefaultCTM 1 0 0 -1 -10 70");
    EXPECT_EQ(dev.drawingCalls(),
              (std::vector<std::string>{"checkPageSlice 72 72 0 0 0 slice -1 -1 -1 -1 1", "saveState", "saveState",
                                        "restoreState", "flushUpdates", "restoreState", "endPage"}));
    // The l operator takes two operands; with one it is reported and leaves no call in the log.
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too few (1) args to 'l' operator"});
}

TEST(GfxPageDisplay, TheMediaBoxClippedToTheCropBox)
{
    auto doc = pageDoc("/Contents 4 0 R", {testsupport::PdfBuilder::stream("", "")});
    RecordingOutputDev dev;
    dev.topDown = false;
    doc->getCatalog()->getPage(1)->display(&dev, 144, 144, 0, true, true, false);
    // 144 dpi doubles the 72 units per inch, and with y upward from the media box's origin at 0 0
    // neither offset is needed.
    EXPECT_EQ(dev.calls[3], "setDefaultCTM 2 0 0 2 0 0");
    // The clip to the crop box comes before the page's own saveState, so the restoreState after
    // the contents does not undo it.
    EXPECT_EQ(dev.drawingCalls(), (std::vector<std::string>{"checkPageSlice 144 144 0 1 1 slice -1 -1 -1 -1 0", "clip",
                                                            "saveState", "flushUpdates", "restoreState", "endPage"}));
}

TEST(GfxPageDisplay, ASliceMovesThePageBox)
{
    auto doc = pageDoc("/Contents 4 0 R", {testsupport::PdfBuilder::stream("", "")});
    RecordingOutputDev dev;
    doc->getCatalog()->getPage(1)->displaySlice(&dev, 72, 72, 0, true, false, 50, 10, 100, 40, false);
    // The slice's box runs from x 50 and, from the top, y 10 down: its top edge is y 90 of the page.
    EXPECT_EQ(dev.calls[3], "setDefaultCTM 1 0 0 -1 -50 90");
}

TEST(GfxPageDisplay, PagesWithoutContentsAndRefusedPages)
{
    auto doc = pageDoc("");
    RecordingOutputDev dev;
    doc->getCatalog()->getPage(1)->display(&dev, 72, 72, 0, false, true, false);
    // Without contents there is no save and restore pair, yet the page is still flushed and ended.
    EXPECT_EQ(dev.drawingCalls(),
              (std::vector<std::string>{"checkPageSlice 72 72 0 0 1 slice -1 -1 -1 -1 0", "flushUpdates", "endPage"}));

    RecordingOutputDev refusing;
    refusing.acceptPageSlice = false;
    doc->getCatalog()->getPage(1)->display(&refusing, 72, 72, 0, false, true, false);
    // The full log is compared here: a refusal stops the display before prepareGfxState and
    // startPage, and no endPage follows.
    EXPECT_EQ(refusing.calls, std::vector<std::string>{"checkPageSlice 72 72 0 0 1 slice -1 -1 -1 -1 0"});
}

TEST(GfxPageDisplay, TheAbortCallbackReachesTheInterpreter)
{
    std::string content;
    for (int i = 0; i < 100; ++i) {
        content += "q ";
    }
    auto doc = pageDoc("/Contents 4 0 R", {testsupport::PdfBuilder::stream("", content)});
    RecordingOutputDev dev;
    int asked = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the data pointer.
    auto abort = [](void *data) {
        ++*static_cast<int *>(data);
        return true;
    };
    doc->getCatalog()->getPage(1)->display(&dev, 72, 72, 0, false, true, false, abort, &asked);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dev.count("saveState"), 11) << "the page's own save and ten operators";
}

TEST(GfxPageDisplay, TheDocumentsEntryPointsReachTheInterpreter)
{
    auto doc = pageDoc("/Contents 4 0 R", {testsupport::PdfBuilder::stream("", "q Q")});
    RecordingOutputDev dev;
    doc->displayPage(&dev, 1, 72, 72, 0, false, false, false);
    doc->displayPageSlice(&dev, 1, 72, 72, 0, false, false, false, 0, 0, 10, 10);
    EXPECT_EQ(dev.count("startPage"), 2);
    // Each of the two displays saves once for the page and once for its q, the slice included.
    EXPECT_EQ(dev.count("saveState"), 4);
    EXPECT_EQ(dev.count("endPage"), 2);
}

// Pages of one document drawn at once from several threads, each with its own device, share the document's
// objects and nothing else.
TEST(GfxPageDisplay, ConcurrencyPagesOfOneDocumentDrawInParallel)
{
    std::vector<std::string> pages;
    std::vector<std::string> objects;
    constexpr int pageCount = 8;
    for (int i = 0; i < pageCount; ++i) {
        pages.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(12 + i) +
                        " 0 R /Resources 11 0 R >>");
    }
    std::string shared = "<< /ExtGState << ";
    for (int i = 0; i < 40; ++i) {
        shared += "/G" + std::to_string(i) + " << /LW " + std::to_string(i) + " >> ";
    }
    objects.push_back(shared + ">> >>");
    std::string content;
    for (int i = 0; i < 200; ++i) {
        // With 200 rounds over 40 names, each graphics state entry is looked up five times per
        // page, so the threads keep meeting in the same shared object 11.
        content += "q /G" + std::to_string(i % 40) + " gs 1 0 0 1 2 2 cm Q ";
    }
    for (int i = 0; i < pageCount; ++i) {
        objects.push_back(testsupport::PdfBuilder::stream("", content));
    }
    // Objects 3 to 10 are the pages, 11 the shared resources, 12 onward the contents.
    auto doc = testsupport::openPdf(testsupport::buildPagesPdf(pages, "", objects));
    ASSERT_TRUE(doc->isOk());

    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates; the counts are read after the joins.
    std::vector<int> saves(4);
    for (int t = 0; t < 4; ++t) {
        // The loop variable t is copied because it changes while the threads run; the rest can be
        // captured by reference since it outlives the joins.
        threads.emplace_back([&, t] {
            RecordingOutputDev dev;
            for (int round = 0; round < 3; ++round) {
                for (int i = 1; i <= pageCount; ++i) {
                    doc->displayPage(&dev, i, 72, 72, 0, false, false, false);
                }
            }
            saves[t] = dev.count("saveState");
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int s : saves) {
        // A page gives 1 + 200 saves, so a thread's three rounds of eight pages give 3 * 8 * 201 =
        // 4824; a page cut short would lower the count.
        EXPECT_EQ(s, 3 * pageCount * 201);
    }
}

} // namespace
