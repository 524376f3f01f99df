#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/TestSupport.h"

namespace {

// Pages of the Debian documentation PDFs that draw images and forms: the path, clip and image calls a page makes
// on a device match those that mutool trace lists for it (tests/data/interpreter/make_xobject_trace_counts.py).
TEST(GfxTraceCounts, ImagesAndFormsOfTheDocumentationPdfs)
{
    std::ifstream in(testsupport::dataPath("interpreter/xobject-trace-counts.txt"));
    ASSERT_TRUE(in) << "xobject-trace-counts.txt is missing";
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream row(line);
        std::string path;
        int page = 0, fills = 0, strokes = 0, clips = 0, images = 0, imageMasks = 0;
        row >> path >> page >> fills >> strokes >> clips >> images >> imageMasks;
        if (!std::filesystem::exists(path)) {
            continue;
        }
        SCOPED_TRACE(path + " page " + std::to_string(page));
        testsupport::ErrorCapture errors;
        PDFDoc doc(std::make_unique<GooString>(path));
        ASSERT_TRUE(doc.isOk());
        testsupport::RecordingOutputDev dev;
        // The defaults would draw masked images once more, unmasked.
        dev.consumeImages = false;
        doc.getCatalog()->getPage(page)->display(&dev, 72, 72, 0, false, true, false);
        EXPECT_EQ(dev.count("fill") + dev.count("eoFill"), fills);
        EXPECT_EQ(dev.count("stroke"), strokes);
        EXPECT_EQ(dev.count("clip") + dev.count("eoClip") + dev.count("clipToStrokePath"), clips);
        EXPECT_EQ(dev.count("drawImage") + dev.count("drawMaskedImage") + dev.count("drawSoftMaskedImage"), images);
        EXPECT_EQ(dev.count("drawImageMask"), imageMasks);
        ++compared;
    }
    if (compared == 0) {
        GTEST_SKIP() << "none of the documentation PDFs is installed";
    }
}

} // namespace
