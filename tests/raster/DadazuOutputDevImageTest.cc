// The raster device's images, called as the interpreter calls them, with sample streams and colour maps built
// here: every kind of colour map in device pixels, the modes' byte orders, the ICC post-scale, colour keys,
// stencil masks and their inline data, stencil-masked and soft-masked images with a matte, gray-indexed
// overprint, and a soft mask too large for memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Stream.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestProfiles.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using Pixel = std::vector<int>;

// A colour space parsed from PDF text; the objects before it can be referred to as 1 0 R, 2 0 R, ...
class Spaces
{
public:
    std::unique_ptr<GfxColorSpace> parse(const std::string &body, const std::vector<std::string> &before = {})
    {
        auto pdf = std::make_unique<PdfBuilder>();
        for (const std::string &b : before) {
            pdf->add(b);
        }
        const int num = pdf->add(body);
        Object obj = pdf->fetch(num);
        files.push_back(std::move(pdf));
        return GfxColorSpace::parse(nullptr, &obj, nullptr, nullptr);
    }

private:
    std::vector<std::unique_ptr<PdfBuilder>> files;
};

std::unique_ptr<GfxImageColorMap> colorMapOf(int bits, std::unique_ptr<GfxColorSpace> space,
                                             std::vector<double> decode = {})
{
    Object decodeObj(objNull);
    if (!decode.empty()) {
        auto array = std::make_unique<Array>(nullptr);
        for (double d : decode) {
            array->add(Object(d));
        }
        decodeObj = Object(std::move(array));
    }
    auto map = std::make_unique<GfxImageColorMap>(bits, &decodeObj, std::move(space));
    EXPECT_TRUE(map->isOk());
    return map;
}

// Sample bytes as a stream; the bytes must outlive it.
std::unique_ptr<MemStream> streamOf(const std::string &bytes)
{
    return std::make_unique<MemStream>(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
}

std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// A page of width × height pixels at 72 dpi on the device; images are placed on device pixel rectangles.
class ImagePage
{
public:
    ImagePage(DadazuColorMode mode, int width, int height, std::vector<int> paperBytes = {255, 255, 255},
              bool overprintPreview = false)
    {
        unsigned char paper[dadazuMaxColorComps] = {};
        for (size_t i = 0; i < paperBytes.size(); ++i) {
            paper[i] = static_cast<unsigned char>(paperBytes[i]);
        }
        dev = std::make_unique<DadazuOutputDev>(mode, 1, paper, true, dadazuThinLineDefault, overprintPreview);
        const PDFRectangle box(0, 0, width, height);
        state = std::make_unique<GfxState>(72, 72, &box, 0, true);
        dev->startPage(1, state.get(), nullptr);
        dev->updateAll(state.get());
    }

    // The unit square of the image onto device pixels x .. x + w, y .. y + h (y down), image row 0 on top.
    GfxState *at(double x, double y, double w, double h)
    {
        // The device flips the image's y axis: row 0 lands where the CTM puts v = 1. The rasteriser gives an
        // image every pixel it touches, so the far edges stop just short of the next pixel.
        w -= 0.001;
        h -= 0.001;
        state->setCTM(w, 0, 0, -h, x, y + h);
        dev->updateCTM(state.get(), 1, 0, 0, 1, 0, 0);
        return state.get();
    }

    void fillColor(std::unique_ptr<GfxColorSpace> space, std::initializer_list<double> comps)
    {
        GfxColor color = {};
        int i = 0;
        for (double c : comps) {
            color.c[i++] = doubleToComp(c);
        }
        state->setFillColorSpace(std::move(space));
        state->setFillColor(&color);
        dev->updateFillColorSpace(state.get());
        dev->updateFillColor(state.get());
    }

    // Ends the page (flattening it onto the paper) and reads pixels in canonical order.
    Pixel pixel(int x, int y, int comps = 3)
    {
        if (!ended) {
            dev->endPage();
            ended = true;
        }
        DadazuColor px = {};
        dev->getBitmap()->getPixel(x, y, px);
        return Pixel(px, px + comps);
    }

    std::unique_ptr<DadazuOutputDev> dev;
    std::unique_ptr<GfxState> state;

private:
    bool ended = false;
};

Pixel rgbOf(const GfxImageColorMap &map, const unsigned char *sample)
{
    GfxRGB rgb;
    map.getRGB(sample, &rgb);
    return {compToByte(clampComp(rgb.r)), compToByte(clampComp(rgb.g)), compToByte(clampComp(rgb.b))};
}

void expectNear(const Pixel &got, const Pixel &want, int tolerance, const std::string &where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << where << " component " << i;
    }
}

