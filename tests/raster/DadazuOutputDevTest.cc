// The raster output device driven as the interpreter drives it: a page state, its updates and paint calls.
// Pages in every colour mode, paper colour and kept alpha, the bitmap's reuse, colours to device bytes, the
// overprint masks, transfer tables, the screen by resolution, and painting, clipping and the non-marking space.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/Function.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuScreen.h"
#include "raster/DadazuState.h"
#include "tests/support/PdfBuilder.h"

namespace {

using testsupport::PdfBuilder;

constexpr GfxColorComp one = gfxColorComp1;

// Components left out of the list stay 0 through the initialiser. Values are not limited here, so
// 1.5 or -1 reaches the device as given, which ColorComponentsAreClamped relies on. The list must
// not be longer than GfxColor's component array, as nothing checks the index.
GfxColor colorOf(std::initializer_list<double> comps)
{
    GfxColor color = {};
    int i = 0;
    for (double c : comps) {
        color.c[i++] = doubleToComp(c);
    }
    return color;
}

// Objects parsed from PDF text, kept alive by their file.
class Objects
{
public:
    // Objects 1, 2, ... of the file are `before`, which the body can refer to.
    std::unique_ptr<GfxColorSpace> space(const std::string &body, const std::vector<std::string> &before = {})
    {
        Object obj = fetch(body, before);
        return GfxColorSpace::parse(nullptr, &obj, nullptr, nullptr);
    }
    std::unique_ptr<Function> function(const std::string &body) { return Function::parse(fetch(body, {})); }

private:
    Object fetch(const std::string &body, const std::vector<std::string> &before)
    {
        // Each call builds a file of its own, so numbering starts again at 1: with one entry in
        // `before`, "1 0 R" in the body means that entry and the body itself comes after it.
        auto pdf = std::make_unique<PdfBuilder>();
        for (const std::string &b : before) {
            pdf->add(b);
        }
        const int num = pdf->add(body);
        Object obj = pdf->fetch(num);
        // The builder is handed to the member only after the fetch, and stays there until the
        // Objects is destroyed. The tests declare their Objects ahead of the device and the page,
        // so it is destroyed after both.
        files.push_back(std::move(pdf));
        return obj;
    }
    std::vector<std::unique_ptr<PdfBuilder>> files;
};

// An exponential function of one input: c0 at 0, c1 at 1.
std::string exponential(const std::string &c0, const std::string &c1)
{
    // With N = 1 the function is the straight line c0 + x · (c1 - c0). There is no Range, so
    // results may leave 0..1: "-0.5" and "1.5" give -0.5 at 0 and 1.5 at 255/255. Several numbers
    // in each string make a function of several outputs.
    return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}

// One page drawn on a device as the interpreter would draw it: the page state, updateAll, then the calls.
class Page
{
public:
    // The state needs the device's y direction for its base matrix, and startPage needs the state
    // for the page's size, so the order is state, startPage, updateAll. The device is only
    // referred to and must outlive the page.
    Page(DadazuOutputDev &devA, double width, double height, double hDPI = 72, double vDPI = 72) : dev(devA)
    {
        const PDFRectangle box(0, 0, width, height);
        state = new GfxState(hDPI, vDPI, &box, 0, dev.usesTopDownYAxis());
        dev.startPage(1, state, nullptr);
        dev.updateAll(state);
    }
    ~Page()
    {
        // A test may stop between save() and restore(); the open saves are unwound first, so that
        // one state is left for the delete. The device's endPage is not called here: a test that
        // needs it calls end() itself.
        while (state->hasSaves()) {
            state = state->restore();
        }
        delete state;
    }
    // The page owns its state through a plain pointer, so a copy would delete it a second time.
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Adds a closed subpath to the state's current path without painting. Several calls before one
    // fill() or clip() therefore act together.
    void rect(double x, double y, double w, double h)
    {
        state->moveTo(x, y);
        state->lineTo(x + w, y);
        state->lineTo(x + w, y + h);
        state->lineTo(x, y + h);
        state->closePath();
    }
    // The state gets both the space and the components before the device hears of either, because
    // the device's update calls receive nothing but the state and have to find the new values
    // there.
    void fillColor(std::unique_ptr<GfxColorSpace> space, std::initializer_list<double> comps)
    {
        const GfxColor color = colorOf(comps);
        state->setFillColorSpace(std::move(space));
        state->setFillColor(&color);
        dev.updateFillColorSpace(state);
        dev.updateFillColor(state);
    }
    void strokeColor(std::unique_ptr<GfxColorSpace> space, std::initializer_list<double> comps)
    {
        const GfxColor color = colorOf(comps);
        state->setStrokeColorSpace(std::move(space));
        state->setStrokeColor(&color);
        dev.updateStrokeColorSpace(state);
        dev.updateStrokeColor(state);
    }
    void rgb(double r, double g, double b) { fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {r, g, b}); }
    void fill()
    {
        dev.fill(state);
        // The path is dropped once painted, as after a PDF painting operator; otherwise the next
        // rect() would add to a shape already drawn.
        state->clearPath();
    }
    void eoFill()
    {
        dev.eoFill(state);
        state->clearPath();
    }
    void stroke()
    {
        dev.stroke(state);
        state->clearPath();
    }
    void clip()
    {
        // Both the state and the device take the clip from the current path, so the path may be
        // cleared only after the two calls.
        state->clip();
        dev.clip(state);
        state->clearPath();
    }
    void lineWidth(double w)
    {
        state->setLineWidth(w);
        dev.updateLineWidth(state);
    }
    void save()
    {
        // save() returns the state to use from now on and the member follows it. A copy of the
        // pointer taken earlier no longer names the current state, which is why drawScene holds a
        // reference to the member.
        state = state->save();
        dev.saveState(state);
    }
    void restore()
    {
        // The state steps back first, so that the device is told with the older state, whose
        // values it should have again.
        state = state->restore();
        dev.restoreState(state);
    }
    void end() { dev.endPage(); }

    DadazuOutputDev &dev;
    // Owned by the page, and replaced on each save() and restore(). The destructor deletes
    // whichever state is left at the bottom.
    GfxState *state;
};

constexpr DadazuColorMode allModes[] = {dadazuModeMono1, dadazuModeMono8, dadazuModeRGB8,    dadazuModeBGR8,
                                        dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeDeviceN8};

