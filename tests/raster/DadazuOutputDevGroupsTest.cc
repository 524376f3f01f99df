// Transparency groups and soft masks of the raster device, driven by the interpreter: groups drawn through
// Gfx::drawForm, soft masks installed by gs. Groups are checked against the same drawing done without them
// wherever the group must not change the result, and against computed pixels elsewhere.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "graphics/Function.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/XRef.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

class DadazuOutputDevGroupsTestAccess
{
public:
    static const DadazuOutTransparencyGroup *innermost(const DadazuOutputDev &dev)
    {
        return dev.transparencyGroupStack.get();
    }
};

namespace {

using testsupport::PdfBuilder;
using Pixel = std::array<unsigned char, 8>;

constexpr int pageW = 40;
constexpr int pageH = 20;

// A page of 40 × 20 points whose resources and objects 5 onward are given, and an interpreter drawing it on
// the device at 72 dpi; `draw` runs after the page's content and before the page ends.
class GroupPage
{
public:
    GroupPage(const std::string &content, const std::string &resources, const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> objects{PdfBuilder::stream("", content)};
        objects.insert(objects.end(), extra.begin(), extra.end());
        doc = testsupport::openPdf(testsupport::buildPagesPdf(
            {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R /Resources " + resources + " >>"}, "",
            objects));
    }

    std::unique_ptr<DadazuBitmap> render(DadazuOutputDev &dev, const std::function<void(Gfx &)> &draw = {})
    {
        dev.startDoc(doc.get());
        Page *page = doc->getCatalog()->getPage(1);
        {
            Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr,
                    nullptr);
            Object contents = page->getContents();
            gfx.display(&contents);
            if (draw) {
                draw(gfx);
            }
        }
        return dev.takeBitmap();
    }

    Object object(int num) { return doc->getXRef()->fetch(num, 0); }

    std::unique_ptr<PDFDoc> doc;
};

// Draws object `num` (a form stream) as a group over the whole page.
void drawGroup(Gfx &gfx, GroupPage &page, int num, bool isolated, bool knockout, GfxColorSpace *cs = nullptr)
{
    Object form = page.object(num);
    gfx.drawForm(&form, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, pageW, pageH}, true, false, cs, isolated, knockout);
}

const unsigned char white[8] = {255, 255, 255};

Pixel pixelAt(const DadazuBitmap &bitmap, int x, int y)
{
    Pixel p = {};
    bitmap.getPixel(x, y, p.data());
    return p;
}

// The largest difference of any channel of any pixel.
int maxDifference(const DadazuBitmap &a, const DadazuBitmap &b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            const Pixel pa = pixelAt(a, x, y), pb = pixelAt(b, x, y);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(pa[c] - pb[c]));
            }
        }
    }
    return worst;
}

const std::string gStates = "<< /ExtGState << /M << /BM /Multiply >> /H << /ca 0.5 >> /N << /BM /Normal /ca 1 >> >> >>";
const std::string backdrop = "0 0 1 rg 0 0 20 20 re f 0 1 0 rg 20 0 20 20 re f ";

// Drawings that a group leaves as they are: the group's result equals the drawing done on the page itself.
TEST(DadazuOutputDevGroups, GroupsThatMustNotChangeTheDrawing)
{
    struct Case
    {
        const char *drawing;
        bool isolated;
        // Set in the outer state when the group is painted, and before the drawing done directly.
        const char *outer;
    };
    const std::vector<Case> cases = {
        // One opaque object: isolated or not, the group is the object.
        {"1 0 0 rg 5 5 30 10 re f", true, ""},
        {"1 0 0 rg 5 5 30 10 re f", false, ""},
        // A non-isolated group blends with the page's backdrop as a direct drawing does.
        {"/M gs 1 1 0 rg 5 5 30 10 re f", false, ""},
        {"/M gs /H gs 1 1 0 rg 5 5 30 10 re f 1 0 1 rg 10 2 10 16 re f", false, ""},
        // The group's opacity applies to it as a whole: for one object that is the object's opacity.
        {"1 0 0 rg 5 5 30 10 re f", true, "/H gs"},
        {"1 0 0 rg 5 5 30 10 re f", false, "/M gs"},
    };
    for (const Case &c : cases) {
        DadazuOutputDev groupDev(dadazuModeRGB8, 1, white), directDev(dadazuModeRGB8, 1, white);
        GroupPage grouped(backdrop + c.outer, gStates, {PdfBuilder::stream("/BBox [0 0 40 20]", c.drawing)});
        const auto withGroup =
            grouped.render(groupDev, [&](Gfx &gfx) { drawGroup(gfx, grouped, 5, c.isolated, false); });
        GroupPage direct(backdrop + c.outer + " " + c.drawing, gStates);
        const auto without = direct.render(directDev);
        EXPECT_LE(maxDifference(*withGroup, *without), 2) << c.drawing << " isolated " << c.isolated << c.outer;
    }
}