//------------------------------------------------------------------------
// Colour maps
//------------------------------------------------------------------------

TEST(DadazuOutputDevImageTest, EveryKindOfColourMapGivesItsColours)
{
    Spaces spaces;
    const std::string srgb = testsupport::makeSRGBProfileBytes();
    struct Case
    {
        const char *name;
        std::string space;
        std::vector<std::string> before;
        int bits;
        std::string samples; // 2 × 2 pixels
        // Expected RGB of the four pixels; empty: the colour map's own pixel conversion.
        std::vector<Pixel> want;
    };
    const std::vector<Case> cases = {
        {"DeviceRGB",
         "/DeviceRGB",
         {},
         8,
         bytesOf({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}),
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}}},
        // 1 bit a sample, rows padded to a byte: 0 1 / 1 0.
        {"one-bit gray",
         "/DeviceGray",
         {},
         1,
         bytesOf({0x40, 0x80}),
         {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}},
        {"Indexed, 2 bits",
         "[/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>]",
         {},
         2,
         bytesOf({0x10, 0xB0}),
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}}},
        {"Indexed, 8 bits",
         "[/Indexed /DeviceGray 1 <20E0>]",
         {},
         8,
         bytesOf({0, 1, 1, 0}),
         {{32, 32, 32}, {224, 224, 224}, {224, 224, 224}, {32, 32, 32}}},
        {"DeviceCMYK", "/DeviceCMYK", {}, 8, bytesOf({0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 128, 255, 0}), {}},
        {"16-bit gray", "/DeviceGray", {}, 16, bytesOf({0, 0, 0x80, 0x10, 0xff, 0xff, 0x40, 0}), {}},
        {"ICC RGB",
         "[/ICCBased 1 0 R]",
         {PdfBuilder::stream("/N 3", srgb)},
         8,
         bytesOf({200, 30, 60, 0, 128, 255, 90, 90, 90, 255, 255, 0}),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto map = colorMapOf(c.bits, spaces.parse(c.space, c.before));
        ImagePage page(dadazuModeRGB8, 4, 4);
        auto str = streamOf(c.samples);
        page.dev->drawImage(page.at(1, 1, 2, 2), nullptr, str.get(), 2, 2, map.get(), false, nullptr, false);
        const int nComps = map->getNumPixelComps();
        for (int i = 0; i < 4; ++i) {
            Pixel want;
            if (!c.want.empty()) {
                want = c.want[i];
            } else {
                // Samples as the reader hands them: one byte a component, the high byte of 16-bit samples.
                unsigned char sample[8];
                for (int k = 0; k < nComps; ++k) {
                    const int index = (i * nComps + k) * (c.bits == 16 ? 2 : 1);
                    sample[k] = static_cast<unsigned char>(c.samples[index]);
                }
                want = rgbOf(*map, sample);
            }
            // Line conversions through lcms2 may round apart from single pixels.
            expectNear(page.pixel(1 + i % 2, 1 + i / 2), want, 2, "pixel " + std::to_string(i));
        }
        EXPECT_EQ(page.pixel(0, 0), (Pixel{255, 255, 255}));
        EXPECT_EQ(page.pixel(3, 3), (Pixel{255, 255, 255}));
    }
}

