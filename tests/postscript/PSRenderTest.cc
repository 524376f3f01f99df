// The PostScript device's output run by a PostScript renderer: every variant of the prolog with its procedures
// called, functions evaluated against the library's own, and a few pages of each kind against the raster
// device. The renderer (ps-render, run by node) is an oracle of the tests only; without it the tests skip.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "graphics/Function.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::contains;
using pstest::Conversion;
using testsupport::PdfBuilder;

// Holds the renderer's path as configured at build time. It is pasted unquoted into the shell
// commands below, so it has to be usable there as a single word. An empty value counts as no
// renderer and makes the tests skip.
const std::string psRenderTool = CORVANE_PS_RENDER;

// Whether the renderer runs here: the tool, node, and its interpreter fetched (on the first run).
bool rendererRuns()
{
    // The check runs once per process, on the first call, and its result is kept. The cheap tests
    // come first, so no process is started for a tool that is absent; after them an actual page
    // must render, since having node and the script does not prove that the interpreter loads.
    static const bool runs = [] {
        if (psRenderTool.empty() || !testsupport::haveTool("node") || testsupport::readFile(psRenderTool).empty()) {
            return false;
        }
        testsupport::TempDir dir;
        const std::string in = dir.write("probe.ps", "%!PS\nshowpage\n");
        // Starts as a failure, so the renderer counts as running only if the command reports 0.
        int status = -1;
        testsupport::runCommand(psRenderTool + " " + in + " " + dir.path() + "/probe.png 10 2>&1", &status);
        return status == 0;
    }();
    return runs;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on. For the same reason it belongs in
// functions returning void. The do/while makes it a single statement.
#define SKIP_WITHOUT_RENDERER()                                                                                      \
    do {                                                                                                             \
        if (!rendererRuns()) {                                                                                       \
            GTEST_SKIP() << "no PostScript renderer (ps-render with node)";                                          \
        }                                                                                                            \
    } while (false)

// Runs a PostScript program; its standard error (where the probes write) comes back, the exit status in *status.
std::string runPostScript(const std::string &program, int *status)
{
    // The pages go to a directory of this call and are not looked at; callers judge a run by its
    // exit status and text. Because of 2>&1 whatever the renderer prints on standard output lands
    // in the same string, and the tests that compare the text exactly would fail on it.
    testsupport::TempDir dir;
    const std::string in = dir.write("in.ps", program);
    return testsupport::runCommand(psRenderTool + " " + in + " " + dir.path() + "/page-%d.png 36 2>&1", status);
}

// Probes of the prolog's procedures for one variant, run in each page's setup. They define nothing in the
// current dictionary, which level 1 cannot grow.
std::string probe(PSLevel level, bool customColors)
{
    // Both flags depend on the order of PSLevel: the level 1 values come first, and the separable
    // variant of each level has an odd value. Reordering the enum would make the probe call
    // procedures the variant's prolog does not have.
    const bool level1 = level <= psLevel1Sep;
    const bool separable = level % 2 == 1;
    // The helpers go into userdict with an explicit put, because def would add them to the current
    // dictionary. out prints one value and a newline through a 20 byte string, so longer text
    // would raise a rangecheck. The size of nurk is printed first, since the test takes the first
    // line apart separately; the drawing calls after it print nothing and only have to run without
    // an error.
    std::string p = "userdict /err (%stderr) (w) file put\n"
                    "userdict /out { 20 string cvs err exch writestring err (\\n) writestring } put\n"
                    "(nurk ) err exch writestring nurk length out\n"
                    "4 array 0 [1 2 3 4] pr out { out } forall\n"
                    "[(a) (b)] 0 pdfImStr out pdfImStr out pdfImStr length out pop pop\n"
                    "q 2 w [3 1] 0 d 1 j 1 J 4 M 1 i [1 0 0 1 10 10] cm 10 10 m 50 50 l 60 10 70 40 80 10 c h S Q\n"
                    "q 0 0 20 20 re f 0 0 30 30 re f* 5 5 10 10 re W 0 0 m 10 10 l Sf 0 0 m 10 10 l Ws Q\n"
                    "[0 0 10 10 20 20 5 5] 100 100 pdfImClip 0 0 100 100 re f pdfImClipEnd\n"
                    "/FX /Helvetica 1 1 StandardEncoding pdfMakeFont /FX16 /Helvetica 0 pdfMakeFont16\n"
                    "q 1 Tc 2 Tw 0.9 Tz 1 Ts 0 Tp [1 0 0 1 100 100] Tm /FX 12 Tf 0 0 Td\n"
                    "(AB) [7 0 7 0] Tj 50 TJm 20 TJmV 2 Tr (C) [7 0] Tj 5 Tr (D) [7 0] Tj Tclip 0 Tr Q\n";
    if (level1) {
        // The image procedures read their samples from the program text right behind the call, so
        // the line breaks here matter. The one pixel of 8 bits needs four bytes, one per colour
        // component: as four hexadecimal lines for pdfIm1Sep, as four raw bytes for pdfIm1SepBin.
        p += separable ? "0 0.5 1 0 k 0 0 0 1 K 1 1 8 [1 0 0 -1 0 1] pdfIm1Sep\n00\n80\nff\n00\n"
                         "1 1 8 [1 0 0 -1 0 1] pdfIm1SepBin\n\x01\x02\x03\x04\n"
                       : "0.5 g 0.2 G\n";
        // The same image is given in hexadecimal and as a raw byte. A mask row of one pixel still
        // fills a whole byte, of which only the top bit counts, hence 80. pdfImM1a takes its data
        // from an array of strings instead of from the file.
        p += "1 1 8 [1 0 0 -1 0 1] pdfIm1\n80\n1 1 8 [1 0 0 -1 0 1] pdfIm1Bin\n\x80\n"
             "1 1 false [1 0 0 -1 0 1] pdfImM1\n80\n1 1 false [1 0 0 -1 0 1] pdfImM1Bin\n\x80\n"
             "[<80>] 0 1 1 false [1 0 0 -1 0 1] pdfImM1a\n";
    } else {
        p += separable ? "0 0.5 1 0 k 0 0 0 1 K\n"
                       : "/DeviceRGB {} cs [1 0 0] sc /DeviceGray {} CS [0.5] SC true op false OP fCol sCol\n";
        // The two colordelta calls sit on either side of its tolerance: a difference of 0.01 must
        // print true and one of 0.001 false. In the image dictionaries the filter is created
        // before the operator runs but reads nothing until then, so the data follows the operator;
        // the > ends the hexadecimal data.
        p += "q Q [0 0] [0 0.01] colordelta out [0 0] [0 0.001] colordelta out\n"
             "/DeviceGray setcolorspace\n"
             "<< /ImageType 1 /Width 1 /Height 1 /ImageMatrix [1 0 0 -1 0 1] /BitsPerComponent 8 /Decode [0 1] "
             "/DataSource currentfile /ASCIIHexDecode filter >>\npdfIm\n80>\n%-EOD-\n"
             "<< /ImageType 1 /Width 1 /Height 1 /ImageMatrix [1 0 0 -1 0 1] /BitsPerComponent 1 /Decode [0 1] "
             "/DataSource currentfile /ASCIIHexDecode filter >>\npdfImM\n80>\n%-EOD-\n";
    }
    // At level 1 these procedures are called only when custom colours are switched on, while the
    // higher separable levels get them in either case. The condition must match what the device
    // puts into the prolog, or the probe stops at an undefined name.
    if (separable && (!level1 || customColors)) {
        p += "0.5 0 0.5 1 0 (Spot) ck 1 1 0 0 0 (Spot) CK fCol sCol\n"
             "1 1 8 [1 0 0 -1 0 1] {<80>} 0 1 0 0 (Spot) findcmykcustomcolor customcolorimage\n";
    }
    if (separable && !level1) {
        // With 8 bits per sample, Decode [0 255] maps each sample to its own number, so the
        // hexadecimal 40 reaches the procedure's colour space as 64 and not as a fraction.
        p += "<< /ImageType 1 /Width 1 /Height 1 /ImageMatrix [1 0 0 -1 0 1] /BitsPerComponent 8 /Decode [0 255] "
             "/DataSource currentfile /ASCIIHexDecode filter >>\n0 0.5 1 0 (Spot) pdfImSep\n40>\n%-EOD-\n";
    }
    if (level >= psLevel3) {
        // The mask data is read by pdfMask from the text behind it, and pdfMaskEnd must follow to
        // close what it opened. The last line steps through an array of string arrays and prints
        // a, b and then 0, the length of the empty string that marks the end.
        p += "true opm q Q false opm\n"
             "currentfile /ASCIIHexDecode filter\npdfMask\n80>\n%-EOD-\npdfMaskEnd\n"
             "[[(a) (b)]] pdfMaskInit pdfMaskSrc out pdfMaskSrc out pdfMaskSrc length out\n";
    }
    return p;
}

// Callback through which the device asks for custom code. It answers for the page setup alone,
// with a copy of the string behind data, so that string has to outlive the device.
std::unique_ptr<GooString> probeCode(PSOutputDev * /*dev*/, PSOutCustomCodeLocation loc, int /*n*/, void *data)
{
    if (loc != psOutCustomPageSetup) {
        return nullptr;
    }
    return std::make_unique<GooString>(*static_cast<const std::string *>(data));
}

// A page of what the device writes: colours in several spaces, coloured and uncoloured patterns, axial,
// radial and function shadings, a tensor-product mesh, clips and strokes.
std::string richPage()
{
    // One patch in the layout of a type 7 shading: a flag byte, sixteen points of two bytes, then
    // three colour bytes for each of four corners, 45 bytes in all. Coordinates run from 10 to 70
    // in steps of 20, so i = 6 gives (50, 30).
    std::string patch(1, '\0');
    for (int i = 0; i < 16; ++i) {
        patch += std::string(1, static_cast<char>(10 + (i % 4) * 20)) + std::string(1, static_cast<char>(10 + (i / 4) * 20));
    }
    // The length is passed explicitly because the literal contains zero bytes, at the first of
    // which the string would otherwise end.
    patch += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    // The resources refer to these by number, the first being object 4, so their order is fixed:
    // coloured pattern 4, uncoloured pattern 5, mesh 6, function 7. The function turns x y into xy
    // x y; the DeviceN colour 0.2 0.9 below becomes RGB 0.18 0.2 0.9.
    const std::vector<std::string> objects = {
        PdfBuilder::stream("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                           "/Resources << >>",
                           "1 0 0 rg 0 0 5 5 re f 0 0 1 RG 0 10 m 10 0 l S"),
        PdfBuilder::stream("/PatternType 1 /TilingType 1 /PaintType 2 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
                           "/Resources << >>",
                           "0 0 4 4 re f"),
        PdfBuilder::stream("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                           "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                           patch),
        PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul 3 1 roll }"),
    };
    // The two radial shadings cover different geometry. In Ra the centres are 10 apart and the
    // radii differ by 35, so one circle lies inside the other; in Ra2 the centres are 60 apart and
    // the radii differ by 5, so the extended shading forms a cone.
    const std::string resources =
        "<< /Pattern << /C 4 0 R /U 5 0 R >> /ColorSpace << /UP [/Pattern /DeviceRGB] "
        "/SP [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] "
        "/DN [/DeviceN [/A /B] /DeviceRGB 7 0 R] /CG [/CalGray << /WhitePoint [0.95 1 1.09] >>] >> "
        "/Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 100 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0 1 0] /N 1 >> >> "
        "/Ra << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 5 160 150 40] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> >> "
        "/Ra2 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [20 150 5 80 150 10] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 1] /C1 [0 1 0] /N 1 >> >> "
        "/Fn << /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [40 0 0 40 100 0] "
        "/Function 7 0 R >> /Mesh 6 0 R >> >>";
    // Shadings overlap here, which does no harm: the test using this page looks at errors and
    // printed text, not at pixels. An uncoloured pattern takes its colour from the operands before
    // its name, as in 0 0.5 0 /U scn.
    const std::string content = "q 0 0 100 100 re W n /Ax sh Q q /Ra sh Q q 0 100 100 100 re W n /Ra2 sh Q "
                                "q /Fn sh Q q 100 100 m 200 100 l 200 200 l h W n /Mesh sh Q "
                                "/Pattern cs /C scn 10 110 60 60 re f /UP cs 0 0.5 0 /U scn 30 30 60 60 re f "
                                "/SP cs 0.7 scn 120 10 20 20 re f /DN cs 0.2 0.9 scn 150 10 20 20 re f "
                                "/CG cs 0.4 sc 10 180 10 10 re f 2 w 0 0 1 RG 5 5 190 190 re S";
    return pstest::onePage(content, resources, "[0 0 200 200]", objects);
}

