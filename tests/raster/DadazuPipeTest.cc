/*
 * Checks the pipe that composites pixels into a bitmap, by worked examples, by a table of step
 * choices and by comparing different ways of drawing the same row. A test builds a Canvas, puts
 * state such as transfer tables, clip, soft mask or blend function on its rasteriser, and then
 * calls pipeInit, which picks the step from that state. The pipe is then advanced through the
 * chosen step, the general step or a bulk form, and the bitmap bytes are compared. State therefore
 * has to be set before pipeInit, and a shape after it. Random comparisons use fixed generator
 * seeds.
 */
#include "raster/DadazuPipe.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr DadazuColorMode allModes[] = {dadazuModeMono1, dadazuModeMono8, dadazuModeRGB8,    dadazuModeBGR8,
                                        dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeDeviceN8};

// The mode's own value indexes the table, so it relies on the enum counting from 0 in the order of
// allModes. Mono1 gives 0 because its pixels are bits; callers have to treat that mode apart.
int bytesPerPixel(DadazuColorMode mode)
{
    static const int bpp[] = {0, 1, 3, 3, 4, 4, 8};
    return bpp[mode];
}

// These are the modes whose bytes are amounts of ink. randomSetup varies the overprint mask and
// the additive flag for them alone.
bool isSubtractive(DadazuColorMode mode)
{
    return mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
}

// A bitmap (row pad 1, so that a write past a row's end reaches the next row, or past the last one outside the
// block) and a rasteriser on it.
struct Canvas
{
    Canvas(DadazuColorMode mode, int width, int height, bool alpha, bool antialias = false)
        : bitmap(std::make_unique<DadazuBitmap>(width, height, 1, mode, alpha)),
          dadazu(std::make_unique<Dadazu>(bitmap.get(), antialias, nullptr))
    {
        // Tests compare whole bitmaps and count on a destination that starts at 0, so both planes
        // are cleared before anything is drawn. A bitmap may lack either plane, hence the pointer
        // tests.
        if (bitmap->getDataPtr()) {
            std::memset(bitmap->getDataPtr(), 0, static_cast<size_t>(bitmap->getRowSize()) * height);
        }
        if (bitmap->getAlphaPtr()) {
            std::memset(bitmap->getAlphaPtr(), 0, static_cast<size_t>(width) * height);
        }
    }

    // Counts whole rows, so in Mono1 the unused bits after the last pixel are filled, copied and
    // compared as well.
    size_t dataBytes() const { return static_cast<size_t>(bitmap->getRowSize()) * bitmap->getHeight(); }
    size_t alphaBytes() const { return static_cast<size_t>(bitmap->getWidth()) * bitmap->getHeight(); }

    // Colour rows come first and the alpha plane follows. Two results are comparable when their
    // canvases agree in mode, size and presence of an alpha plane.
    Bytes contents() const
    {
        Bytes b(bitmap->getDataPtr(), bitmap->getDataPtr() + dataBytes());
        if (bitmap->getAlphaPtr()) {
            b.insert(b.end(), bitmap->getAlphaPtr(), bitmap->getAlphaPtr() + alphaBytes());
        }
        return b;
    }

    void randomize(std::mt19937 &rng)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (size_t i = 0; i < dataBytes(); ++i) {
            bitmap->getDataPtr()[i] = static_cast<unsigned char>(byte(rng));
        }
        if (bitmap->getAlphaPtr()) {
            for (size_t i = 0; i < alphaBytes(); ++i) {
                // Empty and opaque destinations are the common ones.
                const int r = byte(rng);
                // Of the 256 draws, 40 give 0 and 40 give 255; the other 176 draw again over the
                // full range of a byte.
                bitmap->getAlphaPtr()[i] = static_cast<unsigned char>(r < 40 ? 0 : r > 215 ? 255 : byte(rng));
            }
        }
    }

    // Copies pixels but no rasteriser state, so transfer tables, clip and blend function have to
    // be set on both canvases. The lengths come from this canvas, so the other one must have the
    // same mode, size and planes.
    void copyFrom(const Canvas &other)
    {
        std::memcpy(bitmap->getDataPtr(), other.bitmap->getDataPtr(), dataBytes());
        if (bitmap->getAlphaPtr()) {
            std::memcpy(bitmap->getAlphaPtr(), other.bitmap->getAlphaPtr(), alphaBytes());
        }
    }

    // The memory bytes of pixel (x, y); Mono1 gives the bit as 0 or 1.
    Bytes pixel(int x, int y) const
    {
        const unsigned char *row = bitmap->getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap->getRowSize();
        if (bitmap->getMode() == dadazuModeMono1) {
            // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 and shifts it
            // right by 5, which matches the bit 0x80 >> 2 that setPixel writes.
            return {static_cast<unsigned char>((row[x >> 3] >> (7 - (x & 7))) & 1)};
        }
        const int bpp = bytesPerPixel(bitmap->getMode());
        return Bytes(row + x * bpp, row + (x + 1) * bpp);
    }

    // In the 8-bit modes the length of value is taken as the pixel size, so it must hold exactly
    // the bytes of one pixel. The default alpha of -1 leaves the alpha plane alone; a value from 0
    // up needs a canvas that has one.
    void setPixel(int x, int y, const Bytes &value, int alpha = -1)
    {
        unsigned char *row = bitmap->getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap->getRowSize();
        if (bitmap->getMode() == dadazuModeMono1) {
            const auto bit = static_cast<unsigned char>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<unsigned char>(value[0] ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        } else {
            std::memcpy(row + x * value.size(), value.data(), value.size());
        }
        if (alpha >= 0) {
            bitmap->getAlphaPtr()[y * bitmap->getWidth() + x] = static_cast<unsigned char>(alpha);
        }
    }

    int alpha(int x, int y) const { return bitmap->getAlpha(x, y); }

    // The bitmap is declared before the rasteriser because members are built in this order and the
    // rasteriser is given the bitmap's address. They are destroyed in reverse, so the bitmap also
    // outlives its user.
    std::unique_ptr<DadazuBitmap> bitmap;
    std::unique_ptr<Dadazu> dadazu;
};

// The state both rasterisers of a comparison get.
struct StateSetup
{
    // The tables are for red, green, blue and gray, in the order setTransfer takes them.
    std::array<std::array<unsigned char, 256>, 4> transfer;
    // One bit stands for one ink, the lowest for the first; with all bits set no ink is held back.
    unsigned int overprintMask = 0xffffffff;
    bool additive = false;
    // Null means no blend function, which leaves the simple and anti-aliased steps open to
    // pipeInit. Any blend function leads to the general step.
    DadazuBlendFunc blend = nullptr;

    void apply(Dadazu &d) const
    {
        d.setTransfer(transfer[0].data(), transfer[1].data(), transfer[2].data(), transfer[3].data());
        d.setOverprintMask(overprintMask, additive);
        d.setBlendFunc(blend);
    }
};

StateSetup randomSetup(std::mt19937 &rng, DadazuColorMode mode, bool withBlend)
{
    std::uniform_int_distribution<int> byte(0, 255);
    StateSetup s;
    // About half of the setups keep identity tables and the rest fill all four with random bytes.
    const bool identity = byte(rng) < 128;
    for (auto &t : s.transfer) {
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<unsigned char>(identity ? i : byte(rng));
        }
    }
    if (isSubtractive(mode) && byte(rng) < 128) {
        // A random byte covers the bits of up to eight inks, enough for DeviceN8.
        s.overprintMask = static_cast<unsigned int>(byte(rng));
        s.additive = byte(rng) < 128;
    }
    if (withBlend) {
        // The index runs from 1 to 15, so entry 0 of the table is never picked.
        s.blend = dadazuBlendFuncs[1 + byte(rng) % 15];
    }
    return s;
}

Bytes randomColor(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes c(8);
    for (auto &b : c) {
        b = static_cast<unsigned char>(byte(rng));
    }
    return c;
}