// The same images in every RGB layout and in gray: the ICC post-scale reads each layout's bytes back in
// component order, and a down-scaled ICC image keeps the colour of its uniform blocks.
TEST(DadazuOutputDevImageTest, ModesAgreeAndIccImagesConvertAfterScaling)
{
    Spaces spaces;
    const std::string srgb = testsupport::makeSRGBProfileBytes();
    const std::string gray = testsupport::makeGrayProfileBytes();
    // 4 × 4 samples in 2 × 2 blocks of one colour, drawn at 2 × 2 pixels.
    const std::array<std::array<int, 3>, 4> blocks = {{{200, 30, 60}, {0, 128, 255}, {90, 90, 90}, {255, 255, 0}}};
    std::string rgbSamples, graySamples;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const auto &b = blocks[(y / 2) * 2 + x / 2];
            rgbSamples += bytesOf({b[0], b[1], b[2]});
            graySamples += bytesOf({b[0]});
        }
    }
    struct Space
    {
        const char *name;
        std::string space;
        std::vector<std::string> before;
        const std::string &samples;
    };
    const std::vector<Space> imageSpaces = {
        {"DeviceRGB", "/DeviceRGB", {}, rgbSamples},
        {"ICC RGB", "[/ICCBased 1 0 R]", {PdfBuilder::stream("/N 3", srgb)}, rgbSamples},
        {"ICC gray", "[/ICCBased 1 0 R]", {PdfBuilder::stream("/N 1", gray)}, graySamples},
    };
    for (const Space &s : imageSpaces) {
        SCOPED_TRACE(s.name);
        auto map = colorMapOf(8, spaces.parse(s.space, s.before));
        const int nComps = map->getNumPixelComps();
        std::vector<Pixel> reference;
        for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
            ImagePage page(mode, 2, 2);
            auto str = streamOf(s.samples);
            page.dev->drawImage(page.at(0, 0, 2, 2), nullptr, str.get(), 4, 4, map.get(), false, nullptr, false);
            std::vector<Pixel> got;
            for (int i = 0; i < 4; ++i) {
                got.push_back(page.pixel(i % 2, i / 2));
                const int first = ((i / 2) * 2 * 4 + (i % 2) * 2) * nComps;
                const auto *sample = reinterpret_cast<const unsigned char *>(s.samples.data()) + first;
                expectNear(got.back(), rgbOf(*map, sample), 2, "mode " + std::to_string(mode));
            }
            if (reference.empty()) {
                reference = got;
            }
            EXPECT_EQ(got, reference) << "mode " << mode;
        }
        if (nComps == 1) {
            ImagePage page(dadazuModeMono8, 2, 2, {255});
            auto str = streamOf(s.samples);
            page.dev->drawImage(page.at(0, 0, 2, 2), nullptr, str.get(), 4, 4, map.get(), false, nullptr, false);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(page.pixel(i % 2, i / 2, 1)[0], reference[i][0], 2) << i;
            }
        }
    }
}

TEST(DadazuOutputDevImageTest, ColourKeyRangeIsInclusive)
{
    auto map = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
    const std::string samples = bytesOf({9, 10, 20, 21});
    const int keys[2] = {10, 20};
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeXBGR8, dadazuModeMono8}) {
        SCOPED_TRACE(mode);
        const int comps = mode == dadazuModeMono8 ? 1 : 3;
        ImagePage page(mode, 4, 1, std::vector<int>(comps, 255));
        auto str = streamOf(samples);
        page.dev->drawImage(page.at(0, 0, 4, 1), nullptr, str.get(), 4, 1, map.get(), false, keys, false);
        EXPECT_EQ(page.pixel(0, 0, comps), Pixel(comps, 9));
        EXPECT_EQ(page.pixel(1, 0, comps), Pixel(comps, 255));
        EXPECT_EQ(page.pixel(2, 0, comps), Pixel(comps, 255));
        EXPECT_EQ(page.pixel(3, 0, comps), Pixel(comps, 21));
    }
}

