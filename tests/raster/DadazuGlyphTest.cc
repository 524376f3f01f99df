#include "raster/Dadazu.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuFTFont.h"
#include "raster/DadazuFont.h"
#include "raster/DadazuFontEngine.h"
#include "raster/DadazuFontFile.h"
#include "raster/DadazuPath.h"
#include "raster/DadazuPattern.h"
#include "tests/raster/FakeFont.h"
#include "tests/raster/FreeTypeReference.h"

namespace {

using fakefont::FakeFontFile;

// Black glyphs on a white Mono8 page without alpha: a pixel of coverage s becomes 255 − s, and a fill opacity
// of a scales the coverage to div255(s × a).
struct Page
{
    DadazuBitmap bitmap;
    Dadazu dadazu;

    Page(int w, int h, bool vectorAntialias = true)
        : bitmap(w, h, 1, dadazuModeMono8, false), dadazu(&bitmap, vectorAntialias, nullptr)
    {
        const DadazuColor white = {255};
        dadazu.clear(white, 255);
        const DadazuColor black = {0};
        dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(black));
    }
    int at(int x, int y) const { return bitmap.getDataPtr()[y * bitmap.getRowSize() + x]; }
    // The ink, 0..255, of every pixel: row by row.
    std::vector<int> ink() const
    {
        std::vector<int> v;
        for (int y = 0; y < bitmap.getHeight(); ++y) {
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                v.push_back(255 - at(x, y));
            }
        }
        return v;
    }
};

// A glyph of the given coverage rows (anti-aliased) or bit rows (monochrome, strings of '#' and '.').
struct TestGlyph
{
    std::vector<unsigned char> data;
    DadazuGlyphBitmap glyph;

    TestGlyph(int x, int y, int w, int h, std::vector<unsigned char> coverage) : data(std::move(coverage))
    {
        glyph = DadazuGlyphBitmap{x, y, w, h, true, data.data(), false};
    }
    TestGlyph(int x, int y, const std::vector<std::string> &bits)
    {
        const int w = static_cast<int>(bits[0].size()), rowBytes = (w + 7) / 8;
        data.assign(static_cast<size_t>(rowBytes) * bits.size(), 0);
        for (size_t r = 0; r < bits.size(); ++r) {
            for (int c = 0; c < w; ++c) {
                if (bits[r][static_cast<size_t>(c)] == '#') {
                    data[r * rowBytes + c / 8] |= static_cast<unsigned char>(0x80 >> (c % 8));
                }
            }
        }
        glyph = DadazuGlyphBitmap{x, y, w, static_cast<int>(bits.size()), false, data.data(), false};
    }
};

TEST(DadazuGlyphTest, CharactersArePlacedToAQuarterPixelAcross)
{
    struct Case
    {
        DadazuMatrix matrix;
        double x, y;
        int x0, y0, xFrac, yFrac;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 10.3, 5, 10, 5, 1, 0},
        {{1, 0, 0, 1, 0, 0}, 10.9, 5.6, 10, 5, 3, 2},
        {{1, 0, 0, 1, 0, 0}, 10.0, -0.25, 10, -1, 0, 3},
        {{2, 0, 0, -2, 0, 100}, 3.1, 10, 6, 80, 0, 0},
        {{1, 0, 0, 1, 0.5, 0}, -2.2, 0, -2, 0, 1, 0},
        {{1, 0, 0, 1, 0, 0}, NAN, 5, 0, 0, 0, 0},         // NaN spreads to both coordinates
        {{1, 0, 0, 1, 0, 0}, 1e300, 5, INT_MAX, 5, 3, 0}, // beyond the int range
    };
    int code = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        Page page(40, 40);
        auto file = std::make_shared<FakeFontFile>(1);
        std::unique_ptr<DadazuFont> font = file->makeFont({10, 0, 0, 10}, {10, 0, 0, 10});
        page.dadazu.setMatrix(c.matrix);
        EXPECT_EQ(page.dadazu.fillChar(c.x, c.y, ++code, font.get()), dadazuOk);
        ASSERT_EQ(file->glyphs.renders.size(), 1U);
        const auto &r = file->glyphs.renders[0];
        EXPECT_EQ((std::array<int, 5>{r.c, r.x0, r.y0, r.xFrac, r.yFrac}),
                  (std::array<int, 5>{code, c.x0, c.y0, c.xFrac, c.yFrac}));
    }
}