// Shapes as the rasteriser produces them: runs of full coverage and of none, with partial edges.
Bytes randomShapes(std::mt19937 &rng, int n, int minShape = 0)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes s(static_cast<size_t>(n));
    for (auto &v : s) {
        const int r = byte(rng);
        // Of the 256 draws, 60 give 0, 105 give 255 and 91 draw again. A minShape of 1 lifts zeros
        // to 1, which keeps a row free of shape 0 where the compared steps differ there on
        // purpose.
        v = static_cast<unsigned char>(std::max(minShape, r < 60 ? 0 : r > 150 ? 255 : byte(rng)));
    }
    return s;
}

// Shapes as a glyph row has them: long empty stretches (whole words of zeros) between short runs of partial
// and full coverage.
Bytes glyphRowShapes(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes s(static_cast<size_t>(n), 0);
    // Runs start 8 to 31 pixels apart and are 1 to 6 pixels long, so at least two empty pixels lie
    // between them and at most 30. The first run starts at one of the columns 0 to 19.
    for (int i = byte(rng) % 20; i < n; i += 8 + byte(rng) % 24) {
        for (int k = 0, len = 1 + byte(rng) % 6; k < len && i + k < n; ++k) {
            const int r = byte(rng);
            // Partial values lie between 1 and 254, so a run has no gap inside it.
            s[static_cast<size_t>(i + k)] = static_cast<unsigned char>(r < 100 ? 255 : 1 + byte(rng) % 254);
        }
    }
    return s;
}

// One row through the pipe, pixel by pixel: through the step pipeInit chose, or through the general step.
DadazuPipeStepKind stepRow(Dadazu &d, DadazuPattern *pattern, const Bytes &color, unsigned char aInput, bool usesShape,
                           const Bytes &shapes, int y, bool general)
{
    // Callers may pass three bytes, or none when a pattern supplies the colour. The copy is padded
    // with zeros, so the pointer given to pipeInit has eight bytes behind it.
    Bytes source = color;
    source.resize(8); // colours are always 8 bytes
    DadazuPipe pipe;
    // Drawing starts at column 0 and one step is taken for each entry of shapes. Without usesShape
    // the values do not matter and the length just gives the number of pixels, so it must not
    // exceed the width.
    d.pipeInit(&pipe, 0, y, pattern, source.data(), aInput, usesShape, false);
    for (unsigned char shape : shapes) {
        pipe.shape = shape;
        if (general) {
            d.pipeRun(&pipe);
        } else {
            pipe.run(d, &pipe);
        }
    }
    // This is the step pipeInit chose, even when the general step was run in its place.
    return pipe.stepKind;
}

// A colour source that changes from pixel to pixel and leaves every third column unpainted.
class StripePattern : public DadazuPattern
{
public:
    explicit StripePattern(bool cmykA) : cmyk(cmykA) {}
    std::unique_ptr<DadazuPattern> copy() const override { return std::make_unique<StripePattern>(cmyk); }
    bool getColor(int x, int y, DadazuColorPtr c) override
    {
        // Columns 2, 5, 8 and so on return before c is written, so a caller must not use the
        // buffer after a false result.
        if (x % 3 == 2) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            // At x = 4, y = 0 the first four bytes are 148, 198, 248 and 298 & 0xff = 42; the
            // second one is then zeroed because 4 % 3 is 1.
            c[i] = static_cast<unsigned char>((x * 37 + y * 11 + i * 50) & 0xff);
        }
        if (x % 3 == 1) {
            c[1] = 0; // an unused ink
        }
        return true;
    }
    bool testPosition(int, int) override { return true; }
    // Not being static makes pipeInit keep the pattern in the pipe and ask it for a colour at each
    // pixel, instead of evaluating it once into the pipe's buffer.
    bool isStatic() override { return false; }
    bool isCMYK() override { return cmyk; }

private:
    bool cmyk;
};

// ----- arithmetic -----

TEST(DadazuPipeTest, Div255RoundsEveryProductOfTwoBytes)
{
    int foldedFirstWrong = 0;
    for (int v = 0; v <= 255 * 255; ++v) {
        // Covers all 65026 products from 0 to 65025. Since 255 is odd, no quotient ends in exactly
        // one half, so the rule lround has for ties plays no part.
        ASSERT_EQ(div255(v), static_cast<int>(std::lround(v / 255.0))) << v;
        foldedFirstWrong += ((v + (v >> 8) + 0x80) >> 8) != div255(v);
    }
    // The form that folds the high byte back before rounding is off at 126 values.
    EXPECT_EQ(foldedFirstWrong, 126);
    // The product is 34808, and 34808 / 255 is 136.502, just above the half. The folded form
    // computes (34808 + 135 + 128) >> 8 = 136, so this is one of its wrong values.
    EXPECT_EQ(div255(152 * 229), 137);
}

TEST(DadazuPipeTest, DivisionByAlphaIsExactForEveryNumeratorTheFormulasMake)
{
    // The divisor starts at 1, so a caller has to handle alpha 0 before dividing. The expected
    // quotient is the truncated one of integer division.
    for (int d = 1; d <= 255; ++d) {
        for (int n = 0; n <= 255 * 255; ++n) {
            // The loops visit about 16.6 million pairs, so the pairs are compared plainly and a
            // message is built just for one that differs.
            if (dadazuDivByAlpha(n, d) != n / d) {
                FAIL() << n << " / " << d;
            }
        }
    }
}

TEST(DadazuPipeTest, GammaTableAndBitCounts)
{
    // The index is the number of covered sub-samples out of 16, hence 17 entries. One sub-sample
    // gives 255 / 64, rounded to 4, and eight give 90, so partial coverage is drawn lighter than
    // its share.
    for (int i = 0; i <= 16; ++i) {
        EXPECT_EQ(dadazuAAGamma[i], std::round(255 * std::pow(i / 16.0, 1.5))) << i;
    }
    // The index is a group of four sub-sample bits and the entry is how many of them are set, for
    // example 3 for 0b1011.
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(dadazuBitCount4[v], std::popcount(static_cast<unsigned>(v))) << v;
    }
}

// ----- the choice of steps -----

