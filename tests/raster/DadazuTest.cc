/*
 * Exercises the rasteriser's graphics state, its stack of saved states and the clearing of the
 * bitmap it draws into. Each case builds a bitmap and then a Dadazu on its address, so the bitmap
 * has to outlive the rasteriser; results are read back through getters, straight from getState(),
 * or from the pixel memory. Small helpers turn a pattern's colour or a transfer table into one
 * value, so that a whole colour or table is checked by one assertion. The last case draws the same
 * box on a page cleared at once and on one cleared row by row, and compares their raw bytes.
 */
#include "raster/Dadazu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"
#include "tests/support/DadazuPaths.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Evaluates f at each index from 0 to 255. The parameter is a plain function pointer, so lambdas
// passed here must capture nothing.
std::array<unsigned char, 256> table(unsigned char (*f)(int))
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = f(i);
    }
    return t;
}

bool isIdentity(const unsigned char *t)
{
    for (int i = 0; i < 256; ++i) {
        if (t[i] != i) {
            return false;
        }
    }
    return true;
}

// Reads the pattern's colour at pixel (0, 0) as eight bytes. The array starts zeroed, so a
// component that getColor leaves alone reads as 0 and comparisons of all eight stay defined.
Bytes colorOf(DadazuPattern *pattern)
{
    DadazuColor c = {};
    pattern->getColor(0, 0, c);
    return Bytes(c, c + 8);
}

TEST(DadazuTest, FreshStateHasTheDocumentedValues)
{
    DadazuBitmap bitmap(20, 10, 1, dadazuModeRGB8, true);
    Dadazu d(&bitmap, false, nullptr);
    EXPECT_EQ(d.getMatrix(), (DadazuMatrix{1, 0, 0, 1, 0, 0}));
    for (DadazuPattern *p : {d.getStrokePattern(), d.getFillPattern()}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(colorOf(p), Bytes(8, 0));
    }
    // Equal colours are not enough: the two patterns must be separate objects, or replacing one
    // would affect the other.
    EXPECT_NE(d.getStrokePattern(), d.getFillPattern());
    EXPECT_EQ(d.getBlendFunc(), nullptr);
    EXPECT_EQ(d.getStrokeAlpha(), 1);
    EXPECT_EQ(d.getFillAlpha(), 1);
    EXPECT_EQ(d.getLineWidth(), 1);
    EXPECT_EQ(d.getLineCap(), dadazuLineCapButt);
    EXPECT_EQ(d.getLineJoin(), dadazuLineJoinMiter);
    EXPECT_EQ(d.getMiterLimit(), 10);
    EXPECT_EQ(d.getFlatness(), 1);
    EXPECT_EQ(d.getLineDashPhase(), 0);
    EXPECT_FALSE(d.getStrokeAdjust());
    EXPECT_EQ(d.getSoftMask(), nullptr);
    EXPECT_FALSE(d.getInNonIsolatedGroup());
    EXPECT_FALSE(d.getInKnockoutGroup());
    EXPECT_EQ(d.getBitmap(), &bitmap);
    EXPECT_FALSE(d.getVectorAntialias());
    EXPECT_EQ(d.getThinLineMode(), dadazuThinLineDefault);

    // The clip's integer bounds are the first and last column and row.
    const DadazuClip *clip = d.getClip();
    EXPECT_EQ(clip->getXMinI(), 0);
    EXPECT_EQ(clip->getYMinI(), 0);
    EXPECT_EQ(clip->getXMaxI(), 19);
    EXPECT_EQ(clip->getYMaxI(), 9);
    EXPECT_EQ(clip->getNumPaths(), 0);

    const DadazuState *s = d.getState();
    EXPECT_TRUE(s->lineDash.empty());
    EXPECT_FALSE(s->multiplyPatternAlpha);
    EXPECT_EQ(s->patternStrokeAlpha, 1);
    EXPECT_EQ(s->patternFillAlpha, 1);
    EXPECT_FALSE(s->fillOverprint);
    EXPECT_FALSE(s->strokeOverprint);
    EXPECT_EQ(s->overprintMode, 0);
    EXPECT_EQ(s->overprintMask, 0xffffffffu);
    EXPECT_FALSE(s->overprintAdditive);
    EXPECT_FALSE(s->ownsSoftMask());
    for (const auto &t : s->transfer) {
        EXPECT_TRUE(isIdentity(t));
    }
}

