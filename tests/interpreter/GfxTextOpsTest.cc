#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/TestSupport.h"

namespace {

using interptest::CallsCase;
using interptest::contentCalls;
using interptest::expectCalls;
using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::RecordingOutputDev;

// F1: a simple font in which the space is 250 units wide, a 500 and b 1000 (every other code 0). F2 and F3:
// composite fonts over Identity-H and Identity-V in which CID 32 is 500 units wide, CID 97 250. T3: a Type 3
// font whose glyph procedures are objects 5 to 8 (typeThreeProcs); d has none.
std::string fontResources()
{
    std::string widths;
    for (int code = 32; code <= 98; ++code) {
        widths += code == 32 ? "250 " : code == 97 ? "500 " : code == 98 ? "1000 " : "0 ";
    }
    const std::string cidFont = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry "
                                "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [32 [500] 97 [250]] >>";
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 98 /Widths [" +
           widths +
           "] >> "
           "/F2 << /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [" +
           cidFont +
           "] >> "
           "/F3 << /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-V /DescendantFonts [" +
           cidFont +
           "] >> "
           "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs << /a 5 0 R /b 6 0 R /c 7 0 R /e 8 0 R >> "
           "/Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e] >> "
           "/FirstChar 97 /LastChar 101 /Widths [1000 500 500 500 500] >> >> "
           "/Pattern << /P0 9 0 R >> >>";
}

const std::vector<std::string> typeThreeProcs = {
    // a declares itself uncoloured, so its rg is ignored; b takes its colour.
    testsupport::PdfBuilder::stream("", "1000 0 0 0 750 750 d1 1 0 0 rg 0 0 750 750 re f"),
    testsupport::PdfBuilder::stream("", "500 0 d0 0 1 0 rg 0 0 10 10 re f"),
    // c draws itself.
    testsupport::PdfBuilder::stream("", "500 0 d0 BT /T3 1 Tf (c) Tj ET"),
    // e leaves two states saved.
    testsupport::PdfBuilder::stream("", "500 0 d0 q q 1 0 0 1 5 5 cm"),
    // 9: a pattern for pattern-filled text, of one cell over the text
    testsupport::PdfBuilder::stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 100 /YStep 100 /Resources << >>",
        "0 0 5 5 re f"),
};

// A page whose resources hold the fonts above.
OnePage textPage(const std::string &content)
{
    return OnePage(content, fontResources(), typeThreeProcs);
}

// The first `n` numbers of each drawChar call: origin, advance and, with n = 6, the origin offset.
std::vector<std::string> glyphs(const RecordingOutputDev &dev, int n = 4)
{
    std::vector<std::string> out;
    for (const std::string &entry : dev.calls) {
        if (!entry.starts_with("drawChar ")) {
            continue;
        }
        std::istringstream in(entry.substr(9));
        std::string field, kept;
        for (int i = 0; i < n && in >> field; ++i) {
            kept += (i ? " " : "") + field;
        }
        out.push_back(kept);
    }
    return out;
}

// Composite fonts find their CMaps through the configuration; Identity-H and Identity-V need no data files.
class GfxTextOps : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
};

struct AdvanceCase
{
    std::string content;
    std::vector<std::string> glyphs;
    int fields = 4;
};

