#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::contentCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using testsupport::RecordingOutputDev;

// A recording device that also keeps what the image operations were lent.
class ImageProbe : public RecordingOutputDev
{
public:
    std::vector<int> colorKey; // the first 8 colour-key entries
    int imageComps = -1;       // components of the image's colour space
    GfxColorSpaceKind imageKind{};
    bool matte = false;
    std::vector<int> matteColor; // its first 3 components

    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                   bool interpolate, const int *maskColors, bool inlineImg) override
    {
        keep(colorMap);
        if (maskColors) {
            colorKey.assign(maskColors, maskColors + 8);
        }
        RecordingOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                             GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap *maskColorMap, bool maskInterpolate) override
    {
        keep(colorMap);
        matte = maskColorMap->getUseMatte();
        const GfxColor *m = maskColorMap->getMatteColor();
        matteColor.assign(m->c, m->c + 3);
        RecordingOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                                maskWidth, maskHeight, maskColorMap, maskInterpolate);
    }

private:
    void keep(GfxImageColorMap *colorMap)
    {
        imageComps = colorMap->getColorSpace()->getComponentCount();
        imageKind = colorMap->getColorSpace()->getKind();
    }
};

// The device calls of the contents with the state bookkeeping (q, Q, cm) left out.
std::vector<std::string> paintCalls(const RecordingOutputDev &dev)
{
    std::vector<std::string> calls;
    for (const std::string &call : contentCalls(dev)) {
        if (call != "saveState" && call != "restoreState" && call.rfind("updateCTM", 0) != 0) {
            calls.push_back(call);
        }
    }
    return calls;
}

