// Images as the raster device draws them onto an A4 page at 150 dpi (1240 × 1754, RGB8 with an alpha plane):
// a 24-megapixel RGB photograph down-scaled to the page width (flipped, as PDF images are), a small image
// up-scaled by replication and by bilinear interpolation, and an image rotated by 30°. Beside each, in the same
// loop, pixman_image_composite with the same transform from an x8r8g8b8 copy, with PIXMAN_FILTER_BILINEAR and
// PIXMAN_FILTER_GOOD (and NEAREST for the rotation, whose road looks pixels up nearest-neighbour).
//
// Figures: megapixels per second of source ("src MP/s") and of device pixels painted ("dev MP/s"), the same for
// pixman, and the operator-new calls per image (the scalers take their few row buffers once per image).
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/HeapAllocations.h"
#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"

namespace {

constexpr int pageWidth = 1240, pageHeight = 1754;

// A photograph-like image: smooth gradients with some texture, in RGB and as pixman's x8r8g8b8.
struct Photo
{
    Photo(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3), xrgb(static_cast<size_t>(w) * h)
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const auto r = static_cast<unsigned char>((x * 255) / w);
                const auto g = static_cast<unsigned char>((y * 255) / h);
                const auto b = static_cast<unsigned char>(((x ^ y) & 63) * 4);
                rgb[3 * i] = r;
                rgb[3 * i + 1] = g;
                rgb[3 * i + 2] = b;
                xrgb[i] = 0xff000000u | r << 16 | g << 8 | b;
            }
        }
    }

    int width, height;
    std::vector<unsigned char> rgb;
    std::vector<uint32_t> xrgb;
};

// The rows of a photo, handed out one call a row as an image stream would.
struct Feed
{
    const Photo *photo;
    int row = 0;

    static bool next(void *data, unsigned char *color, unsigned char *)
    {
        auto *f = static_cast<Feed *>(data);
        const size_t rowBytes = static_cast<size_t>(f->photo->width) * 3;
        std::memcpy(color, f->photo->rgb.data() + static_cast<size_t>(f->row) * rowBytes, rowBytes);
        ++f->row;
        return true;
    }
};

struct ImageCase
{
    const char *name;
    int srcWidth, srcHeight;
    std::array<double, 6> mat;
    bool interpolate;
};

std::array<double, 6> rotatedMatrix(double width, double height, double degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double m0 = width * c, m1 = width * s, m2 = -height * s, m3 = height * c;
    return {m0, m1, m2, m3, pageWidth / 2.0 - (m0 + m2) / 2, pageHeight / 2.0 - (m1 + m3) / 2};
}

const ImageCase cases[] = {
    {"24 MP down to the page width", 6000, 4000, {1240, 0, 0, -827, 0, 1290}, false},
    {"200x150 up 6.2x, replicated", 200, 150, {1240, 0, 0, -930, 0, 1342}, false},
    {"200x150 up 6.2x, interpolated", 200, 150, {1240, 0, 0, -930, 0, 1342}, true},
    {"1000x750 rotated 30 degrees", 1000, 750, rotatedMatrix(900, 675, 30), false},
};

const Photo &photoFor(const ImageCase &c)
{
    static Photo big(6000, 4000), small(200, 150), medium(1000, 750);
    return c.srcWidth == 6000 ? big : c.srcWidth == 200 ? small : medium;
}

// Device pixels an image covers: the area of its parallelogram.
double devicePixels(const std::array<double, 6> &m)
{
    return std::fabs(m[0] * m[3] - m[1] * m[2]);
}

