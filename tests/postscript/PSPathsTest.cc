// PostScript paths, clips, tiling patterns and shadings: rectangles, cells in place, as a cell font and as a
// pattern dictionary, what a cell leaves behind, loops and chains of patterns, and which shadings each level
// writes or declines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/ErrorCapture.h"

namespace {

using pstest::contains;
using pstest::drawn;
using pstest::occurrences;
using pstest::Conversion;
using testsupport::PdfBuilder;

// A path is written as re only if its corners form an axis-parallel rectangle exactly; the start
// corner and direction do not matter. From 100 100 the path over 10 100, 10 10 and 100 10 becomes
// "10 10 90 90 re": lower left corner, then width and height. Other paths are written point by
// point.
TEST(PSPaths, SubpathsAndRectangles)
{
    struct Case
    {
        const char *content;
        // Only the text between the q and Q that enclose the page's content; the loop adds those
        // two.
        const char *written;
    };
    // The last cases show that n leaves no operator behind: the path ends in W or W* alone. In the
    // case with two subpaths only the closed one gets the line back to its start; the open one
    // stays open.
    const Case cases[] = {
        {"10 20 30 40 re f", "10 20 30 40 re\nf\n"},
        // Counter-clockwise from the top-right corner, and clockwise from the bottom-left.
        {"100 100 m 10 100 l 10 10 l 100 10 l h f", "10 10 90 90 re\nf\n"},
        {"10 10 m 10 100 l 100 100 l 100 10 l h S", "10 10 90 90 re\nS\n"},
        // A last point off the first by a little is no rectangle.
        {"10 10 m 10 100 l 100 100 l 100 10 l 10 10.0001 l f", "10 10 m\n10 100 l\n100 100 l\n100 10 l\n10 10.0001 l\nf\n"},
        // Five points of a closed path that is not axis-parallel; closing adds the line back to the start.
        {"0 0 m 10 5 l 10 15 l 0 10 l h f*", "0 0 m\n10 5 l\n10 15 l\n0 10 l\n0 0 l\nh\nf*\n"},
        {"0 0 m 10 10 20 10 30 0 c 40 0 l h 50 50 m 60 60 l S",
         "0 0 m\n10 10 20 10 30 0 c\n40 0 l\n0 0 l\nh\n50 50 m\n60 60 l\nS\n"},
        {"0 0 m 1 1 l W n", "0 0 m\n1 1 l\nW\n"},
        {"0 0 m 1 1 l W* n", "0 0 m\n1 1 l\nW*\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(drawn(c.content, psLevel2), std::string("q\n") + c.written + "Q\n") << c.content;
    }
}

// The three strokes draw the same path and differ only in the two flags. The fill colour flag
// alone still gives S; only together with the procedure flag does the operator become Sf.
TEST(PSPaths, AnEmptyPathWritesNothingAndStrokesInsideGlyphsCanTakeTheFillColour)
{
    pstest::QuietDevice quiet;
    PSOutputDev &dev = quiet.device();
    GfxPath empty;
    // Called directly, since the point is that a path without subpaths gives no text, not even a
    // newline.
    PSOutputDevTestAccess::doPath(dev, &empty);
    EXPECT_EQ(quiet.take(), "");

    const PDFRectangle box(0, 0, 10, 10);
    GfxState state(72, 72, &box, 0, false);
    // The state keeps its path after a stroke, so it is built once and the same two lines come out
    // three times.
    state.moveTo(1, 2);
    state.lineTo(3, 4);
    const std::string line = "1 2 m\n3 4 l\n";
    dev.stroke(&state);
    PSOutputDevTestAccess::setFillColorOnly(dev, true);
    dev.stroke(&state);
    PSOutputDevTestAccess::setInsideProcedure(dev, true);
    dev.stroke(&state);
    EXPECT_EQ(quiet.take(), line + "S\n" + line + "S\n" + line + "Sf\n");
}

// A page filling 0 0 W H with the pattern; the pattern is object 4, further objects after it.
std::string patternPage(const std::string &patternDict, const std::string &cell, const std::string &fill,
                        const std::vector<std::string> &more = {})
{
    // The pattern goes first among the extra objects, which makes it object 4; the entries of more
    // start at 5. The dictionary text must not repeat the two types written here.
    std::vector<std::string> extra = {PdfBuilder::stream("/PatternType 1 /TilingType 1 " + patternDict, cell)};
    extra.insert(extra.end(), more.begin(), more.end());
    // The colour space PC pairs Pattern with DeviceRGB, so an uncoloured pattern can be given its
    // colour as in "1 0 0 /P scn".
    return pstest::onePage(fill, "<< /Pattern << /P 4 0 R >> /ColorSpace << /PC [/Pattern /DeviceRGB] >> >>",
                           "[0 0 200 200]", extra);
}

// Seen in the pattern's own space, the fill from 20 to 110 runs from 5 to 50 across and from 10 to
// 55 up. The tile at 0 covers 0 to 50 and the next begins at 80, so one tile is touched. It can be
// drawn directly at each level, with no font or pattern dictionary.
TEST(PSTilingPatterns, OneTileIsDrawnInPlaceAndClippedToItsBox)
{
    // The cell's rectangle is 100 wide in a box of 50, so without the clip to the box it would run
    // into the gap between tiles.
    const std::string pdf = patternPage("/PaintType 1 /BBox [0 0 50 50] /XStep 80 /YStep 80 "
                                        "/Matrix [2 0 0 2 10 0] /Resources << >>",
                                        "0 0 1 rg 0 0 100 10 re f", "/Pattern cs /P scn 20 20 90 90 re f");
    for (const PSLevel level : {psLevel1, psLevel2, psLevel3}) {
        Conversion c;
        c.level = level;
        // Drawing in place is not a procedure body, so the flag must be down when the device is
        // inspected.
        c.inspect = [](PSOutputDev &dev) { EXPECT_FALSE(PSOutputDevTestAccess::insideProcedure(dev)); };
        const std::string out = pstest::drawnContent(pstest::convert(pdf, c));
        // The cell's own matrix, moved to its one tile at (0, 0), then the cell clipped to its box.
        EXPECT_TRUE(contains(out, "20 20 90 90 re\nW\n[2 0 0 2 10 0] cm\n0 0 50 50 re\nW\n")) << level;
        EXPECT_TRUE(contains(out, "0 0 100 10 re\nf\n")) << level;
        EXPECT_FALSE(contains(out, "makepattern")) << level;
        EXPECT_FALSE(contains(out, "/FontType 3")) << level;
    }
}

// Across, the fill from 5 to 45 meets only the tile at 0. Up, it runs from 5 to 105 and meets the
// tiles at 0 and at 60. Two tiles are enough for the cell to become a glyph of a Type 3 font.
TEST(PSTilingPatterns, LevelOneWritesACellFontShownOncePerTile)
{
    // One tile across and two up is not one tile.
    const std::string pdf = patternPage("/PaintType 1 /BBox [0 0 50 50] /XStep 60 /YStep 60 /Resources << >>",
                                        "0 0 1 rg 0 0 10 10 re f", "/Pattern cs /P scn 5 5 40 100 re f");
    Conversion c;
    c.level = psLevel1;
    const std::string out = pstest::drawnContent(pstest::convert(pdf, c));
    // Code 120 is the letter x in ASCII, so the string (x) in the show loop selects the glyph x
    // that holds the cell.
    EXPECT_TRUE(contains(out, "8 dict begin\n/FontType 3 def\n/FontMatrix [1 0 0 1 0 0] def\n"
                              "/FontBBox [0 0 50 50] def\n/Encoding 256 array def\n"
                              "  0 1 255 { Encoding exch /.notdef put } for\n  Encoding 120 /x put\n"));
    EXPECT_TRUE(contains(out, "CharProcs begin\n/x {\n1 0 setcharwidth\n"));
    // The outer loop counts rows 0 to 1 and moves to 0, 60 * row; the inner one counts columns 0
    // to 0 and shows the glyph once. With one column the glyph's width of 1 has no second tile to
    // place.
    EXPECT_TRUE(contains(out, "} def\nend\ncurrentdict end\n/nurkTile0 exch definefont pop\n"
                              "/nurkTile0 findfont setfont\nfCol\ngsave [1 0 0 1 0 0] concat\n"
                              "0 1 1 { 0 exch 60 mul m 0 1 0 { pop (x) show } for } for\ngrestore\n"));

    // Ten tiles fit across the 100 wide fill. XStep and YStep differ, so a mix-up of the two would
    // change the text.
    const std::string uncolored = patternPage("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 12 /Resources << >>",
                                              "0 0 5 5 re f", "/PC cs 1 0 0 /P scn 0 0 100 100 re f");
    const std::string hatch = pstest::drawnContent(pstest::convert(uncolored, c));
    // setcachedevice takes the advance first, then the box: 10 0 is the XStep, which carries show
    // to the next tile, and 0 0 10 10 is the BBox. Such a glyph is a bare shape painted in the
    // colour current at show, which is what an uncoloured cell needs.
    EXPECT_TRUE(contains(hatch, "/x {\n10 0 0 0 10 10 setcachedevice\n/pdfLastFill true def\n/pdfLastStroke true def\n"));
    EXPECT_TRUE(contains(hatch, "/pdfLastFill false def\n/pdfLastStroke false def\n} def\n"));
}

TEST(PSTilingPatterns, LevelsTwoAndThreeWriteAPatternDictionary)
{
    const std::string pdf = patternPage("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 12 /Resources << >>",
                                        "0 0 5 5 re f", "/PC cs 0 0.5 1 /P scn 0 0 100 100 re f");
    const std::string out = pstest::drawnContent(pstest::convert(pdf, Conversion()));
    // currentcolor comes first because setpattern expects the colour components of an uncoloured
    // pattern on the stack beneath the pattern itself.
    EXPECT_TRUE(contains(out, "currentcolor\n<<\n  /PatternType 1\n  /PaintType 2\n  /TilingType 1\n"
                              "  /BBox [0 0 10 10]\n  /XStep 10\n  /YStep 12\n  /PaintProc { \n"
                              "/pdfLastFill true def\n/pdfLastStroke true def\n"));
    // The matrix is an operand of makepattern and not an entry of the dictionary. The final
    // clippath fill paints the area to which the fill was clipped.
    EXPECT_TRUE(contains(out, "/pdfLastFill false def\n/pdfLastStroke false def\n  }\n>>\n[1 0 0 1 0 0]\n"
                              "makepattern setpattern\nclippath fill\n"));
}

// Guards the restoring of state after nesting. If the end of the inner cell simply cleared the
// uncoloured flag, the outer cell's rg would be written and change the colour.
TEST(PSTilingPatterns, ACellInsideAnUncolouredCellLeavesItUncoloured)
{
    // The outer uncoloured cell fills with an inner uncoloured pattern, then sets a colour of its own, which
    // must write nothing: the outer cell still paints in the colour of its use.
    const std::string inner = PdfBuilder::stream("/PatternType 1 /TilingType 1 /PaintType 2 /BBox [0 0 4 4] "
                                                 "/XStep 4 /YStep 4 /Resources << >>",
                                                 "0 0 2 2 re f");
    // The outer cell is object 4 and finds the inner one as object 5. Its space IC names no
    // underlying colour space, so the inner pattern is used without components of its own.
    const std::string pdf = patternPage("/PaintType 2 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                                        "/Resources << /Pattern << /I 5 0 R >> /ColorSpace << /IC [/Pattern] >> >>",
                                        "/IC cs /I scn 0 0 20 10 re f 0.2 0.4 0.6 rg 0 10 20 10 re f",
                                        "/PC cs 1 0 0 /P scn 0 0 100 100 re f", {inner});
    for (const PSLevel level : {psLevel1, psLevel2}) {
        Conversion c;
        c.level = level;
        // After both cells the flag must be down again, or colours set later on the page would be
        // dropped too.
        c.inspect = [](PSOutputDev &dev) { EXPECT_FALSE(PSOutputDevTestAccess::inUncoloredPattern(dev)); };
        const std::string out = pstest::drawnContent(pstest::convert(pdf, c));
        // From the inner cell's content to the outer cell's own fill.
        const size_t innerCell = out.find("0 0 2 2 re\nf\n");
        const size_t ownFill = out.find("0 10 20 10 re\nf\n");
        ASSERT_NE(innerCell, std::string::npos) << level;
        ASSERT_NE(ownFill, std::string::npos) << level;
        // The order is asserted before the slice is taken: with the positions reversed, the
        // unsigned length would wrap and the slice would run to the end of the text.
        ASSERT_LT(innerCell, ownFill) << level;
        // The outer cell's "0.2 0.4 0.6 rg" falls in this stretch, so a colour operator here means
        // that it got through.
        const std::string between = out.substr(innerCell, ownFill - innerCell);
        EXPECT_FALSE(contains(between, "sc\n")) << level << between;
        EXPECT_FALSE(contains(between, " g\n")) << level << between;
    }
}

TEST(PSTilingPatterns, PatternsThatFillWithThemselvesOrWithChainsEnd)
{
    testsupport::ErrorCapture errors;
    // A cell that fills with its own pattern draws nothing at the inner level.
    const std::string self = patternPage("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                         "/Resources << /Pattern << /P 4 0 R >> >>",
                                         "/Pattern cs /P scn 0 0 10 10 re f", "/Pattern cs /P scn 0 0 100 100 re f");
    for (const PSLevel level : {psLevel1, psLevel2}) {
        Conversion c;
        c.level = level;
        const std::string out = pstest::convert(self, c);
        // One occurrence means that the page's use was written and the cell's use of itself was
        // not. Level 1 is recognised by its font, level 2 by its paint procedure.
        EXPECT_EQ(occurrences(out, level == psLevel1 ? "/FontType 3" : "/PaintProc"), 1u) << level;
    }

    // A chain of 300 patterns, each filling with the next: the page's nesting limit of 100 ends it.
    std::vector<std::string> chain;
    const int length = 300;
    for (int i = 0; i < length; ++i) {
        // Pattern i is object 4 + i and names the object after it: object 4 points to 5, and so on
        // up to object 303, which has no successor.
        const int num = 4 + i;
        const std::string next = i + 1 < length ? "/Pattern << /N " + std::to_string(num + 1) + " 0 R >>" : "";
        chain.push_back(PdfBuilder::stream("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] "
                                           "/XStep 10 /YStep 10 /Resources << " + next + " >>",
                                           "0 0 1 rg 0 0 5 5 re f /Pattern cs /N scn 0 0 10 10 re f"));
    }
    const std::string pdf = pstest::onePage("/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 4 0 R >> >>",
                                            "[0 0 200 200]", chain);
    const std::string out = pstest::convert(pdf, Conversion());
    // The lower bound shows that the chain is really followed and not dropped at its first link.
    EXPECT_GT(occurrences(out, "/PaintProc"), 10u);
    // 101 allows for the page's own pattern plus 100 nested ones. Without a limit the count could
    // reach 300.
    EXPECT_LE(occurrences(out, "/PaintProc"), 101u);
}

// The shading is inserted as text, so it may be a whole dictionary or a reference. With the
// default content, sh paints the entire clip area.
std::string shadingPage(const std::string &shading, const std::string &content = "/Sh sh")
{
    return pstest::onePage(content, "<< /Shading << /Sh " + shading + " >> >>");
}

// The axis starts at 20 and is 100 long, so the page's edge at 200 lies at (200 - 20) / 100 = 1.8.
// The edge at 0 would lie at -0.2, but the first Extend value is false and the range stops at 0.
// The 3 in n is the number of RGB components.
TEST(PSShadings, AxialShadingsAreSubdividedByTheProlog)
{
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 120 0] /Extend [false true] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const std::string out = drawn("/Sh sh", psLevel2, "<< /Shading << /Sh " + axial + " >> >>");
    // The clip box is the page, 0 to 200: the axis parameter runs from 0 (no extension before the start) to 1.8.
    EXPECT_TRUE(contains(out, "/DeviceRGB {} cs\n/t0 0 def\n/t1 1 def\n/dt 1 def\n/x0 20 def\n/y0 0 def\n/dx 100 def\n"
                              "/x1 120 def\n/y1 0 def\n/dy 0 def\n/xMin 0 def\n/yMin 0 def\n/xMax 200 def\n/yMax 200 def\n"
                              "/n 3 def\n/func {"));
    EXPECT_TRUE(contains(out, "def\n0 1.8 0 axialSH\n"));

    // An axis shorter than 0.01 both ways paints nothing and needs no subdivision.
    const std::string tiny = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 20.005 20.005] "
                             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const std::string none = drawn("/Sh sh", psLevel3, "<< /Shading << /Sh " + tiny + " >> >>");
    EXPECT_FALSE(contains(none, "axialSH"));
    // The absence of fills matters as well: the shading counts as handled and is not passed back
    // to be painted piece by piece.
    EXPECT_FALSE(contains(none, "f\n"));
}

