// The image writers on their own and their failures, read back with PIL or from the file bytes.
#include "raster/ImgWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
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

// Writes `rows` (all of one length) through a fresh writer into `path`, as pointers or row by row.
bool writeImage(ImgWriter &writer, const char *path, int width, std::vector<Bytes> rows, bool asPointers,
                double dpi = 72)
{
    // The stream belongs to this function and not to the writer, so it is closed here on each path
    // after a successful open.
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        return false;
    }
    bool ok = writer.init(f, width, static_cast<int>(rows.size()), dpi, dpi);
    std::vector<unsigned char *> pointers;
    for (Bytes &r : rows) {
        pointers.push_back(r.data());
    }
    // Both ways of feeding must give the same file. writePointers() gets the whole array at once,
    // while writeRow() gets the address of a single row pointer for each call. Neither runs if
    // init() failed.
    if (ok && asPointers) {
        ok = writer.writePointers(pointers.data(), static_cast<int>(pointers.size()));
    }
    for (size_t i = 0; ok && !asPointers && i < pointers.size(); ++i) {
        ok = writer.writeRow(&pointers[i]);
    }
    // close() is skipped after an earlier failure, so a true result means that init, all rows and
    // close succeeded.
    ok = ok && writer.close();
    // fclose() stands on the left so that it runs even when ok is already false. Its own result
    // counts as well, because buffered data may fail to reach the file only at this point.
    return std::fclose(f) == 0 && ok;
}

// 16-bit samples in the machine's byte order.
Bytes samples16(std::initializer_list<uint16_t> values)
{
    // Copies the values as they lie in memory, so 0x1234 is stored as 0x34 0x12 on a little-endian
    // machine. The writers have to do any swapping that their format needs.
    Bytes out(values.size() * 2);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// One writer format with a small image for it. rows holds the bytes as the writer takes them and
// pixels what the decoder returns; the two differ for packed bits, for 16-bit samples and for
// premultiplied alpha.
struct FormatCase
{
    std::string label;
    // A factory and not a writer, because each image is written through a fresh object and every
    // case is written twice.
    std::function<std::unique_ptr<ImgWriter>()> make;
    int width;
    std::vector<Bytes> rows;
    std::string pilMode;
    std::vector<Bytes> pixels; // PIL's canonical pixels, row by row; empty for lossy formats
};

std::vector<FormatCase> formatCases()
{
    const std::vector<Bytes> rgbRows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 10, 20, 30}};
    const std::vector<Bytes> grayRows = {{0, 100}, {200, 255}};
    // 10 pixels a row: white, black, white, black..., the last byte's pad bits clear.
    const std::vector<Bytes> monoRows = {{0xaa, 0x80}, {0x55, 0x40}};
    const std::vector<Bytes> monoPixels = {{255, 0, 255, 0, 255, 0, 255, 0, 255, 0},
                                           {0, 255, 0, 255, 0, 255, 0, 255, 0, 255}};
    // Two pixels of three samples. They decode to 8 bits by their high bytes, so 0x1234 gives 0x12
    // and 0x0100 gives 0x01; swapped bytes would give 0x34 and 0x00 instead.
    const std::vector<Bytes> rgb48Rows = {samples16({0x1234, 0x5678, 0x9abc, 0xff00, 0x0100, 0x8000})};
    const std::vector<Bytes> cmykRows = {{0, 255, 0, 0, 10, 20, 30, 40}, {255, 255, 255, 255, 0, 0, 0, 0}};
    using P = PNGWriter;
    using T = TiffWriter;
    using J = JpegWriter;
    using N = NetPBMWriter;
    // The premultiplied TIFF case expects each colour times 255 divided by alpha, with the
    // fraction dropped: for {1, 2, 3, 4} that is 63.75, 127.5 and 191.25, hence 63, 127 and 191.
    // For alpha 8 the value 5 gives 159.375, hence 159. The alpha itself is unchanged.
    return {
        {"png rgb", [] { return std::make_unique<P>(P::RGB); }, 2, rgbRows, "RGB", rgbRows},
        {"png rgba",
         [] { return std::make_unique<P>(P::RGBA); },
         1,
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         "RGBA",
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"png gray", [] { return std::make_unique<P>(P::GRAY); }, 2, grayRows, "L", grayRows},
        {"png mono", [] { return std::make_unique<P>(P::MONOCHROME); }, 10, monoRows, "1", monoPixels},
        {"png rgb48",
         [] { return std::make_unique<P>(P::RGB48); },
         2,
         rgb48Rows,
         "RGB",
         {{0x12, 0x56, 0x9a, 0xff, 0x01, 0x80}}},
        {"tiff rgb", [] { return std::make_unique<T>(T::RGB); }, 2, rgbRows, "RGB", rgbRows},
        // PIL reads associated alpha back unpremultiplied.
        {"tiff rgba",
         [] { return std::make_unique<T>(T::RGBA_PREMULTIPLIED); },
         1,
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         "RGBA",
         {{63, 127, 191, 4}, {159, 191, 223, 8}}},
        {"tiff gray", [] { return std::make_unique<T>(T::GRAY); }, 2, grayRows, "L", grayRows},
        {"tiff mono", [] { return std::make_unique<T>(T::MONOCHROME); }, 10, monoRows, "1", monoPixels},
        {"tiff cmyk", [] { return std::make_unique<T>(T::CMYK); }, 2, cmykRows, "CMYK", cmykRows},
        {"tiff rgb48",
         [] { return std::make_unique<T>(T::RGB48); },
         2,
         rgb48Rows,
         "RGB",
         {{0x12, 0x56, 0x9a, 0xff, 0x01, 0x80}}},
        {"ppm", [] { return std::make_unique<N>(N::RGB); }, 2, rgbRows, "RGB", rgbRows},
        {"pbm", [] { return std::make_unique<N>(N::MONOCHROME); }, 10, monoRows, "1", monoPixels},
        {"jpeg rgb", [] { return std::make_unique<J>(J::RGB); }, 2, rgbRows, "RGB", {}},
        {"jpeg gray", [] { return std::make_unique<J>(J::GRAY); }, 2, grayRows, "L", {}},
        {"jpeg cmyk", [] { return std::make_unique<J>(J::CMYK); }, 2, cmykRows, "CMYK", {}},
    };
}

