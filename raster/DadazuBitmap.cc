#include "raster/DadazuBitmap.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/Error.h"
#include "base/gfile.h"
#include "base/gmem.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "raster/DadazuPlanes.h"
#include "raster/JpegWriter.h"
#include "raster/PNGWriter.h"
#include "raster/TiffWriter.h"

namespace {

void reportBogusSize()
{
    std::fputs("Bogus memory allocation size\n", stderr);
    std::fflush(stderr);
}

// count rows of size bytes, null on failure like checkedAllocCount; `bytes` gets the block's size for its release.
unsigned char *allocatePlane(DadazuPlaneKind kind, int count, int size, size_t *bytes, bool *held = nullptr)
{
    int product;
    if (count < 0 || size <= 0 || checkedMultiply(count, size, &product)) {
        reportBogusSize();
        return nullptr;
    }
    *bytes = static_cast<size_t>(product);
    unsigned char *block = allocateDadazuPlane(kind, *bytes, held);
    if (!block && product > 0) {
        std::fputs("Out of memory\n", stderr);
        std::fflush(stderr);
    }
    return block;
}

// Bytes of one unpadded row, or -1 for a width the mode cannot hold (the limits keep 8 * width and friends
// inside a signed 32-bit row size).
long long unpaddedRowLength(DadazuColorMode mode, int width)
{
    if (width < 1) {
        return -1;
    }
    const long long w = width;
    switch (mode) {
    case dadazuModeMono1:
        return (w + 7) / 8;
    case dadazuModeMono8:
        return w;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        return w <= 715827882 ? 3 * w : -1;
    case dadazuModeXBGR8:
    case dadazuModeCMYK8:
        return w <= 536870911 ? 4 * w : -1;
    case dadazuModeDeviceN8:
        return w <= 268435455 ? 8 * w : -1;
    }
    return -1;
}

inline unsigned char mono1Value(const unsigned char *row, int x)
{
    return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
}

// Rounded b * a / 255 in integers, the premultiplication of XBGR pixels.
inline unsigned char premultiply(unsigned char b, unsigned char a)
{
    const unsigned x = static_cast<unsigned>(b) * a;
    return static_cast<unsigned char>((x + x / 256 + 128) >> 8);
}

// b / 255 for every byte, the same values as the division.
constexpr std::array<double, 256> makeUnitOfByte()
{
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = i / 255.0;
    }
    return t;
}
constexpr std::array<double, 256> unitOfByte = makeUnitOfByte();

// RGB of the CMYK cube's 16 corners, indexed by c << 3 | m << 2 | y << 1 | k.
constexpr double cmykCorners[16][3] = {
    {1, 1, 1},                // 0 0 0 0
    {0.1373, 0.1216, 0.1255}, // 0 0 0 1
    {1, 0.949, 0},            // 0 0 1 0
    {0.1098, 0.102, 0},       // 0 0 1 1
    {0.9255, 0, 0.549},       // 0 1 0 0
    {0.1412, 0, 0},           // 0 1 0 1
    {0.9294, 0.1098, 0.1412}, // 0 1 1 0
    {0.1333, 0, 0},           // 0 1 1 1
    {0, 0.6784, 0.9373},      // 1 0 0 0
    {0, 0.0588, 0.1412},      // 1 0 0 1
    {0, 0.651, 0.3137},       // 1 0 1 0
    {0, 0.0745, 0},           // 1 0 1 1
    {0.1804, 0.1922, 0.5725}, // 1 1 0 0
    {0, 0, 0.0078},           // 1 1 0 1
    {0.2118, 0.2119, 0.2235}, // 1 1 1 0
    {0, 0, 0},                // 1 1 1 1
};

inline unsigned char unitToByte(double v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255);
}

// The spot channels of DeviceN8 pixels in process inks: spot byte s of channel i stands for the i-th
// separation's CMYK conversion of the tint s / 255, quantised to bytes. Each spot value is converted on first
// use (a separation may convert through a calculator function), so a row costs one conversion per distinct
// value rather than one per pixel.
class SpotInks
{
public:
    explicit SpotInks(const DadazuSeparationList &list)
        : separations(list), channels(static_cast<int>(std::min<size_t>(list.size(), spotChannels)))
    {
        std::memset(known, 0, sizeof known);
    }

    // No separations: the spot channels are ignored and nothing is limited.
    bool empty() const { return separations.empty(); }

    // c, m, y, k of an 8-byte pixel, its spot inks added; each limited to at most 1 when `limit` says so.
    void mix(const unsigned char *pixel, bool limit, double *cmyk)
    {
        for (int j = 0; j < 4; ++j) {
            cmyk[j] = unitOfByte[pixel[j]];
        }
        for (int i = 0; i < channels; ++i) {
            if (const unsigned char s = pixel[4 + i]) {
                const unsigned char *ink = inkOf(i, s);
                for (int j = 0; j < 4; ++j) {
                    cmyk[j] += unitOfByte[ink[j]];
                }
            }
        }
        if (limit) {
            for (int j = 0; j < 4; ++j) {
                cmyk[j] = std::min(cmyk[j], 1.0);
            }
        }
    }

private:
    static constexpr size_t spotChannels = 4;

