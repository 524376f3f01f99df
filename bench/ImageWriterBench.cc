// Encoding a rendered page: an A4 page at 150 dpi written as PNG and JPEG through the bitmap's writers, beside
// libpng and libjpeg driven directly with the same settings over the same rows. The gap between the two is the
// writers' own cost (row conversion and hand-over). Figures are input pixel bytes (3 a pixel) per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "raster/DadazuBitmap.h"

namespace {

constexpr int pageWidth = 1240;  // 8.27 in at 150 dpi
// At 150 dpi, 11.69 in is 1753.5 rows, rounded up to 1754.
constexpr int pageHeight = 1754; // 11.69 in

// A page as the rasteriser leaves it: white paper, lines of dark word-like blocks, and a colour picture.
std::unique_ptr<DadazuBitmap> makePage(DadazuColorMode mode)
{
    // Paints in a plain RGB buffer first and converts to the requested mode at the end. With the
    // same seed each time, all modes show the same picture and differ only in layout.
    auto page = std::make_unique<DadazuBitmap>(pageWidth, pageHeight, 4, mode, false);
    unsigned state = 1;
    auto rnd = [&state](int n) {
        state = state * 1103515245 + 12345;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    std::vector<unsigned char> rgb(static_cast<size_t>(pageWidth) * pageHeight * 3, 255);
    auto set = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char *p = &rgb[(static_cast<size_t>(y) * pageWidth + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int line = 120; line < 1000; line += 24) {
        // Blocks start before x = 1080 and are at most 69 wide, so they end by column 1148 of
        // 1240.
        for (int x = 110; x < pageWidth - 160;) {
            const int w = 10 + rnd(60);
            for (int y = line; y < line + 14; ++y) {
                for (int i = x; i < x + w; ++i) {
                    const auto v = static_cast<unsigned char>(20 + rnd(40));
                    set(i, y, v, v, v);
                }
            }
            x += w + 6;
        }
    }
    for (int y = 1080; y < 1640; ++y) {
        // Red rises from 22 to 232 across the picture, while green is the row offset cut to a
        // byte, so it falls back to 0 at y = 1336. The noise in blue keeps rows from repeating
        // exactly.
        for (int x = 110; x < pageWidth - 110; ++x) {
            set(x, y, static_cast<unsigned char>(x * 255 / pageWidth), static_cast<unsigned char>(y - 1080),
                static_cast<unsigned char>(128 + rnd(32)));
        }
    }
    for (int y = 0; y < pageHeight; ++y) {
        // Steps by the bitmap's own row size, because rows may be padded beyond their pixel bytes;
        // the source buffer has no such padding.
        unsigned char *row = page->getDataPtr() + static_cast<ptrdiff_t>(y) * page->getRowSize();
        const unsigned char *src = &rgb[static_cast<size_t>(y) * pageWidth * 3];
        for (int x = 0; x < pageWidth; ++x, src += 3) {
            if (mode == dadazuModeRGB8) {
                std::memcpy(row + 3 * x, src, 3);
            } else if (mode == dadazuModeXBGR8) {
                // Stored in memory as blue, green, red and a filler of 255.
                unsigned char *p = row + 4 * x;
                p[0] = src[2];
                p[1] = src[1];
                p[2] = src[0];
                p[3] = 255;
            } else { // CMYK8: complements, black from the common part
                unsigned char *p = row + 4 * x;
                // Black is what the largest channel lacks to 255, so none of the subtractions
                // below goes negative. For (200, 100, 50), k is 55 and the inks are 0, 100 and
                // 150.
                const unsigned char k = static_cast<unsigned char>(255 - std::max({src[0], src[1], src[2]}));
                p[0] = static_cast<unsigned char>(255 - src[0] - k);
                p[1] = static_cast<unsigned char>(255 - src[1] - k);
                p[2] = static_cast<unsigned char>(255 - src[2] - k);
                p[3] = k;
            }
        }
    }
    return page;
}

// The first call builds all three pages, whatever mode is asked for. The benchmarks call it before
// their loops, so this work is not timed.
const DadazuBitmap &page(DadazuColorMode mode)
{
    static auto rgb = makePage(dadazuModeRGB8);
    static auto xbgr = makePage(dadazuModeXBGR8);
    static auto cmyk = makePage(dadazuModeCMYK8);
    return mode == dadazuModeRGB8 ? *rgb : mode == dadazuModeXBGR8 ? *xbgr : *cmyk;
}

void writeThroughBitmap(benchmark::State &state, DadazuColorMode mode, DadazuImageFileFormat format)
{
    // The cast drops a const that page() added; the bitmaps themselves were not created const.
    auto &bitmap = const_cast<DadazuBitmap &>(page(mode));
    // Output is discarded, so no disk speed enters the figure. One handle serves all passes, each
    // encoding a complete file into it.
    FILE *sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        if (bitmap.writeImgFile(format, sink, 150, 150) != dadazuOk) {
            // After SkipWithError the loop has to be left by hand, hence the break.
            state.SkipWithError("write failed");
            break;
        }
    }
    std::fclose(sink);
    // Three bytes a pixel are counted even for the four-byte mode, 6,524,880 a page, so the
    // figures of all modes compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t{pageWidth} * pageHeight * 3);
}

void BM_PNG_Bitmap_RGB8(benchmark::State &state)
{
    writeThroughBitmap(state, dadazuModeRGB8, dadazuImageFileFormatPng);
}
BENCHMARK(BM_PNG_Bitmap_RGB8)->Unit(benchmark::kMillisecond);

// Same picture and sink as the RGB8 run, so the difference between them comes from the four-byte,
// blue-first layout.
void BM_PNG_Bitmap_XBGR8(benchmark::State &state)
{
    writeThroughBitmap(state, dadazuModeXBGR8, dadazuImageFileFormatPng);
}
BENCHMARK(BM_PNG_Bitmap_XBGR8)->Unit(benchmark::kMillisecond);

// The same rows through libpng directly: level 9, default filters, the same header.
void BM_PNG_Reference_libpng(benchmark::State &state)
{
    const DadazuBitmap &bitmap = page(dadazuModeRGB8);
    // Row pointers are collected once, outside the timing. libpng takes them as non-const but only
    // reads the rows when writing.
    std::vector<png_bytep> rows(pageHeight);
    for (int y = 0; y < pageHeight; ++y) {
        rows[y] = const_cast<png_bytep>(bitmap.getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap.getRowSize());
    }
    FILE *sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // With null handlers libpng reports a fatal error by jumping back here. png and info are
        // not changed after this point, so they are still valid for the clean-up.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            png_destroy_write_struct(&png, &info);
            break;
        }
        png_init_io(png, sink);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, pageWidth, pageHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // 150 dpi in pixels per metre: 150 / 0.0254 = 5905.5, cut to 5905.
        png_set_pHYs(png, info, 5905, 5905, PNG_RESOLUTION_METER);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    }
    std::fclose(sink);
    state.SetBytesProcessed(state.iterations() * int64_t{pageWidth} * pageHeight * 3);
}
BENCHMARK(BM_PNG_Reference_libpng)->Unit(benchmark::kMillisecond);