TEST(DadazuOutputDevGroups, GroupsThatChangeTheDrawing)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    // Two half-opaque reds: where they overlap the plain group compounds them, the knockout group shows the
    // upper one alone, and the isolated group ignores the blue backdrop when it multiplies.
    GroupPage page(backdrop, gStates,
                   {PdfBuilder::stream("/BBox [0 0 40 20]", "/H gs 1 0 0 rg 2 2 16 16 re f 8 4 8 8 re f"),
                    PdfBuilder::stream("/BBox [0 0 40 20]", "/M gs 1 1 0 rg 2 2 16 16 re f")});
    const auto plain = page.render(dev, [&](Gfx &gfx) { drawGroup(gfx, page, 5, true, false); });
    const auto knockout = page.render(dev, [&](Gfx &gfx) { drawGroup(gfx, page, 5, true, true); });
    const auto isolatedMultiply = page.render(dev, [&](Gfx &gfx) { drawGroup(gfx, page, 6, true, false); });
    const auto nonIsolatedMultiply = page.render(dev, [&](Gfx &gfx) { drawGroup(gfx, page, 6, false, false); });

    // Red at 0.5 over blue is (128, 0, 127); twice, (192, 0, 63).
    EXPECT_EQ(pixelAt(*plain, 4, 10), (Pixel{128, 0, 127}));
    EXPECT_EQ(pixelAt(*plain, 12, 10), (Pixel{192, 0, 63}));
    EXPECT_EQ(pixelAt(*knockout, 4, 10), (Pixel{128, 0, 127}));
    EXPECT_EQ(pixelAt(*knockout, 12, 10), (Pixel{128, 0, 127}));
    // Multiplied with nothing below, yellow stays yellow; with the blue backdrop it turns black.
    EXPECT_EQ(pixelAt(*isolatedMultiply, 10, 10), (Pixel{255, 255, 0}));
    EXPECT_EQ(pixelAt(*nonIsolatedMultiply, 10, 10), (Pixel{0, 0, 0}));
}

TEST(DadazuOutputDevGroups, NestedNonIsolatedGroupsKeepTheBackdrop)
{
    // A group inside a non-isolated group starts from the outer group's corrected backdrop: multiplying inside
    // two levels of non-isolated groups equals multiplying on the page.
    const std::string inner = "/M gs 1 1 0 rg 5 5 30 10 re f";
    DadazuOutputDev groupDev(dadazuModeRGB8, 1, white), directDev(dadazuModeRGB8, 1, white);
    GroupPage twoLevels(backdrop, gStates,
                        {PdfBuilder::stream("", ""), PdfBuilder::stream("/BBox [0 0 40 20]", inner)});
    const auto grouped = twoLevels.render(groupDev, [&](Gfx &gfx) {
        DadazuOutputDev &dev = groupDev;
        GfxState *state = gfx.getState();
        Object inner6 = twoLevels.object(6);
        dev.beginTransparencyGroup(state, std::array<double, 4>{0, 0, pageW, pageH}.data(), nullptr, false, false,
                                   false);
        gfx.drawForm(&inner6, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, pageW, pageH}, true);
        dev.endTransparencyGroup(state);
        dev.paintTransparencyGroup(state, nullptr);
    });
    GroupPage direct(backdrop + inner, gStates);
    const auto without = direct.render(directDev);
    EXPECT_LE(maxDifference(*grouped, *without), 2);
}

