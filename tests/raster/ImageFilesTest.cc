// Bitmaps written as image files, read back with PIL (tests/support/decode_image.py) as the independent reader.
#include "raster/DadazuBitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/JpegWriter.h"
#include "raster/NetPBMWriter.h"
#include "raster/PNGWriter.h"
#include "raster/TiffWriter.h"
#include "tests/support/DecodedImage.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::decodeAllWithPil;
using testsupport::DecodedImage;
using testsupport::decodeWithPil;
using testsupport::ErrorCapture;
using testsupport::readFile;
using Bytes = std::vector<unsigned char>;

using OutFile = testsupport::TempOutputFile;

// 30 x 30 pixels in four 15 x 15 quadrants of one colour each (top left, top right, bottom left, bottom right),
// with row padding: the sizes are no multiple of the pad, Mono1 rows end in pad bits, and the JPEG blocks of a
// quadrant centre are nearly flat.
constexpr int side = 30;
// First column or row of the right and lower quadrants. Each quadrant covers 0 to 14 or 15 to 29
// on an axis, so the colour edge falls inside a byte of a Mono1 row and inside an 8 x 8 JPEG block
// rather than on its border.
constexpr int half = 15;

// One colour mode with its four quadrant colours, indexed by quadrant(), in each form a reader may
// return them. The rgb and cmyk columns are written out by hand instead of being computed, so that
// the expected values do not depend on the conversions under test.
struct ModeCase
{
    DadazuColorMode mode;
    // The length of each entry is the size of a pixel in memory, and quadrantBitmap() steps
    // through a row by it: 3 for RGB8, 4 for XBGR8, 8 for DeviceN8. Mono1 is the exception, as its
    // single byte stands for one bit.
    std::array<Bytes, 4> stored; // in memory order; Mono1: {255} white, {0} black
    std::array<Bytes, 4> rgb;
    std::array<Bytes, 4> cmyk; // what a CMYK JPEG holds
};

// The three RGB orders share their rgb and cmyk columns and differ only in stored, so a writer
// that mixes up the byte order shows as swapped red and blue. Gray reaches CMYK through black
// alone: 85 becomes {0, 0, 0, 170}, as 255 - 85 = 170. The tests below pick the RGB8 entry as
// modeCases[2], so the order of the entries matters.
const ModeCase modeCases[] = {
    {dadazuModeMono1,
     {{{255}, {0}, {0}, {255}}},
     {{{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}}},
     {{{0, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 0}}}},
    {dadazuModeMono8,
     {{{0}, {85}, {170}, {255}}},
     {{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
     {{{0, 0, 0, 255}, {0, 0, 0, 170}, {0, 0, 0, 85}, {0, 0, 0, 0}}}},
    {dadazuModeRGB8,
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}},
     {{{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 255, 0}}}},
    {dadazuModeBGR8,
     {{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}}},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}},
     {{{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 255, 0}}}},
    {dadazuModeXBGR8,
     {{{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 255, 255}}},
     {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}},
     {{{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 255, 0}}}},
    // RGB from the corner table (tests/data/raster/cmyk_to_rgb.py).
    {dadazuModeCMYK8,
     {{{0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}}},
     {{{236, 0, 139}, {0, 172, 239}, {255, 241, 0}, {35, 31, 32}}},
     {{{0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}}}},
    // Without separations the spot bytes take no part.
    {dadazuModeDeviceN8,
     {{{0, 255, 0, 0, 9, 9, 9, 9}, {255, 0, 0, 0, 9, 9, 9, 9}, {0, 0, 255, 0, 9, 9, 9, 9}, {0, 0, 0, 255, 9, 9, 9, 9}}},
     {{{236, 0, 139}, {0, 172, 239}, {255, 241, 0}, {35, 31, 32}}},
     {{{0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}}}},
};