    const unsigned char *inkOf(int i, unsigned char s)
    {
        unsigned char *ink = inks[i][s];
        if (!known[i][s]) {
            known[i][s] = true;
            std::memset(ink, 0, 4);
            if (const GfxSeparationColorSpace *separation = separations[static_cast<size_t>(i)].get()) {
                GfxColor tint;
                tint.c[0] = byteToComp(s);
                GfxCMYK cmyk;
                separation->getCMYK(&tint, &cmyk);
                ink[0] = compToByte(clampComp(cmyk.c));
                ink[1] = compToByte(clampComp(cmyk.m));
                ink[2] = compToByte(clampComp(cmyk.y));
                ink[3] = compToByte(clampComp(cmyk.k));
            }
        }
        return ink;
    }

    const DadazuSeparationList &separations;
    int channels;
    unsigned char inks[spotChannels][256][4];
    bool known[spotChannels][256];
};

// Interpolates CMYK pixels between the cube's corners. Pages hold few distinct colours (flat fills, the
// anti-aliased edges of text in one colour), so recent results are kept in small direct-mapped caches that live
// for one row or for one whole-bitmap operation.
class CMYKToRGB
{
public:
    CMYKToRGB()
    {
        std::memset(tags, 0, sizeof tags);
        std::memset(spotTags, 0, sizeof spotTags);
    }

    struct Result
    {
        double rgb[3];          // unclipped, 0..1
        unsigned char bytes[3]; // clipped and scaled to 0..255
    };

    // The colour of the first four bytes of `pixel`.
    const Result &convert(const unsigned char *pixel)
    {
        uint32_t key;
        std::memcpy(&key, pixel, sizeof key);
        const uint64_t tag = key | uint64_t{1} << 32; // 0 marks an empty slot
        const uint32_t slot = (key * 2654435761u) >> (32 - cacheBits);
        Result &r = entries[slot];
        if (tags[slot] != tag) {
            fill(unitOfByte[pixel[0]], unitOfByte[pixel[1]], unitOfByte[pixel[2]], unitOfByte[pixel[3]], r);
            tags[slot] = tag;
        }
        return r;
    }

    // The colour of an 8-byte DeviceN8 pixel with its spot inks.
    const Result &convertDeviceN(const unsigned char *pixel, SpotInks &spots)
    {
        uint32_t spotBytes;
        std::memcpy(&spotBytes, pixel + 4, sizeof spotBytes);
        // Without spot ink the limit changes nothing: the plain CMYK colour.
        if (spotBytes == 0 || spots.empty()) {
            return convert(pixel);
        }
        uint64_t key;
        std::memcpy(&key, pixel, sizeof key); // never 0: some spot byte is set
        const uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - cacheBits));
        Result &r = spotEntries[slot];
        if (spotTags[slot] != key) {
            double cmyk[4];
            spots.mix(pixel, true, cmyk);
            fill(cmyk[0], cmyk[1], cmyk[2], cmyk[3], r);
            spotTags[slot] = key;
        }
        return r;
    }

private:
    static constexpr int cacheBits = 8;

    // The components go by value: stored to an array and read back as vectors they would stall the
    // store-to-load forwarding of every miss.
    static void fill(double c, double m, double y, double k, Result &r)
    {
        interpolate(c, m, y, k, r.rgb);
        for (int i = 0; i < 3; ++i) {
            r.bytes[i] = unitToByte(r.rgb[i]);
        }
    }

    // The weight of a corner is the product of (v or 1 - v) over c, m, y, k, formed in that order; corners
    // whose channel is 0 add nothing and are left out of that channel's sum.
    static void interpolate(double c, double m, double y, double k, double *rgb)
    {
#ifdef __clang__
        // Fused multiply-adds (clang forms them on AArch64) would round differently from x86-64, and a byte
        // truncated from the sum could then differ between platforms.
#pragma clang fp contract(off)
#endif
        const double cm[4] = {(1 - c) * (1 - m), (1 - c) * m, c * (1 - m), c * m};
        double w[16];
        for (int i = 0; i < 4; ++i) {
            const double cmy0 = cm[i] * (1 - y), cmy1 = cm[i] * y;
            w[4 * i] = cmy0 * (1 - k);
            w[4 * i + 1] = cmy0 * k;
            w[4 * i + 2] = cmy1 * (1 - k);
            w[4 * i + 3] = cmy1 * k;
        }
        for (int ch = 0; ch < 3; ++ch) {
            double sum = 0;
            for (int i = 0; i < 16; ++i) {
                if (cmykCorners[i][ch] != 0) {
                    sum += cmykCorners[i][ch] * w[i];
                }
            }
            rgb[ch] = sum;
        }
    }

    uint64_t tags[1 << cacheBits];
    Result entries[1 << cacheBits];
    uint64_t spotTags[1 << cacheBits];
    Result spotEntries[1 << cacheBits];
};

