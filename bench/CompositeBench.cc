// Transparency groups on a page, as the raster device paints them: a group bitmap of 1000 × 1000 pixels with an
// alpha plane (opaque shapes, anti-aliased edges and empty space) composited onto a US Letter page at 144 dpi,
// in RGB8 and XBGR8, isolated at full opacity, at half opacity, non-isolated, with a blend mode and under a soft
// mask; beside it pixman's OVER of the same group (premultiplied ARGB) onto an opaque page, in the same run.
// Also the end-of-page flattening onto the paper colour and the backdrop copy that starts a non-isolated group,
// the latter beside a memcpy of the same rows. Each reports pixels per second.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuBlend.h"

namespace {

constexpr int pageWidth = 1224;
constexpr int pageHeight = 1584;
constexpr int groupSize = 1000;
constexpr int groupX = 100, groupY = 300;

void reportPixels(benchmark::State &state, long long pixels)
{
    state.counters["pix/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

// The coverage of a group pixel: three discs with anti-aliased rims on an empty field, and a band of half
// opacity across them, so that empty, opaque and partial pixels all occur in long runs as on real pages.
unsigned char groupAlpha(int x, int y)
{
    const double discs[3][3] = {{300, 300, 260}, {700, 350, 220}, {500, 700, 280}};
    double coverage = 0;
    for (const auto &d : discs) {
        const double r = std::hypot(x - d[0], y - d[1]);
        coverage = std::max(coverage, std::clamp(d[2] - r + 0.5, 0.0, 1.0));
    }
    if (y > 450 && y < 550) {
        coverage = std::max(coverage, 0.5);
    }
    return static_cast<unsigned char>(std::lround(coverage * 255));
}

unsigned char groupInk(int x, int y, int component)
{
    return static_cast<unsigned char>((x / 4 + y / 3 + 80 * component) & 0xff);
}

std::unique_ptr<DadazuBitmap> makeGroup(DadazuColorMode mode)
{
    auto group = std::make_unique<DadazuBitmap>(groupSize, groupSize, 1, mode, true);
    const int bpp = mode == dadazuModeXBGR8 ? 4 : 3;
    for (int y = 0; y < groupSize; ++y) {
        unsigned char *row = group->getDataPtr() + static_cast<std::ptrdiff_t>(y) * group->getRowSize();
        for (int x = 0; x < groupSize; ++x) {
            for (int c = 0; c < bpp; ++c) {
                row[x * bpp + c] = groupInk(x, y, c);
            }
            group->getAlphaPtr()[static_cast<size_t>(y) * groupSize + x] = groupAlpha(x, y);
        }
    }
    return group;
}

struct Page
{
    explicit Page(DadazuColorMode mode) : bitmap(pageWidth, pageHeight, 1, mode, true), dadazu(&bitmap, true, nullptr)
    {
        const DadazuColor paper = {255, 255, 255};
        dadazu.clear(paper, 255);
    }
    DadazuBitmap bitmap;
    Dadazu dadazu;
};

enum class GroupCase
{
    isolated,
    halfOpacity,
    nonIsolated,
    multiply,
    softMask,
};

const char *caseName(GroupCase c)
{
    switch (c) {
    case GroupCase::isolated:
        return "isolated, opaque";
    case GroupCase::halfOpacity:
        return "opacity 0.5";
    case GroupCase::nonIsolated:
        return "non-isolated";
    case GroupCase::multiply:
        return "Multiply";
    case GroupCase::softMask:
        return "soft mask";
    }
    return "";
}

void BM_CompositeGroup(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    const auto groupCase = static_cast<GroupCase>(state.range(1));
    Page page(mode);
    const std::unique_ptr<DadazuBitmap> group = makeGroup(mode);
    switch (groupCase) {
    case GroupCase::halfOpacity:
        page.dadazu.setFillAlpha(0.5);
        break;
    case GroupCase::multiply:
        page.dadazu.setBlendFunc(blendMultiply);
        break;
    case GroupCase::softMask: {
        auto mask = std::make_unique<DadazuBitmap>(pageWidth, pageHeight, 1, dadazuModeMono8, false);
        for (int y = 0; y < pageHeight; ++y) {
            std::memset(mask->getDataPtr() + static_cast<std::ptrdiff_t>(y) * mask->getRowSize(), y & 0xff, pageWidth);
        }
        page.dadazu.setSoftMask(std::move(mask));
        break;
    }
    default:
        break;
    }
    const bool nonIsolated = groupCase == GroupCase::nonIsolated;
    long long pixels = 0;
    for (auto _ : state) {
        page.dadazu.composite(*group, 0, 0, groupX, groupY, groupSize, groupSize, false, nonIsolated, false, 1.0);
        pixels += static_cast<long long>(groupSize) * groupSize;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
    state.SetLabel(caseName(groupCase));
}

// ----- the reference: pixman's OVER of the same group -----

struct PixmanImages
{
    PixmanImages()
        : groupBits(static_cast<size_t>(groupSize) * groupSize), pageBits(static_cast<size_t>(pageWidth) * pageHeight)
    {
        for (int y = 0; y < groupSize; ++y) {
            for (int x = 0; x < groupSize; ++x) {
                const uint32_t a = groupAlpha(x, y);
                auto pre = [&](int c) { return (groupInk(x, y, c) * a + 127) / 255; };
                groupBits[static_cast<size_t>(y) * groupSize + x] = a << 24 | pre(0) << 16 | pre(1) << 8 | pre(2);
            }
        }
        std::fill(pageBits.begin(), pageBits.end(), 0xffffffffu);
        group = pixman_image_create_bits(PIXMAN_a8r8g8b8, groupSize, groupSize, groupBits.data(), groupSize * 4);
        page = pixman_image_create_bits(PIXMAN_x8r8g8b8, pageWidth, pageHeight, pageBits.data(), pageWidth * 4);
    }
    ~PixmanImages()
    {
        pixman_image_unref(group);
        pixman_image_unref(page);
    }
    PixmanImages(const PixmanImages &) = delete;
    PixmanImages &operator=(const PixmanImages &) = delete;

    void over()
    {
        pixman_image_composite32(PIXMAN_OP_OVER, group, nullptr, page, 0, 0, 0, 0, groupX, groupY, groupSize,
                                 groupSize);
    }

    std::vector<uint32_t> groupBits, pageBits;
    pixman_image_t *group = nullptr;
    pixman_image_t *page = nullptr;
};

void BM_PixmanOverGroup(benchmark::State &state)
{
    PixmanImages images;
    long long pixels = 0;
    for (auto _ : state) {
        images.over();
        pixels += static_cast<long long>(groupSize) * groupSize;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
}

// Both in one loop, so that the ratio does not depend on the machine's state between two benchmarks.
void BM_CompositeOverPixman(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    Page page(mode);
    const std::unique_ptr<DadazuBitmap> group = makeGroup(mode);
    PixmanImages images;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        page.dadazu.composite(*group, 0, 0, groupX, groupY, groupSize, groupSize, false, false, false, 1.0);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        images.over();
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours/pixman"] = ours / theirs;
}

// ----- the end of a page and the start of a non-isolated group -----

void BM_CompositeBackground(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    Page page(mode);
    const std::unique_ptr<DadazuBitmap> group = makeGroup(mode);
    const DadazuColor paper = {255, 250, 240};
    long long pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A page whose drawing left it partly transparent.
        page.dadazu.blitTransparent(*group, 0, 0, groupX, groupY, groupSize, groupSize);
        for (int y = 0; y < groupSize; ++y) {
            std::memcpy(page.bitmap.getAlphaPtr() + static_cast<size_t>(y + groupY) * pageWidth + groupX,
                        group->getAlphaPtr() + static_cast<size_t>(y) * groupSize, groupSize);
        }
        state.ResumeTiming();
        page.dadazu.compositeBackground(paper);
        pixels += static_cast<long long>(pageWidth) * pageHeight;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
}

void BM_BlitTransparent(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    Page page(mode);
    DadazuBitmap group(groupSize, groupSize, 1, mode, true);
    Dadazu dadazu(&group, true, nullptr);
    long long pixels = 0;
    for (auto _ : state) {
        dadazu.blitTransparent(page.bitmap, groupX, groupY, 0, 0, groupSize, groupSize);
        pixels += static_cast<long long>(groupSize) * groupSize;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
}

// The reference: the same rows and alpha bytes moved with memcpy and memset.
void BM_MemcpySameRows(benchmark::State &state)
{
    const auto mode = static_cast<DadazuColorMode>(state.range(0));
    Page page(mode);
    DadazuBitmap group(groupSize, groupSize, 1, mode, true);
    const int bpp = mode == dadazuModeXBGR8 ? 4 : 3;
    long long pixels = 0;
    for (auto _ : state) {
        for (int y = 0; y < groupSize; ++y) {
            std::memcpy(group.getDataPtr() + static_cast<std::ptrdiff_t>(y) * group.getRowSize(),
                        page.bitmap.getDataPtr() + static_cast<std::ptrdiff_t>(y + groupY) * page.bitmap.getRowSize() +
                            groupX * bpp,
                        static_cast<size_t>(groupSize) * bpp);
            std::memset(group.getAlphaPtr() + static_cast<size_t>(y) * groupSize, 0, groupSize);
        }
        pixels += static_cast<long long>(groupSize) * groupSize;
        benchmark::ClobberMemory();
    }
    reportPixels(state, pixels);
}

void modes(benchmark::internal::Benchmark *b)
{
    b->Arg(dadazuModeRGB8)->Arg(dadazuModeXBGR8)->Unit(benchmark::kMillisecond);
}

void modesAndCases(benchmark::internal::Benchmark *b)
{
    b->ArgsProduct({{dadazuModeRGB8, dadazuModeXBGR8},
                    {static_cast<int>(GroupCase::isolated), static_cast<int>(GroupCase::halfOpacity),
                     static_cast<int>(GroupCase::nonIsolated), static_cast<int>(GroupCase::multiply),
                     static_cast<int>(GroupCase::softMask)}})
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_CompositeGroup)->Apply(modesAndCases);
BENCHMARK(BM_PixmanOverGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeOverPixman)->Apply(modes);
BENCHMARK(BM_CompositeBackground)->Apply(modes);
BENCHMARK(BM_BlitTransparent)->Apply(modes);
BENCHMARK(BM_MemcpySameRows)->Apply(modes);