// Each variant converts the same page with the probe injected into its setup, so one run exercises
// both the procedures the page happens to use and those the probe calls directly. Comparing the
// printed text exactly also catches a procedure that runs but returns a wrong value or prints
// something extra.
TEST(PSRender, EveryVariantOfTheProloguePageRuns)
{
    SKIP_WITHOUT_RENDERER();
    const std::string pdf = richPage();
    struct Variant
    {
        PSLevel level;
        bool customColors;
    };
    // Custom colours are varied for psLevel1Sep alone, the one level at which the flag changes
    // what probe() writes.
    const Variant variants[] = {{psLevel1, false}, {psLevel1Sep, false}, {psLevel1Sep, true}, {psLevel2, false},
                                {psLevel2Sep, false}, {psLevel3, false}, {psLevel3Sep, false}};
    for (const Variant &v : variants) {
        SCOPED_TRACE(std::to_string(v.level) + (v.customColors ? " with custom colours" : ""));
        const std::string code = probe(v.level, v.customColors);
        std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
        std::string ps;
        {
            // The inner block destroys the device before the program is run, so anything its
            // destructor still writes is in ps by then. The const_cast is needed because the
            // callback data is a plain void pointer; probeCode only reads through it.
            PSOutputDev dev(pstest::appendOutput, &ps, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, false, 0,
                            0, 0, 0, psRasterizeNever, false, probeCode, const_cast<std::string *>(&code), v.level);
            dev.setLevel1SepCustomColors(v.customColors);
            doc->displayPage(&dev, 1, 72, 72, 0, false, true, true);
        }
        int status = -1;
        const std::string err = runPostScript(ps, &status);
        EXPECT_EQ(status, 0) << err;
        EXPECT_FALSE(contains(err, "Error")) << err;
        std::istringstream lines(err);
        std::string nurk;
        std::getline(lines, nurk);
        // An assertion and not an expectation, because the number is parsed from behind these five
        // characters: "nurk 70" gives 70.
        ASSERT_TRUE(nurk.starts_with("nurk ")) << err;
        // A level-1 interpreter cannot grow the dictionary beyond the 75 entries it was made with.
        if (v.level <= psLevel1Sep) {
            EXPECT_LE(std::stoi(nurk.substr(5)), 75) << nurk;
        }
        // What the probe prints after the first line, in order: pr leaves 4 above the filled
        // array, whose elements follow, then pdfImStr hands out a, b and an empty string of length
        // 0. Any change to an out call in probe() has to be repeated here.
        std::string expected = "4\n1\n2\n3\n4\na\nb\n0\n";
        if (v.level >= psLevel2) {
            expected += "true\nfalse\n";
        }
        if (v.level >= psLevel3) {
            expected += "a\nb\n0\n";
        }
        EXPECT_EQ(err.substr(nurk.size() + 1), expected);
    }
}