TEST(DadazuGlyphTest, AntiAliasedCoverageAndOpacity)
{
    const TestGlyph g(1, 2, 3, 2, {0, 128, 255, 64, 0, 200});
    struct Case
    {
        double alpha;
        std::vector<int> ink; // of the 5 × 4 page, glyph origin at (2, 2): top-left pixel (1, 0)
    } cases[] = {
        {1, {0, 0,  128, 255, 0, //
             0, 64, 0,   200, 0, //
             0, 0,  0,   0,   0, //
             0, 0,  0,   0,   0}},
        // Opacity 0.5 is an input opacity of 128.
        {0.5, {0, 0,  64, 128, 0, //
               0, 32, 0,  100, 0, //
               0, 0,  0,  0,   0, //
               0, 0,  0,  0,   0}},
    };
    for (const Case &c : cases) {
        Page page(5, 4);
        page.dadazu.setFillAlpha(c.alpha);
        page.dadazu.fillGlyph(2, 2, &g.glyph);
        EXPECT_EQ(page.ink(), c.ink) << "opacity " << c.alpha;
        EXPECT_EQ(page.dadazu.getClipRes(), dadazuClipAllInside);
    }
}

TEST(DadazuGlyphTest, MonochromeGlyphsLeavingTheBitmap)
{
    const TestGlyph g(0, 0,
                      {"#.#..##.####", //
                       ".#.##..#.#.#"});
    struct Case
    {
        int x0, y0;
        std::vector<std::string> page; // 10 × 3
    } cases[] = {
        // The left 3 columns fall off: the other 9 land at 0..8 shifted by 3, the last column included.
        {-3, 0, {"..##.####.", "##..#.#.#.", ".........."}}, {-8, 1, {"..........", "####......", ".#.#......"}},
        {5, -1, {"......#.##", "..........", ".........."}}, {0, 2, {"..........", "..........", "#.#..##.##"}},
        {20, 0, {"..........", "..........", ".........."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "glyph at " << c.x0 << "," << c.y0);
        Page page(10, 3);
        page.dadazu.fillGlyph2(c.x0, c.y0, &g.glyph, true);
        std::vector<std::string> drawn(3, std::string(10, '.'));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                ASSERT_TRUE(page.at(x, y) == 0 || page.at(x, y) == 255);
                drawn[static_cast<size_t>(y)][static_cast<size_t>(x)] = page.at(x, y) == 0 ? '#' : '.';
            }
        }
        EXPECT_EQ(drawn, c.page);
    }
}

// Only the pixels the clip admits are painted: its rectangle, and its paths, for both kinds of glyph.
TEST(DadazuGlyphTest, ClippedGlyphsPaintOnlyInsideTheClip)
{
    std::vector<unsigned char> full(12 * 10, 255);
    const TestGlyph aaGlyph(0, 0, 12, 10, full);
    const TestGlyph monoGlyph(0, 0, std::vector<std::string>(10, std::string(12, '#')));
    for (const TestGlyph *g : {&aaGlyph, &monoGlyph}) {
        for (bool withPath : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (g->glyph.aa ? "anti-aliased" : "monochrome")
                                              << (withPath ? ", clip path" : ", clip rectangle"));
            Page page(20, 14, false);
            page.dadazu.clipToRect(5, 0, 19.999, 13.999); // the glyph crosses the left edge
            if (withPath) {
                DadazuPath triangle;
                triangle.moveTo(0, 0);
                triangle.lineTo(20, 0);
                triangle.lineTo(0, 14);
                triangle.close();
                page.dadazu.clipToPath(triangle, false);
            }
            page.dadazu.fillGlyph(2, 3, &g->glyph);
            EXPECT_EQ(page.dadazu.getClipRes(), dadazuClipPartial);
            const DadazuClip &clip = *page.dadazu.getClip();
            int painted = 0;
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 20; ++x) {
                    const bool inGlyph = x >= 2 && x < 14 && y >= 3 && y < 13;
                    EXPECT_EQ(page.at(x, y) == 0, inGlyph && clip.test(x, y)) << x << "," << y;
                    painted += page.at(x, y) == 0;
                }
            }
            EXPECT_GT(painted, 20);
        }
    }
}