TEST(DadazuPipeTest, PipeInitChoosesTheStepOnceByTheRules)
{
    using K = DadazuPipeStepKind;
    // The values are separate bits, so one case can ask for several extras at once.
    enum Extra
    {
        none = 0,
        pattern = 1,         // a colour evaluated per pixel
        blend = 2,           // a blend function
        softMask = 4,        // a soft mask in the state
        nonIsolatedPipe = 8, // the pipe composites a non-isolated group
        groupAlpha0 = 16,    // the state is in a non-isolated group whose backdrop has alpha
        groupNoAlpha0 = 32,  // the same, backdrop without alpha
        knockoutGroup = 64,  // the state is in a knockout group
        knockoutPipe = 128,  // the pipe's knockout flag
    };
    struct Case
    {
        DadazuColorMode mode;
        bool alpha;
        unsigned char aInput;
        bool usesShape;
        int extra;
        K kind;
        // The expected resultColorKind depends on the mode and on how the pixel is composited.
        // RGB8 gives 2 for a plain opaque fill, 5 once a shape is used and 9 with a blend function
        // on top of the shape.
        int resultKind;
    } cases[] = {
        {dadazuModeRGB8, true, 255, false, none, K::simple, 2},
        {dadazuModeRGB8, false, 255, false, none, K::general, 2},
        {dadazuModeMono1, false, 255, false, none, K::simple, 3},
        {dadazuModeMono1, true, 255, false, none, K::general, 3},
        {dadazuModeRGB8, true, 255, false, pattern, K::general, 2},
        {dadazuModeRGB8, true, 255, false, blend, K::general, 2},
        {dadazuModeRGB8, true, 128, true, none, K::antialiased, 5},
        {dadazuModeRGB8, true, 255, true, none, K::antialiased, 5},
        {dadazuModeRGB8, true, 128, false, none, K::general, 5},
        {dadazuModeRGB8, true, 255, true, blend, K::general, 9},
        {dadazuModeRGB8, true, 255, true, softMask, K::general, 5},
        {dadazuModeRGB8, true, 255, false, softMask, K::general, 5},
        {dadazuModeRGB8, true, 255, true, nonIsolatedPipe, K::general, 5},
        {dadazuModeRGB8, true, 255, true, groupAlpha0, K::general, 5},
        {dadazuModeRGB8, true, 255, true, groupNoAlpha0, K::antialiased, 5},
        {dadazuModeRGB8, true, 255, false, knockoutGroup, K::general, 5},
        // The anti-aliased step would composite over what a knockout group replaces.
        {dadazuModeRGB8, true, 255, true, knockoutGroup, K::general, 5},
        {dadazuModeRGB8, true, 100, true, knockoutPipe, K::antialiased, 5},
        {dadazuModeRGB8, true, 255, true, pattern, K::general, 5},
        {dadazuModeMono1, false, 255, true, none, K::antialiased, 4},
        {dadazuModeMono1, true, 255, true, none, K::general, 4},
        {dadazuModeMono8, true, 255, false, blend, K::general, 3},
        {dadazuModeMono8, true, 90, true, blend, K::general, 8},
        {dadazuModeBGR8, true, 255, false, none, K::simple, 2},
        {dadazuModeXBGR8, false, 7, true, none, K::general, 5},
        {dadazuModeCMYK8, true, 255, false, none, K::simple, 0},
        {dadazuModeCMYK8, true, 9, true, none, K::antialiased, 6},
        {dadazuModeCMYK8, true, 9, true, blend, K::general, 10},
        {dadazuModeDeviceN8, true, 255, false, blend, K::general, 1},
        {dadazuModeDeviceN8, true, 9, true, none, K::antialiased, 7},
        {dadazuModeDeviceN8, true, 9, true, blend, K::general, 11},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.mode, 8, 2, c.alpha);
        Dadazu &d = *canvas.dadazu;
        // The two backdrops differ just in their alpha plane, which decides between the general
        // and the anti-aliased step for a non-isolated group. They are declared in the loop body
        // so that they are still alive when pipeInit looks at the group state.
        DadazuBitmap backWithAlpha(8, 2, 1, c.mode, true), backWithout(8, 2, 1, c.mode, false);
        // All of this state goes onto the rasteriser before pipeInit, because the step is chosen
        // there and stays with the pipe.
        if (c.extra & blend) {
            d.setBlendFunc(blendMultiply);
        }
        if (c.extra & softMask) {
            d.setSoftMask(std::make_unique<DadazuBitmap>(8, 2, 1, dadazuModeMono8, false));
        }
        if (c.extra & groupAlpha0) {
            d.setInTransparencyGroup(&backWithAlpha, 0, 0, true, false);
        }
        if (c.extra & groupNoAlpha0) {
            d.setInTransparencyGroup(&backWithout, 0, 0, true, false);
        }
        if (c.extra & knockoutGroup) {
            // A knockout group needs no backdrop here: the last two arguments say that it is not
            // non-isolated and that it knocks out.
            d.setInTransparencyGroup(nullptr, 0, 0, false, true);
        }
        StripePattern stripes(false);
        const DadazuColor someColor = {1, 2, 3};
        DadazuSolidColor solid(someColor);
        DadazuPipe pipe;
        // The cast gives both branches of the conditional a common pointer type. The colour
        // pointer is null because a pattern is passed in either case, and the masked bits turn
        // into bool arguments.
        d.pipeInit(&pipe, 0, 0, (c.extra & pattern) ? static_cast<DadazuPattern *>(&stripes) : &solid, nullptr,
                   c.aInput, c.usesShape, c.extra & nonIsolatedPipe, c.extra & knockoutPipe);
        const std::string what = "mode " + std::to_string(c.mode) + " alpha " + std::to_string(c.alpha) + " aInput " +
                                 std::to_string(c.aInput) + " shape " + std::to_string(c.usesShape) + " extra " +
                                 std::to_string(c.extra);
        EXPECT_EQ(pipe.stepKind, c.kind) << what;
        EXPECT_EQ(pipe.resultColorKind, c.resultKind) << what;
        // A static pattern is evaluated once, into the pipe's own buffer.
        EXPECT_EQ(pipe.pattern, (c.extra & pattern) ? &stripes : nullptr) << what;
        EXPECT_EQ(pipe.srcColor, pipe.srcColorBuf) << what;
        // The pipe starts with shape 0, so a caller that uses shapes has to store one after
        // pipeInit and before the first step.
        EXPECT_EQ(pipe.shape, 0) << what;
    }
}

// ----- worked examples of the pipeline steps -----

TEST(DadazuPipeTest, OpaqueFillWithAndWithoutAlphaPlaneGivesTheSameColour)
{
    const Bytes color = {10, 200, 30, 0, 0, 0, 0, 0};
    Canvas withAlpha(dadazuModeRGB8, 5, 1, true), without(dadazuModeRGB8, 5, 1, false);
    EXPECT_EQ(stepRow(*withAlpha.dadazu, nullptr, color, 255, false, Bytes(5, 0), 0, false),
              DadazuPipeStepKind::simple);
    EXPECT_EQ(stepRow(*without.dadazu, nullptr, color, 255, false, Bytes(5, 0), 0, false), DadazuPipeStepKind::general);
    // The alpha plane started at 0, so 255 shows that the simple step writes alpha along with the
    // colour.
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(withAlpha.pixel(x, 0), (Bytes{10, 200, 30}));
        EXPECT_EQ(without.pixel(x, 0), (Bytes{10, 200, 30}));
        EXPECT_EQ(withAlpha.alpha(x, 0), 255);
    }
}

TEST(DadazuPipeTest, AlphaCompositingInEveryMode)
{
    // aSrc 128 over aDest 128: alpha 128 + 128 - div255(16384) = 192, colour ((192 - 128) × 50 + 128 × 200) / 192.
    for (DadazuColorMode mode : allModes) {
        // A one-bit pixel cannot hold the mixed value of 150 expected below.
        if (mode == dadazuModeMono1) {
            continue;
        }
        for (bool viaShape : {false, true}) {
            Canvas canvas(mode, 3, 1, true);
            const int bpp = bytesPerPixel(mode);
            for (int x = 0; x < 3; ++x) {
                canvas.setPixel(x, 0, Bytes(bpp, 50), 128);
            }
            // The same opacity from the constant alpha (general step) or from the shape (anti-aliased step).
            const DadazuPipeStepKind kind = stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), viaShape ? 255 : 128,
                                                    viaShape, Bytes(3, 128), 0, false);
            EXPECT_EQ(kind, viaShape ? DadazuPipeStepKind::antialiased : DadazuPipeStepKind::general);
            Bytes expected(bpp, 150);
            if (mode == dadazuModeXBGR8) {
                // The fourth byte of this mode is filler that the steps set to 255, whatever the
                // source or the destination held.
                expected[3] = 255;
            }
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(canvas.pixel(x, 0), expected) << "mode " << mode << " shape " << viaShape;
                EXPECT_EQ(canvas.alpha(x, 0), 192) << "mode " << mode << " shape " << viaShape;
            }
        }
    }
}

TEST(DadazuPipeTest, AntialiasedStepAtFullAndZeroCoverage)
{
    for (DadazuColorMode mode : {dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8}) {
        Canvas canvas(mode, 2, 1, true);
        const int bpp = bytesPerPixel(mode);
        canvas.setPixel(0, 0, Bytes(bpp, 77), 40);
        // With shape 0 over alpha 0 the result has no alpha to divide by. The step writes colour 0
        // then, so the old 77 is expected to vanish and not to be kept.
        canvas.setPixel(1, 0, Bytes(bpp, 77), 0);
        stepRow(*canvas.dadazu, nullptr, {10, 20, 30}, 255, true, {255, 0}, 0, false);
        // Source colours are passed in the order red, green, blue; the two BGR modes store them
        // the other way round in memory.
        Bytes source = mode == dadazuModeRGB8 ? Bytes{10, 20, 30} : Bytes{30, 20, 10};
        Bytes empty(3, 0);
        if (mode == dadazuModeXBGR8) {
            source.push_back(255);
            // The filler byte is 255 even where the pixel ends up empty.
            empty.push_back(255);
        }
        EXPECT_EQ(canvas.pixel(0, 0), source);
        EXPECT_EQ(canvas.alpha(0, 0), 255);
        EXPECT_EQ(canvas.pixel(1, 0), empty);
        EXPECT_EQ(canvas.alpha(1, 0), 0);
    }
}

