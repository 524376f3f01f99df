// The frame of the PostScript device's documents: DSC structure in every mode and level, the writers and their
// escapes, the header, the prolog's variants, the placement of pages on the paper and the callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GooString.h"
#include "tests/postscript/PSTestSupport.h"
#include "tests/support/DSCParser.h"
#include "tests/support/ErrorCapture.h"

namespace {

using pstest::contains;
using pstest::Conversion;
using testsupport::ErrorCapture;
using namespace std::string_literals;

// Each plain level is followed by its separable form. The structure test below also relies on the
// enumerators' values: it takes odd ones as separable and compares them to find the language
// level.
constexpr PSLevel allLevels[] = {psLevel1, psLevel1Sep, psLevel2, psLevel2Sep, psLevel3, psLevel3Sep};

// The result serves both as the document kind handed to the DSC checker and as the label in
// failure traces.
const char *kindOf(PSOutMode mode)
{
    return mode == psOutModeEPS ? "EPS" : mode == psOutModeForm ? "Form" : "PS";
}

// Three pages of two sizes, one turned, painting colours, a pattern and a shading, with a spot colour whose name
// is long enough to need more than one line as a PostScript string.
std::string threePages()
{
    const std::string resources =
        "<< /ColorSpace << /Spot [/Separation /" + std::string(70, 'S') +
        " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>] >> "
        "/Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 100 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0 1 0] /N 1 >> >> >> >>";
    const std::string content = "1 0 0 rg 10 10 50 50 re f /Spot cs 0.5 scn 60 60 20 20 re f /Ax sh";
    // The box text is pasted right after /MediaBox, so a caller can append further page entries to
    // it, as the annotated and the turned page do.
    auto page = [&](const std::string &box, int contents) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources " + resources + " /Contents " +
               std::to_string(contents) + " 0 R >>";
    };
    // The first page has an annotation with an appearance, whose resources the setup walks.
    const std::string annotated = "[0 0 612 792] /Annots [<< /Type /Annot /Subtype /Square /F 4 /Rect [100 100 200 150] "
                                  "/AP << /N 7 0 R >> >>]";
    // The pages become objects 3 to 5, the shared content object 6 and the annotation's appearance
    // object 7. The references above depend on this order.
    return testsupport::buildPagesPdf(
        {page(annotated, 6), page("[0 0 595 842] /Rotate 90", 6), page("[0 0 300 200]", 6)}, "",
        {testsupport::PdfBuilder::stream("", content),
         testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << >>",
                                         "0 0 1 rg 0 0 100 50 re f")});
}

TEST(PSDocumentStructure, EveryModeAndLevelKeepsTheConventions)
{
    const std::string pdf = threePages();
    for (const PSOutMode mode : {psOutModePS, psOutModeEPS, psOutModeForm}) {
        for (const PSLevel level : allLevels) {
            SCOPED_TRACE(std::string(kindOf(mode)) + " level " + std::to_string(level));
            Conversion c;
            c.mode = mode;
            c.level = level;
            c.title = "Three pages";
            // An EPS file or a form holds a single page, so only the first is asked for. It is the
            // one with the annotation, whose rectangle is looked for in every mode.
            if (mode != psOutModePS) {
                c.pages = {1};
            }
            const std::string ps = pstest::convert(pdf, c);
            EXPECT_EQ(testsupport::checkDSC(ps, kindOf(mode)), std::vector<std::string>());
            const testsupport::DSCDocument dsc = testsupport::parseDSC(ps);
            // Both members of a pair have the same language level: psLevel2 and psLevel2Sep each
            // give 2.
            const int languageLevel = level <= psLevel1Sep ? 1 : level <= psLevel2Sep ? 2 : 3;
            EXPECT_EQ(dsc.headerValue("LanguageLevel"), std::to_string(languageLevel));
            const bool separable = level % 2 == 1;
            EXPECT_EQ(dsc.headerValue("DocumentProcessColors").has_value(), separable);
            EXPECT_EQ(dsc.headerValue("DocumentCustomColors").has_value(), separable);
            // The annotation's appearance is drawn with the page.
            EXPECT_TRUE(contains(ps, "0 0 100 50 re\nf\n"));
            if (mode == psOutModePS) {
                ASSERT_EQ(dsc.pages.size(), 3u);
                // The second page is 595 by 842 points turned by 90 degrees, so its width is 842 *
                // 25.4 / 72 = 297.04 mm and its height 595 * 25.4 / 72 = 209.9 mm. The fractions
                // are cut off, not rounded, which gives 297x209. The third page's 105.8 by 70.6 mm
                // becomes 105x70 in the same way.
                EXPECT_EQ(dsc.pages[1].media, "297x209mm");
                EXPECT_EQ(dsc.pages[1].boundingBox, "0 0 842 595");
                EXPECT_EQ(dsc.pages[2].media, "105x70mm");
            }
            if (separable && mode != psOutModeForm) {
                // The first page alone is enough for all four: its red fill needs magenta and
                // yellow, the annotation's blue needs cyan and magenta, and black is the colour a
                // page starts in. This lets the EPS file, which has just that page, pass the same
                // check.
                EXPECT_TRUE(contains(ps, "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"));
                // The spot colour is a separable custom colour at levels 2 and 3 only.
                EXPECT_EQ(contains(ps, "%%DocumentCustomColors: (" + std::string(70, 'S') + ")\n"),
                          level != psLevel1Sep);
            }
        }
    }
}