// Index into the arrays of ModeCase and Expectation, with y counted down from the top of the
// picture. For example (20, 5) gives 0 + 1 = 1, top right, and (20, 20) gives 2 + 1 = 3, bottom
// right.
int quadrant(int x, int y)
{
    return (y >= half ? 2 : 0) + (x >= half ? 1 : 0);
}

// Draws the same upright picture in either row direction. Rows are padded to a multiple of 4
// bytes: 90 bytes of RGB8 take 92, and 30 bits of Mono1 take 4 bytes with 2 bits over. The four-
// and eight-byte modes come out even and have no pad.
std::unique_ptr<DadazuBitmap> quadrantBitmap(const ModeCase &c, bool topDown)
{
    auto bm = std::make_unique<DadazuBitmap>(side, side, 4, c.mode, false, topDown);
    for (int y = 0; y < side; ++y) {
        // The data pointer is the top row in both directions; a bottom-up bitmap has a negative
        // row size, so the step goes backwards in memory. The product must therefore stay signed,
        // and the memset below needs the absolute value for its length.
        unsigned char *row = bm->getDataPtr() + static_cast<ptrdiff_t>(y) * bm->getRowSize();
        // Pad bytes and bits set, so that a writer that leaks them shows.
        std::memset(row, 0xff, static_cast<size_t>(std::abs(bm->getRowSize())));
        for (int x = 0; x < side; ++x) {
            const Bytes &v = c.stored[quadrant(x, y)];
            // The row is already all ones, which is white in Mono1, so only black pixels need
            // work. The leftmost pixel is the highest bit: x = 9 clears 0x80 >> 1 = 0x40 in byte
            // 1. The pad bits are not visited and stay set.
            if (c.mode == dadazuModeMono1) {
                if (!v[0]) {
                    row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
                }
            } else {
                std::memcpy(row + x * v.size(), v.data(), v.size());
            }
        }
    }
    return bm;
}

// How a format reads back for a mode: the canonical PIL mode and each quadrant's value, or "" when the format
// refuses the mode.
struct Expectation
{
    // An empty string means that the write has to fail, in which case no file goes on to the
    // decoder and values is unused.
    std::string canon;
    std::array<Bytes, 4> values;
    // True for the JPEG kinds, which are compared within a tolerance at quadrant centres; the
    // other formats must match at every pixel.
    bool lossy;
};

// The formats under test. PNM has its own entry because writeAs() reaches it through
// writePNMFile() and not through an image file format value.
enum class FileKind
{
    PNM,
    PNG,
    JPEG,
    TIFF,
    JPEGCMYK,
};

// Works out what the decoder should return for a mode in a format. The matrix test calls it twice
// for each file, once before the write to learn whether the format must refuse, and once after
// decoding to get the values.
Expectation expectationFor(FileKind kind, const ModeCase &c)
{
    const bool cmykMode = c.mode == dadazuModeCMYK8 || c.mode == dadazuModeDeviceN8;
    const bool grayMode = c.mode == dadazuModeMono1 || c.mode == dadazuModeMono8;
    std::array<Bytes, 4> gray;
    std::array<Bytes, 4> processCMYK;
    for (int q = 0; q < 4; ++q) {
        // The gray modes have equal red, green and blue, so the first component is the gray level.
        // For the colour modes this value is computed too but not used.
        gray[q] = {c.rgb[q][0]};
        // Takes the four process inks and drops the spot bytes of DeviceN8: {0, 255, 0, 0, 9, 9,
        // 9, 9} becomes {0, 255, 0, 0}. For the other modes the range is empty, since their
        // entries may hold fewer than four bytes and a fixed length would read past the end.
        processCMYK[q] = Bytes(c.stored[q].begin(), c.stored[q].begin() + (cmykMode ? 4 : 0));
    }
    switch (kind) {
    case FileKind::PNM:
        if (cmykMode) {
            return {"", {}, false};
        }
        return grayMode ? Expectation{"L", gray, false} : Expectation{"RGB", c.rgb, false};
    case FileKind::PNG:
        // PNG takes every mode as RGB, gray and Mono1 included, so black and white come back as
        // triples and the CMYK modes as their converted colours.
        return {"RGB", c.rgb, false};
    case FileKind::JPEG:
        return {"RGB", c.rgb, true};
    case FileKind::TIFF:
        if (cmykMode) {
            // TIFF keeps the inks as they are stored, without a trip through RGB, so the
            // comparison can be exact.
            return {"CMYK", processCMYK, false};
        }
        return grayMode ? Expectation{"L", gray, false} : Expectation{"RGB", c.rgb, false};
    case FileKind::JPEGCMYK:
        return {"CMYK", c.cmyk, true};
    }
    return {};
}

