// Images, masks and their data in PostScript: resources set up once per document, data arrays and their
// string boundaries, mask and colour-key clips, DeviceN re-coding, OPI comments and rasterised pages.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "filters/FlateEncoder.h"
#include "objects/Stream.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

class PSOutputDevImagesAccess
{
public:
    static void setupImage(PSOutputDev &d, Ref id, Stream *str) { d.setupImage(id, str, false, nullptr, 0, 0); }
    static bool maskClip(PSOutputDev &d, Stream *str, int w, int h, bool invert, bool *asPath)
    {
        return d.maskToClippingPath(str, w, h, invert, asPath);
    }
};

namespace {

using pstest::contains;
using pstest::Conversion;
using pstest::occurrences;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;

std::string hexBytes(const std::string &bytes)
{
    std::string s;
    char buf[3];
    for (const unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// An image XObject body with the given entries and raw (unfiltered) samples.
std::string imageObject(const std::string &entries, const std::string &samples)
{
    return PdfBuilder::stream("/Type /XObject /Subtype /Image " + entries, samples);
}

// A memory stream over bytes that outlive it.
std::unique_ptr<Stream> memStream(const std::string &bytes)
{
    return std::make_unique<MemStream>(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
}

// A checkerboard mask of cells of `cell` pixels, one bit a pixel, rows padded to bytes.
std::string checkerboard(int size, int cell, int rows = -1)
{
    if (rows < 0) {
        rows = size;
    }
    const int rowBytes = (size + 7) / 8;
    std::string row0(static_cast<size_t>(rowBytes), '\0'), row1(static_cast<size_t>(rowBytes), '\0');
    for (int x = 0; x < size; ++x) {
        if ((x / cell) % 2 == 0) {
            row0[static_cast<size_t>(x / 8)] = static_cast<char>(row0[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        } else {
            row1[static_cast<size_t>(x / 8)] = static_cast<char>(row1[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
        }
    }
    std::string data;
    data.reserve(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        data += (y / cell) % 2 == 0 ? row0 : row1;
    }
    return data;
}

//------------------------------------------------------------------------
// Resources
//------------------------------------------------------------------------

TEST(PSResources, SharedXObjectIsWrittenOnceAndLoopsAreReported)
{
    // Two pages share an image (5) and a form (6) whose resources (7) hold a form (8) with those resources again.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Fm "
                             "6 0 R /Im 5 0 R >> >> /Contents 9 0 R >>";
    const std::string pdf = testsupport::buildPagesPdf(
        {page, page}, "",
        {imageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xf0"),
         PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 7 0 R", "/Im Do"),
         "<< /XObject << /Im 5 0 R /G 8 0 R >> >>",
         PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 7 0 R", ""),
         PdfBuilder::stream("", "/Fm Do /Im Do")});

    ErrorCapture errors;
    Conversion c;
    c.options = [](PSOutputDev &d) { d.setPreloadResources(true); };
    const std::string ps = pstest::convert(pdf, c);
    const std::string setup = ps.substr(0, ps.find("%%EndSetup"));
    // Once by the walk and once inside the form's procedure, which defines the data where it draws it.
    EXPECT_EQ(occurrences(setup, "/ImData_5_0 exch def"), 2u) << setup;
    EXPECT_EQ(occurrences(setup, "/f_6_0 {"), 1u);
    EXPECT_EQ(occurrences(setup, "/f_8_0 {"), 1u);
    EXPECT_EQ(errors.count("loop in Resources (numObj: 7)"), 1);

    // Without preloading, in a document, images of page resources stay on the page.
    const std::string plain = pstest::convert(pdf, Conversion{});
    EXPECT_FALSE(contains(plain, "ImData_"));
    EXPECT_EQ(occurrences(plain, "pdfIm\n"), 4u);

    // Images inside pattern resources are preloaded even so: the cell runs later as a procedure.
    const std::string patternPage = pstest::onePage(
        "", "<< /Pattern << /P 4 0 R >> >>", "[0 0 100 100]",
        {PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                            "/Resources << /XObject << /I 5 0 R >> >>",
                            "/I Do"),
         imageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80")});
    EXPECT_TRUE(contains(pstest::convert(patternPage, Conversion{}), "/ImData_5_0 exch def"));
}

TEST(PSResources, BadFormsAreReported)
{
    const std::string pdf = pstest::onePage(
        "", "<< /XObject << /F 4 0 R >> >>", "[0 0 100 100]",
        {PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 1]", "")});
    ErrorCapture errors;
    Conversion c;
    c.options = [](PSOutputDev &d) { d.setPreloadResources(true); };
    const std::string ps = pstest::convert(pdf, c);
    EXPECT_EQ(errors.count("Bad form bounding box"), 1);
    EXPECT_FALSE(contains(ps, "/f_4_0"));
}

TEST(PSResources, DataArraysSplitAt226CharactersAndAt65535Strings)
{
    pstest::QuietDevice quiet(psLevel1);
    PSOutputDev &dev = quiet.device();

    // 113 bytes are 226 hex digits: one full string, then the (empty) last one.
    const std::string exact(113, '\x5a');
    std::unique_ptr<Stream> s1 = memStream(exact);
    PSOutputDevImagesAccess::setupImage(dev, {7, 0}, s1.get());
    const std::string out1 = quiet.take();
    EXPECT_EQ(out1, "1 array dup /ImData_7_0 exch def\n2 array 1 index 0 2 index put\ndup 0 <" +
                        std::string(226, 'a').replace(0, 226, hexBytes(exact)) + "> put\ndup 1 <> put\npop\npop\n");

    // 65535 full strings and the last one: the outer array holds two sub-arrays, the second of one string.
    const std::string many(static_cast<size_t>(113) * 65535, '\0');
    std::unique_ptr<Stream> s2 = memStream(many);
    PSOutputDevImagesAccess::setupImage(dev, {8, 1}, s2.get());
    const std::string out2 = quiet.take();
    EXPECT_EQ(out2.substr(0, 70), "2 array dup /ImData_8_1 exch def\n65535 array 1 index 0 2 index put\ndup");
    EXPECT_TRUE(contains(out2, "dup 65534 <"));
    EXPECT_TRUE(contains(out2, "> put\npop\n1 array 1 index 1 2 index put\ndup 0 <> put\npop\npop\n"));
    EXPECT_EQ(occurrences(out2, " <"), 65536u);
}

std::string flateCompressed(const std::string &bytes)
{
    std::unique_ptr<Stream> raw = memStream(bytes);
    FlateEncoder enc(raw.get());
    std::string compressed;
    enc.readAllIntoString(&compressed);
    return compressed;
}

TEST(PSResources, LZWDataEndsWithAnEmptyString)
{
    // Flate has no level-2 filter, so the samples are compressed again with LZW.
    const std::string samples(5000, '\x33');
    const std::string pdf = pstest::onePage(
        "", "<< /XObject << /I 4 0 R >> >>", "[0 0 100 100]",
        {imageObject("/Width 100 /Height 50 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                     flateCompressed(samples))});
    Conversion c;
    c.options = [](PSOutputDev &d) {
        d.setPreloadResources(true);
        d.setHexEncoding(true);
    };
    const std::string ps = pstest::convert(pdf, c);
    const std::string setup = ps.substr(0, ps.find("%%EndSetup"));
    // The closing lines: the last data string, then the empty one at the next index, then the outer array.
    const std::regex tail("dup (\\d+) <[0-9a-f]*> put\n(\\d+) <> put\npop\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(setup, m, tail)) << setup;
    EXPECT_EQ(std::stoi(m[2]), std::stoi(m[1]) + 1);
    // The sub-array's size counts the empty string.
    EXPECT_TRUE(contains(setup, std::to_string(std::stoi(m[2]) + 1) + " array 1 index 0 2 index put\n"));
}

//------------------------------------------------------------------------
// Mask and colour-key clips
//------------------------------------------------------------------------

TEST(PSMaskClips, RectanglesBecomeAnArrayOrAStreamedPath)
{
    pstest::QuietDevice quiet(psLevel2);
    PSOutputDev &dev = quiet.device();
    bool asPath = true;

    // One painted block (bits 0 paint): rows 1-2, columns 2-5 of an 8 x 4 mask.
    const std::string block = std::string("\xff", 1) + std::string("\xc3", 1) + std::string("\xc3", 1) + "\xff";
    std::unique_ptr<Stream> s1 = memStream(block);
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(dev, s1.get(), 8, 4, false, &asPath));
    EXPECT_FALSE(asPath);
    EXPECT_EQ(quiet.take(), "4 array 0\n[2 1 4 2] pr\npop 8 4 pdfImClip\n");

    // An inverted mask paints the other pixels.
    const std::string oneByte(1, '\x80');
    std::unique_ptr<Stream> s2 = memStream(oneByte);
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(dev, s2.get(), 2, 1, true, &asPath));
    EXPECT_EQ(quiet.take(), "4 array 0\n[0 0 1 1] pr\npop 2 1 pdfImClip\n");

    // 200 x 200 one-pixel checkerboard: 20000 rectangles, a path.
    const std::string board = checkerboard(200, 1);
    std::unique_ptr<Stream> s3 = memStream(board);
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(dev, s3.get(), 200, 200, false, &asPath));
    EXPECT_TRUE(asPath);
    const std::string path = quiet.take();
    EXPECT_EQ(path.substr(0, 14), "gsave newpath\n");
    EXPECT_EQ(path.substr(path.size() - 5), "clip\n");
    EXPECT_EQ(occurrences(path, " re\n"), 20000u);
    // Row 0 (the top) paints the odd columns (bit 1 marks them unpainted in row 0's pattern).
    EXPECT_TRUE(contains(path, "gsave newpath\n0.005 0.995 0.005 0.005 re\n")) << path.substr(0, 200);

    // Height 0: an empty array.
    const std::string empty;
    std::unique_ptr<Stream> s4 = memStream(empty);
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(dev, s4.get(), 4, 0, false, &asPath));
    EXPECT_EQ(quiet.take(), "0 array 0\npop 4 0 pdfImClip\n");
}

TEST(PSMaskClips, ExactlyTheArrayLimitStreamsWhatItHeld)
{
    // 16384 painted single pixels in one row of 32768: the 16384th closes at the end and starts the path.
    std::string row(4096, '\x55');
    pstest::QuietDevice quiet(psLevel2);
    std::unique_ptr<Stream> s = memStream(row);
    bool asPath = false;
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(quiet.device(), s.get(), 32768, 1, false, &asPath));
    EXPECT_TRUE(asPath);
    const std::string out = quiet.take();
    EXPECT_EQ(occurrences(out, " re\n"), 16384u);
    EXPECT_TRUE(contains(out, "gsave newpath\n0 0 0.000031 1 re\n0.000061 0 0.000031 1 re\n"));

    // One fewer stays an array.
    row.back() = '\x57';
    std::unique_ptr<Stream> s2 = memStream(row);
    ASSERT_TRUE(PSOutputDevImagesAccess::maskClip(quiet.device(), s2.get(), 32768, 1, false, &asPath));
    EXPECT_FALSE(asPath);
    EXPECT_TRUE(contains(quiet.take(), "65532 array 0\n[0 0 1 1] pr\n"));
}

TEST(PSMaskClips, AHugeCompressedCheckerboardConvertsInLittleMemory)
{
    // 20000 x 4000 pixels in cells of 40: 25000 rectangles over 10 MB of samples compressed to kilobytes. Only
    // one row of open rectangles is held; tools/mask-clip-memory.py measures a 20000 x 20000 mask's peak memory.
    const std::string compressed = flateCompressed(checkerboard(20000, 40, 4000));
    ASSERT_LT(compressed.size(), 50000u);
    Conversion c;
    c.level = psLevel2;
    // Filled with a pattern colour, the mask becomes the clip the pattern is painted through.
    const std::string ps = pstest::convert(
        pstest::onePage("/Pattern cs /P scn q 200 0 0 200 0 0 cm /M Do Q",
                        "<< /XObject << /M 4 0 R >> /Pattern << /P 5 0 R >> >>", "[0 0 200 200]",
                        {PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 20000 /Height 4000 "
                                            "/ImageMask true /Filter /FlateDecode",
                                            compressed),
                         PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                                            "/YStep 10 /Resources << >>",
                                            "0 0 5 5 re f")}),
        c);
    const size_t from = ps.find("gsave newpath\n");
    ASSERT_NE(from, std::string::npos);
    const size_t to = ps.find("clip\n", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(occurrences(ps.substr(from, to - from), " re\n"), 25000u);
}

//------------------------------------------------------------------------
// Images at each level
//------------------------------------------------------------------------

// A 2 x 1 RGB image of colours 10 20 30 and 200 100 50, keyed out on its first pixel.
const std::string keyedImage =
    imageObject("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [5 15 15 25 25 35]",
                std::string("\x0a\x14\x1e\xc8\x64\x32", 6));

TEST(PSImages, ColourKeysByLevel)
{
    const std::string res = "<< /XObject << /I 4 0 R >> >>";
    const std::string l1 = pstest::drawn("/I Do", psLevel1, res, {keyedImage});
    EXPECT_FALSE(contains(l1, "pdfImClip"));
    EXPECT_TRUE(contains(l1, "2 1 8 [2 0 0 -1 0 1] pdfIm1\n"));

    const std::string l2 = pstest::drawn("/I Do", psLevel2, res, {keyedImage});
    EXPECT_TRUE(contains(l2, "4 array 0\n[1 0 1 1] pr\npop 2 1 pdfImClip\n")) << l2;
    EXPECT_TRUE(contains(l2, "%-EOD-\npdfImClipEnd\n"));

    const std::string l3 = pstest::drawn("/I Do", psLevel3, res, {keyedImage});
    EXPECT_FALSE(contains(l3, "pdfImClip"));
    EXPECT_TRUE(contains(l3, "<<\n  /ImageType 4\n  /MaskColor [\n    5 15\n    15 25\n    25 35\n  ]\n")) << l3;
}

TEST(PSImages, ImageMasksAndExplicitMasks)
{
    // A 1 x 1 mask at level 1 in hex.
    const std::string res = "<< /XObject << /M 4 0 R >> >>";
    const std::string mask = imageObject("/Width 1 /Height 1 /ImageMask true", std::string(1, '\x00'));
    EXPECT_TRUE(contains(pstest::drawn("/M Do", psLevel1, res, {mask}),
                         "1 1 false [1 0 0 -1 0 1] pdfImM1\n00\n"));

    // An image with an explicit mask: a clip at level 2, an ImageType 3 dictionary at level 3.
    const std::string masked =
        imageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 5 0 R", "\x00\xff");
    const std::string maskObj = imageObject("/Width 2 /Height 1 /ImageMask true", std::string(1, '\x40'));
    const std::string res2 = "<< /XObject << /I 4 0 R >> >>";
    const std::string l2 = pstest::drawn("/I Do", psLevel2, res2, {masked, maskObj});
    EXPECT_TRUE(contains(l2, "4 array 0\n[0 0 1 1] pr\npop 2 1 pdfImClip\n")) << l2;
    EXPECT_TRUE(contains(l2, "pdfImClipEnd\n"));
    const std::string l3 = pstest::drawn("/I Do", psLevel3, res2, {masked, maskObj});
    EXPECT_TRUE(contains(l3, "currentfile\n"));
    EXPECT_TRUE(contains(l3, "pdfMask\n"));
    EXPECT_TRUE(contains(l3, "<<\n  /ImageType 3\n  /InterleaveType 3\n  /DataDict\n<<\n  /ImageType 1\n")) << l3;
    EXPECT_TRUE(contains(l3, "  /MaskDict\n<<\n  /ImageType 1\n  /Width 2\n  /Height 1\n"));
    EXPECT_TRUE(contains(l3, "  /DataSource maskStream\n>>\n>>\n"));
    EXPECT_TRUE(contains(l3, "pdfMaskEnd\n"));
}

TEST(PSImages, DeviceNIsRecodedAtLevel2AndKeptAtLevel3)
{
    // Two colorants mapped into CMYK by a sampled-free exponential pair of functions.
    const std::string space = "[/DeviceN [/A /B] /DeviceCMYK "
                              "{ 0 0 }]";
    const std::string spaceObj = "[/DeviceN [/A /B] /DeviceCMYK 6 0 R]";
    const std::string fn = PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                              "{ 0 0 }");
    (void)space;
    const std::string image4 = imageObject("/Width 2 /Height 1 /ColorSpace 5 0 R /BitsPerComponent 4 /Filter "
                                           "/ASCIIHexDecode",
                                           "f00f>");
    const std::string res = "<< /XObject << /I 4 0 R >> >>";
    const std::string l2 = pstest::drawn("/I Do", psLevel2, res, {image4, spaceObj, fn});
    EXPECT_TRUE(contains(l2, "  /BitsPerComponent 8\n  /Decode [0 1 0 1 0 1 0 1]\n")) << l2;
    EXPECT_TRUE(contains(l2, "    /LZWDecode filter\n"));
    const std::string l3 = pstest::drawn("/I Do", psLevel3, res, {image4, spaceObj, fn});
    EXPECT_TRUE(contains(l3, "  /BitsPerComponent 4\n  /Decode [0 1 0 1]\n")) << l3;
}

// Every %%BeginData section's count is the number of bytes up to its %%EndData; answers how many there are.
int checkDataCounts(const std::string &out)
{
    const std::regex beginData("%%BeginData: (\\d+) (Hex|Binary) Bytes\n");
    int blocks = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), beginData); it != std::sregex_iterator(); ++it) {
        const size_t start = static_cast<size_t>(it->position(0) + it->length(0));
        const size_t end = out.find("%%EndData\n", start);
        EXPECT_NE(end, std::string::npos);
        if (end != std::string::npos) {
            EXPECT_EQ(std::to_string(end - start), (*it)[1].str());
        }
        ++blocks;
    }
    return blocks;
}

TEST(PSImages, DeviceNRecoderGivesTheSameBytesOnEveryPass)
{
    // Under OPI 1.3 the chain is read once to count and again to write: the count must match what follows,
    // also after the longer operator line of a Separation image at the separable level 2.
    const std::string opi = " /OPI << /1.3 << /F (x.tif) >> >>";
    const std::string pdf = pstest::onePage(
        "/I Do /S Do /M Do", "<< /XObject << /I 4 0 R /S 7 0 R /M 8 0 R >> >>", "[0 0 10 10]",
        {imageObject("/Width 3 /Height 1 /ColorSpace 5 0 R /BitsPerComponent 8" + opi, "\x00\x80\xff\x10\x20\x30"),
         "[/DeviceN [/A /B] /DeviceRGB 6 0 R]",
         PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }"),
         imageObject("/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceCMYK 9 0 R] /BitsPerComponent 8" +
                         opi,
                     "\x00\xff"),
         imageObject("/Width 8 /Height 1 /ImageMask true" + opi, "\x0f"),
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"});
    for (const PSLevel level : {psLevel2, psLevel2Sep}) {
        Conversion c;
        c.level = level;
        c.options = [](PSOutputDev &d) { d.setOpiComments(true); };
        const std::string ps = pstest::convert(pdf, c);
        EXPECT_EQ(checkDataCounts(ps), 3) << level;
        EXPECT_TRUE(contains(ps, "/LZWDecode filter"));
        EXPECT_EQ(contains(ps, " pdfImSep\n"), level == psLevel2Sep);
    }
}

TEST(PSImages, InlineImageInsideAProcedureBecomesAnArray)
{
    // A pattern cell is written as a procedure at level 2: its inline image cannot follow in the file.
    const std::string cell = "BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\x20 EI";
    const std::string out = pstest::drawn(
        "/Pattern cs /P scn 0 0 100 100 re f", psLevel2, "<< /Pattern << /P 4 0 R >> >>",
        {PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                            "/Resources << >>",
                            cell)});
    EXPECT_TRUE(contains(out, "[<~")) << out;
    EXPECT_TRUE(contains(out, "~>\n<>]\n0\n")) << out;
    EXPECT_TRUE(contains(out, "  /DataSource { pdfImStr }\n"));
    EXPECT_TRUE(contains(out, "    /LZWDecode filter\n>>\nimage\npop pop\n"));
}

//------------------------------------------------------------------------
// OPI
//------------------------------------------------------------------------

TEST(PSOPI, BothVersionsAndTheirByteCounts)
{
    const std::string grayMap = "[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19]";
    const std::string opi13 = "<< /1.3 << /Type /OPI /Version 1.3 /F (hi\\nres.tif) /GrayMap " + grayMap +
                              " /ID (id\\r1) /Size [10 20] /Position [0 0 1 0 1 1 0 1] /ColorType /Sep#0Aarate >> >>";
    const std::string opi20 = "<< /2.0 << /Type /OPI /Version 2.0 /F (main.tif) /Inks [/monochrome (Black) 0.5] "
                              "/Size [3 4] >> /1.3 << /F (old.tif) >> >>";
    const std::string res = "<< /XObject << /A 4 0 R /B 5 0 R /C 6 0 R >> >>";
    // A file dictionary names its file too.
    const std::string c = imageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /OPI << /2.0 "
                                      "<< /F << /Type /Filespec /F (spec.tif) >> >> >>",
                                      "\x40");
    const std::string a = imageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /OPI " + opi13,
                                      "\x10\x20");
    const std::string b = imageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /OPI " + opi20,
                                      "\x30");
    const std::string out = pstest::drawn("q 10 0 0 10 5 5 cm /A Do /B Do /C Do Q", psLevel2, res, {a, b, c},
                                          [](PSOutputDev &d) { d.setOpiComments(true); });
    EXPECT_TRUE(contains(out, "save\n/opiMatrix2 matrix currentmatrix def\nopiMatrix setmatrix\n"));
    // Line ends in strings and names cannot end a comment.
    EXPECT_TRUE(contains(out, "%ALDImageFileName: hi\\012res.tif\n"));
    EXPECT_TRUE(contains(out, "%ALDImageID: id\\0151\n"));
    EXPECT_TRUE(contains(out, "%ALDImageColorType: Sep\\012arate\n"));
    EXPECT_TRUE(contains(out, "%ALDImageGrayMap: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n%%+ 16 17 18 19\n"));
    EXPECT_TRUE(contains(out, "%ALDImageDimensions: 10 20\n"));
    EXPECT_TRUE(contains(out, "%%BeginObject: image\nopiMatrix2 setmatrix\n"));
    EXPECT_TRUE(contains(out, "%%EndObject\nrestore\n"));
    EXPECT_TRUE(contains(out, "%%BeginOPI: 2.0\n%%Distilled\n%%ImageFileName: main.tif\n"));
    EXPECT_TRUE(contains(out, "%%ImageDimensions: 3 4\n%%ImageInks: monochrome 1 (Black) 0.5\n"));
    EXPECT_TRUE(contains(out, "gsave\n%%BeginIncludedImage\n"));
    EXPECT_TRUE(contains(out, "%%EndIncludedImage\n%%EndOPI\ngrestore\n"));
    EXPECT_FALSE(contains(out, "old.tif"));
    EXPECT_TRUE(contains(out, "%%ImageFileName: spec.tif\n"));

    EXPECT_EQ(checkDataCounts(out), 1);
}

TEST(PSOPI, PositionFollowsThePageSetupAndOffWritesNothing)
{
    const std::string opi = "<< /1.3 << /Position [0 0 10 0 10 10 0 10] >> >>";
    const std::string img =
        imageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /OPI " + opi, "\x30");
    const std::string pdf =
        pstest::onePage("/A Do", "<< /XObject << /A 4 0 R >> >>", "[0 0 200 100]", {img});
    Conversion c;
    c.paperWidth = 100;
    c.paperHeight = 200;
    c.options = [](PSOutputDev &d) { d.setOpiComments(true); };
    const std::string ps = pstest::convert(pdf, c);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ps, m, std::regex("%ALDImagePosition: ([^\n]*)\n"))) << ps;
    // A landscape page on portrait paper is turned by 90 degrees: (x, y) becomes (-y, x) after the
    // translation.
    double v[8];
    ASSERT_EQ(std::sscanf(m[1].str().c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6], &v[7]),
              8);
    EXPECT_DOUBLE_EQ(v[2] - v[0], 0);
    EXPECT_DOUBLE_EQ(v[3] - v[1], 10);

    Conversion off;
    EXPECT_FALSE(contains(pstest::convert(pdf, off), "ALDImage"));
}