TEST(DadazuGlyphTest, GlyphsOutsideTheClipOrUnavailable)
{
    Page page(20, 20);
    auto file = std::make_shared<FakeFontFile>(1);
    std::unique_ptr<DadazuFont> font = file->makeFont({10, 0, 0, 10}, {10, 0, 0, 10});
    const std::vector<int> blank = page.ink();
    EXPECT_EQ(page.dadazu.fillChar(5, 5, -1, font.get()), dadazuErrNoGlyph);
    EXPECT_EQ(page.dadazu.fillChar(100, 5, 'a', font.get()), dadazuOk);
    EXPECT_EQ(page.dadazu.getClipRes(), dadazuClipAllOutside);
    const TestGlyph g(0, 0, 2, 2, {255, 255, 255, 255});
    page.dadazu.fillGlyph(-1e12, 5, &g.glyph);
    EXPECT_EQ(page.dadazu.getClipRes(), dadazuClipAllOutside);
    EXPECT_EQ(page.ink(), blank);
    page.dadazu.fillChar(5, 8, 'a', font.get());
    EXPECT_EQ(page.dadazu.getClipRes(), dadazuClipAllInside);
    EXPECT_NE(page.ink(), blank);
}

// Text through the whole chain: FreeType glyphs from the cache, placed at quarter pixels and painted through the
// pipeline, ink exactly the coverage FreeType renders at each glyph's offset.
TEST(DadazuGlyphTest, TextInksTheCoverageFreeTypeRenders)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    DadazuFontEngine engine(true, false, false, true);
    class NoID : public DadazuFontFileID
    {
    public:
        bool matches(const DadazuFontFileID &) const override { return false; }
    };
    std::shared_ptr<DadazuFontFile> file =
        engine.loadCIDFont(std::make_unique<NoID>(), DadazuFontSrc::fromFile(path), 0);
    ASSERT_TRUE(file);
    const auto reference = ftref::faceOfFile(path);
    const int w = 160, h = 50;
    Page page(w, h);
    const DadazuMatrix ctm = {1, 0, 0, -1, 0, h};
    page.dadazu.setMatrix(ctm);
    DadazuFont *font = engine.getFont(file, {16, 0, 0, 16}, ctm);
    std::vector<int> expected(static_cast<size_t>(w) * h, 0);
    // The word twice, at the same horizontal positions: the second time from the cache.
    for (double baseline : {14.0, 36.0}) {
        double x = 4.1;
        for (char ch : std::string("Glyphs")) {
            const FT_UInt gid = FT_Get_Char_Index(reference->get(), static_cast<FT_ULong>(ch));
            ASSERT_EQ(page.dadazu.fillChar(x, baseline, static_cast<int>(gid), font), dadazuOk);
            const double xt = x, yt = h - baseline;
            const int x0 = static_cast<int>(std::floor(xt)), y0 = static_cast<int>(std::floor(yt));
            const int xFrac = static_cast<int>(std::floor((xt - x0) * 4));
            const ftref::Glyph g = ftref::render(*reference, gid, 16, FT_Matrix{65536, 0, 0, 65536}, 16 * xFrac,
                                                 FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, true);
            for (int r = 0; g.ok && r < g.h; ++r) {
                for (int c = 0; c < g.w; ++c) {
                    expected[static_cast<size_t>((y0 - g.top + r) * w + x0 + g.left + c)] =
                        g.rows[static_cast<size_t>(r * g.w + c)];
                }
            }
            // Spaced so that no two glyph bitmaps overlap.
            x += font->getGlyphAdvance(static_cast<int>(gid)) * 16 + 4;
        }
    }
    EXPECT_EQ(page.ink(), expected);
    EXPECT_EQ(font->getCacheMisses(), 6);
    EXPECT_EQ(font->getCacheHits(), 6);
}

} // namespace