DadazuResult writeAs(FileKind kind, DadazuBitmap &bm, const char *path)
{
    DadazuBitmap::WriteImgParams params;
    // High quality keeps the JPEG error at the quadrant centres within the tolerance of 10 that
    // the matrix test allows. The other formats get the same parameters.
    params.jpegQuality = 95;
    switch (kind) {
    case FileKind::PNM:
        return bm.writePNMFile(path);
    case FileKind::PNG:
        return bm.writeImgFile(dadazuImageFileFormatPng, path, 72, 72, &params);
    case FileKind::JPEG:
        return bm.writeImgFile(dadazuImageFileFormatJpeg, path, 72, 72, &params);
    case FileKind::TIFF:
        return bm.writeImgFile(dadazuImageFileFormatTiff, path, 72, 72, &params);
    case FileKind::JPEGCMYK:
        return bm.writeImgFile(dadazuImageFileFormatJpegCMYK, path, 72, 72, &params);
    }
    // Reached only for a value outside the enumeration, as each enumerator returns from the
    // switch.
    return dadazuErrGeneric;
}

void expectNear(const Bytes &got, const Bytes &want, int tolerance, const std::string &where)
{
    // A fatal assertion in a helper leaves only the helper, which is enough here: it keeps the
    // loop from indexing past the shorter vector when the decoder returns another number of
    // components.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i) {
        // The bytes are promoted to int before the subtraction, so a value below the expected one
        // gives a negative difference and not a wrapped one.
        EXPECT_LE(std::abs(got[i] - want[i]), tolerance) << where << " component " << i;
    }
}