// The mode's value is the index, so the names have to stay in the order of the enumerators. There
// is no bounds check. The table of bytes per pixel in renderScene depends on the same order.
const char *modeName(DadazuColorMode mode)
{
    static const char *const names[] = {"Mono1", "Mono8", "RGB8", "BGR8", "XBGR8", "CMYK8", "DeviceN8"};
    return names[mode];
}

// The canonical pixel of a colour in a mode, through the colour space's own conversion.
std::array<unsigned char, 8> expectedPixel(DadazuColorMode mode, const GfxColorSpace &space, const GfxColor &color)
{
    std::array<unsigned char, 8> p = {};
    // Limits the component before the conversion, so that the expected byte is also right for a
    // colour outside 0..1.
    auto byte = [](GfxColorComp v) { return compToByte(clampComp(v)); };
    switch (mode) {
    case dadazuModeMono1:
    case dadazuModeMono8: {
        GfxGray gray;
        space.getGray(&color, &gray);
        p[0] = byte(gray);
        // The device itself compares gray with a screen in Mono1 (see MonoHalftones), so a mid
        // gray gives both black and white pixels. This plain cut at 128 stands for the value
        // expected at the one pixel that a test looks at.
        if (mode == dadazuModeMono1) {
            p[0] = p[0] >= 128 ? 255 : 0;
        }
        break;
    }
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        GfxRGB rgb;
        space.getRGB(&color, &rgb);
        // Canonical order puts red first in all three modes. The fourth byte is the filler of
        // XBGR8, which reads back as 255; for the three-byte modes it stays 0, as in the array
        // that pixelAt clears.
        p = {byte(rgb.r), byte(rgb.g), byte(rgb.b), static_cast<unsigned char>(mode == dadazuModeXBGR8 ? 255 : 0)};
        break;
    }
    case dadazuModeCMYK8:
    case dadazuModeDeviceN8: {
        GfxCMYK cmyk;
        space.getCMYK(&color, &cmyk);
        // Only the four process inks are filled in; the remaining bytes stay 0, which in DeviceN8
        // is right only for colours that use no spot channel.
        p = {byte(cmyk.c), byte(cmyk.m), byte(cmyk.y), byte(cmyk.k)};
        break;
    }
    }
    return p;
}

std::array<unsigned char, 8> pixelAt(const DadazuBitmap &bitmap, int x, int y)
{
    // Cleared first, because a mode writes only its own bytes. The tests can then compare all
    // eight, whatever the mode.
    std::array<unsigned char, 8> p = {};
    bitmap.getPixel(x, y, p.data());
    return p;
}

// White paper in the mode's canonical order, as a colour and as the pixel it gives.
std::array<unsigned char, 8> whitePaper(DadazuColorMode mode)
{
    switch (mode) {
    case dadazuModeMono1:
    case dadazuModeMono8:
        return {255};
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        return {255, 255, 255};
    case dadazuModeXBGR8:
        return {255, 255, 255, 255};
    default:
        // In the subtractive modes 0 means no ink, so white paper is all zeros here, while the
        // additive modes above need 255.
        return {};
    }
}

//------------------------------------------------------------------------

TEST(DadazuOutputDevTest, CapabilitiesAndStartingBitmap)
{
    DadazuOutputDev dev(dadazuModeRGB8, 4, nullptr, false);
    EXPECT_FALSE(dev.usesTopDownYAxis());
    EXPECT_TRUE(dev.prefersDrawChar());
    EXPECT_TRUE(dev.handlesTilingPatternFill());
    EXPECT_TRUE(dev.interpretsType3Glyphs());
    for (int type = 1; type <= 7; ++type) {
        // The device takes types 1 to 5: function-based, axial, radial and the two kinds of
        // Gouraud triangle mesh. The patch meshes, 6 and 7, are left to the interpreter.
        EXPECT_EQ(dev.handlesShadedFill(type), type <= 5) << type;
    }
    ASSERT_NE(dev.getBitmap(), nullptr);
    EXPECT_EQ(dev.getBitmapWidth(), 1);
    EXPECT_EQ(dev.getBitmapHeight(), 1);
    // One RGB8 pixel is 3 bytes, padded to 4 by the row padding given to the constructor. The size
    // is negative because this device was made with its rows bottom-up.
    EXPECT_EQ(dev.getBitmap()->getRowSize(), -4);
    EXPECT_EQ(dev.getBitmap()->getAlpha(0, 0), 0);
    EXPECT_TRUE(dev.getVectorAntialias());
}

TEST(DadazuOutputDevTest, PageSizeAndBitmapReuse)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1);
    // Kept beyond the first page's scope, to compare the bitmap's address with that of the second
    // page.
    DadazuBitmap *first;
    {
        Page page(dev, 100, 50, 150, 150);
        EXPECT_EQ(dev.getBitmapWidth(), 208); // 100 × 150 / 72 = 208.3
        EXPECT_EQ(dev.getBitmapHeight(), 104);
        first = dev.getBitmap();
        page.end();
    }
    {
        Page page(dev, 100, 50, 150, 150);
        EXPECT_EQ(dev.getBitmap(), first) << "a page of the same size keeps the bitmap";
        page.end();
    }
    {
        // 0.2 points at 72 dpi is a fifth of a pixel. The size must not fall to 0, so each side
        // becomes 1.
        Page page(dev, 0.2, 0.2);
        EXPECT_EQ(dev.getBitmapWidth(), 1);
        EXPECT_EQ(dev.getBitmapHeight(), 1);
        page.end();
    }
    // A page whose bitmap cannot be had still gets a target to draw into.
    Page page(dev, 1e6, 1e6);
    // At 72 dpi the page would have 10^12 pixels, some 3 terabytes in RGB8. The device falls back
    // to a 1 × 1 bitmap instead, and the fill below must still paint that one pixel red.
    EXPECT_EQ(dev.getBitmapWidth(), 1);
    page.rect(0, 0, 1e6, 1e6);
    page.rgb(1, 0, 0);
    page.fill();
    page.end();
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 0, 0)[0], 255);
}