// Evaluates the function's PostScript at every point of the grid; each line holds the outputs times 10^6.
std::string functionProbe(const std::string &procedure, int n, const std::vector<std::vector<double>> &grid)
{
    // Scaling and cvi make every output an integer, so 0.25 is printed as 250000 and no exponent
    // or real format has to be parsed. An output above about 2147 would no longer fit a 32-bit
    // integer. The procedure text must leave one procedure on the stack, which is then bound to f.
    std::string p = "%!PS\n/err (%stderr) (w) file def\n"
                    "/pv { 1000000 mul round cvi 20 string cvs err exch writestring err ( ) writestring } def\n" +
                    procedure + "/f exch def\n";
    for (const std::vector<double> &in : grid) {
        for (const double v : in) {
            p += GooString::format("{0:.6g} ", v)->toStr();
        }
        // The function leaves its outputs with the last one on top, so printing straight from the
        // stack would reverse them. astore puts them into an array in their own order, and it
        // fails with a stack underflow if the function left too few.
        p += "f " + std::to_string(n) + " array astore { pv } forall err (\\n) writestring\n";
    }
    return p + "showpage\n";
}

TEST(PSRender, FunctionsComputeWhatTheLibraryComputes)
{
    SKIP_WITHOUT_RENDERER();
    struct Case
    {
        const char *name;
        std::string body;
        // Asks for outputs rescaled so that each range becomes 0 to 1: with a range of -1 to 1, an
        // output of 0 is expected as 0.5.
        bool invert;
        // Calculator programs see their inputs as given, beyond the domain too, where they may fail.
        bool beyondDomain = true;
    };
    // Twelve bytes, with the length given because of the zeros among them. Every sampled case uses
    // exactly this many: 4 samples of 3 outputs, 3 x 2 samples of 2, and 2 x 2 x 3 samples of 1.
    // Changing a Size or the number of outputs needs other data.
    const std::string samples8 = std::string("\x00\x10\xff\x40\x80\x20\xff\x00\x00\x80\x80\x80", 12);
    // The calculator case orders its inputs and leaves two results: 0.2 and 0.8 give (0.2 + 0.4) /
    // 1.5 = 0.4 and 0.2 * 0.8 = 0.16. In the stitching case the middle piece is encoded backwards,
    // so input 0.3 enters it as 1 and yields 0.8.
    const Case cases[] = {
        {"sampled 1 to 3", PdfBuilder::stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] "
                                              "/BitsPerSample 8", samples8), false},
        {"sampled 2 to 2", PdfBuilder::stream("/FunctionType 0 /Domain [0 1 -1 1] /Range [0 1 0 2] /Size [3 2] "
                                              "/BitsPerSample 8 /Encode [0 2 1 0] /Decode [0 1 0 2]", samples8), false},
        {"sampled 3 to 1", PdfBuilder::stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [2 2 3] "
                                              "/BitsPerSample 8", samples8), false},
        {"sampled inverted", PdfBuilder::stream("/FunctionType 0 /Domain [0 1] /Range [0.2 0.8 0 2 -1 1] /Size [4] "
                                                "/BitsPerSample 8", samples8), true},
        {"exponential", "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0.1 0.9] /C0 [0 1] /C1 [1 0] /N 2.2 >>", false},
        {"exponential inverted", "<< /FunctionType 2 /Domain [0 1] /Range [0 2 0 4] /C0 [0 4] /C1 [2 0] /N 0.5 >>",
         true},
        {"stitching", "<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 1 0 0 1] /Range [0 1] "
                      "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.8] /N 3 >> "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 0.5 >>] >>", true},
        {"calculator", PdfBuilder::stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 2]",
                                          "{ % first \x0c (not) pop\n 2 copy gt { exch } if 2 copy 0.5 mul add "
                                          "1.5 div 3 1 roll mul }"), true, false},
        {"calculator with conditionals", PdfBuilder::stream("/FunctionType 4 /Domain [0 1] /Range [0 1]",
                                                            "{ dup 0.5 gt { 1 exch sub } { 2 mul } ifelse sqrt }"),
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder pdf;
        const int num = pdf.add(c.body);
        std::unique_ptr<Function> f = Function::parse(pdf.fetch(num));
        ASSERT_TRUE(f);
        const int m = f->getInputSize(), n = f->getOutputSize();
        // Five points across each input's domain, and one beyond each end of the first.
        std::vector<std::vector<double>> grid = {{}};
        // Builds the product of all inputs' values, starting from a single empty point and
        // extending every point by every value. One input gives 7 points, two give 35 and three
        // give 175; without the values beyond the domain, one gives 5 and two give 25.
        for (int i = 0; i < m; ++i) {
            std::vector<std::vector<double>> next;
            const double lo = f->getDomainMin(i), hi = f->getDomainMax(i);
            std::vector<double> values = {lo, lo + (hi - lo) * 0.31, (lo + hi) / 2, lo + (hi - lo) * 0.77, hi};
            if (i == 0 && c.beyondDomain) {
                values.push_back(lo - 0.5);
                values.push_back(hi + 0.5);
            }
            for (const std::vector<double> &g : grid) {
                for (const double v : values) {
                    std::vector<double> point = g;
                    point.push_back(v);
                    next.push_back(point);
                }
            }
            grid = next;
        }
        // A fresh device for each case, so take() returns the text of this function alone.
        pstest::QuietDevice quiet;
        quiet.device().cvtFunction(f.get(), c.invert);
        const std::string procedure = quiet.take();
        int status = -1;
        const std::string err = runPostScript(functionProbe(procedure, n, grid), &status);
        ASSERT_EQ(status, 0) << err;
        std::istringstream lines(err);
        // The program was written from the same grid, so line and point correspond by position. A
        // missing line ends the test, because every later comparison would be off.
        for (const std::vector<double> &in : grid) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << err;
            std::istringstream values(line);
            // The values are copied as they are, without limiting them to the domain. Points
            // outside it thus reach transform just as they reach the PostScript procedure, and
            // both must treat them alike.
            double clamped[Function::maxArgs], out[Function::maxArgs];
            for (int i = 0; i < m; ++i) {
                clamped[i] = in[i];
            }
            f->transform(clamped, out);
            for (int i = 0; i < n; ++i) {
                double expected = out[i];
                // Applies the rescaling that the inverted procedure is expected to contain, which
                // needs a range to work with. For the inverted exponential with ranges 0 to 2 and
                // 0 to 4, input 0 gives 0 and 4, expected as 0 and 1.
                if (c.invert && (f->getKind() == Function::kindSampled || f->getHasRange())) {
                    expected = (expected - f->getRangeMin(i)) / (f->getRangeMax(i) - f->getRangeMin(i));
                }
                long long written = 0;
                ASSERT_TRUE(static_cast<bool>(values >> written)) << line;
                // The tolerance is a hundred times the 10^-6 step of the printed integers, so
                // their rounding cannot cause a failure.
                EXPECT_NEAR(written / 1e6, expected, 1e-4) << "input " << in[0] << " output " << i;
            }
        }
    }
}

