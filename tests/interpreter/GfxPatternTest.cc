/*
 * Draws one-page documents whose fill or stroke colour is the pattern P0, then checks the device
 * calls, recorded fills and error messages that come out. Tiling patterns are checked by how many
 * cells are drawn and where, shading patterns by the colour and extent of their background and
 * strips. PatternRun draws during construction and keeps its recorder, errors and interpreter for
 * the checks that follow. The antialiasing and image mask tests set up a FillRecorder by hand,
 * since they need other device settings or a direct call into the interpreter. In both setups
 * topDown must be cleared before display, or the expected matrices would not hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/interpreter/GfxShadingTestSupport.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"

// Pattern fills on a device that tiles and shades nothing itself. The device's y axis points up here, so the
// page's base matrix is the identity and pattern space is user space.

namespace {

using interptest::contentCalls;
using interptest::OnePage;
using shadingtest::FillRecorder;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;

// The box is fixed at 10 × 10, while callers supply PaintType, steps and Resources. The default
// cell paints one 5 × 5 square, so each cell drawn adds one entry to the recorder's fills.
std::string tiling(const std::string &entries, const std::string &cell = "0 0 5 5 re f")
{
    return PdfBuilder::stream("/PatternType 1 /TilingType 1 /BBox [0 0 10 10] " + entries, cell);
}

// Runs `content` with the pattern P0 (object 5) and a Pattern space over DeviceRGB named PRGB.
struct PatternRun
{
    explicit PatternRun(const std::string &pattern, const std::string &content, bool tiles = false)
    {
        dev.topDown = false;
        dev.tiles = tiles;
        page = std::make_unique<OnePage>(content,
                                         "<< /Pattern << /P0 5 0 R >> /ColorSpace << /PRGB [/Pattern /DeviceRGB] >> >>",
                                         std::vector<std::string>{pattern});
        gfx = &page->display(&dev);
    }

    // Matches by prefix: "updateCTM" counts every matrix change, while adding the six numbers
    // picks out a single cell. A short prefix also takes in longer names, so "clip" counts
    // clipToStrokePath too.
    int count(const std::string &prefix) const
    {
        return static_cast<int>(std::count_if(dev.calls.begin(), dev.calls.end(),
                                              [&](const std::string &c) { return c.starts_with(prefix); }));
    }

    // Members are destroyed in reverse order, so the page goes before the device and the error
    // capture it was drawn with.
    ErrorCapture errors;
    FillRecorder dev;
    std::unique_ptr<OnePage> page;
    Gfx *gfx = nullptr;
};

// W n sets the clip without painting, so the pattern fill that follows is the only painting on the
// page.
const std::string fillClipBox = "0 0 30 20 re W n /Pattern cs /P0 scn 0 0 30 20 re f";

TEST(GfxPatternTest, TilingCellsCoverTheClipBox)
{
    // BBox 0..10 with steps of 10 over a clip box of 30 × 20: cells -1..3 across and -1..2 up.
    for (const char *steps : {"/XStep 10 /YStep 10", "/XStep -10 /YStep 10", "/XStep 10 /YStep -10"}) {
        PatternRun run(tiling(std::string("/PaintType 1 ") + steps + " /Resources << >>"), fillClipBox, true);
        // The end indices are exclusive: 4 - (-1) = 5 columns and 3 - (-1) = 4 rows give the 20
        // cells counted below. A negative step is reported as 10 and yields the same range.
        EXPECT_EQ(run.count("tilingPatternFill 1 0 0 1 0 0 -1 -1 4 3 10 10"), 1) << steps;
        EXPECT_EQ(run.count("updateCTM"), 20) << steps;
        // The first and last cells: index times step puts cell (-1, -1) at -10, -10 and cell (3,
        // 2) at 30, 20.
        EXPECT_EQ(run.count("updateCTM 1 0 0 1 -10 -10"), 1) << steps;
        EXPECT_EQ(run.count("updateCTM 1 0 0 1 30 20"), 1) << steps;
        EXPECT_EQ(run.dev.fills.size(), 20u) << steps;
        EXPECT_TRUE(run.errors.messages().empty());
        // The fill's own state comes back, pattern and all.
        EXPECT_EQ(run.gfx->getState()->getFillColorSpace()->getKind(), csPattern);
    }
}

TEST(GfxPatternTest, CellColours)
{
    // An uncoloured cell paints in the colour chosen with the pattern; a coloured one starts in black gray.
    PatternRun red(tiling("/PaintType 2 /XStep 100 /YStep 100 /Resources << >>"),
                   "/PRGB cs 1 0 0 /P0 scn 0 0 30 20 re f");
    ASSERT_EQ(red.dev.fills.size(), 1u);
    EXPECT_EQ(std::vector<int>(red.dev.fills[0].color.c, red.dev.fills[0].color.c + 3),
              (std::vector<int>{65536, 0, 0}));

    // White is set first and red is chosen with the pattern. Either would leave 65536 in the first
    // component if it leaked into the cell, so a 0 there rules out both.
    PatternRun black(tiling("/PaintType 1 /XStep 100 /YStep 100 /Resources << >>"),
                     "1 g /PRGB cs 1 0 0 /P0 scn 0 0 30 20 re f");
    ASSERT_EQ(black.dev.fills.size(), 1u);
    EXPECT_EQ(black.dev.fills[0].color.c[0], 0);
}

TEST(GfxPatternTest, APatternThatPaintsItselfIsDrawnOneLevelDeep)
{
    PatternRun run(tiling("/PaintType 1 /XStep 100 /YStep 100 /Resources << /Pattern << /P0 5 0 R >> >>",
                          "/Pattern cs /P0 scn 0 0 5 5 re f 1 1 2 2 re f"),
                   fillClipBox);
    // The single matrix change belongs to the outer cell. Both fills inside it use P0 again and
    // are dropped without a message.
    EXPECT_EQ(run.count("updateCTM"), 1);
    EXPECT_TRUE(run.dev.fills.empty());
    EXPECT_TRUE(run.errors.messages().empty());
}

TEST(GfxPatternTest, TinyStepsDrawOneCellInsteadOfCountless)
{
    // 10^12 cells, and index ranges beyond any integer.
    for (const std::string &step : {std::string("0.000001"), "0." + std::string(299, '0') + "1"}) {
        PatternRun run(tiling("/PaintType 1 /XStep " + step + " /YStep " + step + " /Resources << >>"), fillClipBox,
                       true);
        // Although this device records tiling calls, the limit is applied before it is offered the
        // fill.
        EXPECT_EQ(run.count("tilingPatternFill"), 0) << step;
        EXPECT_EQ(run.count("updateCTM"), 1) << step;
        EXPECT_EQ(run.errors.messages(),
                  std::vector<std::string>{"Tiling pattern fill of more than 1000000 cells drawn as one cell"});
    }
}

TEST(GfxPatternTest, SingularMatricesPaintNothing)
{
    // The scale comes after scn and leaves a determinant of 0.0001 × 0.0001 = 1e-8, which counts
    // as singular though it is not zero.
    PatternRun tile(tiling("/PaintType 1 /XStep 10 /YStep 10 /Resources << >>"),
                    "/Pattern cs /P0 scn 0.0001 0 0 0.0001 0 0 cm 0 0 10 10 re f");
    EXPECT_EQ(tile.errors.messages(), std::vector<std::string>{"Singular matrix in tiling pattern fill"});
    EXPECT_EQ(tile.count("updateCTM"), 1); // the cm

    // Here the page's matrix is fine and the pattern's own all-zero Matrix is what cannot be
    // inverted.
    PatternRun scaled(tiling("/PaintType 1 /XStep 10 /YStep 10 /Resources << >> /Matrix [0 0 0 0 0 0]"), fillClipBox);
    EXPECT_EQ(scaled.errors.messages(), std::vector<std::string>{"Singular matrix in tiling pattern fill"});

    PatternRun shading("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] "
                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>",
                       "/Pattern cs /P0 scn 0.0001 0 0 0.0001 0 0 cm 0 0 10 10 re f");
    EXPECT_EQ(shading.errors.messages(), std::vector<std::string>{"Singular matrix in shading pattern fill"});
    EXPECT_TRUE(shading.dev.fills.empty());
}

// C0 and C1 are equal, so every strip has the same gray, 0.25 (16384 of 65536), distinct from the
// background's 0.5 (32768).
const std::string backgroundShading =
    "<< /PatternType 2 /Matrix [1 0 0 1 10 0] /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Background [0.5] "
    "/Coords [0 0 10 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.25] /C1 [0.25] /N 1 >> >> >>";

TEST(GfxPatternTest, ShadingPatternsPaintTheirBackgroundInPatternSpace)
{
    PatternRun run(backgroundShading, "/Pattern cs /P0 scn 0 0 50 40 re f");
    // The background covers the clip box, seen from pattern space (10 to the right), then the strips.
    ASSERT_EQ(run.dev.fills.size(), 3u);
    EXPECT_EQ(run.dev.fills[0].color.c[0], 32768);
    // User x 0..50 less the pattern's shift of 10 gives -10..40; y is not shifted.
    EXPECT_DOUBLE_EQ(run.dev.fills[0].xMin, -10);
    EXPECT_DOUBLE_EQ(run.dev.fills[0].xMax, 40);
    EXPECT_DOUBLE_EQ(run.dev.fills[0].yMax, 40);
    EXPECT_EQ(run.dev.fills[1].color.c[0], 16384);
    EXPECT_EQ(run.count("updateCTM 1 0 0 1 10 0"), 1);
    EXPECT_EQ(run.count("clip"), 1);
}

TEST(GfxPatternTest, ShadingPatternsTurnAntialiasingOffAndOnAgain)
{
    FillRecorder dev;
    dev.topDown = false;
    dev.setVectorAntialias(true);
    OnePage("/Pattern cs /P0 scn 0 0 50 40 re f 0 0 m 10 10 l /Pattern CS /P0 SCN S", "<< /Pattern << /P0 5 0 R >> >>",
            {backgroundShading})
        .display(&dev);
    const std::vector<std::string> calls = contentCalls(dev);
    // Once for the fill and once for the stroke.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setVectorAntialias 0"), 2);
    EXPECT_EQ(calls.back(), "restoreState");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clipToStrokePath"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "updateLineWidth"), 0);
    EXPECT_TRUE(dev.getVectorAntialias());
}

TEST(GfxPatternTest, ImageMasksPaintThePatternThroughTheDevicesSoftMask)
{
    for (bool softMasks : {false, true}) {
        FillRecorder dev;
        dev.topDown = false;
        dev.imageMaskSoftMasks = softMasks;
        OnePage page("/Pattern cs /P0 scn", "<< /Pattern << /P0 5 0 R >> >>",
                     {tiling("/PaintType 1 /XStep 1000 /YStep 1000 /Resources << >>")});
        Gfx &gfx = page.display(&dev);
        // Drops what displaying the page recorded, so the expected list starts at the mask's own
        // saveState.
        dev.calls.clear();
        GfxTestAccess::patternImageMask(gfx, nullptr, nullptr, 8, 8, false, false);
        std::vector<std::string> expected = {"saveState", "setSoftMaskFromImageMask (null) 8 8 0 0"};
        if (softMasks) {
            // Painted as for text: no clip of its own, so the cells cover the clip box (one cell here) and the
            // device's soft mask cuts them to the image.
            for (const char *call :
                 {"saveState", "updateFillColorSpace", "updateStrokeColorSpace", "updateLineWidth",
                  "updatePatternOpacity", "saveState", "updateCTM 1 0 0 1 0 0", "clip", "fill", "restoreState",
                  "clearPatternOpacity", "restoreState", "unsetSoftMaskFromImageMask"}) {
                expected.push_back(call);
            }
        } else {
            // The device drew the mask itself.
            expected.push_back("drawImageMask (null) 8 8 0 0 0");
        }
        // Closes the first saveState on both paths, after any soft mask has been unset.
        expected.push_back("restoreState");
        EXPECT_EQ(dev.calls, expected) << softMasks;
        // Back at one state, so each state pushed for the mask and its cell was popped again.
        EXPECT_EQ(GfxTestAccess::stackHeight(gfx), 1);
    }
}

} // namespace