// A filled rectangle and its paper around it, in every mode, with a paper colour and with the alpha kept.
TEST(DadazuOutputDevTest, FillInEveryModeWithPaperAndKeptAlpha)
{
    Objects objects;
    for (DadazuColorMode mode : allModes) {
        for (bool withPaper : {true, false}) {
            SCOPED_TRACE(std::string(modeName(mode)) + (withPaper ? " on paper" : " keeping alpha"));
            const auto paper = whitePaper(mode);
            DadazuOutputDev dev(mode, 1, withPaper ? paper.data() : nullptr);
            dev.startDoc(nullptr);
            Page page(dev, 40, 30);
            page.rect(10, 10, 20, 10);
            auto space = objects.space("/DeviceRGB");
            const GfxColor color = colorOf({0.8, 0.2, 0.4});
            // Worked out before the next call moves the space into the state, after which this
            // pointer is empty.
            const auto expected = expectedPixel(mode, *space, color);
            page.fillColor(std::move(space), {0.8, 0.2, 0.4});
            page.fill();
            page.end();

            const DadazuBitmap &bitmap = *dev.getBitmap();
            ASSERT_EQ(bitmap.getWidth(), 40);
            ASSERT_EQ(bitmap.getHeight(), 30);
            // Mono1 has no alpha plane, so its untouched background can be judged only by the
            // pixel: 255 on paper and 0 without.
            if (mode != dadazuModeMono1) {
                EXPECT_EQ(pixelAt(bitmap, 20, 15), expected);
                EXPECT_EQ(bitmap.getAlpha(20, 15), 255);
                // Pixel (2, 2) lies outside the rectangle. With a paper colour the finished page
                // is opaque there; with a null one its alpha stays 0.
                EXPECT_EQ(bitmap.getAlpha(2, 2), withPaper ? 255 : 0);
                if (withPaper) {
                    EXPECT_EQ(pixelAt(bitmap, 2, 2), paper);
                }
            } else {
                EXPECT_EQ(bitmap.getAlphaPtr(), nullptr);
                EXPECT_EQ(pixelAt(bitmap, 20, 15), expected);
                EXPECT_EQ(pixelAt(bitmap, 2, 2)[0], withPaper ? 255 : 0);
            }
        }
    }
}

// CMYK8 paper of all zeros is white paper: transparent areas are composited onto it and become opaque.
TEST(DadazuOutputDevTest, ZeroCMYKPaperIsComposited)
{
    const unsigned char paper[8] = {};
    DadazuOutputDev dev(dadazuModeCMYK8, 1, paper);
    Page page(dev, 10, 10);
    page.fillColor(std::make_unique<GfxDeviceCMYKColorSpace>(), {0, 0, 0, 1});
    // Black at half opacity over paper without ink should leave about 0.5 · 255 = 127.5 in the
    // black channel. The fill covers x from 0 to 5, so pixel 2 shows the mixture and pixel 8 the
    // bare paper.
    page.state->setFillOpacity(0.5);
    dev.updateFillOpacity(page.state);
    page.rect(0, 0, 5, 10);
    page.fill();
    page.end();
    EXPECT_EQ(dev.getBitmap()->getAlpha(8, 5), 255);
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 8, 5)[3], 0);
    EXPECT_EQ(dev.getBitmap()->getAlpha(2, 5), 255);
    EXPECT_NEAR(pixelAt(*dev.getBitmap(), 2, 5)[3], 128, 1);
}

// The paper colour is canonical in every mode: R, G, B also for BGR8 and XBGR8.
TEST(DadazuOutputDevTest, PaperColorIsCanonicalInEveryMode)
{
    // Eight different bytes, so that a swapped or shifted channel shows. A mode uses only as many
    // as it has: the 40 appears in CMYK8, but not in XBGR8, whose filler byte is 255 all the same.
    const unsigned char paper[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
        DadazuOutputDev dev(mode, 1, paper);
        Page page(dev, 4, 4);
        page.end();
        const unsigned char x = mode == dadazuModeXBGR8 ? 255 : 0;
        EXPECT_EQ(pixelAt(*dev.getBitmap(), 1, 1), (std::array<unsigned char, 8>{10, 20, 30, x})) << modeName(mode);
    }
    DadazuOutputDev cmyk(dadazuModeCMYK8, 1);
    // Setting the colour later changes what the page is cleared to, but does not turn on
    // compositing: the pixel reads 10, 20, 30, 40 while its alpha stays 0.
    cmyk.setPaperColor(paper);
    Page page(cmyk, 4, 4);
    page.end();
    EXPECT_EQ(pixelAt(*cmyk.getBitmap(), 1, 1), (std::array<unsigned char, 8>{10, 20, 30, 40}));
    EXPECT_EQ(cmyk.getBitmap()->getAlpha(1, 1), 0) << "made without paper, the device keeps the alpha";
}