void BM_JPEG_Bitmap_RGB8(benchmark::State &state)
{
    writeThroughBitmap(state, dadazuModeRGB8, dadazuImageFileFormatJpeg);
}
BENCHMARK(BM_JPEG_Bitmap_RGB8)->Unit(benchmark::kMillisecond);

void BM_JPEG_Bitmap_XBGR8(benchmark::State &state)
{
    writeThroughBitmap(state, dadazuModeXBGR8, dadazuImageFileFormatJpeg);
}
BENCHMARK(BM_JPEG_Bitmap_XBGR8)->Unit(benchmark::kMillisecond);

// The same rows through libjpeg directly, with the library's default quality.
void BM_JPEG_Reference_libjpeg(benchmark::State &state)
{
    const DadazuBitmap &bitmap = page(dadazuModeRGB8);
    FILE *sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, sink);
        cinfo.image_width = pageWidth;
        cinfo.image_height = pageHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        // Unit 1 means dots per inch. The density must be set after jpeg_set_defaults, which
        // resets it, and before compression starts, when the header is written.
        cinfo.density_unit = 1;
        cinfo.X_density = 150;
        cinfo.Y_density = 150;
        jpeg_start_compress(&cinfo, TRUE);
        for (int y = 0; y < pageHeight; ++y) {
            JSAMPROW row = const_cast<JSAMPROW>(bitmap.getDataPtr() + static_cast<ptrdiff_t>(y) * bitmap.getRowSize());
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Flushes the remaining data to the sink but leaves the file open for the next pass.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
    }
    std::fclose(sink);
    state.SetBytesProcessed(state.iterations() * int64_t{pageWidth} * pageHeight * 3);
}
BENCHMARK(BM_JPEG_Reference_libjpeg)->Unit(benchmark::kMillisecond);

// The CMYK-to-RGB row conversion behind PNG, PNM and display of CMYK pages.
void BM_CMYKToRGBLine(benchmark::State &state)
{
    const DadazuBitmap &bitmap = page(dadazuModeCMYK8);
    // One RGB row, overwritten for each line of the page.
    std::vector<unsigned char> line(static_cast<size_t>(pageWidth) * 3);
    for (auto _ : state) {
        for (int y = 0; y < pageHeight; ++y) {
            bitmap.getRGBLine(y, line.data());
        }
        benchmark::DoNotOptimize(line.data());
    }
    // Counts the CMYK input at four bytes a pixel, 8,699,840 a page, unlike the three used by the
    // other benchmarks here.
    state.SetBytesProcessed(state.iterations() * int64_t{pageWidth} * pageHeight * 4);
}
BENCHMARK(BM_CMYKToRGBLine)->Unit(benchmark::kMillisecond);

} // namespace