struct ImageCase
{
    std::string content;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

void expectImageCases(const std::vector<ImageCase> &cases, const std::string &resources = "<< >>",
                      const std::vector<std::string> &extra = {}, bool consume = true)
{
    for (const ImageCase &c : cases) {
        ErrorCapture errors;
        ImageProbe dev;
        dev.consumeImages = consume;
        OnePage(c.content, resources, extra).display(&dev);
        EXPECT_EQ(paintCalls(dev), c.calls) << c.content;
        EXPECT_EQ(errors.messages(), c.messages) << c.content;
    }
}

const std::string bad = "Bad image parameters";

// Every case ends with "5 w": its updateLineWidth shows that the parser went on after EI.
TEST(GfxImage, InlineImageParameters)
{
    const std::string gray20 = " /BPC 8 /CS /G ID " + std::string(20, 'x') + " EI 5 w";
    expectImageCases({
        {"BI /W 10.7 /H 2" + gray20, {"drawImage (null) 10 2 0 nomask 1", "updateLineWidth"}, {}},
        {"BI /Width 10 /H 2 /I true" + gray20, {"drawImage (null) 10 2 1 nomask 1", "updateLineWidth"}, {}},
        {"BI /W 0 /H 2" + gray20, {"updateLineWidth"}, {bad}},
        {"BI /W (a) /H 2" + gray20, {"updateLineWidth"}, {bad}},
        {"BI /W 10 /H 2 /IM 1" + gray20, {"updateLineWidth"}, {bad}},
        {"BI /W 10 /H 2 /CS /G ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        {"BI /W 10 /H 2 /BPC 8 ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        {"BI /W 10 /H 2 /BPC 8 /CS /Nonsense ID xx EI 5 w", {"updateLineWidth"}, {"Bad color space 'Nonsense'", bad}},
        // The size limit keeps width times height below 2^31: 2147483640 / 32768 is 65535.
        {"BI /W 65535 /H 32768 /IM true ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        {"BI /W 65534 /H 32768 /IM true ID xx EI 5 w", {"drawImageMask (null) 65534 32768 0 0 1"}, {}},
        {"BI /W 2147483639 /H 1 /IM true ID xx EI 5 w", {"drawImageMask (null) 2147483639 1 0 0 1"}, {}},
        {"BI /W 2147483640 /H 1 /IM true ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        // Masks take one bit without BitsPerComponent and refuse any other depth.
        {"BI /W 8 /H 2 /IM true ID xx EI 5 w", {"drawImageMask (null) 8 2 0 0 1", "updateLineWidth"}, {}},
        {"BI /W 8 /H 2 /IM true /BPC 8 ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        {"BI /W 8 /H 2 /IM true /D [0.95 0] ID xx EI 5 w", {"drawImageMask (null) 8 2 1 0 1", "updateLineWidth"}, {}},
        {"BI /W 8 /H 2 /IM true /D [0.5 1] ID xx EI 5 w", {"drawImageMask (null) 8 2 0 0 1", "updateLineWidth"}, {}},
        {"BI /W 8 /H 2 /IM true /D 1 ID xx EI 5 w", {"updateLineWidth"}, {bad}},
        // Inline images take neither kind of mask stream, and a colour key needs numbers.
        {"BI /W 10 /H 2 /Mask [1 2] /BPC 8 /CS /G ID " + std::string(20, 'x') + " EI 5 w",
         {"drawImage (null) 10 2 0 mask 1", "updateLineWidth"},
         {}},
        {"BI /W 10 /H 2 /Mask [1 /N] /BPC 8 /CS /G ID xx EI 5 w",
         {"updateLineWidth"},
         {"Mask entry should be an integer but it's of type 4"}},
    });
}

TEST(GfxImage, InlineImageDataAreConsumedToEI)
{
    const std::string data = std::string(20, 'E') + "x";
    // A singular CTM, a device that wants no images, and one that reads none of the data: nothing of the data
    // reaches the parser.
    expectImageCases({{"0 0 0 0 0 0 cm BI /W 10 /H 2 /BPC 8 /CS /G ID " + data + " EI 5 w", {"updateLineWidth"}, {}},
                      {"BI /W 10 /H 2 /BPC 8 /CS /G ID " + data + " EI 5 w",
                       {"drawImage (null) 10 2 0 nomask 1", "updateLineWidth"},
                       {}}},
                     "<< >>", {}, false);
    {
        ErrorCapture errors;
        ImageProbe dev;
        dev.nonText = false;
        OnePage("BI /W 10 /H 2 /BPC 8 /CS /G ID " + data + " EI 5 w").display(&dev);
        EXPECT_EQ(paintCalls(dev), std::vector<std::string>{"updateLineWidth"});
        EXPECT_TRUE(errors.messages().empty());
    }
    expectImageCases({
        // A number where a key belongs is reported and passed over.
        {"BI /W 10 3 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'x') + " EI 5 w",
         {"drawImage (null) 10 2 0 nomask 1", "updateLineWidth"},
         {"Inline image dictionary key must be a name object"}},
        {"BI /W 10 /H 2", {}, {"End of file in inline image"}},
        {"EI 5 w", {"updateLineWidth"}, {"Got 'EI' operator"}},
    });
}

TEST(GfxImage, InlineColorSpaceFromResources)
{
    ErrorCapture errors;
    ImageProbe dev;
    OnePage("BI /W 2 /H 1 /BPC 8 /CS /Cs1 ID xxxxxxxx EI", "<< /ColorSpace << /Cs1 /DeviceCMYK >> >>").display(&dev);
    EXPECT_EQ(dev.imageKind, csDeviceCMYK);
    EXPECT_TRUE(errors.messages().empty());
}

// Image XObjects Im1 (object 5) and, where a case needs them, mask streams (objects 6 and 7).
struct XObjectCase
{
    std::string imageDict;
    std::vector<std::string> masks;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

void expectXObjectCases(const std::vector<XObjectCase> &cases, const std::string &colorSpaces = "")
{
    for (const XObjectCase &c : cases) {
        ErrorCapture errors;
        ImageProbe dev;
        // The defaults would draw a masked image once more without its mask.
        dev.consumeImages = false;
        std::vector<std::string> extra{PdfBuilder::stream("/Type /XObject /Subtype /Image " + c.imageDict, "rgbrgb")};
        extra.insert(extra.end(), c.masks.begin(), c.masks.end());
        OnePage("q 10 0 0 10 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> " + colorSpaces + " >>", extra)
            .display(&dev);
        EXPECT_EQ(paintCalls(dev), c.calls) << c.imageDict;
        EXPECT_EQ(errors.messages(), c.messages) << c.imageDict;
    }
}

const std::string rgb2x1 = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
const std::string softMask2x1 =
    PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ab");

TEST(GfxImage, XObjectMasks)
{
    const std::string stencil =
        PdfBuilder::stream("/Width 8 /Height 1 /ImageMask true /Decode [1 0]", std::string(1, '\xff'));
    expectXObjectCases(
        {
            {rgb2x1, {}, {"drawImage ref 2 1 0 nomask 0"}, {}},
            // SMask wins over a colour key.
            {rgb2x1 + "/SMask 6 0 R /Mask [0 0 0 0 0 0]", {softMask2x1}, {"drawSoftMaskedImage ref 2 1 2 1"}, {}},
            {rgb2x1 + "/Mask 6 0 R", {stencil}, {"drawMaskedImage ref 2 1 8 1 1"}, {}},
            // An image XObject under Mask that does not call itself a stencil is a soft mask.
            {rgb2x1 + "/Mask 6 0 R",
             {PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8", "ab")},
             {"drawSoftMaskedImage ref 2 1 2 1"},
             {}},
            {rgb2x1 + "/Mask 6 0 R", {PdfBuilder::stream("/Width 8 /Height 1 /ImageMask false", "x")}, {}, {bad}},
            {rgb2x1 + "/Mask [0 0.5 0 0 0 0]",
             {},
             {"drawImage ref 2 1 0 mask 0"},
             {"Mask entry should be an integer but it's a real, trying to use it"}},
            {rgb2x1 + "/Mask [0 /Name]", {}, {}, {"Mask entry should be an integer but it's of type 4"}},
            // Mask sizes are held to the image's limits.
            {rgb2x1 + "/SMask 6 0 R", {PdfBuilder::stream("/Width 0 /Height 1 /BitsPerComponent 8", "")}, {}, {bad}},
            {rgb2x1 + "/SMask 6 0 R", {PdfBuilder::stream("/Width 2 /Height 1", "ab")}, {}, {bad}},
            // Soft masks of any one-component space, or of none, are taken as gray; more components are refused.
            {rgb2x1 + "/SMask 6 0 R",
             {PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "ab")},
             {},
             {bad}},
            {rgb2x1 + "/SMask 6 0 R",
             {PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /GrayRes", "ab")},
             {"drawSoftMaskedImage ref 2 1 2 1"},
             {}},
            {rgb2x1 + "/SMask 6 0 R",
             {PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8", "ab")},
             {"drawSoftMaskedImage ref 2 1 2 1"},
             {}},
            {rgb2x1 + "/SMask 6 0 R",
             {PdfBuilder::stream(
                 "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]", "ab")},
             {"drawSoftMaskedImage ref 2 1 2 1"},
             {}},
            {rgb2x1 + "/SMask 6 0 R",
             {PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /SepRes", "ab")},
             {"drawSoftMaskedImage ref 2 1 2 1"},
             {}},
        },
        "/ColorSpace << /GrayRes /DeviceGray /SepRes [/Separation /Spot /DeviceGray << /FunctionType "
        "2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >>");
}

// Every image and mask row handed to the device counts against the page's budget, before the device reads
// them: a form can place a tall image (or a tall mask) thousands of times for a few bytes of content.
TEST(GfxImage, ImageRowsCountAgainstThePage)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    // Each placement is 3 image rows and 7 mask rows; the inline mask is 2 rows.
    OnePage page("BI /W 8 /H 2 /IM true ID \xff\xff EI /I Do /I Do /I Do /I Do BI /W 8 /H 2 /IM true ID \xff\xff EI",
                 "<< /XObject << /I 5 0 R >> >>",
                 {PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 3 /BitsPerComponent 8 "
                                     "/ColorSpace /DeviceGray /SMask 6 0 R",
                                     "abc"),
                  PdfBuilder::stream("/Width 1 /Height 7 /BitsPerComponent 8", "abcdefg")});
    page.display(&dev, [](Gfx &gfx) { GfxTestAccess::budget(gfx).maxImageRows = 25; });
    EXPECT_EQ(dev.count("drawImageMask"), 1);
    EXPECT_EQ(dev.count("drawSoftMaskedImage"), 2);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content reads more than 25 image rows; the rest is not drawn"});
    EXPECT_EQ(GfxPageBudget().maxImageRows, 50'000'000);
}

TEST(GfxImage, ColorKeyEntriesAndMatte)
{
    struct Case
    {
        std::string imageDict;
        std::string smask;
        std::vector<int> colorKey;
        bool matte;
        std::vector<int> matteColor;
        std::vector<std::string> messages;
    };
    const std::string gray2x1 = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    const std::vector<Case> cases = {
        // Entries the array does not give stay 0; the length is not held against the components.
        {rgb2x1 + "/Mask [3 4.9]",
         "",
         {3, 4, 0, 0, 0, 0, 0, 0},
         false,
         {},
         {"Mask entry should be an integer but "
          "it's a real, trying to use it"}},
        {rgb2x1 + "/SMask 6 0 R", "/Matte [0.5 0 1]", {}, true, {32768, 0, 65536}, {}},
        {gray2x1 + "/SMask 6 0 R",
         "/Matte [0 0 0]",
         {},
         false,
         {0, 0, 0},
         {"Matte entry should have 1 components but has 3"}},
        {rgb2x1 + "/SMask 6 0 R",
         "/Matte [0 (a) 0]",
         {},
         false,
         {0, 0, 0},
         {"Matte entry 1 should be a number but it's of type 3"}},
    };
    for (const Case &c : cases) {
        ErrorCapture errors;
        ImageProbe dev;
        std::vector<std::string> extra{PdfBuilder::stream("/Subtype /Image " + c.imageDict, "rgbrgb"),
                                       PdfBuilder::stream("/Width 2 /Height 1 /BitsPerComponent 8 " + c.smask, "ab")};
        OnePage("/Im1 Do", "<< /XObject << /Im1 5 0 R >> >>", extra).display(&dev);
        EXPECT_EQ(dev.colorKey, c.colorKey) << c.imageDict;
        EXPECT_EQ(dev.matte, c.matte) << c.imageDict;
        if (!c.smask.empty()) {
            EXPECT_EQ(dev.matteColor, c.matteColor) << c.imageDict;
        }
        EXPECT_EQ(errors.messages(), c.messages) << c.imageDict;
    }
    // A matte on a mask of another size than the image's.
    ErrorCapture errors;
    ImageProbe dev;
    OnePage("/Im1 Do", "<< /XObject << /Im1 5 0 R >> >>",
            {PdfBuilder::stream("/Subtype /Image " + rgb2x1 + "/SMask 6 0 R", "rgbrgb"),
             PdfBuilder::stream("/Width 1 /Height 1 /BitsPerComponent 8 /Matte [0 0 0]", "a")})
        .display(&dev);
    EXPECT_FALSE(dev.matte);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Softmask with matte entry 1 x 1 must have same geometry as "
                                                          "the image 2 x 1"});
}

TEST(GfxImage, XObjectImagesSkippedOrHidden)
{
    // A device that wants no images never has them read; a singular CTM reads them without a device call.
    for (bool nonText : {false, true}) {
        ErrorCapture errors;
        ImageProbe dev;
        dev.nonText = nonText;
        OnePage("q 0 0 0 0 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                {PdfBuilder::stream("/Subtype /Image " + rgb2x1, "rgbrgb")})
            .display(&dev);
        EXPECT_EQ(paintCalls(dev), std::vector<std::string>{});
        EXPECT_TRUE(errors.messages().empty());
    }
    // Hidden optional content on the XObject: nothing happens at all.
    ErrorCapture errors;
    ImageProbe dev;
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >> >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject "
                   "<< /Im1 5 0 R >> >> >>",
                   PdfBuilder::stream("", "/Im1 Do"),
                   PdfBuilder::stream("/Subtype /Image /OC 6 0 R " + rgb2x1, "rgbrgb"),
                   "<< /Type /OCG /Name (Hidden) >>"};
    auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
    Page *page = doc->getCatalog()->getPage(1);
    Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr, nullptr);
    Object contents = page->getContents();
    gfx.display(&contents);
    EXPECT_EQ(dev.count("drawImage"), 0);
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace

namespace {

TEST(GfxImage, MasksFilledWithAPatternGoThroughThePatternFill)
{
    ErrorCapture errors;
    ImageProbe dev;
    OnePage("/Pattern cs /P0 scn BI /W 8 /H 2 /IM true ID xx EI 5 w", "<< /Pattern << /P0 5 0 R >> >>",
            {PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                "/Resources << >>",
                                "0 0 5 5 re f")})
        .display(&dev);
    EXPECT_EQ(dev.count("setSoftMaskFromImageMask"), 1);
    // The parser went on after EI.
    EXPECT_EQ(paintCalls(dev).back(), "updateLineWidth");
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace

namespace {

// Hidden optional content draws no inline image, but its data are still read up to EI.
TEST(GfxImage, HiddenInlineImagesAreConsumed)
{
    ErrorCapture errors;
    ImageProbe dev;
    testsupport::PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Properties "
        "<< /L0 5 0 R >> >> >>",
        PdfBuilder::stream("", "/OC /L0 BDC BI /W 10 /H 2 /BPC 8 /CS /G ID " + std::string(20, 'E') + " EI EMC 5 w"),
        "<< /Type /OCG /Name (Hidden) >>"};
    auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
    Page *page = doc->getCatalog()->getPage(1);
    {
        Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr, nullptr);
        Object contents = page->getContents();
        gfx.display(&contents);
    }
    EXPECT_EQ(dev.count("drawImage"), 0);
    EXPECT_EQ(paintCalls(dev).back(), "updateLineWidth");
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace

namespace {

// A 2 x 1 RGBA JPEG 2000 codestream in a JP2 file, written by PIL on OpenJPEG.
const char *const jpxRGBA =
    "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a703268000000166968647200000001000000"
    "020004070700000000000f636f6c7201000000000010000000a06a703263ff4fff5100320000000000020000000100000000000000000000"
    "00020000000100000000000000000004070101070101070101070101ff52000c00000001000004040001ff5c00044040ff64002500014372"
    "6561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90000a0000000000250001ff93df80200bb28a7fdf801805"
    "a2dddf8010093fcfb4080b17ffd9>";

// The decoder's alpha becomes a fourth component only for devices that handle it, and only when the image
// names no colour space or asks for it with SMaskInData.
TEST(GfxImage, JpegTwoThousandAlpha)
{
    struct Case
    {
        bool handles;
        std::string entries;
        GfxColorSpaceKind kind;
    };
    for (const Case &c : std::vector<Case>{
             {true, "", csDeviceRGBA},
             {false, "", csDeviceRGB},
             {true, "/ColorSpace /DeviceRGB", csDeviceRGB},
             {true, "/ColorSpace /DeviceRGB /SMaskInData 1", csDeviceRGBA},
         }) {
        ErrorCapture errors;
        ImageProbe dev;
        dev.jpxTransparency = c.handles;
        dev.consumeImages = false;
        OnePage("/Im1 Do", "<< /XObject << /Im1 5 0 R >> >>",
                {PdfBuilder::stream(
                    "/Subtype /Image /Width 2 /Height 1 /Filter [/ASCIIHexDecode /JPXDecode] " + c.entries, jpxRGBA)})
            .display(&dev);
        EXPECT_EQ(dev.count("drawImage"), 1) << c.entries;
        EXPECT_EQ(dev.imageKind, c.kind) << c.handles << " " << c.entries;
        EXPECT_TRUE(errors.messages().empty()) << c.entries;
    }
}

} // namespace