TEST(DadazuTest, SettersStoreAndFlatnessHasAFloor)
{
    DadazuBitmap bitmap(8, 8, 1, dadazuModeMono8, false);
    Dadazu d(&bitmap, false, nullptr);
    struct Case
    {
        // A requested flatness below 1 is raised to 1, which covers 0.2, 0.999 and the negative
        // -5; from 1 upwards the value is kept, so 1.5 stays 1.5.
        double set, stored;
    } flatness[] = {{0.2, 1}, {3, 3}, {1, 1}, {0.999, 1}, {-5, 1}, {1.5, 1.5}};
    for (const Case &c : flatness) {
        d.setFlatness(c.set);
        EXPECT_EQ(d.getFlatness(), c.stored) << c.set;
    }

    d.setMatrix({2, 0, 0, -2, 5, 7});
    d.setLineWidth(-3); // stored unchecked
    d.setLineCap(dadazuLineCapRound);
    d.setLineJoin(dadazuLineJoinBevel);
    d.setMiterLimit(0);
    d.setStrokeAdjust(true);
    // The zero in the middle of the dash array must survive: the array is read back below exactly
    // as given, with its phase.
    d.setLineDash({3, 0, 2}, 1.5);
    d.setBlendFunc(blendMultiply);
    d.setFillOverprint(true);
    d.setStrokeOverprint(true);
    d.setOverprintMode(1);
    // The second argument is read back as overprintAdditive, which starts out false in a fresh
    // state.
    d.setOverprintMask(0x5, true);
    d.setThinLineMode(dadazuThinLineShape);
    d.setVectorAntialias(true);
    EXPECT_EQ(d.getMatrix(), (DadazuMatrix{2, 0, 0, -2, 5, 7}));
    EXPECT_EQ(d.getLineWidth(), -3);
    EXPECT_EQ(d.getLineCap(), dadazuLineCapRound);
    EXPECT_EQ(d.getLineJoin(), dadazuLineJoinBevel);
    EXPECT_EQ(d.getMiterLimit(), 0);
    EXPECT_TRUE(d.getStrokeAdjust());
    EXPECT_EQ(d.getState()->lineDash, (std::vector<double>{3, 0, 2}));
    EXPECT_EQ(d.getLineDashPhase(), 1.5);
    EXPECT_EQ(d.getBlendFunc(), &blendMultiply);
    EXPECT_TRUE(d.getState()->fillOverprint);
    EXPECT_TRUE(d.getState()->strokeOverprint);
    EXPECT_EQ(d.getState()->overprintMode, 1);
    EXPECT_EQ(d.getState()->overprintMask, 0x5u);
    EXPECT_TRUE(d.getState()->overprintAdditive);
    EXPECT_EQ(d.getThinLineMode(), dadazuThinLineShape);
    EXPECT_TRUE(d.getVectorAntialias());

    // Only the fill pattern is replaced, so the first component turns 255 for fills and stays 0
    // for strokes.
    const DadazuColor red = {255, 0, 0};
    d.setFillPattern(std::make_unique<DadazuSolidColor>(red));
    EXPECT_EQ(colorOf(d.getFillPattern())[0], 255);
    EXPECT_EQ(colorOf(d.getStrokePattern())[0], 0);
}

TEST(DadazuTest, PatternAlphaMultipliesOpacitiesSetAfterIt)
{
    DadazuBitmap bitmap(4, 4, 1, dadazuModeMono8, false);
    Dadazu d(&bitmap, false, nullptr);
    d.setFillAlpha(0.6);
    // The first factor is for strokes and the second for fills. An opacity set from now on is
    // multiplied as it is stored: 0.8 × 0.25 gives 0.2 for fills and 0.8 × 0.5 gives 0.4 for
    // strokes.
    d.setPatternAlpha(0.5, 0.25);
    EXPECT_DOUBLE_EQ(d.getFillAlpha(), 0.6); // alphas already set are not changed
    d.setFillAlpha(0.8);
    d.setStrokeAlpha(0.8);
    EXPECT_DOUBLE_EQ(d.getFillAlpha(), 0.2);
    EXPECT_DOUBLE_EQ(d.getStrokeAlpha(), 0.4);
    // Clearing puts both factors back to 1, so the opacities set next are stored unscaled.
    d.clearPatternAlpha();
    EXPECT_EQ(d.getState()->patternFillAlpha, 1);
    EXPECT_EQ(d.getState()->patternStrokeAlpha, 1);
    d.setFillAlpha(0.8);
    d.setStrokeAlpha(0.7);
    EXPECT_DOUBLE_EQ(d.getFillAlpha(), 0.8);
    EXPECT_DOUBLE_EQ(d.getStrokeAlpha(), 0.7);
}