// Operands may leave colours outside 0..1; every component is clamped before it becomes a byte.
TEST(DadazuOutputDevTest, ColorComponentsAreClamped)
{
    struct Case
    {
        DadazuColorMode mode;
        const char *space;
        std::initializer_list<double> comps;
        std::array<unsigned char, 8> pixel;
    };
    // Out-of-range values stop at the nearer end: 1.5 gives 255 and -0.5 gives 0. Those inside are
    // rounded: 0.5 · 255 = 127.5 becomes 128, and 0.25 · 255 = 63.75 becomes 64.
    const Case cases[] = {
        {dadazuModeMono8, "/DeviceGray", {1.5}, {255}},
        {dadazuModeMono8, "/DeviceGray", {-0.5}, {0}},
        {dadazuModeRGB8, "/DeviceRGB", {1.5, -0.5, 0.5}, {255, 0, 128}},
        {dadazuModeXBGR8, "/DeviceRGB", {2, 0.25, -3}, {255, 64, 0, 255}},
        {dadazuModeCMYK8, "/DeviceCMYK", {1.5, -1, 0.5, 3}, {255, 0, 128, 255}},
    };
    Objects objects;
    for (const Case &c : cases) {
        DadazuOutputDev dev(c.mode, 1);
        Page page(dev, 4, 4);
        page.fillColor(objects.space(c.space), c.comps);
        page.rect(0, 0, 4, 4);
        page.fill();
        page.end();
        EXPECT_EQ(pixelAt(*dev.getBitmap(), 1, 1), c.pixel) << modeName(c.mode) << " " << c.space;
    }

    DadazuOutputDev dev(dadazuModeDeviceN8, 1);
    const GfxColor over = colorOf({1.5, -1, 0.5, 2, 1.25, 0.5, -2, 0});
    // This overload takes components that are already the device's own, one for each of the eight
    // channels, so the clamping is seen here without any colour space in between.
    auto solid = dev.getColor(over);
    std::array<unsigned char, 8> bytes = {};
    solid->getColor(0, 0, bytes.data());
    EXPECT_EQ(bytes, (std::array<unsigned char, 8>{255, 0, 128, 255, 255, 128, 0, 0}));
    // The multiplication has to come first: 3 / 2 by itself is an integer division and would give
    // 1, leaving the red component inside the range.
    GfxRGB rgb = {one * 3 / 2, -one, one / 2};
    DadazuOutputDev xbgr(dadazuModeXBGR8, 1);
    xbgr.getColor(rgb)->getColor(0, 0, bytes.data());
    // Only four bytes belong to an XBGR8 pixel. The other four still hold the DeviceN8 result from
    // above, so the whole array is not compared.
    EXPECT_EQ((std::array<unsigned char, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
              (std::array<unsigned char, 4>{255, 0, 128, 255}));
}

// A Separation space in DeviceN8 gets a spot channel of the page bitmap; its ink lands in that channel.
TEST(DadazuOutputDevTest, SpotColorsMapOntoDeviceNChannels)
{
    Objects objects;
    DadazuOutputDev dev(dadazuModeDeviceN8, 1);
    Page page(dev, 8, 8);
    page.fillColor(objects.space("[/Separation /Gold /DeviceCMYK " + exponential("0 0 0 0", "0 0.2 1 0") + "]"), {1});
    page.rect(0, 0, 8, 8);
    page.fill();
    page.end();
    ASSERT_EQ(dev.getBitmap()->getSeparationList().size(), 1u);
    const auto pixel = pixelAt(*dev.getBitmap(), 3, 3);
    // Channels 0 to 3 are the process inks, so the first spot colour is at index 4. Full tint
    // gives 255 there, and the alternate colour (0, 0.2, 1, 0) must not show in the process
    // channels as well.
    EXPECT_EQ(pixel[4], 255);
    EXPECT_EQ(pixel[0] | pixel[1] | pixel[2] | pixel[3], 0);
}

// Colorant None marks nothing, neither filled nor stroked.
TEST(DadazuOutputDevTest, NonMarkingSpacePaintsNothing)
{
    Objects objects;
    DadazuOutputDev dev(dadazuModeRGB8, 1);
    Page page(dev, 20, 20);
    // The tint transform turns tint 1 into gray 0, so a device that painted the alternate colour
    // would leave black pixels instead of an untouched page.
    page.fillColor(objects.space("[/Separation /None /DeviceGray " + exponential("1", "0") + "]"), {1});
    page.strokeColor(objects.space("[/Separation /None /DeviceGray " + exponential("1", "0") + "]"), {1});
    page.lineWidth(4);
    page.rect(2, 2, 16, 16);
    page.fill();
    page.rect(2, 2, 16, 16);
    page.stroke();
    page.end();
    const DadazuBitmap &bitmap = *dev.getBitmap();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(bitmap.getAlpha(x, y), 0) << x << "," << y;
        }
    }
}

// Overprint masks by space, overprint flag, preview, mode, colour and gray-indexed flag.
TEST(DadazuOutputDevTest, OverprintMasks)
{
    // In the masks bit 0 is cyan, bit 1 magenta, bit 2 yellow and bit 3 black: 0x2 is magenta
    // alone, 0x9 cyan with black, 0xf the four process inks. With all 32 bits set, no channel is
    // held back.
    struct Case
    {
        std::string space;
        std::vector<std::string> before;
        bool overprint;
        bool preview;
        int mode;
        std::vector<double> color; // empty: no single colour
        bool grayIndexed;
        unsigned int mask;
        bool additive;
    };
    const std::string gold = " /DeviceCMYK " + exponential("0 0 0 0", "0 0.2 1 0");
    const std::string goldSep = "[/Separation /Gold" + gold + "]";
    // Gives (0, 0, 0, 0) for whatever tints it gets. The masks of the DeviceN cases therefore
    // cannot come from the converted colour, only from the colorants' names and the flags.
    const std::string tintTransform =
        PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop 0 0 0 0 }");
    // In mode 1 the ink amounts of DeviceCMYK count: (0.1, 0, 0, 1) has cyan and black, 1 + 8 =
    // 0x9. In mode 0, or without a colour, all four inks stay in. Without either overprint or
    // preview nothing is masked. The additive flag is set for spot colorants alone and not once a
    // process ink such as Cyan is among them.
    const Case cases[] = {
        {"/DeviceCMYK", {}, true, false, 1, {0, 0.5, 0, 0}, false, 0xffffffff, false},
        {"/DeviceCMYK", {}, false, true, 1, {0, 0.5, 0, 0}, false, 0xffffffff, false},
        {"/DeviceCMYK", {}, true, true, 0, {0, 0.5, 0, 0}, false, 0xf, false},
        {"/DeviceCMYK", {}, true, true, 1, {0, 0.5, 0, 0}, false, 0x2, false},
        {"/DeviceCMYK", {}, true, true, 1, {0.1, 0, 0, 1}, false, 0x9, false},
        {"/DeviceCMYK", {}, true, true, 1, {}, false, 0xf, false},
        {"/DeviceGray", {}, true, true, 1, {0.5}, false, 0xf, false},
        {"/DeviceGray", {}, true, true, 0, {0.5}, true, 0x8, false},
        {goldSep, {}, true, true, 0, {1}, false, 0xf, true},
        {goldSep, {}, true, false, 0, {1}, false, 0xffffffff, false},
        {goldSep, {}, true, true, 0, {1}, true, 0x8, false},
        {"[/Separation /Magenta" + gold + "]", {}, true, true, 0, {1}, false, 0x2, false},
        {"[/Separation /All" + gold + "]", {}, true, true, 0, {1}, false, 0xffffffff, false},
        {"[/Separation /None" + gold + "]", {}, true, true, 0, {1}, false, 0xf, false},
        {"[/DeviceN [/Gold /Silver] /DeviceCMYK 1 0 R]", {tintTransform}, true, true, 0, {1, 1}, false, 0xf, true},
        {"[/DeviceN [/Gold /Silver] /DeviceCMYK 1 0 R]", {tintTransform}, true, true, 0, {1, 1}, true, 0xf, true},
        {"[/DeviceN [/Cyan /Gold] /DeviceCMYK 1 0 R]", {tintTransform}, true, true, 0, {1, 1}, false, 0xf, false},
        // The index is looked up first: entry 1 is (0, 0.5, 0, 0), entry 0 is white.
        {"[/Indexed /DeviceCMYK 1 <0000000000800000>]", {}, true, true, 1, {1}, false, 0x2, false},
        {"[/Indexed /DeviceCMYK 1 <0000000000800000>]", {}, true, true, 1, {0}, false, 0x0, false},
    };
    Objects objects;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.space + " overprint " + std::to_string(c.overprint) + " preview " + std::to_string(c.preview) +
                     " mode " + std::to_string(c.mode));
        DadazuOutputDev dev(dadazuModeCMYK8, 1, nullptr, true, dadazuThinLineDefault, c.preview);
        auto space = objects.space(c.space, c.before);
        ASSERT_NE(space, nullptr);
        GfxColor color = {};
        for (size_t i = 0; i < c.color.size(); ++i) {
            color.c[i] = doubleToComp(c.color[i]);
        }
        // An empty colour list becomes a null pointer, the case in which the mask can depend on
        // the space but not on single components.
        dev.setOverprintMask(space.get(), c.overprint, c.mode, c.color.empty() ? nullptr : &color, c.grayIndexed);
        EXPECT_EQ(dev.getDadazu()->getState()->overprintMask, c.mask);
        EXPECT_EQ(dev.getDadazu()->getState()->overprintAdditive, c.additive);
    }
}