TEST(DadazuPipeTest, OverprintMaskAndAdditiveInks)
{
    struct Case
    {
        DadazuColorMode mode;
        bool additive;
        bool antialiased;
        Bytes expected;
    } cases[] = {
        {dadazuModeCMYK8, false, false, {200, 100, 200, 100}},
        {dadazuModeCMYK8, true, false, {255, 100, 255, 100}},
        {dadazuModeCMYK8, true, true, {255, 100, 255, 100}},
        {dadazuModeDeviceN8, false, false, {200, 100, 200, 100, 100, 100, 100, 100}},
        // DeviceN8 always replaces.
        {dadazuModeDeviceN8, true, false, {200, 100, 200, 100, 100, 100, 100, 100}},
        {dadazuModeDeviceN8, true, true, {200, 100, 200, 100, 100, 100, 100, 100}},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.mode, 4, 1, true);
        // Bits 0 and 2 are set, so the first and third inks are painted and the others stay at
        // 100. Adding gives 100 + 200 = 300, which is held at 255. In DeviceN8 the bits of inks
        // five to eight are clear too, so those inks also stay.
        canvas.dadazu->setOverprintMask(0b0101, c.additive);
        for (int x = 0; x < 4; ++x) {
            canvas.setPixel(x, 0, Bytes(bytesPerPixel(c.mode), 100), 255);
        }
        // Two pixels stepped, two in bulk.
        DadazuPipe pipe;
        const Bytes ink(8, 200);
        // One pipe draws all four pixels: the two steps leave it at column 2, where the bulk run
        // goes on.
        canvas.dadazu->pipeInit(&pipe, 0, 0, nullptr, ink.data(), 255, c.antialiased, false);
        pipe.shape = 255;
        pipe.run(*canvas.dadazu, &pipe);
        pipe.run(*canvas.dadazu, &pipe);
        canvas.dadazu->pipeRunSpan(&pipe, 2);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(canvas.pixel(x, 0), c.expected) << c.mode << " additive " << c.additive << " at " << x;
        }
    }
}

TEST(DadazuPipeTest, TransferTablesInEveryMode)
{
    // R: 255 - i, G: i / 2, B: i, gray: 255 - i; the inks follow (C = 255 - i, M = 255 - (255 - i) / 2,
    // Y = i, K = 255 - i).
    unsigned char r[256], g[256], b[256], gray[256];
    // An ink looks up its complement and complements the result. The second ink is 20, so g[235] =
    // 117 gives 255 - 117 = 138; the fourth is 40, so gray[215] = 40 gives 215.
    for (int i = 0; i < 256; ++i) {
        r[i] = static_cast<unsigned char>(255 - i);
        g[i] = static_cast<unsigned char>(i / 2);
        b[i] = static_cast<unsigned char>(i);
        gray[i] = static_cast<unsigned char>(255 - i);
    }
    // The last four inks of DeviceN8 have no table and come out as 50, 60, 70 and 80. Mono8 takes
    // its gray from the first byte, so 10 becomes 245.
    const Bytes color = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Case
    {
        DadazuColorMode mode;
        Bytes expected;
    } cases[] = {
        {dadazuModeMono8, {245}},
        {dadazuModeRGB8, {245, 10, 30}},
        {dadazuModeBGR8, {30, 10, 245}},
        {dadazuModeXBGR8, {30, 10, 245, 255}},
        {dadazuModeCMYK8, {245, 138, 30, 215}},
        {dadazuModeDeviceN8, {245, 138, 30, 215, 50, 60, 70, 80}},
    };
    for (const Case &c : cases) {
        // Opaque (simple step), coverage (anti-aliased step), and the general step.
        for (int road = 0; road < 3; ++road) {
            // The destination is empty and the coverage full, so the result is the transferred
            // source colour itself, whichever of the three steps runs.
            Canvas canvas(c.mode, 1, 1, true);
            canvas.dadazu->setTransfer(r, g, b, gray);
            stepRow(*canvas.dadazu, nullptr, color, 255, road == 1, {255}, 0, road == 2);
            EXPECT_EQ(canvas.pixel(0, 0), c.expected) << c.mode << " road " << road;
        }
    }
}

TEST(DadazuPipeTest, OneBitPixelsAreSetAtOrAboveTheScreenThreshold)
{
    // There is no alpha plane because a one-bit canvas gets the simple step just in that case.
    Canvas canvas(dadazuModeMono1, 8, 2, false);
    DadazuScreen *screen = canvas.dadazu->getScreen();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int threshold = screen->getThreshold(x, y);
            // A threshold of 0 would make threshold - 1 wrap around to 255 in the byte below, and
            // the pixel would be set instead of cleared.
            ASSERT_GT(threshold, 0);
            for (bool general : {false, true}) {
                for (int delta : {0, -1}) {
                    // The pixel starts as the opposite of the expected bit, so a step that writes
                    // nothing fails the test.
                    canvas.setPixel(x, y, {static_cast<unsigned char>(delta == 0 ? 0 : 1)});
                    DadazuPipe pipe;
                    const Bytes value(8, static_cast<unsigned char>(threshold + delta));
                    canvas.dadazu->pipeInit(&pipe, x, y, nullptr, value.data(), 255, false, false);
                    if (general) {
                        canvas.dadazu->pipeRun(&pipe);
                    } else {
                        pipe.run(*canvas.dadazu, &pipe);
                    }
                    EXPECT_EQ(canvas.pixel(x, y)[0], delta == 0 ? 1 : 0) << x << "," << y << " general " << general;
                }
            }
        }
    }
}

TEST(DadazuPipeTest, OneBitAntialiasedStepRoundsWhereTheGeneralStepTruncates)
{
    // 200 × 130 / 255 = 101.96: the anti-aliased step makes it 102, the general step 101; a gray transfer
    // that jumps between the two shows the difference in the bit.
    unsigned char jump[256], identity[256];
    for (int i = 0; i < 256; ++i) {
        jump[i] = i >= 102 ? 255 : 0;
        identity[i] = static_cast<unsigned char>(i);
    }
    // The destination starts at 0 and adds nothing to the sum. The table turns 101 into 0, which
    // stays below any positive threshold, and 102 into 255, so the rounding alone decides the bit.
    for (bool general : {false, true}) {
        Canvas canvas(dadazuModeMono1, 1, 1, false);
        canvas.dadazu->setTransfer(identity, identity, identity, jump);
        const DadazuPipeStepKind kind = stepRow(*canvas.dadazu, nullptr, Bytes(8, 130), 200, true, {255}, 0, general);
        // Both rounds report the anti-aliased step, since the choice depends on the state and not
        // on the step that is run.
        EXPECT_EQ(kind, DadazuPipeStepKind::antialiased);
        EXPECT_EQ(canvas.pixel(0, 0)[0], general ? 0 : 1);
    }
}

TEST(DadazuPipeTest, NonIsolatedGroupRemovesItsBackdropFromTheSource)
{
    // shape 128 over aDest 64: t = 64 × 255 / 128 - 64 = 63; the source 200 over 100 becomes
    // 200 + (100 × 63) / 255 = 224, aSrc = 128, aResult = 160, colour (32 × 100 + 128 × 224) / 160 = 199.
    Canvas canvas(dadazuModeMono8, 1, 1, true);
    canvas.setPixel(0, 0, {100}, 64);
    // The pipe is used for both canvases below; pipeInit sets it up afresh for the second.
    DadazuPipe pipe;
    const Bytes source(8, 200);
    canvas.dadazu->pipeInit(&pipe, 0, 0, nullptr, source.data(), 255, true, true);
    EXPECT_EQ(pipe.stepKind, DadazuPipeStepKind::general);
    pipe.shape = 128;
    pipe.run(*canvas.dadazu, &pipe);
    EXPECT_EQ(canvas.pixel(0, 0), Bytes{199});
    EXPECT_EQ(canvas.alpha(0, 0), 160);

    // With knockout and a shape reaching the knockout opacity the destination alpha is dropped first:
    // aResult = 128, colour = 224.
    Canvas knocked(dadazuModeMono8, 1, 1, true);
    knocked.setPixel(0, 0, {100}, 64);
    // The last two arguments are the knockout flag and the opacity a shape has to reach, and the
    // shape of 128 just reaches it. The colour remains 224 and not 200, so removing the backdrop
    // still counts the former alpha of 64.
    knocked.dadazu->pipeInit(&pipe, 0, 0, nullptr, source.data(), 255, true, true, true, 128);
    pipe.shape = 128;
    pipe.run(*knocked.dadazu, &pipe);
    EXPECT_EQ(knocked.pixel(0, 0), Bytes{224});
    EXPECT_EQ(knocked.alpha(0, 0), 128);
}