// Figures of tools/ps-render-sweep.py for one file at the given levels: page outlier shares, in order.
std::vector<double> sweep(const std::string &pdf, const std::string &levels)
{
    const std::string command = std::string(testsupport::systemPython()) + " " + CORVANE_SOURCE_DIR +
                                "/tools/ps-render-sweep.py --tools " + CORVANE_TOOLS_DIR + " --ps-render " +
                                psRenderTool + " --levels " + levels + " " + testsupport::dataPath(pdf) + " 2>&1";
    int status = -1;
    const std::string out = testsupport::runCommand(command, &status);
    std::vector<double> shares;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The share is the word before the mark. In a line such as "page 1: 0.12 % outliers" the
        // search backwards finds the space before 0.12, and stod stops at the one after it. If the
        // number opens the line, rfind returns npos, and adding 1 gives position 0.
        const size_t mark = line.find(" % outliers");
        if (mark != std::string::npos) {
            shares.push_back(std::stod(line.substr(line.rfind(' ', mark - 1) + 1)));
        }
        EXPECT_FALSE(contains(line, "ERROR")) << line;
    }
    // An empty list would pass expectEachBelow without a single comparison, so a sweep that
    // printed no figures has to fail here, with its output shown.
    EXPECT_FALSE(shares.empty()) << out;
    return shares;
}

