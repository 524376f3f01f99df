#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/PreScanOutputDev.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ShadingMeshData.h"
#include "tests/support/TestSupport.h"

namespace {

using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using namespace std::string_literals;

// Resources of every page here. Fonts: TT a TrueType font, T1 a Type 1 font. Graphics states: F99 a fill
// opacity of 0.99, S50 a stroke opacity of 0.5, Mul the Multiply blend mode, SM a luminosity soft mask.
// Images: G1 one-bit gray, G8 eight-bit gray, RGB, IdxG an Indexed palette over gray, Soft a gray image with a
// soft mask. Forms: Grp a transparency group, Plain none. Patterns: Cell a coloured tiling pattern of 10 × 10
// cells holding an image, Hatch an uncoloured one. Shadings: AxG in DeviceGray, AxRGB in DeviceRGB, Tri a
// red Gouraud triangle.
const char *const resources =
    "<< /Font << /TT << /Type /Font /Subtype /TrueType /BaseFont /Arial >> "
    "/T1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/ExtGState << /F99 << /ca 0.99 >> /S50 << /CA 0.5 >> /Mul << /BM /Multiply >> "
    "/SM << /SMask << /S /Luminosity /G 9 0 R >> >> >> "
    "/XObject << /G1 5 0 R /G8 6 0 R /RGB 7 0 R /IdxG 8 0 R /Soft 10 0 R /Grp 12 0 R /Plain 13 0 R >> "
    "/Pattern << /Cell 14 0 R /Hatch 15 0 R >> "
    "/ColorSpace << /PG [/Pattern /DeviceGray] >> "
    "/Shading << /AxG << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> "
    "/AxRGB << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> /Tri 16 0 R >> >>";

std::string image(const std::string &entries, const std::string &data)
{
    return PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 " + entries, data);
}

std::vector<std::string> objects()
{
    const std::string mesh = testsupport::be16({0, 0, 65535, 0, 0}) + testsupport::be16({65535, 0, 65535, 0, 0}) +
                             testsupport::be16({0, 65535, 65535, 0, 0});
    std::string triangle;
    for (size_t v = 0; v < 3; ++v) {
        triangle += '\0';
        triangle += mesh.substr(v * 10, 10);
    }
    return {
        image("/ColorSpace /DeviceGray /BitsPerComponent 1", "\x80"),                    // 5 G1
        image("/ColorSpace /DeviceGray /BitsPerComponent 8", "\x00\xff"s),                // 6 G8
        image("/ColorSpace /DeviceRGB /BitsPerComponent 8", "\x00\x00\x00\xff\xff\xff"s), // 7 RGB
        image("/ColorSpace [/Indexed /DeviceGray 1 <00ff>] /BitsPerComponent 1", "\x80"), // 8 IdxG
        PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
                           "1 g 0 0 10 10 re f"), // 9 the soft mask's group
        image("/ColorSpace /DeviceGray /BitsPerComponent 1 /SMask 11 0 R", "\x80"), // 10 Soft
        image("/ColorSpace /DeviceGray /BitsPerComponent 8", "\x00\xff"s),           // 11 its mask
        PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true >>",
                           "0 g 0 0 10 10 re f"),                                                  // 12 Grp
        PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f"), // 13 Plain
        PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                           "/Resources << /XObject << /G1 5 0 R >> >>",
                           "q 10 0 0 10 0 0 cm /G1 Do Q"), // 14 Cell
        PdfBuilder::stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                           "/Resources << >>",
                           "0 0 5 5 re f"), // 15 Hatch
        PdfBuilder::stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 16 "
                           "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                           triangle), // 16 Tri
    };
}

// The flags that hold after a scan, by name, in a fixed order.
std::string flagsOf(const PreScanOutputDev &dev)
{
    std::string flags;
    auto add = [&](bool on, const char *name) {
        if (on) {
            flags += flags.empty() ? name : std::string(" ") + name;
        }
    };
    add(dev.isBlackAndWhiteOnly(), "bw");
    add(dev.isGrayOnly(), "gray");
    add(dev.hasTransparency(), "transparency");
    add(dev.isSimpleDrawingOnly(), "simple");
    add(dev.hasLevel1PatternImage(), "level1pattern");
    return flags;
}

