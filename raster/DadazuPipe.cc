// The pixel pipeline: every pixel the rasteriser paints is combined here with what lies below it.
//
// The steps are templates over the colour mode, so that the mode's layout, component count and transfer tables
// are constants inside each loop: pipeInit picks one instantiation per operation, and the bulk forms (runs of
// pixels, runs of shapes) inline the per-pixel step instead of calling it through a pointer.

#include "raster/DadazuPipe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"

namespace {

// Components the colour formulas work on: XBGR8 blends R, G, B and writes 255 into X.
constexpr int formulaComps(DadazuColorMode m)
{
    switch (m) {
    case dadazuModeMono1:
    case dadazuModeMono8:
        return 1;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
    case dadazuModeXBGR8:
        return 3;
    case dadazuModeCMYK8:
        return 4;
    case dadazuModeDeviceN8:
        return 8;
    }
    return 1;
}

// Whether a coverage byte at full opacity is its own alpha (div255(shape × 255) == shape), which lets glyph
// painting over a transparent destination skip the product.
constexpr bool div255IsIdentityAtFullOpacity()
{
    for (int shape = 0; shape < 256; ++shape) {
        if (div255(shape * 255) != shape) {
            return false;
        }
    }
    return true;
}

// The bytes of a pixel as one word, first byte lowest, as a little-endian store writes them.
std::uint64_t packPixel(const unsigned char *bytes, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return v;
}

// n copies of the pixel packed into a word (packPixel). The words are formed in registers and stored whole:
// a pattern assembled byte by byte in memory and read back wide would stall every span on store forwarding.
template <int Bpp> void fillPixels(unsigned char *dest, std::uint64_t packed, int n)
{
    if constexpr (Bpp == 1) {
        std::memset(dest, static_cast<unsigned char>(packed), static_cast<size_t>(n));
    } else if constexpr (std::endian::native != std::endian::little) {
        unsigned char pixel[8];
        for (int k = 0; k < Bpp; ++k) {
            pixel[k] = static_cast<unsigned char>(packed >> (8 * k));
        }
        for (int i = 0; i < n; ++i) {
            std::memcpy(dest + static_cast<size_t>(i) * Bpp, pixel, Bpp);
        }
    } else if constexpr (Bpp == 4) {
        const auto word = static_cast<std::uint32_t>(packed);
        for (int i = 0; i < n; ++i) {
            std::memcpy(dest + static_cast<size_t>(i) * 4, &word, 4);
        }
    } else if constexpr (Bpp == 8) {
        for (int i = 0; i < n; ++i) {
            std::memcpy(dest + static_cast<size_t>(i) * 8, &packed, 8);
        }
    } else {
        static_assert(Bpp == 3);
        // Eight pixels are three words.
        const std::uint64_t p = packed & 0xffffff;
        const std::uint64_t w0 = p | p << 24 | p << 48;
        const std::uint64_t w1 = p >> 16 | p << 8 | p << 32 | p << 56;
        const std::uint64_t w2 = p >> 8 | p << 16 | p << 40;
        int i = 0;
        if (n >= 64) {
            // Long spans: a block of 32 pixels copied whole, which takes the widest stores the target has.
            unsigned char block[96];
            for (int k = 0; k < 96; k += 24) {
                std::memcpy(block + k, &w0, 8);
                std::memcpy(block + k + 8, &w1, 8);
                std::memcpy(block + k + 16, &w2, 8);
            }
            for (; i + 32 <= n; i += 32) {
                std::memcpy(dest + static_cast<size_t>(i) * 3, block, 96);
            }
        }
        for (; i + 8 <= n; i += 8) {
            unsigned char *d = dest + static_cast<size_t>(i) * 3;
            std::memcpy(d, &w0, 8);
            std::memcpy(d + 8, &w1, 8);
            std::memcpy(d + 16, &w2, 8);
        }
        const unsigned char pixel[3] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p >> 16)};
        for (; i < n; ++i) {
            std::memcpy(dest + static_cast<size_t>(i) * 3, pixel, 3);
        }
    }
}

// Which runs of a shape row the bulk opaque writer may take over from the step.
enum class OpaqueRuns
{
    none,     // every pixel goes through the step
    covered,  // the step ignores the shape: every non-zero shape paints the source as it is
    complete, // only full coverage (255) paints the source as it is
};

// Whether a pixel of the given shape is painted with the source as it is, so that a run of such pixels can be
// written in bulk.
template <OpaqueRuns Runs> bool paintsAsIs(unsigned char shape, bool fullOpacity)
{
    if constexpr (Runs == OpaqueRuns::covered) {
        return shape != 0;
    } else if constexpr (Runs == OpaqueRuns::complete) {
        return shape == 255 && fullOpacity;
    } else {
        (void)shape;
        (void)fullOpacity;
        return false;
    }
}

// Calls paint(start, end, opaque) for the stretch words [word, last) of a glyph row, clipped to columns
// col0..col1 of `g`. The painter is called from one place, so that it is inlined into the loop rather than called
// stretch by stretch.
template <typename F>
void forClippedStretches(const DadazuGlyphRows &g, const std::uint32_t *word, const std::uint32_t *const last,
                         F &&paint)
{
    // Held in registers: the painter's byte stores could otherwise alias them and force a reload per stretch.
    const int col0 = g.col0, col1 = g.col1;
    for (; word != last; ++word) {
        const DadazuGlyphRun run = DadazuGlyphRuns::stretch(*word);
        if (run.start > col1) {
            break;
        }
        const int start = std::max<int>(run.start, col0);
        const int end = std::min<int>(run.start + run.length, col1 + 1);
        if (start < end) {
            paint(start, end, run.opaque);
        }
    }
}

// The stretches of glyph row `row`.
template <typename F> void forGlyphStretches(const DadazuGlyphRows &g, int row, F &&paint)
{
    forClippedStretches(g, g.runs->rowBegin(row), g.runs->rowEnd(row), paint);
}