// Each writer format, fed as row pointers and row by row, gives the PIL mode and pixels it promises, and
// leaves the caller's rows as they were.
TEST(ImageWritersTest, EveryWriterFormatReadsBack)
{
    // Must stay alive and keep its size until the end of the test, since which stores pointers to
    // its elements.
    std::vector<FormatCase> cases = formatCases();
    std::vector<std::unique_ptr<OutFile>> files;
    std::vector<std::string> paths, labels;
    std::vector<const FormatCase *> which;
    for (const FormatCase &c : cases) {
        for (bool asPointers : {true, false}) {
            // Kept in a vector so that the file objects last until the decoder has read them all.
            // files, paths, labels and which grow together, one entry per image, and share their
            // index.
            files.push_back(std::make_unique<OutFile>());
            std::vector<Bytes> rows = c.rows;
            auto writer = c.make();
            ErrorCapture errors;
            const std::string label = c.label + (asPointers ? " (pointers)" : " (rows)");
            std::vector<Bytes> kept = rows;
            ASSERT_TRUE(writeImage(*writer, files.back()->path(), c.width, rows, asPointers)) << label;
            EXPECT_TRUE(errors.messages().empty()) << label;
            EXPECT_EQ(rows, kept) << label;
            paths.emplace_back(files.back()->path());
            labels.push_back(label);
            which.push_back(&c);
        }
    }
    const std::vector<DecodedImage> images = decodeAllWithPil(paths);
    for (size_t i = 0; i < images.size(); ++i) {
        const FormatCase &c = *which[i];
        const DecodedImage &im = images[i];
        ASSERT_TRUE(im.ok) << labels[i] << ": " << im.error;
        // Compares the mode that PIL itself reports, so a one-bit image must really come back as
        // one-bit and not as gray with the same look.
        EXPECT_EQ(im.mode, c.pilMode) << labels[i];
        EXPECT_EQ(im.width, c.width) << labels[i];
        EXPECT_EQ(im.height, static_cast<int>(c.rows.size())) << labels[i];
        // The JPEG cases leave pixels empty, so for them only the mode and the size are checked.
        if (!c.pixels.empty()) {
            Bytes all;
            for (const Bytes &r : c.pixels) {
                all.insert(all.end(), r.begin(), r.end());
            }
            EXPECT_EQ(im.pixels, all) << labels[i];
        }
    }
}