// R, G, B of pixel x of a row in one of the modes that are not CMYK.
inline void rgbOfPixel(DadazuColorMode mode, const unsigned char *row, int x, unsigned char *rgb)
{
    const unsigned char *p;
    switch (mode) {
    case dadazuModeMono1:
        rgb[0] = rgb[1] = rgb[2] = mono1Value(row, x);
        break;
    case dadazuModeMono8:
        rgb[0] = rgb[1] = rgb[2] = row[x];
        break;
    case dadazuModeRGB8:
        p = row + 3 * x;
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
        break;
    case dadazuModeBGR8:
        p = row + 3 * x;
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
        break;
    default: // XBGR8
        p = row + 4 * x;
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
        break;
    }
}

// Calls fn(x, r, g, b) for each pixel of a row in one of the modes that are not CMYK, with the mode chosen once
// for the row.
template <typename Fn> void forEachRGB(DadazuColorMode mode, const unsigned char *row, int width, Fn fn)
{
    const unsigned char *p = row;
    switch (mode) {
    case dadazuModeMono1:
        for (int x = 0; x < width; ++x) {
            const unsigned char v = mono1Value(row, x);
            fn(x, v, v, v);
        }
        break;
    case dadazuModeMono8:
        for (int x = 0; x < width; ++x) {
            fn(x, row[x], row[x], row[x]);
        }
        break;
    case dadazuModeRGB8:
        for (int x = 0; x < width; ++x, p += 3) {
            fn(x, p[0], p[1], p[2]);
        }
        break;
    case dadazuModeBGR8:
        for (int x = 0; x < width; ++x, p += 3) {
            fn(x, p[2], p[1], p[0]);
        }
        break;
    default: // XBGR8
        for (int x = 0; x < width; ++x, p += 4) {
            fn(x, p[2], p[1], p[0]);
        }
        break;
    }
}

bool isCMYKMode(DadazuColorMode mode)
{
    return mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8;
}

int cmykStride(DadazuColorMode mode)
{
    return mode == dadazuModeDeviceN8 ? 8 : 4;
}

} // namespace

// Made on the first CMYK pixel: rows of the other modes need neither cache.
struct DadazuBitmap::RowConverter
{
    explicit RowConverter(const DadazuSeparationList &separationsA) : separations(separationsA) {}

    CMYKToRGB &cmyk()
    {
        if (!cmykToRGB) {
            cmykToRGB.emplace();
        }
        return *cmykToRGB;
    }
    SpotInks &spots()
    {
        if (!spotInks) {
            spotInks.emplace(separations);
        }
        return *spotInks;
    }

private:
    const DadazuSeparationList &separations;
    std::optional<CMYKToRGB> cmykToRGB;
    std::optional<SpotInks> spotInks;
};

DadazuBitmap::DadazuBitmap(int widthA, int heightA, int rowPadA, DadazuColorMode modeA, bool withAlpha, bool topDown,
                           const DadazuSeparationList *separations)
    : width(widthA), height(heightA), rowPad(rowPadA), rowSize(-1), mode(modeA)
{
    const long long length = unpaddedRowLength(mode, width);
    const long long padded = (length < 0 || rowPad < 1) ? -1 : (length + rowPad - 1) / rowPad * rowPad;
    if (padded < 0 || padded > INT_MAX) {
        reportBogusSize();
    } else {
        rowSize = static_cast<int>(padded);
        if (height < 1) {
            reportBogusSize();
        } else {
            data = allocatePlane(DadazuPlaneKind::color, height, rowSize, &dataBytes, &colorBytesWritten);
        }
        if (data && !topDown) {
            data += static_cast<ptrdiff_t>(height - 1) * rowSize;
            rowSize = -rowSize;
        }
    }
    if (withAlpha) {
        alpha = allocatePlane(DadazuPlaneKind::alpha, height, width, &alphaBytes);
    }
    if (separations) {
        separationList.reserve(separations->size());
        for (const auto &separation : *separations) {
            separationList.push_back(separation ? separation->copyAsOwnType() : nullptr);
        }
    }
}

DadazuBitmap::~DadazuBitmap()
{
    releaseDadazuPlane(DadazuPlaneKind::color, blockStart(), dataBytes);
    releaseDadazuPlane(DadazuPlaneKind::alpha, alpha, alphaBytes);
}

unsigned char *DadazuBitmap::blockStart() const
{
    if (!data || rowSize >= 0) {
        return data;
    }
    return data + static_cast<ptrdiff_t>(rowSize) * (height - 1);
}