//------------------------------------------------------------------------
// Rasterised pages
//------------------------------------------------------------------------

std::string convertRasterised(const std::string &pdf, PSForceRasterize when, PSLevel level,
                              const std::function<void(PSOutputDev &)> &options = {})
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
    std::string out;
    {
        PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, false, 0, 0,
                        0, 0, when, false, nullptr, nullptr, level);
        dev.setRasterResolution(72);
        if (options) {
            options(dev);
        }
        doc->displayPage(&dev, 1, 72, 72, 0, false, true, true);
    }
    return out;
}

TEST(PSRaster, TheDecision)
{
    const std::string half = pstest::onePage("/G gs 1 0 0 rg 10 10 50 50 re f", "<< /ExtGState << /G << /ca 0.5 >> >> >>");
    const std::string plain = pstest::onePage("1 0 0 rg 10 10 50 50 re f");
    struct Case
    {
        const std::string *pdf;
        PSForceRasterize when;
        bool rasterised;
    } cases[] = {{&half, psRasterizeWhenNeeded, true},
                 {&half, psRasterizeNever, false},
                 {&plain, psRasterizeWhenNeeded, false},
                 {&plain, psRasterizeAlways, true}};
    for (const Case &k : cases) {
        const std::string ps = convertRasterised(*k.pdf, k.when, psLevel2);
        const std::string page = pstest::pageContent(ps);
        EXPECT_EQ(contains(page, "/DataSource currentfile"), k.rasterised) << k.when;
        EXPECT_EQ(contains(page, "re\nf\n"), !k.rasterised) << k.when;
        EXPECT_TRUE(contains(ps, "%%PageTrailer")) << k.when;
    }
}