// The big-endian uint32 pair of the PNG pHYs chunk.
std::pair<uint32_t, uint32_t> pngPixelsPerMetre(const std::string &png)
{
    // The chunk type is followed by two 4-byte numbers and a unit byte, 4 + 4 + 4 + 1 = 13 bytes
    // from the start of the name. A missing or cut-off chunk gives {0, 0}, which no expected
    // resolution equals.
    const size_t at = png.find("pHYs");
    if (at == std::string::npos || at + 13 > png.size()) {
        return {0, 0};
    }
    auto be32 = [&](size_t p) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast comes first because a plain char may be signed, and a byte from 0x80 up
            // would then set all the higher bits.
            v = v << 8 | static_cast<unsigned char>(png[p + i]);
        }
        return v;
    };
    return {be32(at + 4), be32(at + 8)};
}

TEST(ImageWritersTest, ResolutionIsRecordedAndRangeChecked)
{
    const std::vector<Bytes> rows = {{1, 2, 3}};
    OutFile png, jpeg, jpegMax, tiff;
    PNGWriter pngWriter;
    ASSERT_TRUE(writeImage(pngWriter, png.path(), 1, rows, true, 72));
    // 72 dots per inch divided by 0.0254 metres per inch is 2834.6, and the fraction is cut off,
    // not rounded.
    EXPECT_EQ(pngPixelsPerMetre(png.contents()), (std::pair<uint32_t, uint32_t>{2834, 2834}));
    JpegWriter jpegWriter;
    ASSERT_TRUE(writeImage(jpegWriter, jpeg.path(), 1, rows, true, 300));
    JpegWriter jpegMaxWriter;
    // 65535 is the largest density that the 16-bit JFIF field can hold, so this is the last
    // accepted value; the refused cases below start just above it.
    ASSERT_TRUE(writeImage(jpegMaxWriter, jpegMax.path(), 1, rows, true, 65535));
    TiffWriter tiffWriter;
    ASSERT_TRUE(writeImage(tiffWriter, tiff.path(), 1, rows, true, 150));
    const auto images = decodeAllWithPil({jpeg.path(), jpegMax.path(), tiff.path()});
    EXPECT_EQ(images[0].get("jfif_density"), "300,300");
    // Unit 1 means dots per inch in JFIF. For TIFF, tag 282 is the horizontal resolution and tag
    // 296 its unit, where 2 stands for inches.
    EXPECT_EQ(images[0].get("jfif_unit"), "1");
    EXPECT_EQ(images[1].get("jfif_density"), "65535,65535");
    EXPECT_EQ(images[2].get("tag282"), "150.0");
    EXPECT_EQ(images[2].get("tag296"), "2");

    // Each case has one bad value next to a good one, so both directions are checked. The messages
    // show whole numbers, which is why 65535.5 appears as 65536. For PNG, 1e9 dots per inch would
    // be about 3.9e10 per metre, too much for the 32-bit field.
    const struct
    {
        std::function<std::unique_ptr<ImgWriter>()> make;
        double h, v;
        std::string message;
    } refused[] = {
        {[] { return std::make_unique<JpegWriter>(); }, 65535.5, 72,
         "JpegWriter::init: hDPI or vDPI values are invalid 65536. 72."},
        {[] { return std::make_unique<JpegWriter>(); }, 72, -1,
         "JpegWriter::init: hDPI or vDPI values are invalid 72. -1."},
        {[] { return std::make_unique<PNGWriter>(); }, -1, 72,
         "PNGWriter::init: hDPI or vDPI values are invalid -1. 72."},
        {[] { return std::make_unique<PNGWriter>(); }, 72, 1e9,
         "PNGWriter::init: hDPI or vDPI values are invalid 72. 1000000000."},
    };
    for (const auto &r : refused) {
        OutFile out;
        FILE *f = std::fopen(out.path(), "wb");
        ErrorCapture errors;
        // The writer is a temporary that is gone at the end of this statement, before the stream
        // is closed below.
        EXPECT_FALSE(r.make()->init(f, 1, 1, r.h, r.v));
        EXPECT_EQ(errors.formatted(), std::vector<std::string>{"7 -1 " + r.message});
        std::fclose(f);
    }
}