// The whole matrix: every mode, both row directions, every format. Formats that refuse a mode say so.
TEST(ImageFilesTest, EveryModeInEveryFormatReadsBackUpright)
{
    const FileKind kinds[] = {FileKind::PNM, FileKind::PNG, FileKind::JPEG, FileKind::TIFF, FileKind::JPEGCMYK};
    const char *names[] = {"pnm", "png", "jpg", "tif", "cmyk.jpg"};
    // What the checks after the decoding need to know about a successful write. The file object is
    // owned here so that it lives until the decoder has run, and c points into the static
    // modeCases.
    struct Written
    {
        const ModeCase *c;
        FileKind kind;
        bool topDown;
        std::unique_ptr<OutFile> file;
        std::string label;
    };
    std::vector<Written> written;
    for (const ModeCase &c : modeCases) {
        for (bool topDown : {true, false}) {
            // Seven modes, two directions and five formats make 70 writes. PNM refuses the two
            // CMYK modes in both directions, so 66 files reach the decoder.
            for (int k = 0; k < 5; ++k) {
                auto bm = quadrantBitmap(c, topDown);
                auto file = std::make_unique<OutFile>(std::string("image.") + names[k]);
                const std::string label =
                    std::string(names[k]) + " mode " + std::to_string(c.mode) + (topDown ? " top-down" : " bottom-up");
                const Expectation want = expectationFor(kinds[k], c);
                // Created anew for each write, so the messages checked below belong to this write
                // alone. Text on stderr is captured separately, because the TIFF writer reports
                // there and not through the error callback.
                ErrorCapture errors;
                testing::internal::CaptureStderr();
                const DadazuResult result = writeAs(kinds[k], *bm, file->path());
                const std::string err = testing::internal::GetCapturedStderr();
                if (want.canon.empty()) {
                    EXPECT_EQ(result, dadazuErrGeneric) << label;
                    // A refusal must report exactly one error. The continue also lets the file
                    // object go, since there is nothing to decode.
                    EXPECT_EQ(errors.formatted(), std::vector<std::string>{"7 -1 unsupported DadazuBitmap mode"})
                        << label;
                    continue;
                }
                EXPECT_EQ(result, dadazuOk) << label;
                EXPECT_TRUE(errors.messages().empty()) << label;
                // This mode draws a message from the TIFF writer on stderr, yet the write returns
                // dadazuOk and the pixels are still compared exactly below. The mode is therefore
                // left out of the empty-stderr rule instead of being treated as refused.
                if (kinds[k] == FileKind::TIFF && c.mode == dadazuModeXBGR8) {
                    EXPECT_EQ(err, "TiffWriter: Mode 4 not supported\n");
                } else {
                    EXPECT_EQ(err, "") << label;
                }
                written.push_back({&c, kinds[k], topDown, std::move(file), label});
            }
        }
    }
    // The paths go in the order of written, and the loop below relies on images[i] belonging to
    // written[i]. Decoding all files in one call replaces 66 separate ones.
    std::vector<std::string> paths;
    for (const Written &w : written) {
        paths.emplace_back(w.file->path());
    }
    const std::vector<DecodedImage> images = decodeAllWithPil(paths);
    for (size_t i = 0; i < written.size(); ++i) {
        const Written &w = written[i];
        const DecodedImage &im = images[i];
        const Expectation want = expectationFor(w.kind, *w.c);
        ASSERT_TRUE(im.ok) << w.label << ": " << im.error;
        EXPECT_EQ(im.canon, want.canon) << w.label;
        ASSERT_EQ(im.width, side) << w.label;
        ASSERT_EQ(im.height, side) << w.label;
        if (want.lossy) {
            // The middle of 0 to 14 and of 15 to 29. The 8 x 8 blocks around them, 0 to 7 and 16
            // to 23, lie wholly inside one quadrant, so the colour edge at 15 does not disturb
            // them.
            const int probes[] = {7, 22};
            for (int y : probes) {
                for (int x : probes) {
                    expectNear(im.at(x, y), want.values[quadrant(x, y)], 10,
                               w.label + " at " + std::to_string(x) + "," + std::to_string(y));
                }
            }
            continue;
        }
        // Counts the differing pixels and asserts once, so a flipped or shifted image gives one
        // failure with its count and not up to 900 messages.
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                wrong += im.at(x, y) != want.values[quadrant(x, y)];
            }
        }
        EXPECT_EQ(wrong, 0) << w.label;
    }
}

// Fills a bitmap with repeatable noise from a fixed seed, for tests that need data which compress
// badly. The row pad is 1, and the whole block is filled from the data pointer on, which requires
// a positive row size: a negative one would turn into a huge size_t in the loop bound.
std::unique_ptr<DadazuBitmap> noiseBitmap(DadazuColorMode mode, int width, int height, bool withAlpha = false)
{
    auto bm = std::make_unique<DadazuBitmap>(width, height, 1, mode, withAlpha);
    unsigned state = 12345;
    unsigned char *p = bm->getDataPtr();
    for (size_t i = 0; i < static_cast<size_t>(bm->getRowSize()) * height; ++i) {
        // The unsigned product wraps by definition. Bits 16 to 23 are used because the low bits of
        // such a generator repeat after short periods.
        state = state * 1103515245 + 12345;
        p[i] = static_cast<unsigned char>(state >> 16);
    }
    if (withAlpha) {
        // One alpha byte per pixel, without row padding, all at the same partly opaque value.
        std::memset(bm->getAlphaPtr(), 200, static_cast<size_t>(width) * height);
    }
    return bm;
}