namespace {

std::vector<std::array<int, 3>> stretchesOf(const DadazuGlyphRuns &runs, int row)
{
    std::vector<std::array<int, 3>> v;
    for (const std::uint32_t *word = runs.rowBegin(row); word != runs.rowEnd(row); ++word) {
        const DadazuGlyphRun r = DadazuGlyphRuns::stretch(*word);
        v.push_back({r.start, r.length, r.opaque ? 1 : 0});
    }
    return v;
}

std::vector<std::array<int, 2>> spansOf(const DadazuGlyphRuns &runs, int row)
{
    std::vector<std::array<int, 2>> v;
    for (const std::uint32_t *word = runs.rowSpansBegin(row); word != runs.rowSpansEnd(row); ++word) {
        const DadazuGlyphRun r = DadazuGlyphRuns::stretch(*word);
        v.push_back({r.start, r.length});
    }
    return v;
}

} // namespace

// Stretches end exactly where the coverage changes kind, also inside the words the scan tests at once and at a
// row's last column.
TEST(DadazuGlyphTest, GlyphRowsSplitIntoOpaqueAndPartialStretches)
{
    struct Case
    {
        std::vector<unsigned char> row;
        std::vector<std::array<int, 3>> stretches; // start, length, opaque
        std::vector<std::array<int, 2>> spans;     // the touching stretches merged: start, length
    } cases[] = {
        {std::vector<unsigned char>(20, 0), {}, {}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 255, 255, 255, 255, 255, 255, 255, 255, 255, 9},
         {{9, 1, 0}, {10, 9, 1}, {19, 1, 0}},
         {{9, 11}}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 255, 0, 254, 254, 1, 255, 255, 255},
         {{0, 11, 0}, {12, 1, 1}, {14, 3, 0}, {17, 3, 1}},
         {{0, 11}, {12, 1}, {14, 6}}},
    };
    for (const Case &c : cases) {
        // The row twice, the second row's stretches after the first's: each row's spans come from its own.
        std::vector<unsigned char> data = c.row;
        data.insert(data.end(), c.row.begin(), c.row.end());
        const DadazuGlyphBitmap glyph{0, 0, static_cast<int>(c.row.size()), 2, true, data.data(), false};
        DadazuGlyphRuns runs;
        ASSERT_TRUE(runs.build(glyph));
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(stretchesOf(runs, row), c.stretches);
            EXPECT_EQ(spansOf(runs, row), c.spans);
        }
    }
    const TestGlyph mono(0, 0,
                         {"##.#####.........######", //
                          "......................#"});
    DadazuGlyphRuns runs;
    ASSERT_TRUE(runs.build(mono.glyph));
    EXPECT_EQ(stretchesOf(runs, 0), (std::vector<std::array<int, 3>>{{0, 2, 1}, {3, 5, 1}, {17, 6, 1}}));
    EXPECT_EQ(stretchesOf(runs, 1), (std::vector<std::array<int, 3>>{{22, 1, 1}}));
}