TEST(ImageWritersTest, PngColourProfileChunks)
{
    const std::string icc = readFile("/usr/share/color/icc/sRGB.icc");
    // An ICC profile starts with a header of 128 bytes, so anything up to that size cannot be a
    // usable profile. The test depends on the profile being installed on the system.
    ASSERT_GT(icc.size(), 128u);
    const struct
    {
        bool profile, srgb;
        bool wantICC, wantSRGB;
    } cases[] = {{false, false, false, false},
                 {false, true, false, true},
                 {true, false, true, false},
                 {true, true, true, false}};
    // All four combinations of the two setters. With both set, the embedded profile wins and the
    // sRGB chunk is left out. The setters are called before writeImage(), whose init() writes the
    // header.
    for (const auto &c : cases) {
        OutFile out;
        PNGWriter writer;
        if (c.profile) {
            writer.setICCProfile("sRGB profile", reinterpret_cast<const unsigned char *>(icc.data()),
                                 static_cast<int>(icc.size()));
        }
        if (c.srgb) {
            writer.setSRGBProfile();
        }
        ErrorCapture errors;
        ASSERT_TRUE(writeImage(writer, out.path(), 1, {{1, 2, 3}}, false));
        EXPECT_TRUE(errors.messages().empty());
        const std::string bytes = out.contents();
        EXPECT_EQ(bytes.find("iCCPsRGB profile") != std::string::npos, c.wantICC);
        // The chunk type is followed by its single data byte, the rendering intent, here 1.
        // Matching all 5 bytes keeps the search from finding the profile name, where a space
        // follows the same four letters.
        EXPECT_EQ(bytes.find("sRGB\x01", 0, 5) != std::string::npos, c.wantSRGB);
        if (c.wantICC) {
            // The profile is compressed inside its chunk, so its full length comes back only if it
            // can be unpacked again.
            EXPECT_EQ(decodeWithPil(out.path()).get("icc_profile"), std::to_string(icc.size()));
        }
    }
}