// CMYK JPEG data are stored inverted; writing one must not invert the bitmap's own rows, or a second save (or
// the display) would show a negative.
TEST(ImageFilesTest, CMYKJpegLeavesTheBitmapAlone)
{
    auto bm = noiseBitmap(dadazuModeCMYK8, 40, 20);
    // 40 pixels of 4 bytes in 20 rows, 3200 bytes; with a row pad of 1 they lie together and can
    // be copied as one range.
    const Bytes before(bm->getDataPtr(), bm->getDataPtr() + 40 * 4 * 20);
    OutFile first("first.jpg"), second("second.jpg");
    ASSERT_EQ(bm->writeImgFile(dadazuImageFileFormatJpegCMYK, first.path(), 72, 72), dadazuOk);
    EXPECT_EQ(Bytes(bm->getDataPtr(), bm->getDataPtr() + before.size()), before);
    ASSERT_EQ(bm->writeImgFile(dadazuImageFileFormatJpegCMYK, second.path(), 72, 72), dadazuOk);
    // Equal files show that the second write started from the same rows as the first,
    // independently of the direct comparison above.
    EXPECT_EQ(readFile(first.path()), readFile(second.path()));
}

// libjpeg's own fatal-error handler would end the process here.
TEST(ImageFilesTest, JpegLibraryErrorsReturnAnError)
{
    // 70000 pixels in a single row exceed the library's limit of 65500 while needing only 210000
    // bytes of memory, so the failure comes from libjpeg and not from the allocation.
    DadazuBitmap wide(70000, 1, 1, dadazuModeRGB8, false);
    std::memset(wide.getDataPtr(), 128, 70000 * 3);
    OutFile out("wide.jpg");
    ErrorCapture errors;
    EXPECT_EQ(wide.writeImgFile(dadazuImageFileFormatJpeg, out.path(), 72, 72), dadazuErrGeneric);
    EXPECT_EQ(errors.count("Maximum supported image dimension is 65500 pixels"), 1);
    // The next image is written as usual.
    auto small = noiseBitmap(dadazuModeRGB8, 8, 8);
    // The same path is opened again after the failure, so this also checks that the failed write
    // left nothing behind that stops a later one.
    EXPECT_EQ(small->writeImgFile(dadazuImageFileFormatJpeg, out.path(), 72, 72), dadazuOk);
    EXPECT_TRUE(decodeWithPil(out.path()).ok);
}

