// The PostScript device's graphics state and colour: the state lines, colours per level and separability, the
// colour-space arrays, ICC spaces once per page, the process and custom colours of the trailer, gray detection
// and transfer functions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxState.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/DSCParser.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::contains;
using pstest::drawn;
using pstest::occurrences;
using pstest::Conversion;
using testsupport::PdfBuilder;

// The content holds one q and one Q, yet two of each are expected, because the page's output is
// itself wrapped in a pair. This is why expectations for content without any q still begin with q
// and end with Q.
TEST(PSGraphicsState, EachStateChangeIsOneLine)
{
    // Two operands test how numbers are written: the dash length -1 has to come out as 0, since
    // PostScript's setdash rejects negative lengths, and 0.0001234 has to keep its digits instead
    // of being rounded away or given an exponent.
    const std::string content = "q 2 w 1 J 2 j 5.5 M [3 -1] 0.5 d [] 0 d 20 i 1 0 0 1 5 5 cm "
                                "0.0001234 0 0 -1.5 0 0 cm Q";
    EXPECT_EQ(drawn(content, psLevel2), "q\nq\n2 w\n1 J\n2 j\n5.5 M\n[3 0] 0.5 d\n[] 0 d\n20 i\n[1 0 0 1 5 5] cm\n"
                                        "[0.0001234 0 0 -1.5 0 0] cm\nQ\nQ\n");
}

TEST(PSGraphicsState, OverprintAndTransferByLevel)
{
    // The PDF function x to the power n on 0 to 1. Its partner below gives the PostScript text
    // expected for the same n, so the two have to be changed together.
    const auto exponential = [](int n) {
        return "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N " + std::to_string(n) + " >>";
    };
    // The text first clamps the operand to the domain 0 to 1. It then pushes the power times C1 -
    // C0 = 1 plus C0 = 0, and "2 1 roll pop" brings the operand back to the top and drops it,
    // which leaves just the result.
    const auto procedure = [](int n) {
        return "{ dup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n0 index " + std::to_string(n) +
               " exp 1 mul 0 add\n2 1 roll pop \n}\n";
    };
    const std::string expo1 = procedure(1), expo2 = procedure(2), expo4 = procedure(4);
    // The functions are objects 4 to 6, between the page and its content.
    const std::string resources = "<< /ExtGState << /OP << /OP true /op false /OPM 1 >> "
                                  "/T4 << /TR [4 0 R 5 0 R 5 0 R 6 0 R] >> /T1 << /TR 5 0 R >> "
                                  "/TI << /TR /Identity >> >> >>";
    // The four states are applied one after another with no q or Q between them, so each gs has to
    // write its own change on top of the last one.
    const std::string pdf = testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 7 0 R /Resources " + resources + " >>"}, "",
        {exponential(1), exponential(2), exponential(4), PdfBuilder::stream("", "/OP gs /T4 gs /T1 gs /TI gs")});
    struct Case
    {
        PSLevel level;
        std::string expected;
    };
    // The array in T4 names objects 4, 5, 5 and 6, which gives exponents 1, 2, 2 and 4 in that
    // order before setcolortransfer. T1 has a single function and so uses settransfer at every
    // level tested, and Identity becomes the empty procedure. The overprint mode is written at
    // level 3 but not at level 2.
    const Case cases[] = {
        // Level 1 has neither overprint nor colour transfers: the fourth (gray) function stands for all four.
        {psLevel1, "q\n" + expo4 + "settransfer\n" + expo2 + "settransfer\n{} settransfer\nQ\n"},
        {psLevel2, "q\nfalse op\ntrue OP\n" + expo1 + expo2 + expo2 + expo4 + "setcolortransfer\n" + expo2 +
                       "settransfer\n{} settransfer\nQ\n"},
        {psLevel3Sep, "q\nfalse op\ntrue OP\ntrue opm\n" + expo1 + expo2 + expo2 + expo4 + "setcolortransfer\n" +
                          expo2 + "settransfer\n{} settransfer\nQ\n"},
    };
    for (const Case &c : cases) {
        Conversion conv;
        conv.level = c.level;
        EXPECT_EQ(pstest::drawnContent(pstest::convert(pdf, conv)), c.expected) << c.level;
    }
}

