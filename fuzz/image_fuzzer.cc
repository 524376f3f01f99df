// Image masks and colour images through the rasteriser on a small bitmap of any colour mode: arbitrary sizes,
// matrices (rotated, skewed, mirrored, flipped, NaN, infinite and beyond the int range), clips, opacity,
// anti-aliasing, glyph mode, interpolation and the tiling flag.
//
// Input: a flags byte (bit 0 anti-aliasing, bits 1-3 the colour mode, bit 4 glyph mode, bit 5 interpolation,
// bit 6 tiling, bit 7 alpha), an operation byte (bit 0 mask, bit 1 image, bit 2 a clip path), width and height
// bytes (1..16), the matrix's six numbers, the clip rectangle's four, the fill opacity, then the source bytes,
// repeated as long as rows are asked for. A number is a tag byte: below 0x80 the value (tag - 64) / 4, else the
// next eight bytes are its raw bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuPath.h"

namespace {

struct Input
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    double number()
    {
        const uint8_t tag = byte();
        if (tag < 0x80) {
            return (tag - 64) / 4.0;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = bits << 8 | byte();
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

// Source rows cut from the rest of the input, round and round.
struct Rows
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    int rowBytes, width;

    void fill(unsigned char *out, int n)
    {
        for (int i = 0; i < n; ++i) {
            out[i] = size ? data[pos++ % size] : 0;
        }
    }
    static bool mask(void *p, unsigned char *line)
    {
        auto *r = static_cast<Rows *>(p);
        r->fill(line, r->width);
        for (int i = 0; i < r->width; ++i) {
            line[i] &= 1;
        }
        return true;
    }
    static bool image(void *p, unsigned char *color, unsigned char *alpha)
    {
        auto *r = static_cast<Rows *>(p);
        r->fill(color, r->rowBytes);
        if (alpha) {
            r->fill(alpha, r->width);
        }
        return true;
    }
};

// Scales between 4096 and 2^33 make legitimately large scaled images (gigabytes for a mono mask); beyond that
// a corner leaves the int range and the operation ends early, which is what the target is after.
bool bounded(const std::array<double, 6> &m)
{
    for (int i = 0; i < 4; ++i) {
        const double a = std::fabs(m[i]);
        if (a > 4096 && a <= 8589934592.0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    Input in{data, size};
    const uint8_t flags = in.byte();
    const uint8_t op = in.byte();
    const auto mode = static_cast<DadazuColorMode>((flags >> 1 & 7) % dadazuColorModeCount);
    const int w = in.byte() % 16 + 1, h = in.byte() % 16 + 1;
    std::array<double, 6> mat;
    for (double &m : mat) {
        m = in.number();
    }
    const double cx0 = in.number(), cy0 = in.number(), cx1 = in.number(), cy1 = in.number();
    const double opacity = in.number();
    if (!bounded(mat)) {
        return 0;
    }
    DadazuBitmap bitmap(41, 29, 1, mode, mode != dadazuModeMono1);
    Dadazu dz(&bitmap, flags & 1, nullptr);
    const DadazuColor paper = {255, 255, 255, 255};
    dz.clear(paper, 255);
    dz.clipToRect(cx0, cy0, cx1, cy1);
    if (op & 4) {
        DadazuPath tri;
        tri.moveTo(cx0, cy1);
        tri.lineTo(cx1, cy1);
        tri.lineTo((cx0 + cx1) / 2, cy0);
        tri.close();
        dz.clipToPath(tri, false);
    }
    dz.setFillAlpha(opacity);
    constexpr int comps[dadazuColorModeCount] = {1, 1, 3, 3, 4, 4, 8};
    Rows rows{data + in.pos, size - in.pos, 0, w * comps[mode], w};
    if (op & 1) {
        dz.fillImageMask(&Rows::mask, &rows, w, h, mat, flags & 16);
    }
    if (op & 2) {
        const DadazuColorMode srcMode = mode == dadazuModeMono1 ? dadazuModeMono8 : mode;
        dz.drawImage(&Rows::image, nullptr, &rows, srcMode, flags & 128, w, h, mat, flags & 32, flags & 64);
    }
    return 0;
}