void DadazuBitmap::clearRowsWhenTouched(std::vector<unsigned char> rowBytes, unsigned char alphaValue)
{
    if (!data) {
        return;
    }
    pendingRow = std::move(rowBytes);
    pendingRow.resize(static_cast<size_t>(std::abs(rowSize)));
    pendingAlpha = alphaValue;
    rowStates.assign(static_cast<size_t>(height), RowState::pending);
    unsettledCount = height;
    // Every alpha row is written when its row is cleared, before anyone can read it.
    alphaFillPending = false;
    // Only where alpha 0 marks the pixels nothing drew, and where every formula of the pipeline gives the colour
    // under alpha 0 no weight: the CMYK modes keep the inks outside the overprint mask, or add to them.
    const bool wholePixelMode = mode == dadazuModeMono8 || mode == dadazuModeRGB8 || mode == dadazuModeBGR8 ||
                                mode == dadazuModeXBGR8;
    colorMayBeOwed = wholePixelMode && alpha && alphaValue == 0;
}

void DadazuBitmap::fillAlphaWhenRead(unsigned char value)
{
    if (!alpha) {
        return;
    }
    settleColorRows();
    alphaFillPending = true;
    alphaFillValue = value;
}

void DadazuBitmap::fillAlpha() const
{
    std::memset(alpha, alphaFillValue, static_cast<size_t>(width) * static_cast<size_t>(height));
    alphaFillPending = false;
}

void DadazuBitmap::markSettled(int y) const
{
    rowStates[static_cast<size_t>(y)] = RowState::settled;
    if (--unsettledCount == 0) {
        colorBytesWritten = true;
    }
}

void DadazuBitmap::rowWritten(int y)
{
    if (rowState(y) != RowState::settled) {
        markSettled(y);
    }
}

void DadazuBitmap::startRow(int y)
{
    if (!colorMayBeOwed) {
        clearPendingRow(y);
        return;
    }
    std::memset(alpha + static_cast<ptrdiff_t>(y) * width, 0, static_cast<size_t>(width));
    unsigned char *r = data + static_cast<ptrdiff_t>(y) * rowSize;
    if (colorBytesWritten) {
        // The padding is no pixel's: nobody draws it, so it is cleared now, and the row is then settled by
        // writing its pixels alone.
        const size_t pixelBytes = static_cast<size_t>(width) * dadazuBytesPerPixel(mode);
        std::memcpy(r + pixelBytes, pendingRow.data() + pixelBytes, pendingRow.size() - pixelBytes);
    } else {
        // A fresh block's bytes are indeterminate, and nothing may compute with them. The row still owes its
        // colour: what the pipeline leaves under alpha 0 reads as the paper on fresh planes as on reused ones.
        std::memcpy(r, pendingRow.data(), pendingRow.size());
    }
    rowStates[static_cast<size_t>(y)] = RowState::colorOwed;
}

void DadazuBitmap::clearPendingRow(int y) const
{
    // A bottom-up row starts at the same address as a top-down one: its bytes run forward from there.
    std::memcpy(data + static_cast<ptrdiff_t>(y) * rowSize, pendingRow.data(), pendingRow.size());
    if (alpha) {
        std::memset(alpha + static_cast<ptrdiff_t>(y) * width, pendingAlpha, static_cast<size_t>(width));
    }
    markSettled(y);
}

void DadazuBitmap::payOwedColor(int y) const
{
    const size_t bpp = static_cast<size_t>(dadazuBytesPerPixel(mode));
    unsigned char *r = data + static_cast<ptrdiff_t>(y) * rowSize;
    const unsigned char *a = alpha + static_cast<ptrdiff_t>(y) * width;
    const auto paper = [&](int x, int n) {
        std::memcpy(r + x * bpp, pendingRow.data() + x * bpp, static_cast<size_t>(n) * bpp);
    };
    const auto paperUnderAlpha0 = [&](int x, int end) {
        for (; x < end; ++x) {
            if (a[x] == 0) {
                paper(x, 1);
            }
        }
    };
    // Eight pixels at a time where none was drawn, the common case of a row's long empty stretches.
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, a + x, sizeof word);
        if (word == 0) {
            paper(x, 8);
        } else {
            paperUnderAlpha0(x, x + 8);
        }
    }
    paperUnderAlpha0(x, width);
    markSettled(y);
}

void DadazuBitmap::settleRowNow(int y) const
{
    if (rowStates[static_cast<size_t>(y)] == RowState::pending) {
        clearPendingRow(y);
    } else {
        payOwedColor(y);
    }
}

void DadazuBitmap::settleAllRows() const
{
    for (int y = 0; y < height && unsettledCount > 0; ++y) {
        if (rowStates[static_cast<size_t>(y)] != RowState::settled) {
            settleRowNow(y);
        }
    }
}