TEST(DadazuOutputDevGroups, GroupBoxesInDevicePixels)
{
    struct Case
    {
        std::array<double, 4> bbox;
        int tx, ty, w, h;
    };
    // The page is 40 × 20 with the y axis down: user y 20 is device row 0.
    const std::vector<Case> cases = {
        {{0, 0, 40, 20}, 0, 0, 40, 20},
        {{10.5, 2, 20.2, 12}, 10, 8, 12, 11},
        // Left of the page: at its left edge, one pixel wide.
        {{-50, 0, -10, 20}, 0, 0, 1, 20},
        {{-1e10, -1e10, 1e10, 1e10}, 0, 0, 40, 20},
        {{35, 0, 1e300, 20}, 35, 0, 5, 20},
    };
    for (const Case &c : cases) {
        DadazuOutputDev dev(dadazuModeRGB8, 1, white);
        GroupPage page("", "<< >>");
        page.render(dev, [&](Gfx &gfx) {
            GfxState *state = gfx.getState();
            dev.beginTransparencyGroup(state, c.bbox.data(), nullptr, true, false, false);
            const DadazuOutTransparencyGroup *group = DadazuOutputDevGroupsTestAccess::innermost(dev);
            ASSERT_TRUE(group);
            EXPECT_EQ(group->tx, c.tx) << c.bbox[0];
            EXPECT_EQ(group->ty, c.ty) << c.bbox[0];
            EXPECT_EQ(dev.getBitmapWidth(), c.w) << c.bbox[0];
            EXPECT_EQ(dev.getBitmapHeight(), c.h) << c.bbox[0];
            EXPECT_EQ(state->getCTM()[4], -c.tx) << "drawn in group-bitmap coordinates";
            dev.endTransparencyGroup(state);
            EXPECT_EQ(state->getCTM()[4], 0);
            dev.paintTransparencyGroup(state, c.bbox.data());
        });
    }
}

TEST(DadazuOutputDevGroups, KnockoutOpacity)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    GroupPage page("", "<< >>");
    page.render(dev, [&](Gfx &gfx) {
        GfxState *state = gfx.getState();
        const double box[4] = {0, 0, pageW, pageH};
        dev.beginTransparencyGroup(state, box, nullptr, true, true, false);
        EXPECT_TRUE(DadazuOutputDevGroupsTestAccess::innermost(dev)->knockout);
        dev.beginTransparencyGroup(state, box, nullptr, true, false, false);
        state->setFillOpacity(0.5);
        dev.updateFillOpacity(state);
        state->setStrokeOpacity(0.75);
        dev.updateStrokeOpacity(state);
        EXPECT_EQ(DadazuOutputDevGroupsTestAccess::innermost(dev)->knockoutOpacity, 0.5);
        EXPECT_EQ(DadazuOutputDevGroupsTestAccess::innermost(dev)->next->knockoutOpacity, 1);
        dev.endTransparencyGroup(state);
        state->setFillOpacity(1);
        dev.updateFillOpacity(state);
        dev.paintTransparencyGroup(state, box);
        EXPECT_EQ(DadazuOutputDevGroupsTestAccess::innermost(dev)->knockoutOpacity, 0.5);
        dev.endTransparencyGroup(state);
        dev.paintTransparencyGroup(state, box);
        EXPECT_FALSE(DadazuOutputDevGroupsTestAccess::innermost(dev));
    });
}

