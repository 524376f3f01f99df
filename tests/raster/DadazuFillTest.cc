#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "raster/Dadazu.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuXPath.h"
#include "raster/DadazuXPathScanner.h"
#include "tests/support/DadazuPaths.h"

namespace {

using testsupport::dadazuRect;
using testsupport::Pt;

DadazuPath polygon(const std::vector<std::vector<Pt>> &subpaths, bool closed = true)
{
    return testsupport::dadazuPolyline(subpaths, closed);
}

DadazuPath line(std::vector<Pt> pts)
{
    return polygon({std::move(pts)}, false);
}

// A white page in RGB8 (or another mode) with black fill and stroke colours.
struct Page
{
    explicit Page(int w, int h, bool aa = false, DadazuColorMode mode = dadazuModeRGB8)
        : bitmap(w, h, 1, mode, true), dz(&bitmap, aa, nullptr)
    {
        const DadazuColor white = {255, 255, 255, 255, 255, 255, 255, 255};
        dz.clear(white, 255);
    }

    int gray(int x, int y) const
    {
        const unsigned char *row = bitmap.getDataPtr() + y * bitmap.getRowSize();
        if (bitmap.getMode() == dadazuModeMono1) {
            return (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        }
        return row[x * (bitmap.getMode() == dadazuModeMono8 ? 1 : 3)];
    }

    // One character a pixel: '#' black, '.' white, '+' anything between.
    std::string art() const
    {
        std::string s;
        for (int y = 0; y < bitmap.getHeight(); ++y) {
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                const int g = gray(x, y);
                s += g == 0 ? '#' : g == 255 ? '.' : '+';
            }
            s += '\n';
        }
        return s;
    }

    std::vector<unsigned char> bytes() const
    {
        const unsigned char *d = bitmap.getDataPtr();
        return std::vector<unsigned char>(d, d + bitmap.getRowSize() * bitmap.getHeight());
    }