TEST(DadazuTest, SaveAndRestoreKeepStatesApart)
{
    DadazuBitmap bitmap(40, 30, 1, dadazuModeRGB8, false);
    Dadazu d(&bitmap, false, nullptr);
    // With nothing saved, restoring reports an error, and the rasteriser goes on being used below
    // with its first state.
    EXPECT_EQ(d.restoreState(), dadazuErrNoSave);

    const DadazuColor blue = {0, 0, 255};
    d.setFillPattern(std::make_unique<DadazuSolidColor>(blue));
    d.setLineDash({1, 2}, 0.5);
    d.setBlendFunc(blendScreen);
    unsigned char ramp[256];
    for (int i = 0; i < 256; ++i) {
        // Halving makes the tables easy to tell from the identity: entry 200 becomes 100, while
        // entry 0 stays 0.
        ramp[i] = static_cast<unsigned char>(i / 2);
    }
    d.setTransfer(ramp, ramp, ramp, ramp);
    d.setInTransparencyGroup(nullptr, 0, 0, true, false);
    d.setOverprintMask(0x3, true);

    d.saveState();
    // saveState pushes a copy on top, and the state that was current becomes its successor in the
    // chain. The pointer is only valid until the matching restore.
    const DadazuState *saved = d.getState()->next.get();
    ASSERT_NE(saved, nullptr);
    // The copy has its own patterns, screen and clip with the same content.
    EXPECT_NE(d.getFillPattern(), saved->fillPattern.get());
    EXPECT_EQ(colorOf(d.getFillPattern())[2], 255);
    EXPECT_NE(d.getScreen(), saved->screen.get());
    EXPECT_NE(d.getClip(), saved->clip.get());
    EXPECT_EQ(d.getState()->lineDash, (std::vector<double>{1, 2}));
    EXPECT_EQ(d.getBlendFunc(), &blendScreen);
    EXPECT_EQ(d.getState()->transfer[dadazuTransferB][200], 100);
    // Ink tables mirror the additive ones, so ink entry 255 comes from ramp entry 0: 255 - 0 =
    // 255. This also shows that derived tables are carried over by a save.
    EXPECT_EQ(d.getState()->transfer[dadazuTransferC][255], 255 - ramp[0]);
    EXPECT_TRUE(d.getInNonIsolatedGroup());
    EXPECT_EQ(d.getState()->overprintMask, 0x3u);
    EXPECT_TRUE(d.getState()->overprintAdditive);

    // These changes go to the top copy. If the copy shared its dash array, pattern or clip with
    // the saved state, the checks after the restore would see 7, the new colour or column 5.
    d.setLineWidth(9);
    d.setLineDash({7}, 0);
    d.setFillPattern(std::make_unique<DadazuSolidColor>(DadazuColor{1, 2, 3}));
    d.clipToRect(5, 5, 10, 10);
    d.setBlendFunc(nullptr);
    EXPECT_EQ(d.getClip()->getXMinI(), 5);

    EXPECT_EQ(d.restoreState(), dadazuOk);
    EXPECT_EQ(d.getLineWidth(), 1);
    EXPECT_EQ(d.getState()->lineDash, (std::vector<double>{1, 2}));
    EXPECT_EQ(colorOf(d.getFillPattern())[2], 255);
    EXPECT_EQ(d.getClip()->getXMinI(), 0);
    EXPECT_EQ(d.getClip()->getXMaxI(), 39);
    EXPECT_EQ(d.getBlendFunc(), &blendScreen);
    // The one saved state has been used up by the restore above, so the stack is back at its first
    // state and a further restore fails.
    EXPECT_EQ(d.restoreState(), dadazuErrNoSave);
}