TEST_F(GfxTextOps, GlyphOriginsAndAdvances)
{
    const std::vector<AdvanceCase> cases = {
        // (width × size + character spacing) × horizontal scaling: (0.5 × 10 + 1) × 0.5.
        {"BT /F1 10 Tf 50 Tz 1 Tc 10 20 Td (ab) Tj ET", {"10 20 3 0", "13 20 5.5 0"}},
        // Word spacing goes to the one-byte code 32 only.
        {"BT /F1 10 Tf 5 Tw (a a) Tj ET", {"0 0 5 0", "5 0 7.5 0", "12.5 0 5 0"}},
        {"BT /F2 10 Tf 5 Tw <00200061> Tj ET", {"0 0 5 0", "5 0 2.5 0"}},
        // TJ numbers move by a thousandth of the font size, horizontally scaled.
        {"BT /F1 12 Tf [(a) 1000 (b)] TJ ET", {"0 0 6 0", "-6 0 12 0"}},
        {"BT /F1 12 Tf 50 Tz [(a) 1000 (b)] TJ ET", {"0 0 3 0", "-3 0 6 0"}},
        // Vertical writing: the advance runs down, with the character spacing, and the origin offset is half
        // the width across and the default vertical origin up.
        {"BT /F3 10 Tf 2 Tc 5 Tw 50 Tz <00200020> Tj ET", {"0 0 0 -8 2.5 8.8", "0 -8 0 -8 2.5 8.8"}, 6},
        {"BT /F3 10 Tf [<0020> 500 <0020>] TJ ET", {"0 0 0 -10", "0 -15 0 -10"}},
        {"BT /F1 10 Tf 3 Ts 2 0 0 2 100 50 Tm (a) Tj ET", {"100 56 10 0"}},
        {"BT /F1 10 Tf 0 1 -1 0 100 50 Tm (ab) Tj ET", {"100 50 0 5", "100 55 0 10"}},
        // The quote operators go to the next line first; the double quote sets both spacings.
        {"BT /F1 10 Tf 12 TL 0 100 Td (a) ' (b) ' ET", {"0 88 5 0", "0 76 10 0"}},
        {"BT /F1 10 Tf 12 TL 0 100 Td 3 1 (a a) \" ET", {"0 88 6 0", "6 88 6.5 0", "12.5 88 6 0"}},
        {"BT /F1 10 Tf 5 -14 TD (a) Tj T* (b) Tj ET", {"5 -14 5 0", "5 -28 10 0"}},
        // BT starts over at the origin, Tm at its translation.
        {"BT /F1 10 Tf 5 5 Td ET BT (a) Tj 1 0 0 1 7 7 Tm (a) Tj ET", {"0 0 5 0", "7 7 5 0"}},
    };
    for (const AdvanceCase &c : cases) {
        ErrorCapture errors;
        RecordingOutputDev dev;
        textPage(c.content).display(&dev);
        EXPECT_EQ(glyphs(dev, c.fields), c.glyphs) << c.content;
        EXPECT_TRUE(errors.messages().empty()) << c.content << ": " << errors.messages()[0];
    }
}

TEST_F(GfxTextOps, DeviceCallsOfTheTextOperators)
{
    const std::vector<CallsCase> cases = {
        {"BT /F1 10 Tf (ab) Tj ET",
         {"beginTextObject", "updateTextMat", "updateTextPos", "updateFont", "beginTextShowOp", "beginString ab",
          "drawChar 0 0 5 0 0 0 97 1 U+97", "drawChar 5 0 10 0 0 0 98 1 U+98", "endString", "endTextShowOp",
          "endTextObject"},
         {}},
        // The font reaches the device once, before the first text shown after a change.
        {"/F1 10 Tf 2 Tc 3 Tw 50 Tz 4 TL 1 Tr 2 Ts 12 TL 3 1 () \" () Tj",
         {"updateCharSpace", "updateWordSpace", "updateHorizScaling", "updateRender", "updateRise", "updateFont",
          "updateWordSpace", "updateCharSpace", "updateTextPos", "beginTextShowOp", "beginString ", "endString",
          "endTextShowOp", "beginTextShowOp", "beginString ", "endString", "endTextShowOp"},
         {}},
        {"/F1 10 Tf [(a) -500 /x] TJ",
         {"updateFont", "beginTextShowOp", "beginString a", "drawChar 0 0 5 0 0 0 97 1 U+97", "endString",
          "updateTextShift -500", "endTextShowOp"},
         {"Element of show/space array must be number or string"}},
        // Without a font nothing is shown and the quote operators do not move either.
        {"12 TL (a) Tj (a) ' 1 2 (a) \" [(a)] TJ",
         {},
         {"No font in show", "No font in move/show", "No font in move/set/show", "No font in show/space"}},
        {"/F9 10 Tf (a) Tj", {}, {"Unknown font tag 'F9'", "No font in show"}},
        {"/F1 10 Tf 2 0 0 2 0 0 cm (a) Tj (a) Tj 1 0 0 1 5 0 cm (a) Tj",
         {"updateCTM 2 0 0 2 0 0", "updateFont", "beginTextShowOp", "beginString a", "drawChar 0 0 5 0 0 0 97 1 U+97",
          "endString", "endTextShowOp", "beginTextShowOp", "beginString a", "drawChar 5 0 5 0 0 0 97 1 U+97",
          "endString", "endTextShowOp", "updateCTM 1 0 0 1 5 0", "updateFont", "beginTextShowOp", "beginString a",
          "drawChar 10 0 5 0 0 0 97 1 U+97", "endString", "endTextShowOp"},
         {}},
        // Render mode 7 is the device's to honour: the glyphs still arrive.
        {"/F1 10 Tf 7 Tr (a) Tj",
         {"updateRender", "updateFont", "beginTextShowOp", "beginString a", "drawChar 0 0 5 0 0 0 97 1 U+97",
          "endString", "endTextShowOp"},
         {}},
    };
    expectCalls(cases, fontResources(), typeThreeProcs);

    // A device that takes whole strings.
    expectCalls({{"BT /F1 10 Tf (ab) Tj [(a) 1000 (b)] TJ ET",
                  {"beginTextObject", "updateTextMat", "updateTextPos", "updateFont", "beginTextShowOp",
                   "drawString ab", "endTextShowOp", "beginTextShowOp", "drawString a", "updateTextShift 1000",
                   "drawString b", "endTextShowOp", "endTextObject"},
                  {}}},
                fontResources(), typeThreeProcs, [](RecordingOutputDev &dev) { dev.charByChar = false; });
}

