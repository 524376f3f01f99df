#include "raster/DadazuPlanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "raster/DadazuBitmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Page-sized: 1240 x 1754 is A4 at 150 dpi, whose RGB plane (6.5 MB) and alpha plane (2.2 MB) are both kept.
constexpr int pageW = 1240;
constexpr int pageH = 1754;

size_t planeBytes(int w, int h, int bytesPerPixel)
{
    return static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytesPerPixel);
}

void scribble(DadazuBitmap &bm, unsigned char value)
{
    std::memset(bm.getDataPtr(), value, planeBytes(bm.getWidth(), bm.getHeight(), 3));
    std::memset(bm.getAlphaPtr(), value, planeBytes(bm.getWidth(), bm.getHeight(), 1));
}

// A page drawn into a reused block reads as one drawn into a fresh block: everything the device does not paint
// is the paper its clearing puts there, never the previous page.
TEST(DadazuPlanesTest, ReusedPlanesReadAsClearedPages)
{
    {
        DadazuBitmap previous(pageW, pageH, 1, dadazuModeRGB8, true);
        scribble(previous, 0x5a);
    }
    DadazuBitmap page(pageW, pageH, 1, dadazuModeRGB8, true);
    ASSERT_NE(page.getDataPtr(), nullptr);
    ASSERT_NE(page.getAlphaPtr(), nullptr);
    page.clearRowsWhenTouched(Bytes(static_cast<size_t>(pageW) * 3, 0xff), 0);
    std::memset(page.touchRow(7), 0x10, static_cast<size_t>(pageW) * 3);
    // Drawn on with nothing painted: its colour is owed, and still reads as the paper.
    page.drawingRow(8);
    EXPECT_TRUE(page.rowOwesColor(8));

    Bytes line(static_cast<size_t>(pageW) * 3);
    for (int y : {0, 6, 7, 8, pageH - 1}) {
        page.getRGBLine(y, line.data());
        const unsigned char expected = y == 7 ? 0x10 : 0xff;
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [&](unsigned char b) { return b == expected; }))
            << "row " << y;
    }
    const unsigned char *alpha = page.getAlphaPtr();
    EXPECT_TRUE(std::all_of(alpha, alpha + planeBytes(pageW, pageH, 1), [](unsigned char b) { return b == 0; }));
}

// An idle process keeps at most one page's planes, however many pages of however many sizes went before; while
// pages are in use the bounds still hold; a block handed away never comes back.
TEST(DadazuPlanesTest, KeptPlanesStayBounded)
{
    const size_t onePage = planeBytes(pageW, pageH, 3) + planeBytes(pageW, pageH, 1);
    for (int i = 0; i < 6; ++i) {
        DadazuBitmap page(pageW + i * 8, pageH, 1, dadazuModeRGB8, true);
        ASSERT_NE(page.getDataPtr(), nullptr);
    }
    DadazuPlaneCacheUse idle = dadazuPlaneCacheUse();
    EXPECT_LE(idle.blocks, 2u);
    EXPECT_LE(idle.bytes, planeBytes(pageW + 40, pageH, 3) + planeBytes(pageW + 40, pageH, 1));

    {
        std::vector<std::unique_ptr<DadazuBitmap>> pages;
        for (int i = 0; i < 5; ++i) {
            pages.push_back(std::make_unique<DadazuBitmap>(pageW, pageH, 1, dadazuModeRGB8, true));
        }
        DadazuBitmap stillInUse(pageW, pageH, 1, dadazuModeRGB8, true);
        pages.clear();
        DadazuPlaneCacheUse busy = dadazuPlaneCacheUse();
        EXPECT_LE(busy.blocks, 4u);
        EXPECT_LE(busy.bytes, 2 * onePage);
    }
    idle = dadazuPlaneCacheUse();
    EXPECT_LE(idle.blocks, 2u);
    EXPECT_LE(idle.bytes, onePage);

    // A plane far beyond any page's is freed at once.
    {
        DadazuBitmap huge(8000, 6000, 1, dadazuModeRGB8, false);
    }
    EXPECT_LE(dadazuPlaneCacheUse().bytes, onePage);

    unsigned char *taken = nullptr;
    {
        DadazuBitmap page(pageW, pageH, 1, dadazuModeRGB8, false);
        taken = page.takeData();
        ASSERT_NE(taken, nullptr);
        std::memset(taken, 1, planeBytes(pageW, pageH, 3));
    }
    DadazuBitmap next(pageW, pageH, 1, dadazuModeRGB8, false);
    EXPECT_NE(next.getDataPtr(), taken);
    std::free(taken);
}

// A block handed away and given back serves the next bitmap of its size, which still reads as a cleared page;
// one below the kept sizes is simply freed, and giving back null does nothing.
TEST(DadazuPlanesTest, PlanesGivenBackServeTheNextPage)
{
    unsigned char *taken = nullptr;
    size_t takenBytes = 0;
    {
        DadazuBitmap page(pageW, pageH, 4, dadazuModeRGB8, false);
        takenBytes = page.getDataBytes();
        taken = page.takeData();
        ASSERT_NE(taken, nullptr);
        std::memset(taken, 0x33, takenBytes);
    }
    EXPECT_EQ(takenBytes, planeBytes(pageW, pageH, 3));
    returnDisownedDadazuPlane(DadazuPlaneKind::color, taken, takenBytes);
    DadazuBitmap next(pageW, pageH, 4, dadazuModeRGB8, true);
    EXPECT_EQ(next.getDataPtr(), taken);
    next.clearRowsWhenTouched(Bytes(static_cast<size_t>(pageW) * 3, 0xff), 0);
    Bytes line(static_cast<size_t>(pageW) * 3);
    next.getRGBLine(pageH / 2, line.data());
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](unsigned char b) { return b == 0xff; }));

    DadazuBitmap small(16, 16, 1, dadazuModeRGB8, false);
    returnDisownedDadazuPlane(DadazuPlaneKind::color, small.takeData(), small.getDataBytes());
    returnDisownedDadazuPlane(DadazuPlaneKind::color, nullptr, takenBytes);
}

// Threads rendering pages of one document each make and drop their own bitmaps; the kept planes are shared.
TEST(DadazuPlanesConcurrencyTest, ThreadsMakeAndDropPagesWithTheirOwnPixels)
{
    constexpr int threadCount = 4;
    constexpr int pagesPerThread = 6;
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < pagesPerThread; ++i) {
                // Two sizes, so that blocks are both served and passed over.
                const int w = (i + t) % 2 ? pageW : pageW / 2 + 64;
                auto page = std::make_unique<DadazuBitmap>(w, pageH, 1, dadazuModeRGB8, true);
                if (!page->getDataPtr() || !page->getAlphaPtr()) {
                    ++failures[t];
                    continue;
                }
                const auto mark = static_cast<unsigned char>(t * 16 + i);
                scribble(*page, mark);
                const size_t colorBytes = planeBytes(w, pageH, 3);
                const unsigned char *data = page->getDataPtr();
                if (data[0] != mark || data[colorBytes / 2] != mark || data[colorBytes - 1] != mark ||
                    page->getAlphaPtr()[planeBytes(w, pageH, 1) - 1] != mark) {
                    ++failures[t];
                }
                if (i == 3) {
                    std::free(page->takeData());
                } else if (i == 4) {
                    const size_t bytes = page->getDataBytes();
                    returnDisownedDadazuPlane(DadazuPlaneKind::color, page->takeData(), bytes);
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_LE(dadazuPlaneCacheUse().blocks, 2u);
}

} // namespace