// The bound is a percentage and inclusive. The number in the message is the position in the list,
// which goes on counting when a sweep covers several levels and so can exceed the pages of the
// document.
void expectEachBelow(const std::vector<double> &shares, double percent)
{
    for (size_t i = 0; i < shares.size(); ++i) {
        EXPECT_LE(shares[i], percent) << "page " << i + 1;
    }
}

TEST(PSRender, SwatchesRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    expectEachBelow(sweep("postscript/swatches.pdf", "2,3"), 0.5);
    expectEachBelow(sweep("postscript/cmyk-swatches.pdf", "2,3sep"), 0.5);
}

TEST(PSRender, PatternsRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    expectEachBelow(sweep("postscript/patterns.pdf", "1,3sep"), 0.5);
    expectEachBelow(sweep("raster/tiling/page.pdf", "2"), 0.5);
}

TEST(PSRender, ShadingsAndShapesRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    expectEachBelow(sweep("raster/shadings/axial-extend.pdf", "3"), 1);
    expectEachBelow(sweep("raster/shadings/function.pdf", "2sep"), 1);
    expectEachBelow(sweep("raster/render/cairo-shapes.pdf", "1sep,2"), 0.5);
    expectEachBelow(sweep("postscript/hostile.pdf", "3"), 0.5);
}

