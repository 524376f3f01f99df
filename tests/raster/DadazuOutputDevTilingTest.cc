// The raster device's tiling patterns: the cases it leaves to the interpreter with the CTM as it was, called as
// the interpreter calls them. The tiled pages against mutool draw are in DadazuOutputDevShadingPagesTest.cc.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "document/PDFDoc.h"
#include "document/PageAttrs.h"
#include "fonts/GlobalParams.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxState.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<GfxTilingPattern> cell(std::array<double, 4> bbox, double xStep, double yStep,
                                       std::array<double, 6> matrix = {1, 0, 0, 1, 0, 0})
{
    const Object none(objNull);
    return std::make_unique<GfxTilingPattern>(1, 1, bbox, xStep, yStep, &none, matrix, &none, -1);
}

TEST(DadazuOutputDevTilingTest, RefusalsLeaveTheCTMAsItWas)
{
    GlobalParamsIniter initer(nullptr);
    const std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf({testsupport::plainPage}));
    ASSERT_TRUE(doc && doc->isOk());
    const unsigned char white[8] = {255, 255, 255};
    DadazuOutputDev docless(dadazuModeRGB8, 1, white);
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    dev.startDoc(doc.get());
    const PDFRectangle box(0, 0, 200, 200);
    GfxState state(72, 72, &box, 0, dev.usesTopDownYAxis());
    dev.startPage(1, &state, nullptr);
    dev.updateAll(&state);
    const double *ctm = state.getCTM();
    const std::array<double, 6> before = {ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]};
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    const double huge[6] = {1e308, 0, 0, 1e308, 1e308, 0};
    const double thin[6] = {0.0001, 0, 0, 0.09, 0, 0};
    struct Case
    {
        const char *name;
        std::array<double, 4> bbox;
        double xStep, yStep;
        const double *mat;
        int x0, y0, x1, y1;
        std::array<double, 6> patternMatrix = {1, 0, 0, 1, 0, 0};
    };
    const Case cases[] = {
        {"a step wider than the cell", {0, 0, 10, 10}, 12, 10, identity, 0, 0, 10, 10},
        {"a step taller than the cell", {0, 0, 10, 10}, 10, 8, identity, 0, 0, 10, 10},
        {"four cells", {0, 0, 10, 10}, 10, 10, identity, 0, 0, 2, 2},
        {"one row of four", {0, 0, 10, 10}, 10, 10, identity, 0, 0, 4, 1},
        {"a matrix beyond the doubles", {0, 0, 10, 10}, 10, 10, huge, 0, 0, 10, 10},
        // Cells a ten-thousandth of a pixel wide become tiles two pixels wide and a million and a half high:
        // 2000 of them across would be an image of billions of pixels.
        {"tiny cells blown up", {0, 0, 10, 10}, 10, 10, thin, 0, 0, 1000, 100, {0.0001, 0, 0, 0.09, 0, 0}},
    };
    for (const Case &c : cases) {
        auto pattern = cell(c.bbox, c.xStep, c.yStep, c.patternMatrix);
        EXPECT_FALSE(dev.tilingPatternFill(&state, nullptr, nullptr, pattern.get(), c.mat, c.x0, c.y0, c.x1, c.y1,
                                           c.xStep, c.yStep))
            << c.name;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(state.getCTM()[i], before[i]) << c.name;
        }
    }
    dev.endPage();

    // Without a document the cell cannot be interpreted; everything before that is done and undone.
    docless.startPage(1, &state, nullptr);
    auto pattern = cell({0, 0, 10, 10}, 10, 10);
    EXPECT_FALSE(docless.tilingPatternFill(&state, nullptr, nullptr, pattern.get(), identity, 0, 0, 10, 10, 10, 10));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(state.getCTM()[i], before[i]);
    }
}

} // namespace
