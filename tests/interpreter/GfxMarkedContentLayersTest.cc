// Pages with layers made by PyMuPDF and by hand (tests/data/interpreter/make_layers.py), whose painting calls
// are compared with those `mutool trace` reports for them (make_layers_trace.py wrote layers.trace).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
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

} // namespace
