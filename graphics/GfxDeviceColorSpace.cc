#include "graphics/GfxDeviceColorSpace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

void clearDeviceN(GfxColor *deviceN)
{
    std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
}

unsigned int rgbWord(unsigned int r, unsigned int g, unsigned int b)
{
    return (r << 16) + (g << 8) + b;
}

//------------------------------------------------------------------------
// Row converters shared by DeviceGray (stride 1), DeviceRGB (3) and DeviceRGBA (4, alpha skipped)
//------------------------------------------------------------------------

// Each pixel is handed to `put` as gray, or r, g, b; the loops stay simple enough for the compiler to vectorise.
template <int stride, typename Put> void forEachRGB(const unsigned char *in, int length, Put put)
{
    for (int i = 0; i < length; ++i, in += stride) {
        if constexpr (stride == 1) {
            put(i, in[0], in[0], in[0]);
        } else {
            put(i, in[0], in[1], in[2]);
        }
    }
}

template <int stride> void rgbToGrayRow(const unsigned char *in, unsigned char *out, int length)
{
    forEachRGB<stride>(in, length, [out](int i, unsigned int r, unsigned int g, unsigned int b) {
        out[i] = static_cast<unsigned char>((r * 19595 + g * 38469 + b * 7472) >> 16);
    });
}

template <int stride> void rgbToRGBWordRow(const unsigned char *in, unsigned int *out, int length)
{
    forEachRGB<stride>(in, length,
                       [out](int i, unsigned int r, unsigned int g, unsigned int b) { out[i] = rgbWord(r, g, b); });
}

template <int stride> void rgbToRGBByteRow(const unsigned char *in, unsigned char *out, int length)
{
    forEachRGB<stride>(in, length, [out](int i, unsigned char r, unsigned char g, unsigned char b) {
        out[3 * i] = r;
        out[3 * i + 1] = g;
        out[3 * i + 2] = b;
    });
}

template <int stride> void rgbToRGBXRow(const unsigned char *in, unsigned char *out, int length)
{
    forEachRGB<stride>(in, length, [out](int i, unsigned char r, unsigned char g, unsigned char b) {
        out[4 * i] = r;
        out[4 * i + 1] = g;
        out[4 * i + 2] = b;
        out[4 * i + 3] = 255;
    });
}

// Undercolour removal as the single-colour conversion does it in 16.16 components: c' = byteToComp(255 - r) and
// so on, k the smallest, then compToByte of c' - k, m' - k, y' - k and k. For bytes a >= b,
// compToByte(byteToComp(a) - byteToComp(b)) is exactly a - b (byteToComp(a) - byteToComp(b) is 257 (a - b) plus 0
// or 1, which rounds back to a - b), and byteToComp keeps the order, so the bytes give the same result directly.
void rgbBytesToCMYK(unsigned char r, unsigned char g, unsigned char b, unsigned char *out)
{
    const int k = 255 - std::max(r, std::max(g, b));
    out[0] = static_cast<unsigned char>(255 - r - k);
    out[1] = static_cast<unsigned char>(255 - g - k);
    out[2] = static_cast<unsigned char>(255 - b - k);
    out[3] = static_cast<unsigned char>(k);
}

template <int stride, int outStride> void rgbToCMYKRow(const unsigned char *in, unsigned char *out, int length)
{
    forEachRGB<stride>(in, length, [out](int i, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char *o = out + outStride * i;
        if constexpr (stride == 1) {
            o[0] = o[1] = o[2] = 0;
            o[3] = static_cast<unsigned char>(255 - r);
        } else {
            rgbBytesToCMYK(r, g, b, o);
        }
        if constexpr (outStride == 8) {
            o[4] = o[5] = o[6] = o[7] = 0;
        }
    });
}

//------------------------------------------------------------------------
// CMYK to RGB through the ink cube
//------------------------------------------------------------------------

struct CubeRGB
{
    double r, g, b;
};