    DadazuBitmap bitmap;
    Dadazu dz;
};

std::string rows(std::initializer_list<const char *> lines)
{
    std::string s;
    for (const char *l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

// ----- fills -----

TEST(DadazuFillTest, FillsPaintThePixelsTheInsideTouches)
{
    Page page(6, 4);
    DadazuPath r = dadazuRect(0.5, 0.5, 3.5, 2.5);
    EXPECT_EQ(page.dz.fill(&r, false), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);
    EXPECT_EQ(page.art(), rows({"####..", "####..", "####..", "......"}));

    // Two nested squares of the same direction: even-odd leaves the inner one empty, non-zero does not.
    for (bool eo : {false, true}) {
        Page p(8, 8);
        DadazuPath nested = polygon(
            {{{0.5, 0.5}, {7.5, 0.5}, {7.5, 7.5}, {0.5, 7.5}}, {{2.6, 2.6}, {5.4, 2.6}, {5.4, 5.4}, {2.6, 5.4}}});
        p.dz.fill(&nested, eo);
        // The inner outline touches pixels 2..5, which count as inside.
        EXPECT_EQ(
            p.art(),
            eo ? rows({"########", "########", "########", "###..###", "###..###", "########", "########", "########"})
               : rows({"########", "########", "########", "########", "########", "########", "########", "########"}))
            << (eo ? "even-odd" : "non-zero");
    }
}

// With 4 × 4 anti-aliasing the shape of a pixel is the gamma of its covered sub-samples; an edge on a pixel
// boundary still touches the sub-samples right of it.
TEST(DadazuFillTest, AntialiasedFillsDrawCoverage)
{
    Page page(5, 5, true);
    DadazuPath r = dadazuRect(1, 1, 3, 3);
    page.dz.fill(&r, false);
    EXPECT_EQ(page.gray(1, 1), 0);
    EXPECT_EQ(page.gray(2, 2), 0);
    EXPECT_EQ(page.gray(3, 1), 255 - 32); // one sub-sample column: 4 of 16
    EXPECT_EQ(page.gray(1, 3), 255 - 32);
    EXPECT_EQ(page.gray(3, 3), 255 - 4); // one sub-sample
    EXPECT_EQ(page.gray(0, 0), 255);
    EXPECT_EQ(page.gray(4, 4), 255);

    // Half opacity halves the shape.
    Page half(5, 5, true);
    const DadazuColor blackColor = {};
    DadazuSolidColor black(blackColor);
    DadazuPath r2 = dadazuRect(1, 1, 3, 3);
    half.dz.fillWithPattern(&r2, false, &black, 0.5);
    EXPECT_EQ(half.gray(1, 1), 127);
}

TEST(DadazuFillTest, FillsStayInsideTheClip)
{
    {
        Page page(8, 4);
        page.dz.clipToRect(2, 0, 5.5, 3);
        DadazuPath r = dadazuRect(0, 0, 8, 4);
        page.dz.fill(&r, false);
        EXPECT_EQ(page.dz.getClipRes(), dadazuClipPartial);
        EXPECT_EQ(page.art(), rows({"..####..", "..####..", "..####..", "........"}));
    }
    // A triangular clip path: only the pixels inside both.
    for (bool aa : {false, true}) {
        Page page(8, 8, aa);
        DadazuPath tri = polygon({{{0, 0}, {8, 0}, {0, 8}}});
        page.dz.clipToPath(tri, false);
        DadazuPath r = dadazuRect(0, 0, 8, 8);
        page.dz.fill(&r, false);
        EXPECT_EQ(page.dz.getClipRes(), dadazuClipPartial);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (x + y >= 9) {
                    EXPECT_EQ(page.gray(x, y), 255) << x << "," << y << (aa ? " aa" : "");
                } else if (x + y <= 6) {
                    EXPECT_EQ(page.gray(x, y), 0) << x << "," << y << (aa ? " aa" : "");
                }
            }
        }
    }
}

TEST(DadazuFillTest, PathsOutsideTheClipDrawNothing)
{
    struct Case
    {
        const char *what;
        DadazuPath path;
        bool outside;
    };
    Case cases[] = {
        {"left of the bitmap", dadazuRect(-30, 2, -10, 8), true},
        {"one point", line({{-5, -5}}), true},
        {"two points across the bitmap", line({{-5, 5}, {30, 5}}), false},
        {"first point outside, middle inside", line({{-5, 5}, {5, 5}, {30, 5}}), false},
        {"first and middle outside, box across", polygon({{{-5, -5}, {-4, 30}, {-5, 30}, {30, -5}}}), false},
        {"all points beyond the right edge", polygon({{{25, 0}, {30, 5}, {25, 10}}}), true},
    };
    for (Case &c : cases) {
        Page page(20, 10);
        EXPECT_EQ(page.dz.pathAllOutside(c.path), c.outside) << c.what;
    }
    Page page(20, 10);
    DadazuPath left = dadazuRect(-30, 2, -10, 8);
    EXPECT_EQ(page.dz.fill(&left, false), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
    DadazuPath empty;
    EXPECT_EQ(page.dz.fill(&empty, false), dadazuErrEmptyPath);
}

// With stroke adjustment a rectangle path gets hints that put its edges on pixel boundaries.
TEST(DadazuFillTest, StrokeAdjustedRectanglesGetHints)
{
    {
        Page page(10, 10);
        page.dz.setStrokeAdjust(true);
        DadazuPath open;
        open.moveTo(1, 1);
        open.lineTo(8, 1);
        open.lineTo(8, 6);
        open.lineTo(1, 6);
        page.dz.fill(&open, false);
        ASSERT_EQ(open.getLength(), 5);
        EXPECT_TRUE(open.getFlags()[0] & dadazuPathClosed);
        ASSERT_EQ(open.getHintsLength(), 2);
        const DadazuPathHint *h = open.getHints();
        EXPECT_EQ((std::vector<int>{h[0].ctrl0, h[0].ctrl1, h[0].firstPt, h[0].lastPt}),
                  (std::vector<int>{0, 2, 0, 4}));
        EXPECT_EQ((std::vector<int>{h[1].ctrl0, h[1].ctrl1, h[1].firstPt, h[1].lastPt}),
                  (std::vector<int>{1, 3, 0, 4}));
    }
    {
        // Without stroke adjustment, or for other shapes, the path is left as it is.
        Page page(10, 10);
        DadazuPath r = dadazuRect(1, 1, 8, 6);
        page.dz.fill(&r, false);
        EXPECT_EQ(r.getHintsLength(), 0);
        page.dz.setStrokeAdjust(true);
        DadazuPath tri = polygon({{{1, 1}, {8, 1}, {1, 6}}});
        page.dz.fill(&tri, false);
        EXPECT_EQ(tri.getHintsLength(), 0);
    }
    // A rectangle at fractional coordinates fills whole pixels, with anti-aliasing too.
    for (bool adjust : {false, true}) {
        Page page(10, 8, true);
        page.dz.setStrokeAdjust(adjust);
        DadazuPath r = dadazuRect(2.3, 2.3, 7.6, 5.8);
        page.dz.fill(&r, false);
        const std::string crisp = rows({"..........", "..........", "..######..", "..######..", "..######..",
                                        "..######..", "..........", ".........."});
        if (adjust) {
            EXPECT_EQ(page.art(), crisp);
        } else {
            EXPECT_NE(page.art(), crisp);
        }
    }
}

// Thin-line modes: a fill the clip narrows to one column is a line, snapped into that column; in shape mode
// drawn at an opacity proportional to its width.
TEST(DadazuFillTest, ThinLineModesSnapLinesIntoTheClip)
{
    struct Case
    {
        DadazuThinLineMode mode;
        int column5; // the gray of column 5 on a middle row
    };
    // The line covers x = 5.6..5.9, which rounds to column 6: outside the one-column clip unless snapped.
    const Case cases[] = {{dadazuThinLineDefault, 255}, {dadazuThinLineSolid, 0}, {dadazuThinLineShape, 255 - 76}};
    for (const Case &c : cases) {
        Page page(10, 10, true);
        page.dz.setThinLineMode(c.mode);
        page.dz.setStrokeAdjust(true);
        page.dz.setLineWidth(0.3);
        page.dz.clipToRect(5, 0, 5.999, 10);
        DadazuPath r = dadazuRect(5.6, 2, 5.9, 8);
        page.dz.fill(&r, false);
        EXPECT_EQ(page.gray(5, 4), c.column5) << "mode " << c.mode;
        for (int x : {4, 6}) {
            EXPECT_EQ(page.gray(x, 4), 255) << "mode " << c.mode;
        }
    }
}

// An even-odd fill one row high whose points span less than a fifth of a pixel is dropped in the thin-line modes.
TEST(DadazuFillTest, ThinEvenOddLinesAreDroppedInThinLineModes)
{
    for (DadazuThinLineMode mode : {dadazuThinLineDefault, dadazuThinLineSolid}) {
        Page page(10, 5);
        page.dz.setThinLineMode(mode);
        DadazuPath r = dadazuRect(1, 2.4, 8, 2.5);
        page.dz.fill(&r, true);
        if (mode == dadazuThinLineDefault) {
            EXPECT_EQ(page.art(), rows({"..........", "..........", ".########.", "..........", ".........."}));
            EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);
        } else {
            EXPECT_EQ(page.art(), rows({"..........", "..........", "..........", "..........", ".........."}));
            EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
        }
    }
}

// Rows whose covered pieces lie far apart are drawn piece by piece; the bytes must be those of one walk over
// the whole row, which is what this reference does.
TEST(DadazuFillTest, SparseAntialiasedRowsDrawTheSameBytesAsWholeRows)
{
    const int w = 300, h = 60;
    auto reference = [&](Page &page, DadazuPath &path, double alpha) {
        Dadazu &dz = page.dz;
        DadazuXPath xPath(path, dz.getMatrix(), dz.getFlatness(), true);
        xPath.aaScale();
        const DadazuClip &clip = *dz.getClip();
        DadazuXPathScanner scanner(xPath, false, 4 * clip.getYMinI(), 4 * clip.getYMaxI() + 3);
        int x0, y0, x1, y1;
        scanner.getBBoxAA(&x0, &y0, &x1, &y1);
        const bool partial = clip.testRect(x0, y0, x1, y1) != dadazuClipAllInside;
        DadazuPipe pipe;
        dz.pipeInit(&pipe, std::max(x0, 0), std::max(y0, 0), dz.getFillPattern(), nullptr,
                    static_cast<unsigned char>(std::floor(alpha * 255 + 0.5)), true, false);
        for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
            int a, b;
            scanner.renderAALine(dz.getAABuf(), &a, &b, y);
            if (partial) {
                clip.clipAALine(dz.getAABuf(), &a, &b, y);
            }
            dz.drawAALine(&pipe, a, b, y, false, 0);
        }
    };
    std::mt19937 rng(360);
    std::uniform_real_distribution<double> px(-10, w + 10), py(-5, h + 5);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // A dashed polyline wandering over the bitmap: its outline has many pieces in most rows.
        DadazuPath line;
        line.moveTo(px(rng), py(rng));
        for (int k = 0; k < 6; ++k) {
            line.lineTo(px(rng), py(rng));
        }
        Page ours(w, h, true, i % 2 ? dadazuModeXBGR8 : dadazuModeRGB8),
            ref(w, h, true, i % 2 ? dadazuModeXBGR8 : dadazuModeRGB8);
        for (Page *page : {&ours, &ref}) {
            page->dz.setLineDash({i % 5 + 1.5, 4.0 + i % 7 * 6}, 0);
            page->dz.setLineCap(static_cast<DadazuLineCap>(i % 3));
            if (i % 4 == 3) {
                DadazuPath clipPath = polygon({{{20, -5}, {w - 20.5, 10}, {w - 40.2, h + 5}, {3, h - 7}}});
                page->dz.clipToPath(clipPath, false);
            }
        }
        const double alpha = i % 3 == 2 ? 0.6 : 1;
        const auto outline = ours.dz.makeStrokePath(line, 2.5 + i % 4, true);
        DadazuPath copy;
        copy.append(outline.get());
        ours.dz.fillWithPattern(outline.get(), false, ours.dz.getFillPattern(), alpha);
        reference(ref, copy, alpha);
        EXPECT_EQ(ours.bytes(), ref.bytes());
        EXPECT_EQ(0, std::memcmp(ours.bitmap.getAlphaPtr(), ref.bitmap.getAlphaPtr(), w * h));
    }
}