struct ScanCase
{
    std::string content;
    std::string flags;
    PSLevel level = psLevel2;
};

// Text needs the configuration, for the fonts.
class PreScan : public ::testing::Test
{
protected:
    std::string scan(const std::string &content, PSLevel level = psLevel2, std::vector<std::string> *messages = nullptr)
    {
        ErrorCapture errors;
        PreScanOutputDev dev(level);
        OnePage(content, resources, objects()).run(&dev);
        if (messages) {
            *messages = errors.messages();
        }
        return flagsOf(dev);
    }

    void expectScans(const std::vector<ScanCase> &cases)
    {
        for (const ScanCase &c : cases) {
            std::vector<std::string> messages;
            EXPECT_EQ(scan(c.content, c.level, &messages), c.flags) << c.content << " at level " << c.level;
            EXPECT_EQ(messages, std::vector<std::string>{}) << c.content;
        }
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

TEST_F(PreScan, ColoursOfPathsAndShadings)
{
    expectScans({
        {"", "bw gray simple"},
        {"0 g 0 0 10 10 re f", "bw gray simple"},
        {"1 g 0 0 10 10 re f*", "bw gray simple"},
        {"0.5 g 0 0 10 10 re f", "gray simple"},
        {"1 0 0 rg 0 0 10 10 re f", "simple"},
        // Black ink converts to a dark, slightly coloured RGB.
        {"0 0 0 1 k 0 0 10 10 re f", "simple"},
        // The stroke colour counts for strokes only.
        {"1 0 0 RG 0 0 10 10 re f", "bw gray simple"},
        {"1 0 0 RG 0 0 10 10 re S", "simple"},
        // Nothing brings a flag back: black after red stays coloured.
        {"1 0 0 rg 0 0 10 10 re f 0 g 0 0 10 10 re f", "simple"},
        {"[2 2] 0 d 0 0 m 10 10 l S", "bw gray"},
        {"[] 0 d 0 0 m 10 10 l S", "bw gray simple"},
        // Clips paint nothing.
        {"1 0 0 rg 0 0 10 10 re W n", "bw gray simple"},
        // Shadings are filled here, never subdivided: even black-to-white is not black and white.
        {"/AxG sh", "gray simple"},
        {"/AxRGB sh", "simple"},
        // Meshes are subdivided by the interpreter, so their pieces are seen as fills.
        {"/Tri sh", "simple"},
        {"/PG cs 0.5 /Hatch scn 0 0 20 20 re f", "gray simple"},
        // A coloured cell starts in black and is scanned for what it paints itself: here an image.
        {"/Pattern cs /Cell scn 0 0 20 20 re f", "bw gray"},
    });
}

TEST_F(PreScan, Transparency)
{
    expectScans({
        {"/F99 gs 0 0 10 10 re f", "bw gray transparency simple"},
        // A stroke opacity matters only to strokes, a fill opacity only to fills.
        {"/S50 gs 0 0 10 10 re f", "bw gray simple"},
        {"/S50 gs 0 0 10 10 re S", "bw gray transparency simple"},
        {"/F99 gs 0 0 10 10 re S", "bw gray simple"},
        {"/Mul gs 0 0 10 10 re S", "bw gray transparency simple"},
        {"/Mul gs /AxG sh", "gray transparency simple"},
        // The mask is drawn as a group.
        {"/SM gs 0 0 10 10 re f", "bw gray transparency"},
        {"/Soft Do", "gray transparency"},
        // A group is not simple drawing; one whose content is opaque black uses no transparency.
        {"/Grp Do", "bw gray"},
        {"/Plain Do", "bw gray simple"},
        {"/F99 gs /Grp Do", "bw gray transparency"},
    });
}

TEST_F(PreScan, Text)
{
    expectScans({
        // Upright filled TrueType text at 100 % stays simple.
        {"BT /TT 12 Tf 10 10 Td (ab) Tj ET", "bw gray simple"},
        {"BT /TT 12 Tf [(a) -100 (b)] TJ ET", "bw gray simple"},
        {"BT /T1 12 Tf 10 10 Td (ab) Tj ET", "bw gray"},
        {"BT /TT 12 Tf 0 1 -1 0 50 50 Tm (ab) Tj ET", "bw gray"},
        {"BT /TT 12 Tf -1 0 0 -1 50 50 Tm (ab) Tj ET", "bw gray"},
        {"BT /TT 12 Tf 50 Tz (ab) Tj ET", "bw gray"},
        // Stroking modes check the stroke colour, filling ones the fill colour; mode 3 paints nothing.
        {"1 0 0 RG BT /TT 12 Tf 1 Tr (ab) Tj ET", ""},
        {"1 0 0 RG BT /TT 12 Tf 0 Tr (ab) Tj ET", "bw gray simple"},
        {"1 0 0 RG BT /TT 12 Tf 4 Tr (ab) Tj ET", "bw gray"},
        {"1 0 0 RG BT /TT 12 Tf 5 Tr (ab) Tj ET", ""},
        {"1 0 0 rg 1 0 0 RG BT /TT 12 Tf 3 Tr (ab) Tj ET", "bw gray"},
        {"1 0 0 rg BT /TT 12 Tf 7 Tr (ab) Tj ET", "bw gray"},
        {"0.5 g BT /TT 12 Tf (ab) Tj ET", "gray simple"},
    });
}

TEST_F(PreScan, Images)
{
    expectScans({
        {"/G1 Do", "bw gray"},
        {"/G8 Do", "gray"},
        {"/RGB Do", ""},
        // An Indexed palette counts by its base.
        {"/IdxG Do", "bw gray"},
        {"/F99 gs /G1 Do", "bw gray transparency"},
        // An image mask paints in the fill colour.
        {"1 0 0 rg BI /IM true /W 8 /H 1 /F /AHx ID ff> EI", ""},
        {"0 g BI /IM true /W 8 /H 1 /F /AHx ID ff> EI", "bw gray"},
    });
}

TEST_F(PreScan, Level1PatternImages)
{
    // Cell's cells are 10 units wide: 0 0 20 20 spans 4 × 4 of them, 1 1 8 8 exactly one.
    expectScans({
        {"/Pattern cs /Cell scn 0 0 20 20 re f", "bw gray level1pattern", psLevel1},
        {"/Pattern cs /Cell scn 0 0 20 20 re f", "bw gray level1pattern", psLevel1Sep},
        {"/Pattern cs /Cell scn 1 1 8 8 re f", "bw gray", psLevel1},
        {"/Pattern cs /Cell scn 0 0 20 20 re f", "bw gray", psLevel2},
        {"/Pattern cs /Cell scn 0 0 20 20 re f", "bw gray", psLevel3Sep},
        // An image mask in a pattern colour needs the pattern as a mask, which level 1 lacks.
        {"/Pattern cs /Cell scn BI /IM true /W 8 /H 1 /F /AHx ID ff> EI", "level1pattern", psLevel1},
        {"/Pattern cs /Cell scn BI /IM true /W 8 /H 1 /F /AHx ID ff> EI", "", psLevel2},
        {"/G1 Do", "bw gray", psLevel1},
    });
}

TEST_F(PreScan, InlineImageDataAreConsumed)
{
    // Twelve bytes of one-bit gray samples that read "EI 1 0 0 rg ": left unread, the parser would take the
    // first two for the end of the image and paint the rest in red.
    for (const char *filter : {"", "/F /AHx "}) {
        const std::string data = *filter ? "454920312030203020726720>" : "EI 1 0 0 rg ";
        std::vector<std::string> messages;
        EXPECT_EQ(scan(std::string("BI /W 96 /H 1 /CS /G /BPC 1 ") + filter + "ID " + data + "\nEI\n0 0 5 5 re f",
                       psLevel2, &messages),
                  "bw gray")
            << filter;
        EXPECT_EQ(messages, std::vector<std::string>{}) << filter;
    }
}

} // namespace
