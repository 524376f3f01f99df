/*
 * Checks how Gfx::drawAnnot fits an appearance stream into a rectangle and how it strokes a border
 * when there is no appearance. Each case builds a small document, calls drawAnnot directly and
 * reads what StrokeProbe copied from the graphics state during the stroke, because the state is
 * restored before the call returns. The appearances hold one short stroked line, so the CTM of
 * that stroke carries the whole placement. The device's call list shows saves and restores, and an
 * ErrorCapture made before the call collects the messages.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "document/PDFDoc.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/XRef.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using testsupport::RecordingOutputDev;

// What each stroke saw: the CTM, the stroke colour and the path.
struct Stroke
{
    std::array<double, 6> ctm;
    GfxColorSpaceKind space;
    std::vector<int> color; // the components of the space
    double lineWidth;
    std::vector<double> dash;
    // One point count per subpath, in path order, which is enough to tell a border line from a
    // border rectangle.
    std::vector<int> subpathPoints;
    // Overwritten for each subpath, so it describes the last one; it stays false for an empty
    // path.
    bool closed;
};

class StrokeProbe : public RecordingOutputDev
{
public:
    std::vector<Stroke> strokes;

    void stroke(GfxState *state) override
    {
        Stroke s{};
        std::copy(state->getCTM(), state->getCTM() + 6, s.ctm.begin());
        s.space = state->getStrokeColorSpace()->getKind();
        // Only the components that the space uses are copied, so a gray stroke compares as one
        // number and a CMYK stroke as four.
        const int n = state->getStrokeColorSpace()->getComponentCount();
        s.color.assign(state->getStrokeColor()->c, state->getStrokeColor()->c + n);
        s.lineWidth = state->getLineWidth();
        double phase = 0;
        s.dash = state->getLineDash(&phase);
        const GfxPath *path = state->getPath();
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            s.subpathPoints.push_back(path->getSubpath(i)->getNumPoints());
            s.closed = path->getSubpath(i)->isClosed();
        }
        strokes.push_back(s);
        // The base class must still get the call, or the stroke would be absent from its record.
        RecordingOutputDev::stroke(state);
    }
};

// Appearance streams as objects 5 onward of a document, drawn through an interpreter whose CTM is the identity.
struct AnnotPage
{
    explicit AnnotPage(const std::vector<std::string> &appearances)
        : page("", "<< >>", appearances), box(0, 0, 400, 400), gfx(page.doc.get(), &dev, nullptr, &box, nullptr)
    {
    }

    Object appearance(int num) { return page.doc->getXRef()->fetch({num, 0}); }

    // Members are built in this order, whatever the initializer list says: gfx takes the address
    // of dev and box and the document of page, so it has to come last. It is then also destroyed
    // first, while the things it points to still exist.
    StrokeProbe dev;
    interptest::OnePage page;
    PDFRectangle box;
    Gfx gfx;
};

// With no rotation a border is stroked in page coordinates, so the CTM it sees must be exactly
// this one.
const std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};

TEST(GfxAnnot, AppearanceMatrices)
{
    struct Case
    {
        std::string entries;
        std::array<double, 6> ctm;
    };
    // The transformed box is scaled onto the rectangle 100..200 by 100..150, then moved to its
    // lower-left corner. For a 10 by 20 box that is 100/10 = 10 and 50/20 = 2.5. For the quarter
    // turn both scales are 5, and the left edge -20 * 5 = -100 needs a shift of 200 to reach 100.
    // With no width the x scale is 1, so the shift is 100 - 5 = 95.
    const std::vector<Case> cases = {
        {"/BBox [0 0 10 20]", {10, 0, 0, 2.5, 100, 100}},
        // A quarter turn: the transformed box is x -20..0, y 0..10.
        {"/BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]", {0, 5, -5, 0, 200, 100}},
        // Fewer than six entries are no matrix at all.
        {"/BBox [0 0 10 20] /Matrix [2 0 0]", {10, 0, 0, 2.5, 100, 100}},
        // A box of no width keeps the scale 1 in that direction.
        {"/BBox [5 0 5 20]", {1, 0, 0, 2.5, 95, 100}},
    };
    for (const Case &c : cases) {
        ErrorCapture errors;
        AnnotPage page({PdfBuilder::stream(c.entries, "0 0 m 1 1 l S")});
        Object ap = page.appearance(5);
        // Without a border or a colour, the single stroke recorded can only come from the
        // appearance.
        page.gfx.drawAnnot(&ap, nullptr, nullptr, 100, 100, 200, 150, 0);
        ASSERT_EQ(page.dev.strokes.size(), 1u) << c.entries;
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(page.dev.strokes[0].ctm[i], c.ctm[i], 1e-12) << c.entries << " " << i;
        }
        EXPECT_TRUE(errors.messages().empty()) << c.entries;
        EXPECT_EQ(page.dev.count("saveState"), page.dev.count("restoreState"));
    }
}

TEST(GfxAnnot, RotationAndBadAppearances)
{
    {
        AnnotPage page({});
        // A null appearance is no error: the border is still drawn, here with the settings of a
        // default AnnotBorderBS.
        Object none(objNull);
        AnnotBorderBS border;
        page.gfx.drawAnnot(&none, &border, nullptr, 100, 100, 200, 150, 90);
        // (100, 150), the upper-left corner, stays where it is.
        EXPECT_EQ(page.dev.calls[1], "updateCTM 0 -1 1 0 -50 250");
        ASSERT_EQ(page.dev.strokes.size(), 1u);
    }
    struct Case
    {
        std::string entries;
        std::vector<std::string> messages;
    };
    // A missing box, a box with too few numbers and a non-number among six matrix entries each
    // stop the drawing. A matrix that is merely too short does not, as the placement cases show.
    for (const Case &c : std::vector<Case>{
             {"/Matrix [1 0 0 1 0 0]", {"Bad form bounding box"}},
             {"/BBox [0 0 10]", {"Bad form bounding box value"}},
             {"/BBox [0 0 10 10] /Matrix [1 0 0 (a) 0 0]", {"Bad form matrix"}},
         }) {
        ErrorCapture errors;
        AnnotPage page({PdfBuilder::stream(c.entries, "0 0 m 1 1 l S")});
        Object ap = page.appearance(5);
        AnnotBorderBS border;
        page.gfx.drawAnnot(&ap, &border, nullptr, 100, 100, 200, 150, 0);
        // Neither the appearance nor the border.
        EXPECT_TRUE(page.dev.strokes.empty()) << c.entries;
        EXPECT_EQ(errors.messages(), c.messages) << c.entries;
        // The state is saved before the box and matrix are checked, so the failing path has to
        // restore it too.
        EXPECT_EQ(page.dev.calls, (std::vector<std::string>{"saveState", "restoreState"})) << c.entries;
    }
    // An empty rectangle draws nothing and leaves the state alone.
    AnnotPage page({});
    Object none(objNull);
    AnnotBorderBS border;
    // Both x values are 100, so the width is zero and the call ends before saveState.
    page.gfx.drawAnnot(&none, &border, nullptr, 100, 100, 100, 150, 0);
    EXPECT_TRUE(page.dev.calls.empty());
}

TEST(GfxAnnot, Borders)
{
    // Colour components are fixed-point numbers in which 65536 stands for 1.0, so 0.5 is expected
    // as 32768.
    const int one = 65536;
    struct Case
    {
        std::string name;
        std::string bs; // the /BS dictionary
        std::unique_ptr<AnnotColor> color;
        bool stroked;
        // Where stroked is false, this and the fields for colour, dash and path are placeholders
        // that the loop does not compare.
        GfxColorSpaceKind space;
        std::vector<int> colorValues;
        std::vector<double> dash;
        std::vector<int> subpathPoints;
        std::vector<std::string> messages;
    };
    // The unique_ptr makes a Case movable but not copyable, and a braced list would have to copy
    // its elements, so the cases are pushed one by one.
    std::vector<Case> cases;
    cases.push_back({"no colour", "<< /W 2 >>", nullptr, true, csDeviceRGB, {0, 0, 0}, {}, {5}, {}});
    cases.push_back({"rgb",
                     "<< /W 2 >>",
                     std::make_unique<AnnotColor>(1, 0.5, 0),
                     true,
                     csDeviceRGB,
                     {one, one / 2, 0},
                     {},
                     {5},
                     {}});
    cases.push_back({"gray", "<< >>", std::make_unique<AnnotColor>(0.25), true, csDeviceGray, {one / 4}, {}, {5}, {}});
    cases.push_back({"cmyk",
                     "<< >>",
                     std::make_unique<AnnotColor>(0, 0, 0.5, 1),
                     true,
                     csDeviceCMYK,
                     {0, 0, one / 2, one},
                     {},
                     {5},
                     {}});
    cases.push_back({"transparent", "<< /W 2 >>", std::make_unique<AnnotColor>(), false, csDeviceGray, {}, {}, {}, {}});
    // The colour is built before the loop starts capturing, so the expected message comes from
    // drawing. The border is still stroked, in the same RGB black as with no colour at all.
    cases.push_back({"two components",
                     "<< >>",
                     std::make_unique<AnnotColor>(*testsupport::parseObject("[0.5 0.5]").getArray()),
                     true,
                     csDeviceRGB,
                     {0, 0, 0},
                     {},
                     {5},
                     {"AnnotColor different than RGB and Transparent not supported"}});
    cases.push_back({"underlined", "<< /W 2 /S /U >>", nullptr, true, csDeviceRGB, {0, 0, 0}, {}, {2}, {}});
    cases.push_back({"dashed", "<< /S /D /D [4 2] >>", nullptr, true, csDeviceRGB, {0, 0, 0}, {4, 2}, {5}, {}});
    cases.push_back({"no width", "<< /W 0 >>", nullptr, false, csDeviceGray, {}, {}, {}, {}});
    for (const Case &c : cases) {
        ErrorCapture errors;
        AnnotPage page({});
        Object bsDict = testsupport::parseObject(c.bs);
        // The dictionary object is declared before the border, so it outlives it.
        AnnotBorderBS border(bsDict.getDictPtr());
        Object none(objNull);
        page.gfx.drawAnnot(&none, &border, c.color.get(), 100, 100, 200, 150, 0);
        EXPECT_EQ(errors.messages(), c.messages) << c.name;
        ASSERT_EQ(page.dev.strokes.size(), c.stroked ? 1u : 0u) << c.name;
        // A transparent colour and a zero width draw nothing, which leaves no stroke to inspect.
        if (!c.stroked) {
            continue;
        }
        const Stroke &s = page.dev.strokes[0];
        EXPECT_EQ(s.space, c.space) << c.name;
        EXPECT_EQ(s.color, c.colorValues) << c.name;
        // Compared with the border's own width, so the cases with an empty dictionary also cover
        // the default width.
        EXPECT_EQ(s.lineWidth, border.getWidth()) << c.name;
        EXPECT_EQ(s.dash, c.dash) << c.name;
        // A full border has five points, the four corners and the start again; the underline style
        // has the two ends of one line.
        EXPECT_EQ(s.subpathPoints, c.subpathPoints) << c.name;
        EXPECT_EQ(s.ctm, identity) << c.name;
    }
}

} // namespace