template <typename T> T loadWord(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void copyWord(unsigned char *to, const unsigned char *from)
{
    const T v = loadWord<T>(from);
    std::memcpy(to, &v, sizeof v);
}

// The OR of bytes [0, n), by words with the last overlapping those before it: a short span costs a few loads
// and one test, where a scan byte by byte branched on every byte.
std::uint64_t orOfBytes(const unsigned char *bytes, int n)
{
    if (n >= 8) {
        std::uint64_t any = loadWord<std::uint64_t>(bytes + n - 8);
        for (int i = 0; i < n - 8; i += 8) {
            any |= loadWord<std::uint64_t>(bytes + i);
        }
        return any;
    }
    if (n >= 4) {
        return loadWord<std::uint32_t>(bytes) | loadWord<std::uint32_t>(bytes + n - 4);
    }
    if (n >= 2) {
        return loadWord<std::uint16_t>(bytes) | loadWord<std::uint16_t>(bytes + n - 2);
    }
    return n == 1 ? bytes[0] : 0;
}

// Copies n bytes between buffers that do not overlap, by words with the last word overlapping the ones before:
// glyph spans are a few dozen bytes, too short to pay for a call into the library's copy.
void copyShortBytes(unsigned char *to, const unsigned char *from, int n)
{
    if (n >= 8) {
        for (int i = 0; i < n - 8; i += 8) {
            copyWord<std::uint64_t>(to + i, from + i);
        }
        copyWord<std::uint64_t>(to + n - 8, from + n - 8);
    } else if (n >= 4) {
        copyWord<std::uint32_t>(to, from);
        copyWord<std::uint32_t>(to + n - 4, from + n - 4);
    } else if (n >= 2) {
        copyWord<std::uint16_t>(to, from);
        copyWord<std::uint16_t>(to + n - 2, from + n - 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// Eight copies of a pixel, from which spans of it are copied: the copies of a block, and a last one overlapping
// them, hold the same bytes at the same places as a fill pixel by pixel, in a few wide stores.
template <int Bpp> struct PixelBlock
{
    unsigned char bytes[8 * Bpp];
};

template <int Bpp> void fillFromBlock(unsigned char *dest, const PixelBlock<Bpp> &block, int n)
{
    constexpr int blockBytes = 8 * Bpp;
    const int bytes = n * Bpp;
    if (bytes < blockBytes) {
        copyShortBytes(dest, block.bytes, bytes);
        return;
    }
    for (int i = 0; i < bytes - blockBytes; i += blockBytes) {
        std::memcpy(dest + i, block.bytes, blockBytes);
    }
    std::memcpy(dest + bytes - blockBytes, block.bytes, blockBytes);
}

// Calls paint(start, end) for the spans of glyph row `row` (its touching stretches merged, DadazuGlyphRuns),
// clipped to columns col0..col1.
template <typename F> void forGlyphSpans(const DadazuGlyphRows &g, int row, F &&paint)
{
    forClippedStretches(g, g.runs->rowSpansBegin(row), g.runs->rowSpansEnd(row),
                        [&paint](int start, int end, bool) { paint(start, end); });
}

// The columns from a glyph row's first span to the end of its last, when the clip leaves them all.
struct GlyphRowExtent
{
    const std::uint32_t *first, *last;
    int start, end;
};
bool wholeRowExtent(const DadazuGlyphRows &g, int row, GlyphRowExtent *extent)
{
    extent->first = g.runs->rowSpansBegin(row);
    extent->last = g.runs->rowSpansEnd(row);
    if (extent->first == extent->last) {
        return false;
    }
    const DadazuGlyphRun a = DadazuGlyphRuns::stretch(*extent->first);
    const DadazuGlyphRun b = DadazuGlyphRuns::stretch(extent->last[-1]);
    extent->start = a.start;
    extent->end = b.start + b.length;
    return extent->start >= g.col0 && extent->end <= g.col1 + 1;
}

// Any pipe: each stretch through the pipe's bulk steps, which pass over empty columns the same way.
void glyphByStretches(Dadazu &dz, DadazuPipe *p, const DadazuGlyphRows &g)
{
    for (int r = 0; r < g.nRows; ++r) {
        const int row = g.firstRow + r;
        const int y = g.y + r;
        const unsigned char *coverage = g.data + static_cast<std::ptrdiff_t>(row) * g.rowBytes;
        forGlyphStretches(g, row, [&](int start, int end, bool) {
            const int x = static_cast<int>(g.originX + start);
            if (g.aa) {
                p->runShapes(dz, p, x, y, coverage + start, end - start);
            } else {
                p->runSpan(dz, p, x, y, end - start);
            }
        });
    }
}

} // namespace

void dadazuFillPixels(unsigned char *dest, const unsigned char *pixel, int bytesPerPixelA, int n)
{
    switch (bytesPerPixelA) {
    case 1:
        fillPixels<1>(dest, pixel[0], n);
        break;
    case 3:
        fillPixels<3>(dest, packPixel(pixel, 3), n);
        break;
    case 4:
        fillPixels<4>(dest, packPixel(pixel, 4), n);
        break;
    case 8:
        fillPixels<8>(dest, packPixel(pixel, 8), n);
        break;
    default:
        for (int i = 0; i < n; ++i) {
            std::memcpy(dest + static_cast<size_t>(i) * bytesPerPixelA, pixel, static_cast<size_t>(bytesPerPixelA));
        }
        break;
    }
}

// The steps of one colour mode. A friend of Dadazu: the steps read its state and group context directly.
template <DadazuColorMode M> struct DadazuPipeKernel
{
    static constexpr int bpp = dadazuBytesPerPixel(M);
    static constexpr int nComps = formulaComps(M);
    static constexpr bool subtractive = M == dadazuModeCMYK8 || M == dadazuModeDeviceN8;
    // The bits of overprintMask that decide whether a pixel is written whole.
    static constexpr unsigned int allChannels = M == dadazuModeCMYK8 ? 0x0f : 0xff;

    static constexpr int transferIndex(int i)
    {
        if constexpr (M == dadazuModeMono1 || M == dadazuModeMono8) {
            return dadazuTransferGray;
        } else if constexpr (M == dadazuModeCMYK8) {
            return dadazuTransferC + i;
        } else if constexpr (M == dadazuModeDeviceN8) {
            return dadazuTransferDeviceN + i;
        } else {
            return dadazuTransferR + i;
        }
    }

    // ----- moving along the row -----

    // The destination and its alpha: all that the simple and anti-aliased steps move.
    static void advanceDest(DadazuPipe *p)
    {
        ++p->x;
        if constexpr (M == dadazuModeMono1) {
            p->destColorMask >>= 1;
            if (!p->destColorMask) {
                p->destColorMask = 0x80;
                ++p->destColorPtr;
            }
        } else {
            p->destColorPtr += bpp;
        }
        if (p->destAlphaPtr) {
            ++p->destAlphaPtr;
        }
    }

    static void advance(DadazuPipe *p)
    {
        advanceDest(p);
        if (p->softMaskPtr) {
            ++p->softMaskPtr;
        }
        if (p->alpha0Ptr) {
            ++p->alpha0Ptr;
        }
    }

    static void advanceBy(DadazuPipe *p, int n)
    {
        p->x += n;
        if constexpr (M == dadazuModeMono1) {
            const int bit = 7 - std::countr_zero(static_cast<unsigned>(p->destColorMask)) + n;
            p->destColorPtr += bit >> 3;
            p->destColorMask = 0x80 >> (bit & 7);
        } else {
            p->destColorPtr += static_cast<std::ptrdiff_t>(n) * bpp;
        }
        if (p->destAlphaPtr) {
            p->destAlphaPtr += n;
        }
        if (p->softMaskPtr) {
            p->softMaskPtr += n;
        }
        if (p->alpha0Ptr) {
            p->alpha0Ptr += n;
        }
    }

    // ----- reading and writing pixels, colours in canonical order -----

    static void readDest(const DadazuPipe *p, unsigned char *c)
    {
        const unsigned char *d = p->destColorPtr;
        if constexpr (M == dadazuModeMono1) {
            c[0] = (*d & p->destColorMask) ? 255 : 0;
        } else if constexpr (M == dadazuModeBGR8 || M == dadazuModeXBGR8) {
            c[0] = d[2];
            c[1] = d[1];
            c[2] = d[0];
        } else {
            std::memcpy(c, d, bpp);
        }
    }

    // Column x of a row of another bitmap in this mode, in canonical order.
    static void readPixel(const unsigned char *row, int x, unsigned char *c)
    {
        if constexpr (M == dadazuModeMono1) {
            c[0] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if constexpr (M == dadazuModeBGR8 || M == dadazuModeXBGR8) {
            const unsigned char *s = row + static_cast<std::ptrdiff_t>(x) * bpp;
            c[0] = s[2];
            c[1] = s[1];
            c[2] = s[0];
        } else {
            std::memcpy(c, row + static_cast<std::ptrdiff_t>(x) * bpp, bpp);
        }
    }

    // c holds transferred components. Ink channels outside the overprint mask keep their value; additive
    // overprint adds the ink to what is there.
    static void writeColor(Dadazu &dz, DadazuPipe *p, const unsigned char *c, bool additive)
    {
        unsigned char *d = p->destColorPtr;
        if constexpr (M == dadazuModeMono1) {
            if (dz.state->screen->test(p->x, p->y, c[0])) {
                *d |= static_cast<unsigned char>(p->destColorMask);
            } else {
                *d &= static_cast<unsigned char>(~p->destColorMask);
            }
        } else if constexpr (M == dadazuModeBGR8 || M == dadazuModeXBGR8) {
            d[0] = c[2];
            d[1] = c[1];
            d[2] = c[0];
            if constexpr (M == dadazuModeXBGR8) {
                d[3] = 255;
            }
        } else if constexpr (M == dadazuModeCMYK8) {
            const unsigned int mask = dz.state->overprintMask;
            for (int k = 0; k < 4; ++k) {
                if (mask & (1u << k)) {
                    d[k] = additive ? static_cast<unsigned char>(std::min(255, d[k] + c[k])) : c[k];
                }
            }
        } else if constexpr (M == dadazuModeDeviceN8) {
            const unsigned int mask = dz.state->overprintMask;
            for (int k = 0; k < 8; ++k) {
                if (mask & (1u << k)) {
                    d[k] = c[k];
                }
            }
        } else {
            std::memcpy(d, c, bpp);
        }
    }

    static void transferSource(const Dadazu &dz, const DadazuPipe *p, unsigned char *c)
    {
        const auto &t = dz.state->transfer;
        for (int i = 0; i < nComps; ++i) {
            c[i] = t[transferIndex(i)][p->srcColor[i]];
        }
    }

    // An opaque source goes through the transfer tables straight into the destination.
    static void writeOpaque(Dadazu &dz, DadazuPipe *p)
    {
        unsigned char c[8];
        transferSource(dz, p, c);
        writeColor(dz, p, c, dz.state->overprintAdditive);
        if (p->destAlphaPtr) {
            *p->destAlphaPtr = 255;
        }
    }

    // ----- the steps -----

    static void simple(Dadazu &dz, DadazuPipe *p)
    {
        writeOpaque(dz, p);
        advanceDest(p);
    }

    // Inlined into the loops over runs and rows; `run` takes its address all the same.
    [[gnu::always_inline]] static inline void antialiased(Dadazu &dz, DadazuPipe *p);
    static void general(Dadazu &dz, DadazuPipe *p);

    // ----- runs -----

    static void setXY(Dadazu &dz, DadazuPipe *p, int x, int y);

    // Runs from the pipe's position.
    static void opaqueRun(Dadazu &dz, DadazuPipe *p, int n);

    template <DadazuPipeStep Step> static void stepRun(Dadazu &dz, DadazuPipe *p, int n)
    {
        for (int i = 0; i < n; ++i) {
            Step(dz, p);
        }
    }

    static void antialiasedRun(Dadazu &dz, DadazuPipe *p, int n)
    {
        if (p->shape == 255 && p->inputAlpha == 255) {
            // Full coverage at full opacity: the anti-aliased step writes the source as it is.
            opaqueRun(dz, p, n);
        } else {
            stepRun<antialiased>(dz, p, n);
        }
    }

    template <DadazuPipeStep Step, OpaqueRuns Runs>
    static void shapeRuns(Dadazu &dz, DadazuPipe *p, const unsigned char *shapes, int n);
    // One pixel of the anti-aliased step given the source already transferred. Over a transparent destination
    // the blend reduces to the transferred source (the exact division by the result alpha gives the source
    // back), so such pixels need neither the destination nor a division.
    [[gnu::always_inline]] static inline void antialiasedOver(Dadazu &dz, DadazuPipe *p, unsigned char shape,
                                                              const unsigned char *source, bool additive)
    {
        p->shape = shape;
        if (*p->destAlphaPtr == 0) {
            static constexpr unsigned char zero[8] = {};
            const int aSrc = div255(shape * p->inputAlpha);
            writeColor(dz, p, aSrc == 0 ? zero : source, additive);
            *p->destAlphaPtr = static_cast<unsigned char>(aSrc);
            advanceDest(p);
        } else {
            antialiased(dz, p);
        }
    }
    // The anti-aliased step over a row of shapes, with what it needs of the source found once per row.
    static void antialiasedShapes(Dadazu &dz, DadazuPipe *p, const unsigned char *shapes, int n);
    // The anti-aliased step over the stretches of a glyph, with the source transferred and packed once per glyph.
    static void antialiasedGlyph(Dadazu &dz, DadazuPipe *p, const DadazuGlyphRows &g);
    // Paints a glyph at full opacity in whole pixels when the clip leaves every row from its first span to its
    // last and the page is transparent under all of them; false, painting nothing, otherwise.
    static bool glyphOverTransparent(DadazuBitmap &bitmap, const DadazuGlyphRows &g, const PixelBlock<bpp> &block);

    // The transferred source of a glyph in the destination's byte order, and what a pixel of no opacity over
    // a transparent destination becomes (writeColor of zeros: XBGR8 keeps its X at 255).
    struct GlyphPixels
    {
        unsigned char source[8];
        unsigned char empty[8];
    };
    static GlyphPixels glyphPixels(const unsigned char *transferred)
    {
        GlyphPixels g = {};
        if constexpr (M == dadazuModeBGR8 || M == dadazuModeXBGR8) {
            g.source[0] = transferred[2];
            g.source[1] = transferred[1];
            g.source[2] = transferred[0];
            if constexpr (M == dadazuModeXBGR8) {
                g.source[3] = 255;
                g.empty[3] = 255;
            }
        } else {
            std::memcpy(g.source, transferred, bpp);
        }
        return g;
    }
    // The anti-aliased step at one glyph pixel, the pipe positioned there.
    static void blendAt(Dadazu &dz, DadazuPipe *p, int x, int y, unsigned char *dest, unsigned char *alpha,
                        unsigned char shape)
    {
        p->x = x;
        p->y = y;
        p->destColorPtr = dest;
        p->destAlphaPtr = alpha;
        p->shape = shape;
        antialiased(dz, p);
    }
    // A span of touching stretches at full opacity where whole pixels are written. Fully covered pixels, and
    // covered ones over a transparent destination, take the source as it is with the coverage as alpha (the
    // blend gives the transferred source there, see antialiasedOver); other pixels take the full step. Pointers
    // live in locals: stores through the pipe's fields would be reloaded after every byte written. Kept out of
    // line: glyphs seldom land on drawn pixels, and inlined it would keep the painting of the common spans from
    // being inlined into the loop over them.
    [[gnu::noinline]] static void glyphSpan(Dadazu &dz, DadazuPipe *p, unsigned char *dest, unsigned char *alpha, int x,
                                            int y, const unsigned char *shapes, int n, const GlyphPixels &pixels)
    {
        static_assert(div255IsIdentityAtFullOpacity());
        const GlyphPixels local = pixels;
        for (int i = 0; i < n; ++i) {
            unsigned char *d = dest + static_cast<std::ptrdiff_t>(i) * bpp;
            if (shapes[i] == 255 || alpha[i] == 0) {
                std::memcpy(d, local.source, bpp);
                alpha[i] = shapes[i];
                continue;
            }
            blendAt(dz, p, x + i, y, d, alpha + i, shapes[i]);
        }
    }
    // A stretch of coverage bytes at partial opacity where whole pixels are written: over a transparent
    // destination the blend gives the transferred source at the source's alpha (antialiasedOver); other pixels
    // take the full step.
    [[gnu::always_inline]] static inline void partialGlyphStretch(Dadazu &dz, DadazuPipe *p, unsigned char *dest,
                                                                  unsigned char *alpha, int x, int y,
                                                                  const unsigned char *shapes, int n,
                                                                  const GlyphPixels &pixels)
    {
        const int inputAlpha = p->inputAlpha;
        const GlyphPixels local = pixels;
        for (int i = 0; i < n; ++i) {
            unsigned char *d = dest + static_cast<std::ptrdiff_t>(i) * bpp;
            if (alpha[i] == 0) {
                const int aSrc = div255(shapes[i] * inputAlpha);
                std::memcpy(d, aSrc == 0 ? local.empty : local.source, bpp);
                alpha[i] = static_cast<unsigned char>(aSrc);
                continue;
            }
            blendAt(dz, p, x + i, y, d, alpha + i, shapes[i]);
        }
    }

    // The entries of DadazuPipe::runSpan and runShapes: positioning and the run in one call, so that a span
    // costs one indirect call.
    template <void (*Run)(Dadazu &, DadazuPipe *, int)>
    static void spanAt(Dadazu &dz, DadazuPipe *p, int x, int y, int n)
    {
        setXY(dz, p, x, y);
        Run(dz, p, n);
    }

    template <void (*Run)(Dadazu &, DadazuPipe *, const unsigned char *, int)>
    static void shapesAt(Dadazu &dz, DadazuPipe *p, int x, int y, const unsigned char *shapes, int n)
    {
        setXY(dz, p, x, y);
        Run(dz, p, shapes, n);
    }

    // The step inlined into a loop over the pixels of a source row.
    template <DadazuPipeStep Step>
    static void pixelsAt(Dadazu &dz, DadazuPipe *p, int x, int y, const unsigned char *srcRow, int srcX,
                         const unsigned char *shapes, int n)
    {
        setXY(dz, p, x, y);
        unsigned char c[8] = {};
        const DadazuConstColorPtr given = p->srcColor;
        p->srcColor = c;
        for (int i = 0; i < n; ++i) {
            readPixel(srcRow, srcX + i, c);
            if (shapes) {
                p->shape = shapes[i];
            }
            Step(dz, p);
        }
        p->srcColor = given;
    }

    // The simple step over a row of image pixels: the row is already in the destination's byte order, so whole
    // pixels go through the transfer tables into the row, or are copied when the tables change nothing.
    static void opaquePixelsAt(Dadazu &dz, DadazuPipe *p, int x, int y, const unsigned char *srcRow, int srcX,
                               const unsigned char *shapes, int n);

    static void nothing(Dadazu &, DadazuPipe *p) { ++p->x; }
    static void nothingSpan(Dadazu &, DadazuPipe *p, int x, int y, int n)
    {
        p->x = x + n;
        p->y = y;
    }
    static void nothingShapes(Dadazu &, DadazuPipe *p, int x, int y, const unsigned char *, int n)
    {
        p->x = x + n;
        p->y = y;
    }
    static void nothingPixels(Dadazu &, DadazuPipe *p, int x, int y, const unsigned char *, int, const unsigned char *,
                              int n)
    {
        p->x = x + n;
        p->y = y;
    }

    static void choose(Dadazu &dz, DadazuPipe *p);

private:
    static void backdrop(const Dadazu &dz, const DadazuPipe *p, const unsigned char *cDest, unsigned char *cBack);
};

// ----- the anti-aliased steps: coverage and opacity, no mask, blend or group -----

template <DadazuColorMode M> void DadazuPipeKernel<M>::antialiased(Dadazu &dz, DadazuPipe *p)
{
    const auto &t = dz.state->transfer;
    const unsigned char *src = p->srcColor;
    const int aSrc = div255(p->shape * p->inputAlpha);
    unsigned char cDest[8];
    readDest(p, cDest);
    unsigned char c[8];
    if constexpr (M == dadazuModeMono1) {
        // Rounded where the general step truncates.
        c[0] = t[dadazuTransferGray][div255(aSrc * src[0] + (255 - aSrc) * cDest[0])];
        writeColor(dz, p, c, false);
        advanceDest(p);
        return;
    } else {
        const int aDest = *p->destAlphaPtr;
        if constexpr (!subtractive && M != dadazuModeMono8) {
            if (aSrc == 255) {
                writeOpaque(dz, p);
                advanceDest(p);
                return;
            }
            if (aSrc == 0 && aDest == 0) {
                const unsigned char zero[8] = {};
                writeColor(dz, p, zero, false);
                *p->destAlphaPtr = 0;
                advanceDest(p);
                return;
            }
        }
        const int aResult = aSrc + aDest - div255(aSrc * aDest);
        for (int i = 0; i < nComps; ++i) {
            c[i] = aResult == 0 ? 0
                                : t[transferIndex(i)]
                                   [dadazuDivByAlpha((aResult - aSrc) * cDest[i] + aSrc * src[i], aResult) & 0xff];
        }
        writeColor(dz, p, c, M == dadazuModeCMYK8 && dz.state->overprintAdditive && p->shape != 0);
        *p->destAlphaPtr = static_cast<unsigned char>(aResult);
        advanceDest(p);
    }
}

// ----- the general step -----

// The colour the source is blended with: the knockout group's backdrop, the group's initial backdrop for a
// knockout pixel, or else what is at the destination.
template <DadazuColorMode M>
void DadazuPipeKernel<M>::backdrop(const Dadazu &dz, const DadazuPipe *p, const unsigned char *cDest,
                                   unsigned char *cBack)
{
    const DadazuBitmap *from = nullptr;
    long long bx = 0, by = 0;
    if (dz.state->inKnockoutGroup && dz.groupBackBitmap) {
        from = dz.groupBackBitmap;
        bx = static_cast<long long>(p->x) + dz.groupBackX;
        by = static_cast<long long>(p->y) + dz.groupBackY;
    } else if (p->shape != 0 && p->knockout && dz.alpha0Bitmap) {
        from = dz.alpha0Bitmap;
        bx = static_cast<long long>(p->x) + dz.alpha0X;
        by = static_cast<long long>(p->y) + dz.alpha0Y;
    }
    if (!from) {
        std::memcpy(cBack, cDest, 8);
        return;
    }
    // getPixel writes nothing outside the backdrop: those pixels blend with black (empty ink).
    std::memset(cBack, 0, 8);
    if (bx >= 0 && bx <= INT_MAX && by >= 0 && by <= INT_MAX) {
        from->getPixel(static_cast<int>(bx), static_cast<int>(by), cBack);
    }
}

template <DadazuColorMode M> void DadazuPipeKernel<M>::general(Dadazu &dz, DadazuPipe *p)
{
    DadazuState *s = dz.state.get();
    if (p->pattern) {
        if (!p->pattern->getColor(p->x, p->y, p->srcColorBuf)) {
            advance(p);
            return;
        }
        if constexpr (subtractive) {
            // A CMYK pattern under overprint mode 1 leaves the inks it does not use alone, pixel by pixel.
            if (s->fillOverprint && s->overprintMode != 0 && p->pattern->isCMYK()) {
                const unsigned char *c = p->srcColorBuf;
                s->overprintMask = (c[0] ? 1u : 0u) | (c[1] ? 2u : 0u) | (c[2] ? 4u : 0u) | (c[3] ? 8u : 0u);
            }
        }
    }
    if (p->noTransparency && !s->blendFunc) {
        writeOpaque(dz, p);
        advance(p);
        return;
    }

    unsigned char cDest[8] = {};
    readDest(p, cDest);
    if constexpr (M == dadazuModeXBGR8) {
        cDest[3] = 255;
    }
    int aDest = p->destAlphaPtr ? *p->destAlphaPtr : 255;
    unsigned char src[8];
    std::memcpy(src, p->srcColor, 8);

    int aSrc = p->inputAlpha;
    if (s->softMask) {
        // A mask that does not cover the bitmap (its storage was refused) lets nothing through.
        aSrc = p->softMaskPtr ? div255(*p->softMaskPtr * aSrc) : 0;
    }
    if (p->usesShape) {
        aSrc = div255(aSrc * p->shape);
    }

    if (p->nonIsolatedGroup && p->shape != 0) {
        // Undo the backdrop that the group bitmap started with, so that compositing it onto the same backdrop
        // does not count it twice.
        const int t = (aDest * 255) / p->shape - aDest;
        for (int i = 0; i < nComps; ++i) {
            src[i] = static_cast<unsigned char>(std::clamp(src[i] + ((src[i] - cDest[i]) * t) / 255, 0, 255));
        }
        if constexpr (M == dadazuModeXBGR8) {
            src[3] = 255;
        }
        if (p->knockout && p->shape >= p->knockoutOpacity) {
            aDest = 0;
        }
    }

    unsigned char cBlend[8] = {}; // DeviceN spot channels stay 0 for the non-separable modes
    if (s->blendFunc) {
        unsigned char cBack[8];
        backdrop(dz, p, cDest, cBack);
        s->blendFunc(src, cBack, cBlend, M);
    }

    int aResult, alphaI, alphaIm1;
    if (p->noTransparency) {
        aResult = alphaI = alphaIm1 = 255;
    } else {
        if (s->inKnockoutGroup) {
            aResult = std::min(255, aSrc + div255((255 - p->shape) * aDest));
        } else {
            aResult = aSrc + aDest - div255(aSrc * aDest);
        }
        if (p->alpha0Ptr) {
            const int alpha0 = *p->alpha0Ptr;
            alphaI = alpha0 + aResult - div255(alpha0 * aResult);
            alphaIm1 = s->inKnockoutGroup ? alpha0 : alpha0 + aDest - div255(alpha0 * aDest);
        } else {
            alphaI = aResult;
            alphaIm1 = s->inKnockoutGroup ? 0 : aDest;
        }
    }

    const auto &t = s->transfer;
    unsigned char c[8];
    if (p->resultColorKind <= dadazuPipeResultColorNoAlphaBlendMono) {
        for (int i = 0; i < nComps; ++i) {
            c[i] = t[transferIndex(i)][div255((255 - aDest) * src[i] + aDest * cBlend[i])];
        }
    } else if (p->resultColorKind <= dadazuPipeResultColorAlphaNoBlendDeviceN) {
        for (int i = 0; i < nComps; ++i) {
            c[i] =
                alphaI == 0
                    ? 0
                    : t[transferIndex(i)][dadazuDivByAlpha((alphaI - aSrc) * cDest[i] + aSrc * src[i], alphaI) & 0xff];
        }
    } else {
        for (int i = 0; i < nComps; ++i) {
            if (alphaI == 0) {
                c[i] = 0;
                continue;
            }
            const int blended = ((255 - alphaIm1) * src[i] + alphaIm1 * cBlend[i]) * aSrc / 255;
            c[i] = t[transferIndex(i)][dadazuDivByAlpha((alphaI - aSrc) * cDest[i] + blended, alphaI) & 0xff];
        }
    }
    writeColor(dz, p, c, s->overprintAdditive);
    if (p->destAlphaPtr) {
        *p->destAlphaPtr = static_cast<unsigned char>(aResult);
    }
    advance(p);
}

// ----- runs of pixels -----

template <DadazuColorMode M> void DadazuPipeKernel<M>::setXY(Dadazu &dz, DadazuPipe *p, int x, int y)
{
    p->x = x;
    p->y = y;
    DadazuBitmap &bitmap = *dz.bitmap;
    unsigned char *row = bitmap.drawingRow(y);
    if constexpr (M == dadazuModeMono1) {
        p->destColorPtr = row + (x >> 3);
        p->destColorMask = 0x80 >> (x & 7);
    } else {
        p->destColorPtr = row + static_cast<std::ptrdiff_t>(x) * bpp;
    }
    unsigned char *alpha = bitmap.touchAlphaRow(y);
    p->destAlphaPtr = alpha ? alpha + x : nullptr;
    p->softMaskPtr = nullptr;
    if (dz.state->softMask && dz.softMaskCoversBitmap()) {
        const DadazuBitmap *mask = dz.state->softMask;
        p->softMaskPtr = mask->getDataPtr() + static_cast<std::ptrdiff_t>(y) * mask->getRowSize() + x;
    }
    p->alpha0Ptr = nullptr;
    if (dz.state->inNonIsolatedGroup && dz.alpha0CoversBitmap()) {
        p->alpha0Ptr = dz.alpha0Bitmap->getAlphaPtr() +
                       (static_cast<std::ptrdiff_t>(y) + dz.alpha0Y) * dz.alpha0Bitmap->getWidth() + x + dz.alpha0X;
    }
}

template <DadazuColorMode M> void DadazuPipeKernel<M>::opaqueRun(Dadazu &dz, DadazuPipe *p, int n)
{
    if (n <= 0) {
        return;
    }
    const DadazuState *s = dz.state.get();
    const bool wholePixels =
        M != dadazuModeMono1 &&
        (!subtractive || ((s->overprintMask & allChannels) == allChannels && !s->overprintAdditive));
    if (!wholePixels) {
        for (int i = 0; i < n; ++i) {
            writeOpaque(dz, p);
            advanceDest(p);
        }
        return;
    }
    unsigned char c[8] = {};
    transferSource(dz, p, c);
    std::uint64_t packed;
    if constexpr (M == dadazuModeBGR8 || M == dadazuModeXBGR8) {
        packed = c[2] | c[1] << 8 | c[0] << 16 | 0xffu << 24;
    } else {
        packed = packPixel(c, bpp);
    }
    if constexpr (bpp > 0) {
        fillPixels<bpp>(p->destColorPtr, packed, n);
    }
    if (p->destAlphaPtr) {
        std::memset(p->destAlphaPtr, 255, static_cast<size_t>(n));
    }
    // Only the destination moves: the opaque steps run without soft mask or group backdrop.
    p->x += n;
    p->destColorPtr += static_cast<std::ptrdiff_t>(n) * bpp;
    if (p->destAlphaPtr) {
        p->destAlphaPtr += n;
    }
}

namespace {

bool isIdentityTransfer(const unsigned char *table)
{
    static const auto identity = [] {
        std::array<unsigned char, 256> t;
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<unsigned char>(i);
        }
        return t;
    }();
    return std::memcmp(table, identity.data(), identity.size()) == 0;
}

} // namespace

template <DadazuColorMode M>
void DadazuPipeKernel<M>::opaquePixelsAt(Dadazu &dz, DadazuPipe *p, int x, int y, const unsigned char *srcRow, int srcX,
                                         const unsigned char *shapes, int n)
{
    const DadazuState *s = dz.state.get();
    const bool wholePixels =
        M != dadazuModeMono1 &&
        (!subtractive || ((s->overprintMask & allChannels) == allChannels && !s->overprintAdditive));
    if (!wholePixels || n <= 0) {
        pixelsAt<simple>(dz, p, x, y, srcRow, srcX, shapes, n);
        return;
    }
    setXY(dz, p, x, y);
    if constexpr (bpp > 0) {
        // Memory order of the row: BGR8 and XBGR8 hold the canonical components reversed, and XBGR8's fourth
        // byte is always written 255.
        constexpr int colorBytes = M == dadazuModeXBGR8 ? 3 : bpp;
        const unsigned char *tables[colorBytes];
        bool identity = true;
        for (int k = 0; k < colorBytes; ++k) {
            const int component = M == dadazuModeBGR8 || M == dadazuModeXBGR8 ? 2 - k : k;
            tables[k] = s->transfer[transferIndex(component)];
            identity = identity && isIdentityTransfer(tables[k]);
        }
        const unsigned char *in = srcRow + static_cast<std::ptrdiff_t>(srcX) * bpp;
        unsigned char *out = p->destColorPtr;
        if (identity && colorBytes == bpp) {
            std::memcpy(out, in, static_cast<size_t>(n) * bpp);
        } else {
            for (int i = 0; i < n; ++i, in += bpp, out += bpp) {
                for (int k = 0; k < colorBytes; ++k) {
                    out[k] = tables[k][in[k]];
                }
                if constexpr (colorBytes < bpp) {
                    out[colorBytes] = 255;
                }
            }
        }
    }
    if (p->destAlphaPtr) {
        std::memset(p->destAlphaPtr, 255, static_cast<size_t>(n));
    }
    if (shapes) {
        p->shape = shapes[n - 1];
    }
    // Only the destination moves: the opaque steps run without soft mask or group backdrop.
    p->x += n;
    p->destColorPtr += static_cast<std::ptrdiff_t>(n) * bpp;
    if (p->destAlphaPtr) {
        p->destAlphaPtr += n;
    }
}

namespace {

// The end of the run of zero shapes from i, eight at a time where they are all zero: glyph rows are mostly empty.
int zeroShapesEnd(const unsigned char *shapes, int i, int n)
{
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, shapes + i, 8);
        if (word != 0) {
            break;
        }
        i += 8;
    }
    while (i < n && shapes[i] == 0) {
        ++i;
    }
    return i;
}

// The end of the run of full shapes from i, eight at a time: the inside of a fill is one long run.
int fullShapesEnd(const unsigned char *shapes, int i, int n)
{
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, shapes + i, 8);
        if (word != ~std::uint64_t{0}) {
            break;
        }
        i += 8;
    }
    while (i < n && shapes[i] == 255) {
        ++i;
    }
    return i;
}

} // namespace