TEST_F(GfxTextOps, WholeStringsAdvanceLikeTheirCharacters)
{
    for (const char *content : {"BT /F1 10 Tf 50 Tz 1 Tc 3 Tw (ab a) Tj ET", "BT /F2 10 Tf 1 Tc 3 Tw <00200061> Tj ET",
                                "BT /F3 10 Tf 1 Tc 3 Tw <00200061> Tj ET"}) {
        double point[2][2];
        for (bool charByChar : {true, false}) {
            RecordingOutputDev dev;
            dev.charByChar = charByChar;
            OnePage page = textPage(content);
            Gfx &gfx = page.display(&dev);
            point[charByChar][0] = gfx.getState()->getCurTextX();
            point[charByChar][1] = gfx.getState()->getCurTextY();
        }
        EXPECT_DOUBLE_EQ(point[0][0], point[1][0]) << content;
        EXPECT_DOUBLE_EQ(point[0][1], point[1][1]) << content;
        EXPECT_TRUE(point[0][0] != 0 || point[0][1] != 0) << content;
    }
}

TEST_F(GfxTextOps, HiddenTextIsCountedAndStillAdvances)
{
    const auto hide = [](Gfx &gfx) { GfxTestAccess::setOptionalContentVisible(gfx, false); };
    const char *content = "BT /F1 10 Tf (abc) Tj [(ab) 100 (a)] TJ (a a) ' ET";
    for (bool charByChar : {true, false}) {
        RecordingOutputDev dev;
        dev.charByChar = charByChar;
        dev.charCount = true;
        OnePage page = textPage(content);
        Gfx &gfx = page.display(&dev, hide);
        std::vector<std::string> counts;
        for (const std::string &entry : contentCalls(dev)) {
            EXPECT_FALSE(entry.starts_with("drawChar") || entry.starts_with("drawString")) << entry;
            if (entry.starts_with("incCharCount")) {
                counts.push_back(entry);
            }
        }
        EXPECT_EQ(counts,
                  (std::vector<std::string>{"incCharCount 3", "incCharCount 2", "incCharCount 1", "incCharCount 3"}));
        // 15 for abc, 15 - 1 + 5 for the TJ, 12.5 for the last line, which starts at x 0.
        EXPECT_DOUBLE_EQ(gfx.getState()->getCurTextX(), 12.5);
    }
    RecordingOutputDev uncounted;
    textPage(content).display(&uncounted, hide);
    EXPECT_EQ(uncounted.count("incCharCount"), 0);
    EXPECT_EQ(uncounted.count("beginString"), 4) << "the strings are still walked";
}

TEST_F(GfxTextOps, ShownBytesCountAsWork)
{
    const auto levelAfter = [](const std::string &text) {
        RecordingOutputDev dev;
        OnePage page = textPage("BT /F1 1 Tf (" + text + ") Tj ET");
        Gfx &gfx = page.display(&dev);
        return GfxTestAccess::updateLevel(gfx);
    };
    EXPECT_EQ(levelAfter(std::string(100, 'a')) - levelAfter(""), 1000);
}

