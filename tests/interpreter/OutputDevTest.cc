/*
 * Checks what the OutputDev base class does for a device that overrides as little as possible: its
 * default answers, coordinate rounding, image fallbacks, profiling table and the colour profiles
 * it passes to a page's state. MinimalDev shows the defaults through return values and side
 * effects, while RecordingOutputDev shows which further calls a default makes. Profiles must be
 * set on the device before a state is prepared, because prepareGfxState is the step that passes
 * them on. The output-intent test reaches that step by constructing a Gfx, and the last test
 * displays a whole page.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/PageAttrs.h"
#include "graphics/GfxColorManagement.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::RecordingOutputDev;

// A device that answers only what every device must.
class MinimalDev : public OutputDev
{
public:
    bool usesTopDownYAxis() override { return false; }
    bool prefersDrawChar() override { return true; }
    bool interpretsType3Glyphs() override { return true; }
};

// At 72 dpi without rotation one user unit is one device unit. The final false keeps the y axis
// pointing up, in line with MinimalDev::usesTopDownYAxis.
GfxState pageState()
{
    const PDFRectangle box(0, 0, 100, 100);
    return GfxState(72, 72, &box, 0, false);
}

// Null stands in for the patterns, shadings and interpreter, so this test also requires that the
// defaults answer without looking at those arguments.
TEST(OutputDevDefaults, QueriesAndFillsAnswerTheirDefaults)
{
    MinimalDev dev;
    const PDFRectangle box(0, 0, 100, 100);
    GfxState state(72, 72, &box, 0, false);
    EXPECT_FALSE(dev.handlesTilingPatternFill());
    // PDF defines shading types 1 to 7.
    for (int type = 1; type <= 7; ++type) {
        EXPECT_FALSE(dev.handlesShadedFill(type)) << type;
    }
    EXPECT_FALSE(dev.handlesFillColorStop());
    EXPECT_FALSE(dev.handlesDrawForm());
    EXPECT_TRUE(dev.wantsNonText());
    EXPECT_FALSE(dev.wantsCharCount());
    EXPECT_FALSE(dev.wantsCropBoxClip());
    EXPECT_FALSE(dev.handlesJPXTransparency());
    // True lets the page display go on; a device would return false to take over or refuse the
    // slice.
    EXPECT_TRUE(dev.checkPageSlice(nullptr, 72, 72, 0, false, false, -1, -1, -1, -1, false, nullptr, nullptr, nullptr,
                                   nullptr));
    const double mat[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_FALSE(dev.tilingPatternFill(&state, nullptr, nullptr, nullptr, mat, 0, 0, 1, 1, 1, 1));
    EXPECT_FALSE(dev.functionShadedFill(&state, nullptr));
    EXPECT_FALSE(dev.axialShadedFill(&state, nullptr, 0, 1));
    EXPECT_FALSE(dev.supportsAxialExtend(&state, nullptr));
    EXPECT_FALSE(dev.radialShadedFill(&state, nullptr, 0, 1));
    EXPECT_FALSE(dev.supportsRadialExtend(&state, nullptr));
    EXPECT_FALSE(dev.gouraudTriangleShadedFill(&state, nullptr));
    EXPECT_FALSE(dev.patchMeshShadedFill(&state, nullptr));
    EXPECT_FALSE(dev.beginType3Char(&state, 0, 0, 0, 0, 65, nullptr, 0));
    EXPECT_TRUE(dev.checkTransparencyGroup(&state, true));
    EXPECT_FALSE(dev.getVectorAntialias());
    // The default setter keeps nothing, so the getter still answers false afterwards.
    dev.setVectorAntialias(true);
    EXPECT_FALSE(dev.getVectorAntialias());
    EXPECT_EQ(dev.getProfileTable(), nullptr);
}

TEST(OutputDevDefaults, UserToDeviceRoundsThroughTheDefaultCTM)
{
    struct Case
    {
        double ctm[6];
        double x, y;
        int dx, dy;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With the matrix a b c d e f, x becomes a*x + c*y + e and y becomes b*x + d*y + f. For the
    // fourth case that is 2 + 10 = 12 and -2 + 200 = 198. The fifth swaps the axes: 7.7 + 0.5
    // truncates to 8 and 3.2 + 0.5 to 3. Values beyond the int range are clamped, and NaN gives 0.
    const std::vector<Case> cases = {
        {{1, 0, 0, 1, 0, 0}, 0.4, 0.4, 0, 0},
        {{1, 0, 0, 1, 0, 0}, 0.6, 0.6, 1, 1},
        // Truncation toward zero after adding 0.5, not rounding: -0.6 + 0.5 is -0.1, -1.6 + 0.5 is -1.1.
        {{1, 0, 0, 1, 0, 0}, -0.6, -1.6, 0, -1},
        {{2, 0, 0, -2, 10, 200}, 1, 1, 12, 198},
        {{0, 1, 1, 0, 0, 0}, 3.2, 7.7, 8, 3},
        {{1, 0, 0, 1, 0, 0}, 1e300, -1e300, INT_MAX, INT_MIN},
        // NaN reaches both coordinates: 0 times NaN is NaN.
        {{1, 0, 0, 1, 0, 0}, nan, 5, 0, 0},
    };
    for (const Case &c : cases) {
        MinimalDev dev;
        dev.setDefaultCTM(c.ctm);
        // No case expects -7, so a coordinate that was never written shows up as a failure.
        int dx = -7, dy = -7;
        dev.cvtUserToDev(c.x, c.y, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.x << " " << c.y;
        EXPECT_EQ(dy, c.dy) << c.x << " " << c.y;
    }
    // Without a call to setDefaultCTM the matrix acts as the identity: 2.5 + 0.5 is 3, and 3.4 +
    // 0.5 truncates to 3.
    MinimalDev fresh;
    int dx, dy;
    fresh.cvtUserToDev(2.5, 3.4, &dx, &dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 3);
}

TEST(OutputDevDefaults, UpdateAllSendsTheStateInItsOrder)
{
    RecordingOutputDev dev;
    GfxState state = pageState();
    dev.updateAll(&state);
    // The whole list is compared, so an added, missing or moved update fails. Each colour space
    // comes before its colour, since the components have a meaning only within a space.
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"updateLineDash", "updateFlatness", "updateLineJoin",
                                                   "updateLineCap", "updateMiterLimit", "updateLineWidth",
                                                   "updateStrokeAdjust", "updateFillColorSpace", "updateFillColor",
                                                   "updateStrokeColorSpace", "updateStrokeColor", "updateBlendMode",
                                                   "updateFillOpacity", "updateStrokeOpacity", "updateFillOverprint",
                                                   "updateStrokeOverprint", "updateTransfer", "updateFont"}));
}

// Image data as the interpreter hands them over: a stream reading on from the content stream.
struct InlineData
{
    // The image stream has no length limit of its own and reads straight from content, so
    // content's next character shows how much an image call consumed. The rewind puts the first
    // read at the first byte.
    explicit InlineData(const std::string &bytes)
        : data(bytes), content(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull)),
          image(&content, Object(objNull), false, 0)
    {
        EXPECT_TRUE(content.rewind());
    }
    // The declaration order matters: content points into this string's buffer and image points to
    // content, so each must be built after the one it uses. For the same reason the object must
    // not be copied or moved.
    std::string data;
    MemStream content;
    EmbedStream image;
};

TEST(OutputDevDefaults, InlineImageMasksAreReadPast)
{
    GfxState state = pageState();
    MinimalDev dev;
    {
        InlineData in("ABCDEFGHIJ");
        // Rows of 9 one-bit samples take 2 bytes.
        dev.drawImageMask(&state, nullptr, &in.image, 9, 2, false, false, true);
        // Two rows of 2 bytes consume A to D.
        EXPECT_EQ(in.content.getChar(), 'E');
    }
    {
        InlineData in("ABCDEFGHIJ");
        // The last argument marks the data as inline; with false nothing may be read from the
        // stream.
        dev.drawImageMask(&state, nullptr, &in.image, 9, 2, false, false, false);
        EXPECT_EQ(in.content.getChar(), 'A') << "image XObjects are left alone";
    }
    {
        InlineData in("ABC");
        double base[6] = {1, 0, 0, 1, 0, 0};
        // The size asks for 100000 rows of 12500 bytes, but only 3 bytes exist, so the skip has to
        // stop at the end of the data instead of counting on.
        dev.setSoftMaskFromImageMask(&state, nullptr, &in.image, 100000, 100000, false, true, base);
        EXPECT_EQ(in.content.getChar(), EOF) << "short data end the skip";
    }
}

TEST(OutputDevDefaults, MaskedImagesFallBackToPlainImages)
{
    GfxState state = pageState();
    RecordingOutputDev dev;
    double base[6] = {1, 0, 0, 1, 0, 0};
    InlineData in("ABCD");
    // This call is inline and so gets a real stream that can be read past. The two below are not
    // inline and pass null.
    dev.setSoftMaskFromImageMask(&state, nullptr, &in.image, 9, 2, true, true, base);
    dev.drawMaskedImage(&state, nullptr, nullptr, 3, 4, nullptr, true, nullptr, 5, 6, true, false);
    dev.drawSoftMaskedImage(&state, nullptr, nullptr, 7, 8, nullptr, false, nullptr, 9, 10, nullptr, true);
    // Each default drops to a simpler call. The stencil keeps its size, inversion and inline flag,
    // while both masked images lose their masks: 3 4 and 7 8 reach drawImage, the mask sizes 5 6
    // and 9 10 do not.
    EXPECT_EQ(dev.calls,
              (std::vector<std::string>{"setSoftMaskFromImageMask (null) 9 2 1 1", "drawImageMask (null) 9 2 1 0 1",
                                        "drawMaskedImage (null) 3 4 5 6 1", "drawImage (null) 3 4 1 nomask 0",
                                        "drawSoftMaskedImage (null) 7 8 9 10", "drawImage (null) 7 8 0 nomask 0"}));
}

TEST(OutputDevDefaults, NewPageStatesGetTheDisplayProfile)
{
    MinimalDev dev;
    GfxState plain = pageState();
    // A device without a profile leaves the state without one.
    dev.prepareGfxState(&plain);
    EXPECT_FALSE(plain.getDisplayProfile());

    dev.setDisplayProfile(GfxState::sRGBProfile());
    ASSERT_TRUE(dev.getDisplayProfile());
    GfxState managed = pageState();
    dev.prepareGfxState(&managed);
    EXPECT_EQ(managed.getDisplayProfile(), dev.getDisplayProfile());
    // The state needs the transform as well as the profile, so preparing it must set up both.
    EXPECT_TRUE(managed.getXYZ2DisplayTransform());
}

// The owner's default profiles become the page's DefaultGray, DefaultRGB and DefaultCMYK spaces; a default it
// did not set stays what the state had.
TEST(OutputDevDefaults, NewPageStatesGetTheDefaultProfilesAsICCSpaces)
{
    MinimalDev dev;
    // A gray profile is built here from a 2.2 gamma curve and the D50 white point.
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    dev.setDefaultGrayProfile(make_GfxLCMSProfilePtr(cmsCreateGrayProfile(cmsD50_xyY(), gamma)));
    // The profile holds its own copy of the curve, so the curve is freed here, while the profile
    // goes to the smart pointer.
    cmsFreeToneCurve(gamma);
    dev.setDefaultRGBProfile(GfxState::sRGBProfile());
    GfxState state = pageState();
    // No CMYK profile is set on the device, so this pointer must come back unchanged after the
    // state is prepared.
    const GfxColorSpace *cmykBefore = state.getDefaultCMYKColorSpace();
    dev.prepareGfxState(&state);

    struct Expected
    {
        const GfxColorSpace *space;
        int nComps;
        GfxColorSpaceKind alt;
        const GfxLCMSProfilePtr &profile;
    } cases[] = {
        {state.getDefaultGrayColorSpace(), 1, csDeviceGray, dev.getDefaultGrayProfile()},
        {state.getDefaultRGBColorSpace(), 3, csDeviceRGB, dev.getDefaultRGBProfile()},
    };
    for (const Expected &c : cases) {
        ASSERT_NE(c.space, nullptr);
        // The kind has to be asserted before the cast below, which is valid only for an ICC-based
        // space.
        ASSERT_EQ(c.space->getKind(), csICCBased);
        const auto *icc = static_cast<const GfxICCBasedColorSpace *>(c.space);
        EXPECT_EQ(icc->getComponentCount(), c.nComps);
        EXPECT_EQ(icc->getAlternateSpace()->getKind(), c.alt);
        EXPECT_EQ(icc->getProfile(), c.profile);
    }
    EXPECT_EQ(state.getDefaultCMYKColorSpace(), cmykBefore);

    // Through its transform, not its alternate: sRGB to the sRGB display keeps a pure red.
    GfxColor red;
    red.c[0] = gfxColorComp1;
    red.c[1] = red.c[2] = 0;
    GfxRGB rgb;
    state.getDefaultRGBColorSpace()->getRGB(&red, &rgb);
    EXPECT_NEAR(compToDouble(rgb.r), 1.0, 0.01);
    EXPECT_NEAR(compToDouble(rgb.g), 0.0, 0.01);
    EXPECT_NEAR(compToDouble(rgb.b), 0.0, 0.01);
}

// A document's output-intent profile replaces the device's display profile in its page states; a document
// without one leaves the device's.
TEST(OutputDevDefaults, PageStatesTakeTheDocumentsOutputIntentProfile)
{
    // The test depends on this system file and stops at the assertion if it cannot be opened.
    std::ifstream file("/usr/share/color/icc/sRGB.icc", std::ios::binary);
    ASSERT_TRUE(file) << "icc-profiles-free is installed by tools/bootstrap";
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string icc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const bool withIntent : {true, false}) {
        SCOPED_TRACE(withIntent ? "with an output intent" : "without");
        testsupport::PdfSpec spec;
        // Object 4 holds the profile in both runs; only the catalog's reference to it differs. Its
        // Length is the byte count of the binary data, which may contain zero bytes.
        spec.bodies = {std::string("<< /Type /Catalog /Pages 2 0 R ") +
                           (withIntent ? "/OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 4 0 R >>]" : "") + " >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                       "<< /Length " + std::to_string(icc.size()) + " >>\nstream\n" + icc + "\nendstream"};
        auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
        ASSERT_TRUE(doc->isOk());
        MinimalDev dev;
        // The device has a profile in both runs, so the test shows which of the two wins rather
        // than whether one is found.
        dev.setDisplayProfile(GfxState::sRGBProfile());
        Page *page = doc->getCatalog()->getPage(1);
        // Constructing the interpreter is enough to prepare the state; no content is run.
        Gfx gfx(doc.get(), &dev, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0, nullptr, nullptr,
                nullptr);
        const GfxState *state = gfx.getState();
        if (withIntent) {
            // Without this check two null profiles would compare equal and the next line would
            // prove nothing.
            ASSERT_TRUE(doc->getCatalog()->getDisplayProfile());
            EXPECT_EQ(state->getDisplayProfile(), doc->getCatalog()->getDisplayProfile());
            EXPECT_EQ(state->getXYZ2DisplayTransforms(), doc->getCatalog()->getXYZ2DisplayTransforms());
        } else {
            EXPECT_EQ(state->getDisplayProfile(), dev.getDisplayProfile());
            EXPECT_TRUE(state->getXYZ2DisplayTransform());
        }
    }
}

TEST(OutputDevProfiling, RecordsAndTables)
{
    ProfileRecord record;
    // The larger time comes first, so min has to move on the second call while max has to stay.
    record.addTiming(2.0);
    record.addTiming(1.0);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.total, 3.0);
    EXPECT_EQ(record.min, 1.0);
    EXPECT_EQ(record.max, 2.0);

    MinimalDev dev;
    EXPECT_FALSE(dev.endProfile());
    dev.startProfile();
    ProfileTable *first = dev.getProfileTable();
    ASSERT_NE(first, nullptr);
    (*first)["q"].addTiming(1);
    // Starting again without ending drops the table that `first` points to, so `first` must not be
    // used from here on.
    dev.startProfile();
    EXPECT_TRUE(dev.getProfileTable()->empty()) << "a new table replaces the old one";
    EXPECT_TRUE(dev.endProfile());
    // The first endProfile discarded the table, so a second one finds nothing to end.
    EXPECT_FALSE(dev.endProfile());
    EXPECT_EQ(dev.getProfileTable(), nullptr);
}

TEST(OutputDevDefaults, AMinimalDeviceTakesAWholePage)
{
    testsupport::ErrorCapture errors;
    MinimalDev dev;
    // The page touches text, an inline image, a graphics state, an image XObject, a shading and
    // marked content. The inline image needs 2 * 2 * 3 = 12 bytes, exactly the characters between
    // ID and EI. Sh0 and MC0 are not defined in the resources, and the test expects no message
    // about them.
    interptest::OnePage page(
        "q 1 0 0 1 5 5 cm 0 0 10 10 re f BT /F1 12 Tf (Hello) Tj ET "
        "BI /W 2 /H 2 /BPC 8 /CS /RGB ID 0123456789ab EI "
        "/GS0 gs /Im0 Do /Sh0 sh /OC /MC0 BDC EMC Q",
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
        "/ExtGState << /GS0 << /ca 0.5 >> >> /XObject << /Im0 5 0 R >> >>",
        {testsupport::PdfBuilder::stream(
            "/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ab")});
    // Page::display is called directly, unlike OnePage::display, so the whole path of a page
    // display runs on the defaults.
    page.page->display(&dev, 72, 72, 0, false, true, false);
    EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
}

} // namespace