TEST(DadazuPipeTest, KnockoutGroupAlphaReplacesWhatTheShapeCovers)
{
    // aSrc 128 (opacity 128, full shape) over aDest 100 and colour 50. In a knockout group the general step,
    // which the choice takes there, gives aResult = min(255, 128 + div255(0 × 100)) = 128 and the source colour.
    for (bool general : {true, false}) {
        // The opacity of 128 with full shape shows that the shape, and not the opacity, decides
        // how much of the destination goes: nothing is left of alpha 100 or colour 50.
        Canvas canvas(dadazuModeRGB8, 1, 1, true);
        canvas.dadazu->setInTransparencyGroup(nullptr, 0, 0, false, true);
        canvas.setPixel(0, 0, {50, 50, 50}, 100);
        const DadazuPipeStepKind kind = stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), 128, true, {255}, 0, general);
        EXPECT_EQ(kind, DadazuPipeStepKind::general);
        EXPECT_EQ(canvas.pixel(0, 0), Bytes(3, 200)) << general;
        EXPECT_EQ(canvas.alpha(0, 0), 128) << general;
    }
    // Partial shape: the uncovered part keeps the destination, aResult = 64 + div255(127 × 100) = 114.
    Canvas canvas(dadazuModeMono8, 1, 1, true);
    canvas.dadazu->setInTransparencyGroup(nullptr, 0, 0, false, true);
    canvas.setPixel(0, 0, {50}, 100);
    // The source alpha is div255(128 × 128) = 64. The uncovered share is 255 - 128 = 127, and
    // div255(127 × 100) = 50 is the alpha that the destination keeps.
    stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), 128, true, {128}, 0, true);
    EXPECT_EQ(canvas.alpha(0, 0), 114);
    // The first 50 is the alpha kept and the second the old colour: (2500 + 12800) / 114 truncates
    // to 134.
    EXPECT_EQ(canvas.pixel(0, 0), Bytes{(50 * 50 + 64 * 200) / 114});
}

TEST(DadazuPipeTest, KnockoutGroupBlendsWithTheGroupsBackdrop)
{
    // Multiply of 200 at full opacity and shape, over a group pixel of colour 50. The backdrop bitmap, at
    // offset (1, 0), holds 100: the blend is 200 × 100 / 255 = 78.
    struct Case
    {
        bool backdropAlpha; // the group's initial alpha (alpha0) comes from the backdrop's alpha plane
        int destAlpha;
        int expected;
    } cases[] = {
        // With alpha0 = 255 the blend counts fully (alphaIm1 = alpha0).
        {true, 0, 78},
        // Without alpha0 a knockout group ignores what lies below (alphaIm1 = 0): the source as it is.
        {false, 128, 200},
    };
    for (const Case &c : cases) {
        // The backdrop is one pixel wider than the canvas, so with the offset of 1 the canvas
        // columns 0 and 1 fall on backdrop columns 1 and 2.
        DadazuBitmap back(3, 1, 1, dadazuModeMono8, c.backdropAlpha);
        std::memset(back.getDataPtr(), 100, 3);
        if (c.backdropAlpha) {
            std::memset(back.getAlphaPtr(), 255, 3);
        }
        Canvas canvas(dadazuModeMono8, 2, 1, true);
        // Colour 50 differs from the backdrop's 100 so that the two can be told apart: multiplying
        // by the group's own pixel would give 39 instead of 78.
        canvas.setPixel(0, 0, {50}, c.destAlpha);
        canvas.dadazu->setInTransparencyGroup(&back, 1, 0, true, true);
        canvas.dadazu->setBlendFunc(blendMultiply);
        stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), 255, true, {255}, 0, false);
        EXPECT_EQ(canvas.pixel(0, 0), Bytes{static_cast<unsigned char>(c.expected)}) << c.backdropAlpha;
        EXPECT_EQ(canvas.alpha(0, 0), 255);
    }
}

TEST(DadazuPipeTest, BlendFunctionsThroughThePipeInEveryMode)
{
    // Multiply of 128 over 128: gray and RGB darken to 64, inks darken to 192. Opaque over an opaque
    // destination gives the blend itself; with opacity 128 the blend is mixed with the backdrop.
    struct Case
    {
        DadazuColorMode mode;
        // For inks the blend works on complements: 127 × 127 / 255 = 63, and 255 - 63 = 192. At
        // half opacity gray gives (127 × 128 + 128 × 64) / 255 = 95 and an ink (127 × 128 + 128 ×
        // 192) / 255 = 160.
        int opaque, half;
    } cases[] = {
        {dadazuModeMono8, 64, 95}, {dadazuModeRGB8, 64, 95},    {dadazuModeBGR8, 64, 95},
        {dadazuModeXBGR8, 64, 95}, {dadazuModeCMYK8, 192, 160}, {dadazuModeDeviceN8, 192, 160},
    };
    for (const Case &c : cases) {
        for (bool half : {false, true}) {
            Canvas canvas(c.mode, 1, 1, true);
            canvas.dadazu->setBlendFunc(blendMultiply);
            const int bpp = bytesPerPixel(c.mode);
            canvas.setPixel(0, 0, Bytes(bpp, 128), 255);
            stepRow(*canvas.dadazu, nullptr, Bytes(8, 128), half ? 128 : 255, false, {0}, 0, false);
            Bytes expected(bpp, static_cast<unsigned char>(half ? c.half : c.opaque));
            if (c.mode == dadazuModeXBGR8) {
                expected[3] = 255;
            }
            EXPECT_EQ(canvas.pixel(0, 0), expected) << c.mode << " half " << half;
            EXPECT_EQ(canvas.alpha(0, 0), 255);
        }
    }
    // Over an empty destination the source shows unblended.
    Canvas canvas(dadazuModeRGB8, 1, 1, true);
    canvas.dadazu->setBlendFunc(blendDifference);
    canvas.setPixel(0, 0, {128, 128, 128}, 0);
    // Difference against the stored 128 would give 118, 108 and 98. Alpha 0 means that there is no
    // backdrop to blend with, so the colour left in the pixel must not show.
    stepRow(*canvas.dadazu, nullptr, {10, 20, 30}, 255, false, {0}, 0, false);
    EXPECT_EQ(canvas.pixel(0, 0), (Bytes{10, 20, 30}));
}

TEST(DadazuPipeTest, SoftMaskScalesTheOpacity)
{
    Canvas canvas(dadazuModeRGB8, 3, 2, true);
    auto mask = std::make_unique<DadazuBitmap>(3, 2, 1, dadazuModeMono8, false);
    // The mask has one byte per pixel, and its first row gives full, half and no opacity to the
    // three columns drawn below.
    const unsigned char bytes[6] = {255, 128, 0, 0, 0, 0};
    std::memcpy(mask->getDataPtr(), bytes, 6);
    canvas.dadazu->setSoftMask(std::move(mask));
    for (int x = 0; x < 3; ++x) {
        canvas.setPixel(x, 0, {50, 50, 50}, 128);
    }
    stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), 255, false, Bytes(3, 0), 0, false);
    EXPECT_EQ(canvas.alpha(0, 0), 255);
    EXPECT_EQ(canvas.pixel(0, 0), Bytes(3, 200));
    EXPECT_EQ(canvas.alpha(1, 0), 192); // div255(128 × 255) = 128 over 128
    EXPECT_EQ(canvas.pixel(1, 0), Bytes(3, 150));
    // Mask value 0 makes the source alpha 0, and (128 × 50) / 128 returns the old colour
    // unchanged.
    EXPECT_EQ(canvas.alpha(2, 0), 128);
    EXPECT_EQ(canvas.pixel(2, 0), Bytes(3, 50));
}