// ----- strokes -----

TEST(DadazuFillTest, ZeroWidthStrokesAreOnePixelLines)
{
    Page page(7, 5);
    page.dz.setLineWidth(0);
    EXPECT_EQ(page.dz.stroke(line({{0.5, 0.5}, {5.5, 3.5}})), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllInside);
    page.dz.stroke(line({{1.5, 4.5}, {6.5, 4.5}}));
    EXPECT_EQ(page.art(), rows({"#......", ".##....", "...#...", "....##.", ".######"}));

    // Upward and leftward: the same pixels as the reverse direction takes.
    Page back(7, 5);
    back.dz.setLineWidth(0);
    back.dz.stroke(line({{5.5, 3.5}, {0.5, 0.5}}));
    back.dz.stroke(line({{6.5, 4.5}, {1.5, 4.5}}));
    EXPECT_EQ(back.art(), page.art());

    // In Mono1 a stroke up to s × width = 2 is a one-pixel line too.
    Page mono(7, 5, false, dadazuModeMono1);
    mono.dz.setLineWidth(1.5);
    mono.dz.stroke(line({{0.5, 0.5}, {5.5, 3.5}}));
    mono.dz.stroke(line({{1.5, 4.5}, {6.5, 4.5}}));
    EXPECT_EQ(mono.art(), page.art());
}