TEST(PSRender, TextInEveryFontKindRendersLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    // Type 3, CFF and TrueType programs of cairo and PyMuPDF output, embedded and converted; cairo's CID CFF
    // becomes a Type 0 font at level 2 and a CIDFontType 0 font at level 3.
    expectEachBelow(sweep("fontfiles/cairo-fonts.pdf", "2,3"), 1);
    expectEachBelow(sweep("fontfiles/fitz-fonts.pdf", "1,3sep"), 1);
    expectEachBelow(sweep("fonts/cairo-tounicode.pdf", "2sep"), 1);
}

TEST(PSRender, Type1ProgramsRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    // Programs stored as PFB segments, binary, hexadecimal and without their trailer, on four pages of their own
    // sizes (the paper follows each page).
    expectEachBelow(sweep("postscript/type1-forms.pdf", "1sep,3"), 1);
}

TEST(PSRender, CFFProgramsRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    // A glyph whose name holds a space, found through its Differences entry; OpenType CFF.
    expectEachBelow(sweep("postscript/cff-space-name.pdf", "2,3sep"), 1);
    expectEachBelow(sweep("fonts/cjk-fonts.pdf", "1sep,3"), 1);
}

TEST(PSRender, Type3FontsRenderLikeTheRasterAtEveryLevel)
{
    SKIP_WITHOUT_RENDERER();
    // The one sweep that names all six levels; a level missing from this list would go unchecked
    // for these fonts.
    expectEachBelow(sweep("raster/text/cairo-type3.pdf", "1,1sep,2,2sep,3,3sep"), 1);
}