// pixman's counterpart: the inverse of the image's mapping (source pixel to device), composited onto the page.
struct PixmanDraw
{
    PixmanDraw(const Photo &photo, const std::array<double, 6> &m, pixman_filter_t filter)
        : pageBits(static_cast<size_t>(pageWidth) * pageHeight, 0xffffffffu)
    {
        src = pixman_image_create_bits(PIXMAN_x8r8g8b8, photo.width, photo.height,
                                       const_cast<uint32_t *>(photo.xrgb.data()), photo.width * 4);
        page = pixman_image_create_bits(PIXMAN_a8r8g8b8, pageWidth, pageHeight, pageBits.data(), pageWidth * 4);
        // Source pixel (u, v) lands on (m4, m5) + u / w (m0, m1) + v / h (m2, m3).
        const double a = m[0] / photo.width, b = m[1] / photo.width, c = m[2] / photo.height, d = m[3] / photo.height;
        const double det = a * d - b * c;
        pixman_f_transform f;
        f.m[0][0] = d / det;
        f.m[0][1] = -c / det;
        f.m[0][2] = -(d * m[4] - c * m[5]) / det;
        f.m[1][0] = -b / det;
        f.m[1][1] = a / det;
        f.m[1][2] = -(-b * m[4] + a * m[5]) / det;
        f.m[2][0] = f.m[2][1] = 0;
        f.m[2][2] = 1;
        pixman_transform t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, filter, nullptr, 0);
        const double xs[4] = {m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
        const double ys[4] = {m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
        x0 = std::max(0, static_cast<int>(std::floor(*std::min_element(xs, xs + 4))));
        y0 = std::max(0, static_cast<int>(std::floor(*std::min_element(ys, ys + 4))));
        x1 = std::min(pageWidth, static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))));
        y1 = std::min(pageHeight, static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))));
    }
    ~PixmanDraw()
    {
        pixman_image_unref(src);
        pixman_image_unref(page);
    }
    PixmanDraw(const PixmanDraw &) = delete;
    PixmanDraw &operator=(const PixmanDraw &) = delete;

    void draw()
    {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, page, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    }

    std::vector<uint32_t> pageBits;
    pixman_image_t *src = nullptr, *page = nullptr;
    int x0, y0, x1, y1;
};

double secondsOf(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Ours and pixman's in one loop, so that the ratio does not depend on the machine's state between two runs.
void BM_DrawImage(benchmark::State &state)
{
    const ImageCase &c = cases[state.range(0)];
    const Photo &photo = photoFor(c);
    DadazuBitmap bitmap(pageWidth, pageHeight, 1, dadazuModeRGB8, true);
    Dadazu dz(&bitmap, true, nullptr);
    const DadazuColor paper = {255, 255, 255};
    dz.clear(paper, 255);
    const bool rotated = c.mat[1] != 0;
    PixmanDraw bilinear(photo, c.mat, PIXMAN_FILTER_BILINEAR);
    PixmanDraw good(photo, c.mat, rotated ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_GOOD);
    double ours = 0, theirsBilinear = 0, theirsGood = 0;
    long long images = 0, allocations = 0;
    for (auto _ : state) {
        Feed feed{&photo};
        const long long before = heapAllocations();
        auto t0 = std::chrono::steady_clock::now();
        dz.drawImage(&Feed::next, nullptr, &feed, dadazuModeRGB8, false, photo.width, photo.height, c.mat,
                     c.interpolate, false);
        auto t1 = std::chrono::steady_clock::now();
        allocations += heapAllocations() - before;
        bilinear.draw();
        auto t2 = std::chrono::steady_clock::now();
        good.draw();
        auto t3 = std::chrono::steady_clock::now();
        ours += secondsOf(t1 - t0);
        theirsBilinear += secondsOf(t2 - t1);
        theirsGood += secondsOf(t3 - t2);
        ++images;
        benchmark::ClobberMemory();
    }
    const double srcMP = static_cast<double>(photo.width) * photo.height * images / 1e6;
    const double devMP = devicePixels(c.mat) * images / 1e6;
    state.counters["src MP/s"] = srcMP / ours;
    state.counters["dev MP/s"] = devMP / ours;
    state.counters["pixman bilinear dev MP/s"] = devMP / theirsBilinear;
    state.counters[rotated ? "pixman nearest dev MP/s" : "pixman good dev MP/s"] = devMP / theirsGood;
    state.counters["new/image"] = static_cast<double>(allocations) / images;
    state.SetLabel(c.name);
}

} // namespace

BENCHMARK(BM_DrawImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