template <DadazuColorMode M>
void DadazuPipeKernel<M>::antialiasedShapes(Dadazu &dz, DadazuPipe *p, const unsigned char *shapes, int n)
{
    const bool fullOpacity = p->inputAlpha == 255;
    unsigned char source[8] = {};
    transferSource(dz, p, source);
    const bool additive = M == dadazuModeCMYK8 && dz.state->overprintAdditive;
    int i = 0;
    while (i < n) {
        const unsigned char shape = shapes[i];
        if (shape == 0) {
            const int j = zeroShapesEnd(shapes, i + 1, n);
            advanceBy(p, j - i);
            i = j;
            continue;
        }
        if (shape == 255 && fullOpacity) {
            const int j = fullShapesEnd(shapes, i + 1, n);
            opaqueRun(dz, p, j - i);
            p->shape = 255;
            i = j;
            continue;
        }
        antialiasedOver(dz, p, shape, source, additive);
        ++i;
    }
}

template <DadazuColorMode M>
bool DadazuPipeKernel<M>::glyphOverTransparent(DadazuBitmap &bitmap, const DadazuGlyphRows &g,
                                               const PixelBlock<bpp> &block)
{
    // The glyph's whole box is tested before anything is written, without its stretch table: the loads of its
    // rows' alpha wait neither for one another behind the branches of each row's painting nor for the table's
    // cache lines, and a glyph whose box meets the page's ink anywhere is left to the painting row by row.
    const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(g.originX + g.col0);
    const int n = g.col1 - g.col0 + 1;
    std::uint64_t any = 0;
    for (int r = 0; r < g.nRows; ++r) {
        bitmap.drawingRow(g.y + r);
        any |= orOfBytes(bitmap.touchAlphaRow(g.y + r) + x, n);
    }
    if (any != 0) {
        return false;
    }
    // Every row is started for drawing now (its colour written under the coverage only, as drawingRow asks):
    // the rows are stepped through by their strides, with what the loop needs in locals, since the bytes it
    // writes could otherwise alias the glyph's description and force reloads.
    const std::ptrdiff_t colourStride = bitmap.getRowSize(), alphaStride = bitmap.getWidth();
    const std::ptrdiff_t coverageStride = g.rowBytes;
    const std::ptrdiff_t originX = static_cast<std::ptrdiff_t>(g.originX);
    unsigned char *destRow = bitmap.drawingRow(g.y);
    unsigned char *alpha = bitmap.touchAlphaRow(g.y) + x;
    const unsigned char *coverage = g.data + static_cast<std::ptrdiff_t>(g.firstRow) * coverageStride + g.col0;
    for (int r = 0; r < g.nRows; ++r) {
        // The row's coverage is its alpha (its empty columns put zeros over zeros), in one copy; the colour is
        // written span by span.
        copyShortBytes(alpha, coverage, n);
        forGlyphSpans(
            g, g.firstRow + r, [&](int start, int end) __attribute__((always_inline)) {
                fillFromBlock<bpp>(destRow + (originX + start) * bpp, block, end - start);
            });
        destRow += colourStride;
        alpha += alphaStride;
        coverage += coverageStride;
    }
    return true;
}