TEST(PSDocumentStructure, PageCommentsCarryThePageLabels)
{
    // Pages 1 to 3 in lower-case roman numerals, 4 in decimals from 12, 5 with a prefix holding a parenthesis.
    testsupport::PdfSpec spec;
    // The indices in /Nums count pages from 0, so 3 and 4 are the fourth and fifth page. The last
    // range has a prefix but no style, so its label is the prefix alone, without a number. The
    // five page bodies added below become objects 3 to 7.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D /St 12 >> "
                   "4 << /P (a\\() >>] >> >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"};
    for (int i = 0; i < 5; ++i) {
        spec.bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    }
    const std::string pdf = testsupport::buildPdf(spec);
    struct Case
    {
        // Written after pages 1 and 2, it always has ordinal 3, whatever its number in the PDF.
        // Page 5 therefore ends its comment with 3, which separates the ordinal from the page
        // number.
        int page; // written third
        const char *comment;
    };
    // Labels other than digits are written in parentheses, which keep any label one DSC text.
    const Case cases[] = {{3, "%%Page: (iii) 3\n"}, {4, "%%Page: 12 3\n"}, {5, "%%Page: (a\\() 3\n"}};
    for (const Case &c : cases) {
        Conversion conv;
        conv.pages = {1, 2, c.page};
        const std::string ps = pstest::convert(pdf, conv);
        EXPECT_TRUE(contains(ps, "%%Page: (i) 1\n")) << c.page;
        EXPECT_TRUE(contains(ps, "%%Page: (ii) 2\n")) << c.page;
        EXPECT_TRUE(contains(ps, c.comment)) << c.page;
        EXPECT_EQ(testsupport::checkDSC(ps, "PS"), std::vector<std::string>());
    }
    // Without labels the page numbers stand.
    Conversion conv;
    // The label falls back to the page number, written bare because it is all digits.
    conv.pages = {1};
    EXPECT_TRUE(contains(pstest::convert(pstest::onePage(""), conv), "%%Page: 1 1\n"));
}