TEST(DadazuFillTest, NarrowStrokesReportWhereTheyLay)
{
    struct Case
    {
        const char *what;
        std::vector<Pt> pts;
        DadazuClipResult result;
    };
    const Case cases[] = {
        {"inside", {{1, 1}, {8, 8}}, dadazuClipAllInside},
        {"outside", {{-5, 1}, {-2, 8}}, dadazuClipAllOutside},
        {"across the edge", {{5, 5}, {15, 5}}, dadazuClipPartial},
        {"one segment in, one out", {{5, 5}, {5, 8}, {-3, 8}}, dadazuClipPartial},
    };
    for (const Case &c : cases) {
        Page page(10, 10);
        page.dz.setLineWidth(0);
        page.dz.stroke(line(c.pts));
        EXPECT_EQ(page.dz.getClipRes(), c.result) << c.what;
    }
}

// minLineWidth 1 under the matrix (0.1, 0, 0, 0.1, 0, 0): s = 0.01, so a stroke of width 1 is drawn as an outline
// of width 10 user units, one device pixel.
TEST(DadazuFillTest, StrokesAreNeverThinnerThanTheMinimumWidth)
{
    auto render = [](double width, double minWidth) {
        auto page = std::make_unique<Page>(12, 12, true);
        page->dz.setMatrix({0.1, 0, 0, 0.1, 0, 0});
        page->dz.setMinLineWidth(minWidth);
        page->dz.setLineWidth(width);
        page->dz.stroke(line({{13, 21}, {97, 63}}));
        return page->bytes();
    };
    EXPECT_EQ(render(1, 1), render(10, 0));
    EXPECT_NE(render(1, 1), render(1, 0));
    // Wider strokes keep their width.
    EXPECT_EQ(render(20, 1), render(20, 0));
}