template <DadazuColorMode M>
void DadazuPipeKernel<M>::antialiasedGlyph(Dadazu &dz, DadazuPipe *p, const DadazuGlyphRows &g)
{
    if constexpr (M == dadazuModeMono1) {
        glyphByStretches(dz, p, g);
    } else {
        if (!g.aa) {
            glyphByStretches(dz, p, g);
            return;
        }
        const DadazuState *s = dz.state.get();
        unsigned char source[8] = {};
        transferSource(dz, p, source);
        const GlyphPixels pixels = glyphPixels(source);
        const std::uint64_t packed = packPixel(pixels.source, bpp);
        // Inks outside the overprint mask, or added to what is there, need the destination's colour: such
        // glyphs go pixel by pixel through the step.
        const bool wholePixels =
            !subtractive || ((s->overprintMask & allChannels) == allChannels && !s->overprintAdditive);
        const bool opaqueStretches = p->inputAlpha == 255;
        const bool additive = M == dadazuModeCMYK8 && s->overprintAdditive;
        DadazuBitmap &bitmap = *dz.bitmap;
        PixelBlock<bpp> block;
        fillPixels<bpp>(block.bytes, packed, 8);
        if (wholePixels && opaqueStretches && glyphOverTransparent(bitmap, g, block)) {
            return;
        }
        for (int r = 0; r < g.nRows; ++r) {
            const int row = g.firstRow + r;
            const int y = g.y + r;
            const unsigned char *coverage = g.data + static_cast<std::ptrdiff_t>(row) * g.rowBytes;
            unsigned char *destRow = bitmap.drawingRow(y);
            unsigned char *alphaRow = bitmap.touchAlphaRow(y);
            if (wholePixels && opaqueStretches) {
                // A row over a page still transparent from its first span to its last, the common case, is the
                // source's colour over each span and the coverage as alpha: one test and one copy of the row's
                // coverage (its gaps put zeros over zeros), one fill a span.
                GlyphRowExtent extent;
                if (wholeRowExtent(g, row, &extent)) {
                    unsigned char *alpha = alphaRow + g.originX + extent.start;
                    const int n = extent.end - extent.start;
                    if (orOfBytes(alpha, n) == 0) {
                        copyShortBytes(alpha, coverage + extent.start, n);
                        for (const std::uint32_t *word = extent.first; word != extent.last; ++word) {
                            const DadazuGlyphRun span = DadazuGlyphRuns::stretch(*word);
                            fillFromBlock<bpp>(destRow + static_cast<std::ptrdiff_t>(g.originX + span.start) * bpp,
                                               block, span.length);
                        }
                        continue;
                    }
                }
                // Inlined into the walk over the spans: a call per span cost a fifth of the painting.
                const auto paintSpan = [&](int start, int end) __attribute__((always_inline))
                {
                    const long long x = g.originX + start;
                    unsigned char *dest = destRow + static_cast<std::ptrdiff_t>(x) * bpp;
                    unsigned char *alpha = alphaRow + x;
                    const int n = end - start;
                    // A span over a page still transparent there, the common case, is the source's colour and the
                    // coverage as alpha: one fill and one copy.
                    if (orOfBytes(alpha, n) == 0) {
                        fillFromBlock<bpp>(dest, block, n);
                        copyShortBytes(alpha, coverage + start, n);
                    } else {
                        glyphSpan(dz, p, dest, alpha, static_cast<int>(x), y, coverage + start, n, pixels);
                    }
                };
                forGlyphSpans(g, row, paintSpan);
                continue;
            }
            forGlyphStretches(g, row, [&](int start, int end, bool opaque) {
                const long long x = g.originX + start;
                unsigned char *dest = destRow + static_cast<std::ptrdiff_t>(x) * bpp;
                unsigned char *alpha = alphaRow + x;
                if (wholePixels) {
                    partialGlyphStretch(dz, p, dest, alpha, static_cast<int>(x), y, coverage + start, end - start,
                                        pixels);
                    return;
                }
                p->x = static_cast<int>(x);
                p->y = y;
                p->destColorPtr = dest;
                p->destAlphaPtr = alpha;
                for (int i = start; i < end; ++i) {
                    if (opaque && opaqueStretches) {
                        p->shape = 255;
                        writeOpaque(dz, p);
                        advanceDest(p);
                    } else {
                        antialiasedOver(dz, p, coverage[i], source, additive);
                    }
                }
            });
        }
    }
}

