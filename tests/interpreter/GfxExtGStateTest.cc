/*
 * Checks the gs operator, which applies the entries of a named ExtGState dictionary to the
 * graphics state. Most tests give runCases a table of entries; it runs "/G gs" on a page holding
 * them and compares the device calls, the error messages and, where a check is given, the
 * resulting state. Entries of the wrong type are often skipped without a word, while others are
 * reported, and the tables fix which is which. Soft masks are the involved case: their group is
 * drawn in the middle of the operator, so the order of the entries matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fonts/GfxFont.h"
#include "graphics/Function.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::contentCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using testsupport::RecordingOutputDev;

// Functions of one input: an identity, and one with two outputs.
const std::string identityFunc = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
// A valid function on its own, but a soft mask needs exactly one output, so it is refused there.
const std::string twoOutputFunc = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";

// A soft-mask group stream (object 5): an isolated group in DeviceGray that fills its box.
const std::string maskGroup =
    PdfBuilder::stream("/BBox [0 0 50 40] /Group << /S /Transparency /CS /DeviceGray /I true >>", "0 0 50 40 re f");

struct GStateCase
{
    // The entries of ExtGState /G, which "/G gs" applies.
    std::string entries;
    // The full list in order, so an empty one states that the entry must not reach the device at
    // all.
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    // Checks the state after the operator; may be empty.
    std::function<void(const GfxState &)> check;
};

void runCases(const std::vector<GStateCase> &cases)
{
    for (const GStateCase &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        // The extra objects are numbered from 5: the mask group is 5, a form without a Group entry
        // is 6 and the font is 7. The cases refer to them by these numbers, so the order here must
        // not change.
        OnePage page("/G gs", "<< /ExtGState << /G << " + c.entries + " >> >> >>",
                     {maskGroup, PdfBuilder::stream("/BBox [0 0 1 1]", ""),
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
        Gfx &gfx = page.display(&dev);
        EXPECT_EQ(contentCalls(dev), c.calls) << c.entries;
        EXPECT_EQ(errors.messages(), c.messages) << c.entries;
        // Calling an empty std::function throws, so cases without a check have to be skipped.
        if (c.check) {
            c.check(*gfx.getState());
        }
    }
}

std::vector<double> dashOf(const GfxState &s, double *phase)
{
    return s.getLineDash(phase);
}

TEST(GfxExtGState, OpacitiesOverprintAndLineParameters)
{
    // Opacities and line widths take any number, but OPM, LC and LJ want an integer: 1.0 is
    // ignored in silence, while LC 7 has the right type and a bad value and is reported. The dash
    // follows the same pattern: [3 0] is skipped because its first element is no array, and [[3
    // 2]] is reported because the phase is absent.
    runCases({
        {"/ca 1.5 /CA -0.2",
         {"updateFillOpacity", "updateStrokeOpacity"},
         {},
         [](const GfxState &s) {
             // Opacities are clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0.
             EXPECT_EQ(s.getFillOpacity(), 1);
             EXPECT_EQ(s.getStrokeOpacity(), 0);
         }},
        {"/ca (0.5) /CA /Half", {}, {}, [](const GfxState &s) { EXPECT_EQ(s.getFillOpacity(), 1); }},
        {"/OP true",
         {"updateStrokeOverprint", "updateFillOverprint"},
         {},
         [](const GfxState &s) {
             // OP alone also sets the fill overprint, after the stroke one.
             EXPECT_TRUE(s.getFillOverprint());
             EXPECT_TRUE(s.getStrokeOverprint());
         }},
        {"/OP true /op false",
         {"updateFillOverprint", "updateStrokeOverprint"},
         {},
         [](const GfxState &s) {
             // With op present each key sets its own side, and op is applied first, as the order
             // of the two calls shows.
             EXPECT_FALSE(s.getFillOverprint());
             EXPECT_TRUE(s.getStrokeOverprint());
         }},
        {"/OPM 1.0", {}, {}, [](const GfxState &s) { EXPECT_EQ(s.getOverprintMode(), 0); }},
        {"/OPM 1 /SA false",
         {"updateOverprintMode", "updateStrokeAdjust"},
         {},
         [](const GfxState &s) {
             EXPECT_EQ(s.getOverprintMode(), 1);
             EXPECT_FALSE(s.getStrokeAdjust());
         }},
        {"/FL 2.7", {"updateFlatness"}, {}, [](const GfxState &s) { EXPECT_EQ(s.getFlatness(), 2); }},
        {"/LW 3 /ML 4.5",
         {"updateLineWidth", "updateMiterLimit"},
         {},
         [](const GfxState &s) {
             EXPECT_EQ(s.getLineWidth(), 3);
             EXPECT_EQ(s.getMiterLimit(), 4.5);
         }},
        {"/LC 1 /LJ 2",
         {"updateLineCap", "updateLineJoin"},
         {},
         [](const GfxState &s) {
             EXPECT_EQ(s.getLineCap(), 1);
             EXPECT_EQ(s.getLineJoin(), 2);
         }},
        {"/LC 7 /LJ 1.0", {}, {"Wrong line cap style value '7'"}, {}},
        {"/D [[3 2] 0.5]",
         {"updateLineDash"},
         {},
         [](const GfxState &s) {
             double phase = 0;
             EXPECT_EQ(dashOf(s, &phase), (std::vector<double>{3, 2}));
             EXPECT_EQ(phase, 0.5);
         }},
        {"/D [[3 2]]", {}, {"Number of args mismatch for /D in ExtGState"}, {}},
        {"/D [3 0]", {}, {}, {}},
        {"/BM /Multiply",
         {"updateBlendMode"},
         {},
         [](const GfxState &s) { EXPECT_EQ(s.getBlendMode(), gfxBlendMultiply); }},
        {"/BM /Foo", {}, {"Invalid blend mode in ExtGState"}, {}},
        {"/AIS true /TK false",
         {"updateAlphaIsShape", "updateTextKnockout"},
         {},
         [](const GfxState &s) {
             EXPECT_TRUE(s.getAlphaIsShape());
             EXPECT_FALSE(s.getTextKnockout());
         }},
        {"/AIS 1 /TK (x)", {}, {}, {}},
    });
}

TEST(GfxExtGState, EntriesApplyInTheirFixedOrder)
{
    // The dictionary lists its entries in the reverse of the order in which they are applied, so
    // an implementation that walked the dictionary would fail. RI makes no device call and is
    // therefore checked through the state.
    runCases({{"/RI /Saturation /SMask /None /TK true /AIS true /TR /Identity /SA true /OPM 1 /OP true /op true "
               "/CA 0.5 /ca 0.5 /BM /Screen /FL 1 /D [[1] 0] /ML 2 /LJ 1 /LC 1 /LW 2",
               {"updateLineWidth", "updateLineCap", "updateLineJoin", "updateMiterLimit", "updateLineDash",
                "updateFlatness", "updateBlendMode", "updateFillOpacity", "updateStrokeOpacity", "updateFillOverprint",
                "updateStrokeOverprint", "updateOverprintMode", "updateStrokeAdjust", "updateTransfer",
                "updateAlphaIsShape", "updateTextKnockout", "clearSoftMask"},
               {},
               [](const GfxState &s) { EXPECT_STREQ(s.getRenderingIntent(), "Saturation"); }}});
}

TEST(GfxExtGState, TransferFunctions)
{
    // A transfer array needs one function for each of four components, so three are one too few.
    const std::string three = identityFunc + " " + identityFunc + " " + identityFunc;
    // The inner lambda has to capture n by value, as it runs long after the outer call has
    // returned.
    auto transferCount = [](size_t n) { return [n](const GfxState &s) { EXPECT_EQ(s.getTransfer().size(), n); }; };
    // The count is 0 for the identity, 1 for a single function and 4 for an array. A TR2 entry
    // takes precedence: with /TR2 /Default the function under TR is not used, and the count stays
    // 0.
    runCases({
        {"/TR /Identity", {"updateTransfer"}, {}, transferCount(0)},
        {"/TR " + identityFunc, {"updateTransfer"}, {}, transferCount(1)},
        {"/TR [" + three + " " + identityFunc + "]", {"updateTransfer"}, {}, transferCount(4)},
        {"/TR [" + three + "]", {}, {"Invalid transfer function in ExtGState"}, transferCount(0)},
        // One of four fails to parse: nothing changes, and only the function parser says why.
        {"/TR [" + three + " 5]", {}, {"Expected function dictionary or stream"}, transferCount(0)},
        {"/TR2 /Default /TR " + identityFunc, {"updateTransfer"}, {}, transferCount(0)},
        {"/TR 5", {}, {"Invalid transfer function in ExtGState"}, {}},
        {"/TR (f)", {}, {"Invalid transfer function in ExtGState"}, {}},
    });
}

TEST(GfxExtGState, SoftMasks)
{
    // The calls that draw the mask group. The old soft mask is cleared inside the saved state so
    // that it cannot affect the group, and the box is the /BBox of object 5.
    const std::vector<std::string> installed = {
        "saveState",
        "updateCTM 1 0 0 1 0 0",
        "clip",
        "clearSoftMask",
        "beginTransparencyGroup 0 0 50 40 cs 1 0 1",
        "fill",
        "endTransparencyGroup",
        "restoreState",
    };
    // The new mask is set after restoreState; if it were set earlier, the restore would undo it.
    auto with = [&](const std::string &last) {
        std::vector<std::string> calls = installed;
        calls.push_back(last);
        return calls;
    };
    // The number after the box is 1 for an Alpha mask and 0 for Luminosity, which is also what a
    // mask without /S gets. Object 6 is a form but has no Group entry, so it counts as a missing
    // group. An identity transfer is the same as none and gives no message.
    runCases({
        {"/SMask /None", {"clearSoftMask"}, {}, {}},
        {"/SMask /Foo", {}, {"Invalid soft mask in ExtGState"}, {}},
        {"/SMask 5", {}, {"Invalid soft mask in ExtGState"}, {}},
        {"/SMask << /S /Luminosity /G 6 0 R >>", {}, {"Invalid soft mask in ExtGState - missing group"}, {}},
        {"/SMask << /S /Luminosity >>", {}, {"Invalid soft mask in ExtGState - missing group"}, {}},
        {"/SMask << /S /Alpha /G 5 0 R >>", with("setSoftMask 0 0 50 40 1 notransfer"), {}, {}},
        {"/SMask << /S /Luminosity /G 5 0 R /TR /Identity >>", with("setSoftMask 0 0 50 40 0 notransfer"), {}, {}},
        {"/SMask << /G 5 0 R /TR " + identityFunc + " >>", with("setSoftMask 0 0 50 40 0 transfer"), {}, {}},
        // A transfer that is no 1-in, 1-out function is dropped, and the mask still installed.
        {"/SMask << /G 5 0 R /TR " + twoOutputFunc + " >>",
         with("setSoftMask 0 0 50 40 0 notransfer"),
         {"Invalid transfer function in soft mask in ExtGState"},
         {}},
    });
}

TEST(GfxExtGState, SoftMaskBackdrops)
{
    struct Case
    {
        std::string bc;
        // Expected components 0, 1, 31.
        std::array<int, 3> comps;
    };
    std::string forty;
    // Number i + 1 stands at index i, so index 31 must hold 32.
    for (int i = 0; i < 40; ++i) {
        forty += std::to_string(i + 1) + " ";
    }
    // A string among the numbers counts as 0, and negative values are kept: -0.25 is -16384. The
    // array is not cut to the single component of the group's DeviceGray, so the thirty-second
    // number still arrives in component 31 as 32 * 65536.
    const std::vector<Case> cases = {
        // The group's DeviceGray default: black.
        {"", {0, 0, 0}},
        {"/BC [0.5 (x)]", {32768, 0, 0}},
        {"/BC [" + forty + "]", {65536, 2 * 65536, 32 * 65536}},
        {"/BC [-0.25]", {-16384, 0, 0}},
    };
    for (const Case &c : cases) {
        RecordingOutputDev dev;
        OnePage page("/G gs", "<< /ExtGState << /G << /SMask << /G 5 0 R " + c.bc + " >> >> >> >>", {maskGroup});
        page.display(&dev);
        // Has to stop the test when no backdrop arrived, since the next lines dereference it.
        ASSERT_TRUE(dev.softMaskBackdrop) << c.bc;
        EXPECT_EQ(dev.softMaskBackdrop->c[0], c.comps[0]) << c.bc;
        EXPECT_EQ(dev.softMaskBackdrop->c[1], c.comps[1]) << c.bc;
        EXPECT_EQ(dev.softMaskBackdrop->c[31], c.comps[2]) << c.bc;
    }
}

TEST(GfxExtGState, AMaskGroupIsDrawnUnderTheIntentBeforeTheOperator)
{
    RecordingOutputDev dev;
    OnePage page("/Perceptual ri /G gs",
                 "<< /ExtGState << /G << /RI /AbsoluteColorimetric /SMask << /G 5 0 R >> >> >> >>", {maskGroup});
    // A copy of the text, because the state's own intent has changed by the time it is compared.
    std::string intentInGroup;
    // Set by the hook given to display, before the content runs, so it is valid once the group
    // begins.
    Gfx *gfx = nullptr;
    dev.onCall = [&](const std::string &call) {
        // The group's start is the one moment at which the state inside the mask can be observed;
        // after the operator both entries have been applied.
        if (call.starts_with("beginTransparencyGroup")) {
            intentInGroup = gfx->getState()->getRenderingIntent();
        }
    };
    page.display(&dev, [&](Gfx &g) { gfx = &g; });
    // The intent set by ri, not the one in the same dictionary: SMask is handled before RI.
    EXPECT_EQ(intentInGroup, "Perceptual");
    EXPECT_STREQ(gfx->getState()->getRenderingIntent(), "AbsoluteColorimetric");
}

TEST(GfxExtGState, FontsAndRenderingIntents)
{
    // Longer than the state keeps: the first 31 of these 40 characters remain.
    const std::string longName(40, 'x');
    // A font is taken only through a reference; a direct dictionary leaves the state without a
    // font and gives no message. Neither fonts nor intents make a device call. An intent given as
    // a string is ignored, so the state keeps its initial empty name.
    runCases({
        {"/Font [7 0 R 12]",
         {},
         {},
         [](const GfxState &s) {
             // Stops the check here if no font was set, because the next line uses the pointer.
             ASSERT_TRUE(s.getFont());
             // A font set this way has no name in the Font resources, so its tag is the name of
             // the ExtGState.
             EXPECT_EQ(s.getFont()->getTag(), "G");
             EXPECT_EQ(s.getFontSize(), 12);
         }},
        {"/Font [<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> 12]",
         {},
         {},
         [](const GfxState &s) { EXPECT_FALSE(s.getFont()); }},
        {"/Font [7 0 R]", {}, {"Number of args mismatch for /Font in ExtGState"}, {}},
        {"/Font 7 0 R", {}, {}, {}},
        {"/RI /" + longName,
         {},
         {},
         [&](const GfxState &s) { EXPECT_EQ(std::string(s.getRenderingIntent()), longName.substr(0, 31)); }},
        {"/RI (Perceptual)", {}, {}, [](const GfxState &s) { EXPECT_STREQ(s.getRenderingIntent(), ""); }},
    });
}

TEST(GfxExtGState, NamesThatGiveNoDictionary)
{
    // An absent name and an entry that is the number 5 are reported with different messages, and
    // in both cases nothing reaches the device.
    interptest::expectCalls(
        {{"/Nope gs", {}, {"ExtGState 'Nope' is unknown"}}, {"/Num gs", {}, {"ExtGState 'Num' is wrong type"}}},
        "<< /ExtGState << /Num 5 >> >>");
}

} // namespace