TEST(PSRaster, StripesAndImageEncodings)
{
    // 7000 x 7000 pixels: three stripes of 2334 rows, the last cut to 2332.
    const std::string big = pstest::onePage("", "<< >>", "[0 0 504 504]");
    const std::string ps = convertRasterised(big, psRasterizeAlways, psLevel2, [](PSOutputDev &d) {
        d.setRasterResolution(1000);
        d.setProcessColorFormat(dadazuModeMono8);
    });
    EXPECT_EQ(occurrences(ps, "  /Height 2334\n"), 2u);
    EXPECT_EQ(occurrences(ps, "  /Height 2332\n"), 1u);
    EXPECT_EQ(occurrences(ps, "] concat\n"), 3u);

    // A gray RGB page with gray detection: converted to gray and inverted.
    const std::string gray = pstest::onePage("0.5 g 10 10 50 50 re f");
    const std::string g = convertRasterised(gray, psRasterizeAlways, psLevel2,
                                            [](PSOutputDev &d) { d.setGrayDetection(true); });
    EXPECT_TRUE(contains(g, "/DeviceGray setcolorspace\n<<\n")) << pstest::pageContent(g);
    EXPECT_TRUE(contains(g, "  /Decode [1 0]\n"));

    // Binary data: the count covers the image line, the data and the line feed.
    const std::string b = convertRasterised(gray, psRasterizeAlways, psLevel3, [](PSOutputDev &d) {
        d.setBinaryData(true);
    });
    EXPECT_EQ(checkDataCounts(b), 1);
    EXPECT_TRUE(contains(b, " Binary Bytes\nimage\n"));

    // A colour page at the separable level 3 uses all four process colours.
    const std::string colour = pstest::onePage("1 0 0 rg 10 10 50 50 re f");
    EXPECT_TRUE(contains(convertRasterised(colour, psRasterizeAlways, psLevel3Sep),
                         "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"));

    // Separable level 1 with overprint simulation: the DeviceN raster is read as CMYK rows, one of each
    // separation in turn.
    const std::string sep = convertRasterised(colour, psRasterizeAlways, psLevel1Sep, [](PSOutputDev &d) {
        d.setOverprintSimulation(true);
    });
    EXPECT_TRUE(contains(sep, "200 200 8 [200 0 0 -200 0 200] pdfIm1Sep\n")) << pstest::pageContent(sep).substr(0, 300);
    EXPECT_TRUE(contains(sep, "%%DocumentProcessColors: Magenta Yellow\n"));

    // Level 1: gray samples in hex lines.
    const std::string l1 = convertRasterised(gray, psRasterizeAlways, psLevel1);
    EXPECT_TRUE(contains(l1, "200 200 8 [200 0 0 -200 0 200] pdfIm1\nffffffff")) << pstest::pageContent(l1).substr(0, 400);
}