TEST(PSColor, ColoursPerLevelAndSeparability)
{
    const std::string content = "0.2 0.4 0.6 rg 0.1 0.2 0.3 0.4 K /Pattern cs";
    struct Case
    {
        PSLevel level;
        const char *expected;
    };
    // At level 1 the RGB fill becomes 0.3 * 0.2 + 0.59 * 0.4 + 0.11 * 0.6 = 0.362. The CMYK stroke
    // becomes 1 - (0.4 + 0.03 + 0.118 + 0.033) = 0.419. For CMYK output the RGB complements are
    // 0.8, 0.6 and 0.4; their minimum 0.4 becomes black and is taken from each, leaving 0.4 0.2 0
    // 0.4. At plain level 2 selecting the pattern space writes no line.
    const Case cases[] = {
        // Level 1 and the separable levels write a pattern space's colour as its gray or CMYK: black.
        {psLevel1, "q\n0.362 g\n0.419 G\n0 g\nQ\n"},
        {psLevel1Sep, "q\n0.4 0.2 0 0.4 k\n0.1 0.2 0.3 0.4 K\n0 0 0 1 k\nQ\n"},
        {psLevel2, "q\n/DeviceRGB {} cs\n[0.2 0.4 0.6] sc\n/DeviceCMYK {} CS\n[0.1 0.2 0.3 0.4] SC\nQ\n"},
        {psLevel3Sep, "q\n0.4 0.2 0 0.4 k\n0.1 0.2 0.3 0.4 K\n0 0 0 1 k\nQ\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(drawn(content, c.level), c.expected) << c.level;
    }
}

TEST(PSColor, GrayDetectionTurnsNearGraysIntoBlack)
{
    struct Case
    {
        const char *color;
        const char *line;
        const char *processColors;
    };
    // With g = 0.3c + 0.59m + 0.11y, the first row has equal inks and g = 0.5, so black becomes
    // 0.2 + 0.5 = 0.7. The third row's inks are up to 0.15 apart, but g = 0.8465 and k + g =
    // 1.5465 passes 1.5, so black is limited to 1. The middle row reaches only 0.3295 and keeps
    // its four inks.
    const Case cases[] = {
        {"0.5 0.5 0.5 0.2 k", "0 0 0 0.7 k\n", " Black"},
        // 0.05 apart is too far for the first test, and k + g stays below 1.5 for the second.
        {"0.3 0.35 0.3 0 k", "0.3 0.35 0.3 0 k\n", " Cyan Magenta Yellow Black"},
        {"0.9 0.8 0.95 0.7 k", "0 0 0 1 k\n", " Black"},
    };
    for (const Case &c : cases) {
        Conversion conv;
        // The level has to be a separable one, as the process colour comment checked below is
        // written only for those.
        conv.level = psLevel2Sep;
        conv.options = [](PSOutputDev &dev) { dev.setGrayDetection(true); };
        const std::string ps = pstest::convert(pstest::onePage(c.color), conv);
        EXPECT_TRUE(contains(pstest::drawnContent(ps), c.line)) << c.color;
        // The page starts in black, so black is always among them.
        EXPECT_TRUE(contains(ps, std::string("%%DocumentProcessColors:") + c.processColors + "\n")) << c.color;
    }
}

TEST(PSColorSpaces, CIEBasedSpacesAsPostScriptArrays)
{
    // The Lab space appears twice with the same parameters, once alone and once as the base of an
    // Indexed space, so that the two ways of decoding its components can be compared.
    const std::string resources =
        "<< /ColorSpace << /CG [/CalGray << /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1 0.1 0.1] /Gamma 2.2 >>] "
        "/CR [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2 2.2] "
        "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] "
        "/LB [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -50 50] >>] "
        "/IL [/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -50 50] >>] 0 <80c040>] >> >>";
    const std::string out = drawn("/CG cs /CR cs /LB cs /IL cs", psLevel2, resources);
    // A single Gamma number turns into one decoding procedure, and the white point doubles as the
    // matrix, so that the decoded gray value scales it. The black point given here is passed
    // through, while the spaces below omit it and get 0 0 0.
    EXPECT_TRUE(contains(out, "[/CIEBasedA <<\n /DecodeA {2.2 exp} bind\n /MatrixA [0.9505 1 1.089]\n"
                              " /WhitePoint [0.9505 1 1.089]\n /BlackPoint [0.1 0.1 0.1]\n>>] {} cs\n"));
    EXPECT_TRUE(contains(out, "[/CIEBasedABC <<\n /DecodeABC [{1.8 exp} bind {2 exp} bind {2.2 exp} bind]\n"
                              " /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]\n"
                              " /WhitePoint [0.9505 1 1.089]\n /BlackPoint [0 0 0]\n>>] {} cs\n"));
    const std::string lmn = " /MatrixABC [1 1 1 1 0 0 0 0 -1]\n /DecodeLMN\n"
                            "   [{dup 6 29 div ge {dup dup mul mul}\n"
                            "     {4 29 div sub 108 841 div mul } ifelse 0.9505 mul} bind\n"
                            "    {dup 6 29 div ge {dup dup mul mul}\n"
                            "     {4 29 div sub 108 841 div mul } ifelse 1 mul} bind\n"
                            "    {dup 6 29 div ge {dup dup mul mul}\n"
                            "     {4 29 div sub 108 841 div mul } ifelse 1.089 mul} bind]\n";
    // Alone, the components arrive in their own ranges, so a is only divided by 500 and b by 200.
    // Under Indexed the range has to be folded in: a spans 200 from -100, giving 200/500 = 0.4 and
    // -100/500 = -0.2, and b spans 100 from -50, giving 0.5 and -0.25.
    EXPECT_TRUE(contains(out, "[/CIEBasedABC <<\n /RangeABC [0 100 -100 100 -50 50]\n"
                              " /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n" +
                                  lmn));
    // As the base of an Indexed space the components come in 0 to 1.
    EXPECT_TRUE(contains(out, "[/Indexed [/CIEBasedABC <<\n /RangeABC [0 1 0 1 0 1]\n"
                              " /DecodeABC [{100 mul 16 add 116 div} bind {0.4 mul -0.2 add} bind "
                              "{0.5 mul -0.25 add} bind]\n" +
                                  lmn + " /WhitePoint [0.9505 1 1.089]\n /BlackPoint [0 0 0]\n>>] 0 <\n  80c040\n>] {} cs\n"));
}

TEST(PSColorSpaces, IndexedSeparationAndDeviceN)
{
    // Nine entries of three bytes match the highest index 8. The first byte of each is 16 times
    // its index, so a lost or misplaced entry shows in the output; the last is 800102, on a line
    // of its own.
    std::string lookup;
    for (int i = 0; i < 9; ++i) {
        lookup += std::string(1, static_cast<char>(i * 16)) + "\x01\x02";
    }
    const std::string resources =
        "<< /ColorSpace << /IX [/Indexed /DeviceRGB 8 <" + testsupport::hexOf(lookup) +
        ">] "
        "/SP [/Separation /Sp#28ot#29 /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 1] "
        "/N 1 >>] "
        "/DN [/DeviceN [/Cyan /Ink] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] "
        "/N 1 >>] "
        "/ID [/Indexed [/DeviceN [/Cyan /Ink] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [1 0.5 0 0] /N 1 >>] 1 <0000 ff00>] >> >>";
    // Each result is pushed above the operand, so the index needed to reach the operand grows from
    // 0 to 3. At the end "5 4 roll" lifts the operand over the four results and pop removes it.
    // The factors 1, 0, 0, 0 are C1 - C0 of the space DN.
    const std::string tint = "{ dup 0 lt { pop 0 } { dup 1 gt { pop 1 } if } ifelse\n"
                             "0 index 1 exp 1 mul 0 add\n1 index 1 exp 0 mul 0 add\n2 index 1 exp 0 mul 0 add\n"
                             "3 index 1 exp 0 mul 0 add\n5 4 roll pop \n}\n";

    // In the converted table the entry ff00 has a first component of 1, for which the tint
    // function gives 1 0.5 0 0. As bytes that is ff800000, with 0.5 * 255 = 127.5 rounded up to 80
    // hex. The entry 0000 gives four zero bytes.
    const std::string level2 = drawn("/IX cs /SP cs /DN cs /ID cs", psLevel2, resources);
    // Eight entries a line.
    EXPECT_TRUE(contains(level2, "[/Indexed /DeviceRGB 8 <\n  000102100102200102300102400102500102600102700102\n"
                                 "  800102\n>] {} cs\n"));
    EXPECT_TRUE(contains(level2, "[/Separation (Sp\\(ot\\)) /DeviceRGB\n{ dup 0 lt"));
    // Below level 3 a DeviceN is its alternate with the tint transform as the colour's transform.
    EXPECT_TRUE(contains(level2, "/DeviceCMYK " + tint + " cs\n"));
    // And an Indexed table over it is converted into the alternate.
    EXPECT_TRUE(contains(level2, "[/Indexed /DeviceCMYK 1 <\n  00000000ff800000\n>] {} cs\n"));

    // Level 3 has DeviceN itself, so the tint transform moves inside the array, the transform
    // after it is empty, and the Indexed table keeps its two original bytes per entry.
    const std::string level3 = drawn("/DN cs /ID cs", psLevel3, resources);
    EXPECT_TRUE(contains(level3, "[/DeviceN\n  [ (Cyan) (Ink) ]\n/DeviceCMYK\n" + tint + "]\n {} cs\n"));
    EXPECT_TRUE(contains(level3, "[/Indexed [/DeviceN\n  [ (Cyan) (Ink) ]\n/DeviceCMYK\n"));
    EXPECT_TRUE(contains(level3, "]\n 1 <\n  0000ff00\n>] {} cs\n"));
}

TEST(PSColorSpaces, ICCSpacesAreDefinedOncePerPageAndIntent)
{
    // The two pages are objects 3 and 4, so the profile is object 5 and the shared content object
    // 6. The 5-0 in the expected names is the profile's object and generation number, and the last
    // digit is the rendering intent.
    const std::string profile = PdfBuilder::stream("/N 3", testsupport::makeSRGBProfileBytes());
    const std::string resources = "<< /ColorSpace << /A [/ICCBased 5 0 R] /B [/ICCBased 5 0 R] >> >>";
    // A and B refer to the same profile, so selecting B must reuse the definition made for A.
    // Changing the intent calls for a second definition, which the fill and the stroke then share.
    const std::string content = "/A cs 0.1 0.2 0.3 sc /B cs /Perceptual ri /A cs /A CS";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources +
                             " /Contents 6 0 R >>";
    const std::string pdf = testsupport::buildPagesPdf({page, page}, "", {profile, PdfBuilder::stream("", content)});
    Conversion c;
    c.level = psLevel3;
    const std::string ps = pstest::convert(pdf, c);
    // Relative colorimetric (1) and perceptual (0), on each of the two pages.
    EXPECT_EQ(occurrences(ps, "userdict /ICCBased-5-0-1 ["), 2u);
    EXPECT_EQ(occurrences(ps, "userdict /ICCBased-5-0-0 ["), 2u);
    // Each page selects the space for filling twice under the first intent, through A and then B,
    // which makes 4 over two pages. The stroke selection comes once a page, after the change of
    // intent, which makes 2.
    EXPECT_EQ(occurrences(ps, "ICCBased-5-0-1 {} cs\n"), 4u);
    EXPECT_EQ(occurrences(ps, "ICCBased-5-0-0 {} CS\n"), 2u);
    EXPECT_EQ(occurrences(ps, "userdict /ICCBased-5-0-1 undef\n"), 2u);
    EXPECT_EQ(occurrences(ps, "userdict /ICCBased-5-0-0 undef\n"), 2u);
    // Each name is defined before its first use on the page and undefined at the page's end.
    const size_t page2 = ps.find("%%Page: 2 2");
    EXPECT_LT(ps.find("userdict /ICCBased-5-0-1 ["), ps.find("ICCBased-5-0-1 {} cs\n"));
    EXPECT_LT(ps.find("userdict /ICCBased-5-0-1 undef"), page2);
    // The second page needs a definition of its own, because the first page has already removed
    // the name from userdict.
    EXPECT_GT(ps.find("userdict /ICCBased-5-0-1 [", page2), page2);

    // In a form the page runs later as a procedure, which would look the array's immediately evaluated names
    // up when it is read: the array is scanned when it runs.
    c.mode = psOutModeForm;
    const std::string form = pstest::convert(pdf, c);
    EXPECT_FALSE(contains(form, "userdict /ICCBased-5-0-1 ["));
    EXPECT_TRUE(contains(form, "userdict /ICCBased-5-0-1 (")) << form.substr(0, 200);
    EXPECT_TRUE(contains(form, ") cvx exec put\n"));
}

TEST(PSCustomColors, SeparationsBecomeCustomColoursAtSeparableLevels)
{
    // The common tail of the five Separation arrays, closing bracket included. At full tint it
    // yields 0.1 0.2 0.3 0.4, the values the custom colour lines have to show.
    const std::string sep = " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.2 0.3 0.4] "
                            "/N 1 >>]";
    const std::string resources = "<< /ColorSpace << /S1 [/Separation /Gold" + sep + " /S2 [/Separation /All" + sep +
                                  " /S3 [/Separation /None" + sep + " /S4 [/Separation /Cyan" + sep +
                                  " /S5 [/Separation /Teal" + sep + " >> >>";
    const std::string content = "/S1 cs 0.5 sc /S2 cs 1 sc /S3 cs 1 sc /S4 cs 1 sc /S5 CS 0.25 SC /S1 CS 1 SC";
    const std::string pdf = pstest::onePage(content, resources);
    for (const PSLevel level : {psLevel2Sep, psLevel3Sep}) {
        Conversion c;
        c.level = level;
        c.inspect = [](PSOutputDev &dev) {
            // Teal is used after Gold but stands before it, so the newest name comes first, and
            // the trailer comments keep this order. Gold is used for both fill and stroke and is
            // still listed once.
            const std::vector<std::string> names = {"Teal", "Gold"};
            EXPECT_EQ(PSOutputDevTestAccess::customColorNames(dev), names);
        };
        const std::string ps = pstest::convert(pdf, c);
        const std::string page = pstest::drawnContent(ps);
        // The first number is the tint, and the four after it are the CMYK of the full tint, not
        // scaled: Gold at 0.5 still shows 0.1 0.2 0.3 0.4. Level 1 separable output without custom
        // colours, checked below, multiplies them instead and gives 0.05 0.1 0.15 0.2.
        EXPECT_TRUE(contains(page, "0.5 0.1 0.2 0.3 0.4 (Gold) ck\n"));
        EXPECT_TRUE(contains(page, "1 0.1 0.2 0.3 0.4 (All) ck\n"));
        EXPECT_TRUE(contains(page, "0.25 0.1 0.2 0.3 0.4 (Teal) CK\n"));
        // All and None are no custom colours; Cyan is a process colour.
        EXPECT_TRUE(contains(ps, "%%DocumentProcessColors: Cyan Black\n"));
        EXPECT_TRUE(contains(ps, "%%DocumentCustomColors: (Teal) (Gold)\n"));
        EXPECT_TRUE(contains(ps, "%%CMYKCustomColor:\n%%+ 0.1 0.2 0.3 0.4 (Teal)\n%%+ 0.1 0.2 0.3 0.4 (Gold)\n"));
    }
    // Level 1 separable writes the tint's CMYK, unless it keeps custom colours.
    EXPECT_TRUE(contains(drawn("/S1 cs 0.5 sc", psLevel1Sep, resources), "\n0.05 0.1 0.15 0.2 k\n"));
    EXPECT_TRUE(contains(drawn("/S1 cs 0.5 sc", psLevel1Sep, resources, {},
                               [](PSOutputDev &dev) { dev.setLevel1SepCustomColors(true); }),
                         "0.5 0.1 0.2 0.3 0.4 (Gold) ck\n"));
}

TEST(PSCustomColors, HostileColorantNamesStayInsideTheirStrings)
{
    // The #xx escapes are decoded when the PDF name is read, so the device receives real
    // parentheses, line ends, a form feed and a backslash. The run of 80 letters makes the name
    // longer than one line of an ordinary PostScript string.
    const std::string name = "Ink#29#20erasepage#0A#0D#0C#28#5c" + std::string(80, 'w') + "#29";
    const std::string resources = "<< /ColorSpace << /S [/Separation /" + name +
                                  " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 "
                                  ">>] >> >>";
    Conversion c;
    c.level = psLevel2Sep;
    const std::string ps = pstest::convert(pstest::onePage("/S cs 1 sc 0 0 10 10 re f", resources), c);
    EXPECT_EQ(testsupport::checkDSC(ps, "PS"), std::vector<std::string>());
    // Parentheses and the backslash get a backslash in front, and the control bytes become octal:
    // LF is 012, CR is 015 and FF is 014. No continuation break may appear, since the rest of the
    // name would fall outside the comment.
    const std::string escaped = "(Ink\\) erasepage\\012\\015\\014\\(\\\\" + std::string(80, 'w') + "\\))";
    // In the trailer's comments the name is one escaped string on the comment's own line.
    EXPECT_TRUE(contains(ps, "%%DocumentCustomColors: " + escaped + "\n"));
    EXPECT_TRUE(contains(ps, "%%+ 0 1 0 0 " + escaped + "\n"));
    // Every line of the trailer is a comment or the end of the setup's dictionary.
    const std::string trailer = ps.substr(ps.find("%%Trailer\n"));
    for (size_t start = 0, end; start < trailer.size(); start = end + 1) {
        end = trailer.find('\n', start);
        const std::string line = trailer.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("%%") || line == "end") << line;
    }
}