// With overprint preview, a fill in overprint mode 1 leaves the inks it does not use as they were.
TEST(DadazuOutputDevTest, OverprintPreviewKeepsUnusedInks)
{
    DadazuOutputDev dev(dadazuModeCMYK8, 1, nullptr, true, dadazuThinLineDefault, true);
    Page page(dev, 10, 10);
    page.fillColor(std::make_unique<GfxDeviceCMYKColorSpace>(), {1, 0, 0, 0});
    page.rect(0, 0, 10, 10);
    page.fill();
    // Overprint and its mode are set after the cyan ground, which is painted normally, and before
    // the second colour. That colour has magenta only, so the mask is 0x2 and cyan keeps its 255,
    // while magenta becomes 0.5 · 255, rounded to 128.
    page.state->setFillOverprint(true);
    page.state->setOverprintMode(1);
    dev.updateFillOverprint(page.state);
    dev.updateOverprintMode(page.state);
    page.fillColor(std::make_unique<GfxDeviceCMYKColorSpace>(), {0, 0.5, 0, 0});
    page.rect(0, 0, 5, 10);
    page.fill();
    page.end();
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 2, 5), (std::array<unsigned char, 8>{255, 128, 0, 0}));
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 7, 5), (std::array<unsigned char, 8>{255, 0, 0, 0}));
}

// Transfer tables from the state's functions: one for all four tables, four for red, green, blue and gray in
// that order, anything else as one; results outside 0..1 are clamped.
TEST(DadazuOutputDevTest, TransferTables)
{
    auto table = [](auto f) {
        std::array<unsigned char, 256> t;
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<unsigned char>(f(i));
        }
        return t;
    };
    const auto identity = table([](int i) { return i; });
    const auto inverse = table([](int i) { return 255 - i; });
    const auto half = table([](int) { return 128; });
    // The line runs from -0.5 to 1.5, so roughly the lowest and the highest quarter of the inputs
    // are cut off at 0 and 255.
    const auto clamped = table([](int i) {
        const double v = -0.5 + 2.0 * i / 255;
        return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(v * 255 + 0.5);
    });
    const std::string id = exponential("0", "1"), inv = exponential("1", "0"), halfF = exponential("0.5", "0.5");
    const std::string wide = exponential("-0.5", "1.5");
    struct Case
    {
        std::vector<std::string> funcs;
        std::array<std::array<unsigned char, 256>, 4> rgbGray;
    };
    // Three functions count as one, so the first, the inverse, fills all four tables. A first
    // function with two outputs cannot serve as a transfer, and the tables stay at identity.
    const Case cases[] = {
        {{}, {identity, identity, identity, identity}},
        {{inv}, {inverse, inverse, inverse, inverse}},
        {{id, inv, halfF, wide}, {identity, inverse, half, clamped}},
        {{inv, id, halfF}, {inverse, inverse, inverse, inverse}},
        {{exponential("0 0", "1 1"), inv, inv, inv}, {identity, identity, identity, identity}},
        {{wide}, {clamped, clamped, clamped, clamped}},
        {{exponential("-9", "9")},
         {table([](int i) {
              // A steep line shows the clamping: input 127 gives v = -0.04 and so 0, 128 gives 9,
              // 141 gives 243, and 142 already exceeds 1 and gives 255.
              const double v = -9 + 18.0 * i / 255;
              return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(v * 255 + 0.5);
          }),
          {},
          {},
          {}}},
    };
    Objects objects;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.funcs.empty() ? "none" : c.funcs[0] + " and " + std::to_string(c.funcs.size() - 1) + " more");
        DadazuOutputDev dev(dadazuModeRGB8, 1);
        Page page(dev, 4, 4);
        std::vector<std::unique_ptr<Function>> funcs;
        for (const std::string &f : c.funcs) {
            funcs.push_back(objects.function(f));
            ASSERT_NE(funcs.back(), nullptr);
        }
        // The functions move into the state and the local vector must not be used afterwards; the
        // checks below work from c.rgbGray.
        page.state->setTransfer(std::move(funcs));
        dev.updateTransfer(page.state);
        const DadazuState &state = *dev.getDadazu()->getState();
        // Turns the case's order of red, green, blue and gray into the raster state's own table
        // indices. It has to match the order of the entries in rgbGray.
        const int tables[] = {dadazuTransferR, dadazuTransferG, dadazuTransferB, dadazuTransferGray};
        for (int t = 0; t < 4; ++t) {
            // An empty entry reads as a table of zeros and means that nothing is claimed about
            // that table. The first table is compared in every case.
            if (c.rgbGray[t] == std::array<unsigned char, 256>{} && t > 0) {
                continue;
            }
            EXPECT_EQ(std::memcmp(state.transfer[tables[t]], c.rgbGray[t].data(), 256), 0) << "table " << t;
        }
    }
}