namespace {

// A glyph's coverage scattered over empty, full and partial values.
std::vector<unsigned char> scatteredCoverage(int w, int h)
{
    std::vector<unsigned char> coverage(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < coverage.size(); ++i) {
        const size_t k = (i * 37 + i / 5) % 11;
        coverage[i] = k < 4 ? 0 : k < 8 ? 255 : static_cast<unsigned char>(20 * k + i % 7);
    }
    return coverage;
}

// The colour and alpha planes of a 48 × 12 page of the mode, its rows top-down or bottom-up, cleared to a paper of
// no opacity and then drawn on by draw(dadazu, glyph), the glyph of w × h pixels holding `coverage`, with its
// stretch table or without.
template <typename Draw>
std::vector<unsigned char> paintedPlanes(DadazuColorMode mode, bool topDown, const std::vector<unsigned char> &coverage,
                                         int w, int h, bool withRuns, Draw &&draw)
{
    std::vector<unsigned char> data = coverage;
    DadazuGlyphBitmap glyph{0, 0, w, h, true, data.data(), false};
    DadazuGlyphRuns runs;
    if (withRuns) {
        EXPECT_TRUE(runs.build(glyph));
        glyph.runs = &runs;
    }
    DadazuBitmap bitmap(48, 12, 1, mode, true, topDown);
    Dadazu dadazu(&bitmap, true, nullptr);
    const DadazuColor paper = {10, 20, 30, 40, 50, 60, 70, 80};
    dadazu.clear(paper, 0);
    draw(dadazu, glyph);
    std::vector<unsigned char> planes;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const unsigned char *row = bitmap.getDataPtr() + static_cast<std::ptrdiff_t>(y) * bitmap.getRowSize();
        planes.insert(planes.end(), row, row + std::abs(bitmap.getRowSize()));
    }
    planes.insert(planes.end(), bitmap.getAlphaPtr(), bitmap.getAlphaPtr() + 48 * 12);
    return planes;
}

// The glyph painted by its stretches gives the planes of its coverage painted pixel by pixel.
template <typename Draw>
void expectStretchesPaintTheCoverage(DadazuColorMode mode, bool topDown, const std::vector<unsigned char> &coverage,
                                     int w, int h, Draw &&draw)
{
    EXPECT_EQ(paintedPlanes(mode, topDown, coverage, w, h, true, draw),
              paintedPlanes(mode, topDown, coverage, w, h, false, draw));
}

const DadazuColor drawnColor = {200, 100, 50, 25, 12, 6, 3, 1};
const DadazuColor inkColor = {30, 60, 90, 120, 150, 180, 210, 240};

} // namespace

// Painting a glyph by its stretches gives the bytes of painting its coverage pixel by pixel, in every mode
// with an alpha plane, over pixels already drawn and transparent ones, at full and partial opacity, cut by the
// bitmap's edges and by a clip rectangle; an opacity that rounds to nothing, and the inks of an overprint mask
// or added to those below, go through the same paths. The coverage is scattered, or one span a row of every
// length a span's words are cut at.
TEST(DadazuGlyphTest, StretchesPaintTheBytesOfTheCoverage)
{
    const int w = 23, h = 9;
    std::vector<unsigned char> scattered = scatteredCoverage(w, h);
    std::vector<unsigned char> spans(static_cast<size_t>(w) * h, 0);
    const int lengths[h] = {23, 1, 2, 3, 4, 7, 8, 9, 16};
    for (int r = 0; r < h; ++r) {
        const int start = r % 3;
        for (int c = start; c < std::min(w, start + lengths[r]); ++c) {
            spans[static_cast<size_t>(r) * w + c] = c % 5 == 0 ? 128 : 255;
        }
    }
    for (const std::vector<unsigned char> *pattern : {&scattered, &spans})
        for (DadazuColorMode mode :
             {dadazuModeMono8, dadazuModeRGB8, dadazuModeBGR8, dadazuModeXBGR8, dadazuModeCMYK8, dadazuModeDeviceN8}) {
            struct Ink
            {
                double opacity;
                unsigned int overprintMask;
                bool additive;
            };
            std::vector<Ink> inks = {{1.0, 0xffffffff, false}, {0.5, 0xffffffff, false}, {0.001, 0xffffffff, false}};
            if (mode == dadazuModeCMYK8 || mode == dadazuModeDeviceN8) {
                inks.push_back({1.0, 0x5, false});
                inks.push_back({0.5, 0xffffffff, true});
            }
            for (const Ink &ink : inks) {
                for (int x0 : {-4, 6, 14, 30}) {
                    SCOPED_TRACE(::testing::Message()
                                 << (pattern == &spans ? "spans, " : "scattered, ") << "mode " << mode << ", opacity "
                                 << ink.opacity << ", overprint mask " << ink.overprintMask
                                 << (ink.additive ? " additive" : "") << ", at " << x0);
                    expectStretchesPaintTheCoverage(
                        mode, true, *pattern, w, h, [&](Dadazu &dadazu, const DadazuGlyphBitmap &glyph) {
                            // Half the page drawn before: the glyph lands partly on opaque and partly on transparent
                            // pixels.
                            dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(drawnColor));
                            std::vector<unsigned char> blockData(144, 160);
                            const DadazuGlyphBitmap block{0, 0, 12, 12, true, blockData.data(), false};
                            dadazu.fillGlyph2(0, 0, &block, true);
                            dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(inkColor));
                            dadazu.setFillAlpha(ink.opacity);
                            dadazu.setOverprintMask(ink.overprintMask, ink.additive);
                            dadazu.fillGlyph2(x0, 2, &glyph, true);
                            dadazu.clipToRect(2, 1, 15.5, 7.5);
                            dadazu.fillGlyph2(x0 + 3, 4, &glyph, false);
                        });
                }
            }
        }
}