template <DadazuColorMode M>
template <DadazuPipeStep Step, OpaqueRuns Runs>
void DadazuPipeKernel<M>::shapeRuns(Dadazu &dz, DadazuPipe *p, const unsigned char *shapes, int n)
{
    if constexpr (M != dadazuModeMono1 && Runs == OpaqueRuns::complete) {
        if (Step == &antialiased) {
            antialiasedShapes(dz, p, shapes, n);
            return;
        }
    }
    const bool fullOpacity = p->inputAlpha == 255;
    auto opaque = [fullOpacity](unsigned char shape) { return paintsAsIs<Runs>(shape, fullOpacity); };
    int i = 0;
    while (i < n) {
        const unsigned char shape = shapes[i];
        if (shape == 0) {
            int j = i + 1;
            while (j < n && shapes[j] == 0) {
                ++j;
            }
            advanceBy(p, j - i);
            i = j;
        } else if (opaque(shape)) {
            int j = i + 1;
            while (j < n && opaque(shapes[j])) {
                ++j;
            }
            opaqueRun(dz, p, j - i);
            p->shape = shapes[j - 1];
            i = j;
        } else {
            p->shape = shape;
            Step(dz, p);
            ++i;
        }
    }
}

// ----- the choice, once per operation -----

template <DadazuColorMode M> void DadazuPipeKernel<M>::choose(Dadazu &dz, DadazuPipe *p)
{
    const DadazuState *s = dz.state.get();
    // The specialised steps for the one-bit mode assume no alpha plane, those of the 8-bit modes one.
    const bool hasAlpha = dz.bitmap->hasAlpha();
    const bool planeFits = M == dadazuModeMono1 ? !hasAlpha : hasAlpha;

    p->run = &general;
    p->runSpan = &spanAt<stepRun<general>>;
    p->runShapes = &shapesAt<shapeRuns<general, OpaqueRuns::none>>;
    p->runPixels = &pixelsAt<general>;
    p->runGlyph = &glyphByStretches;
    p->stepKind = DadazuPipeStepKind::general;
    if (p->noTransparency) {
        if (p->pattern || s->blendFunc) {
            return;
        }
        if (planeFits) {
            p->run = &simple;
            p->runShapes = &shapesAt<shapeRuns<simple, OpaqueRuns::covered>>;
            p->runPixels = &opaquePixelsAt;
            p->stepKind = DadazuPipeStepKind::simple;
        } else {
            // The general step, but all it does here is the opaque write: the same bulk writer serves it.
            p->runShapes = &shapesAt<shapeRuns<general, OpaqueRuns::covered>>;
        }
        p->runSpan = &spanAt<opaqueRun>;
        return;
    }
    const bool alpha0HasAlpha = dz.alpha0Bitmap && dz.alpha0Bitmap->hasAlpha();
    // The anti-aliased step composites over the destination, which a knockout group must replace.
    if (!p->pattern && p->usesShape && !s->softMask && !(s->inNonIsolatedGroup && alpha0HasAlpha) &&
        !p->nonIsolatedGroup && !s->inKnockoutGroup && !s->blendFunc && planeFits) {
        p->run = &antialiased;
        p->runSpan = &spanAt<antialiasedRun>;
        p->runShapes = &shapesAt<shapeRuns<antialiased, OpaqueRuns::complete>>;
        p->runPixels = &pixelsAt<antialiased>;
        p->runGlyph = &antialiasedGlyph;
        p->stepKind = DadazuPipeStepKind::antialiased;
    }
}