// The transfer reaches the pixels: an inverting function turns a dark gray light.
TEST(DadazuOutputDevTest, TransferAppliesToPaint)
{
    Objects objects;
    DadazuOutputDev dev(dadazuModeMono8, 1);
    Page page(dev, 4, 4);
    std::vector<std::unique_ptr<Function>> funcs;
    funcs.push_back(objects.function(exponential("1", "0")));
    page.state->setTransfer(std::move(funcs));
    dev.updateTransfer(page.state);
    page.fillColor(std::make_unique<GfxDeviceGrayColorSpace>(), {0.2});
    page.rect(0, 0, 4, 4);
    page.fill();
    page.end();
    // Gray 0.2 is byte 51, which the inverting table turns into 255 - 51 = 204.
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 1, 1)[0], 255 - 51);
}

// Stochastic clustered dots when both resolutions exceed 299.9 dpi, else a 4 × 4 dispersed screen.
TEST(DadazuOutputDevTest, ScreenByResolution)
{
    struct Case
    {
        double hDPI, vDPI;
        int size;
    };
    // The limit itself is not enough: 299.9 by 600 still gets the small screen. One low resolution
    // is sufficient for it too, whichever axis it belongs to.
    const Case cases[] = {{72, 72, 4}, {300, 300, 64}, {300, 150, 4}, {150, 300, 4}, {299.9, 600, 4}, {600, 600, 64}};
    for (const Case &c : cases) {
        DadazuOutputDev dev(dadazuModeMono1, 1);
        Page page(dev, 10, 10, c.hDPI, c.vDPI);
        EXPECT_EQ(dev.getDadazu()->getScreen()->getSize(), c.size) << c.hDPI << " x " << c.vDPI;
        page.end();
    }
    DadazuOutputDev dev(dadazuModeMono1, 1);
    // Without a state, startPage has no page size or resolution to go by. The resolution set here
    // decides the screen, and the bitmap is the minimal 1 × 1.
    dev.setupScreenParams(300, 300);
    dev.startPage(1, nullptr, nullptr);
    EXPECT_EQ(dev.getDadazu()->getScreen()->getSize(), 64);
    EXPECT_EQ(dev.getBitmapWidth(), 1);
}

// Mono1 thresholds gray against the screen: half gray sets about half the pixels, black none, white all.
TEST(DadazuOutputDevTest, MonoHalftones)
{
    DadazuOutputDev dev(dadazuModeMono1, 1, whitePaper(dadazuModeMono1).data());
    Page page(dev, 64, 32);
    page.fillColor(std::make_unique<GfxDeviceGrayColorSpace>(), {0.5});
    page.rect(0, 0, 32, 32);
    page.fill();
    page.fillColor(std::make_unique<GfxDeviceGrayColorSpace>(), {0});
    page.rect(32, 0, 16, 32);
    page.fill();
    page.end();
    int set[3] = {};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Sorts the set pixels by column: 0 to 31 is the half-gray fill, 32 to 47 the black
            // one, and 48 to 63 paper that nothing painted.
            set[x < 32 ? 0 : x < 48 ? 1 : 2] += pixelAt(*dev.getBitmap(), x, y)[0] != 0;
        }
    }
    // The count can be exact because the 4 × 4 screen used at 72 dpi divides the 32 × 32 area into
    // 64 whole tiles, each with 8 of its 16 pixels set: 512.
    EXPECT_EQ(set[0], 32 * 32 / 2);
    EXPECT_EQ(set[1], 0);
    EXPECT_EQ(set[2], 16 * 32);
}

// A page of most of what the device paints: curves, both fill rules, a clip, a dashed stroke with round caps
// and joins, a hairline, opacity and a transformed user space.
void drawScene(Page &page)
{
    DadazuOutputDev &dev = page.dev;
    // A reference to the page's pointer, not a copy: save() and restore() below change it, and the
    // calls after them must reach the current state.
    GfxState *&state = page.state;
    page.rgb(0.9, 0.6, 0.1);
    state->moveTo(60, 20);
    state->curveTo(90, 20, 100, 60, 60, 75);
    state->curveTo(20, 60, 30, 20, 60, 20);
    state->closePath();
    page.fill();

    page.rgb(0.1, 0.3, 0.8);
    state->setFillOpacity(0.6);
    dev.updateFillOpacity(state);
    // The five lines cross each other, so the even-odd rule leaves holes where the nonzero rule
    // would fill. The fill opacity of 0.6 lets the first shape show through.
    state->moveTo(10, 10);
    state->lineTo(50, 70);
    state->lineTo(90, 10);
    state->lineTo(5, 50);
    state->lineTo(95, 50);
    state->closePath();
    page.eoFill();

    page.save();
    // Clipped before the matrix changes, so the clip keeps edges parallel to the page while the
    // stroke inside it is skewed.
    page.rect(15, 15, 60, 30);
    page.clip();
    state->concatCTM(1, 0.3, -0.2, 1, 5, 0);
    dev.updateCTM(state, 1, 0.3, -0.2, 1, 5, 0);
    page.strokeColor(std::make_unique<GfxDeviceRGBColorSpace>(), {0.2, 0.7, 0.3});
    page.lineWidth(3.5);
    state->setLineCap(1);
    state->setLineJoin(1);
    state->setLineDash({7, 3, 1, 3}, 2);
    dev.updateLineCap(state);
    dev.updateLineJoin(state);
    dev.updateLineDash(state);
    state->moveTo(10, 10);
    state->lineTo(80, 40);
    state->lineTo(20, 60);
    page.stroke();
    // Takes back the clip, the skewed matrix, the dashes and the round caps, so the hairline below
    // is a solid line across the page.
    page.restore();

    page.strokeColor(std::make_unique<GfxDeviceGrayColorSpace>(), {0});
    page.lineWidth(0);
    state->moveTo(3, 77);
    state->lineTo(97, 62);
    page.stroke();
}