TEST(PSDocumentStructure, HeadersOfTheThreeModes)
{
    // The crop box is 279.5 by 360.25 and has fractional edges. After the quarter turn it is
    // 360.25 wide and 279.5 high, and the plain bounding box rounds these up to 361 and 280, while
    // the high resolution one keeps the fractions.
    const std::string pdf = testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10.5 20 290 380.25] /Rotate 90 >>"});
    Conversion c;
    c.mode = psOutModeEPS;
    const std::string eps = pstest::convert(pdf, c);
    // A quarter turn stands the box on its side.
    EXPECT_TRUE(contains(eps, "\n%%BoundingBox: 0 0 361 280\n%%HiResBoundingBox: 0 0 360.25 279.5\n"
                              "%%DocumentSuppliedResources: (atend)\n%%EndComments\n"));
    // The translation puts the crop box corner (290, 20) on the origin before the turn by 270
    // degrees, so a point (x, y) lands on (y - 20, 290 - x). The whole box then lies between 0 and
    // 360.25 across and between 0 and 279.5 upwards.
    EXPECT_TRUE(contains(eps, "%%EndSetup\npdfStartPage\n270 rotate\n-290 -20 translate\n[] 0 d\n"));
    EXPECT_FALSE(contains(eps, "%%Pages:"));
    EXPECT_FALSE(contains(eps, "pdfSetup\n"));

    c.mode = psOutModeForm;
    const std::string form = pstest::convert(pdf, c);
    // The form keeps the unturned media box and an identity matrix, although the page has a crop
    // box and a rotation.
    EXPECT_TRUE(contains(form, "%%EndComments\n32 dict dup begin\n/BBox [0 0 300 400] def\n/FormType 1 def\n"
                               "/Matrix [1 0 0 1 0 0] def\n%%BeginResource: procset nurk 3.00 0\n"));
    EXPECT_TRUE(contains(form, "nurk end begin dup begin\n"));
    EXPECT_TRUE(contains(form, "/PaintProc {\nbegin nurk begin\npdfStartPage\n"));
    // A form is a resource meant to be included in another document, so it finishes by registering
    // its dictionary under /Form and carries neither a prolog section nor an end-of-file mark.
    EXPECT_TRUE(form.ends_with("pdfEndPage\nend end\n} def\n%%Trailer\n/Foo exch /Form defineresource pop\n"
                               "%%DocumentSuppliedResources:\n"));
    EXPECT_FALSE(contains(form, "%%BeginProlog"));
    EXPECT_FALSE(contains(form, "%%EOF"));

    c.mode = psOutModePS;
    // Set after the EPS and form conversions, so those keep the default. Binary data is then
    // requested at both levels below, but only level 1 announces it in the header.
    c.options = [](PSOutputDev &dev) { dev.setBinaryData(true); };
    for (const PSLevel level : {psLevel1, psLevel2}) {
        c.level = level;
        EXPECT_EQ(contains(pstest::convert(pdf, c), "%%DocumentData: Binary\n"), level == psLevel1);
    }
}