// ----- Dadazu's pipeline operations -----

namespace {

template <typename F> void forMode(DadazuColorMode mode, F &&f)
{
    switch (mode) {
    case dadazuModeMono1:
        f(DadazuPipeKernel<dadazuModeMono1>{});
        break;
    case dadazuModeMono8:
        f(DadazuPipeKernel<dadazuModeMono8>{});
        break;
    case dadazuModeRGB8:
        f(DadazuPipeKernel<dadazuModeRGB8>{});
        break;
    case dadazuModeBGR8:
        f(DadazuPipeKernel<dadazuModeBGR8>{});
        break;
    case dadazuModeXBGR8:
        f(DadazuPipeKernel<dadazuModeXBGR8>{});
        break;
    case dadazuModeCMYK8:
        f(DadazuPipeKernel<dadazuModeCMYK8>{});
        break;
    case dadazuModeDeviceN8:
        f(DadazuPipeKernel<dadazuModeDeviceN8>{});
        break;
    }
}

} // namespace

bool Dadazu::softMaskCoversBitmap() const
{
    const DadazuBitmap *mask = state->softMask;
    return mask && mask->hasData() && mask->getMode() == dadazuModeMono8 && mask->getWidth() >= bitmap->getWidth() &&
           mask->getHeight() >= bitmap->getHeight();
}