std::vector<unsigned char> renderScene(DadazuOutputDev &dev, double dpi = 72)
{
    Page page(dev, 100, 80, dpi, dpi);
    drawScene(page);
    page.end();
    const DadazuBitmap &bitmap = *dev.getBitmap();
    // The rows without their padding, which nothing writes.
    static const int bytesPerPixel[] = {0, 1, 3, 3, 4, 4, 8};
    const int w = bitmap.getWidth();
    // Mono1 packs eight pixels into a byte, rounded up. At 150 dpi the scene is 208 pixels wide,
    // which makes 26 bytes; a row padding of 4 stores them in 28, and the last two must stay out
    // of the comparison.
    const size_t rowBytes = bitmap.getMode() == dadazuModeMono1 ? (w + 7) / 8 : w * bytesPerPixel[bitmap.getMode()];
    std::vector<unsigned char> bytes;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        // The row size is signed, negative for a bottom-up bitmap, so the offset is computed as
        // ptrdiff_t.
        const unsigned char *row = bitmap.getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap.getRowSize();
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    // The alpha plane follows the colour rows in the result, and RGBModesAgreeAfterReordering
    // finds it by that position. It has no row padding, so it is copied in one piece; Mono1 has
    // none.
    if (bitmap.getAlphaPtr()) {
        bytes.insert(bytes.end(), bitmap.getAlphaPtr(),
                     bitmap.getAlphaPtr() + static_cast<size_t>(bitmap.getWidth()) * bitmap.getHeight());
    }
    return bytes;
}

// Drawing the same page again, on the same device or a new one, gives the same bytes.
TEST(DadazuOutputDevTest, RepeatedRendersAreIdentical)
{
    for (DadazuColorMode mode : allModes) {
        for (bool withPaper : {true, false}) {
            SCOPED_TRACE(std::string(modeName(mode)) + (withPaper ? " on paper" : " keeping alpha"));
            const auto paper = whitePaper(mode);
            DadazuOutputDev dev(mode, 4, withPaper ? paper.data() : nullptr);
            const auto first = renderScene(dev, 150);
            // The second run gets the same bitmap again, as the size is unchanged, so pixels or
            // state left over from the first run would show as a difference.
            EXPECT_EQ(renderScene(dev, 150), first);
            DadazuOutputDev other(mode, 4, withPaper ? paper.data() : nullptr);
            EXPECT_EQ(renderScene(other, 150), first);
        }
    }
}

// RGB8, BGR8 and XBGR8 draw the same pixels, only laid out in another order.
TEST(DadazuOutputDevTest, RGBModesAgreeAfterReordering)
{
    for (bool withPaper : {true, false}) {
        const unsigned char paper[8] = {250, 240, 200};
        DadazuOutputDev rgb(dadazuModeRGB8, 1, withPaper ? paper : nullptr);
        DadazuOutputDev bgr(dadazuModeBGR8, 1, withPaper ? paper : nullptr);
        DadazuOutputDev xbgr(dadazuModeXBGR8, 1, withPaper ? paper : nullptr);
        const auto a = renderScene(rgb);
        const auto b = renderScene(bgr);
        const auto x = renderScene(xbgr);
        const size_t pixels = 100 * 80;
        // Three colour bytes and one alpha byte for each pixel; XBGR8 has four and one. The sizes
        // are exact because the row padding is 1.
        ASSERT_EQ(a.size(), pixels * 4);
        ASSERT_EQ(x.size(), pixels * 5);
        int painted = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const std::array<unsigned char, 3> p = {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
            // These are bytes as stored, not canonical pixels: BGR8 and XBGR8 hold blue first, so
            // the indices run backwards against RGB8.
            ASSERT_EQ(p, (std::array<unsigned char, 3>{b[3 * i + 2], b[3 * i + 1], b[3 * i]})) << "BGR8 pixel " << i;
            ASSERT_EQ(p, (std::array<unsigned char, 3>{x[4 * i + 2], x[4 * i + 1], x[4 * i]})) << "XBGR8 pixel " << i;
            ASSERT_EQ(x[4 * i + 3], 255);
            painted += a[3 * pixels + i] != 0;
        }
        EXPECT_EQ(std::vector<unsigned char>(a.begin() + 3 * pixels, a.end()),
                  std::vector<unsigned char>(x.begin() + 4 * pixels, x.end()));
        // Guards against three equal but empty pages. It tells something only in the run without
        // paper, since with paper the alpha is 255 for each of the 8000 pixels.
        EXPECT_GT(painted, 1000);
    }
}

// A negative dash length is drawn as 0.
TEST(DadazuOutputDevTest, NegativeDashLengthsAreZero)
{
    auto dashed = [](std::vector<double> dash) {
        DadazuOutputDev dev(dadazuModeMono8, 1);
        Page page(dev, 60, 20);
        page.lineWidth(4);
        page.state->setLineCap(2);
        dev.updateLineCap(page.state);
        page.state->setLineDash(std::move(dash), 1);
        dev.updateLineDash(page.state);
        page.state->moveTo(5, 10);
        page.state->lineTo(55, 10);
        page.stroke();
        page.end();
        // No paper was given, so the alpha plane is the stroke's coverage and is enough to compare
        // two dash patterns.
        return std::vector<unsigned char>(dev.getBitmap()->getAlphaPtr(), dev.getBitmap()->getAlphaPtr() + 60 * 20);
    };
    // The second number is a gap: 6 on, 0 off, 3 on, 5 off, a period of 14. A gap of 2 would be
    // covered by the projecting caps, which add 2 at each end, but it makes the period 16 and
    // moves the later dashes. The last check shows that such a change is noticed.
    const auto zero = dashed({6, 0, 3, 5});
    EXPECT_EQ(dashed({6, -2, 3, 5}), zero);
    EXPECT_NE(dashed({6, 2, 3, 5}), zero);
}