TEST(DadazuPipeTest, SoftMaskSmallerThanTheBitmapLetsNothingThrough)
{
    // A mask whose storage was refused comes as a 1 × 1 bitmap: it must not be read past its end.
    Canvas canvas(dadazuModeRGB8, 40, 3, true);
    std::mt19937 rng(1);
    canvas.randomize(rng);
    // Row 2, the row drawn, gets a fixed alpha above 0. Compositing a source of alpha 0 over an
    // empty pixel would write colour 0 and alter random pixels, while (200 × c) / 200 gives back
    // each byte.
    for (int x = 0; x < 40; ++x) {
        canvas.setPixel(x, 2, {1, 2, 3}, 200);
    }
    const Bytes before = canvas.contents();
    auto mask = std::make_unique<DadazuBitmap>(1, 1, 1, dadazuModeMono8, false);
    // The one mask pixel is fully open, so stretching it over the bitmap would paint the row and
    // be noticed.
    mask->getDataPtr()[0] = 255;
    canvas.dadazu->setSoftMask(std::move(mask));
    stepRow(*canvas.dadazu, nullptr, Bytes(8, 200), 255, false, Bytes(40, 0), 2, false);
    EXPECT_EQ(canvas.contents(), before);
}

TEST(DadazuPipeTest, PerPixelPatternSkipsUnpaintedPixelsAndSetsOverprintFromItsInks)
{
    Canvas canvas(dadazuModeCMYK8, 6, 1, true);
    for (int x = 0; x < 6; ++x) {
        canvas.setPixel(x, 0, {9, 9, 9, 9}, 255);
    }
    // Overprint and overprint mode 1, together with a pattern that reports CMYK, make the step
    // derive the mask from the colour of each pixel.
    canvas.dadazu->setFillOverprint(true);
    canvas.dadazu->setOverprintMode(1);
    StripePattern stripes(true);
    stepRow(*canvas.dadazu, &stripes, {}, 255, false, Bytes(6, 0), 0, false);
    for (int x = 0; x < 6; ++x) {
        DadazuColor c = {};
        // The pattern is asked again for the colour the pipe must have seen. A false result means
        // that the pixel keeps its 9s.
        if (!stripes.getColor(x, 0, c)) {
            EXPECT_EQ(canvas.pixel(x, 0), (Bytes{9, 9, 9, 9})) << x;
            continue;
        }
        // Inks the pattern leaves at 0 are not painted.
        const Bytes expected = {
            c[0] ? c[0] : static_cast<unsigned char>(9), c[1] ? c[1] : static_cast<unsigned char>(9),
            c[2] ? c[2] : static_cast<unsigned char>(9), c[3] ? c[3] : static_cast<unsigned char>(9)};
        EXPECT_EQ(canvas.pixel(x, 0), expected) << x;
    }
    // The step stores the mask in the rasteriser's state, where it outlasts the row. At x = 4 the
    // inks are 148, 0, 248 and 42, which sets bits 0, 2 and 3; x = 5 is unpainted and leaves the
    // mask alone.
    EXPECT_EQ(canvas.dadazu->getState()->overprintMask, 0b1101u); // from the last painted pixel, x = 4
}

// ----- specialised steps against the general step -----

// Where the formulas agree the bytes must agree: the simple steps in all seven modes, the anti-aliased steps in
// the six 8-bit modes (the one-bit step rounds, tested above).
TEST(DadazuPipeTest, SpecialisedStepsGiveTheGeneralStepsBytes)
{
    std::mt19937 rng(35);
    std::uniform_int_distribution<int> byte(0, 255);
    for (DadazuColorMode mode : allModes) {
        for (int trial = 0; trial < 300; ++trial) {
            // Odd trials use the anti-aliased step and even ones the simple step, except that
            // Mono1 stays with the simple step throughout.
            const bool aa = trial % 2 == 1 && mode != dadazuModeMono1;
            const int width = 1 + byte(rng) % 37;
            // The alpha plane follows the mode because the simple step is chosen with one in the
            // 8-bit modes and without one in Mono1. Otherwise the expected kind would not match.
            const bool alpha = mode != dadazuModeMono1;
            Canvas a(mode, width, 2, alpha), b(mode, width, 2, alpha);
            a.randomize(rng);
            b.copyFrom(a);
            const StateSetup setup = randomSetup(rng, mode, false);
            setup.apply(*a.dadazu);
            setup.apply(*b.dadazu);
            const Bytes color = randomColor(rng);
            const int r = byte(rng);
            // Simple trials need 255, since any other opacity rules the simple step out.
            // Anti-aliased trials lean towards the two ends, 255 and 0, and otherwise take a
            // random byte.
            const auto aInput = static_cast<unsigned char>(!aa || r < 60 ? 255 : r < 80 ? 0 : byte(rng));
            // Additive inks differ on purpose at shape 0: the anti-aliased step does not add there.
            const Bytes shapes = randomShapes(rng, width, setup.additive ? 1 : 0);
            // Row 1 of two is drawn, so the comparison also shows whether row 0 was left alone.
            const DadazuPipeStepKind kind = stepRow(*a.dadazu, nullptr, color, aInput, aa, shapes, 1, false);
            ASSERT_EQ(kind, aa ? DadazuPipeStepKind::antialiased : DadazuPipeStepKind::simple);
            stepRow(*b.dadazu, nullptr, color, aInput, aa, shapes, 1, true);
            ASSERT_EQ(a.contents(), b.contents()) << "mode " << mode << " trial " << trial;
        }
    }
}

TEST(DadazuPipeTest, AdditiveInksAtZeroShapeFollowEachStepsOwnRule)
{
    // Shape 0 leaves aSrc 0, so both steps compute the destination colour 100; the general step then adds it
    // (200), the anti-aliased one replaces (100).
    for (bool general : {false, true}) {
        Canvas canvas(dadazuModeCMYK8, 1, 1, true);
        // All four inks are open to painting, so the mask has no part in the difference. The
        // source value 30 appears in neither result.
        canvas.dadazu->setOverprintMask(0xf, true);
        canvas.setPixel(0, 0, Bytes(4, 100), 255);
        stepRow(*canvas.dadazu, nullptr, Bytes(8, 30), 255, true, {0}, 0, general);
        EXPECT_EQ(canvas.pixel(0, 0), Bytes(4, general ? 200 : 100)) << general;
    }
}

// ----- bulk forms against stepping -----

struct PipeConfig
{
    const char *name;
    // Whether an opaque fill gets the simple step depends on this plane together with the mode:
    // the 8-bit modes need it, Mono1 must not have it. Running both opaque rows in all modes
    // therefore covers the bulk forms of the simple and of the general step.
    bool alphaPlane;
    unsigned char aInput;
    bool usesShape;
    bool blend;
};

const PipeConfig pipeConfigs[] = {
    {"opaque", true, 255, false, false},          {"opaque without alpha plane", false, 255, false, false},
    {"coverage", true, 255, true, false},         {"coverage and opacity", true, 140, true, false},
    {"opacity and blend", true, 140, true, true}, {"opaque blend", true, 255, false, true},
};