// In DeviceN8 a spot colour's image lands in the spot channel its space is mapped to, through the lookup of a
// one-component image and pixel by pixel for a DeviceN image; in Mono1 it is screened to black and white.
TEST(DadazuOutputDevImageTest, SpotImagesFillTheirChannelAndOneBitPagesAreScreened)
{
    Spaces spaces;
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>";
    auto separation = colorMapOf(8, spaces.parse("[/Separation /Gold /DeviceCMYK " + tint + "]"));
    const std::string samples = bytesOf({0, 128, 255});
    {
        ImagePage page(dadazuModeDeviceN8, 3, 1, std::vector<int>(8, 0));
        auto str = streamOf(samples);
        page.dev->drawImage(page.at(0, 0, 3, 1), nullptr, str.get(), 3, 1, separation.get(), false, nullptr, false);
        for (int x = 0; x < 3; ++x) {
            const Pixel px = page.pixel(x, 0, 8);
            EXPECT_EQ(px, (Pixel{0, 0, 0, 0, static_cast<unsigned char>(samples[x]), 0, 0, 0})) << x;
        }
    }
    {
        auto gray = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
        ImagePage page(dadazuModeMono1, 3, 1, {255});
        const std::string blackWhite = bytesOf({0, 255, 0});
        auto str = streamOf(blackWhite);
        page.dev->drawImage(page.at(0, 0, 3, 1), nullptr, str.get(), 3, 1, gray.get(), false, nullptr, false);
        EXPECT_EQ(page.pixel(0, 0, 1), Pixel{0});
        EXPECT_EQ(page.pixel(1, 0, 1), Pixel{255});
        EXPECT_EQ(page.pixel(2, 0, 1), Pixel{0});
    }
}

//------------------------------------------------------------------------
// Stencil masks
//------------------------------------------------------------------------

TEST(DadazuOutputDevImageTest, StencilMasksPaintTheFillColourWhereTheyMark)
{
    // Rows 1 0 0 1 and 0 1 1 0 (high nibbles).
    const std::string samples = bytesOf({0x90, 0x60});
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        ImagePage page(dadazuModeRGB8, 4, 2);
        page.fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {1, 0, 0});
        auto str = streamOf(samples);
        page.dev->drawImageMask(page.at(0, 0, 4, 2), nullptr, str.get(), 4, 2, invert, false, false);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool bit = (static_cast<unsigned char>(samples[y]) >> (7 - x)) & 1;
                // Without Decode [1 0] a 0 sample marks the page.
                const bool painted = invert ? bit : !bit;
                EXPECT_EQ(page.pixel(x, y), painted ? (Pixel{255, 0, 0}) : (Pixel{255, 255, 255})) << x << "," << y;
            }
        }
    }
}

// The data of an inline image sit in the content stream: whether it is drawn, clipped away, painted in a space
// that marks nothing or placed by a CTM that is not a number, all its rows are read, and not a byte more.
TEST(DadazuOutputDevImageTest, InlineImagesAreReadToTheirEnd)
{
    Spaces spaces;
    const std::string data = std::string(40, '\x55') + "EI Q";
    enum Kind
    {
        drawn,
        clippedAway,
        nonMarking,
        notFinite,
        colourImageClippedAway,
        colourImageNotFinite
    };
    for (Kind kind : {drawn, clippedAway, nonMarking, notFinite, colourImageClippedAway, colourImageNotFinite}) {
        SCOPED_TRACE(kind);
        ImagePage page(dadazuModeRGB8, 8, 8);
        page.fillColor(
            kind == nonMarking
                ? spaces.parse(
                      "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]")
                : std::make_unique<GfxDeviceRGBColorSpace>(),
            {1, 0, 0});
        auto str = streamOf(data);
        // Off the page: nothing is drawn, and the rasteriser asks for no row.
        GfxState *state =
            kind == clippedAway || kind == colourImageClippedAway ? page.at(100, 100, 4, 4) : page.at(0, 0, 8, 8);
        if (kind == notFinite || kind == colourImageNotFinite) {
            state->setCTM(8, 0, 0, std::nan(""), 0, 8);
        }
        const bool colour = kind == colourImageClippedAway || kind == colourImageNotFinite;
        if (colour) {
            auto map = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
            page.dev->drawImage(state, nullptr, str.get(), 8, 5, map.get(), false, nullptr, true);
        } else {
            // 20 pixels take 3 bytes a row: 13 rows fill 39 of the 40 bytes.
            page.dev->drawImageMask(state, nullptr, str.get(), 20, 13, false, false, true);
        }
        EXPECT_EQ(str->getPos(), colour ? 40 : 39);
        if (kind != drawn) {
            EXPECT_EQ(page.pixel(0, 0), (Pixel{255, 255, 255}));
        }
    }
}