TEST(DadazuTest, SoftMaskIsFreedOnceByTheStateThatReceivedIt)
{
    DadazuBitmap bitmap(4, 4, 1, dadazuModeMono8, true);
    Dadazu d(&bitmap, false, nullptr);
    auto owned = std::make_unique<DadazuBitmap>(4, 4, 1, dadazuModeMono8, false);
    // A 4 × 4 bitmap with one byte per pixel and a row pad of 1 holds 16 bytes. The value 77 in
    // the last of them is looked at again at the end.
    std::memset(owned->getDataPtr(), 77, 16);
    // The raw pointer is taken before ownership moves into the rasteriser, because owned is null
    // after the move.
    DadazuBitmap *mask = owned.get();
    d.setSoftMask(std::move(owned));
    EXPECT_EQ(d.getSoftMask(), mask);
    EXPECT_TRUE(d.getState()->ownsSoftMask());

    // A copy above borrows it; removing it there, or replacing it, leaves the owner's mask alive.
    d.saveState();
    EXPECT_EQ(d.getSoftMask(), mask);
    EXPECT_FALSE(d.getState()->ownsSoftMask());
    // Setting null on a state that merely borrows the mask must drop the pointer without deleting
    // the bitmap, since the state below still owns it.
    d.setSoftMask(nullptr);
    EXPECT_EQ(d.getSoftMask(), nullptr);
    d.saveState();
    d.setSoftMask(std::make_unique<DadazuBitmap>(4, 4, 1, dadazuModeMono8, false));
    EXPECT_TRUE(d.getState()->ownsSoftMask());
    EXPECT_EQ(d.restoreState(), dadazuOk); // frees the second mask
    EXPECT_EQ(d.restoreState(), dadazuOk);
    // Two restores undo the two saves, so the first state is current again, and with it the mask
    // it received.
    ASSERT_EQ(d.getSoftMask(), mask);
    EXPECT_EQ(mask->getDataPtr()[15], 77); // still readable: AddressSanitizer would report a freed mask
    // The owner frees it when the rasteriser goes (LeakSanitizer reports a mask nobody freed).
}

TEST(DadazuTest, TransferTablesOfTheInksMirrorTheAdditiveOnes)
{
    DadazuBitmap bitmap(4, 4, 1, dadazuModeCMYK8, false);
    Dadazu d(&bitmap, false, nullptr);
    const auto identity = table([](int i) { return static_cast<unsigned char>(i); });
    // Identity tables mirror to identity, since 255 - (255 - i) = i; the additive and the ink
    // tables can therefore be checked alike.
    d.setTransfer(identity.data(), identity.data(), identity.data(), identity.data());
    for (const auto &t : d.getState()->transfer) {
        EXPECT_TRUE(isIdentity(t));
    }

    const auto inverse = table([](int i) { return static_cast<unsigned char>(255 - i); });
    const auto half = table([](int i) { return static_cast<unsigned char>(i / 2); });
    const auto square = table([](int i) { return static_cast<unsigned char>(i * i / 255); });
    // Unlike the halved and squared tables this one does not map 255 to itself: 255 & 0xf0 is 240,
    // so ink entry 0 becomes 255 - 240 = 15. A mirror that assumed fixed end points would fail
    // here.
    const auto steps = table([](int i) { return static_cast<unsigned char>(i & 0xf0); });
    d.setTransfer(inverse.data(), half.data(), square.data(), steps.data());
    const auto &t = d.getState()->transfer;
    // The inverse table is its own mirror: its entry 255 - i is i, and 255 - i is again the
    // inverse of i.
    EXPECT_EQ(Bytes(t[dadazuTransferC], t[dadazuTransferC] + 256), Bytes(inverse.begin(), inverse.end()));
    const std::array<unsigned char, 256> *additive[4] = {&inverse, &half, &square, &steps};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Bytes(t[dadazuTransferR + c], t[dadazuTransferR + c] + 256),
                  Bytes(additive[c]->begin(), additive[c]->end()));
        for (int i = 0; i < 256; ++i) {
            // The mirror reverses both the index and the value. For the halved table and i = 55 it
            // reads entry 200, which is 100, and expects 155.
            const int ink = 255 - (*additive[c])[255 - i];
            ASSERT_EQ(t[dadazuTransferC + c][i], ink) << c << " " << i;
            ASSERT_EQ(t[dadazuTransferDeviceN + c][i], ink) << c << " " << i;
        }
    }
    // Just the first four DeviceN tables follow the additive ones; the components after them keep
    // the identity whatever was set.
    for (int spot = 4; spot < 8; ++spot) {
        EXPECT_TRUE(isIdentity(t[dadazuTransferDeviceN + spot])) << spot;
    }
}

