#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::CallsCase;
using interptest::contentCalls;
using interptest::expectCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::RecordingOutputDev;

// A page whose Pattern resource P0 is a tiling pattern (object 5) of one cell over the paths below.
const char *patternResources = "<< /Pattern << /P0 5 0 R >> >>";
const std::vector<std::string> patternObjects = {testsupport::PdfBuilder::stream(
    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 100 /YStep 100 /Resources << >>",
    "0 0 5 5 re f")};

// The pattern's cell painted within a clip of its own: `clipCall` is clip for fills, clipToStrokePath for
// strokes.
std::vector<std::string> patternPaint(const char *clipCall, bool fill)
{
    std::vector<std::string> calls = {"saveState", "updateFillColorSpace", "updateStrokeColorSpace"};
    if (fill) {
        calls.push_back("updateLineWidth");
    }
    for (const char *call : {clipCall, "updatePatternOpacity", "saveState", "updateCTM 1 0 0 1 0 0", "clip", "fill",
                             "restoreState", "clearPatternOpacity", "restoreState"}) {
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GfxPathOps, PaintingAndClipping)
{
    const std::vector<CallsCase> cases = {
        {"0 0 m 10 0 l S", {"stroke"}, {}},
        {"0 0 m 10 0 l 10 10 l s", {"stroke"}, {}},
        {"0 0 10 10 re f 0 0 10 10 re F 0 0 10 10 re f*", {"fill", "fill", "eoFill"}, {}},
        {"0 0 10 10 re B 0 0 10 10 re B* 0 0 10 10 re b 0 0 10 10 re b*",
         {"fill", "stroke", "eoFill", "stroke", "fill", "stroke", "eoFill", "stroke"},
         {}},
        // The clip takes effect after the painting, when the path ends.
        {"0 0 10 10 re W f", {"fill", "clip"}, {}},
        {"0 0 10 10 re W* S", {"stroke", "eoClip"}, {}},
        {"0 0 10 10 re W n", {"clip"}, {}},
        // An empty path leaves a clip pending for the next path that ends; n drops it.
        {"W S 0 0 10 10 re f", {"fill", "clip"}, {}},
        {"W n 0 0 10 10 re f", {"fill"}, {}},
        // A lone move paints nothing, but it is a current point, so it ends the path and takes the clip.
        {"5 5 m S", {}, {}},
        {"5 5 m W n", {"clip"}, {}},
        {"5 5 m h S", {"stroke"}, {}},
        {"10 0 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h S",
         {},
         {"No current point in lineto", "No current point in curveto", "No current point in curveto1",
          "No current point in curveto2", "No current point in closepath"}},
        // The pattern fill is the pattern's; the stroke in a plain colour still reaches the device.
        {"/Pattern cs /P0 scn 0 0 10 10 re B",
         concat(concat({"updateFillColorSpace", "updateFillColor"}, patternPaint("clip", true)), {"stroke"}),
         {}},
        {"/Pattern CS /P0 SCN 0 0 10 10 re W B",
         concat(
             concat({"updateStrokeColorSpace", "updateStrokeColor", "fill"}, patternPaint("clipToStrokePath", false)),
             {"clip"}),
         {}},
    };
    expectCalls(cases, patternResources, patternObjects);
}

TEST(GfxPathOps, HiddenPathsPaintNothingButStillClip)
{
    RecordingOutputDev dev;
    OnePage("0 0 10 10 re W f 0 0 m 5 5 l S 0 0 10 10 re B").display(&dev, [](Gfx &gfx) {
        GfxTestAccess::setOptionalContentVisible(gfx, false);
    });
    EXPECT_EQ(contentCalls(dev), std::vector<std::string>{"clip"});
}

TEST(GfxPathOps, PathPointsAndTheCurrentPoint)
{
    RecordingOutputDev dev;
    // v takes the current point as its first control point, y its end point as its second.
    OnePage page("1 2 m 3 4 l 5 6 7 8 v 9 10 11 12 y 20 30 -5 -6 re");
    Gfx &gfx = page.display(&dev);
    const GfxPath *path = gfx.getState()->getPath();
    ASSERT_EQ(path->getNumSubpaths(), 2);
    const GfxSubpath *curves = path->getSubpath(0);
    std::vector<double> points;
    for (int i = 0; i < curves->getNumPoints(); ++i) {
        points.push_back(curves->getX(i));
        points.push_back(curves->getY(i));
    }
    EXPECT_EQ(points, (std::vector<double>{1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 12}));
    // A rectangle is taken as given, negative size and all, and closed back at its corner.
    const GfxSubpath *rect = path->getSubpath(1);
    ASSERT_EQ(rect->getNumPoints(), 5);
    EXPECT_TRUE(rect->isClosed());
    EXPECT_EQ(rect->getX(1), 15);
    EXPECT_EQ(rect->getY(2), 24);
    EXPECT_EQ(gfx.getState()->getCurX(), 20);
    EXPECT_EQ(gfx.getState()->getCurY(), 30);
}

TEST(GfxPathOps, LineParametersAndTheirMessages)
{
    const std::vector<CallsCase> cases = {
        {"2.5 w 1 J 2 j 4 M", {"updateLineWidth", "updateLineCap", "updateLineJoin", "updateMiterLimit"}, {}},
        {"-1 J 3 J", {}, {"Wrong line cap style value '-1'", "Wrong line cap style value '3'"}},
        {"3 j -2 j", {}, {"Wrong line join style value '3'", "Wrong line join style value '-2'"}},
        {"[1 /a 3] 2 d 1.9 i", {"updateLineDash", "updateFlatness"}, {}},
        {"/Perceptual ri", {}, {}},
        {"2 0 0 2 10 20 cm", {"updateCTM 2 0 0 2 10 20"}, {}},
    };
    expectCalls(cases);

    RecordingOutputDev dev;
    OnePage page("2.5 w 1 J 2 j 4 M -1 J 3 j [1 /a 3 4.5] 2 d 2 0 0 2 10 20 cm /" + std::string(40, 'x') + " ri");
    Gfx &gfx = page.display(&dev);
    const GfxState *state = gfx.getState();
    EXPECT_EQ(state->getLineWidth(), 2.5);
    EXPECT_EQ(state->getLineCap(), 1);
    EXPECT_EQ(state->getLineJoin(), 2);
    EXPECT_EQ(state->getMiterLimit(), 4);
    double phase;
    EXPECT_EQ(state->getLineDash(&phase), (std::vector<double>{1, 0, 3, 4.5}));
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(std::string(state->getRenderingIntent()), std::string(31, 'x'));
    // The page interpreter's CTM is [1 0 0 -1 0 100] (72 dpi, y down): cm applies before it.
    EXPECT_EQ(std::vector<double>(state->getCTM(), state->getCTM() + 6), (std::vector<double>{2, 0, 0, -2, 10, 80}));
}

TEST(GfxPathOps, FlatnessTakesTheIntegerPartAndSaturates)
{
    // Numbers too large for any integer reach the operator as reals; forty digits exceed an int, and four
    // hundred exceed a double and arrive as infinity.
    const std::string huge(40, '9');
    const std::string overflow = "1" + std::string(400, '0');
    const struct
    {
        std::string operand;
        int flatness;
    } cases[] = {{"1.9", 1},
                 {"-1.9", -1},
                 {"0.5", 0},
                 {huge, INT_MAX},
                 {"-" + huge, INT_MIN},
                 {overflow, INT_MAX},
                 {"-" + overflow, INT_MIN}};
    for (const auto &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        OnePage page(c.operand + " i");
        Gfx &gfx = page.display(&dev);
        EXPECT_EQ(gfx.getState()->getFlatness(), c.flatness) << c.operand;
    }
}

TEST(GfxPathOps, SaveAndRestoreKeepTheLineState)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("3 w q 5 w 0 0 10 10 re W n Q Q");
    Gfx &gfx = page.display(&dev);
    EXPECT_EQ(gfx.getState()->getLineWidth(), 3);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Restoring state when no valid states to pop"});
    EXPECT_EQ(contentCalls(dev),
              (std::vector<std::string>{"updateLineWidth", "saveState", "updateLineWidth", "clip", "restoreState"}));
}

} // namespace