// A pattern painted through a stencil mask: the mask becomes the soft mask of a group over the image's box,
// whatever is painted in between shows only where the mask marks, and the base matrix comes back.
TEST(DadazuOutputDevImageTest, PaintThroughAStencilMask)
{
    const std::string mask = bytesOf({0x40, 0x80}); // 0 1 / 1 0: marks where 0
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        ImagePage page(dadazuModeRGB8, 4, 4);
        page.fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {0, 0, 1});
        auto str = streamOf(mask);
        double baseMatrix[6] = {1, 0, 0, -1, 0, 4};
        GfxState *state = page.at(1, 1, 2, 2);
        ASSERT_TRUE(page.dev->setSoftMaskFromImageMask(state, nullptr, str.get(), 2, 2, invert, false, baseMatrix));
        // The group covers the image's box, so the base matrix is moved to it.
        EXPECT_EQ(baseMatrix[4], -1);
        EXPECT_EQ(baseMatrix[5], 3);
        page.fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {1, 0, 0});
        state->moveTo(0, 0);
        state->lineTo(1, 0);
        state->lineTo(1, 1);
        state->lineTo(0, 1);
        state->closePath();
        page.dev->fill(state);
        state->clearPath();
        page.dev->unsetSoftMaskFromImageMask(state, baseMatrix);
        EXPECT_EQ(baseMatrix[4], 0);
        EXPECT_EQ(baseMatrix[5], 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                const bool bit = inside && ((static_cast<unsigned char>(mask[y - 1]) >> (7 - (x - 1))) & 1);
                const bool painted = inside && (invert ? bit : !bit);
                EXPECT_EQ(page.pixel(x, y), painted ? (Pixel{255, 0, 0}) : (Pixel{255, 255, 255})) << x << "," << y;
            }
        }
    }
}

// Whatever a paint at opacity 0 left under the page's alpha 0 is no colour: where a pattern painted through a
// stencil mask leaves marked pixels bare, the page shows its paper, on fresh planes as on reused ones (the page
// is big enough to take its planes from the cache the second time).
TEST(DadazuOutputDevImageTest, BarePixelsThroughAStencilMaskShowThePaper)
{
    const std::string mask = bytesOf({0x00, 0x00}); // every pixel marked
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ImagePage page(dadazuModeRGB8, 1024, 1024);
        const auto fillUnitBox = [&](GfxState *state, double right) {
            state->moveTo(0, 0);
            state->lineTo(right, 0);
            state->lineTo(right, 1);
            state->lineTo(0, 1);
            state->closePath();
            page.dev->fill(state);
            state->clearPath();
        };
        page.fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {0, 0, 0});
        GfxState *state = page.at(0, 0, 1024, 1024);
        state->setFillOpacity(0);
        page.dev->updateFillOpacity(state);
        fillUnitBox(state, 1);
        state->setFillOpacity(1);
        page.dev->updateFillOpacity(state);

        auto str = streamOf(mask);
        double baseMatrix[6] = {1, 0, 0, -1, 0, 1024};
        state = page.at(256, 256, 512, 512);
        ASSERT_TRUE(page.dev->setSoftMaskFromImageMask(state, nullptr, str.get(), 2, 2, false, false, baseMatrix));
        page.fillColor(std::make_unique<GfxDeviceRGBColorSpace>(), {1, 0, 0});
        fillUnitBox(state, 0.5);
        page.dev->unsetSoftMaskFromImageMask(state, baseMatrix);
        EXPECT_EQ(page.pixel(300, 500), (Pixel{255, 0, 0}));
        EXPECT_EQ(page.pixel(700, 500), (Pixel{255, 255, 255}));
        EXPECT_EQ(page.pixel(100, 100), (Pixel{255, 255, 255}));
    }
}

//------------------------------------------------------------------------
// Masked and soft-masked images
//------------------------------------------------------------------------