// The colour of each corner of the CMYK unit cube is weighted by the product of one factor per component (c or
// 1 - c, and so on). The weights are formed as ((cf * mf) * yf) * kf and the terms summed in the order of the
// corners c m y k = 0000, 0001, ..., 1111; corners whose colour value is 0 add nothing. The rows depend on this
// exact order: they truncate, and a different rounding moves some bytes by one.
CubeRGB cmykCube(double c, double m, double y, double k, double c1, double m1, double y1, double k1)
{
    const double w00 = c1 * m1, w01 = c1 * m, w10 = c * m1, w11 = c * m;
    const double w000 = w00 * y1, w001 = w00 * y, w010 = w01 * y1, w011 = w01 * y;
    const double w100 = w10 * y1, w101 = w10 * y, w110 = w11 * y1, w111 = w11 * y;
    const double x0000 = w000 * k1, x0001 = w000 * k, x0010 = w001 * k1, x0011 = w001 * k;
    const double x0100 = w010 * k1, x0101 = w010 * k, x0110 = w011 * k1, x0111 = w011 * k;
    const double x1000 = w100 * k1, x1001 = w100 * k, x1010 = w101 * k1, x1011 = w101 * k;
    const double x1100 = w110 * k1, x1101 = w110 * k, x1110 = w111 * k1;
    CubeRGB out;
    out.r = x0000 + 0.1373 * x0001 + x0010 + 0.1098 * x0011 + 0.9255 * x0100 + 0.1412 * x0101 + 0.9294 * x0110 +
            0.1333 * x0111 + 0.1804 * x1100 + 0.2118 * x1110;
    out.g = x0000 + 0.1216 * x0001 + 0.949 * x0010 + 0.102 * x0011 + 0.1098 * x0110 + 0.6784 * x1000 + 0.0588 * x1001 +
            0.651 * x1010 + 0.0745 * x1011 + 0.1922 * x1100 + 0.2119 * x1110;
    out.b = x0000 + 0.1255 * x0001 + 0.549 * x0100 + 0.1412 * x0110 + 0.9373 * x1000 + 0.1412 * x1001 + 0.3137 * x1010 +
            0.5725 * x1100 + 0.0078 * x1101 + 0.2235 * x1110;
    return out;
}

CubeRGB cmykCube(double c, double m, double y, double k)
{
    return cmykCube(c, m, y, k, 1 - c, 1 - m, 1 - y, 1 - k);
}

struct ByteFractions
{
    std::array<double, 256> value;   // b / 255
    std::array<double, 256> inverse; // 1 - b / 255
};

constexpr ByteFractions makeByteFractions()
{
    ByteFractions f{};
    for (int b = 0; b < 256; ++b) {
        f.value[b] = b / 255.0;
        f.inverse[b] = 1 - f.value[b];
    }
    return f;
}

// The row inputs as the cube takes them, looked up rather than divided for every pixel.
constexpr ByteFractions byteFractions = makeByteFractions();

unsigned int cubeValueToByte(double v)
{
    return saturatingCast<unsigned char>(255 * std::min(std::max(v, 0.0), 1.0));
}

// The row result for the bytes c, m, y, k as an RGB word.
unsigned int cmykBytesToRGBWord(const unsigned char *p)
{
    const ByteFractions &f = byteFractions;
    const CubeRGB v = cmykCube(f.value[p[0]], f.value[p[1]], f.value[p[2]], f.value[p[3]], f.inverse[p[0]],
                               f.inverse[p[1]], f.inverse[p[2]], f.inverse[p[3]]);
    return rgbWord(cubeValueToByte(v.r), cubeValueToByte(v.g), cubeValueToByte(v.b));
}

uint32_t loadKey(const unsigned char *p)
{
    uint32_t key;
    std::memcpy(&key, p, sizeof key);
    return key;
}

} // namespace

void gfxCMYKCubeToRGB(double c, double m, double y, double k, double *r, double *g, double *b)
{
    const CubeRGB v = cmykCube(c, m, y, k);
    *r = v.r;
    *g = v.g;
    *b = v.b;
}

// The cube costs some ninety floating-point operations a pixel, while CMYK images repeat colours a great deal
// (flat areas, scanned and drawn pages). A direct-mapped table keyed by the four input bytes keeps the results of
// recent colours, and a run of one colour skips even the table; a hit gives exactly what the cube gave. Photos,
// whose neighbouring pixels mostly differ, cost the cube plus one probe of the table.
class GfxDeviceCMYKColorSpace::RGBRowCache
{
public:
    // Hands each pixel's RGB word to `store`.
    template <typename Store> void convertRow(const unsigned char *in, int length, Store store)
    {
        if (length <= 0) {
            return;
        }
        if (!entries) {
            // Filling the table costs about as much as 600 pixels through the cube, too much for the many tiny
            // images of some pages; it is made once the space has converted enough pixels to repay it.
            for (int i = 0; i < length; ++i) {
                store(i, cmykBytesToRGBWord(in + 4 * static_cast<size_t>(i)));
            }
            uncachedPixels += length;
            if (uncachedPixels >= pixelsBeforeTable) {
                makeTable();
            }
            return;
        }
        uint32_t lastKey = loadKey(in);
        unsigned int lastWord = get(in);
        for (int i = 0; i < length; ++i, in += 4) {
            const uint32_t key = loadKey(in);
            if (key != lastKey) {
                lastKey = key;
                lastWord = get(in);
            }
            store(i, lastWord);
        }
    }

private:
    // 16384 slots of 8 bytes: on photo-like content they miss on a third of the pixels, 4096 slots on almost two
    // thirds.
    static constexpr int slotBits = 14;
    static constexpr long long pixelsBeforeTable = 4096;
    using Table = std::array<uint64_t, size_t{1} << slotBits>;