//------------------------------------------------------------------------
// Pattern-filled text
//------------------------------------------------------------------------

// Logs, beside the calls, the render mode and the clip box in user space at every updateRender.
class RenderProbe : public RecordingOutputDev
{
public:
    std::vector<std::string> renders;

    void updateRender(GfxState *state) override
    {
        RecordingOutputDev::updateRender(state);
        double x0, y0, x1, y1;
        state->getUserClipBBox(&x0, &y0, &x1, &y1);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%d %g %g %g %g", state->getRender(), x0, y0, x1, y1);
        renders.emplace_back(buf);
    }
};

TEST_F(GfxTextOps, PatternFilledTextBecomesAClipThePatternPaintsThrough)
{
    RenderProbe dev;
    OnePage page = textPage("/Pattern cs /P0 scn BT /F1 10 Tf 2 Tr (ab) Tj ET");
    Gfx &gfx = page.display(&dev);
    EXPECT_EQ(contentCalls(dev), (std::vector<std::string>{"updateFillColorSpace",
                                                           "updateFillColor",
                                                           "beginTextObject",
                                                           "updateTextMat",
                                                           "updateTextPos",
                                                           "updateRender",
                                                           "updateFont",
                                                           "beginTextShowOp",
                                                           "beginString ab",
                                                           "saveState",
                                                           "updateRender",
                                                           "drawChar 0 0 5 0 0 0 97 1 U+97",
                                                           "drawChar 5 0 10 0 0 0 98 1 U+98",
                                                           "endString",
                                                           "saveTextPos",
                                                           "endTextObject",
                                                           "updateRender",
                                                           "saveState",
                                                           "updateFillColorSpace",
                                                           "updateStrokeColorSpace",
                                                           "updateLineWidth",
                                                           "updatePatternOpacity",
                                                           "saveState",
                                                           "updateCTM 1 0 0 1 0 0",
                                                           "clip",
                                                           "fill",
                                                           "restoreState",
                                                           "clearPatternOpacity",
                                                           "restoreState",
                                                           "restoreState",
                                                           "restoreTextPos",
                                                           "endTextShowOp",
                                                           "endTextObject"}));
    // Fill and stroke (2) becomes stroke and clip (5); the pattern then paints (0) through the text's box, 15
    // wide, widened by twice the font size and cut by the page.
    EXPECT_EQ(dev.renders[1].substr(0, 1), "5");
    EXPECT_EQ(dev.renders[2], "0 0 0 35 20");
    EXPECT_EQ(gfx.getState()->getRender(), 2);
    EXPECT_DOUBLE_EQ(gfx.getState()->getCurTextX(), 15) << "the text point survives the restore";

    // Hidden, the text gathers no clip and paints nothing, yet the render mode comes back.
    RenderProbe hidden;
    OnePage hiddenPage = textPage("/Pattern cs /P0 scn BT /F1 10 Tf (ab) Tj ET");
    const Gfx &hiddenGfx =
        hiddenPage.display(&hidden, [](Gfx &g) { GfxTestAccess::setOptionalContentVisible(g, false); });
    EXPECT_EQ(hidden.renders, (std::vector<std::string>{"7 0 0 200 100"}));
    EXPECT_EQ(hidden.count("saveTextPos") + hidden.count("restoreTextPos"), 0);
    EXPECT_EQ(hidden.count("restoreState"), 1);
    EXPECT_EQ(hiddenGfx.getState()->getRender(), 0);
}

//------------------------------------------------------------------------
// Type 3 glyphs
//------------------------------------------------------------------------

// Logs the fill colour (three components) at every fill, and can claim to have every glyph already.
class Type3Probe : public RecordingOutputDev
{
public:
    bool hasGlyphs = false;
    std::vector<std::string> fillColors;

    void fill(GfxState *state) override
    {
        RecordingOutputDev::fill(state);
        const GfxColor *c = state->getFillColor();
        fillColors.push_back(std::to_string(c->c[0]) + " " + std::to_string(c->c[1]) + " " + std::to_string(c->c[2]));
    }
    bool beginType3Char(GfxState *state, double x, double y, double dx, double dy, CharCode code, const Unicode *u,
                        int uLen) override
    {
        RecordingOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
        return hasGlyphs;
    }
};