// Stroke adjustment of a rectangle stroked at fractional coordinates: every edge a crisp line one pixel wide.
TEST(DadazuFillTest, StrokeAdjustedRectanglesHaveCrispOnePixelEdges)
{
    for (bool aa : {false, true}) {
        Page page(12, 9, aa);
        page.dz.setStrokeAdjust(true);
        page.dz.setLineWidth(0.8);
        page.dz.stroke(polygon({{{2.3, 1.8}, {9.6, 1.8}, {9.6, 6.7}, {2.3, 6.7}}}));
        // The sides cover y 1.4..2.2 and 6.3..7.1, x 1.9..2.7 and 9.2..10: each snaps to the row or column it
        // mostly covers.
        EXPECT_EQ(page.art(), rows({"............", "..########..", "..#......#..", "..#......#..", "..#......#..",
                                    "..#......#..", "..########..", "............", "............"}))
            << (aa ? "anti-aliased" : "aliased");
    }
}

TEST(DadazuFillTest, DashedStrokes)
{
    Page page(16, 3);
    page.dz.setStrokeAdjust(true);
    page.dz.setLineWidth(0.8);
    page.dz.setLineDash({3, 1}, 5);
    EXPECT_EQ(page.dz.stroke(line({{0, 1.5}, {16, 1.5}})), dadazuOk);
    EXPECT_EQ(page.art(), rows({"................", "##.###.###.###.#", "................"}));

    // A pattern that leaves nothing on, or whose total is zero, strokes nothing.
    Page none(16, 3);
    none.dz.setLineDash({0, 0}, 0);
    EXPECT_EQ(none.dz.stroke(line({{0, 1.5}, {16, 1.5}})), dadazuErrEmptyPath);
    EXPECT_EQ(none.dz.getClipRes(), dadazuClipAllOutside);
    DadazuPath empty;
    EXPECT_EQ(none.dz.stroke(empty), dadazuErrEmptyPath);

    // A dash period of a billionth of a unit strokes the line undashed, at once.
    Page fine(16, 3);
    fine.dz.setLineWidth(0.8);
    fine.dz.setLineDash({1e-9}, 0);
    const auto start = std::chrono::steady_clock::now();
    fine.dz.stroke(line({{0, 1.5}, {16, 1.5}, {16, 1e6}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(fine.art(), rows({"................", "################", "...............#"}));
}

TEST(DadazuFillTest, StrokeWideOutlinesTheUnchangedPath)
{
    DadazuPath curve;
    curve.moveTo(2, 2);
    curve.curveTo(2, 14, 14, 14, 14, 2);
    Page wide(16, 16, true), stroked(16, 16, true);
    wide.dz.setLineDash({1, 1}, 0);
    wide.dz.strokeWide(curve, 2);
    stroked.dz.setLineWidth(2);
    stroked.dz.stroke(curve);
    EXPECT_EQ(wide.bytes(), stroked.bytes());
    EXPECT_EQ(wide.dz.getClipRes(), dadazuClipAllInside);
}

// Hostile geometry draws what it can and returns: no crash, no unbounded work.
TEST(DadazuFillTest, HostileGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        std::vector<Pt> pts;
        double width;
    };
    const Case cases[] = {
        {"NaN point", {{1, 1}, {nan, 5}, {8, 8}}, 1},
        {"infinite point", {{1, 1}, {inf, 5}, {8, 8}}, 1},
        {"huge coordinates", {{-1e300, 3}, {1e300, 5}, {4, 1e300}}, 1},
        {"far off the page", {{-1e12, -1e12}, {1e12, 1e12}}, 3},
        {"NaN width", {{1, 1}, {8, 8}}, nan},
        {"huge width", {{1, 1}, {8, 8}}, 1e300},
        {"negative width", {{1, 1}, {8, 8}}, -2},
    };
    for (bool aa : {false, true}) {
        for (const Case &c : cases) {
            for (int variant = 0; variant < 4; ++variant) {
                Page page(10, 10, aa);
                page.dz.setLineWidth(variant == 0 ? 0 : c.width);
                page.dz.setLineCap(static_cast<DadazuLineCap>(variant % 3));
                page.dz.setLineJoin(static_cast<DadazuLineJoin>(variant % 3));
                page.dz.setStrokeAdjust(variant == 2);
                if (variant == 3) {
                    page.dz.setLineDash({2, 1}, 0.5);
                    // A clip rectangle far larger than the bitmap.
                    page.dz.clipResetToRect(-1e9, -1e9, 1e9, 1e9);
                }
                DadazuPath p = line(c.pts);
                const auto start = std::chrono::steady_clock::now();
                page.dz.stroke(p);
                page.dz.fill(&p, variant % 2);
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
            }
        }
    }
    // A matrix that is not finite puts nothing on the page; the 12,000 round dots asked for here would each
    // have been split into 4096 lines.
    Page page(10, 10, true);
    page.dz.setMatrix({0.125, 0, 0, 0.125, 16, nan});
    page.dz.setLineCap(dadazuLineCapRound);
    page.dz.setLineWidth(600);
    page.dz.setLineDash({0, 0.125}, 0);
    DadazuPath p = line({{0, 0}, {1500, 0}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(page.dz.stroke(p), dadazuOk);
    EXPECT_EQ(page.dz.getClipRes(), dadazuClipAllOutside);
    EXPECT_TRUE(page.dz.pathAllOutside(p));
    EXPECT_EQ(page.dz.makeDashedPath(p)->getLength(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