TEST(DadazuOutputDevGroups, CheckTransparencyGroup)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    GroupPage page("", "<< >>");
    page.render(dev, [&](Gfx &gfx) {
        GfxState *state = gfx.getState();
        EXPECT_FALSE(dev.checkTransparencyGroup(state, false));
        EXPECT_TRUE(dev.checkTransparencyGroup(state, true));
        state->setBlendMode(gfxBlendScreen);
        EXPECT_TRUE(dev.checkTransparencyGroup(state, false));
        state->setBlendMode(gfxBlendNormal);
        state->setAlphaIsShape(true);
        EXPECT_TRUE(dev.checkTransparencyGroup(state, false));
        state->setAlphaIsShape(false);
        state->setStrokeOpacity(0.9);
        EXPECT_TRUE(dev.checkTransparencyGroup(state, false));
        state->setStrokeOpacity(1);
        // Inside a non-isolated knockout group every form needs a group of its own.
        const double box[4] = {0, 0, pageW, pageH};
        dev.beginTransparencyGroup(state, box, nullptr, false, true, false);
        EXPECT_TRUE(dev.checkTransparencyGroup(state, false));
        dev.endTransparencyGroup(state);
        dev.paintTransparencyGroup(state, box);
        EXPECT_FALSE(dev.checkTransparencyGroup(state, false));
    });
}

//------------------------------------------------------------------------
// Soft masks
//------------------------------------------------------------------------

// The soft mask the page's /S gs installs, as bytes of row `y`, after a fill of the whole page in red.
struct MaskCase
{
    std::string maskDict;
    const char *groupSpace;
    const char *groupContent;
    // Mask bytes at x = 5 and x = 30 of row 10.
    int left, right;
};

TEST(DadazuOutputDevGroups, SoftMaskBytes)
{
    const std::string invert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    const std::vector<MaskCase> cases = {
        // Luminosity over a black backdrop: 0 outside what the group paints, its luminosity inside.
        {"/S /Luminosity", "/DeviceRGB", "1 1 1 rg 0 0 20 20 re f", 255, 0},
        {"/S /Luminosity", "/DeviceRGB", "0 1 0 rg 0 0 20 20 re f", 150, 0},
        {"/S /Luminosity /BC [1 1 1]", "/DeviceRGB", "0 0 0 rg 0 0 20 20 re f", 0, 255},
        {"/S /Luminosity /TR " + invert, "/DeviceRGB", "1 1 1 rg 0 0 20 20 re f", 0, 255},
        {"/S /Luminosity", "/DeviceGray", "0.5 g 0 0 20 20 re f", 128, 0},
        // In CMYK: full black is 0, no ink at all 255; the space's own default backdrop is black.
        {"/S /Luminosity /BC [0 0 0 0]", "/DeviceCMYK", "0 0 0 1 k 0 0 20 20 re f", 0, 255},
        {"/S /Luminosity", "/DeviceCMYK", "0 0 0 0 k 0 0 20 20 re f", 255, 0},
        // Alpha: the group's coverage, whatever its colour.
        {"/S /Alpha", "/DeviceRGB", "/H gs 0 0 0 rg 0 0 20 20 re f", 128, 0},
        {"/S /Alpha /TR " + invert, "/DeviceRGB", "/H gs 0 0 0 rg 0 0 20 20 re f", 127, 255},
    };
    for (const MaskCase &c : cases) {
        DadazuOutputDev dev(dadazuModeXBGR8, 1, white);
        GroupPage page("/S gs", "<< /ExtGState << /S << /SMask << " + c.maskDict + " /G 5 0 R >> >> >> >>",
                       {PdfBuilder::stream(std::string("/BBox [0 0 40 20] /Group << /S /Transparency /I true /CS ") +
                                               c.groupSpace + " >> /Resources " + gStates,
                                           c.groupContent)});
        std::vector<int> bytes;
        page.render(dev, [&](Gfx &) {
            const DadazuBitmap *mask = dev.getDadazu()->getSoftMask();
            ASSERT_TRUE(mask);
            EXPECT_EQ(mask->getMode(), dadazuModeMono8);
            EXPECT_EQ(mask->getWidth(), pageW);
            bytes = {mask->getDataPtr()[10 * mask->getRowSize() + 5], mask->getDataPtr()[10 * mask->getRowSize() + 30]};
        });
        EXPECT_EQ(bytes, (std::vector<int>{c.left, c.right})) << c.maskDict << " " << c.groupContent;
        EXPECT_EQ(dev.getBitmap()->getMode(), dadazuModeXBGR8) << "the device's mode is back after the group";
    }
}

