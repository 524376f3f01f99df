// Pages with layers made by PyMuPDF and by hand (tests/data/interpreter/make_layers.py), whose painting calls
// are compared with those `mutool trace` reports for them (make_layers_trace.py wrote layers.trace), and whose
// shape pages rendered by the raster device are compared with `mutool draw` through tools/compare-render.py.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::RecordingOutputDev;

// Logs painting the way layers.trace lists it: fills and strokes with their RGB colour, and the text of
// each showing operator that drew a glyph.
class PaintingLog : public RecordingOutputDev
{
public:
    int pageNum = 0;
    std::vector<std::string> painted;

    void fill(GfxState *state) override { paint("fill", state, false); }
    void eoFill(GfxState *state) override { paint("fill", state, false); }
    void stroke(GfxState *state) override { paint("stroke", state, true); }
    void beginTextShowOp(GfxState *) override { text.clear(); }
    void drawChar(GfxState *, double, double, double, double, double, double, CharCode, int, const Unicode *u,
                  int uLen) override
    {
        for (int i = 0; i < uLen; ++i) {
            text += u[i] < 0x80 ? static_cast<char>(u[i]) : '?';
        }
    }
    void endTextShowOp(GfxState *) override
    {
        if (!text.empty()) {
            painted.push_back(std::to_string(pageNum) + " text " + text);
        }
    }

private:
    void paint(const char *op, GfxState *state, bool stroking)
    {
        GfxRGB rgb;
        if (stroking) {
            state->getStrokeColorSpace()->getRGB(state->getStrokeColor(), &rgb);
        } else {
            state->getFillColorSpace()->getRGB(state->getFillColor(), &rgb);
        }
        char buf[96];
        std::snprintf(buf, sizeof buf, "%d %s %.3g %.3g %.3g", pageNum, op, compToDouble(rgb.r), compToDouble(rgb.g),
                      compToDouble(rgb.b));
        painted.emplace_back(buf);
    }

    std::string text;
};

TEST(GfxMarkedContentLayers, HiddenLayersPaintWhatTheReferenceDoes)
{
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    testsupport::ErrorCapture errors;
    std::unique_ptr<PDFDoc> doc =
        testsupport::openPdf(testsupport::readFile(testsupport::dataPath("interpreter/layers.pdf")));
    ASSERT_TRUE(doc->isOk());
    ASSERT_NE(doc->getCatalog()->getOptionalContent(), nullptr);

    PaintingLog dev;
    for (int pageNum = 1; pageNum <= doc->getNumPages(); ++pageNum) {
        dev.pageNum = pageNum;
        doc->getCatalog()->getPage(pageNum)->display(&dev, 72, 72, 0, false, true, false);
    }

    std::vector<std::string> expected;
    std::istringstream trace(testsupport::readFile(testsupport::dataPath("interpreter/layers.trace")));
    for (std::string line; std::getline(trace, line);) {
        expected.push_back(line);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(dev.painted, expected);
    EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
}

// The shape pages rendered in RGB at 150 dpi against mutool draw: a hidden layer drawn by mistake would
// put a red, green or black shape where mutool leaves paper, far more than the 0.1 % of a page's pixels
// that may lie more than 24 outside the 3 x 3 envelope of mutool's rendering.
TEST(GfxMarkedContentLayers, HiddenLayersRenderAbsent)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    const GlobalParamsIniter initer(nullptr);
    const std::string pdf = testsupport::dataPath("interpreter/layers.pdf");
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::readFile(pdf));
    ASSERT_TRUE(doc->isOk());
    testsupport::TempDir dir;
    const int dpi = 150;
    const int shapePages = 2;
    std::string ours;
    for (int pageNum = 1; pageNum <= shapePages; ++pageNum) {
        const unsigned char white[8] = {255, 255, 255};
        DadazuOutputDev dev(dadazuModeRGB8, 1, white);
        dev.startDoc(doc.get());
        doc->displayPage(&dev, pageNum, dpi, dpi, 0, false, true, false);
        const std::string file = dir.path() + "/ours-" + std::to_string(pageNum) + ".ppm";
        ASSERT_EQ(dev.getBitmap()->writePNMFile(file.c_str()), dadazuOk);
        ours += " " + file;
    }
    int status = -1;
    const std::string json = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " " CORVANE_SOURCE_DIR "/tools/compare-render.py --json --pdf " +
            pdf + " --dpi " + std::to_string(dpi) + " --pages 1-" + std::to_string(shapePages) + ours + " 2>&1",
        &status);
    ASSERT_NE(status, 2) << json;
    const std::regex page(R"re("page": (\d+),[^}]*?"outlier_percent": ([-0-9.e+]+),\s*"psnr": ([-0-9.e+]+|null))re");
    int seen = 0;
    for (std::sregex_iterator it(json.begin(), json.end(), page), end; it != end; ++it, ++seen) {
        const double percent = std::stod((*it)[2]);
        std::cout << "layers.pdf page " << (*it)[1] << " at " << dpi << " dpi: " << percent << " % outliers, PSNR "
                  << (*it)[3] << " dB\n";
        EXPECT_LE(percent, 0.1) << "page " << (*it)[1];
    }
    EXPECT_EQ(seen, shapePages) << json;
}

} // namespace