TEST(DadazuOutputDevImageTest, StencilMaskedImagesShowWhereTheMaskDoesNotMark)
{
    auto map = colorMapOf(8, std::make_unique<GfxDeviceRGBColorSpace>());
    // A 2 × 2 blue image.
    const std::string image = bytesOf({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255});
    struct Case
    {
        const char *name;
        int maskWidth, maskHeight;
        std::string mask;
        bool invert;
    };
    // Checkerboards: 1 0 / 0 1 at the image's size, and at twice its size, where only a soft mask of the mask's
    // own size keeps the pattern of single device pixels.
    const std::vector<Case> cases = {
        {"same size", 2, 2, bytesOf({0x80, 0x40}), false},
        {"same size, inverted", 2, 2, bytesOf({0x80, 0x40}), true},
        {"twice the size", 4, 4, bytesOf({0xA0, 0x50, 0xA0, 0x50}), false},
        {"twice the size, inverted", 4, 4, bytesOf({0xA0, 0x50, 0xA0, 0x50}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // At the mask's size on the device, so that no pixel straddles two mask samples.
        const int size = c.maskWidth;
        ImagePage page(dadazuModeRGB8, size, size);
        auto str = streamOf(image);
        auto maskStr = streamOf(c.mask);
        page.dev->drawMaskedImage(page.at(0, 0, size, size), nullptr, str.get(), 2, 2, map.get(), false, maskStr.get(),
                                  c.maskWidth, c.maskHeight, c.invert, false);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const bool bit = (static_cast<unsigned char>(c.mask[y]) >> (7 - x)) & 1;
                // A set sample hides the image unless the mask is inverted.
                const bool shown = c.invert ? bit : !bit;
                EXPECT_EQ(page.pixel(x, y), shown ? (Pixel{0, 0, 255}) : (Pixel{255, 255, 255})) << x << "," << y;
            }
        }
    }
}

TEST(DadazuOutputDevImageTest, SoftMasksScaleTheImageAndUndoTheirMatte)
{
    // One row of four pixels, premultiplied with a black matte: the colours a decoder would find are
    // c' = m + a (c - m) / 255 for mask values a = 255, 128, 64, 0.
    const std::string image = bytesOf({200, 128, 64, 0});
    const std::string mask = bytesOf({255, 128, 64, 0});
    for (bool withMatte : {false, true}) {
        SCOPED_TRACE(withMatte);
        auto map = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
        auto maskMap = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
        if (withMatte) {
            const GfxColor black = {};
            maskMap->setMatteColor(&black);
        }
        ImagePage page(dadazuModeRGB8, 4, 1, {0, 0, 0});
        auto str = streamOf(image);
        auto maskStr = streamOf(mask);
        page.dev->drawSoftMaskedImage(page.at(0, 0, 4, 1), nullptr, str.get(), 4, 1, map.get(), false, maskStr.get(), 4,
                                      1, maskMap.get(), false);
        // On black paper a pixel shows a·c/255: the decoded colour itself with the matte undone (the colour
        // before premultiplication was 200, 255, 255 and whatever for the hidden pixel).
        const std::array<int, 4> want =
            withMatte ? std::array<int, 4>{200, 128, 64, 0} : std::array<int, 4>{200, 64, 16, 0};
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(page.pixel(x, 0)[0], want[x], 2) << x;
        }
    }
}

// The soft mask of an image comes and goes with it; whatever was drawn after is not masked.
TEST(DadazuOutputDevImageTest, TheImageSoftMaskEndsWithTheImage)
{
    auto map = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
    auto maskMap = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
    ImagePage page(dadazuModeRGB8, 2, 1);
    const std::string black = bytesOf({0, 0});
    const std::string hidden = bytesOf({0, 0});
    auto str = streamOf(black);
    auto maskStr = streamOf(hidden);
    page.dev->drawSoftMaskedImage(page.at(0, 0, 2, 1), nullptr, str.get(), 2, 1, map.get(), false, maskStr.get(), 2, 1,
                                  maskMap.get(), false);
    EXPECT_EQ(page.dev->getDadazu()->getSoftMask(), nullptr);
    auto again = streamOf(black);
    page.dev->drawImage(page.at(0, 0, 2, 1), nullptr, again.get(), 2, 1, map.get(), false, nullptr, false);
    EXPECT_EQ(page.pixel(0, 0), (Pixel{0, 0, 0}));
}