TEST(DadazuPipeTest, BulkRunsGiveTheBytesOfSteppingEachPixel)
{
    std::mt19937 rng(351);
    std::uniform_int_distribution<int> byte(0, 255);
    for (DadazuColorMode mode : allModes) {
        for (const PipeConfig &config : pipeConfigs) {
            for (int trial = 0; trial < 40; ++trial) {
                const int width = 1 + byte(rng) % 150;
                Canvas stepped(mode, width, 2, config.alphaPlane), span(mode, width, 2, config.alphaPlane),
                    shapes(mode, width, 2, config.alphaPlane), drawn(mode, width, 2, config.alphaPlane);
                stepped.randomize(rng);
                const StateSetup setup = randomSetup(rng, mode, config.blend);
                // The loop includes stepped itself, so that all four canvases hold the same pixels
                // and get the same state before anything is drawn.
                for (Canvas *c : {&stepped, &span, &shapes, &drawn}) {
                    c->copyFrom(stepped);
                    setup.apply(*c->dadazu);
                }
                const Bytes color = randomColor(rng);
                // Every third trial uses full shape and the others a value from 1 to 255. Shape 0
                // is left to the rows further down, where it means that a pixel is skipped.
                const auto shape = static_cast<unsigned char>(trial % 3 == 0 ? 255 : 1 + byte(rng) % 255);
                const int x0 = byte(rng) % width;
                // With x0 below width, n is at least 1 and the run ends at the last column or
                // before it.
                const int n = 1 + byte(rng) % (width - x0);
                const std::string what =
                    std::string(config.name) + " mode " + std::to_string(mode) + " trial " + std::to_string(trial);

                // A run with one shape: stepped, as pipeRunSpan, and as drawSpan without clip tests.
                DadazuPipe pipe;
                stepped.dadazu->pipeInit(&pipe, x0, 1, nullptr, color.data(), config.aInput, config.usesShape, false);
                pipe.shape = shape;
                for (int i = 0; i < n; ++i) {
                    pipe.run(*stepped.dadazu, &pipe);
                }
                // A step moves the pipe one column on, and the bulk form has to leave it at the
                // same place so that drawing can continue from there.
                EXPECT_EQ(pipe.x, x0 + n);
                span.dadazu->pipeInit(&pipe, x0, 1, nullptr, color.data(), config.aInput, config.usesShape, false);
                pipe.shape = shape;
                span.dadazu->pipeRunSpan(&pipe, n);
                EXPECT_EQ(pipe.x, x0 + n);
                ASSERT_EQ(span.contents(), stepped.contents()) << what;
                // The pipe is set up at (0, 0) on purpose: drawSpan has to move it to column x0 of
                // row 1 itself. Its end column is inclusive, hence x0 + n - 1.
                drawn.dadazu->pipeInit(&pipe, 0, 0, nullptr, color.data(), config.aInput, config.usesShape, false);
                pipe.shape = shape;
                drawn.dadazu->drawSpan(&pipe, x0, x0 + n - 1, 1, true);
                ASSERT_EQ(drawn.contents(), stepped.contents()) << what;

                // A row of shapes, zeros skipped: stepped against pipeRunShapes.
                const Bytes row = trial % 4 == 1 ? glyphRowShapes(rng, width) : randomShapes(rng, width);
                stepped.dadazu->pipeInit(&pipe, 0, 0, nullptr, color.data(), config.aInput, config.usesShape, false);
                for (unsigned char s : row) {
                    if (s == 0) {
                        // A zero shape moves the pipe on without running the step. The step would
                        // not always be neutral there: it clears the colour of an empty pixel, and
                        // the general one adds inks.
                        stepped.dadazu->pipeIncX(&pipe);
                    } else {
                        pipe.shape = s;
                        pipe.run(*stepped.dadazu, &pipe);
                    }
                }
                // The bulk form must leave the last non-zero shape in the pipe, as stepping does,
                // or the 0 from pipeInit if the whole row is empty.
                const unsigned char lastShape = pipe.shape;
                // At this point span holds what stepped held before this row, as the comparison
                // above has shown, so both ways start from the same pixels.
                shapes.copyFrom(span);
                shapes.dadazu->pipeInit(&pipe, 0, 0, nullptr, color.data(), config.aInput, config.usesShape, false);
                shapes.dadazu->pipeRunShapes(&pipe, row.data(), width);
                ASSERT_EQ(shapes.contents(), stepped.contents()) << what;
                EXPECT_EQ(pipe.x, width);
                EXPECT_EQ(pipe.shape, lastShape) << what;
            }
        }
    }
}

TEST(DadazuPipeTest, PerPixelPatternRunsMatchStepping)
{
    for (DadazuColorMode mode : allModes) {
        Canvas stepped(mode, 50, 1, mode != dadazuModeMono1), span(mode, 50, 1, mode != dadazuModeMono1);
        StripePattern stripes(false);
        DadazuPipe pipe;
        stepped.dadazu->pipeInit(&pipe, 3, 0, &stripes, nullptr, 255, false, false);
        for (int i = 0; i < 40; ++i) {
            pipe.run(*stepped.dadazu, &pipe);
        }
        span.dadazu->pipeInit(&pipe, 0, 0, &stripes, nullptr, 255, false, false);
        // Columns 3 to 42 inclusive are the 40 pixels stepped above. The clip is tested here, but
        // it still admits the whole bitmap, so the pattern alone leaves gaps.
        span.dadazu->drawSpan(&pipe, 3, 42, 0, false);
        EXPECT_EQ(span.contents(), stepped.contents()) << mode;
    }
}

// ----- spans and anti-aliased rows -----

DadazuPath triangle(double x0, double y0, double x1, double y1, double x2, double y2)
{
    DadazuPath p;
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    p.lineTo(x2, y2);
    // Closing adds the starting point again, which makes the clip path a closed subpath of four
    // points.
    p.close();
    return p;
}

TEST(DadazuPipeTest, DrawSpanPaintsOnlyWhatTheClipAdmits)
{
    const Bytes red = {255, 0, 0};
    for (bool withPath : {false, true}) {
        Canvas span(dadazuModeRGB8, 30, 20, true), pixels(dadazuModeRGB8, 30, 20, true);
        for (Canvas *c : {&span, &pixels}) {
            // The rectangle is set first and the path then narrows it, so in the second round a
            // pixel must lie inside both.
            c->dadazu->clipToRect(3, 1, 27, 18);
            if (withPath) {
                c->dadazu->clipToPath(triangle(0, 0, 30, 10, 5, 20), false);
            }
        }
        const DadazuClip &clip = *pixels.dadazu->getClip();
        DadazuPipe pipe;
        // Rows -2, -1, 20 and 21 lie off the bitmap. drawSpan has to ignore them, while the
        // stepped canvas skips them because a bare step makes no such test.
        for (int y = -2; y < 22; ++y) {
            // Spans reaching past both edges of the bitmap.
            span.dadazu->pipeInit(&pipe, 0, 0, nullptr, red.data(), 255, false, false);
            span.dadazu->drawSpan(&pipe, -5, 40, y, false);
            if (y < 0 || y >= 20) {
                continue;
            }
            pixels.dadazu->pipeInit(&pipe, 0, y, nullptr, red.data(), 255, false, false);
            for (int x = 0; x < 30; ++x) {
                if (clip.test(x, y)) {
                    pipe.run(*pixels.dadazu, &pipe);
                } else {
                    // Moving the pipe over rejected pixels keeps its column equal to x; otherwise
                    // the next admitted pixel would land too far to the left.
                    pixels.dadazu->pipeIncX(&pipe);
                }
            }
        }
        EXPECT_EQ(span.contents(), pixels.contents()) << withPath;
        // Row 5 of the triangle begins at about x = 1.25, so the rectangle's left edge at 3 is the
        // limit in both rounds.
        EXPECT_EQ(span.pixel(2, 5), Bytes(3, 0));
        EXPECT_EQ(span.pixel(3, 5), red);
    }
}