    void makeTable()
    {
        entries = std::make_unique<Table>();
        // Every slot starts out holding the true entry for the input 0, 0, 0, 0, so no slot needs a validity
        // flag: a key matches a slot only when the slot's word is right for it.
        const unsigned char zero[4] = {0, 0, 0, 0};
        entries->fill(cmykBytesToRGBWord(zero));
    }

    unsigned int get(const unsigned char *cmyk)
    {
        const uint32_t key = loadKey(cmyk);
        uint64_t &slot = (*entries)[(key * 2654435761u) >> (32 - slotBits)];
        if (static_cast<uint32_t>(slot >> 32) != key) {
            slot = (static_cast<uint64_t>(key) << 32) | cmykBytesToRGBWord(cmyk);
        }
        return static_cast<uint32_t>(slot);
    }

    std::unique_ptr<Table> entries;
    long long uncachedPixels = 0;
};

//------------------------------------------------------------------------
// GfxDeviceGrayColorSpace
//------------------------------------------------------------------------

GfxDeviceGrayColorSpace::GfxDeviceGrayColorSpace() = default;

GfxDeviceGrayColorSpace::~GfxDeviceGrayColorSpace() = default;

std::unique_ptr<GfxColorSpace> GfxDeviceGrayColorSpace::copy() const
{
    return std::make_unique<GfxDeviceGrayColorSpace>();
}

void GfxDeviceGrayColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    *gray = clampComp(color->c[0]);
}

void GfxDeviceGrayColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    rgb->r = rgb->g = rgb->b = clampComp(color->c[0]);
}

// 65536 - clampComp(gray) equals clampComp(65536 - gray) and cannot overflow for a saturated operand.
void GfxDeviceGrayColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    cmyk->c = cmyk->m = cmyk->y = 0;
    cmyk->k = gfxColorComp1 - clampComp(color->c[0]);
}

void GfxDeviceGrayColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    clearDeviceN(deviceN);
    deviceN->c[3] = gfxColorComp1 - clampComp(color->c[0]);
}

void GfxDeviceGrayColorSpace::getGrayLine(const unsigned char *in, unsigned char *out, int length)
{
    if (length > 0) {
        std::memcpy(out, in, static_cast<size_t>(length));
    }
}

void GfxDeviceGrayColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    rgbToRGBWordRow<1>(in, out, length);
}

void GfxDeviceGrayColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToRGBByteRow<1>(in, out, length);
}

void GfxDeviceGrayColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToRGBXRow<1>(in, out, length);
}

void GfxDeviceGrayColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<1, 4>(in, out, length);
}

void GfxDeviceGrayColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<1, 8>(in, out, length);
}

void GfxDeviceGrayColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = 0;
}

//------------------------------------------------------------------------
// GfxDeviceRGBColorSpace
//------------------------------------------------------------------------

GfxDeviceRGBColorSpace::GfxDeviceRGBColorSpace() = default;

GfxDeviceRGBColorSpace::~GfxDeviceRGBColorSpace() = default;

std::unique_ptr<GfxColorSpace> GfxDeviceRGBColorSpace::copy() const
{
    return std::make_unique<GfxDeviceRGBColorSpace>();
}

void GfxDeviceRGBColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    const double v = 0.3 * color->c[0] + 0.59 * color->c[1] + 0.11 * color->c[2] + 0.5;
    *gray = clampComp(saturatingCast<GfxColorComp>(v));
}

void GfxDeviceRGBColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    rgb->r = clampComp(color->c[0]);
    rgb->g = clampComp(color->c[1]);
    rgb->b = clampComp(color->c[2]);
}

void GfxDeviceRGBColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    const GfxColorComp c = gfxColorComp1 - clampComp(color->c[0]);
    const GfxColorComp m = gfxColorComp1 - clampComp(color->c[1]);
    const GfxColorComp y = gfxColorComp1 - clampComp(color->c[2]);
    const GfxColorComp k = std::min(c, std::min(m, y));
    cmyk->c = c - k;
    cmyk->m = m - k;
    cmyk->y = y - k;
    cmyk->k = k;
}

void GfxDeviceRGBColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    GfxCMYK cmyk;
    clearDeviceN(deviceN);
    getCMYK(color, &cmyk);
    deviceN->c[0] = cmyk.c;
    deviceN->c[1] = cmyk.m;
    deviceN->c[2] = cmyk.y;
    deviceN->c[3] = cmyk.k;
}

void GfxDeviceRGBColorSpace::getGrayLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToGrayRow<3>(in, out, length);
}

void GfxDeviceRGBColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    rgbToRGBWordRow<3>(in, out, length);
}

void GfxDeviceRGBColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    if (length > 0) {
        std::memcpy(out, in, static_cast<size_t>(length) * 3);
    }
}

void GfxDeviceRGBColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToRGBXRow<3>(in, out, length);
}

void GfxDeviceRGBColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<3, 4>(in, out, length);
}

void GfxDeviceRGBColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<3, 8>(in, out, length);
}

void GfxDeviceRGBColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------
// GfxDeviceRGBAColorSpace
//------------------------------------------------------------------------

GfxDeviceRGBAColorSpace::GfxDeviceRGBAColorSpace() = default;

GfxDeviceRGBAColorSpace::~GfxDeviceRGBAColorSpace() = default;

std::unique_ptr<GfxColorSpace> GfxDeviceRGBAColorSpace::copy() const
{
    return std::make_unique<GfxDeviceRGBAColorSpace>();
}

void GfxDeviceRGBAColorSpace::getGrayLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToGrayRow<4>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    rgbToRGBWordRow<4>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToRGBByteRow<4>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToRGBXRow<4>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<4, 4>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    rgbToCMYKRow<4, 8>(in, out, length);
}

void GfxDeviceRGBAColorSpace::getARGBPremultipliedLine(const unsigned char *in, unsigned int *out, int length)
{
    for (int i = 0; i < length; ++i, in += 4) {
        const unsigned int a = in[3];
        out[i] = (a << 24) + (((in[0] * a) >> 8) << 16) + (((in[1] * a) >> 8) << 8) + ((in[2] * a) >> 8);
    }
}

//------------------------------------------------------------------------
// GfxDeviceCMYKColorSpace
//------------------------------------------------------------------------

GfxDeviceCMYKColorSpace::GfxDeviceCMYKColorSpace() = default;

GfxDeviceCMYKColorSpace::~GfxDeviceCMYKColorSpace() = default;

std::unique_ptr<GfxColorSpace> GfxDeviceCMYKColorSpace::copy() const
{
    return std::make_unique<GfxDeviceCMYKColorSpace>();
}

GfxDeviceCMYKColorSpace::RGBRowCache &GfxDeviceCMYKColorSpace::rowCache()
{
    if (!rgbRowCache) {
        rgbRowCache = std::make_unique<RGBRowCache>();
    }
    return *rgbRowCache;
}

void GfxDeviceCMYKColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    const double v = 65536.0 - color->c[3] - 0.3 * color->c[0] - 0.59 * color->c[1] - 0.11 * color->c[2] + 0.5;
    *gray = clampComp(saturatingCast<GfxColorComp>(v));
}

void GfxDeviceCMYKColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    const CubeRGB v = cmykCube(compToDouble(color->c[0]), compToDouble(color->c[1]), compToDouble(color->c[2]),
                               compToDouble(color->c[3]));
    rgb->r = clampComp(doubleToComp(v.r));
    rgb->g = clampComp(doubleToComp(v.g));
    rgb->b = clampComp(doubleToComp(v.b));
}

void GfxDeviceCMYKColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    cmyk->c = clampComp(color->c[0]);
    cmyk->m = clampComp(color->c[1]);
    cmyk->y = clampComp(color->c[2]);
    cmyk->k = clampComp(color->c[3]);
}

void GfxDeviceCMYKColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    clearDeviceN(deviceN);
    for (int i = 0; i < 4; ++i) {
        deviceN->c[i] = clampComp(color->c[i]);
    }
}

void GfxDeviceCMYKColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    rowCache().convertRow(in, length, [out](int i, unsigned int word) { out[i] = word; });
}

void GfxDeviceCMYKColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    rowCache().convertRow(in, length, [out](int i, unsigned int word) {
        out[3 * i] = static_cast<unsigned char>(word >> 16);
        out[3 * i + 1] = static_cast<unsigned char>(word >> 8);
        out[3 * i + 2] = static_cast<unsigned char>(word);
    });
}

void GfxDeviceCMYKColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    rowCache().convertRow(in, length, [out](int i, unsigned int word) {
        out[4 * i] = static_cast<unsigned char>(word >> 16);
        out[4 * i + 1] = static_cast<unsigned char>(word >> 8);
        out[4 * i + 2] = static_cast<unsigned char>(word);
        out[4 * i + 3] = 255;
    });
}

void GfxDeviceCMYKColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    if (length > 0) {
        std::memcpy(out, in, static_cast<size_t>(length) * 4);
    }
}

void GfxDeviceCMYKColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    for (int i = 0; i < length; ++i) {
        std::memcpy(out + 8 * i, in + 4 * i, 4);
        std::memset(out + 8 * i + 4, 0, 4);
    }
}

void GfxDeviceCMYKColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = color->c[1] = color->c[2] = 0;
    color->c[3] = gfxColorComp1;
}