TEST(PSColor, UncolouredPatternCellsTakeTheColourOfTheirUse)
{
    const std::string resources =
        "<< /Pattern << /P 4 0 R >> /ColorSpace << /PC [/Pattern /DeviceRGB] >> >>";
    // PaintType 2 makes this an uncoloured cell, whose own colour operators have to be ignored.
    // The content sets RGB fill, RGB stroke and gray fill, so a leak through any of these paths
    // would leave an operator in the cell's procedure.
    const std::string cell = PdfBuilder::stream(
        "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
        "1 0 0 rg 0 0 1 RG 0.5 g 0 0 5 5 re f");
    for (const PSLevel level : {psLevel1, psLevel2, psLevel2Sep}) {
        const std::string out = drawn("/PC cs 0 1 0 /P scn 0 0 100 100 re f", level, resources, {cell});
        // Level 1 draws the cell through a procedure named x, the other levels through a pattern
        // dictionary's PaintProc. The search is cut down to that procedure because the page around
        // it does set a colour, the green the pattern is used with.
        const size_t start = out.find(level == psLevel1 ? "/x {" : "/PaintProc {");
        const size_t end = out.find(level == psLevel1 ? "} def\nend\n" : "  }\n>>");
        ASSERT_NE(start, std::string::npos) << level;
        const std::string body = out.substr(start, end - start);
        for (const char *op : {" g\n", " G\n", " sc\n", " SC\n", " k\n", " K\n", " cs\n", " CS\n"}) {
            EXPECT_FALSE(contains(body, op)) << level << op;
        }
        // The rectangle has to be found in the same slice, otherwise the checks for absent
        // operators could pass on text that does not hold the cell's drawing.
        EXPECT_TRUE(contains(body, "0 0 5 5 re\nf\n")) << level;
    }
}