TEST(DadazuPipeTest, AntialiasedRowsFollowTheSubSampleCoverage)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-5, 30);
    int partial = 0; // pixels of partial coverage: the rows must not be all or nothing
    for (DadazuColorMode mode : allModes) {
        for (int trial = 0; trial < 20; ++trial) {
            const bool alpha = mode != dadazuModeMono1;
            // An odd width: the clip may hand over one column past the last.
            Canvas line(mode, 25, 6, alpha, true), pixels(mode, 25, 6, alpha, true);
            const DadazuPath clipPath =
                triangle(coord(rng), coord(rng) / 4, coord(rng), coord(rng) / 4, coord(rng), coord(rng) / 4);
            const bool adjust = trial % 3 == 1;
            // 20 gives shape 0 to the faintest coverage: such pixels are still stepped.
            const auto lineOpacity = static_cast<unsigned char>(trial % 6 == 4 ? 20 : 90 + trial * 7);
            const Bytes color = randomColor(rng);
            for (Canvas *c : {&line, &pixels}) {
                c->dadazu->clipToPath(clipPath, false);
            }
            DadazuPipe pipe;
            for (int y = 0; y < 6; ++y) {
                // drawAAPixel leaves the clip's coverage of row y in the buffer; drawAALine then draws it, as
                // drawAAPixel does pixel by pixel with the same shape.
                for (Canvas *c : {&line, &pixels}) {
                    // This first call may already paint column 0. It does so on both canvases
                    // alike, so they still hold equal pixels when the two ways of drawing begin.
                    c->dadazu->pipeInit(&pipe, 0, y, nullptr, color.data(), 255, true, false);
                    pipe.shape = adjust ? lineOpacity : 255;
                    c->dadazu->drawAAPixel(&pipe, 0, y);
                }
                line.dadazu->pipeInit(&pipe, 0, y, nullptr, color.data(), 255, true, false);
                // The end column 25 is one past the last column of the bitmap. The loop below goes
                // to the same column, so both ways have to drop it.
                line.dadazu->drawAALine(&pipe, 0, 25, y, adjust, lineOpacity);
                pixels.dadazu->pipeInit(&pipe, 0, y, nullptr, color.data(), 255, true, false);
                for (int x = 0; x < 26; ++x) {
                    pipe.shape = adjust ? lineOpacity : 255;
                    pixels.dadazu->drawAAPixel(&pipe, x, y);
                }
            }
            ASSERT_EQ(line.contents(), pixels.contents()) << "mode " << mode << " trial " << trial;
            if (alpha) {
                // Canvases with an alpha plane started at 0, so a value strictly between 0 and 255
                // shows a partly transparent pixel.
                for (int i = 0; i < 25 * 6; ++i) {
                    const int a = line.bitmap->getAlphaPtr()[i];
                    partial += a > 0 && a < 255;
                }
            }
        }
    }
    // Without this lower limit the comparison would also pass if the random triangles missed the
    // bitmap and both canvases stayed empty.
    EXPECT_GT(partial, 500);
}

// Image rows under an anti-aliased clip: drawAAPixels draws each pixel as drawAAPixel does with that pixel's
// colour and shape, across runs wholly outside the clip, wholly inside it and over its edges.
TEST(DadazuPipeTest, AntialiasedImageRowsFollowTheClipCoverage)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-10, 80);
    const int width = 70, height = 5;
    int whole = 0; // pixels of full coverage and full shape: the runs the rows take sixteen at a time
    for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeRGB8, dadazuModeCMYK8}) {
        const int bpp = dadazuBytesPerPixel(mode);
        for (int trial = 0; trial < 12; ++trial) {
            Canvas row(mode, width, height, true, true), pixels(mode, width, height, true, true);
            // One corner lies above the bitmap at y = -2 and another below it at y = 8, so the
            // clip's edges run across all five rows.
            const DadazuPath clipPath = triangle(coord(rng), -2, coord(rng), coord(rng) / 10, coord(rng), 8);
            for (Canvas *c : {&row, &pixels}) {
                c->dadazu->clipToPath(clipPath, false);
            }
            // Rows that start left of the bitmap, on it and off an even column, and run past its right edge.
            const int x = trial % 3 - 1;
            // For x of -1, 0 and 1 the length is 72, 71 and 70, so the row ends one column past
            // the bitmap whatever its start.
            const int n = width + 1 - x;
            Bytes src;
            for (int i = 0; i < n; ++i) {
                const Bytes c = randomColor(rng);
                // Pixels are packed without padding, and entry i belongs to column x + i. Just the
                // first bpp bytes of the random colour are kept.
                src.insert(src.end(), c.begin(), c.begin() + bpp);
            }
            const bool withShapes = trial % 2 == 1;
            const Bytes shapes = randomShapes(rng, n);
            // The pipe is set up with zeros so that a row drawn in this colour, instead of the
            // colours in src, would be noticed.
            const Bytes noColor(8, 0);
            DadazuPipe pipe;
            for (int y = 0; y < height; ++y) {
                row.dadazu->pipeInit(&pipe, 0, y, nullptr, noColor.data(), 255, true, false);
                // Null in place of the shapes stands for full shape at every pixel, which the loop
                // below imitates with 255.
                row.dadazu->drawAAPixels(&pipe, x, y, src.data(), withShapes ? shapes.data() : nullptr, n);
                // The loop is limited to the columns of the bitmap, whereas drawAAPixels gets the
                // whole row and has to trim it. With x = -1, column 0 must take its colour from
                // entry 1 of src.
                for (int xi = std::max(x, 0); xi < std::min(x + n, width); ++xi) {
                    pixels.dadazu->pipeInit(&pipe, 0, y, nullptr, src.data() + (xi - x) * bpp, 255, true, false);
                    pipe.shape = withShapes ? shapes[xi - x] : 255;
                    pixels.dadazu->drawAAPixel(&pipe, xi, y);
                }
            }
            ASSERT_EQ(row.contents(), pixels.contents()) << "mode " << mode << " trial " << trial;
            // Without shapes, an alpha of 255 can come just from full coverage by the clip, so
            // these pixels are counted as whole.
            if (!withShapes) {
                for (int i = 0; i < width * height; ++i) {
                    whole += row.bitmap->getAlphaPtr()[i] == 255;
                }
            }
        }
    }
    EXPECT_GT(whole, 300);
}

TEST(DadazuPipeTest, AntialiasedPixelOutsideTheCoverageDrawsNothing)
{
    Canvas canvas(dadazuModeRGB8, 10, 4, true, true);
    canvas.dadazu->clipToRect(0, 1, 5, 3);
    DadazuPipe pipe;
    const Bytes blue = {0, 0, 255};
    canvas.dadazu->pipeInit(&pipe, 0, 0, nullptr, blue.data(), 255, true, false);
    pipe.shape = 200;
    // These four calls miss in different ways: two lie on the bitmap but outside the clip, and two
    // lie off the bitmap, to the left and to the right.
    canvas.dadazu->drawAAPixel(&pipe, 7, 2); // right of the clip
    canvas.dadazu->drawAAPixel(&pipe, 2, 0); // above it
    canvas.dadazu->drawAAPixel(&pipe, -1, 2);
    canvas.dadazu->drawAAPixel(&pipe, 10, 2);
    // The shape must survive the calls, because the same pipe is used again below without a new
    // pipeInit.
    EXPECT_EQ(pipe.shape, 200);
    // The reference canvas is freshly cleared. It lacks the anti-aliasing flag, which has no
    // effect on the comparison because contents() reads the bitmap alone.
    EXPECT_EQ(canvas.contents(), Canvas(dadazuModeRGB8, 10, 4, true).contents());
    // A covered pixel takes the pipe's shape scaled by its coverage: 16 sub-samples leave 200.
    canvas.dadazu->drawAAPixel(&pipe, 2, 2);
    // The scaled shape is used for the one pixel and the caller's value stays in the pipe, so a
    // row of calls does not fade from pixel to pixel.
    EXPECT_EQ(pipe.shape, 200);
    EXPECT_EQ(canvas.alpha(2, 2), 200);
}

TEST(DadazuPipeTest, BitmapWithoutPixelDataIsNeverWritten)
{
    testing::internal::CaptureStderr(); // the refused allocation says so
    DadazuBitmap empty(0, 4, 1, dadazuModeRGB8, true);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(empty.getDataPtr(), nullptr);
    Dadazu d(&empty, true, nullptr);
    DadazuPipe pipe;
    const Bytes color(8, 1);
    d.pipeInit(&pipe, 0, 0, nullptr, color.data(), 128, true, false);
    // A separate kind marks a pipe that has nowhere to draw. Its step moves the column on and
    // touches no pixel.
    EXPECT_EQ(pipe.stepKind, DadazuPipeStepKind::nothing);
    pipe.run(d, &pipe);
    d.pipeRun(&pipe);
    d.pipeRunAARGB8(&pipe);
    d.pipeIncX(&pipe);
    d.pipeRunSpan(&pipe, 5);
    const Bytes shapes(3, 255);
    d.pipeRunShapes(&pipe, shapes.data(), 3);
    // The position still advances although nothing is drawn: four single calls, five columns from
    // the span and three from the shapes make 12.
    EXPECT_EQ(pipe.x, 12);
    // These calls leave nothing to compare; the test is that they return without using the null
    // data pointer.
    d.drawSpan(&pipe, 0, 10, 0, true);
    d.drawSpan(&pipe, 0, 10, 0, false);
    d.drawAALine(&pipe, 0, 10, 0, false, 0);
    d.drawAAPixel(&pipe, 0, 0);
    d.clear(Bytes(8, 3).data(), 9);
}

} // namespace