TEST(PSShadings, SeparableLevelsWriteOnlyCMYKShadings)
{
    // Builds the same axial shading for any colour space; the number of values in c0 and c1 has to
    // match that space.
    const auto axial = [](const char *space, const char *c0, const char *c1) {
        return std::string("<< /ShadingType 2 /ColorSpace ") + space + " /Coords [0 0 100 0] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >> >>";
    };
    Conversion c;
    c.level = psLevel3Sep;
    const std::string rgb = pstest::convert(shadingPage(axial("/DeviceRGB", "1 0 0", "0 0 1")), c);
    EXPECT_FALSE(contains(pstest::drawnContent(rgb), "axialSH"));
    // Declined, it reaches the page as the interpreter's fills.
    EXPECT_TRUE(contains(pstest::drawnContent(rgb), " k\n"));
    const std::string cmyk = pstest::convert(shadingPage(axial("/DeviceCMYK", "0 0 0 0", "0 0 0 0.5")), c);
    EXPECT_TRUE(contains(pstest::drawnContent(cmyk), "axialSH\n"));
    // Searched in the whole output because this is a document comment, not page content. The
    // shading varies only its black value, yet all four process colours are listed.
    EXPECT_TRUE(contains(cmyk, "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"));
    // Level 1 leaves every shading to the interpreter.
    c.level = psLevel1;
    EXPECT_FALSE(contains(pstest::convert(shadingPage(axial("/DeviceRGB", "1 0 0", "0 0 1")), c), "axialSH\n"));
}