TEST(PSColor, ColourUpdatesMakeGlyphsUncacheableUnlessSuppressed)
{
    pstest::QuietDevice quiet;
    PSOutputDev &dev = quiet.device();
    const PDFRectangle box(0, 0, 10, 10);
    GfxState state(72, 72, &box, 0, false);
    // PostScript forbids setting colour in a glyph whose shape is cached, so a colour written
    // while a Type 3 glyph is described has to clear this flag.
    PSOutputDevTestAccess::setT3Cacheable(dev, true);
    PSOutputDevTestAccess::setInUncoloredPattern(dev, true);
    // Inside an uncoloured pattern the update returns without writing, and as no colour reached
    // the output the glyph can stay cacheable.
    dev.updateFillColor(&state);
    EXPECT_TRUE(PSOutputDevTestAccess::t3Cacheable(dev));
    EXPECT_EQ(quiet.take(), "");
    PSOutputDevTestAccess::setInUncoloredPattern(dev, false);
    // With the pattern flag off the same kind of update is written, here the state's initial black
    // as a single gray component, and the flag is cleared.
    dev.updateStrokeColor(&state);
    EXPECT_FALSE(PSOutputDevTestAccess::t3Cacheable(dev));
    EXPECT_EQ(quiet.take(), "[0] SC\n");
}

} // namespace