TEST(PSRender, Type3GlyphsShowingOtherFontsRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    // Codes without a glyph procedure, a glyph showing its own font, and chains of fonts showing each other.
    expectEachBelow(sweep("frontend-qt6/painter/type3.pdf", "2,3sep"), 1);
}

TEST(PSRender, SampledDocumentationPagesRenderLikeTheRaster)
{
    SKIP_WITHOUT_RENDERER();
    // A sample of tools/ps-document-sweep.py, which sweeps every page: a page of each document at level 2 and
    // the EPS of its first page. Type 1 text and a plot; CID TrueType text in tables.
    const std::pair<const char *, const char *> documents[] = {
        {"/usr/share/doc/gnuplot/gnuplot.pdf", ":104"},
        {"/usr/share/debian-reference/debian-reference.en.pdf", ":218"}};
    std::string files;
    // A document that is not installed is left out and the others are still compared; the test
    // skips only when none can be read. The page is appended to the path as the script's argument,
    // so a path must not contain spaces.
    for (const auto &[file, pages] : documents) {
        if (!testsupport::readFile(file).empty()) {
            files += std::string(" ") + file + pages;
        }
    }
    if (files.empty()) {
        GTEST_SKIP() << "no documentation PDFs installed";
    }
    testsupport::TempDir dir;
    // Thin rules and glyph edges differ between the renderers at 100 dpi by up to 2 % of a page of tables.
    const std::string command = std::string(testsupport::systemPython()) + " " + CORVANE_SOURCE_DIR +
                                "/tools/ps-document-sweep.py --tools " + CORVANE_TOOLS_DIR + " --ps-render " +
                                psRenderTool + " --levels 2 --jobs 2 --threshold 2.5 --out " + dir.path() +
                                files + " 2>&1";
    int status = -1;
    const std::string out = testsupport::runCommand(command, &status);
    EXPECT_EQ(status, 0) << out;
    // Searches the output of all documents together, so one document whose EPS rendered as a
    // single page is enough to satisfy it.
    EXPECT_TRUE(contains(out, "EPS page 1: 1 pages")) << out;
}

} // namespace