std::unique_ptr<DadazuBitmap> DadazuBitmap::copy(const DadazuBitmap &source)
{
    source.settleRows();
    auto result = std::make_unique<DadazuBitmap>(source.width, source.height, source.rowPad, source.mode,
                                                 source.alpha != nullptr, source.rowSize >= 0, &source.separationList);
    if (source.data && result->data) {
        const size_t srcRow = static_cast<size_t>(std::abs(source.rowSize));
        const size_t dstRow = static_cast<size_t>(std::abs(result->rowSize));
        if (srcRow == dstRow) {
            std::memcpy(result->blockStart(), source.blockStart(), srcRow * source.height);
        } else {
            // After convertToXBGR the source's rows no longer follow its row pad.
            for (int y = 0; y < source.height; ++y) {
                std::memcpy(result->row(y), source.row(y), std::min(srcRow, dstRow));
            }
        }
    }
    if (source.alpha && result->alpha) {
        std::memcpy(result->alpha, source.alpha, static_cast<size_t>(source.width) * source.height);
    }
    return result;
}

void DadazuBitmap::getPixel(int x, int y, DadazuColorPtr pixel) const
{
    settleColorRows();
    if (x < 0 || x >= width || !hasRow(y)) {
        return;
    }
    const unsigned char *r = row(y);
    const unsigned char *p;
    switch (mode) {
    case dadazuModeMono1:
        pixel[0] = mono1Value(r, x);
        break;
    case dadazuModeMono8:
        pixel[0] = r[x];
        break;
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        rgbOfPixel(mode, r, x, pixel);
        break;
    case dadazuModeXBGR8:
        p = r + 4 * x;
        rgbOfPixel(mode, r, x, pixel);
        pixel[3] = p[3];
        break;
    case dadazuModeCMYK8:
        std::memcpy(pixel, r + 4 * x, 4);
        break;
    case dadazuModeDeviceN8:
        std::memcpy(pixel, r + 8 * x, 8);
        break;
    }
}

unsigned char *DadazuBitmap::takeData()
{
    settleColorRows();
    unsigned char *taken = data;
    if (taken) {
        disownDadazuPlane(dataBytes);
    }
    data = nullptr;
    return taken;
}

void DadazuBitmap::getRGBLine(int y, unsigned char *line) const
{
    settleColorRows();
    RowConverter converter(separationList);
    convertRGBLine(y, line, converter);
}

void DadazuBitmap::getXBGRLine(int y, unsigned char *line, ConversionMode conversionMode) const
{
    settleRows();
    RowConverter converter(separationList);
    convertXBGRLine(y, line, conversionMode, converter);
}

void DadazuBitmap::getCMYKLine(int y, unsigned char *line) const
{
    settleColorRows();
    RowConverter converter(separationList);
    convertCMYKLine(y, line, converter);
}

void DadazuBitmap::convertRGBLine(int y, unsigned char *line, RowConverter &converter) const
{
    if (!hasRow(y)) {
        return;
    }
    const unsigned char *r = row(y);
    if (mode == dadazuModeRGB8) {
        std::memcpy(line, r, static_cast<size_t>(3) * width);
    } else if (mode == dadazuModeCMYK8) {
        CMYKToRGB &cmyk = converter.cmyk();
        for (int x = 0; x < width; ++x, r += 4, line += 3) {
            std::memcpy(line, cmyk.convert(r).bytes, 3);
        }
    } else if (mode == dadazuModeDeviceN8) {
        CMYKToRGB &cmyk = converter.cmyk();
        SpotInks &spots = converter.spots();
        for (int x = 0; x < width; ++x, r += 8, line += 3) {
            std::memcpy(line, cmyk.convertDeviceN(r, spots).bytes, 3);
        }
    } else {
        forEachRGB(mode, r, width, [line](int x, unsigned char red, unsigned char green, unsigned char blue) {
            unsigned char *out = line + 3 * x;
            out[0] = red;
            out[1] = green;
            out[2] = blue;
        });
    }
}

void DadazuBitmap::convertXBGRLine(int y, unsigned char *line, ConversionMode conversionMode,
                                   RowConverter &converter) const
{
    if (!hasRow(y)) {
        return;
    }
    const unsigned char *alphaRow = alpha ? alpha + static_cast<size_t>(y) * width : nullptr;
    if (!alphaRow) {
        conversionMode = conversionOpaque;
    }
    const unsigned char *r = row(y);
    if (isCMYKMode(mode)) {
        const bool deviceN = mode == dadazuModeDeviceN8;
        const int stride = cmykStride(mode);
        CMYKToRGB &cmyk = converter.cmyk();
        SpotInks &spots = converter.spots();
        for (int x = 0; x < width; ++x, r += stride, line += 4) {
            const CMYKToRGB::Result &c = deviceN ? cmyk.convertDeviceN(r, spots) : cmyk.convert(r);
            if (conversionMode == conversionAlphaPremultiplied) {
                const double a = alphaRow[x] / 255.0;
                line[0] = unitToByte(c.rgb[2] * a);
                line[1] = unitToByte(c.rgb[1] * a);
                line[2] = unitToByte(c.rgb[0] * a);
            } else {
                line[0] = c.bytes[2];
                line[1] = c.bytes[1];
                line[2] = c.bytes[0];
            }
            line[3] = conversionMode == conversionOpaque ? 255 : alphaRow[x];
        }
        return;
    }
    switch (conversionMode) {
    case conversionOpaque:
        forEachRGB(mode, r, width, [line](int x, unsigned char red, unsigned char green, unsigned char blue) {
            unsigned char *out = line + 4 * x;
            out[0] = blue;
            out[1] = green;
            out[2] = red;
            out[3] = 255;
        });
        break;
    case conversionAlphaPremultiplied:
        forEachRGB(mode, r, width, [line, alphaRow](int x, unsigned char red, unsigned char green, unsigned char blue) {
            unsigned char *out = line + 4 * x;
            const unsigned char a = alphaRow[x];
            out[0] = premultiply(blue, a);
            out[1] = premultiply(green, a);
            out[2] = premultiply(red, a);
            out[3] = a;
        });
        break;
    default:
        forEachRGB(mode, r, width, [line, alphaRow](int x, unsigned char red, unsigned char green, unsigned char blue) {
            unsigned char *out = line + 4 * x;
            out[0] = blue;
            out[1] = green;
            out[2] = red;
            out[3] = alphaRow[x];
        });
        break;
    }
}