// The TIFF goes through the caller's stream, which stays open for the caller to close (once), and may start
// after other data.
TEST(ImageFilesTest, TiffWritesThroughTheCallersStream)
{
    auto bm = quadrantBitmap(modeCases[2], true);
    OutFile out("prefixed.bin");
    FILE *f = std::fopen(out.path(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("PREFIX", f);
    // This overload takes an open stream, which stays the caller's property; the overload with a
    // path is not involved here.
    ASSERT_EQ(bm->writeImgFile(dadazuImageFileFormatTiff, f, 72, 72), dadazuOk);
    // F_GETFD fails with -1 on a closed descriptor, so this tells whether the writer closed the
    // file beneath the FILE object.
    EXPECT_NE(fcntl(fileno(f), F_GETFD), -1);
    std::fputs("SUFFIX", f);
    ASSERT_EQ(std::fclose(f), 0);
    const std::string bytes = readFile(out.path());
    ASSERT_EQ(bytes.substr(0, 6), "PREFIX");
    // The suffix can only be the last 6 bytes if the stream was left positioned at the end of the
    // TIFF data, even though a TIFF writer may seek back to fill in offsets.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "SUFFIX");
    OutFile tiff("inner.tif");
    FILE *t = std::fopen(tiff.path(), "wb");
    // Cuts off 6 bytes at either end, 12 in all. A TIFF finds its parts by absolute offsets, so
    // the extract decodes only if those offsets were counted from where the image began and not
    // from the start of the stream.
    std::fwrite(bytes.data() + 6, 1, bytes.size() - 12, t);
    std::fclose(t);
    const DecodedImage im = decodeWithPil(tiff.path());
    ASSERT_TRUE(im.ok) << im.error;
    // Pixel (20, 20) lies in the bottom right quadrant, which is yellow in the RGB8 case.
    EXPECT_EQ(im.at(20, 20), (Bytes{255, 255, 0}));
}

// A full disk: every writer reports the failure instead of success.
TEST(ImageFilesTest, FullDiskIsAnError)
{
    FILE *probe = std::fopen("/dev/full", "wb");
    if (!probe) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::fclose(probe);
    // The large images overflow the stdio buffer (300 x 300 RGB pixels are 270000 bytes), so a
    // write fails midway. The 2 x 2 image fits into the buffer, so its failure appears only when
    // the buffer is flushed; a writer that checks only its write calls would report success.
    auto rgb = noiseBitmap(dadazuModeRGB8, 300, 300, true);
    auto cmyk = noiseBitmap(dadazuModeCMYK8, 300, 300);
    auto mono = noiseBitmap(dadazuModeMono1, 3000, 300);
    auto tiny = noiseBitmap(dadazuModeRGB8, 2, 2);
    const struct
    {
        const char *label;
        std::function<DadazuResult()> write;
    } cases[] = {
        {"png", [&] { return rgb->writeImgFile(dadazuImageFileFormatPng, "/dev/full", 72, 72); }},
        {"jpeg", [&] { return rgb->writeImgFile(dadazuImageFileFormatJpeg, "/dev/full", 72, 72); }},
        {"jpeg cmyk", [&] { return cmyk->writeImgFile(dadazuImageFileFormatJpegCMYK, "/dev/full", 72, 72); }},
        {"tiff", [&] { return rgb->writeImgFile(dadazuImageFileFormatTiff, "/dev/full", 72, 72); }},
        {"tiff small", [&] { return tiny->writeImgFile(dadazuImageFileFormatTiff, "/dev/full", 72, 72); }},
        {"png small", [&] { return tiny->writeImgFile(dadazuImageFileFormatPng, "/dev/full", 72, 72); }},
        {"pnm", [&] { return rgb->writePNMFile("/dev/full"); }},
        {"pnm small", [&] { return tiny->writePNMFile("/dev/full"); }},
        {"pbm", [&] { return mono->writePNMFile("/dev/full"); }},
        {"alpha pgm", [&] { return rgb->writeAlphaPGMFile("/dev/full"); }},
        {"netpbm writer",
         [&] {
             FILE *f = std::fopen("/dev/full", "wb");
             NetPBMWriter writer(NetPBMWriter::RGB);
             // The result is taken before fclose(), so the writer itself has to flush and notice
             // the error; the later failure of fclose() is not what is tested.
             const DadazuResult r = tiny->writeImgFile(&writer, f, 72, 72, dadazuModeRGB8);
             std::fclose(f);
             return r;
         }},
        {"netpbm writer mono",
         [&] {
             FILE *f = std::fopen("/dev/full", "wb");
             NetPBMWriter writer(NetPBMWriter::MONOCHROME);
             const DadazuResult r = mono->writeImgFile(&writer, f, 72, 72, dadazuModeMono1);
             std::fclose(f);
             return r;
         }},
    };
    for (const auto &c : cases) {
        ErrorCapture errors;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.write(), dadazuErrGeneric) << c.label;
        const std::string err = testing::internal::GetCapturedStderr();
        // A failure must also be reported somewhere. The TIFF writer may do so on stderr only, so
        // either channel counts.
        EXPECT_TRUE(!errors.messages().empty() || err.find("TiffWriter: Error writing tiff") != std::string::npos)
            << c.label;
    }
}

TEST(ImageFilesTest, PnmBytes)
{
    // Mono1: every byte inverted, the pad bits of the last byte included.
    DadazuBitmap mono(10, 2, 4, dadazuModeMono1, false, false);
    // Ten pixels need two bytes, and the last two bytes of each row are padding that must not
    // reach the file. PBM uses 1 for black, the reverse of Mono1, hence 0xf0 0x3f becomes 0x0f
    // 0xc0 and 0x0f 0xc1 becomes 0xf0 0x3e. The bitmap is bottom-up, so the file also shows that
    // the top row comes first.
    const unsigned char rows[2][4] = {{0xf0, 0x3f, 0x11, 0x22}, {0x0f, 0xc1, 0x33, 0x44}};
    for (int y = 0; y < 2; ++y) {
        std::memcpy(mono.getDataPtr() + y * mono.getRowSize(), rows[y], 4);
    }
    OutFile pbm("out.pbm");
    ASSERT_EQ(mono.writePNMFile(pbm.path()), dadazuOk);
    EXPECT_EQ(readFile(pbm.path()), std::string("P4\n10 2\n\x0f\xc0\xf0\x3e", 12));

    DadazuBitmap gray(3, 1, 4, dadazuModeMono8, false);
    // Three pixels in a row of four bytes: the d is padding and must be missing from the file.
    std::memcpy(gray.getDataPtr(), "abcd", 4);
    OutFile pgm("out.pgm");
    ASSERT_EQ(gray.writePNMFile(pgm.path()), dadazuOk);
    EXPECT_EQ(readFile(pgm.path()), "P5\n3 1\n255\nabc");

    DadazuBitmap xbgr(2, 1, 1, dadazuModeXBGR8, false);
    // The filler byte of each pixel is dropped and the colours are reversed, so BGRX becomes RGB.
    std::memcpy(xbgr.getDataPtr(), "BGRXbgrx", 8);
    OutFile ppm("out.ppm");
    ASSERT_EQ(xbgr.writePNMFile(ppm.path()), dadazuOk);
    EXPECT_EQ(readFile(ppm.path()), "P6\n2 1\n255\nRGBrgb");
}

TEST(ImageFilesTest, AlphaPgm)
{
    DadazuBitmap without(3, 2, 1, dadazuModeRGB8, false);
    OutFile none("none.pgm");
    EXPECT_EQ(without.writeAlphaPGMFile(none.path()), dadazuErrModeMismatch);
    // The request is refused before the file is created, so opening it for reading fails.
    EXPECT_EQ(std::fopen(none.path(), "rb"), nullptr);

    DadazuBitmap with(3, 2, 1, dadazuModeRGB8, true, false);
    // The colour rows of this bitmap are bottom-up, but the alpha plane is still stored from the
    // top row down, so its bytes appear in the file in memory order.
    std::memcpy(with.getAlphaPtr(), "uvwxyz", 6);
    OutFile pgm("alpha.pgm");
    ASSERT_EQ(with.writeAlphaPGMFile(pgm.path()), dadazuOk);
    EXPECT_EQ(readFile(pgm.path()), "P5\n3 2\n255\nuvwxyz");
}

TEST(ImageFilesTest, RefusedRequests)
{
    auto bm = noiseBitmap(dadazuModeRGB8, 4, 4);
    OutFile out("out.img");
    // Each case must give its own result code and exactly one message, so that an unopenable file
    // can be told from an unsupported request.
    const struct
    {
        const char *label;
        std::function<DadazuResult()> write;
        DadazuResult result;
        std::string message;
    } cases[] = {
        {"unknown format", [&] { return bm->writeImgFile(static_cast<DadazuImageFileFormat>(7), out.path(), 72, 72); },
         dadazuErrGeneric, "7 -1 Support for this image type not compiled in"},
        {"unopenable file",
         [&] { return bm->writeImgFile(dadazuImageFileFormatPng, "/nonexistent/dir/out.png", 72, 72); },
         dadazuErrOpenFile, "4 -1 Couldn't open file '/nonexistent/dir/out.png': No such file or directory."},
        {"unopenable pnm", [&] { return bm->writePNMFile("/nonexistent/dir/out.ppm"); }, dadazuErrOpenFile,
         "4 -1 Couldn't open file '/nonexistent/dir/out.ppm': No such file or directory."},
        {"gray rows of an RGB bitmap",
         [&] {
             // The bitmap and the writer are both gray; what clashes is the last argument of the
             // write, which asks for BGR8 rows.
             DadazuBitmap gray(4, 4, 1, dadazuModeMono8, false);
             std::memset(gray.getDataPtr(), 7, 16);
             FILE *f = std::fopen(out.path(), "wb");
             PNGWriter writer(PNGWriter::GRAY);
             const DadazuResult r = gray.writeImgFile(&writer, f, 72, 72, dadazuModeBGR8);
             std::fclose(f);
             return r;
         },
         dadazuErrGeneric, "7 -1 DadazuBitmap: unsupported image writer format"},
        {"CMYK rows for an RGB writer",
         [&] {
             FILE *f = std::fopen(out.path(), "wb");
             // The RGB bitmap is asked to deliver CMYK rows to a writer made with its default
             // format, and the refusal names the writer as the cause.
             PNGWriter writer;
             const DadazuResult r = bm->writeImgFile(&writer, f, 72, 72, dadazuModeCMYK8);
             std::fclose(f);
             return r;
         },
         dadazuErrGeneric, "7 -1 DadazuBitmap: the image writer does not take CMYK rows"},
    };
    for (const auto &c : cases) {
        ErrorCapture errors;
        EXPECT_EQ(c.write(), c.result) << c.label;
        EXPECT_EQ(errors.formatted(), std::vector<std::string>{c.message}) << c.label;
    }
}

TEST(ImageFilesTest, WriteParamsReachTheWriters)
{
    auto bm = noiseBitmap(dadazuModeRGB8, 64, 64);
    // Flat colours, which deflate can squeeze.
    auto flat = quadrantBitmap(modeCases[2], true);
    // Writes one image, checks the result and returns the file size, which is how the tests below
    // see whether a parameter had an effect. PNG uses the flat picture because noise would hardly
    // shrink at any level; JPEG uses the noise, whose size depends clearly on the quality.
    auto sizeWith = [&](DadazuImageFileFormat format, const DadazuBitmap::WriteImgParams &params, OutFile &out) {
        DadazuBitmap &source = format == dadazuImageFileFormatPng ? *flat : *bm;
        EXPECT_EQ(source.writeImgFile(format, out.path(), 72, 72, &params), dadazuOk);
        return readFile(out.path()).size();
    };
    DadazuBitmap::WriteImgParams low, high, optimized, progressive, store, best;
    low.jpegQuality = 10;
    high.jpegQuality = 95;
    optimized.jpegQuality = 95;
    optimized.jpegOptimize = true;
    progressive.jpegProgressive = true;
    store.pngCompressionLevel = 0;
    best.pngCompressionLevel = 9;
    OutFile a("a.jpg"), b("b.jpg"), c("c.jpg"), d("d.jpg"), e("e.png"), f("f.png");
    // The two writes may run in either order, as they go to different files. Both must come before
    // the next check, which reads the size of b.
    EXPECT_LT(sizeWith(dadazuImageFileFormatJpeg, low, a), sizeWith(dadazuImageFileFormatJpeg, high, b));
    // Both files have quality 95, so the smaller size comes from the optimized coding tables
    // alone.
    EXPECT_LT(sizeWith(dadazuImageFileFormatJpeg, optimized, c), readFile(b.path()).size());
    sizeWith(dadazuImageFileFormatJpeg, progressive, d);
    EXPECT_GT(sizeWith(dadazuImageFileFormatPng, store, e), sizeWith(dadazuImageFileFormatPng, best, f));
    const auto images = decodeAllWithPil({b.path(), d.path()});
    // A property that the decoder did not report reads as an empty string, so this is the check
    // that a baseline file is not marked progressive.
    EXPECT_EQ(images[0].get("progressive"), "");
    EXPECT_EQ(images[1].get("progressive"), "1");
}

} // namespace