TEST(DadazuOutputDevGroups, AMaskGroupIgnoresThePageBelowIt)
{
    // A non-isolated mask group of white at half opacity: its luminosity over the black backdrop is 128, on
    // blue bars as on green ones and on the empty page.
    for (const std::string &pageContent : {std::string(), backdrop}) {
        DadazuOutputDev dev(dadazuModeRGB8, 1, white);
        GroupPage page(pageContent + " /S gs", "<< /ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                       {PdfBuilder::stream("/BBox [0 0 40 20] /Group << /S /Transparency /CS /DeviceGray >> "
                                           "/Resources " +
                                               gStates,
                                           "/H gs 1 g 0 0 40 20 re f")});
        std::vector<int> bytes;
        page.render(dev, [&](Gfx &) {
            const DadazuBitmap *mask = dev.getDadazu()->getSoftMask();
            ASSERT_TRUE(mask);
            bytes = {mask->getDataPtr()[10 * mask->getRowSize() + 5], mask->getDataPtr()[10 * mask->getRowSize() + 30]};
        });
        EXPECT_EQ(bytes, (std::vector<int>{128, 128})) << pageContent;
    }
}

TEST(DadazuOutputDevGroups, SoftMaskScalesWhatIsPainted)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1, white);
    GroupPage page("/S gs 1 0 0 rg 0 0 40 20 re f /None gs 0 0 1 rg 0 0 40 5 re f",
                   "<< /ExtGState << /None << /SMask /None >> /S << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                   {PdfBuilder::stream("/BBox [0 0 40 20] /Group << /S /Transparency /CS /DeviceGray >>",
                                       "1 g 0 0 10 20 re f 0.5 g 10 0 10 20 re f")});
    const auto bitmap = page.render(dev);
    EXPECT_EQ(pixelAt(*bitmap, 5, 5), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(*bitmap, 15, 5), (Pixel{255, 127, 127}));
    EXPECT_EQ(pixelAt(*bitmap, 30, 5), (Pixel{255, 255, 255}));
    // Below the cleared mask the blue is painted everywhere.
    EXPECT_EQ(pixelAt(*bitmap, 30, 17), (Pixel{0, 0, 255}));
}

TEST(DadazuOutputDevGroups, ASoftMaskGroupIsDrawnInItsBlendingSpacesMode)
{
    for (const auto &spaceMode : std::vector<std::pair<std::string, DadazuColorMode>>{
             {"/DeviceGray", dadazuModeMono8}, {"/DeviceRGB", dadazuModeRGB8}, {"/DeviceCMYK", dadazuModeCMYK8}}) {
        // Named, not bound: the lambda below captures them, which clang 14 refuses for structured bindings.
        const std::string &space = spaceMode.first;
        const DadazuColorMode mode = spaceMode.second;
        DadazuOutputDev dev(dadazuModeXBGR8, 1, white);
        GroupPage page("", "<< >>",
                       {PdfBuilder::stream("/BBox [0 0 40 20] /Group << /S /Transparency /I true /CS " + space + " >>",
                                           "1 g 0 0 40 20 re f")});
        page.render(dev, [&](Gfx &gfx) {
            Object group = page.object(5);
            Object csName(objName, space.substr(1).c_str());
            std::unique_ptr<GfxColorSpace> cs = GfxColorSpace::parse(nullptr, &csName, nullptr, nullptr);
            std::vector<DadazuColorMode> inside;
            const double box[4] = {0, 0, pageW, pageH};
            dev.beginTransparencyGroup(gfx.getState(), box, cs.get(), true, false, true);
            inside.push_back(dev.getBitmap()->getMode());
            dev.endTransparencyGroup(gfx.getState());
            GfxColor black{};
            dev.setSoftMask(gfx.getState(), box, false, nullptr, &black);
            EXPECT_EQ(inside, std::vector<DadazuColorMode>{mode}) << space;
            EXPECT_EQ(dev.getBitmap()->getMode(), dadazuModeXBGR8) << space;
            EXPECT_FALSE(DadazuOutputDevGroupsTestAccess::innermost(dev));
        });
    }
}

} // namespace