void DadazuBitmap::convertCMYKLine(int y, unsigned char *line, RowConverter &converter) const
{
    if (!hasRow(y)) {
        return;
    }
    const unsigned char *r = row(y);
    if (mode == dadazuModeCMYK8) {
        std::memcpy(line, r, static_cast<size_t>(4) * width);
        return;
    }
    if (mode == dadazuModeDeviceN8) {
        for (int x = 0; x < width; ++x, r += 8, line += 4) {
            uint32_t spotBytes;
            std::memcpy(&spotBytes, r + 4, sizeof spotBytes);
            // A byte b re-quantised as b / 255 * 255 is b again: pixels without spot ink are copied.
            if (spotBytes == 0 || separationList.empty()) {
                std::memcpy(line, r, 4);
                continue;
            }
            double cmyk[4];
            converter.spots().mix(r, false, cmyk);
            for (int j = 0; j < 4; ++j) {
                line[j] = unitToByte(cmyk[j]);
            }
        }
        return;
    }
    // Device RGB to CMYK with full black generation and undercolour removal; gray keeps to the black channel.
    forEachRGB(mode, r, width, [line](int x, unsigned char red, unsigned char green, unsigned char blue) {
        const unsigned char c = 255 - red, m = 255 - green, ye = 255 - blue;
        const unsigned char k = std::min({c, m, ye});
        unsigned char *out = line + 4 * x;
        out[0] = c - k;
        out[1] = m - k;
        out[2] = ye - k;
        out[3] = k;
    });
}

void DadazuBitmap::applyAlphaInPlace(ConversionMode conversionMode)
{
    for (int y = 0; y < height; ++y) {
        unsigned char *p = row(y);
        const unsigned char *a = alpha + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x, p += 4) {
            if (conversionMode == conversionAlphaPremultiplied) {
                p[0] = premultiply(p[0], a[x]);
                p[1] = premultiply(p[1], a[x]);
                p[2] = premultiply(p[2], a[x]);
            }
            p[3] = a[x];
        }
    }
}

bool DadazuBitmap::convertToXBGR(ConversionMode conversionMode)
{
    settleRows();
    if (!data) {
        return false;
    }
    if (!alpha) {
        conversionMode = conversionOpaque;
    }
    if (mode == dadazuModeXBGR8) {
        if (conversionMode != conversionOpaque) {
            applyAlphaInPlace(conversionMode);
        }
        return true;
    }
    int newRowSize;
    if (width < 1 || height < 1 || checkedMultiply(width, 4, &newRowSize)) {
        reportBogusSize();
        return false;
    }
    size_t newBytes = 0;
    unsigned char *newData = allocatePlane(DadazuPlaneKind::color, height, newRowSize, &newBytes);
    if (!newData) {
        return false;
    }
    RowConverter converter(separationList);
    for (int y = 0; y < height; ++y) {
        convertXBGRLine(y, newData + static_cast<size_t>(y) * newRowSize, conversionMode, converter);
    }
    releaseDadazuPlane(DadazuPlaneKind::color, blockStart(), dataBytes);
    data = newData;
    dataBytes = newBytes;
    rowSize = newRowSize;
    mode = dadazuModeXBGR8;
    return true;
}