// In CMYK with overprint preview, a one-bit image whose colours are only black leaves the process inks it
// does not use as they were.
TEST(DadazuOutputDevImageTest, BlackOnlyImagesOverprintAsGray)
{
    Spaces spaces;
    for (const char *space : {"[/Indexed /DeviceCMYK 1 <00000000000000FF>]", "/DeviceGray"}) {
        SCOPED_TRACE(space);
        ImagePage page(dadazuModeCMYK8, 2, 1, {0, 0, 0, 0}, true);
        page.fillColor(std::make_unique<GfxDeviceCMYKColorSpace>(), {1, 0, 0, 0});
        page.state->moveTo(0, 0);
        page.state->lineTo(2, 0);
        page.state->lineTo(2, 1);
        page.state->lineTo(0, 1);
        page.state->closePath();
        page.dev->fill(page.state.get());
        page.state->clearPath();
        page.state->setFillOverprint(true);
        page.dev->updateFillOverprint(page.state.get());

        auto map = colorMapOf(1, spaces.parse(space));
        const bool indexed = std::string(space) != "/DeviceGray";
        // Indexed: 0 white, 1 black; DeviceGray: 0 black, 1 white.
        const std::string samples = bytesOf({indexed ? 0x40 : 0x80});
        auto str = streamOf(samples);
        page.dev->drawImage(page.at(0, 0, 2, 1), nullptr, str.get(), 2, 1, map.get(), false, nullptr, false);
        // DeviceGray is no ink selection of its own: it replaces all four.
        const int cyan = indexed ? 255 : 0;
        EXPECT_EQ(page.pixel(0, 0, 4), (Pixel{cyan, 0, 0, 0}));
        EXPECT_EQ(page.pixel(1, 0, 4), (Pixel{cyan, 0, 0, 255}));
    }
}

//------------------------------------------------------------------------
// Memory
//------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif

// A legal 46000 × 46000 mask with a matte asks for 2 GB to be read twice. In a child that cannot have them the
// image is skipped with a message and the process goes on.
void drawHugeMatteMask()
{
#ifndef CORVANE_ASAN
    // Without the sanitizer's allocator (limited through ASAN_OPTIONS below), the address space is.
    const rlimit limit = {1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    ErrorCapture errors;
    auto map = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
    auto maskMap = colorMapOf(8, std::make_unique<GfxDeviceGrayColorSpace>());
    const GfxColor white = {{gfxColorComp1}};
    maskMap->setMatteColor(&white);
    ImagePage page(dadazuModeRGB8, 4, 4);
    const std::string few = "abcd";
    auto str = streamOf(few);
    auto maskStr = streamOf(few);
    page.dev->drawSoftMaskedImage(page.at(0, 0, 4, 4), nullptr, str.get(), 46000, 46000, map.get(), false,
                                  maskStr.get(), 46000, 46000, maskMap.get(), false);
    const bool reported = errors.messages().size() == 1 &&
                          errors.messages()[0] == "Soft-masked image skipped: its 46000 x 46000 mask cannot be held "
                                                  "in memory";
    std::exit(reported && page.pixel(0, 0) == Pixel{255, 255, 255} ? 0 : 3);
}

TEST(DadazuOutputDevImageTest, SoftMaskTooLargeForMemorySkipsTheImage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child is this program run again, which reads the sanitizer's options afresh.
    const char *old = std::getenv("ASAN_OPTIONS");
    const std::string saved = old ? old : "";
    const std::string limited =
        saved + (saved.empty() ? "" : ":") + "allocator_may_return_null=1:max_allocation_size_mb=1024";
    setenv("ASAN_OPTIONS", limited.c_str(), 1);
    EXPECT_EXIT(drawHugeMatteMask(), testing::ExitedWithCode(0), "Out of memory");
    if (old) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}

} // namespace