TEST(DadazuTest, ClearFillsEveryPixelInTheModesOrder)
{
    struct Case
    {
        // The cases pin down three rules: Mono1 sets its bits from 0x80 upwards, BGR8 and XBGR8
        // store the components in reverse, and the fourth byte of XBGR8 is 255 whatever the
        // colour's fourth component says. Colours with equal components stand beside mixed ones,
        // as they may be filled by another route.
        DadazuColorMode mode;
        DadazuColor color;
        Bytes pixel; // memory bytes of every pixel
    } cases[] = {
        {dadazuModeMono1, {0x80}, {0xff}},
        {dadazuModeMono1, {0x7f}, {0x00}},
        {dadazuModeMono8, {42}, {42}},
        {dadazuModeRGB8, {10, 20, 30}, {10, 20, 30}},
        {dadazuModeRGB8, {9, 9, 9}, {9, 9, 9}},
        {dadazuModeBGR8, {10, 20, 30}, {30, 20, 10}},
        {dadazuModeXBGR8, {10, 20, 30, 40}, {30, 20, 10, 255}},
        {dadazuModeXBGR8, {7, 7, 7, 7}, {7, 7, 7, 255}},
        {dadazuModeCMYK8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {dadazuModeCMYK8, {5, 5, 5, 5}, {5, 5, 5, 5}},
        {dadazuModeDeviceN8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        for (bool topDown : {true, false}) {
            // 13 pixels and a row pad of 4 leave padding bytes in most modes; a bitmap of one row-block can hide
            // a row that was missed.
            DadazuBitmap bitmap(13, 5, 4, c.mode, c.mode != dadazuModeMono1, topDown);
            Dadazu d(&bitmap, false, nullptr);
            d.clear(c.color, 99);
            for (int y = 0; y < 5; ++y) {
                // The row size can be negative when rows are stored bottom up, so the offset is
                // computed in a signed type; row 0 is where getDataPtr points in both layouts.
                const unsigned char *row = bitmap.getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap.getRowSize();
                // Pixels share bytes here, so whole bytes are compared: 13 pixels take 8 bits of
                // the first byte and 5 of the second, and the spare 3 bits must match too.
                if (c.mode == dadazuModeMono1) {
                    EXPECT_EQ(row[0], c.pixel[0]);
                    EXPECT_EQ(row[1], c.pixel[0]);
                    continue;
                }
                for (int x = 0; x < 13; ++x) {
                    ASSERT_EQ(Bytes(row + x * c.pixel.size(), row + (x + 1) * c.pixel.size()), c.pixel)
                        << "mode " << c.mode << " topDown " << topDown << " at " << x << "," << y;
                }
            }
            if (c.mode != dadazuModeMono1) {
                // The alpha plane has one byte per pixel and no row padding, which makes 13 × 5 =
                // 65 bytes.
                EXPECT_EQ(Bytes(bitmap.getAlphaPtr(), bitmap.getAlphaPtr() + 65), Bytes(65, 99));
            }
        }
    }
}

TEST(DadazuTest, TransparencyGroupContextAndClipOperations)
{
    DadazuBitmap bitmap(16, 16, 1, dadazuModeRGB8, true);
    DadazuBitmap backdrop(32, 32, 1, dadazuModeRGB8, true);
    Dadazu d(&bitmap, true, nullptr);
    d.setInTransparencyGroup(&backdrop, 3, 4, true, true);
    EXPECT_TRUE(d.getInNonIsolatedGroup());
    EXPECT_TRUE(d.getInKnockoutGroup());

    // The right edge 10.5 reaches into column 10, so 10 is the last column. After the reset below,
    // the whole edge 5 leaves column 4 as the last.
    EXPECT_EQ(d.clipToRect(2, 3, 10.5, 12), dadazuOk);
    EXPECT_EQ(d.getClip()->getXMinI(), 2);
    EXPECT_EQ(d.getClip()->getXMaxI(), 10);
    d.clipResetToRect(0, 0, 5, 5);
    EXPECT_EQ(d.getClip()->getXMaxI(), 4);

    DadazuPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(4, 0);
    triangle.lineTo(0, 4);
    triangle.close();
    EXPECT_EQ(d.clipToPath(triangle, false), dadazuOk);
    // A triangle cannot be expressed by the rectangular bounds, so it is kept as a path of its own
    // in the clip.
    EXPECT_EQ(d.getClip()->getNumPaths(), 1);
    // The anti-aliased clip needs 4 × its top row in 32 bits.
    d.clipResetToRect(0, 1e9, 10, 1e9 + 10);
    // The rasteriser was built with anti-aliasing on. Row 1e9 becomes sub-sample row 4e9, above
    // the largest signed 32-bit value 2147483647, and the call has to answer with an error instead
    // of overflowing.
    EXPECT_EQ(d.clipToPath(triangle, false), dadazuErrGeneric);
}

TEST(DadazuTest, DeepStacksAreReleasedWithoutRecursion)
{
    DadazuBitmap bitmap(4, 4, 1, dadazuModeMono8, false);
    auto d = std::make_unique<Dadazu>(&bitmap, false, nullptr);
    // Each saved state hangs on the one above it. Destroying such a chain by nested destructor
    // calls would need 100000 levels of call stack, so the release has to go through the chain in
    // a loop.
    for (int i = 0; i < 100000; ++i) {
        d->saveState();
    }
    d.reset();
}

TEST(DadazuTest, BothConstructorsCopyTheScreen)
{
    DadazuBitmap bitmap(13, 5, 1, dadazuModeRGB8, true);
    // Both constructors: the screen parameters are copied into the first state.
    DadazuScreenParams params = {dadazuScreenClustered, 4, 2};
    Dadazu withParams(&bitmap, true, &params);
    EXPECT_EQ(withParams.getScreen()->getSize(), 4);
    // A screen built without parameters has size 2, which tells it apart from the size 4 requested
    // above.
    DadazuScreen screen(nullptr);
    Dadazu withScreen(&bitmap, false, screen);
    EXPECT_EQ(withScreen.getScreen()->getSize(), 2);
    EXPECT_NE(withScreen.getScreen(), &screen);
}

} // namespace

// A page cleared row by row as it is touched ends with the bytes of one cleared at once, padding included:
// when read whole, after drawing into some rows, and after flattening rows drawn and untouched.
TEST(DadazuTest, RowsClearedWhenTouchedEndAsAClearedPage)
{
    // The first paper differs in each component and so shows a wrong byte order; the second has
    // equal bytes in its first four components and zeros after them.
    const DadazuColor colors[] = {{200, 150, 100, 50, 25, 12, 6, 3}, {255, 255, 255, 255}};
    for (DadazuColorMode mode : {dadazuModeMono1, dadazuModeMono8, dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8,
                                 dadazuModeCMYK8, dadazuModeDeviceN8}) {
        for (const DadazuColor &paper : colors) {
            for (bool topDown : {true, false}) {
                for (bool flatten : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "mode " << mode << " paper " << int(paper[0]) << " topDown "
                                                      << topDown << " flatten " << flatten);
                    Bytes pages[2];
                    for (int deferred = 0; deferred < 2; ++deferred) {
                        DadazuBitmap bitmap(13, 6, 4, mode, mode != dadazuModeMono1, topDown);
                        Dadazu d(&bitmap, true, nullptr);
                        if (deferred) {
                            d.clearWhenTouched(paper, 0);
                        } else {
                            d.clear(paper, 0);
                        }
                        const DadazuColor ink = {10, 90, 170, 250, 1, 2, 3, 4};
                        d.setFillPattern(std::make_unique<DadazuSolidColor>(ink));
                        d.setFillAlpha(0.6);
                        DadazuPath box = testsupport::dadazuRect(2.5, 1.3, 9.2, 3.6);
                        // Row 0 and row 5 are not touched by the box, so the deferred page has
                        // both drawn and untouched rows to finish. The fractional edges leave
                        // partly covered pixels along the outline.
                        d.fill(&box, false);
                        // Flattening needs an alpha plane; Mono1 has none here, so both of its
                        // flatten runs compare the same drawing.
                        if (flatten && bitmap.hasAlpha()) {
                            d.compositeBackground(paper);
                        }
                        const unsigned char *data = bitmap.getDataPtr();
                        const ptrdiff_t rowSize = bitmap.getRowSize();
                        // With a negative row size the last row has the lowest address. For RGB8,
                        // 39 bytes are padded to 40, so the block starts 200 bytes before data and
                        // is 240 bytes long.
                        const unsigned char *block = rowSize < 0 ? data + 5 * rowSize : data;
                        pages[deferred].assign(block, block + 6 * std::abs(rowSize));
                        if (bitmap.hasAlpha()) {
                            // The alpha plane goes behind the pixel bytes, so one comparison
                            // covers both.
                            pages[deferred].insert(pages[deferred].end(), bitmap.getAlphaPtr(),
                                                   bitmap.getAlphaPtr() + 13 * 6);
                        }
                    }
                    EXPECT_EQ(pages[0], pages[1]);
                }
            }
        }
    }
}