TEST_F(GfxTextOps, TypeThreeGlyphsRunTheirProcedures)
{
    Type3Probe dev;
    textPage("BT /T3 10 Tf 5 5 Td (a) Tj ET").display(&dev);
    // The glyph's CTM scales glyph space by the font matrix and size and puts its origin at the text point:
    // the page's CTM is [1 0 0 -1 0 100].
    EXPECT_EQ(contentCalls(dev),
              (std::vector<std::string>{"beginTextObject", "updateTextMat", "updateTextPos", "updateTextPos",
                                        "updateFont", "beginTextShowOp", "beginString a", "saveState",
                                        "updateCTM 1 0 0 1 0 0", "beginType3Char 5 5 0.1 0 97",
                                        "type3D1 1000 0 0 0 750 750", "fill", "endType3Char", "restoreState",
                                        "updateCTM 1 0 0 1 0 0", "endString", "endTextShowOp", "endTextObject"}));

    ErrorCapture errors;
    Type3Probe colors;
    OnePage page = textPage("0 0 1 rg BT /T3 10 Tf (ab) Tj ET");
    Gfx &gfx = page.display(&colors);
    EXPECT_EQ(colors.fillColors, (std::vector<std::string>{"0 0 65536", "0 65536 0"})) << "d1 locks, d0 does not";
    EXPECT_EQ(gfx.getState()->getFillColor()->c[2], 65536) << "the glyph's colour stays in the glyph";
    EXPECT_DOUBLE_EQ(gfx.getState()->getCurTextX(), 15);
    EXPECT_TRUE(errors.messages().empty());
}

TEST_F(GfxTextOps, TypeThreeProceduresThatFail)
{
    ErrorCapture errors;
    Type3Probe dev;
    OnePage page = textPage("BT /T3 10 Tf (cde) Tj ET 0 0 m 0 0 m");
    Gfx &gfx = page.display(&dev);
    EXPECT_EQ(errors.messages(),
              (std::vector<std::string>{"CharProc wants to draw a CharProc that is already being drawn",
                                        "Missing or bad Type3 CharProc entry"}));
    EXPECT_EQ(errors.records()[0].pos, -1);
    EXPECT_GT(errors.records()[1].pos, 0) << "the position of the showing operator";
    // Every glyph advanced, the missing one too, and e's open states were closed with the glyph.
    EXPECT_DOUBLE_EQ(gfx.getState()->getCurTextX(), 15);
    EXPECT_EQ(dev.count("saveState"), dev.count("restoreState"));
    EXPECT_EQ(dev.count("beginType3Char"), 4) << "c, the c that c shows, d and e";
    EXPECT_EQ(dev.count("endType3Char"), 4);
    EXPECT_EQ(GfxTestAccess::stackHeight(gfx), 1);
}

TEST_F(GfxTextOps, TypeThreeGlyphsTheDeviceAlreadyHasOrDrawsItself)
{
    Type3Probe cached;
    cached.hasGlyphs = true;
    textPage("BT /T3 10 Tf (ab) Tj ET").display(&cached);
    EXPECT_EQ(cached.count("beginType3Char"), 2);
    EXPECT_EQ(cached.count("fill") + cached.count("endType3Char") + cached.count("type3D0"), 0);
    EXPECT_EQ(cached.count("saveState"), 2);
    EXPECT_EQ(cached.count("restoreState"), 2);

    Type3Probe asChars;
    asChars.type3Glyphs = false;
    textPage("BT /T3 10 Tf (ab) Tj ET").display(&asChars);
    EXPECT_EQ(glyphs(asChars), (std::vector<std::string>{"0 0 10 0", "10 0 5 0"}));
    EXPECT_EQ(asChars.count("beginType3Char") + asChars.count("fill"), 0);
}

TEST_F(GfxTextOps, GlyphProceduresCountAgainstThePage)
{
    ErrorCapture errors;
    Type3Probe dev;
    textPage("BT /T3 10 Tf (bbbbb) Tj ET 0 0 1 1 re f").display(&dev, [](Gfx &gfx) {
        GfxTestAccess::budget(gfx).maxGlyphProcs = 3;
    });
    EXPECT_EQ(dev.fillColors.size(), 3u) << "three glyphs, and nothing after the budget ran out";
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content runs more than 3 Type 3 glyph procedures; the rest is not drawn"});
}

} // namespace
