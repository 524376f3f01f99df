/*
 * Parses Pattern colour spaces from PDF source text and checks what comes out: the messages
 * reported, the optional underlying space, the colours converted and the independence of copies.
 * The support header turns the text into a space, while ErrorCapture collects the messages of the
 * parse that runs during its lifetime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxPatternColorSpace.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;

TEST(GfxPatternColorSpace, ParseForms)
{
    struct Case
    {
        std::string body;
        bool parses;
        // The kind of the underlying space, -1 for none.
        int underlying;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"/Pattern", true, -1, {}},
        {"[/Pattern]", true, -1, {}},
        {"[/Pattern /DeviceRGB]", true, csDeviceRGB, {}},
        {"[/Pattern [/Indexed /DeviceCMYK 0 <00000000>]]", true, csIndexed, {}},
        {"[/Pattern /Foo]", false, -1, {"Bad color space 'Foo'", "Bad Pattern color space (underlying color space)"}},
        {"[/Pattern /DeviceRGB /DeviceGray]", false, -1, {"Bad Pattern color space"}},
    };
    for (const Case &c : cases) {
        // A capture for each case keeps one case's messages out of the next comparison. It has to
        // exist before the parse.
        ErrorCapture capture;
        std::unique_ptr<GfxColorSpace> space = parseSpace({c.body});
        EXPECT_EQ(capture.messages(), c.messages) << c.body;
        ASSERT_EQ(space != nullptr, c.parses) << c.body;
        if (!space) {
            continue;
        }
        ASSERT_EQ(space->getKind(), csPattern) << c.body;
        // The kind was asserted just above, which is what makes this unchecked cast valid.
        const GfxColorSpace *under = static_cast<GfxPatternColorSpace &>(*space).getUnderlyingSpace();
        EXPECT_EQ(under ? under->getKind() : -1, c.underlying) << c.body;
    }
}

// Nothing should paint with the space's own colour; it is black in every model.
TEST(GfxPatternColorSpace, ColoursAreBlack)
{
    auto space = parseAs<GfxPatternColorSpace>({"[/Pattern /DeviceRGB]"});
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->getComponentCount(), 0);
    // The input components are not zero, so a conversion that used them instead of returning black
    // would be noticed.
    GfxColor color = colorOf({one, one, one});
    // The outputs start at -1, a value no check expects, so a conversion that left them unwritten
    // would fail.
    GfxGray gray = -1;
    GfxRGB rgb = {-1, -1, -1};
    GfxCMYK cmyk = {-1, -1, -1, -1};
    space->getGray(&color, &gray);
    space->getRGB(&color, &rgb);
    space->getCMYK(&color, &cmyk);
    EXPECT_EQ(gray, 0);
    EXPECT_EQ(std::vector<GfxColorComp>({rgb.r, rgb.g, rgb.b}), (std::vector<GfxColorComp>{0, 0, 0}));
    EXPECT_EQ(std::vector<GfxColorComp>({cmyk.c, cmyk.m, cmyk.y, cmyk.k}), (std::vector<GfxColorComp>{0, 0, 0, one}));
    EXPECT_EQ(deviceNOf(*space, color), channels({{3, one}}));
    // The first component is set to 0 although the space counts no components.
    space->getDefaultColor(&color);
    EXPECT_EQ(color.c[0], 0);
    EXPECT_FALSE(space->useGetRGBLine() || space->useGetGrayLine() || space->useGetCMYKLine() ||
                 space->useGetDeviceNLine());

    // A space of no components has no default ranges to write.
    double low[1] = {-7}, range[1] = {-7};
    // Both arrays keep their marker of -7, which shows that nothing was written.
    space->getDefaultRanges(low, range, 255);
    EXPECT_EQ(low[0], -7);
    EXPECT_EQ(range[0], -7);
}

TEST(GfxPatternColorSpace, CopiesCarryTheirUnderlyingSpace)
{
    auto space = parseAs<GfxPatternColorSpace>({"[/Pattern [/Separation /Spot /DeviceCMYK " + toCMYK + "]]"});
    ASSERT_NE(space, nullptr);
    std::unique_ptr<GfxColorSpace> copied = space->copy();
    // The original is destroyed before the copy is read, so a copy that borrowed its underlying
    // space could not pass as an independent one.
    space.reset();
    const GfxColorSpace *under = static_cast<GfxPatternColorSpace &>(*copied).getUnderlyingSpace();
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->getKind(), csSeparation);
    GfxCMYK cmyk;
    const GfxColor tint = colorOf({one});
    // Converting a full tint needs the Separation's function and alternate space, so this shows
    // that they were copied as well as the kind.
    under->getCMYK(&tint, &cmyk);
    EXPECT_EQ(cmyk.m, one);

    auto bare = parseAs<GfxPatternColorSpace>({"/Pattern"});
    ASSERT_NE(bare, nullptr);
    // The temporary copy lives until the end of the full expression, long enough for the pointer
    // to be read and compared.
    EXPECT_EQ(static_cast<GfxPatternColorSpace &>(*bare->copy()).getUnderlyingSpace(), nullptr);
}

} // namespace
