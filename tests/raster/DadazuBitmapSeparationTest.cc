#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxSeparationColorSpace.h"
#include "raster/DadazuBitmap.h"
#include "tests/graphics/ColorSpaceTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;
using colorspacetest::exponential;
using colorspacetest::separation;

// Spot1 paints as magenta and yellow (a red ink); Cyan converts through its shortcut, whatever its function.
DadazuSeparationList redAndCyan()
{
    DadazuSeparationList list;
    list.push_back(separation("Spot1", "/DeviceCMYK", exponential("0 0 0 0", "0 1 1 0")));
    list.push_back(separation("Cyan", "/DeviceGray", exponential("1", "0")));
    return list;
}

// A one-row bitmap of the given pixels.
std::unique_ptr<DadazuBitmap> rowOf(DadazuColorMode mode, const std::vector<Bytes> &pixels,
                                    const DadazuSeparationList *separations)
{
    auto bm = std::make_unique<DadazuBitmap>(static_cast<int>(pixels.size()), 1, 1, mode, false, true, separations);
    unsigned char *p = bm->getDataPtr();
    for (const Bytes &pixel : pixels) {
        std::memcpy(p, pixel.data(), pixel.size());
        p += pixel.size();
    }
    return bm;
}

Bytes rgbLine(const DadazuBitmap &bm)
{
    Bytes line(static_cast<size_t>(bm.getWidth()) * 3);
    bm.getRGBLine(0, line.data());
    return line;
}

Bytes cmykLine(const DadazuBitmap &bm)
{
    Bytes line(static_cast<size_t>(bm.getWidth()) * 4);
    bm.getCMYKLine(0, line.data());
    return line;
}

// The bitmap owns copies: the spaces it was given can go, and a copied bitmap has copies of its own.
TEST(DadazuBitmapSeparation, TheBitmapKeepsCopiesOfItsSeparations)
{
    auto given = std::make_unique<DadazuSeparationList>(redAndCyan());
    separation("Spot2")->createMapping(given.get(), 4);
    const DadazuBitmap bm(2, 2, 1, dadazuModeDeviceN8, false, true, given.get());
    ASSERT_EQ(bm.getSeparationList().size(), 3u);
    EXPECT_NE(bm.getSeparationList()[0].get(), (*given)[0].get());
    given.reset();
    EXPECT_EQ(bm.getSeparationList()[0]->getName()->toStr(), "Spot1");
    EXPECT_EQ(bm.getSeparationList()[2]->getName()->toStr(), "Spot2"); // the copy that mapping appended
    EXPECT_EQ(bm.getSeparationList()[2]->getMapping(), std::vector<int>{6});

    const std::unique_ptr<DadazuBitmap> copy = DadazuBitmap::copy(bm);
    ASSERT_EQ(copy->getSeparationList().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->getSeparationList()[i].get(), bm.getSeparationList()[i].get());
        EXPECT_EQ(*copy->getSeparationList()[i]->getName(), *bm.getSeparationList()[i]->getName());
    }
}

// Each spot channel adds its separation's CMYK, quantised to bytes, to the process channels: the spot bytes
// here over white paper paint exactly what the CMYK8 pixel of their ink bytes paints.
TEST(DadazuBitmapSeparation, SpotChannelsAddTheirInkToTheProcessChannels)
{
    const DadazuSeparationList list = redAndCyan();
    struct Case
    {
        Bytes deviceN; // c, m, y, k, spot 0 .. spot 3
        Bytes ink;     // the CMYK8 pixel it paints like
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 40, 0, 0, 0, 0}, {10, 20, 30, 40}}, // no spot ink: the plain CMYK pixel
        {{0, 0, 0, 0, 255, 0, 0, 0}, {0, 255, 255, 0}},   // Spot1 at full tint
        {{0, 0, 0, 0, 128, 0, 0, 0}, {0, 128, 128, 0}},   // through the tint transform: 32897 gives 128
        {{0, 0, 0, 0, 0, 64, 0, 0}, {64, 0, 0, 0}},       // Cyan's shortcut
        {{0, 0, 0, 0, 128, 64, 0, 0}, {64, 128, 128, 0}}, // both spots
        {{0, 0, 0, 0, 0, 0, 200, 99}, {0, 0, 0, 0}},      // channels without a separation paint nothing
        {{0, 255, 0, 0, 255, 0, 0, 0}, {0, 255, 255, 0}}, // magenta 2 limited to 1
        {{0, 0, 0, 255, 255, 255, 0, 0}, {255, 255, 255, 255}},
    };
    std::vector<Bytes> deviceNPixels, cmykPixels;
    for (const Case &c : cases) {
        deviceNPixels.push_back(c.deviceN);
        cmykPixels.push_back(c.ink);
    }
    const auto deviceN = rowOf(dadazuModeDeviceN8, deviceNPixels, &list);
    const auto cmyk = rowOf(dadazuModeCMYK8, cmykPixels, nullptr);
    EXPECT_EQ(rgbLine(*deviceN), rgbLine(*cmyk));
    EXPECT_EQ(cmykLine(*deviceN), cmykLine(*cmyk));

    // The XBGR conversions give the same colours, a row at a time and in place.
    Bytes xbgr(cases.size() * 4), expected(cases.size() * 4);
    deviceN->getXBGRLine(0, xbgr.data());
    cmyk->getXBGRLine(0, expected.data());
    EXPECT_EQ(xbgr, expected);
    ASSERT_TRUE(deviceN->convertToXBGR());
    EXPECT_EQ(Bytes(deviceN->getDataPtr(), deviceN->getDataPtr() + xbgr.size()), expected);
}

// Without separations the spot bytes mean nothing and the process channels are not limited; the CMYK row
// of a spot pixel is not limited either, only clipped into a byte.
TEST(DadazuBitmapSeparation, WithoutSeparationsSpotBytesAreIgnored)
{
    const DadazuSeparationList none;
    const auto plain = rowOf(dadazuModeDeviceN8, {{0, 100, 0, 0, 255, 255, 255, 255}}, &none);
    const auto cmyk = rowOf(dadazuModeCMYK8, {{0, 100, 0, 0}}, nullptr);
    EXPECT_EQ(rgbLine(*plain), rgbLine(*cmyk));
    EXPECT_EQ(cmykLine(*plain), (Bytes{0, 100, 0, 0}));

    const DadazuSeparationList list = redAndCyan();
    const auto spot = rowOf(dadazuModeDeviceN8, {{0, 200, 0, 0, 255, 0, 0, 0}}, &list);
    EXPECT_EQ(cmykLine(*spot), (Bytes{0, 255, 255, 0}));
}

} // namespace