TEST(ImageWritersTest, TiffCompressionNames)
{
    // The code is the value of the file's compression tag. Two names share code 3. Names are
    // matched with their case, so LZW in capitals is unknown; unknown names fall back to code 1,
    // no compression, and the write still succeeds.
    const struct
    {
        const char *name;
        std::string code;
        bool listed;
    } cases[] = {
        {"", "1", false},
        {"none", "1", false},
        {"lzw", "5", false},
        {"packbits", "32773", false},
        {"deflate", "32946", false},
        {"adeflate", "8", false},
        {"ccittt4", "3", false},
        {"ccittfax3", "3", false},
        {"ccittfax4", "4", false},
        {"LZW", "1", true},
        {"bogus-name-longer", "1", true},
    };
    std::vector<std::unique_ptr<OutFile>> files;
    std::vector<std::string> paths;
    for (const auto &c : cases) {
        files.push_back(std::make_unique<OutFile>());
        // One-bit images suit every entry of the table, as the CCITT codecs take nothing else.
        TiffWriter writer(TiffWriter::MONOCHROME);
        writer.setCompressionString(c.name);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(writeImage(writer, files.back()->path(), 10, {{0xaa, 0x80}, {0x55, 0x40}}, true)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        paths.emplace_back(files.back()->path());
        if (c.listed) {
            // The message shows at most 10 characters of the name, so bogus-name-longer appears as
            // bogus-name. Only the beginning of the output is compared, up to the first line of
            // the list, and the next check looks for one later line.
            const std::string head = std::string("TiffWriter: Unknown compression type '") +
                                     std::string(c.name).substr(0, 10) + "', using 'none'.\n" +
                                     "Known compression types (the tiff library might not support every type)\n" +
                                     "      none no compression\n";
            EXPECT_EQ(err.substr(0, head.size()), head) << c.name;
            EXPECT_NE(err.find("    jp2000 Leadtools JPEG2000\n"), std::string::npos);
        } else {
            // libtiff may warn on its own (the legacy deflate code), but the name is known.
            EXPECT_EQ(err.find("Unknown compression"), std::string::npos) << c.name;
        }
    }
    const std::vector<DecodedImage> images = decodeAllWithPil(paths);
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_TRUE(images[i].ok) << cases[i].name << ": " << images[i].error;
        // Tag 259 records the compression that was really used, so this tells a working codec from
        // a silent fallback to none.
        EXPECT_EQ(images[i].get("tag259"), cases[i].code) << cases[i].name;
        // All the schemes are lossless, so every file must give the same two rows, whichever codec
        // it went through.
        EXPECT_EQ(images[i].pixels,
                  (Bytes{255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}))
            << cases[i].name;
    }
}

// Calls out of order, and a header the library refuses, fail without touching the library in a bad state.
TEST(ImageWritersTest, MisuseFailsCleanly)
{
    const std::function<std::unique_ptr<ImgWriter>()> makers[] = {
        [] { return std::make_unique<PNGWriter>(); },
        [] { return std::make_unique<JpegWriter>(); },
        [] { return std::make_unique<TiffWriter>(); },
        [] { return std::make_unique<NetPBMWriter>(); },
        [] { return std::make_unique<JpegWriter>(JpegWriter::CMYK); },
    };
    // No init() has been called on these writers, so each of the three calls has to notice that
    // and return false.
    for (const auto &make : makers) {
        auto writer = make();
        Bytes row(16);
        unsigned char *p = row.data();
        ErrorCapture errors;
        EXPECT_FALSE(writer->writeRow(&p));
        EXPECT_FALSE(writer->writePointers(&p, 1));
        EXPECT_FALSE(writer->close());
    }
    {
        ErrorCapture errors;
        testing::internal::CaptureStderr();
        // Without a stream there is nothing to set up, and the reason goes to stderr, as with the
        // other messages of the TIFF writer.
        EXPECT_FALSE(TiffWriter().init(nullptr, 1, 1, 72, 72));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "TiffWriter: No output file given.\n");
    }

    OutFile out;
    FILE *f = std::fopen(out.path(), "wb");
    ErrorCapture errors;
    PNGWriter badFormat(static_cast<PNGWriter::Format>(9));
    // The stream is valid here and only the format is not, so the failure comes from writing the
    // header.
    EXPECT_FALSE(badFormat.init(f, 4, 4, 72, 72));
    EXPECT_EQ(errors.count("Error during writing header"), 1);
    // The last check compares the whole list of messages, so the one from the bad format has to be
    // removed first.
    errors.clear();

    // One row more than the image has, and a close before the last row.
    PNGWriter png(PNGWriter::GRAY);
    // Declares two rows, of which only one is written. The stream of the failed writer is used
    // again, which does no harm because the contents of the file are not read.
    ASSERT_TRUE(png.init(f, 4, 2, 72, 72));
    Bytes row(4, 9);
    unsigned char *p = row.data();
    EXPECT_TRUE(png.writeRow(&p));
    // One row is still due, so close() must fail and report it once, instead of leaving a
    // truncated image that looks finished.
    EXPECT_FALSE(png.close());
    EXPECT_EQ(errors.formatted(), std::vector<std::string>{"7 -1 Error during end of write"});
    std::fclose(f);
}

} // namespace