bool Dadazu::alpha0CoversBitmap() const
{
    if (!alpha0Bitmap || !alpha0Bitmap->hasAlpha() || alpha0X < 0 || alpha0Y < 0) {
        return false;
    }
    return static_cast<long long>(alpha0X) + bitmap->getWidth() <= alpha0Bitmap->getWidth() &&
           static_cast<long long>(alpha0Y) + bitmap->getHeight() <= alpha0Bitmap->getHeight();
}

void Dadazu::pipeInit(DadazuPipe *pipe, int x, int y, DadazuPattern *pattern, DadazuConstColorPtr cSrc,
                      unsigned char aInput, bool usesShape, bool nonIsolatedGroup, bool knockout,
                      unsigned char knockoutOpacity)
{
    pipeSetXY(pipe, x, y);
    pipe->pattern = nullptr;
    std::memset(pipe->srcColorBuf, 0, sizeof(pipe->srcColorBuf));
    if (pattern) {
        if (pattern->isStatic()) {
            pattern->getColor(x, y, pipe->srcColorBuf);
        } else {
            pipe->pattern = pattern;
        }
        pipe->srcColor = pipe->srcColorBuf;
    } else {
        pipe->srcColor = cSrc ? cSrc : pipe->srcColorBuf;
    }
    pipe->inputAlpha = aInput;
    pipe->usesShape = usesShape;
    pipe->nonIsolatedGroup = nonIsolatedGroup;
    pipe->knockout = knockout;
    pipe->knockoutOpacity = knockoutOpacity;
    pipe->shape = 0;
    pipe->noTransparency = aInput == 255 && !usesShape && !state->softMask && !state->inNonIsolatedGroup &&
                           !nonIsolatedGroup && !state->inKnockoutGroup;
    const DadazuColorMode mode = bitmap->getMode();
    if (pipe->noTransparency) {
        pipe->resultColorKind = pipeResultColorNoAlphaBlend[mode];
    } else if (state->blendFunc) {
        pipe->resultColorKind = pipeResultColorAlphaBlend[mode];
    } else {
        pipe->resultColorKind = pipeResultColorAlphaNoBlend[mode];
    }
    chooseSteps(pipe);
}

void Dadazu::chooseSteps(DadazuPipe *pipe)
{
    if (!bitmap->hasData()) {
        // Nothing to draw into (its storage was refused): the pipe only counts pixels.
        pipe->run = &DadazuPipeKernel<dadazuModeMono8>::nothing;
        pipe->runSpan = &DadazuPipeKernel<dadazuModeMono8>::nothingSpan;
        pipe->runShapes = &DadazuPipeKernel<dadazuModeMono8>::nothingShapes;
        pipe->runPixels = &DadazuPipeKernel<dadazuModeMono8>::nothingPixels;
        pipe->runGlyph = &glyphByStretches;
        pipe->stepKind = DadazuPipeStepKind::nothing;
        return;
    }
    forMode(bitmap->getMode(), [&](auto kernel) { kernel.choose(*this, pipe); });
}

void Dadazu::pipeSetXY(DadazuPipe *pipe, int x, int y)
{
    if (!bitmap->hasData()) {
        pipe->x = x;
        pipe->y = y;
        pipe->destColorPtr = nullptr;
        pipe->destAlphaPtr = nullptr;
        pipe->softMaskPtr = nullptr;
        pipe->alpha0Ptr = nullptr;
        return;
    }
    forMode(bitmap->getMode(), [&](auto kernel) { kernel.setXY(*this, pipe, x, y); });
}

void Dadazu::pipeIncX(DadazuPipe *pipe)
{
    if (!pipe->destColorPtr) {
        ++pipe->x;
        return;
    }
    forMode(bitmap->getMode(), [&](auto kernel) { kernel.advance(pipe); });
}

void Dadazu::pipeRun(DadazuPipe *pipe)
{
    if (!pipe->destColorPtr) {
        ++pipe->x;
        return;
    }
    forMode(bitmap->getMode(), [&](auto kernel) { kernel.general(*this, pipe); });
}

namespace {

// The named steps may be called on a bitmap without pixel data; the pipe then only moves on.
template <DadazuPipeStep Step> void stepIfDrawable(Dadazu &dz, DadazuPipe *pipe)
{
    if (!pipe->destColorPtr) {
        ++pipe->x;
        return;
    }
    Step(dz, pipe);
}

template <DadazuColorMode M> using K = DadazuPipeKernel<M>;

} // namespace

// clang-format off
void Dadazu::pipeRunSimpleMono1(DadazuPipe *p) { stepIfDrawable<K<dadazuModeMono1>::simple>(*this, p); }
void Dadazu::pipeRunSimpleMono8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeMono8>::simple>(*this, p); }
void Dadazu::pipeRunSimpleRGB8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeRGB8>::simple>(*this, p); }
void Dadazu::pipeRunSimpleBGR8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeBGR8>::simple>(*this, p); }
void Dadazu::pipeRunSimpleXBGR8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeXBGR8>::simple>(*this, p); }
void Dadazu::pipeRunSimpleCMYK8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeCMYK8>::simple>(*this, p); }
void Dadazu::pipeRunSimpleDeviceN8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeDeviceN8>::simple>(*this, p); }
void Dadazu::pipeRunAAMono1(DadazuPipe *p) { stepIfDrawable<K<dadazuModeMono1>::antialiased>(*this, p); }
void Dadazu::pipeRunAAMono8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeMono8>::antialiased>(*this, p); }
void Dadazu::pipeRunAARGB8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeRGB8>::antialiased>(*this, p); }
void Dadazu::pipeRunAABGR8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeBGR8>::antialiased>(*this, p); }
void Dadazu::pipeRunAAXBGR8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeXBGR8>::antialiased>(*this, p); }
void Dadazu::pipeRunAACMYK8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeCMYK8>::antialiased>(*this, p); }
void Dadazu::pipeRunAADeviceN8(DadazuPipe *p) { stepIfDrawable<K<dadazuModeDeviceN8>::antialiased>(*this, p); }
// clang-format on

// ----- spans and anti-aliased rows -----

void Dadazu::drawSpan(DadazuPipe *pipe, int x0, int x1, int y, bool noClip)
{
    // Whatever the caller's clip says, nothing is written outside the bitmap.
    if (!bitmap->hasData() || y < 0 || y >= bitmap->getHeight()) {
        return;
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap->getWidth() - 1);
    if (noClip) {
        if (x0 <= x1) {
            pipe->runSpan(*this, pipe, x0, y, x1 - x0 + 1);
        }
        return;
    }
    const DadazuClip &clip = *state->clip;
    if (y < clip.getYMinI() || y > clip.getYMaxI()) {
        return;
    }
    x0 = std::max(x0, clip.getXMinI());
    x1 = std::min(x1, clip.getXMaxI());
    if (x0 > x1) {
        return;
    }
    if (clip.getNumPaths() == 0) {
        pipe->runSpan(*this, pipe, x0, y, x1 - x0 + 1);
        return;
    }
    // Runs of pixels inside the clip paths, each drawn in one go.
    int x = x0;
    while (x <= x1) {
        if (!clip.testClipPaths(x, y)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end <= x1 && clip.testClipPaths(end, y)) {
            ++end;
        }
        pipe->runSpan(*this, pipe, x, y, end - x);
        x = end;
    }
}

namespace {

// Set sub-samples of both pixels of an anti-aliasing byte: the left (high nibble) pixel's count in bits 8..15,
// the right one's in bits 0..7, so that four rows add without carrying.
constexpr std::array<unsigned short, 256> makePairCounts()
{
    std::array<unsigned short, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[b] = static_cast<unsigned short>(dadazuBitCount4[b >> 4] << 8 | dadazuBitCount4[b & 15]);
    }
    return t;
}
constexpr std::array<unsigned short, 256> pairCounts = makePairCounts();

// Covered sub-samples (0..16) of pixel x in the four rows of the anti-aliasing buffer.
int aaCoverage(const DadazuBitmap &aaBuf, int x)
{
    const unsigned char *row = aaBuf.getDataPtr();
    const std::ptrdiff_t rowSize = aaBuf.getRowSize();
    const int b = x >> 1;
    const int sum = pairCounts[row[b]] + pairCounts[row[rowSize + b]] + pairCounts[row[2 * rowSize + b]] +
                    pairCounts[row[3 * rowSize + b]];
    return (x & 1) ? (sum & 0xff) : (sum >> 8);
}

