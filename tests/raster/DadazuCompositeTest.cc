/*
 * Checks, byte by byte, how the rasteriser combines whole bitmaps: flattening a page onto a
 * background colour, copying a backdrop into a group, computing a group's corrected alpha and
 * painting a group onto a page. The helpers at the top write and read pixels either in canonical
 * component order or as they lie in memory, so one expected colour serves modes that store their
 * components differently. A typical test fills or randomises bitmaps, snapshots what it will
 * compare with, wraps the destination in a rasteriser, makes one call and compares pixels and
 * alpha with a formula or a reference. Snapshots have to be taken before the call, because the
 * rasteriser writes straight into the bitmap it was given. Calls expected to be refused are also
 * checked for leaving the destination's bytes alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/GfxSeparationColorSpace.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuBlend.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuPipe.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/support/DadazuPaths.h"
#include "tests/support/ErrorCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Serves the tests that copy or select whole pixels and so can include one-bit bitmaps. Tests that
// check mixed colours use the list of byte modes, since a single bit can't hold a mixed value.
constexpr DadazuColorMode allModes[] = {dadazuModeMono1, dadazuModeMono8, dadazuModeRGB8,    dadazuModeBGR8,
                                        dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeDeviceN8};
// The modes whose pixels are bytes: the colour formulas can be read off them exactly.
constexpr DadazuColorMode byteModes[] = {dadazuModeMono8, dadazuModeRGB8,  dadazuModeBGR8,
                                         dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeDeviceN8};

// The table is indexed by the mode's enum value, so its entries must stay in the order of the
// enum. XBGR8 counts 3 here because its X byte carries no colour, although it takes 4 bytes in
// memory.
int components(DadazuColorMode mode)
{
    static const int n[] = {1, 1, 3, 3, 3, 4, 8};
    return n[mode];
}

// Also indexed by the enum value. Mono1 has 0 because its pixels are smaller than a byte: code
// that steps by this number has to deal with Mono1 first, or each x would land on the start of the
// row.
int bytesPerPixel(DadazuColorMode mode)
{
    static const int n[] = {0, 1, 3, 3, 4, 4, 8};
    return n[mode];
}

// The pixel's bytes in memory (Mono1: its bit as 0 or 1).
Bytes memoryPixel(const DadazuBitmap &bm, int x, int y)
{
    // The row size is negative for a bottom-up bitmap, so the product must be signed: row 1 then
    // lies below row 0 in memory. An unsigned product would turn the step back into a huge step
    // forward.
    const unsigned char *row = bm.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bm.getRowSize();
    if (bm.getMode() == dadazuModeMono1) {
        // The leftmost pixel is the highest bit of its byte. For x = 10 the byte is 10 >> 3 = 1
        // and the shift is 7 - 2 = 5, which brings bit 0x20 down to 0 or 1.
        return {static_cast<unsigned char>((row[x >> 3] >> (7 - (x & 7))) & 1)};
    }
    const int bpp = bytesPerPixel(bm.getMode());
    return Bytes(row + x * bpp, row + (x + 1) * bpp);
}

// Writes a colour given in canonical order (Mono1: 0 clears, anything else sets); XBGR8 gets X = 255.
void putPixel(DadazuBitmap &bm, int x, int y, const Bytes &colour)
{
    // Padded, so that a colour shorter than the mode's pixel reads zeros rather than past its end.
    DadazuColor c = {};
    std::copy_n(colour.begin(), std::min(colour.size(), sizeof c), c);
    unsigned char *row = bm.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bm.getRowSize();
    switch (bm.getMode()) {
    case dadazuModeMono1:
        if (c[0]) {
            // Changes one bit and keeps the seven neighbours that share the byte. For x = 10 the
            // mask is 0x80 >> 2 = 0x20 in byte 1, the same bit that memoryPixel reads.
            row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        } else {
            row[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7)));
        }
        break;
    case dadazuModeBGR8:
    case dadazuModeXBGR8: {
        unsigned char *p = row + x * bytesPerPixel(bm.getMode());
        // Canonical order has red first while these modes store blue first, so components 0 and 2
        // change places. canonicalPixel gets them back in canonical order through getPixel.
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
        if (bm.getMode() == dadazuModeXBGR8) {
            p[3] = 255;
        }
        break;
    }
    default:
        // In the modes that get here the number of components equals the bytes per pixel (1, 3, 4
        // or 8), and canonical order is also memory order, so a plain copy is enough.
        std::memcpy(row + x * bytesPerPixel(bm.getMode()), c, static_cast<size_t>(components(bm.getMode())));
        break;
    }
}

// The pixel in canonical order, as many components as the mode has.
Bytes canonicalPixel(const DadazuBitmap &bm, int x, int y)
{
    // Zeroed first and then filled by getPixel, which returns the components in canonical order.
    // Tests compare through this function when the byte order of the mode shouldn't matter, and
    // through memoryPixel when it should.
    DadazuColor c = {};
    bm.getPixel(x, y, c);
    return Bytes(c, c + components(bm.getMode()));
}

// The alpha plane has one byte per pixel, no row padding, and row 0 first even when the colour
// rows are bottom-up, so the index uses the width and not the row size. The bitmap must have an
// alpha plane.
void setAlpha(DadazuBitmap &bm, int x, int y, unsigned char a)
{
    bm.getAlphaPtr()[static_cast<size_t>(y) * bm.getWidth() + x] = a;
}

// Every pixel the same colour and alpha.
void fill(DadazuBitmap &bm, const Bytes &c, unsigned char a)
{
    for (int y = 0; y < bm.getHeight(); ++y) {
        for (int x = 0; x < bm.getWidth(); ++x) {
            putPixel(bm, x, y, c);
            // A bitmap without an alpha plane is accepted, and the alpha argument then has no
            // effect. Several tests pass 0 in that case.
            if (bm.getAlphaPtr()) {
                setAlpha(bm, x, y, a);
            }
        }
    }
}

// Fills the colour block, row padding included, and then the alpha plane if there is one. The
// number of values drawn depends on the bitmap's size and planes, so equal generators give equal
// contents only to bitmaps of the same shape.
void randomize(DadazuBitmap &bm, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    // The loop below runs upwards through memory, so it must begin at the lowest address. In a
    // bottom-up bitmap that is the last row, because the data pointer refers to row 0 at the high
    // end of the block.
    unsigned char *block = bm.getRowSize() < 0
                               ? bm.getDataPtr() + static_cast<std::ptrdiff_t>(bm.getHeight() - 1) * bm.getRowSize()
                               : bm.getDataPtr();
    for (size_t i = 0; i < static_cast<size_t>(std::abs(bm.getRowSize())) * bm.getHeight(); ++i) {
        block[i] = static_cast<unsigned char>(byte(rng));
    }
    if (bm.getAlphaPtr()) {
        for (size_t i = 0; i < static_cast<size_t>(bm.getWidth()) * bm.getHeight(); ++i) {
            bm.getAlphaPtr()[i] = static_cast<unsigned char>(byte(rng));
        }
    }
}

// Colour bytes and alpha plane, to see that nothing changed. Row padding is left out: nothing writes it, so it
// holds whatever the allocator gave.
Bytes contents(const DadazuBitmap &bm)
{
    Bytes b;
    // For Mono1 the width is rounded up to whole bytes, so the unused bits of a row's last byte
    // are part of the result: 37 pixels give 5 bytes, of which the last holds 3 spare bits.
    const int used =
        bm.getMode() == dadazuModeMono1 ? (bm.getWidth() + 7) / 8 : bm.getWidth() * bytesPerPixel(bm.getMode());
    for (int y = 0; y < bm.getHeight(); ++y) {
        const unsigned char *row = bm.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bm.getRowSize();
        b.insert(b.end(), row, row + used);
    }
    if (bm.getAlphaPtr()) {
        b.insert(b.end(), bm.getAlphaPtr(), bm.getAlphaPtr() + static_cast<size_t>(bm.getWidth()) * bm.getHeight());
    }
    return b;
}

// The first n of a colour of eight components.
Bytes first(DadazuColorMode mode, Bytes eight)
{
    // Lets a test write one eight-component colour and cut it to the mode's length. The length
    // matters because the comparisons are between whole vectors, and a longer one would differ
    // even if its leading components agreed.
    eight.resize(static_cast<size_t>(components(mode)));
    return eight;
}

// Gives the tests a bitmap that exists but has no pixels, by asking for a width of 0. Blits and
// composites that have it as source or destination are expected to answer dadazuErrZeroImage.
std::unique_ptr<DadazuBitmap> bitmapWithoutData(DadazuColorMode mode)
{
    testing::internal::CaptureStderr(); // the refused allocation says so
    auto bm = std::make_unique<DadazuBitmap>(0, 4, 1, mode, true);
    testing::internal::GetCapturedStderr();
    return bm;
}

// ----- compositeBackground -----

TEST(DadazuCompositeTest, BackgroundFlattensEachComponentByItsAlpha)
{
    // Per component: background, pixel, and the result at alpha 128 = div255(127 × background + 128 × pixel).
    const Bytes bg = {255, 128, 0, 40, 0, 255, 9, 200};
    // The values are chosen so that rounding shows: 40 and 30 give (127 × 40 + 128 × 30) / 255 =
    // 34.98, expected as 35, where truncation would give 34. The pair 9 and 9 must come out
    // unchanged.
    const Bytes px = {0, 200, 100, 30, 255, 0, 9, 100};
    const Bytes at128 = {127, 164, 50, 35, 128, 127, 9, 150};
    for (DadazuColorMode mode : byteModes) {
        for (bool topDown : {true, false}) {
            DadazuBitmap bm(3, 2, 4, mode, true, topDown);
            fill(bm, first(mode, px), 0);
            // Column 0 is empty, column 1 partial and column 2 opaque, so the three comparisons
            // below expect the background, the mixture and the untouched pixel in that order.
            const unsigned char alphas[] = {0, 128, 255};
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    setAlpha(bm, x, y, alphas[x]);
                }
            }
            Dadazu d(&bm, false, nullptr);
            d.compositeBackground(bg.data());
            const std::string where = "mode " + std::to_string(mode) + " topDown " + std::to_string(topDown);
            for (int y = 0; y < 2; ++y) {
                EXPECT_EQ(canonicalPixel(bm, 0, y), first(mode, bg)) << where;
                EXPECT_EQ(canonicalPixel(bm, 1, y), first(mode, at128)) << where;
                EXPECT_EQ(canonicalPixel(bm, 2, y), first(mode, px)) << where;
                for (int x = 0; x < 3; ++x) {
                    // Flattening leaves the page opaque whatever the alpha was. A second
                    // flattening would therefore find nothing left to mix.
                    EXPECT_EQ(bm.getAlpha(x, y), 255) << where;
                }
            }
        }
    }
}

// Rows of empty, opaque and partial runs 1 to 70 pixels long, so that a row holds whole chunks of each kind,
// chunks mixing them and a short tail, over colours that are not the paper's: every pixel still gets the
// formula, and every XBGR8 X byte becomes 255.
TEST(DadazuCompositeTest, BackgroundFlattensRunsOfEveryLength)
{
    std::mt19937 rng(5);
    const Bytes bg = {250, 120, 10, 60, 33, 44, 55, 66};
    // The width is odd, so work done in chunks of an even number of pixels can't end exactly at
    // the end of a row and has to finish with a tail.
    constexpr int w = 109, h = 4;
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap bm(w, h, 4, mode, true);
        randomize(bm, rng);
        for (int y = 0; y < h; ++y) {
            int x = 0;
            while (x < w) {
                const int kind = static_cast<int>(rng() % 3);
                const int len = 1 + static_cast<int>(rng() % 70);
                for (int i = 0; i < len && x < w; ++i, ++x) {
                    // Partial alphas are drawn afresh for each pixel from 1 to 254, which leaves 0
                    // and 255 to the two uniform kinds. Neighbouring runs may be of the same kind
                    // and then simply form a longer one.
                    setAlpha(bm, x, y, kind == 0 ? 0 : kind == 1 ? 255 : static_cast<unsigned char>(1 + rng() % 254));
                }
            }
        }
        DadazuBitmap before(w, h, 4, mode, true);
        // A single copy of the whole block works because both bitmaps have the same size and row
        // padding and are top-down, so the data pointer is the start of the block and the row size
        // is positive.
        std::memcpy(before.getDataPtr(), bm.getDataPtr(), static_cast<size_t>(bm.getRowSize()) * h);
        std::memcpy(before.getAlphaPtr(), bm.getAlphaPtr(), w * h);
        Dadazu d(&bm, false, nullptr);
        d.compositeBackground(bg.data());
        const Bytes canonicalBg = first(mode, bg);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int a = before.getAlpha(x, y);
                const Bytes p = canonicalPixel(before, x, y);
                Bytes expected(p.size());
                for (size_t i = 0; i < p.size(); ++i) {
                    // Adding 127 before dividing rounds to the nearest value. With alpha 128,
                    // background 250 and pixel 0 the sum is 31750, or 124.51 after division; the
                    // formula gives 31877 / 255 = 125, where truncation would give 124.
                    expected[i] = static_cast<unsigned char>(((255 - a) * canonicalBg[i] + a * p[i] + 127) / 255);
                }
                ASSERT_EQ(canonicalPixel(bm, x, y), expected) << "mode " << mode << " at " << x << "," << y;
                ASSERT_EQ(bm.getAlpha(x, y), 255);
                if (mode == dadazuModeXBGR8) {
                    ASSERT_EQ(memoryPixel(bm, x, y)[3], 255) << x << "," << y;
                }
            }
        }
    }
}

// Rows still waiting for their clearing are flattened as what they would have been cleared to, onto the colour
// given, not the one they were to be cleared to.
TEST(DadazuCompositeTest, BackgroundFlattensRowsLeftToBeCleared)
{
    const DadazuColor clearTo = {200, 10, 10};
    const DadazuColor background = {0, 0, 250};
    struct Case
    {
        // The expected colour depends on the alpha of the clearing that is still due: at 0 the
        // background replaces it, at 255 the clearing colour stays, and at 128 the blue component
        // is (127 × 250 + 128 × 10) / 255 = 129.5, rounded to 130.
        unsigned char clearAlpha;
        Bytes expected;
    } cases[] = {{0, {0, 0, 250}}, {255, {200, 10, 10}}, {128, {100, 5, 130}}};
    for (const Case &c : cases) {
        DadazuBitmap bm(40, 3, 4, dadazuModeRGB8, true);
        Dadazu d(&bm, false, nullptr);
        // Nothing is drawn between this call and the flattening, so the rows are still waiting
        // when compositeBackground gets to them. Reading a pixel here first would take away the
        // state being tested.
        d.clearWhenTouched(clearTo, c.clearAlpha);
        d.compositeBackground(background);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(canonicalPixel(bm, 39, y), c.expected) << int(c.clearAlpha);
            EXPECT_EQ(bm.getAlpha(0, y), 255);
        }
    }
}

// A page whose block holds an earlier page (a reused plane) clears only its alpha where it is drawn and owes the
// colour under alpha 0: drawn and flattened, it must give the bytes of a page cleared whole at each first touch,
// and every reader before the flattening sees the paper wherever nothing is drawn. The drawing covers the steps
// that write alpha 0 with a colour of their own: the empty columns inside glyph spans and a fill of opacity 0.
TEST(DadazuCompositeTest, RowsWithOwedColourDrawAndFlattenAsClearedRows)
{
    constexpr int w = 45, h = 9;
    const DadazuColor paper = {250, 240, 230, 0};
    const DadazuColor ink = {20, 90, 160, 0};
    // Two rows of 12 coverage bytes. The zeros between covered columns matter: a glyph span runs
    // across them, and there the drawing writes alpha 0 with a colour. The glyph is given a
    // pointer into this vector, so the vector must stay alive and unresized as long as draw is
    // used.
    std::vector<unsigned char> coverage = {0, 0, 200, 255, 0, 0, 0, 90, 255, 255, 0, 40, //
                                           255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128};
    const DadazuGlyphBitmap glyph{0, 0, 12, 2, true, coverage.data(), false};
    // One fixed sequence of drawing, run on fresh and on reused bitmaps alike, so that differences
    // in the result can come only from what the bitmap held before. The clearing has to be
    // announced before the first shape, since rows are cleared when they are first touched.
    const auto draw = [&](DadazuBitmap &bm) {
        Dadazu d(&bm, true, nullptr);
        d.clearWhenTouched(paper, 0);
        d.setFillPattern(std::make_unique<DadazuSolidColor>(ink));
        DadazuPath triangle;
        triangle.moveTo(3.3, 1.2);
        triangle.lineTo(40.6, 2.7);
        triangle.lineTo(9.1, 6.4);
        triangle.close();
        d.setFillAlpha(0.6);
        d.fill(&triangle, false);
        d.setFillAlpha(1);
        d.fillGlyph(5, 0, &glyph);
        d.fillGlyph(30, 6, &glyph);
        d.setFillAlpha(0.5);
        d.fillGlyph(20, 4, &glyph);
        // With opacity 0 this fill covers pixels without making them visible. It reaches the step
        // that writes a colour under alpha 0, where a row that owes its colour must still read as
        // paper.
        d.setFillAlpha(0);
        DadazuPath box = testsupport::dadazuRect(36, 0, 44, 3);
        d.fill(&box, false);
    };
    // Whole rows, padding included.
    const auto rows = [](const DadazuBitmap &bm) {
        Bytes b;
        for (int y = 0; y < bm.getHeight(); ++y) {
            const unsigned char *row = bm.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bm.getRowSize();
            // The row pointer is the lowest address of its row in both orientations, and only the
            // step between rows is negative when bottom-up. Hence the absolute row size as the
            // length.
            b.insert(b.end(), row, row + std::abs(bm.getRowSize()));
        }
        return b;
    };
    // A way of reading one pixel. The readers return different layouts (canonical, memory order,
    // RGB), which does no harm because a result is compared only with what the same reader returns
    // for another bitmap.
    struct Reader
    {
        const char *name;
        std::function<Bytes(DadazuBitmap &, int x, int y)> pixel;
    } readers[] = {
        {"getPixel", [](DadazuBitmap &bm, int x, int y) { return canonicalPixel(bm, x, y); }},
        {"touchRow", [](DadazuBitmap &bm, int x, int y) {
             const int bpp = bytesPerPixel(bm.getMode());
             const unsigned char *p = bm.touchRow(y) + x * bpp;
             return Bytes(p, p + bpp);
         }},
        {"copy", [](DadazuBitmap &bm, int x, int y) { return canonicalPixel(*DadazuBitmap::copy(bm), x, y); }},
        {"RGB line", [](DadazuBitmap &bm, int x, int y) {
             Bytes line(static_cast<size_t>(bm.getWidth()) * 3);
             bm.getRGBLine(y, line.data());
             return Bytes(line.begin() + 3 * x, line.begin() + 3 * x + 3);
         }},
    };
    const DadazuColorMode modes[] = {dadazuModeMono8, dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8,
                                     dadazuModeCMYK8};
    for (const DadazuColorMode mode : modes) {
        for (const bool topDown : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << (topDown ? " top-down" : " bottom-up"));
            DadazuBitmap cleared(w, h, 4, mode, true, topDown);
            draw(cleared);
            // Taken before the flattening below, which sets the alpha to 255. It later tells which
            // pixels something was visibly drawn on.
            const Bytes clearedAlpha(cleared.getAlphaPtr(), cleared.getAlphaPtr() + w * h);
            // An earlier page, cleared and read whole so that every byte of the block is written, then scribbled
            // over, and the same page drawn over that.
            const auto reused = [&](DadazuBitmap &bm) {
                Dadazu(&bm, false, nullptr).clearWhenTouched(ink, 0);
                // Called for its effect and not for the pointer: asking for the whole block has
                // the waiting rows cleared, so that the scribbling below goes over memory that is
                // already written.
                bm.getDataPtr();
                // A fixed seed made anew on each call gives every reused bitmap the same scribble,
                // so the bitmaps made for the separate readers start out equal.
                std::mt19937 rng(7);
                randomize(bm, rng);
                draw(bm);
            };
            DadazuBitmap owing(w, h, 4, mode, true, topDown);
            reused(owing);
            // CMYK8 rows are expected to be cleared in full at their first touch, so they owe
            // nothing. Checking this keeps the comparisons below from passing merely because no
            // row was ever in the owing state.
            const bool owes = mode != dadazuModeCMYK8;
            bool anyOwed = false;
            for (int y = 0; y < h; ++y) {
                anyOwed = anyOwed || owing.rowOwesColor(y);
            }
            EXPECT_EQ(anyOwed, owes);

            for (const Reader &r : readers) {
                if (std::string(r.name) == "RGB line" && mode == dadazuModeCMYK8) {
                    continue;
                }
                // Each reader gets a bitmap of its own, because reading settles what a row owes: a
                // second reader on the same bitmap would find the colours already filled in and
                // test nothing.
                DadazuBitmap bm(w, h, 4, mode, true, topDown);
                reused(bm);
                DadazuBitmap reference(w, h, 4, mode, true, topDown);
                // A page cleared at once with nothing drawn on it, which reads as paper at each
                // pixel. It supplies the expected colour where an owing page has alpha 0.
                Dadazu(&reference, false, nullptr).clear(paper, 0);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        // Where something is drawn the colour is the cleared page's; elsewhere an owing row reads
                        // as the paper, also where a step wrote alpha 0 with a colour of its own.
                        const bool drawn = clearedAlpha[static_cast<size_t>(y) * w + x] != 0;
                        // Where the alpha is 0, a mode that owes must show paper, while CMYK8
                        // shows whatever the drawing left under alpha 0, as the cleared page does.
                        // Comparing owing rows with the cleared page there would fail at the empty
                        // glyph columns.
                        EXPECT_EQ(r.pixel(bm, x, y), r.pixel(drawn || !owes ? cleared : reference, x, y))
                            << r.name << " at " << x << "," << y;
                    }
                }
                // After all pixels have been read the last row must be settled. A reader that
                // returned the paper colour without writing it to the row would fail here.
                EXPECT_FALSE(bm.rowOwesColor(h - 1)) << r.name;
            }

            Dadazu(&cleared, false, nullptr).compositeBackground(paper);
            Dadazu(&owing, false, nullptr).compositeBackground(paper);
            // Compares the row padding too, which contents leaves out, so the owed colour has to
            // be filled in over the full row and not just over its visible pixels.
            EXPECT_EQ(rows(owing), rows(cleared));
            EXPECT_EQ(contents(owing), contents(cleared));
        }
    }
}

// The X bytes start as 0, 17 and 200 under alphas 0, 128 and 255. Even the opaque pixel, whose
// colour must stay, needs its X byte written, so opaque pixels can't simply be skipped in this
// mode.
TEST(DadazuCompositeTest, BackgroundMakesTheXByteOpaque)
{
    DadazuBitmap bm(3, 1, 1, dadazuModeXBGR8, true);
    const unsigned char pixels[] = {1, 2, 3, 0, 4, 5, 6, 17, 7, 8, 9, 200};
    // Written as raw memory because putPixel would set X to 255 and hide the effect. Three pixels
    // of 4 bytes fill the 12-byte row exactly, as the row padding is 1.
    std::memcpy(bm.getDataPtr(), pixels, sizeof pixels);
    const unsigned char alphas[] = {0, 128, 255};
    std::memcpy(bm.getAlphaPtr(), alphas, 3);
    Dadazu d(&bm, false, nullptr);
    const DadazuColor white = {255, 255, 255};
    d.compositeBackground(white);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(memoryPixel(bm, x, 0)[3], 255) << x;
    }
    EXPECT_EQ(memoryPixel(bm, 2, 0), (Bytes{7, 8, 9, 255}));
}

// A set bit takes part in the mixing as 255 and a clear one as 0, and the result becomes a set bit
// when it is 128 or more. The background goes through the same threshold, as the pairs at 128 and
// 127 show.
TEST(DadazuCompositeTest, BackgroundInOneBitModeSetsTheBitFrom128)
{
    struct Case
    {
        unsigned char bit, alpha, background, expected;
    } cases[] = {
        {1, 128, 0, 1},   // div255(128 × 255) = 128
        {1, 127, 0, 0},   // 127
        {0, 0, 255, 1},   // empty pixels take the background
        {0, 0, 128, 1},   //
        {0, 0, 127, 0},   //
        {1, 255, 0, 1},   // opaque pixels stay
        {0, 255, 255, 0}, //
        {0, 127, 255, 1}, // div255(128 × 255)
    };
    // Eleven pixels, so that a row ends inside a byte.
    for (const Case &c : cases) {
        DadazuBitmap bm(11, 2, 1, dadazuModeMono1, true);
        fill(bm, {c.bit}, c.alpha);
        Dadazu d(&bm, false, nullptr);
        const DadazuColor bg = {c.background};
        d.compositeBackground(bg);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 11; ++x) {
                ASSERT_EQ(memoryPixel(bm, x, y)[0], c.expected)
                    << int(c.bit) << " alpha " << int(c.alpha) << " over " << int(c.background);
                ASSERT_EQ(bm.getAlpha(x, y), 255);
            }
        }
    }
}

// The raster device clears a page to its paper colour with alpha 0 and flattens it onto the same colour at the
// end: an untouched page must come out in the paper colour, whatever the mode's byte order.
TEST(DadazuCompositeTest, PaperColourMeansTheSameForClearAndBackground)
{
    // Eight different components, so that a byte order which differed between clearing and
    // flattening would show as exchanged colours.
    const Bytes paper = {250, 120, 10, 60, 33, 44, 55, 66};
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap page(5, 3, 4, mode, true);
        Dadazu d(&page, false, nullptr);
        d.clear(paper.data(), 0);
        d.compositeBackground(paper.data());
        // The reference is cleared to the paper with alpha 255 directly. The flattened page must
        // equal it in colour bytes and in alpha, since flattening also ends at 255.
        DadazuBitmap opaque(5, 3, 4, mode, true);
        Dadazu(&opaque, false, nullptr).clear(paper.data(), 255);
        EXPECT_EQ(contents(page), contents(opaque)) << "mode " << mode;
        EXPECT_EQ(canonicalPixel(page, 4, 2), first(mode, paper)) << "mode " << mode;
    }
}

// Without an alpha plane there is nothing to mix by, so the call reports an error and leaves the
// pixels alone. Comparing the whole list of messages also makes sure that exactly one is reported.
TEST(DadazuCompositeTest, BackgroundWithoutAlphaPlaneIsAnInternalError)
{
    DadazuBitmap bm(4, 4, 1, dadazuModeRGB8, false);
    fill(bm, {1, 2, 3}, 0);
    const Bytes before = contents(bm);
    testsupport::ErrorCapture errors;
    Dadazu d(&bm, false, nullptr);
    const DadazuColor white = {255, 255, 255};
    d.compositeBackground(white);
    EXPECT_EQ(errors.formatted(),
              std::vector<std::string>{"7 -1 bitmap->alpha is NULL in Dadazu::compositeBackground"});
    EXPECT_EQ(contents(bm), before);
}

// ----- blitTransparent -----

TEST(DadazuCompositeTest, BlitTransparentCopiesTheBackdropWithZeroAlpha)
{
    std::mt19937 rng(7);
    for (DadazuColorMode mode : allModes) {
        for (bool topDown : {true, false}) {
            // The source is 13 × 6; the group 9 × 5. From (2, 1) to (3, 1) with w = 20 only 6 columns fit the
            // group, and with h = 3 three rows.
            DadazuBitmap src(13, 6, 1, mode, true, topDown);
            randomize(src, rng);
            DadazuBitmap group(9, 5, 1, mode, true, topDown);
            randomize(group, rng);
            // The group is filled with random bytes and copied before the blit, so a pixel or
            // alpha value written outside the copied rectangle shows as a difference from this
            // copy.
            const std::unique_ptr<DadazuBitmap> kept = DadazuBitmap::copy(group);
            const DadazuBitmap &before = *kept;
            Dadazu d(&group, false, nullptr);
            ASSERT_EQ(d.blitTransparent(src, 2, 1, 3, 1, 20, 3), dadazuOk);
            const std::string where = "mode " + std::to_string(mode) + " topDown " + std::to_string(topDown);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const bool copied = x >= 3 && y >= 1 && y < 4;
                    // Source column 2 goes to destination column 3 and row 1 to row 1, hence x - 1
                    // and an unchanged y. Destination columns 3 to 8 take source columns 2 to 7.
                    Bytes expected = copied ? memoryPixel(src, x - 1, y) : memoryPixel(before, x, y);
                    if (copied && mode == dadazuModeXBGR8) {
                        // The source's X byte is random, but the copy has to make it 255, so the
                        // expected value can't be taken from the source.
                        expected[3] = 255;
                    }
                    ASSERT_EQ(memoryPixel(group, x, y), expected) << where << " at " << x << "," << y;
                    ASSERT_EQ(group.getAlpha(x, y), copied ? 0 : before.getAlpha(x, y)) << where;
                }
            }
        }
    }
}

TEST(DadazuCompositeTest, BlitTransparentMovesOneBitPixelsAtAnyAlignment)
{
    std::mt19937 rng(11);
    DadazuBitmap src(40, 1, 1, dadazuModeMono1, false);
    // Offsets 0 to 8 on both sides give every pairing of bit positions and one step into the next
    // byte. The furthest reach is 8 + 24 = 32, inside both widths of 40 and 37, so clipping plays
    // no part here.
    for (int xSrc = 0; xSrc < 9; ++xSrc) {
        for (int xDest = 0; xDest < 9; ++xDest) {
            for (int w : {1, 3, 8, 13, 24}) {
                randomize(src, rng);
                DadazuBitmap group(37, 1, 1, dadazuModeMono1, false);
                randomize(group, rng);
                const Bytes before = contents(group);
                Dadazu d(&group, false, nullptr);
                ASSERT_EQ(d.blitTransparent(src, xSrc, 0, xDest, 0, w, 1), dadazuOk);
                for (int x = 0; x < 37; ++x) {
                    const bool copied = x >= xDest && x < xDest + w;
                    // Outside the copied range the old bit must survive, including the bits that
                    // share a byte with the first or last copied pixel. A copy by whole bytes
                    // without masks would destroy those.
                    const unsigned char expected =
                        copied ? memoryPixel(src, x - xDest + xSrc, 0)[0]
                               : static_cast<unsigned char>((before[x >> 3] >> (7 - (x & 7))) & 1);
                    ASSERT_EQ(memoryPixel(group, x, 0)[0], expected)
                        << "from " << xSrc << " to " << xDest << " width " << w << " at " << x;
                }
                // The pad bits of the last byte belong to nobody and stay.
                EXPECT_EQ(contents(group)[4] & 0x07, before[4] & 0x07);
            }
        }
    }
}

// Clipping an edge on one side must move the start on the other side by the same amount. Otherwise
// the right number of pixels would be copied from the wrong place.
TEST(DadazuCompositeTest, BlitTransparentClipsRectanglesReachingOutsideEitherBitmap)
{
    for (DadazuColorMode mode : allModes) {
        DadazuBitmap src(6, 6, 1, mode, false);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The value 10 × x + y is different for each source pixel, so a shifted copy is
                // noticed. One bit can't hold that, so Mono1 gets a chequerboard, in which a shift
                // by one pixel still shows.
                putPixel(src, x, y,
                         first(mode, Bytes(8, static_cast<unsigned char>(mode == dadazuModeMono1 ? (x + y) & 1
                                                                                                 : 10 * x + y))));
            }
        }
        DadazuBitmap group(4, 4, 1, mode, true);
        fill(group, first(mode, Bytes(8, 0)), 99);
        Dadazu d(&group, false, nullptr);
        // Source (-2, 3) to destination (1, -1), 9 × 9: only source columns 0..2 (destination 3) and rows 4..5
        // (destination 0..1) exist in both.
        ASSERT_EQ(d.blitTransparent(src, -2, 3, 1, -1, 9, 9), dadazuOk) << mode;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool copied = x == 3 && y < 2;
                EXPECT_EQ(group.getAlpha(x, y), copied ? 0 : 99) << mode << " at " << x << "," << y;
                if (copied) {
                    // Source -2 lies at destination 1, so the source column is x - 3; source row 3
                    // lies at destination row -1, so the source row is y + 4. Destination (3, 0)
                    // therefore holds source (0, 4).
                    EXPECT_EQ(canonicalPixel(group, x, y), canonicalPixel(src, x - 3, y + 4)) << mode;
                }
            }
        }
        // A rectangle that begins beyond the source, or has a negative width, has nothing to copy.
        // That counts as success and not as an error.
        EXPECT_EQ(d.blitTransparent(src, 7, 0, 0, 0, 3, 3), dadazuOk);
        EXPECT_EQ(d.blitTransparent(src, 0, 0, 0, 0, -3, 3), dadazuOk);
    }
}

TEST(DadazuCompositeTest, BlitTransparentRefusesOtherModesAndMissingPixels)
{
    // BGR8 and RGB8 pixels are the same size, so a copy would fit but exchange red and blue. The
    // modes must be equal, not merely of equal size.
    DadazuBitmap src(4, 4, 1, dadazuModeBGR8, false);
    fill(src, {1, 2, 3}, 0);
    DadazuBitmap group(4, 4, 1, dadazuModeRGB8, true);
    fill(group, {7, 7, 7}, 9);
    const Bytes before = contents(group);
    Dadazu d(&group, false, nullptr);
    EXPECT_EQ(d.blitTransparent(src, 0, 0, 0, 0, 4, 4), dadazuErrModeMismatch);
    EXPECT_EQ(contents(group), before);

    auto empty = bitmapWithoutData(dadazuModeBGR8);
    // Missing pixels are tested first in the destination and then in the source. The modes agree
    // in both calls, so the mode check can't be what refuses them.
    EXPECT_EQ(Dadazu(empty.get(), false, nullptr).blitTransparent(src, 0, 0, 0, 0, 4, 4), dadazuErrZeroImage);
    DadazuBitmap bgrGroup(4, 4, 1, dadazuModeBGR8, true);
    fill(bgrGroup, {7, 7, 7}, 9);
    const Bytes bgrBefore = contents(bgrGroup);
    EXPECT_EQ(Dadazu(&bgrGroup, false, nullptr).blitTransparent(*empty, 0, 0, 0, 0, 4, 4), dadazuErrZeroImage);
    EXPECT_EQ(contents(bgrGroup), bgrBefore);
}

// ----- blitCorrectedAlpha -----

// A rasteriser drawing into a non-isolated group (5 × 4) whose own backdrop is `back` at offset (2, 1).
struct NestedGroup
{
    // The rasteriser holds pointers to the two bitmaps, so it is declared after them: it is
    // constructed last and destroyed first. The default backdrop of 8 × 6 covers the whole group,
    // which needs 2 + 5 = 7 columns and 1 + 4 = 5 rows of it.
    explicit NestedGroup(DadazuColorMode mode, int backWidth = 8, int backHeight = 6)
        : group(5, 4, 1, mode, true), back(backWidth, backHeight, 1, mode, true), dadazu(&group, false, nullptr)
    {
        // Ties group pixel (x, y) to backdrop pixel (x + 2, y + 1). This must come before
        // blitCorrectedAlpha, which takes the backdrop and the offset from here and not from its
        // arguments.
        dadazu.setInTransparencyGroup(&back, 2, 1, true, false);
    }
    DadazuBitmap group;
    DadazuBitmap back;
    Dadazu dadazu;
};

// The result is a + a0 - div255(a × a0), where a is the group's alpha and a0 the backdrop's. With
// either one at 0 the other remains, and with a at 255 the result is 255 whatever a0 is.
TEST(DadazuCompositeTest, CorrectedAlphaIsTheUnionOfBothCoverages)
{
    struct Case
    {
        unsigned char a, a0, expected;
    } cases[] = {
        {128, 128, 192}, // 128 + 128 - div255(16384)
        {0, 0, 0},       //
        {0, 77, 77},     //
        {77, 0, 77},     //
        {255, 13, 255},  //
        {200, 100, 222}, // 300 - div255(20000)
    };
    std::mt19937 rng(3);
    for (DadazuColorMode mode : allModes) {
        NestedGroup g(mode);
        randomize(g.group, rng);
        randomize(g.back, rng);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Case i at group pixel (i % 3 + 1, i / 3 + 1); its backdrop pixel lies at (+2, +1) in `back`.
            const int x = static_cast<int>(i % 3) + 1, y = static_cast<int>(i / 3) + 1;
            setAlpha(g.group, x, y, cases[i].a);
            setAlpha(g.back, x + 2, y + 1, cases[i].a0);
        }
        DadazuBitmap alpha0(4, 3, 1, mode, true);
        // Random contents in the destination keep values left from before from passing for a
        // result. The six case pixels are then checked against the table and against the group's
        // own colours.
        randomize(alpha0, rng);
        // The rectangle from (1, 1) to alpha0 (0, 0), 3 × 2.
        ASSERT_EQ(g.dadazu.blitCorrectedAlpha(&alpha0, 1, 1, 0, 0, 3, 2), dadazuOk) << mode;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const int x = static_cast<int>(i % 3), y = static_cast<int>(i / 3);
            EXPECT_EQ(alpha0.getAlpha(x, y), cases[i].expected) << "mode " << mode << " case " << i;
            // Colours are copied whole, the X byte of XBGR8 included.
            EXPECT_EQ(memoryPixel(alpha0, x, y), memoryPixel(g.group, x + 1, y + 1)) << "mode " << mode;
        }
    }
}

TEST(DadazuCompositeTest, CorrectedAlphaOutsideTheEnclosingBackdropIsTheGroupsOwn)
{
    // A backdrop of 4 × 3 at offset (2, 1) covers group columns 0..1 and rows 0..1 only.
    NestedGroup g(dadazuModeMono8, 4, 3);
    fill(g.group, {5}, 100);
    fill(g.back, {6}, 100);
    DadazuBitmap alpha0(5, 4, 1, dadazuModeMono8, true);
    ASSERT_EQ(g.dadazu.blitCorrectedAlpha(&alpha0, 0, 0, 0, 0, 5, 4), dadazuOk);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Group column 1 lies at backdrop column 3, the last of 4, and column 2 would lie at
            // 4, outside it. Rows work the same way with offset 1 and height 3. Outside, the
            // backdrop counts as alpha 0, so the group's 100 stays.
            const bool overBack = x < 2 && y < 2;
            EXPECT_EQ(alpha0.getAlpha(x, y), overBack ? 161 : 100) << x << "," << y; // 200 - div255(10000)
        }
    }
}

// The first case has all that the call needs, and each later one takes away or changes one thing:
// the backdrop, an alpha plane, the destination's mode or the destination itself. All of those
// must give dadazuErrModeMismatch.
TEST(DadazuCompositeTest, CorrectedAlphaNeedsAlphaPlanesAndTheBackdrop)
{
    DadazuBitmap group(4, 4, 1, dadazuModeRGB8, true);
    DadazuBitmap groupNoAlpha(4, 4, 1, dadazuModeRGB8, false);
    DadazuBitmap back(4, 4, 1, dadazuModeRGB8, true);
    DadazuBitmap backNoAlpha(4, 4, 1, dadazuModeRGB8, false);
    DadazuBitmap dest(4, 4, 1, dadazuModeRGB8, true);
    DadazuBitmap destNoAlpha(4, 4, 1, dadazuModeRGB8, false);
    DadazuBitmap destOtherMode(4, 4, 1, dadazuModeBGR8, true);
    struct Case
    {
        DadazuBitmap *group, *back, *dest;
        DadazuResult expected;
    } cases[] = {
        {&group, &back, &dest, dadazuOk},
        {&group, nullptr, &dest, dadazuErrModeMismatch},
        {&group, &backNoAlpha, &dest, dadazuErrModeMismatch},
        {&groupNoAlpha, &back, &dest, dadazuErrModeMismatch},
        {&group, &back, &destNoAlpha, dadazuErrModeMismatch},
        {&group, &back, &destOtherMode, dadazuErrModeMismatch},
        {&group, &back, nullptr, dadazuErrModeMismatch},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Refilled on each round because the accepted case writes into this bitmap, and the later
        // cases need a known content to compare with.
        fill(dest, {1, 2, 3}, 4);
        const Bytes before = contents(dest);
        Dadazu d(c.group, false, nullptr);
        d.setInTransparencyGroup(c.back, 0, 0, true, false);
        EXPECT_EQ(d.blitCorrectedAlpha(c.dest, 0, 0, 0, 0, 4, 4), c.expected) << i;
        if (c.expected != dadazuOk) {
            EXPECT_EQ(contents(dest), before) << i;
        }
    }
}

// ----- composite -----

const Bytes pageInk = {40, 80, 120, 160, 200, 240, 20, 60};
// Some components are above the page's and some below, so mixtures move in both directions. One is
// 0, the end of the range.
const Bytes groupInk = {240, 200, 20, 0, 100, 10, 250, 128};

// (255 - a) × page + a × group, truncated: a group pixel of opacity a over an opaque page pixel.
Bytes over(DadazuColorMode mode, int a)
{
    Bytes out(static_cast<size_t>(components(mode)));
    for (size_t i = 0; i < out.size(); ++i) {
        // Painting through the pipeline truncates, whereas compositeBackground rounds. At a = 128
        // the third component is (127 × 120 + 128 × 20) / 255 = 69.8 and must be 69; a rounding
        // formula would expect 70.
        out[i] = static_cast<unsigned char>(((255 - a) * pageInk[i] + a * groupInk[i]) / 255);
    }
    return out;
}

// Row 0 of the group has alpha 0 throughout and must leave the page as it was, while row 1 has a
// different alpha in each column. The page is opaque, so its alpha stays 255 and only the colours
// mix.
TEST(DadazuCompositeTest, IsolatedGroupGoesOverThePageByItsAlpha)
{
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap page(4, 2, 1, mode, true);
        fill(page, first(mode, pageInk), 255);
        DadazuBitmap group(4, 2, 1, mode, true);
        fill(group, first(mode, groupInk), 0);
        const unsigned char alphas[] = {0, 128, 255, 64};
        for (int x = 0; x < 4; ++x) {
            setAlpha(group, x, 1, alphas[x]);
        }
        Dadazu d(&page, true, nullptr);
        // After the two positions and the size come four settings: whether to ignore the clip,
        // whether the group is non-isolated, whether it knocks out, and the opacity from which
        // knocking out applies. The last one has an effect only in a knockout group.
        ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 4, 2, false, false, false, 1.0), dadazuOk);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(canonicalPixel(page, x, 0), first(mode, pageInk)) << "mode " << mode;
            EXPECT_EQ(canonicalPixel(page, x, 1), over(mode, alphas[x])) << "mode " << mode << " at " << x;
            EXPECT_EQ(page.getAlpha(x, 1), 255);
        }
    }
}

TEST(DadazuCompositeTest, GroupWithoutAlphaIsPaintedAtTheConstantOpacityAndSoftMask)
{
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap page(3, 1, 1, mode, true);
        fill(page, first(mode, pageInk), 255);
        DadazuBitmap group(3, 1, 1, mode, false);
        fill(group, first(mode, groupInk), 0);
        Dadazu d(&page, false, nullptr);
        // The opacity becomes the byte 128 and is multiplied by the mask: 255 leaves 128, 0 leaves
        // the page visible, and 128 gives 128 × 128 / 255 = 64.25, so 64.
        d.setFillAlpha(0.5); // 128
        auto mask = std::make_unique<DadazuBitmap>(3, 1, 1, dadazuModeMono8, false);
        const unsigned char maskBytes[] = {255, 0, 128};
        std::memcpy(mask->getDataPtr(), maskBytes, 3);
        d.setSoftMask(std::move(mask));
        ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 3, 1, true, false, false, 1.0), dadazuOk);
        EXPECT_EQ(canonicalPixel(page, 0, 0), over(mode, 128)) << "mode " << mode;
        EXPECT_EQ(canonicalPixel(page, 1, 0), first(mode, pageInk)) << "mode " << mode;
        EXPECT_EQ(canonicalPixel(page, 2, 0), over(mode, 64)) << "mode " << mode; // div255(128 × 128)
    }
}

TEST(DadazuCompositeTest, NonIsolatedGroupRemovesTheBackdropItStartedWith)
{
    // The page pixel 100 at alpha 64 under a group pixel 200 of shape 128: t = 64 × 255 / 128 - 64 = 63, the
    // source becomes 200 + 100 × 63 / 255 = 224, the alpha 128 + 64 - div255(8192) = 160 and the colour
    // (32 × 100 + 128 × 224) / 160 = 199.
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap page(1, 1, 1, mode, true);
        fill(page, first(mode, Bytes(8, 100)), 64);
        DadazuBitmap group(1, 1, 1, mode, true);
        fill(group, first(mode, Bytes(8, 200)), 128);
        Dadazu d(&page, false, nullptr);
        // The non-isolated flag asks for the correction worked out above. Mixing the uncorrected
        // group colour would give (32 × 100 + 128 × 200) / 160 = 180 instead of 199, so the test
        // can tell the two apart.
        ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 1, 1, false, true, false, 1.0), dadazuOk);
        EXPECT_EQ(canonicalPixel(page, 0, 0), first(mode, Bytes(8, 199))) << "mode " << mode;
        EXPECT_EQ(page.getAlpha(0, 0), 160) << "mode " << mode;
    }
}

// The knockout opacity is turned into a byte by rounding, and a pixel whose shape reaches that
// byte replaces the backdrop. So 0.5 becomes 128 and 0.99 (252.45) becomes 252, and the pairs in
// the table sit on either side of the limit.
TEST(DadazuCompositeTest, KnockoutOpacityDecidesWhichPixelsReplaceTheBackdrop)
{
    // At fill opacity 0.5 a pixel of shape s has opacity a = div255(128 × s): where it knocks out the page's
    // alpha 100 it keeps a alone, elsewhere it adds to it.
    struct Case
    {
        double knockoutOpacity;
        unsigned char shape;
        bool knocksOut;
    } cases[] = {
        {1.0, 255, true}, {1.0, 254, false}, {0.999, 255, true}, {0.999, 254, false}, // 254.745 rounds up
        {0.5, 128, true}, {0.5, 127, false}, {0.99, 252, true},  {0.99, 251, false},  {0.0, 1, true},
    };
    for (const Case &c : cases) {
        for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeRGB8, dadazuModeCMYK8}) {
            DadazuBitmap page(1, 1, 1, mode, true);
            fill(page, first(mode, pageInk), 100);
            DadazuBitmap group(1, 1, 1, mode, true);
            fill(group, first(mode, groupInk), c.shape);
            Dadazu d(&page, false, nullptr);
            d.setFillAlpha(0.5);
            ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 1, 1, false, true, true, c.knockoutOpacity), dadazuOk);
            const int a = div255(128 * c.shape);
            // Shapes 128 and 127 both give a = 64 here, yet at knockout opacity 0.5 the first ends
            // at 64 and the second at 64 + 100 - 25 = 139. The page's alpha therefore shows which
            // way was taken.
            const int expected = c.knocksOut ? a : a + 100 - div255(a * 100);
            EXPECT_EQ(page.getAlpha(0, 0), expected)
                << "knockout opacity " << c.knockoutOpacity << " shape " << int(c.shape) << " mode " << mode;
        }
    }
}

TEST(DadazuCompositeTest, BlendFunctionMixesTheGroupWithThePage)
{
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap page(2, 1, 1, mode, true);
        fill(page, first(mode, pageInk), 255);
        DadazuBitmap group(2, 1, 1, mode, true);
        fill(group, first(mode, groupInk), 255);
        Dadazu d(&page, false, nullptr);
        d.setBlendFunc(&blendMultiply);
        // Page and group are both opaque, so neither colour is mixed in by alpha and the page must
        // hold exactly what the blend function returns.
        ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 2, 1, false, false, false, 1.0), dadazuOk);
        DadazuColor expected = {};
        // The function is called with the group's colour first and the page's second, both in
        // canonical order, and the page is read back in that order, so the comparison also holds
        // for the modes that store blue first.
        blendMultiply(groupInk.data(), pageInk.data(), expected, mode);
        EXPECT_EQ(canonicalPixel(page, 1, 0), Bytes(expected, expected + components(mode))) << "mode " << mode;
    }
}

// The bits are set at x = 1, 2, 4, 5, 7 and 8, but alpha is 255 only below 5, so just 1, 2 and 4
// are painted. The set bits at 5, 7 and 8 must leave the page at 0.
TEST(DadazuCompositeTest, OneBitGroupPaintsItsCoveredPixels)
{
    DadazuBitmap page(10, 1, 1, dadazuModeMono1, true);
    fill(page, {0}, 255);
    DadazuBitmap group(10, 1, 1, dadazuModeMono1, true);
    for (int x = 0; x < 10; ++x) {
        putPixel(group, x, 0, {static_cast<unsigned char>(x % 3 != 0)});
        setAlpha(group, x, 0, x < 5 ? 255 : 0);
    }
    Dadazu d(&page, false, nullptr);
    ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 10, 1, true, false, false, 1.0), dadazuOk);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(memoryPixel(page, x, 0)[0], x < 5 && x % 3 != 0 ? 1 : 0) << x;
    }
}

// Pixels outside the clip keep the page; the same with a clip path that is not a rectangle.
TEST(DadazuCompositeTest, OnlyPixelsInsideTheClipArePainted)
{
    for (DadazuColorMode mode : allModes) {
        for (bool antialias : {false, true}) {
            for (bool withPath : {false, true}) {
                DadazuBitmap page(12, 8, 1, mode, true);
                const Bytes pagePixel = first(mode, mode == dadazuModeMono1 ? Bytes(8, 0) : pageInk);
                // A set one-bit pixel reads back through canonicalPixel as 255, not 1, so the
                // expected value has to be 255. Page and group must differ in each mode, or a
                // painted pixel couldn't be told from one left alone.
                const Bytes groupPixel = first(mode, mode == dadazuModeMono1 ? Bytes(8, 255) : groupInk);
                fill(page, pagePixel, 255);
                DadazuBitmap group(12, 8, 1, mode, true);
                fill(group, groupPixel, 255);
                Dadazu d(&page, antialias, nullptr);
                // Covers columns 2 to 9 and rows 1 to 6, which makes 8 × 6 = 48 pixels. The lower
                // bound of 47 further down asks for all of them when there is no path.
                d.clipToRect(2, 1, 9.999, 6.999);
                if (withPath) {
                    DadazuPath triangle;
                    triangle.moveTo(0, 0);
                    triangle.lineTo(12, 0);
                    triangle.lineTo(0, 8);
                    triangle.close();
                    ASSERT_EQ(d.clipToPath(triangle, false), dadazuOk);
                }
                const DadazuClip &clip = *d.getClip();
                std::vector<bool> inside;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 12; ++x) {
                        // The clip's own answer for each pixel is the reference, recorded before
                        // painting. The test thus asks that composite agrees with the clip, not
                        // that the clip has a particular shape.
                        inside.push_back(clip.test(x, y));
                    }
                }
                ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 12, 8, false, false, false, 1.0), dadazuOk);
                int painted = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 12; ++x) {
                        const bool in = inside[static_cast<size_t>(y) * 12 + x];
                        painted += in;
                        // A pixel is either wholly the group's or wholly the page's, also with
                        // antialiasing and a slanted edge. Partial coverage along the path would
                        // give a mixture and fail here.
                        ASSERT_EQ(canonicalPixel(page, x, y), in ? groupPixel : pagePixel)
                            << "mode " << mode << " path " << withPath << " at " << x << "," << y;
                    }
                }
                EXPECT_GT(painted, withPath ? 10 : 47);
                EXPECT_LT(painted, 96);
                // noClip paints the whole rectangle.
                ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 12, 8, true, false, false, 1.0), dadazuOk);
                // Pixel (0, 7) lies left of and below the clip rectangle, so only a composite that
                // ignores the clip can have painted it.
                EXPECT_EQ(canonicalPixel(page, 0, 7), groupPixel);
            }
        }
    }
}

TEST(DadazuCompositeTest, OffsetsMapSourceToDestinationAndStopAtTheEdges)
{
    for (DadazuColorMode mode : byteModes) {
        DadazuBitmap group(6, 6, 1, mode, true);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The added 1 keeps the values above 0, the page's colour, so a painted pixel is
                // always told from an empty one. The largest value is 10 × 5 + 5 + 1 = 56.
                putPixel(group, x, y, first(mode, Bytes(8, static_cast<unsigned char>(10 * x + y + 1))));
                setAlpha(group, x, y, 255);
            }
        }
        DadazuBitmap page(10, 7, 1, mode, true);
        fill(page, first(mode, Bytes(8, 0)), 255);
        Dadazu d(&page, false, nullptr);
        // Source (1, 2) at destination (8, 5), 6 × 6: two columns and two rows lie on the page.
        ASSERT_EQ(d.composite(group, 1, 2, 8, 5, 6, 6, true, false, false, 1.0), dadazuOk);
        // Source (3, 0) at destination (-2, -1): the part left of and above the page is dropped.
        ASSERT_EQ(d.composite(group, 3, 0, -2, -1, 3, 3, false, false, false, 1.0), dadazuOk);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 10; ++x) {
                int v = 0;
                if (x >= 8 && y >= 5) {
                    // Source (1, 2) lies at page (8, 5), so the source pixel is (x - 7, y - 3):
                    // page (8, 5) must hold 10 + 2 + 1 = 13.
                    v = 10 * (x - 7) + (y - 3) + 1;
                } else if (x == 0 && y < 2) {
                    // Of the three source columns 3 to 5 only the last reaches page column 0, and
                    // source rows 1 and 2 reach page rows 0 and 1. Page (0, 0) must hold 50 + 1 +
                    // 1 = 52.
                    v = 10 * 5 + (y + 1) + 1;
                }
                ASSERT_EQ(canonicalPixel(page, x, y), first(mode, Bytes(8, static_cast<unsigned char>(v))))
                    << "mode " << mode << " at " << x << "," << y;
            }
        }
    }
}

// The page knows one spot colour and the group two, so compositing must append the second to the
// page's list. The last of the checks on the list asks for a separate object, so the page doesn't
// share its entry with the group.
TEST(DadazuCompositeTest, DeviceNGroupLendsTheDestinationItsExtraSeparations)
{
    using colorspacetest::separation;
    DadazuSeparationList one;
    one.push_back(separation("Spot1"));
    DadazuSeparationList two;
    two.push_back(separation("Spot1"));
    two.push_back(separation("Spot2"));
    DadazuBitmap page(2, 2, 1, dadazuModeDeviceN8, true, true, &one);
    DadazuBitmap group(2, 2, 1, dadazuModeDeviceN8, true, true, &two);
    fill(page, Bytes(8, 0), 255);
    fill(group, Bytes(8, 9), 255);
    Dadazu d(&page, false, nullptr);
    ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 2, 2, false, false, false, 1.0), dadazuOk);
    ASSERT_EQ(page.getSeparationList().size(), 2u);
    EXPECT_EQ(page.getSeparationList()[0]->getName()->toStr(), "Spot1");
    EXPECT_EQ(page.getSeparationList()[1]->getName()->toStr(), "Spot2");
    EXPECT_NE(page.getSeparationList()[1].get(), group.getSeparationList()[1].get());
    // A second composite appends nothing more.
    ASSERT_EQ(d.composite(group, 0, 0, 0, 0, 2, 2, false, false, false, 1.0), dadazuOk);
    EXPECT_EQ(page.getSeparationList().size(), 2u);
}

// The group's pixels go through the pipeline in runs; stepping each pixel with the chosen step, as a reference,
// must give the same bytes in every mode and under every kind of state that chooses another step.
TEST(DadazuCompositeTest, RunsGiveTheBytesOfSteppingEachPixel)
{
    // Each value names one state that prepare sets up or that changes the arguments of composite.
    // The last serves as the loop's end, so a new state has to be added before it.
    enum Setting
    {
        plain,
        halfOpacity,
        softMask,
        multiply,
        nonIsolated,
        knockout,
        transfer,
        clipPath,
        noAlpha,
        settingCount
    };
    std::mt19937 rng(5);
    unsigned char inverse[256], identity[256];
    for (int i = 0; i < 256; ++i) {
        inverse[i] = static_cast<unsigned char>(255 - i);
        identity[i] = static_cast<unsigned char>(i);
    }
    for (DadazuColorMode mode : allModes) {
        for (int setting = plain; setting < settingCount; ++setting) {
            DadazuBitmap group(9, 5, 1, mode, setting != noAlpha);
            randomize(group, rng);
            DadazuBitmap page(13, 8, 1, mode, true);
            randomize(page, rng);
            // The reference has to start from the same random page, so the copy is made before
            // composite changes the original.
            const std::unique_ptr<DadazuBitmap> stepped = DadazuBitmap::copy(page);
            // Applied to both rasterisers so that they end up in the same state. It draws random
            // numbers only for the soft mask, which is why the generator has to be put back before
            // the second call.
            auto prepare = [&](Dadazu &d) {
                d.clipToRect(1, 1, 11.5, 7);
                if (setting == halfOpacity || setting == knockout) {
                    d.setFillAlpha(0.5);
                }
                if (setting == softMask) {
                    auto mask = std::make_unique<DadazuBitmap>(13, 8, 1, dadazuModeMono8, false);
                    randomize(*mask, rng);
                    d.setSoftMask(std::move(mask));
                }
                if (setting == multiply) {
                    d.setBlendFunc(&blendMultiply);
                }
                if (setting == transfer) {
                    // The second table differs from the others, so a transfer applied to the wrong
                    // component shows up in the bytes.
                    d.setTransfer(inverse, identity, inverse, inverse);
                }
                if (setting == clipPath) {
                    DadazuPath triangle;
                    triangle.moveTo(0, 0);
                    triangle.lineTo(13, 2);
                    triangle.lineTo(3, 8);
                    triangle.close();
                    d.clipToPath(triangle, false);
                }
            };
            const bool isNonIsolated = setting == nonIsolated || setting == knockout;
            const bool isKnockout = setting == knockout;
            Dadazu ours(&page, true, nullptr);
            // Remembers the generator just before the mask is drawn. Without it the second prepare
            // would draw a different mask, and the two results would differ for no fault of
            // composite.
            std::mt19937 maskRng = rng;
            prepare(ours);
            // Takes group columns 2 to 8 and rows 1 to 4, which ends exactly at the edges of the 9
            // × 5 group. On the page this lies inside the clip rectangle, so pixels are left out
            // only in the setting with a clip path.
            ASSERT_EQ(ours.composite(group, 2, 1, 3, 2, 7, 4, false, isNonIsolated, isKnockout, 0.6), dadazuOk);

            rng = maskRng; // the same soft mask
            Dadazu reference(stepped.get(), true, nullptr);
            prepare(reference);
            DadazuColor color = {};
            DadazuPipe pipe;
            const bool shaped = setting != noAlpha;
            // Sets the pipe up by hand as composite is asked to: opacity 0.5 as 128 and knockout
            // opacity 0.6 as 153. The pipe reads its source from the colour array passed here, so
            // refilling that array in the loop gives each pixel its own colour.
            reference.pipeInit(&pipe, 3, 2, nullptr, color,
                               static_cast<unsigned char>(setting == halfOpacity || setting == knockout ? 128 : 255),
                               shaped, isNonIsolated, shaped && isKnockout, shaped ? 153 : 255);
            const DadazuClip &clip = *reference.getClip();
            for (int y = 0; y < 4; ++y) {
                reference.pipeSetXY(&pipe, 3, 2 + y);
                for (int x = 0; x < 7; ++x) {
                    if (!clip.test(3 + x, 2 + y)) {
                        // A pixel outside the clip still has to move the pipe on by one, or the
                        // following pixels would be written one place too far to the left. For
                        // painted pixels the run itself makes that step.
                        reference.pipeIncX(&pipe);
                        continue;
                    }
                    group.getPixel(2 + x, 1 + y, color);
                    if (shaped) {
                        // Without an alpha plane the pipe was set up as unshaped, and there is no
                        // shape to hand over. The group then counts as fully covered.
                        pipe.shape = group.getAlpha(2 + x, 1 + y);
                    }
                    pipe.run(reference, &pipe);
                }
            }
            ASSERT_EQ(contents(page), contents(*stepped)) << "mode " << mode << " setting " << setting;
        }
    }
}

TEST(DadazuCompositeTest, CompositeRefusesOtherModesAndMissingPixels)
{
    // XBGR8 and RGB8 hold the same three colours but lay them out differently, and composite
    // doesn't convert between them. The refusal must come before any pixel is written.
    DadazuBitmap page(3, 3, 1, dadazuModeXBGR8, true);
    fill(page, {1, 2, 3}, 255);
    const Bytes before = contents(page);
    DadazuBitmap group(3, 3, 1, dadazuModeRGB8, true);
    fill(group, {9, 9, 9}, 255);
    Dadazu d(&page, false, nullptr);
    EXPECT_EQ(d.composite(group, 0, 0, 0, 0, 3, 3, true, false, false, 1.0), dadazuErrModeMismatch);
    EXPECT_EQ(contents(page), before);

    auto empty = bitmapWithoutData(dadazuModeRGB8);
    // As with the blits, missing pixels are tried in the destination and then in the source, with
    // matching modes, so that dadazuErrZeroImage can only come from the missing data.
    EXPECT_EQ(Dadazu(empty.get(), false, nullptr).composite(group, 0, 0, 0, 0, 3, 3, true, false, false, 1.0),
              dadazuErrZeroImage);
    DadazuBitmap rgbPage(3, 3, 1, dadazuModeRGB8, true);
    fill(rgbPage, {1, 2, 3}, 255);
    const Bytes rgbBefore = contents(rgbPage);
    EXPECT_EQ(Dadazu(&rgbPage, false, nullptr).composite(*empty, 0, 0, 0, 0, 3, 3, true, false, false, 1.0),
              dadazuErrZeroImage);
    EXPECT_EQ(contents(rgbPage), rgbBefore);
}

} // namespace