namespace {

bool validMode(DadazuColorMode mode)
{
    return mode >= 0 && mode < dadazuColorModeCount;
}

DadazuResult unsupportedMode()
{
    error(errInternal, -1, "unsupported DadazuBitmap mode");
    return dadazuErrGeneric;
}

DadazuResult writeFailure()
{
    error(errIO, -1, "DadazuBitmap: error writing the image file");
    return dadazuErrGeneric;
}

FILE *openImageFile(const char *fileName)
{
    FILE *f = openFile(fileName, "wb");
    if (!f) {
        error(errIO, -1, "Couldn't open file '{0:s}': {1:s}.", fileName, std::strerror(errno));
    }
    return f;
}

// Closes a file the bitmap opened itself; the close flushes the last buffered bytes, so it can fail too.
DadazuResult closeImageFile(FILE *f, DadazuResult result)
{
    if (std::fclose(f) != 0 && result == dadazuOk) {
        return writeFailure();
    }
    return result;
}

// Buffered bytes meet a full disk only when they are flushed.
DadazuResult flushImageFile(FILE *f)
{
    if (std::fflush(f) != 0 || std::ferror(f)) {
        return writeFailure();
    }
    return dadazuOk;
}

} // namespace

DadazuResult DadazuBitmap::writePNMFile(const char *fileName)
{
    FILE *f = openImageFile(fileName);
    if (!f) {
        return dadazuErrOpenFile;
    }
    return closeImageFile(f, writePNMFile(f));
}

DadazuResult DadazuBitmap::writePNMFile(FILE *f)
{
    settleRows();
    if (!validMode(mode) || isCMYKMode(mode)) {
        return unsupportedMode();
    }
    if (!data) {
        error(errInternal, -1, "DadazuBitmap has no pixel data");
        return dadazuErrGeneric;
    }
    int status;
    size_t rowBytes;
    if (mode == dadazuModeMono1) {
        status = std::fprintf(f, "P4\n%d %d\n", width, height);
        rowBytes = (static_cast<size_t>(width) + 7) / 8;
    } else if (mode == dadazuModeMono8) {
        status = std::fprintf(f, "P5\n%d %d\n255\n", width, height);
        rowBytes = static_cast<size_t>(width);
    } else {
        status = std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        rowBytes = static_cast<size_t>(width) * 3;
    }
    if (status < 0) {
        return writeFailure();
    }
    std::vector<unsigned char> line(rowBytes);
    for (int y = 0; y < height; ++y) {
        const unsigned char *out = row(y);
        if (mode == dadazuModeMono1) {
            // A set PBM bit is black; the pad bits of the last byte are inverted with the rest.
            for (size_t i = 0; i < rowBytes; ++i) {
                line[i] = out[i] ^ 0xff;
            }
            out = line.data();
        } else if (mode == dadazuModeBGR8 || mode == dadazuModeXBGR8) {
            getRGBLine(y, line.data());
            out = line.data();
        }
        if (std::fwrite(out, 1, rowBytes, f) != rowBytes) {
            return writeFailure();
        }
    }
    return flushImageFile(f);
}

DadazuResult DadazuBitmap::writeAlphaPGMFile(const char *fileName)
{
    settleRows();
    if (!alpha) {
        return dadazuErrModeMismatch;
    }
    FILE *f = openImageFile(fileName);
    if (!f) {
        return dadazuErrOpenFile;
    }
    const size_t size = static_cast<size_t>(width) * height;
    DadazuResult result = dadazuOk;
    if (std::fprintf(f, "P5\n%d %d\n255\n", width, height) < 0 || std::fwrite(alpha, 1, size, f) != size) {
        result = writeFailure();
    }
    return closeImageFile(f, result);
}

void DadazuBitmap::setJpegParams(JpegWriter *writer, const WriteImgParams *params)
{
    if (!writer || !params) {
        return;
    }
    writer->setProgressive(params->jpegProgressive);
    writer->setOptimize(params->jpegOptimize);
    if (params->jpegQuality >= 0) {
        writer->setQuality(params->jpegQuality);
    }
}

namespace {

// The TIFF layout that keeps the bitmap's own colour model, and the rows it is handed.
std::unique_ptr<TiffWriter> makeTiffWriter(DadazuColorMode mode, DadazuColorMode *writerFormat)
{
    switch (mode) {
    case dadazuModeMono1:
        *writerFormat = dadazuModeMono1;
        return std::make_unique<TiffWriter>(TiffWriter::MONOCHROME);
    case dadazuModeMono8:
        *writerFormat = dadazuModeMono8;
        return std::make_unique<TiffWriter>(TiffWriter::GRAY);
    case dadazuModeRGB8:
    case dadazuModeBGR8:
        *writerFormat = dadazuModeRGB8;
        return std::make_unique<TiffWriter>(TiffWriter::RGB);
    case dadazuModeCMYK8:
    case dadazuModeDeviceN8:
        *writerFormat = dadazuModeRGB8;
        return std::make_unique<TiffWriter>(TiffWriter::CMYK);
    default:
        std::fprintf(stderr, "TiffWriter: Mode %d not supported\n", static_cast<int>(mode));
        *writerFormat = dadazuModeRGB8;
        return std::make_unique<TiffWriter>(TiffWriter::RGB);
    }
}

} // namespace

DadazuResult DadazuBitmap::writeImgFile(DadazuImageFileFormat format, const char *fileName, double hDPI, double vDPI,
                                        const WriteImgParams *params)
{
    FILE *f = openImageFile(fileName);
    if (!f) {
        return dadazuErrOpenFile;
    }
    return closeImageFile(f, writeImgFile(format, f, hDPI, vDPI, params));
}