// Eight bytes (sixteen pixels) of the anti-aliasing buffer's four rows at once, for the long runs a clip's
// coverage holds wholly inside or outside it.
class AAWords
{
public:
    explicit AAWords(const DadazuBitmap &aaBuf)
        : r0(aaBuf.getDataPtr()), r1(r0 + aaBuf.getRowSize()), r2(r1 + aaBuf.getRowSize()), r3(r2 + aaBuf.getRowSize())
    {
    }
    // Every sub-sample of the pixels of bytes b..b+7 set, or none.
    bool full(int b) const { return (word(r0 + b) & word(r1 + b) & word(r2 + b) & word(r3 + b)) == ~std::uint64_t{0}; }
    bool empty(int b) const { return (word(r0 + b) | word(r1 + b) | word(r2 + b) | word(r3 + b)) == 0; }

private:
    static std::uint64_t word(const unsigned char *p)
    {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    const unsigned char *r0, *r1, *r2, *r3;
};

} // namespace

namespace {

// The shapes of pixels x0..x1, two pixels (one byte of each sub-sample row) at a time: rows of a fill are
// mostly wholly covered or wholly empty bytes, which need no counting.
void aaLineShapeRow(const DadazuBitmap &aaBuf, int x0, int x1, const unsigned char *shapeOfCount, unsigned char *shapes)
{
    const unsigned char *r0 = aaBuf.getDataPtr();
    const std::ptrdiff_t rowSize = aaBuf.getRowSize();
    const unsigned char *r1 = r0 + rowSize, *r2 = r1 + rowSize, *r3 = r2 + rowSize;
    const unsigned char full = shapeOfCount[16];
    int x = x0;
    unsigned char *out = shapes;
    if (x & 1) {
        *out++ = shapeOfCount[aaCoverage(aaBuf, x++)];
    }
    for (; x < x1; x += 2) {
        const int b = x >> 1;
        // Sixteen pixels at once inside a fill or between its pieces.
        if (x + 16 <= x1) {
            std::uint64_t w0, w1, w2, w3;
            std::memcpy(&w0, r0 + b, 8);
            std::memcpy(&w1, r1 + b, 8);
            std::memcpy(&w2, r2 + b, 8);
            std::memcpy(&w3, r3 + b, 8);
            if ((w0 & w1 & w2 & w3) == ~std::uint64_t{0} || (w0 | w1 | w2 | w3) == 0) {
                std::memset(out, w0 == 0 ? 0 : full, 16);
                out += 16;
                x += 14;
                continue;
            }
        }
        const unsigned char v0 = r0[b], v1 = r1[b], v2 = r2[b], v3 = r3[b];
        if ((v0 & v1 & v2 & v3) == 0xff) {
            out[0] = out[1] = full;
        } else if ((v0 | v1 | v2 | v3) == 0) {
            out[0] = out[1] = 0;
        } else {
            const int sum = pairCounts[v0] + pairCounts[v1] + pairCounts[v2] + pairCounts[v3];
            out[0] = shapeOfCount[sum >> 8];
            out[1] = shapeOfCount[sum & 0xff];
        }
        out += 2;
    }
    if (x == x1) {
        *out = shapeOfCount[aaCoverage(aaBuf, x)];
    }
}

} // namespace

void Dadazu::drawAALine(DadazuPipe *pipe, int x0, int x1, int y, bool adjustLine, unsigned char lineOpacity)
{
    if (!aaBuf || !aaBuf->getDataPtr() || aaBuf->getHeight() < 4 || !bitmap->hasData() || y < 0 ||
        y >= bitmap->getHeight()) {
        return;
    }
    // The clip may hand over one column past the last of an odd-width bitmap.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, bitmap->getWidth() - 1);
    if (x0 > x1) {
        return;
    }
    unsigned char shapeOfCount[17];
    for (int t = 0; t <= 16; ++t) {
        const int g = static_cast<int>(dadazuAAGamma[t]);
        shapeOfCount[t] = static_cast<unsigned char>(adjustLine ? div255(g * lineOpacity) : g);
    }
    shapeOfCount[0] = 0; // no coverage: skipped whatever the opacity
    const int n = x1 - x0 + 1;
    if (shapeOfCount[1] == 0) {
        // A line so faint that covered pixels get shape 0: they are still stepped, which a row of shapes (where
        // 0 skips) cannot say.
        pipeSetXY(pipe, x0, y);
        for (int x = x0; x <= x1; ++x) {
            const int t = aaCoverage(*aaBuf, x);
            if (t == 0) {
                pipeIncX(pipe);
            } else {
                pipe->shape = shapeOfCount[t];
                pipe->run(*this, pipe);
            }
        }
        return;
    }
    aaLineShapeRow(*aaBuf, x0, x1, shapeOfCount, aaLineShapes.data());
    pipe->runShapes(*this, pipe, x0, y, aaLineShapes.data(), n);
}

bool Dadazu::aaBufHoldsRow(int y)
{
    const DadazuClip &clip = *state->clip;
    if (y < clip.getYMinI() || y > clip.getYMaxI() || y < 0 || y >= bitmap->getHeight() || !bitmap->hasData() ||
        !aaBuf || !aaBuf->getDataPtr() || aaBuf->getHeight() < 4) {
        return false;
    }
    if (y != aaBufY) {
        std::memset(aaBuf->getDataPtr(), 0xff,
                    static_cast<size_t>(aaBuf->getRowSize()) * static_cast<size_t>(aaBuf->getHeight()));
        aaBufExtent = DadazuAABufExtent::whole();
        int cx0 = 0, cx1 = bitmap->getWidth() - 1;
        clip.clipAALine(aaBuf.get(), &cx0, &cx1, y, false);
        aaBufY = y;
    }
    return true;
}

void Dadazu::drawAAPixels(DadazuPipe *pipe, int x, int y, const unsigned char *pixels, const unsigned char *shapes,
                          int n, DadazuPipe *opaque)
{
    const int first = static_cast<int>(std::max<long long>(x, 0));
    const int end = static_cast<int>(std::min<long long>(static_cast<long long>(x) + n, bitmap->getWidth()));
    if (first >= end || !aaBufHoldsRow(y)) {
        return;
    }
    // Runs of covered pixels, each with its shapes in aaLineShapes; a covered pixel whose shape comes out 0 is
    // still stepped, as drawAAPixel steps it.
    unsigned char *scaledShapes = aaLineShapes.data();
    const AAWords words(*aaBuf);
    int i = first;
    while (i < end) {
        while (i < end) {
            // Sixteen pixels outside the clip at once: its coverage holds long runs of them.
            if (!(i & 1) && i + 16 <= end && words.empty(i >> 1)) {
                i += 16;
            } else if (aaCoverage(*aaBuf, i) == 0) {
                ++i;
            } else {
                break;
            }
        }
        int j = i;
        while (j < end) {
            // All sixteen sub-samples of sixteen pixels: the gamma gives 255, which leaves each shape as it is.
            if (!(j & 1) && j + 16 <= end && words.full(j >> 1)) {
                if (opaque && !shapes) {
                    // Written, not blended: the run so far goes first, then the wholly covered words.
                    if (j > i) {
                        pipe->runPixels(*this, pipe, i, y, pixels, i - x, scaledShapes, j - i);
                    }
                    int k = j + 16;
                    while (k + 16 <= end && words.full(k >> 1)) {
                        k += 16;
                    }
                    opaque->runPixels(*this, opaque, j, y, pixels, j - x, nullptr, k - j);
                    i = j = k;
                    continue;
                }
                if (shapes) {
                    std::memcpy(scaledShapes + (j - i), shapes + (j - x), 16);
                } else {
                    std::memset(scaledShapes + (j - i), 255, 16);
                }
                j += 16;
                continue;
            }
            const int t = aaCoverage(*aaBuf, j);
            if (t == 0) {
                break;
            }
            const int shape = shapes ? shapes[j - x] : 255;
            scaledShapes[j - i] = static_cast<unsigned char>(div255(static_cast<int>(dadazuAAGamma[t] * shape)));
            ++j;
        }
        if (j > i) {
            pipe->runPixels(*this, pipe, i, y, pixels, i - x, scaledShapes, j - i);
        }
        i = j;
    }
}

void Dadazu::drawAAPixel(DadazuPipe *pipe, int x, int y)
{
    if (x < 0 || x >= bitmap->getWidth() || !aaBufHoldsRow(y)) {
        return;
    }
    const int t = aaCoverage(*aaBuf, x);
    if (t != 0) {
        pipeSetXY(pipe, x, y);
        pipe->shape = static_cast<unsigned char>(div255(static_cast<int>(dadazuAAGamma[t] * pipe->shape)));
        pipe->run(*this, pipe);
    }
}