// Circles of which one holds the other are swept through 360 degrees, and their extensions are
// separate fills with radialCol. Otherwise the extension becomes a wider parameter range and no
// extra fill is written.
TEST(PSShadings, RadialShadingsEnclosedAndNot)
{
    const auto radial = [](const char *coords, const char *extend) {
        return std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [") + coords + "] /Extend [" + extend +
               "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    };
    struct Case
    {
        const char *name;
        const char *coords;
        const char *extend;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In the first case the end extension is the circle and the page's rectangle in one path; f*
    // leaves the circle out and fills the rest. In the touching case the centres are 40 apart,
    // which is 50 - 10, so the circles meet at x = 50 and the filled area starts there. For the
    // cone, asin(10 / 100) is 5.739 degrees, giving 95.739 and 264.261. Its range ends where the
    // moving circle leaves the page: 110t + 10 = 0 gives -0.0909, and 90t - 10 = 200 gives 2.3333.
    const Case cases[] = {
        {"concentric, extended both ways", "100 100 10 100 100 50", "true true",
         {"/encl true def\n/a1 0 def\n/a2 360 def\n", "0 1 0 radialSH\n",
          "0 radialCol sc\n100 100 10 0 360 arc h f*\n",
          "1 radialCol sc\n100 100 50 0 360 arc h\n0 0 m 0 200 l 200 200 l 200 0 l h f*\n"},
         {}},
        {"one circle inside the other, not extended", "90 100 10 100 100 50", "false false",
         {"/encl true def\n", "0 1 0 radialSH\n"}, {"radialCol sc\n"}},
        // Touching inside: the larger circle's extension covers the half-plane beyond their common tangent only.
        {"touching inside", "60 100 10 100 100 50", "false true",
         {"1 radialCol sc\n100 100 50 0 360 arc h\n50 "}, {"0 0 m 0 200 l 200 200 l 200 0 l h f*\n"}},
        // Identical circles have nothing beyond them.
        {"identical", "100 100 20 100 100 20", "true true", {"/encl true def\n", "0 radialCol sc\n"},
         {"1 radialCol sc\n"}},
        {"a cone, extended both ways", "0 0 10 100 0 20", "true true",
         {"/encl false def\n/a1 95.73917 def\n/a2 264.26083 def\n", "-0.090909 2.333333 0 radialSH\n"},
         {"radialCol sc\n"}},
        {"a cone, not extended", "0 0 10 100 0 20", "false false", {"0 1 0 radialSH\n"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = drawn("/Sh sh", psLevel2, "<< /Shading << /Sh " + radial(c.coords, c.extend) + " >> >>");
        for (const std::string &part : c.present) {
            // The whole drawing is printed on failure, since a missing number is easiest to find
            // next to what was written instead.
            EXPECT_TRUE(contains(out, part)) << part << "\n" << out;
        }
        for (const std::string &part : c.absent) {
            EXPECT_FALSE(contains(out, part)) << part;
        }
    }
}

TEST(PSShadings, FunctionShadingsAndPatchMeshes)
{
    const std::string function = "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 2] "
                                 "/Matrix [50 0 0 50 10 20] "
                                 "/Function 4 0 R >>";
    // The largest inputs are 1 and 2, and (1 + 2) / 3 is 1, so the function stays within its Range
    // over the whole domain.
    const std::string calculator =
        PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 2] /Range [0 1]", "{ add 3 div }");
    const std::string out = drawn("/Sh sh", psLevel2, "<< /Shading << /Sh " + function + " >> >>", {calculator});
    // A calculator function is already PostScript, so its body is carried over as it stands. The 1
    // in n is the single gray component.
    EXPECT_TRUE(contains(out, "/mat [50 0 0 50 10 20] def\n/n 1 def\n/func { add 3 div }\ndef\n"));
    // The domain lists both x limits and then both y limits, while the call takes the lower corner
    // and then the upper: 0 1 0 2 becomes 0 0 1 2.
    EXPECT_TRUE(contains(out, "def\n0 0 1 2 0 funcSH\n"));

    // One tensor-product patch, its colours given directly, then one whose colours go through a function.
    std::string patch = std::string(1, '\0');
    for (int i = 0; i < 16; ++i) {
        // Point i is the byte pair i, 2i. With 8 bits and a Decode range of 0 to 255 a byte is its
        // own coordinate, so point 4 must come out as "4 8" and point 15 as "15 30".
        patch += std::string(1, static_cast<char>(i)) + std::string(1, static_cast<char>(i * 2));
    }
    // The length of 12 is given because the literal contains zero bytes and would otherwise be cut
    // at the first one. It covers four corners of three components.
    patch += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    const std::string direct =
        PdfBuilder::stream("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                           "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                           patch);
    const std::string mesh = pstest::onePage("/Sh sh", "<< /Shading << /Sh 4 0 R >> >>", "[0 0 200 200]", {direct});
    Conversion c;
    c.level = psLevel3;
    const std::string level3 = pstest::drawnContent(pstest::convert(mesh, c));
    // The data source repeats the patch as numbers: the flag on its own line, then the points in
    // stream order, then the colours scaled to 0 to 1.
    EXPECT_TRUE(contains(level3, "%% Begin patchMeshShadedFill\n<<\n  /ShadingType 7\n  /ColorSpace /DeviceRGB\n"
                                 "  /DataSource [\n  0 \n  0 0\n  1 2\n  2 4\n  3 6\n  4 8\n"));
    // Corners (0,0), (0,3), (3,3), (3,0) in stream order.
    EXPECT_TRUE(contains(level3, "  15 30\n  1 0 0\n  0 1 0\n  0 0 1\n  1 1 1\n  ]\n>> shfill\n"
                                 "%% End patchMeshShadedFill\n"));
    c.level = psLevel2;
    // shfill is an operator of language level 3, so at level 2 the same mesh must not produce it.
    EXPECT_FALSE(contains(pstest::convert(mesh, c), "shfill"));
}

} // namespace