// A clip to the stroke's outline admits the band of the line's width and nothing else.
TEST(DadazuOutputDevTest, ClipToStrokePath)
{
    DadazuOutputDev dev(dadazuModeMono8, 1);
    Page page(dev, 40, 40);
    page.lineWidth(6);
    page.state->moveTo(5, 20);
    page.state->lineTo(35, 20);
    // The outline uses the line width already set: 6 units around y = 20 cover 17 to 23, and x
    // runs from 5 to 35 with butt ends. The path has to stay until this call is done; the fill of
    // the whole page then makes the clip visible in the alpha.
    dev.clipToStrokePath(page.state);
    page.state->clearPath();
    page.rect(0, 0, 40, 40);
    page.fill();
    page.end();
    const DadazuBitmap &bitmap = *dev.getBitmap();
    EXPECT_EQ(bitmap.getAlpha(20, 20), 255);
    EXPECT_EQ(bitmap.getAlpha(20, 18), 255);
    EXPECT_EQ(bitmap.getAlpha(20, 12), 0);
    EXPECT_EQ(bitmap.getAlpha(20, 28), 0);
    EXPECT_EQ(bitmap.getAlpha(2, 20), 0);
    EXPECT_EQ(bitmap.getAlpha(38, 20), 0);
}

// The clip belongs to the saved state: restoring lifts it, and the line width comes back too.
TEST(DadazuOutputDevTest, SaveAndRestore)
{
    DadazuOutputDev dev(dadazuModeMono8, 1);
    Page page(dev, 20, 20);
    page.save();
    page.rect(0, 0, 10, 20);
    page.clip();
    page.lineWidth(7);
    EXPECT_EQ(dev.getDadazu()->getLineWidth(), 7);
    page.restore();
    // 1 is the line width the page began with. Pixel 15 below lies outside the clip of 0 to 10 and
    // is painted only if that clip has gone too.
    EXPECT_EQ(dev.getDadazu()->getLineWidth(), 1);
    page.rect(0, 0, 20, 20);
    page.fill();
    page.end();
    EXPECT_EQ(dev.getBitmap()->getAlpha(15, 10), 255);
}

// Stroke adjustment stays on and flatness stays 1 whatever the state says; joins and caps outside their range
// are not taken.
TEST(DadazuOutputDevTest, StateUpdatesTheRasteriserIgnores)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1);
    Page page(dev, 10, 10);
    page.state->setStrokeAdjust(false);
    page.state->setFlatness(50);
    page.state->setLineJoin(7);
    page.state->setLineCap(-1);
    // The Page constructor has already passed on the initial state, so the changed values have to
    // be sent again to see which of them the rasteriser takes.
    dev.updateAll(page.state);
    EXPECT_TRUE(dev.getDadazu()->getStrokeAdjust());
    EXPECT_EQ(dev.getDadazu()->getFlatness(), 1);
    EXPECT_EQ(dev.getDadazu()->getLineJoin(), dadazuLineJoinMiter);
    EXPECT_EQ(dev.getDadazu()->getLineCap(), dadazuLineCapButt);
    page.state->setBlendMode(gfxBlendMultiply);
    dev.updateBlendMode(page.state);
    EXPECT_EQ(dev.getDadazu()->getBlendFunc(), &blendMultiply);
    page.state->setBlendMode(gfxBlendNormal);
    dev.updateBlendMode(page.state);
    // Normal blending is kept as a null function rather than as a function of its own, so going
    // back to it must clear the pointer to blendMultiply.
    EXPECT_EQ(dev.getDadazu()->getBlendFunc(), nullptr);
    page.end();
}

// Taking the bitmap hands the page over and leaves a 1 × 1 bitmap; the next page gets a bitmap of its own.
TEST(DadazuOutputDevTest, TakeBitmap)
{
    DadazuOutputDev dev(dadazuModeRGB8, 1, whitePaper(dadazuModeRGB8).data());
    std::unique_ptr<DadazuBitmap> taken;
    {
        Page page(dev, 30, 20);
        page.rgb(1, 0, 0);
        page.rect(0, 0, 30, 20);
        page.fill();
        page.end();
        // Taken after endPage, when the page is finished. The pointer is declared outside this
        // scope because the bitmap has to outlive the page.
        taken = dev.takeBitmap();
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getWidth(), 30);
    EXPECT_EQ(pixelAt(*taken, 5, 5), (std::array<unsigned char, 8>{255, 0, 0}));
    EXPECT_EQ(dev.getBitmapWidth(), 1);
    EXPECT_EQ(dev.getBitmapHeight(), 1);
    // The same size as before, for which the device would normally reuse its bitmap. The taken one
    // now belongs to the caller, so the new page must neither draw into it nor clear it.
    Page page(dev, 30, 20);
    page.end();
    EXPECT_NE(dev.getBitmap(), taken.get());
    EXPECT_EQ(pixelAt(*dev.getBitmap(), 5, 5), (std::array<unsigned char, 8>{255, 255, 255}));
    EXPECT_EQ(pixelAt(*taken, 5, 5), (std::array<unsigned char, 8>{255, 0, 0}));
}

// Vector anti-aliasing can be switched off, and never on in Mono1; the thin-line mode lasts across pages.
TEST(DadazuOutputDevTest, Switches)
{
    DadazuOutputDev mono(dadazuModeMono1, 1, nullptr, true, dadazuThinLineSolid);
    mono.setVectorAntialias(true);
    EXPECT_FALSE(mono.getVectorAntialias());
    {
        Page page(mono, 10, 10);
        // Checked again within a page, since starting one must not bring anti-aliasing back in
        // Mono1. The same is checked below for RGB8 after switching it off.
        EXPECT_FALSE(mono.getVectorAntialias());
        EXPECT_EQ(mono.getDadazu()->getThinLineMode(), dadazuThinLineSolid);
        page.end();
    }
    DadazuOutputDev rgb(dadazuModeRGB8, 1);
    rgb.setVectorAntialias(false);
    EXPECT_FALSE(rgb.getVectorAntialias());
    Page page(rgb, 10, 10);
    EXPECT_FALSE(rgb.getVectorAntialias());
    // The edges lie at 2.5 and 7.5, in the middle of pixels, where anti-aliasing would give
    // partial alpha. Whole-pixel edges are therefore proof that the switch reached the fill.
    page.rect(2.5, 2.5, 5, 5);
    page.fill();
    page.end();
    // Without anti-aliasing the edges are whole pixels.
    for (int x = 0; x < 10; ++x) {
        const unsigned char a = rgb.getBitmap()->getAlpha(x, 5);
        EXPECT_TRUE(a == 0 || a == 255) << x;
    }
    rgb.setVectorAntialias(true);
    EXPECT_TRUE(rgb.getVectorAntialias());
}

} // namespace