TEST(PSRaster, AFormTakesItsStripesFromArrays)
{
    // A form's content runs later as a procedure, where no data can follow in the file.
    const std::string half =
        pstest::onePage("/G gs 1 0 0 rg 10 10 50 50 re f", "<< /ExtGState << /G << /ca 0.5 >> >> >>");
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(half);
    std::string out;
    {
        PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModeForm, -1, -1, false, false, 0,
                        0, 0, 0, psRasterizeWhenNeeded, false, nullptr, nullptr, psLevel3);
        dev.setRasterResolution(72);
        doc->displayPage(&dev, 1, 72, 72, 0, false, true, true);
    }
    EXPECT_FALSE(contains(out, "/DataSource currentfile"));
    EXPECT_TRUE(contains(out, "~>\n<>]\n0\n/DeviceRGB setcolorspace\n")) << out.substr(out.size() - 600);
    EXPECT_TRUE(contains(out, "  /DataSource { pdfImStr }\n    /FlateDecode filter\n>>\nimage\npop pop\n"));
}

TEST(PSRaster, AHugeBoxIsRefusedAndThePageStillEnds)
{
    const std::string huge = pstest::onePage("", "<< >>", "[0 0 14000000 14000000]");
    ErrorCapture errors;
    const std::string ps = convertRasterised(huge, psRasterizeAlways, psLevel2);
    EXPECT_FALSE(contains(ps, "/DataSource"));
    EXPECT_TRUE(contains(ps, "%%PageTrailer"));
}

} // namespace