// A glyph over a page still transparent under its whole box is painted at once; cut by the bitmap's edges or a
// clip rectangle, on a bitmap stored top-down or bottom-up, it gives the bytes of the coverage painted pixel by
// pixel, and a single drawn pixel under its box, in one of its empty columns or under its ink, leaves it to the
// painting row by row with the same bytes.
TEST(DadazuGlyphTest, GlyphsOverATransparentPagePaintTheBytesOfTheCoverage)
{
    const int w = 23, h = 9;
    const std::vector<unsigned char> coverage = scatteredCoverage(w, h);
    // Glyph row 4: one column without coverage and one with, for the drawn pixel.
    int emptyColumn = -1, inkedColumn = -1;
    for (int c = 2; c < w; ++c) {
        (coverage[static_cast<size_t>(4 * w + c)] == 0 ? emptyColumn : inkedColumn) = c;
    }
    ASSERT_GE(emptyColumn, 0);
    ASSERT_GE(inkedColumn, 0);
    struct Clip
    {
        bool on;
        double x0, y0, x1, y1;
    };
    const Clip clips[] = {{false, 0, 0, 0, 0}, {true, 9.5, 3, 27, 9.5}};
    for (DadazuColorMode mode : {dadazuModeMono8, dadazuModeRGB8, dadazuModeXBGR8, dadazuModeCMYK8})
        for (const Clip &clip : clips)
            for (int under : {-1, emptyColumn, inkedColumn})
                for (const std::array<int, 2> origin : {std::array<int, 2>{-4, -3}, {8, 2}, {30, 6}})
                    for (bool topDown : {true, false}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "mode " << mode << (clip.on ? ", clipped" : "") << ", drawn pixel under column "
                                     << under << ", at " << origin[0] << "," << origin[1]
                                     << (topDown ? "" : ", bottom-up"));
                        expectStretchesPaintTheCoverage(
                            mode, topDown, coverage, w, h, [&](Dadazu &dadazu, const DadazuGlyphBitmap &glyph) {
                                if (under >= 0) {
                                    dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(drawnColor));
                                    unsigned char dot = 90;
                                    const DadazuGlyphBitmap pixel{0, 0, 1, 1, true, &dot, false};
                                    dadazu.fillGlyph2(origin[0] + under, origin[1] + 4, &pixel, true);
                                }
                                dadazu.setFillPattern(std::make_unique<DadazuSolidColor>(inkColor));
                                if (clip.on) {
                                    dadazu.clipToRect(clip.x0, clip.y0, clip.x1, clip.y1);
                                }
                                dadazu.fillGlyph2(origin[0], origin[1], &glyph, !clip.on);
                            });
                    }
}
