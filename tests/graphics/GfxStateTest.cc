/*
 * Checks the graphics state of a PDF page: the matrix and clip box built from page size,
 * resolution and rotation, the save and restore chain, deep copies, text positioning, blend mode
 * parsing and in-place path rewriting. Small helpers turn the getters that answer through pointers
 * into plain values, so a test compares a whole matrix or box in one expectation. Tests that save
 * hold the current state in a chain object, which must be given the result of each save and
 * restore because it unwinds from there at the end. Most expectations use exact equality, since
 * the inputs are chosen to give results without rounding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/Function.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Object.h"

namespace {

using Six = std::array<double, 6>;

// Copies the six entries into an array because arrays compare by value, while comparing the
// returned pointers would only compare addresses. The order is a, b, c, d, e, f: a point maps to
// (a·x + c·y + e, b·x + d·y + f).
Six ctmOf(const GfxState &state)
{
    const double *m = state.getCTM();
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

struct Box
{
    double xMin, yMin, xMax, yMax;
    // Compares all four edges exactly, with no tolerance. Boxes whose edges may carry rounding
    // have to be compared edge by edge instead.
    bool operator==(const Box &) const = default;
};

// Lets googletest print the four edges when a comparison fails, rather than the raw bytes of the
// struct. It has to stay in the namespace of Box to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Box &b)
{
    return os << "(" << b.xMin << ", " << b.yMin << ", " << b.xMax << ", " << b.yMax << ")";
}

Box clipOf(const GfxState &state)
{
    Box b;
    state.getClipBBox(&b.xMin, &b.yMin, &b.xMax, &b.yMax);
    return b;
}

Box userClipOf(const GfxState &state)
{
    Box b;
    state.getUserClipBBox(&b.xMin, &b.yMin, &b.xMax, &b.yMax);
    return b;
}

// At 72 dpi one unit of this box is one device pixel, so tests that use it with rotation 0 start
// from a matrix of scale 1 and a clip box of 612 by 792.
const PDFRectangle letter(0, 0, 612, 792);

// Counts the copies made of it, so a test can tell deep copies from shared ones.
class CountingPattern : public GfxPattern
{
public:
    // The counter belongs to the test and is shared by the pattern and its copies, so it must
    // outlive them. The 7 is the number that getPatternObjNum() reports, which lets a test
    // recognise a copy.
    explicit CountingPattern(int *copiesA) : GfxPattern(1, 7), copies(copiesA) {}
    std::unique_ptr<GfxPattern> copy() const override
    {
        ++*copies;
        return std::make_unique<CountingPattern>(copies);
    }

private:
    int *copies;
};

// A page-state chain that unwinds itself like the interpreter does.
struct Chain
{
    // The innermost state. Each result of save() and restore() has to be stored here, or the
    // destructor would begin at the wrong end of the chain.
    GfxState *top;
    explicit Chain(GfxState *bottom) : top(bottom) {}
    // Only the bottom state is deleted directly. The states above it are left through restore(),
    // which also hands the path down, so the order must be restore first and delete last.
    ~Chain()
    {
        while (top->hasSaves()) {
            top = top->restore();
        }
        delete top;
    }
};

//------------------------------------------------------------------------
// Page CTM
//------------------------------------------------------------------------

TEST(GfxStatePageTest, CtmAndPageSizeForEveryRotation)
{
    struct Case
    {
        int rotate;
        bool upsideDown;
        Six ctm;
        double width, height;
    };
    // In the row for 90 without flipping, (x, y) maps to (y, 612 - x): the corner (612, 792) lands
    // on (792, 0), and the page becomes 792 wide and 612 high. An upside-down page at rotation 0
    // maps y to 792 - y.
    const Case cases[] = {
        {0, false, {1, 0, 0, 1, 0, 0}, 612, 792},
        {0, true, {1, 0, 0, -1, 0, 792}, 612, 792},
        {90, false, {0, -1, 1, 0, 0, 612}, 792, 612},
        {90, true, {0, 1, 1, 0, 0, 0}, 792, 612},
        {180, false, {-1, 0, 0, -1, 612, 792}, 612, 792},
        {180, true, {-1, 0, 0, 1, 612, 0}, 612, 792},
        {270, false, {0, 1, -1, 0, 792, 0}, 792, 612},
        {270, true, {0, -1, -1, 0, 792, 612}, 792, 612},
        // Only 90, 180 and 270 rotate; the value is still stored as given.
        {360, false, {1, 0, 0, 1, 0, 0}, 612, 792},
        {360, true, {1, 0, 0, -1, 0, 792}, 612, 792},
        {-90, false, {1, 0, 0, 1, 0, 0}, 612, 792},
        {-90, true, {1, 0, 0, -1, 0, 792}, 612, 792},
        {45, false, {1, 0, 0, 1, 0, 0}, 612, 792},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("rotate " + std::to_string(c.rotate) + (c.upsideDown ? " upside down" : ""));
        GfxState state(72, 72, &letter, c.rotate, c.upsideDown);
        EXPECT_EQ(ctmOf(state), c.ctm);
        EXPECT_EQ(state.getPageWidth(), c.width);
        EXPECT_EQ(state.getPageHeight(), c.height);
        EXPECT_EQ(state.getRotate(), c.rotate);
        EXPECT_EQ(clipOf(state), (Box{0, 0, c.width, c.height}));
        // Every rotation maps the page box onto the whole device page.
        EXPECT_EQ(userClipOf(state), (Box{0, 0, 612, 792}));
    }
}

TEST(GfxStatePageTest, ResolutionAndOffsetBoxScaleEachAxis)
{
    const PDFRectangle box(10, 20, 110, 220);
    GfxState upright(144, 72, &box, 0, false);
    // 144 dpi doubles x and 72 dpi keeps y. The offsets move the lower left corner of the box to
    // the origin: 2·10 - 20 = 0 and 20 - 20 = 0. The width is 100·2 = 200 and the height 200·1 =
    // 200.
    EXPECT_EQ(ctmOf(upright), (Six{2, 0, 0, 1, -20, -20}));
    EXPECT_EQ(upright.getPageWidth(), 200);
    EXPECT_EQ(upright.getPageHeight(), 200);

    GfxState turned(144, 72, &box, 90, true);
    // The horizontal resolution belongs to the device's x axis, which after the turn carries the
    // page's y. So (x, y) maps to (2y - 40, x - 10), and the corner (110, 220) lands on (400,
    // 100), which is the page size.
    EXPECT_EQ(ctmOf(turned), (Six{0, 1, 2, 0, -40, -10}));
    EXPECT_EQ(turned.getPageWidth(), 400);
    EXPECT_EQ(turned.getPageHeight(), 100);
    // The box itself is reported in its own units, untouched by rotation and resolution.
    EXPECT_EQ(turned.getX1(), 10);
    EXPECT_EQ(turned.getY2(), 220);
}

TEST(GfxStatePageTest, NewStateHoldsTheDocumentedDefaults)
{
    GfxState state(72, 72, &letter, 0, false);
    EXPECT_EQ(state.getFillColorSpace()->getKind(), csDeviceGray);
    EXPECT_EQ(state.getStrokeColorSpace()->getKind(), csDeviceGray);
    EXPECT_EQ(state.getFillColor()->c[0], 0);
    EXPECT_EQ(state.getFillPattern(), nullptr);
    EXPECT_EQ(state.getBlendMode(), gfxBlendNormal);
    EXPECT_EQ(state.getFillOpacity(), 1);
    EXPECT_EQ(state.getLineWidth(), 1);
    EXPECT_EQ(state.getFlatness(), 1);
    EXPECT_EQ(state.getMiterLimit(), 10);
    EXPECT_EQ(state.getHorizScaling(), 1);
    EXPECT_EQ(state.getFont(), nullptr);
    EXPECT_EQ((Six{state.getTextMat()[0], state.getTextMat()[1], state.getTextMat()[2], state.getTextMat()[3],
                   state.getTextMat()[4], state.getTextMat()[5]}),
              (Six{1, 0, 0, 1, 0, 0}));
    EXPECT_STREQ(state.getRenderingIntent(), "");
    // A new state already owns a path object, though an empty one without a current point.
    // Stopping here on null keeps the next line from dereferencing it.
    ASSERT_NE(state.getPath(), nullptr);
    EXPECT_FALSE(state.getPath()->isCurPt());
    EXPECT_FALSE(state.hasSaves());
    EXPECT_EQ(state.getDefaultGrayColorSpace(), nullptr);
    EXPECT_TRUE(state.getTransfer().empty());
}

//------------------------------------------------------------------------
// Save, restore and copies
//------------------------------------------------------------------------

// The path is handed up and down the chain: the same GfxPath and the same subpath objects throughout, so
// no q/Q pair copies a path however long it is.
TEST(GfxStateChainTest, SaveAndRestoreHandThePathOverWithoutCopying)
{
    Chain chain(new GfxState(72, 72, &letter, 0, false));
    GfxState *bottom = chain.top;
    bottom->moveTo(1, 2);
    for (int i = 0; i < 10000; ++i) {
        bottom->lineTo(i, i % 7);
    }
    const GfxPath *path = bottom->getPath();
    const GfxSubpath *subpath = path->getSubpath(0);
    bottom->setLineWidth(3);

    // Remembers every state by level, so the way down can check that restore() returns the very
    // object that was saved and not an equal one.
    std::vector<GfxState *> states{bottom};
    for (int level = 1; level <= 3; ++level) {
        chain.top = chain.top->save();
        states.push_back(chain.top);
        EXPECT_EQ(chain.top->getSaved(), states[level - 1]);
        EXPECT_EQ(chain.top->getPath(), path);
        EXPECT_EQ(chain.top->getPath()->getSubpath(0), subpath);
        // The path has moved to the new top, so a saved state holds none until it is restored.
        // Path operations must therefore go to the top of the chain only.
        EXPECT_EQ(states[level - 1]->getPath(), nullptr);
        EXPECT_EQ(chain.top->getLineWidth(), states[level - 1]->getLineWidth());
        // Each level gets its own width, 11, 12 and 13, after the inherited one was checked.
        // Restoring then has to give 12, 11 and finally the 3 of the bottom state, so landing on a
        // wrong level would show.
        chain.top->setLineWidth(10 + level);
    }
    // Path and current point change at the top and come back down; the other fields return to their values.
    chain.top->lineTo(50, 60);
    chain.top->setTextPosition(7, 8);
    chain.top->textMoveTo(3, 4);
    for (int level = 3; level >= 1; --level) {
        chain.top = chain.top->restore();
        EXPECT_EQ(chain.top, states[level - 1]);
        EXPECT_EQ(chain.top->getPath(), path);
        EXPECT_EQ(chain.top->getPath()->getSubpath(0), subpath);
        EXPECT_EQ(chain.top->getLineWidth(), level == 1 ? 3 : 10 + level - 1);
    }
    // One point from moveTo, 10000 from the loop and one added at the top level make 10002. The
    // subpath pointer taken before the first save is still usable because the path was never
    // copied or replaced.
    EXPECT_EQ(subpath->getNumPoints(), 10002);
    EXPECT_EQ(bottom->getCurX(), 50);
    EXPECT_EQ(bottom->getCurY(), 60);
    // The text position comes down the chain like the current point. textMoveTo(3, 4) replaced the
    // (7, 8) set before it, and with the identity text matrix the text position equals the line
    // position.
    EXPECT_EQ(bottom->getCurTextX(), 3);
    EXPECT_EQ(bottom->getLineY(), 4);
    EXPECT_EQ(bottom->getLineWidth(), 3);
    EXPECT_FALSE(bottom->hasSaves());
    // The bottom state has nothing to restore to.
    EXPECT_EQ(bottom->restore(), bottom);
    EXPECT_EQ(bottom->getPath(), path);
}

TEST(GfxStateChainTest, RestoreBringsBackEverythingElse)
{
    Chain chain(new GfxState(72, 72, &letter, 0, false));
    chain.top->setRenderingIntent("Perceptual");
    chain.top = chain.top->save();
    // Changes one thing of each kind: matrix, clip, an owned object, a string and a list. Each is
    // then compared with its value before the save.
    chain.top->concatCTM(2, 0, 0, 2, 5, 5);
    chain.top->clipToRect(0, 0, 10, 10);
    chain.top->setFillColorSpace(std::make_unique<GfxDeviceCMYKColorSpace>());
    chain.top->setRenderingIntent("Saturation");
    chain.top->setLineDash({1, 2}, 3);
    chain.top = chain.top->restore();
    EXPECT_EQ(ctmOf(*chain.top), (Six{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(clipOf(*chain.top), (Box{0, 0, 612, 792}));
    EXPECT_EQ(chain.top->getFillColorSpace()->getKind(), csDeviceGray);
    EXPECT_STREQ(chain.top->getRenderingIntent(), "Perceptual");
    double phase;
    EXPECT_TRUE(chain.top->getLineDash(&phase).empty());
}

TEST(GfxStateChainTest, CopiesAreDeepExceptForFontAndColourManagement)
{
    int patternCopies = 0;
    GfxState source(72, 72, &letter, 0, false);
    source.moveTo(0, 0);
    source.lineTo(10, 10);
    source.setFillColorSpace(std::make_unique<GfxDeviceRGBColorSpace>());
    source.setStrokePattern(std::make_unique<CountingPattern>(&patternCopies));
    source.setDefaultRGBColorSpace(std::make_unique<GfxDeviceRGBColorSpace>());
    std::vector<std::unique_ptr<Function>> transfer;
    transfer.push_back(std::make_unique<IdentityFunction>());
    transfer.push_back(std::make_unique<IdentityFunction>());
    source.setTransfer(std::move(transfer));
    // The state only stores and shares its font, so a token owner stands in for one.
    auto fontOwner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership with the token but points to null. The state's
    // font therefore reads as null, while the use count still shows how many states hold it.
    source.setFont(std::shared_ptr<GfxFont>(fontOwner, nullptr), 12);
    source.setRenderingIntent("AbsoluteColorimetric");

    // The flag asks for the path to be copied along.
    GfxState copy(&source, true);
    EXPECT_FALSE(copy.hasSaves());
    EXPECT_NE(copy.getFillColorSpace(), source.getFillColorSpace());
    EXPECT_EQ(copy.getFillColorSpace()->getKind(), csDeviceRGB);
    ASSERT_NE(copy.getStrokePattern(), nullptr);
    EXPECT_NE(copy.getStrokePattern(), source.getStrokePattern());
    EXPECT_EQ(copy.getStrokePattern()->getPatternObjNum(), 7);
    // Exactly one copy was made, for the stroke pattern. The unset fill pattern stays null in the
    // copy.
    EXPECT_EQ(patternCopies, 1);
    EXPECT_EQ(copy.getFillPattern(), nullptr);
    ASSERT_NE(copy.getDefaultRGBColorSpace(), nullptr);
    EXPECT_NE(copy.getDefaultRGBColorSpace(), source.getDefaultRGBColorSpace());
    EXPECT_EQ(copy.getDefaultCMYKColorSpace(), nullptr);
    ASSERT_EQ(copy.getTransfer().size(), 2u);
    EXPECT_NE(copy.getTransfer()[0].get(), source.getTransfer()[0].get());
    // The three holders are the token variable, the source and the copy, so the font was shared
    // and not duplicated.
    EXPECT_EQ(fontOwner.use_count(), 3);
    EXPECT_EQ(copy.getFontSize(), 12);
    EXPECT_STREQ(copy.getRenderingIntent(), "AbsoluteColorimetric");
    EXPECT_EQ(copy.getXYZ2DisplayTransforms(), source.getXYZ2DisplayTransforms());

    // The copied path is its own.
    ASSERT_NE(copy.getPath(), source.getPath());
    // Emptying the source's path would also empty the copy's if the two shared points; the copy
    // still has its two.
    source.clearPath();
    EXPECT_FALSE(source.getPath()->isPath());
    ASSERT_EQ(copy.getPath()->getNumSubpaths(), 1);
    EXPECT_EQ(copy.getPath()->getSubpath(0)->getNumPoints(), 2);

    // Without the path flag the copy starts with an empty path of its own and the source keeps its own.
    source.moveTo(4, 4);
    source.lineTo(5, 5);
    GfxState pathless(&source, false);
    EXPECT_FALSE(pathless.getPath()->isCurPt());
    EXPECT_TRUE(source.getPath()->isPath());
    // The coordinates of the current point are copied even when the path is not, so getCurX()
    // gives 5 although the path has no current point. Only the path's isCurPt() tells whether one
    // exists.
    EXPECT_EQ(pathless.getCurX(), 5);
}

TEST(GfxStateChainTest, SettersReplaceOwnedValues)
{
    GfxState state(72, 72, &letter, 0, false);
    std::vector<std::unique_ptr<Function>> funcs;
    for (int i = 0; i < 4; ++i) {
        funcs.push_back(std::make_unique<IdentityFunction>());
    }
    state.setTransfer(std::move(funcs));
    EXPECT_EQ(state.getTransfer().size(), 4u);
    state.setTransfer({});
    EXPECT_TRUE(state.getTransfer().empty());

    int copies = 0;
    state.setFillPattern(std::make_unique<CountingPattern>(&copies));
    state.setFillPattern(nullptr);
    EXPECT_EQ(state.getFillPattern(), nullptr);

    state.setLineDash({3, 1}, 0.5);
    double phase = 0;
    EXPECT_EQ(state.getLineDash(&phase), (std::vector<double>{3, 1}));
    EXPECT_EQ(phase, 0.5);
}

TEST(GfxStateChainTest, RenderingIntentKeepsAtMost31Characters)
{
    GfxState state(72, 72, &letter, 0, false);
    const std::string longName(40, 'x');
    state.setRenderingIntent(longName);
    EXPECT_EQ(std::string(state.getRenderingIntent()), longName.substr(0, 31));
    // The explicit length of 15 counts the 10 letters, the embedded null and the 4 letters after
    // it. Built from a bare pointer, the view would end at the null and the case would not be
    // tested.
    state.setRenderingIntent(std::string_view("Perceptual\0junk", 15));
    EXPECT_STREQ(state.getRenderingIntent(), "Perceptual");
    state.setRenderingIntent("");
    EXPECT_STREQ(state.getRenderingIntent(), "");
}

//------------------------------------------------------------------------
// CTM and clipping
//------------------------------------------------------------------------

TEST(GfxStateClipTest, ConcatAndShift)
{
    GfxState state(72, 72, &letter, 0, true);
    state.concatCTM(2, 0, 0, 3, 10, 20);
    // M × CTM with CTM = 1 0 0 -1 0 792.
    EXPECT_EQ(ctmOf(state), (Six{2, 0, 0, -3, 10, 772}));
    // The new matrix is multiplied on the left, so it acts on user coordinates first: the first
    // row becomes 1·(0, -3), the second -1·(2, 0), and the translation stays (10, 772).
    state.concatCTM(0, 1, -1, 0, 0, 0);
    EXPECT_EQ(ctmOf(state), (Six{0, -3, -2, 0, 10, 772}));
    // The shift is in device space: it adds (-5, 7) to the translation and moves both corners of
    // the clip box, even past the page edges. It does not pass through the matrix.
    state.shiftCTMAndClip(-5, 7);
    EXPECT_EQ(ctmOf(state), (Six{0, -3, -2, 0, 5, 779}));
    EXPECT_EQ(clipOf(state), (Box{-5, 7, 607, 799}));
    state.setCTM(1, 2, 3, 4, 5, 6);
    Matrix m;
    state.getCTM(&m);
    EXPECT_EQ((Six{m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]}), (Six{1, 2, 3, 4, 5, 6}));
}

TEST(GfxStateClipTest, ClipsIntersectAndNeverGrow)
{
    GfxState state(72, 72, &letter, 0, false);
    state.concatCTM(2, 0, 0, 2, 0, 0);
    // A curve's control points count: the box reaches y 200 although the curve stays lower.
    state.moveTo(10, 10);
    // Halfway along, the curve reaches y = (10 + 300 + 300 + 10) / 8 = 77.5, or 155 after
    // doubling. The clip box goes to 200, twice the control points' 100.
    state.curveTo(20, 100, 30, 100, 40, 10);
    state.clip();
    EXPECT_EQ(clipOf(state), (Box{20, 20, 80, 200}));
    state.clearPath();

    // In device space the rectangle is (0, 100) to (2000, 2000). The larger minimum and the
    // smaller maximum win on each axis, so only the lower edge moves, from 20 to 100.
    state.clipToRect(0, 50, 1000, 1000);
    EXPECT_EQ(clipOf(state), (Box{20, 100, 80, 200}));

    // A second clip outside the first leaves an empty, unnormalised box.
    state.clipToRect(100, 0, 200, 1000);
    EXPECT_EQ(clipOf(state), (Box{200, 100, 80, 200}));
    EXPECT_GT(clipOf(state).xMin, clipOf(state).xMax);
}

TEST(GfxStateClipTest, PathWithoutSubpathsClipsToNothing)
{
    GfxState state(72, 72, &letter, 0, false);
    // A lone moveTo sets the current point without starting a subpath, so there are no points to
    // take bounds from and the box does not fall back to (300, 300).
    state.moveTo(300, 300);
    state.clip();
    const Box b = clipOf(state);
    EXPECT_EQ(b, (Box{0, 0, 0, 0}));
    EXPECT_FALSE(b.xMax > b.xMin && b.yMax > b.yMin);
}

TEST(GfxStateClipTest, StrokeClipWidensByHalfTheLineWidth)
{
    struct Case
    {
        const char *name;
        Six ctm;
        double lineWidth;
        Box expected;
    };
    // The path runs from (10, 20) to (30, 60) in user space.
    const Case cases[] = {
        {"width 0 is a plain clip", {1, 0, 0, 1, 0, 0}, 0, {10, 20, 30, 60}},
        {"upright", {1, 0, 0, 1, 0, 0}, 4, {8, 18, 32, 62}},
        {"scaled", {2, 0, 0, 3, 0, 0}, 4, {16, 54, 64, 186}},
        // Rotated by 90 degrees and scaled by 2: the path maps to x 80..160, y 20..60, and both bounds widen by
        // half the width times the scale.
        {"rotated", {0, 2, -2, 0, 200, 0}, 4, {76, 16, 164, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GfxState state(72, 72, &letter, 0, false);
        state.setCTM(c.ctm[0], c.ctm[1], c.ctm[2], c.ctm[3], c.ctm[4], c.ctm[5]);
        state.setLineWidth(c.lineWidth);
        state.moveTo(10, 20);
        state.lineTo(30, 60);
        // Has to be copied before the stroke clip, while the clip box is still the whole page.
        // Clips only shrink, so a later copy could not show what a plain clip alone gives.
        GfxState plain(&state, true);
        state.clipToStrokePath();
        EXPECT_EQ(clipOf(state), c.expected);
        if (c.lineWidth == 0) {
            plain.clip();
            EXPECT_EQ(clipOf(plain), clipOf(state));
        }
    }
}

TEST(GfxStateClipTest, UserClipBoxMapsBackThroughTheCTM)
{
    GfxState state(144, 144, &letter, 90, false);
    EXPECT_EQ(userClipOf(state), (Box{0, 0, 612, 792}));
    // Here (x, y) maps to (2y, 1224 - 2x), so the rectangle becomes (400, 624) to (800, 1024) on
    // the device. On the way back the smallest user x comes from the largest device y: (1224 -
    // 1024) / 2 = 100.
    state.clipToRect(100, 200, 300, 400);
    const Box user = userClipOf(state);
    EXPECT_DOUBLE_EQ(user.xMin, 100);
    EXPECT_DOUBLE_EQ(user.yMin, 200);
    EXPECT_DOUBLE_EQ(user.xMax, 300);
    EXPECT_DOUBLE_EQ(user.yMax, 400);

    state.setCTM(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(userClipOf(state), (Box{0, 0, 0, 0}));
    // No entry of the linear part is zero, but its determinant is 1·4 - 2·2 = 0. The matrix has no
    // inverse, and the user box is expected to be all zeros, as for the zero matrix.
    state.setCTM(1, 2, 2, 4, 0, 0);
    EXPECT_EQ(userClipOf(state), (Box{0, 0, 0, 0}));
}

TEST(GfxStateClipTest, RestoreBringsBackTheClipBox)
{
    Chain chain(new GfxState(72, 72, &letter, 0, false));
    chain.top->clipToRect(0, 0, 300, 300);
    chain.top = chain.top->save();
    chain.top->clipToRect(100, 100, 500, 500);
    EXPECT_EQ(clipOf(*chain.top), (Box{100, 100, 300, 300}));
    chain.top = chain.top->save();
    // Leaves an empty box with its minimum above its maximum. Restoring must bring back the box of
    // the level below, since no further clip could widen this one.
    chain.top->clipToRect(400, 400, 500, 500);
    EXPECT_EQ(clipOf(*chain.top), (Box{400, 400, 300, 300}));
    chain.top = chain.top->restore();
    EXPECT_EQ(clipOf(*chain.top), (Box{100, 100, 300, 300}));
    chain.top = chain.top->restore();
    EXPECT_EQ(clipOf(*chain.top), (Box{0, 0, 300, 300}));
}

//------------------------------------------------------------------------
// Measures and text position
//------------------------------------------------------------------------

TEST(GfxStateMeasureTest, WidthsAndFontSizes)
{
    GfxState state(72, 72, &letter, 0, false);
    state.setCTM(3, 0, 0, 4, 0, 0);
    // The image of (w/√2, w/√2) is (3w/√2, 4w/√2), of length 5w/√2.
    EXPECT_DOUBLE_EQ(state.transformWidth(2), 10 / std::sqrt(2.0));

    state.setFont(nullptr, 10);
    state.setTextMat(2, 0, 0.5, 1, 100, 100);
    state.setHorizScaling(0.5);
    // (0, 10) through the text matrix is (5, 10), through the CTM (15, 40).
    EXPECT_DOUBLE_EQ(state.getTransformedFontSize(), std::sqrt(15.0 * 15 + 40 * 40));
    double m11, m12, m21, m22;
    // The text matrix times the CTM has the linear part (6, 0, 1.5, 4), and the font size of 10
    // multiplies it. The horizontal scaling of 0.5 is not included, or the first value would be
    // 30.
    state.getFontTransMat(&m11, &m12, &m21, &m22);
    EXPECT_EQ(m11, 60);
    EXPECT_EQ(m12, 0);
    EXPECT_EQ(m21, 15);
    EXPECT_EQ(m22, 40);
}

TEST(GfxStateMeasureTest, TextPositioning)
{
    GfxState state(72, 72, &letter, 0, false);
    state.setTextMat(2, 1, 0, 3, 10, 20);
    // The line position keeps the plain offsets, while the text position goes through the whole
    // text matrix: x = 5·2 + 6·0 + 10 = 20 and y = 5·1 + 6·3 + 20 = 43.
    state.textMoveTo(5, 6);
    EXPECT_EQ(state.getLineX(), 5);
    EXPECT_EQ(state.getLineY(), 6);
    EXPECT_EQ(state.getCurTextX(), 20);
    EXPECT_EQ(state.getCurTextY(), 43);
    // Only the linear part moves the position.
    state.textShift(1, 1);
    EXPECT_EQ(state.getCurTextX(), 22);
    EXPECT_EQ(state.getCurTextY(), 47);
    // These offsets are added as they are, without the text matrix: 22 - 2 = 20 and 47 + 3 = 50.
    state.textShiftWithUserCoords(-2, 3);
    EXPECT_EQ(state.getCurTextX(), 20);
    EXPECT_EQ(state.getCurTextY(), 50);
    // The text position is not the path's current point.
    EXPECT_EQ(state.getCurX(), 0);
}

TEST(GfxStateMeasureTest, PathBuildingTracksTheCurrentPoint)
{
    GfxState state(72, 72, &letter, 0, false);
    state.moveTo(1, 2);
    EXPECT_EQ(state.getCurX(), 1);
    state.lineTo(3, 4);
    state.curveTo(5, 6, 7, 8, 9, 10);
    EXPECT_EQ(state.getCurX(), 9);
    EXPECT_EQ(state.getCurY(), 10);
    // Closing takes the current point back to the start of the subpath, so a following segment
    // would begin at (1, 2) and not at the end of the curve.
    state.closePath();
    EXPECT_EQ(state.getCurX(), 1);
    EXPECT_EQ(state.getCurY(), 2);
    EXPECT_TRUE(state.getPath()->getSubpath(0)->isClosed());
}

//------------------------------------------------------------------------
// Blend modes
//------------------------------------------------------------------------

template <typename... Items> Object nameArray(Items &&...items)
{
    // The comma fold appends the items from left to right, which matters because the parser picks
    // by position. With no arguments it does nothing and leaves an empty array.
    Object arr(std::make_unique<Array>(nullptr));
    (arr.arrayAdd(std::forward<Items>(items)), ...);
    return arr;
}

Object name(const char *text)
{
    return Object::fromNameString(text);
}

TEST(GfxStateBlendModeTest, EveryNameOfTheTable)
{
    const std::pair<const char *, GfxBlendMode> table[] = {
        {"Normal", gfxBlendNormal},         {"Compatible", gfxBlendNormal},
        {"Multiply", gfxBlendMultiply},     {"Screen", gfxBlendScreen},
        {"Overlay", gfxBlendOverlay},       {"Darken", gfxBlendDarken},
        {"Lighten", gfxBlendLighten},       {"ColorDodge", gfxBlendColorDodge},
        {"ColorBurn", gfxBlendColorBurn},   {"HardLight", gfxBlendHardLight},
        {"SoftLight", gfxBlendSoftLight},   {"Difference", gfxBlendDifference},
        {"Exclusion", gfxBlendExclusion},   {"Hue", gfxBlendHue},
        {"Saturation", gfxBlendSaturation}, {"Color", gfxBlendColor},
        {"Luminosity", gfxBlendLuminosity},
    };
    int value = 0;
    for (const auto &[text, mode] : table) {
        SCOPED_TRACE(text);
        // Starts from a mode other than the expected one in every row but Exclusion's, so a parser
        // that returned true without storing a mode would be noticed.
        GfxBlendMode parsed = gfxBlendExclusion;
        EXPECT_TRUE(GfxState::parseBlendMode(name(text), &parsed));
        EXPECT_EQ(parsed, mode);
        // The enumeration numbers the modes 0 to 15 in table order.
        if (std::string(text) != "Compatible") {
            // Compatible shares Normal's value and is left out, or each later mode would be off by
            // one. The macro evaluates its arguments once, so the counter advances by one per
            // name.
            EXPECT_EQ(static_cast<int>(mode), value++);
        }
    }
}

TEST(GfxStateBlendModeTest, NamesArraysAndOtherTypes)
{
    struct Case
    {
        const char *label;
        Object obj;
        bool ok;
        GfxBlendMode mode; // what the mode holds afterwards; it starts as Hue
    };
    // An array is read up to its first known name. A number before that name fails the parse and
    // leaves the mode alone; one after it is not noticed. An array without a known name succeeds
    // with Normal, whereas a single unknown name fails.
    Case cases[] = {
        {"unknown name", name("Foo"), false, gfxBlendHue},
        {"wrong case", name("multiply"), false, gfxBlendHue},
        {"first known name", nameArray(name("Foo"), name("Multiply"), name("Screen")), true, gfxBlendMultiply},
        {"no known name", nameArray(name("Foo")), true, gfxBlendNormal},
        {"empty array", nameArray(), true, gfxBlendNormal},
        {"number before a name", nameArray(Object(1), name("Multiply")), false, gfxBlendHue},
        {"number after a known name", nameArray(name("Darken"), Object(1)), true, gfxBlendDarken},
        {"number", Object(1), false, gfxBlendHue},
        {"null", Object(objNull), false, gfxBlendHue},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.label);
        GfxBlendMode mode = gfxBlendHue;
        EXPECT_EQ(GfxState::parseBlendMode(c.obj, &mode), c.ok);
        EXPECT_EQ(mode, c.mode);
    }
}

//------------------------------------------------------------------------
// ReusablePathIterator
//------------------------------------------------------------------------

TEST(GfxStateReusablePathIteratorTest, VisitsAndRewritesEveryPoint)
{
    GfxPath path;
    path.moveTo(0, 0);
    path.lineTo(1, 0);
    path.lineTo(1, 1);
    path.moveTo(5, 5);
    path.lineTo(6, 6);

    GfxState::ReusablePathIterator it(&path);
    int visited = 0;
    for (; !it.isEnd(); it.next()) {
        // Writes into the path itself, so the path must outlive the iterator. Numbering the points
        // as they are visited exposes the order: 100 to 102 go to the first subpath, 103 and 104
        // to the second.
        it.setCoord(100 + visited, 200 + visited);
        ++visited;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_EQ(path.getSubpath(0)->getX(2), 102);
    EXPECT_EQ(path.getSubpath(1)->getX(0), 103);
    EXPECT_EQ(path.getSubpath(1)->getY(1), 204);

    // Goes back to the first point of the first subpath, so the same iterator can serve another
    // pass. The coordinates written in the first pass stay.
    it.reset();
    ASSERT_FALSE(it.isEnd());
    it.setCoord(-1, -2);
    EXPECT_EQ(path.getSubpath(0)->getX(0), -1);
    EXPECT_EQ(path.getSubpath(0)->getY(0), -2);
}

TEST(GfxStateReusablePathIteratorTest, PathWithoutSubpathsEndsAtOnce)
{
    GfxPath path;
    path.moveTo(3, 3);
    GfxState::ReusablePathIterator it(&path);
    EXPECT_TRUE(it.isEnd());
    // There is no point to write here. Calling setCoord() and then reset() must leave the iterator
    // at its end.
    it.setCoord(1, 1);
    it.reset();
    EXPECT_TRUE(it.isEnd());
}

} // namespace