TEST(PSDocumentStructure, TheCreatorNamesTheLibraryAndThePDFCreator)
{
    const std::string prefix = "%%Creator: corvane PSOutputDev version: 26.12.0 (https://corvane.example)";
    struct Case
    {
        const char *info;
        std::string line;
    };
    // An empty creator string counts like a missing one, so no suffix is written. The parentheses
    // in the third row are PDF escapes and come out bare, since the creator is plain text in a
    // comment and not a PostScript string. In the UTF-16 row the character 00e9 becomes the bytes
    // c3 a9, written in octal as 303 and 251.
    const Case cases[] = {
        {"", prefix + "\n"},
        {"<< /Creator () >>", prefix + "\n"},
        {"<< /Creator (Writer \\(2\\)) >>", prefix + ". PDF Creator: Writer (2)\n"},
        // UTF-16 becomes UTF-8, whose bytes beyond ASCII are escaped like control bytes.
        {"<< /Creator <feff00e9004100420043> >>", prefix + ". PDF Creator: \\303\\251ABC\n"},
        {"<< /Creator (back\\\\slash\nline) >>", prefix + ". PDF Creator: back\\\\slash\\012line\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        testsupport::PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
        // The information dictionary follows the catalog, the page tree and the page, so it is
        // object 4. For the first row neither the object nor the trailer entry exists.
        if (*c.info) {
            spec.bodies.push_back(c.info);
            spec.trailerExtra = "/Info 4 0 R";
        }
        const std::string ps = pstest::convert(testsupport::buildPdf(spec), Conversion());
        EXPECT_TRUE(contains(ps, "\n" + c.line)) << ps.substr(0, 200);
    }
}

TEST(PSDocumentStructure, ATitleCannotEndItsCommentLine)
{
    // The expected line has a space for each control byte. The two spaces before quit are the form
    // feed and the space after it, and the trailing one stands for the byte 01.
    const std::string pdf = pstest::onePage("");
    // CR, LF and form feed each end a PostScript comment; the rest of a line would run as code.
    const std::string hostile = "Report\r(1) showpage\nerasepage\f quit\x01";
    Conversion c;
    c.title = hostile.c_str();
    const std::string ps = pstest::convert(pdf, c);
    EXPECT_TRUE(contains(ps, "\n%%Title: Report (1) showpage erasepage  quit \n%%LanguageLevel: 2\n"));
    EXPECT_EQ(testsupport::checkDSC(ps, "PS"), std::vector<std::string>());

    // A title too long for one DSC line is cut, never inside a UTF-8 sequence.
    const std::string longTitle = std::string(245, 'x') + "\xc3\xa9\xc3\xa9";
    c.title = longTitle.c_str();
    const std::string cut = pstest::convert(pdf, c);
    EXPECT_TRUE(contains(cut, "\n%%Title: " + std::string(245, 'x') + "\n"));
    EXPECT_EQ(testsupport::checkDSC(cut, "PS"), std::vector<std::string>());
}

// The procedure names the prolog defines.
std::vector<std::string> definedNames(const std::string &ps)
{
    // Only a slash at the start of a line counts, so indented names inside procedures are passed
    // over. A name ends at a space, a line end or an opening brace or bracket, and one defined
    // twice is listed twice. Without a procset in the text the search finds nothing and the list
    // stays empty.
    std::vector<std::string> names;
    const size_t start = ps.find("%%BeginResource: procset nurk");
    const size_t end = ps.find("%%EndResource", start);
    size_t pos = start;
    while ((pos = ps.find("\n/", pos)) != std::string::npos && pos < end) {
        pos += 2;
        const size_t stop = ps.find_first_of(" \n{[", pos);
        names.push_back(ps.substr(pos, stop - pos));
    }
    return names;
}

bool defines(const std::vector<std::string> &names, const std::string &name)
{
    // Whole names are compared, so looking for k is not satisfied by pdfMask, as a search in the
    // text would be.
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PSDocumentStructure, ThePrologHasTheProceduresOfItsLevel)
{
    struct Case
    {
        PSLevel level;
        bool customColors;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The absent lists matter as much as the present ones: they hold neighbours from other levels,
    // such as g in a separable prolog or pdfIm1 at level 2, that would show a section chosen
    // wrongly. The empty page keeps these names from coming from anything but the prolog.
    const Case cases[] = {
        {psLevel1, false, {"pdfStates", "pdfOpNames", "g", "G", "q", "Q", "pdfIm1", "pdfImM1", "pdfImM1a", "pr"},
         {"cs", "sc", "k", "pdfIm", "pdfImSep", "funcSH", "axialSH", "radialSH", "opm", "pdfMakeFont16L3"}},
        {psLevel1Sep, false, {"pdfStates", "k", "K", "pdfIm1Sep", "pdfIm1SepBin", "fCol"},
         {"g", "cs", "ck", "findcmykcustomcolor", "pdfIm", "axialSH"}},
        // The level-2 separable colour procedures join, not level 2's image, shading and state procedures.
        {psLevel1Sep, true, {"pdfStates", "k", "findcmykcustomcolor", "setcustomcolor", "customcolorimage", "ck", "CK"},
         {"g", "cs", "opm", "op", "pdfIm", "skipEOD", "axialSH", "colordelta"}},
        {psLevel2, false, {"cs", "CS", "sc", "SC", "op", "OP", "pdfIm", "pdfImM", "skipEOD", "funcSH", "axialSH"},
         {"pdfStates", "g", "k", "ck", "opm", "pdfMask", "pdfImSep", "pdfIm1"}},
        {psLevel2Sep, false, {"k", "ck", "pdfImSep", "findcmykcustomcolor", "axialSH"}, {"g", "cs", "sc", "pdfMask"}},
        {psLevel3, false, {"cs", "opm", "pdfMask", "pdfMaskSrc", "pdfMakeFont16L3", "radialSH"}, {"k", "ck", "g"}},
        {psLevel3Sep, false, {"k", "ck", "opm", "pdfMask"}, {"g", "cs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.customColors ? " with custom colours" : ""));
        Conversion conv;
        conv.level = c.level;
        conv.options = [&](PSOutputDev &dev) { dev.setLevel1SepCustomColors(c.customColors); };
        const std::string ps = pstest::convert(pstest::onePage(""), conv);
        const std::vector<std::string> names = definedNames(ps);
        // These belong to every level and are therefore checked for each row, not repeated in the
        // lists.
        for (const char *name : {"pdfMakeFont", "pdfMakeFont16", "pdfSetup", "pdfStartPage", "re", "Tj", "xyshow2",
                                        "pdfImStr", "pdfImClip"}) {
            EXPECT_TRUE(defines(names, name)) << name;
        }
        for (const std::string &name : c.present) {
            EXPECT_TRUE(defines(names, name)) << name;
        }
        for (const std::string &name : c.absent) {
            EXPECT_FALSE(defines(names, name)) << name;
        }
        EXPECT_FALSE(contains(ps, "~"));
        // The CID support follows directly after the procset's end and is therefore outside the
        // range definedNames reads, so it is looked for in the whole text.
        EXPECT_EQ(contains(ps, "%%EndResource\n/CIDInit /ProcSet findresource begin\n"), c.level >= psLevel3);
        EXPECT_EQ(contains(ps, "/CMapName /Identity-V def"), c.level >= psLevel3);
    }
    // The custom-colour fCol follows the level-1 one, so that it is the one in force.
    Conversion conv;
    conv.level = psLevel1Sep;
    conv.options = [](PSOutputDev &dev) { dev.setLevel1SepCustomColors(true); };
    const std::string ps = pstest::convert(pstest::onePage(""), conv);
    // Both versions have the name fCol, so the list of names cannot tell them apart. A piece of
    // each body is located instead, and the assertions make sure both exist before their positions
    // are compared.
    const size_t level1 = ps.find("/fCol {\n  pdfLastFill not {\n    pdfFill aload pop setcmykcolor");
    const size_t custom = ps.find("findcmykcustomcolor exch setcustomcolor\n    } ifelse");
    ASSERT_NE(level1, std::string::npos);
    ASSERT_NE(custom, std::string::npos);
    EXPECT_LT(level1, custom);
}

TEST(PSWriters, StringsNamesAndTextLinesEscapeWhatWouldChangeThem)
{
    pstest::QuietDevice w;
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // ten bytes. Byte 7f passes as it is, e9 becomes octal 351 and the zero becomes the three
    // digits 000, so the z after it cannot be read as part of the escape.
    w.device().writePSString(std::string("a(b)c\\d\n\x7f\xe9\0z", 12));
    EXPECT_EQ(w.take(), "(a\\(b\\)c\\\\d\\012\x7f\\351\\000z)");
    // Long strings continue on the next line once the line reaches 64 columns.
    w.device().writePSString(std::string(70, 'x'));
    // The opening parenthesis and 63 letters fill the 64 columns, and the other 7 follow on the
    // next line. PostScript drops a backslash together with the line end after it, so the string's
    // value is unchanged.
    EXPECT_EQ(w.take(), "(" + std::string(63, 'x') + "\\\n" + std::string(7, 'x') + ")");
    std::string parens = "(";
    for (int i = 0; i < 40; ++i) {
        // Each escape takes two columns. After 31 the line has 1 + 62 = 63 columns, so one more is
        // still written and brings it to 65, and the break comes before the 33rd. The check is
        // made between characters, so an escape is never split.
        parens += i == 32 ? "\\\n\\(" : "\\(";
    }
    w.device().writePSString(std::string(40, '('));
    EXPECT_EQ(w.take(), parens + ")");

    // Space, percent, the PostScript delimiters and the bytes 7f and ff are replaced by # and two
    // hex digits, because any delimiter among them would end the name early.
    w.device().writePSName("A b%(c)/d<e>f[g\\h]i{j}k\x7f\xff#");
    EXPECT_EQ(w.take(), "A#20b#25#28c#29#2fd#3ce#3ef#5bg#5ch#5di#7bj#7dk#7f#ff#");

    struct Line
    {
        std::string text;
        std::string written;
    };
    // A parenthesis is escaped only at the start, where it would make the line look like a DSC
    // string. The UTF-16 rows drop the byte order mark and an incomplete last pair. The literal is
    // split before the e, which would otherwise be read as a hex digit of the escape. In the last
    // row the first backslash starts at 199 characters and is written as two, passing the limit of
    // 200, so the second is dropped.
    const Line lines[] = {
        {"plain", "plain\n"},
        {"(leading", "\\050leading\n"},
        {"mid(dle", "mid(dle\n"},
        {"back\\slash\ttab", "back\\\\slash\\011tab\n"},
        {"", "\n"},
        {"\xfe\xff\x00T\x00" "e\x00x\x00t"s, "Text\n"},
        {"\xfe\xff\x00"s, "\n"},
        {std::string(250, 'y'), std::string(200, 'y') + "\n"},
        {std::string(199, 'y') + "\\\\", std::string(199, 'y') + "\\\\\n"},
    };
    for (const Line &l : lines) {
        w.device().writePSTextLine(l.text);
        EXPECT_EQ(w.take(), l.written) << l.text;
    }
}

TEST(PSWriters, PageLabelsAreEscapedAndBareOnlyWhenAllDigits)
{
    struct Case
    {
        std::string label;
        std::string filtered;
        bool parens;
    };
    // Parentheses are also asked for on the empty label, which would otherwise leave a gap in the
    // page comment. The UTF-16 digits count as digits once they are decoded, and the zero
    // character after them is left out. A label of 210 digits is cut to 200 and stays bare.
    const Case cases[] = {
        {"iv", "iv", true},
        {"12", "12", false},
        {"", "", true},
        {"a(b)", "a\\(b\\)", true},
        {"x\\y\n", "x\\\\y\\012", true},
        {"\xfe\xff\x00" "1\x00" "2\x00\x00"s, "12", false},
        {std::string(210, '7'), std::string(200, '7'), false},
    };
    for (const Case &c : cases) {
        bool parens = false;
        EXPECT_EQ(PSOutputDev::filterPSLabel(c.label, &parens), c.filtered) << c.label;
        EXPECT_EQ(parens, c.parens) << c.label;
    }
}

TEST(PSWriters, FormatsGoThroughTheCaptureOfAGlyph)
{
    pstest::QuietDevice w;
    // While a glyph is captured, formatted text and single characters go to the capture buffer, so
    // the normal output stays empty. Ending the capture hands the collected text back in the order
    // written, and later writes reach the output again.
    PSOutputDevTestAccess::startCapture(w.device());
    w.device().writePSFmt("{0:.6g} {1:d} {2:s}\n", 0.1234567, 42, "x");
    w.device().writePSChar('!');
    EXPECT_EQ(w.take(), "");
    EXPECT_EQ(PSOutputDevTestAccess::endCapture(w.device()), "0.123457 42 x\n!");
    // The buffer's length is given by the argument, not by a terminator: 2 of the 3 characters are
    // written.
    w.device().writePSBuf("abc", 2);
    EXPECT_EQ(w.take(), "ab");
}

struct Placement
{
    const char *name;
    const char *mediaBox;
    int paperW, paperH;
    // Runs on the device before the page is drawn. Rows that leave it empty test the default
    // placement, which centres small pages and shrinks large ones.
    std::function<void(PSOutputDev &)> options;
    const char *orientation;
    const char *setup; // from pdfStartPage to %%EndPageSetup
    const char *box;
};

TEST(PSDocumentStructure, PagesArePlacedTurnedAndScaledOnThePaper)
{
    // The centred page gets (400 - 200) / 2 = 100 and (300 - 100) / 2 = 100 as its offset.
    // Enlarged, it takes the smaller of 400 / 200 = 2 and 300 / 100 = 3, so that it still fits;
    // its height is then 200, which leaves (300 - 200) / 2 = 50 below it. In the row with an
    // offset origin, the edge 20.5 is rounded down to 20, so the clip is 100 high instead of 99.5.
    const Placement cases[] = {
        {"landscape page on A4", "[0 0 842 595]", 595, 842, {}, "Landscape",
         "pdfStartPage\n90 rotate\n0 -595 translate\n0 0 842 595 re W\n", "0 0 595 842"},
        {"small page centred", "[0 0 200 100]", 400, 300, {}, "Portrait",
         "pdfStartPage\n100 100 translate\n0 0 200 100 re W\n", "100 100 300 200"},
        {"small page enlarged", "[0 0 200 100]", 400, 300, [](PSOutputDev &d) { d.setEnlargeSmallPages(true); },
         "Portrait", "pdfStartPage\n0 50 translate\n2.000000 2.000000 scale\n0 0 200 100 re W\n", "0 50 400 250"},
        {"large page shrunk", "[0 0 800 600]", 400, 300, {}, "Portrait",
         "pdfStartPage\n0.500000 0.500000 scale\n0 0 800 600 re W\n", "0 0 400 300"},
        {"not centred", "[0 0 200 100]", 400, 300, [](PSOutputDev &d) { d.setCenterOnPaper(false); }, "Portrait",
         "pdfStartPage\n0 0 200 100 re W\n", "0 0 200 100"},
        {"offset page origin", "[-50 20.5 150 120]", 400, 300, [](PSOutputDev &d) { d.setCenterOnPaper(false); },
         "Portrait", "pdfStartPage\n50 -20 translate\n-50 20 200 100 re W\n", "0 0 200 100"},
        {"explicit offset and scale", "[0 0 200 100]", 400, 300,
         [](PSOutputDev &d) {
             // An explicit offset and scale take the place of centring and fitting. The right edge
             // is 10 + 200 * 0.5 = 110 and the top edge 20 + 100 * 0.25 = 45.
             d.setPageOffsetX(10);
             d.setPageOffsetY(20);
             d.setPageScaleX(0.5);
             d.setPageScaleY(0.25);
         },
         "Portrait", "pdfStartPage\n10 20 translate\n0.500000 0.250000 scale\n0 0 200 100 re W\n", "10 20 110 45"},
        {"explicit clip", "[0 0 200 100]", 400, 300,
         [](PSOutputDev &d) {
             // The clip's own corner, not the page's, moves to the origin. Its width 60.5 - 10 =
             // 50.5 stays exact in the clipping rectangle but is rounded up to 51 in the bounding
             // box.
             d.setCenterOnPaper(false);
             d.setPageClipX1(10);
             d.setPageClipY1(10);
             d.setPageClipX2(60.5);
             d.setPageClipY2(40);
         },
         "Portrait", "pdfStartPage\n-10 -10 translate\n10 10 50.5 30 re W\n", "0 0 51 30"},
        {"explicit rotation", "[0 0 200 100]", 400, 300, [](PSOutputDev &d) { d.setPageRotation(180); }, "Portrait",
         "pdfStartPage\n180 rotate\n-300 -200 translate\n0 0 200 100 re W\n", "100 100 300 200"},
    };
    for (const Placement &p : cases) {
        SCOPED_TRACE(p.name);
        Conversion c;
        c.paperWidth = p.paperW;
        c.paperHeight = p.paperH;
        c.options = p.options;
        const std::string ps = pstest::convert(
            testsupport::buildPagesPdf({std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + p.mediaBox + " >>"}),
            c);
        const testsupport::DSCDocument dsc = testsupport::parseDSC(ps);
        ASSERT_EQ(dsc.pages.size(), 1u);
        EXPECT_EQ(dsc.pages[0].orientation, p.orientation);
        EXPECT_EQ(dsc.pages[0].boundingBox, p.box);
        // The search starts at the page setup because the prolog, earlier in the text, contains
        // the name pdfStartPage as well.
        const size_t start = ps.find("pdfStartPage\n", ps.find("%%BeginPageSetup"));
        const size_t end = ps.find("%%EndPageSetup\n");
        EXPECT_EQ(ps.substr(start, end - start), p.setup);
        EXPECT_EQ(testsupport::checkDSC(ps, "PS"), std::vector<std::string>());
    }
}

TEST(PSDocumentStructure, PagesThatCannotBePlacedStopTheirSetup)
{
    struct Case
    {
        const char *mediaBox;
        const char *message;
    };
    // The size 3000000000 is larger than a 32-bit int can hold, so the page has no usable width or
    // height. It is reported once, and the setup stops before its end comment is written.
    const Case cases[] = {{"[0 0 3000000000 100]", "width too big"}, {"[0 0 100 3000000000]", "height too big"}};
    for (const Case &c : cases) {
        ErrorCapture errors;
        Conversion conv;
        conv.paperWidth = 612;
        conv.paperHeight = 792;
        const std::string ps = pstest::convert(
            testsupport::buildPagesPdf({std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + c.mediaBox + " >>"}),
            conv);
        EXPECT_EQ(errors.count(c.message), 1) << c.mediaBox;
        EXPECT_FALSE(contains(ps, "%%EndPageSetup"));
        // The page still ends.
        EXPECT_TRUE(contains(ps, "showpage\n%%PageTrailer\npdfEndPage\n"));
    }
}

TEST(PSDocumentStructure, AMissingFirstPageGivesATinyHeaderBox)
{
    ErrorCapture errors;
    Conversion c;
    c.mode = psOutModeEPS;
    // The document has one page, so page 7 does not exist. The header takes its box from the first
    // page asked for and falls back to 1 by 1, and the conversion goes on after the two errors.
    c.pages = {7};
    const std::string ps = pstest::convert(pstest::onePage(""), c);
    EXPECT_EQ(errors.count("Invalid page 7"), 1);
    EXPECT_EQ(errors.count("Failed writing resources for page 7"), 1);
    EXPECT_TRUE(contains(ps, "%%BoundingBox: 0 0 1 1\n%%HiResBoundingBox: 0 0 1 1\n"));
}

// This callback returns its text and leaves the writing to the device, which takes ownership of
// the string. The two layer callbacks below write through the device themselves. In each of them
// data points to a counter in the test.
std::unique_ptr<GooString> customCode(PSOutputDev * /*dev*/, PSOutCustomCodeLocation loc, int n, void *data)
{
    ++*static_cast<int *>(data);
    return GooString::format("% custom {0:d} {1:d}\n", static_cast<int>(loc), n);
}

void underlay(PSOutputDev *dev, void *data)
{
    ++*static_cast<int *>(data);
    dev->writePS("% underlay\n");
}

void overlay(PSOutputDev *dev, void *data)
{
    ++*static_cast<int *>(data);
    dev->writePS("% overlay\n");
}

TEST(PSDocumentStructure, CallbacksWriteAtTheirPlaces)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pstest::onePage("0 0 5 5 re f"));
    std::string out;
    int customCalls = 0, layerCalls = 0;
    for (const PSLevel level : {psLevel1, psLevel2}) {
        out.clear();
        {
            PSOutputDev dev(pstest::appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, true, 0,
                            0, 0, 0, psRasterizeNever, false, customCode, &customCalls, level);
            dev.setUnderlayCbk(underlay, &layerCalls);
            dev.setOverlayCbk(overlay, &layerCalls);
            doc->displayPage(&dev, 1, 72, 72, 0, false, true, true);
        }
        // Location 0 is the document's setup, where no page is current and the number is 0.
        // Location 1 is a page's setup, where the number is that of the page.
        EXPECT_TRUE(contains(out, "true pdfSetup\n% custom 0 0\n%%EndSetup\n"));
        // The underlay comes before the page's gsave and the overlay after its grestore, so
        // neither is affected by the page's placement or clip. The overlay still has to precede
        // showpage to land on the same sheet.
        EXPECT_TRUE(contains(out, "%%Page: 1 1\n% underlay\ngsave\n%%PageMedia:"));
        EXPECT_TRUE(contains(out, "re W\n% custom 1 1\n%%EndPageSetup\n"));
        EXPECT_TRUE(contains(out, "f\nQ\ngrestore\n% overlay\nshowpage\n"));
    }
    // Each level makes two custom code calls, one for the document and one for the page, and one
    // call to each layer callback, so both counters reach 4 after two levels. The counts would
    // also reveal a call at some other place, which the text checks above would miss.
    EXPECT_EQ(customCalls, 4);
    EXPECT_EQ(layerCalls, 4);
}

} // namespace