DadazuResult DadazuBitmap::writeImgFile(DadazuImageFileFormat format, FILE *f, double hDPI, double vDPI,
                                        const WriteImgParams *params)
{
    settleRows();
    std::unique_ptr<ImgWriter> writer;
    DadazuColorMode writerFormat = dadazuModeRGB8;
    switch (format) {
    case dadazuImageFileFormatJpeg:
    case dadazuImageFileFormatJpegCMYK: {
        const bool cmyk = format == dadazuImageFileFormatJpegCMYK;
        auto jpeg = std::make_unique<JpegWriter>(cmyk ? JpegWriter::CMYK : JpegWriter::RGB);
        setJpegParams(jpeg.get(), params);
        // CMYK JPEG takes four bytes a pixel whatever the bitmap holds.
        writerFormat = cmyk ? dadazuModeCMYK8 : dadazuModeRGB8;
        writer = std::move(jpeg);
        break;
    }
    case dadazuImageFileFormatPng: {
        auto png = std::make_unique<PNGWriter>(PNGWriter::RGB);
        if (params) {
            png->setCompressionLevel(params->pngCompressionLevel);
        }
        writer = std::move(png);
        break;
    }
    case dadazuImageFileFormatTiff: {
        auto tiff = makeTiffWriter(mode, &writerFormat);
        if (params) {
            tiff->setCompressionString(params->tiffCompression.c_str());
        }
        writer = std::move(tiff);
        break;
    }
    default:
        error(errInternal, -1, "Support for this image type not compiled in");
        return dadazuErrGeneric;
    }
    return writeImgFile(writer.get(), f, hDPI, vDPI, writerFormat);
}

DadazuResult DadazuBitmap::writeImgFile(ImgWriter *writer, FILE *f, double hDPI, double vDPI,
                                        DadazuColorMode imageWriterFormat)
{
    settleRows();
    if (!validMode(mode)) {
        return unsupportedMode();
    }
    if (!data || !writer) {
        error(errInternal, -1, "DadazuBitmap has no pixel data");
        return dadazuErrGeneric;
    }
    if (!writer->init(f, width, height, hDPI, vDPI) || !writeRows(writer, imageWriterFormat) || !writer->close()) {
        return dadazuErrGeneric;
    }
    return dadazuOk;
}

template <typename Convert>
bool DadazuBitmap::writeConvertedRows(ImgWriter *writer, size_t rowBytes, Convert convert) const
{
    std::vector<unsigned char> line(rowBytes);
    for (int y = 0; y < height; ++y) {
        convert(y, line.data());
        unsigned char *p = line.data();
        if (!writer->writeRow(&p)) {
            return false;
        }
    }
    return true;
}

bool DadazuBitmap::writeRowPointers(ImgWriter *writer)
{
    std::vector<unsigned char *> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[y] = row(y);
    }
    return writer->writePointers(rows.data(), height);
}

bool DadazuBitmap::writeRows(ImgWriter *writer, DadazuColorMode imageWriterFormat)
{
    const size_t rgbBytes = static_cast<size_t>(width) * 3;
    const size_t cmykBytes = static_cast<size_t>(width) * 4;
    RowConverter converter(separationList);
    auto rgbLine = [this, &converter](int y, unsigned char *line) { convertRGBLine(y, line, converter); };
    auto cmykLine = [this, &converter](int y, unsigned char *line) { convertCMYKLine(y, line, converter); };
    if (imageWriterFormat == dadazuModeCMYK8) {
        if (!writer->supportCMYK()) {
            error(errInternal, -1, "DadazuBitmap: the image writer does not take CMYK rows");
            return false;
        }
        return mode == dadazuModeCMYK8 ? writeRowPointers(writer) : writeConvertedRows(writer, cmykBytes, cmykLine);
    }
    switch (mode) {
    case dadazuModeMono1:
    case dadazuModeMono8:
        if (imageWriterFormat == mode) {
            return writeRowPointers(writer);
        }
        if (imageWriterFormat == dadazuModeRGB8) {
            return writeConvertedRows(writer, rgbBytes, rgbLine);
        }
        error(errInternal, -1, "DadazuBitmap: unsupported image writer format");
        return false;
    case dadazuModeRGB8:
        return writeRowPointers(writer);
    case dadazuModeBGR8:
    case dadazuModeXBGR8:
        return writeConvertedRows(writer, rgbBytes, rgbLine);
    case dadazuModeCMYK8:
        return writer->supportCMYK() ? writeRowPointers(writer) : writeConvertedRows(writer, rgbBytes, rgbLine);
    case dadazuModeDeviceN8:
        return writer->supportCMYK() ? writeConvertedRows(writer, cmykBytes, cmykLine)
                                     : writeConvertedRows(writer, rgbBytes, rgbLine);
    }
    return false;
}
