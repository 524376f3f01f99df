// The appearances widgets make from their fields: the driver (background, border, resources, the retry with the
// form's DA, the stream and where it goes), the DA's font and its aliases, single-line, comb, multi-line and
// password text, rotation, list boxes, borders in their five styles, check marks, radio dots and signature
// appearances.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annotations/AnnotFieldAppearance.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/FormField.h"
#include "forms/FormFieldSignature.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/StreamReading.h"

namespace {

using testsupport::ErrorCapture;
using testsupport::printObject;

// Object 1 is the catalog, 2 the pages, 3 the page listing object 5, 4 the AcroForm dictionary, 5 the field and
// its widget (with `widget`), then `objects` from 6 on.
std::unique_ptr<PDFDoc> openField(const std::string &acroForm, const std::string &widget,
                                  const std::vector<std::string> &objects = {})
{
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R] >>", acroForm,
                   "<< /Subtype /Widget /T (f) " + widget + " >>"};
    // Extra objects go last, so the five fixed numbers hold and the first extra one is object 6.
    spec.bodies.insert(spec.bodies.end(), objects.begin(), objects.end());
    return testsupport::openPdf(testsupport::buildPdf(spec));
}

AnnotWidget *widgetOf(PDFDoc *doc)
{
    Annots *annots = doc->getPage(1)->getAnnots();
    // Gives null if the page lists no annotation or its first one is not a widget. The pointer is
    // good only as long as the document lives.
    return annots && annots->getNumAnnots() > 0 ? dynamic_cast<AnnotWidget *>(annots->getAnnot(0)) : nullptr;
}

std::string contentOf(const Object &stream)
{
    // The marker tells a missing stream from one with empty content, which several tests expect.
    return stream.isStream() ? testsupport::readByChar(stream.getStream()) : std::string("(no stream)");
}

struct Generated
{
    std::string content;
    std::string dict; // the stream dictionary as printObject writes it
    bool addedDingbats = false;
};

// Makes the appearance anew and returns it as text, so the result can outlive the document. A null
// widget gives empty strings.
Generated generate(AnnotWidget *widget)
{
    Generated g;
    if (!widget) {
        return g;
    }
    widget->generateFieldAppearance(&g.addedDingbats);
    const Object ap = widget->getAppearance();
    g.content = contentOf(ap);
    if (ap.isStream()) {
        g.dict = printObject(Object(ap.streamGetDict()->copy(nullptr)));
    }
    return g;
}

Generated generateField(const std::string &widget, const std::string &acroForm = "<< /Fields [5 0 R] >>",
                        const std::vector<std::string> &objects = {})
{
    auto doc = openField(acroForm, widget, objects);
    return generate(widgetOf(doc.get()));
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Helvetica's widths of "abc" at size 1 (556, 556 and 500 per 1000), as the standard-font metrics give them.
constexpr double abcWidth = 1.612;

// The side margin is 2 plus the border width. Centred text halves the free width, right-aligned
// text ends at the margin, and the baseline is half the height less 0.4 of the font size.
TEST(FieldAppearance, TextFieldsSizeAndPlaceTheirLine)
{
    struct Case
    {
        const char *what;
        std::string widget;
        std::string expected; // the content between "BT\n" and "ET\n"
    };
    // W 100, H 20, no border: size floor(min(96 / 1.612, 20)) = 20, y = 10 - 0.4 * 20.
    const std::string rect = "/Rect [10 10 110 30] /FT /Tx /V (abc) ";
    // At size 10 the text abc is 16.12 wide: right-aligned with border 1 it starts at 100 - 3 -
    // 16.12 = 80.88, on the baseline 10 - 0.4 * 10 = 6. A key written twice takes its later value:
    // the first password row (flag 8192) has /V (abc) from the prefix and then /V (secret), and
    // gives six asterisks.
    const Case cases[] = {
        {"automatic size, left", rect + "/DA (/Helv 0 Tf 0 g)",
         "/Helv 20.00 Tf 0 g 1 0 0 1 2.00 2.00 Tm \n(abc) Tj\n"},
        {"fixed size, centred", rect + "/DA (/Helv 10 Tf 0 g) /Q 1",
         "/Helv 10 Tf 0 g 1 0 0 1 41.94 6.00 Tm \n(abc) Tj\n"},
        {"fixed size, right, border 1", rect + "/DA (/Helv 10 Tf 0 g) /Q 2 /BS << /W 1 >>",
         "/Helv 10 Tf 0 g 1 0 0 1 80.88 6.00 Tm \n(abc) Tj\n"},
        {"the DA's own matrix keeps its first four entries; the last Tm wins",
         rect + "/DA (/Helv 10 Tf 0 g 2 0 0 2 5 5 Tm 3 0 0 3 5 5 Tm)",
         "/Helv 10 Tf 0 g 2 0 0 2 5 5 Tm 3 0 0 3 2.00 6.00 Tm \n(abc) Tj\n"},
        {"parentheses, backslash and per cent sign", "/Rect [10 10 110 30] /FT /Tx /V (\\(a\\) \\\\ 50%) "
                                                     "/DA (/Helv 10 Tf 0 g)",
         "/Helv 10 Tf 0 g 1 0 0 1 2.00 6.00 Tm \n(\\(a\\) \\\\ 50%) Tj\n"},
        {"password: one asterisk per byte", rect + "/DA (/Helv 10 Tf 0 g) /Ff 8192 /V (secret)",
         "/Helv 10 Tf 0 g 1 0 0 1 2.00 6.00 Tm \n(******) Tj\n"},
        {"password: one asterisk per UTF-16 unit", rect + "/DA (/Helv 10 Tf 0 g) /Ff 8192 /V <FEFF006100620063>",
         "/Helv 10 Tf 0 g 1 0 0 1 2.00 6.00 Tm \n(***) Tj\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Generated g = generateField(c.widget);
        // No row has /MK, so nothing for a background or border comes before /Tx BMC, though a
        // border width still shifts the text.
        EXPECT_EQ(g.content, "/Tx BMC\nq\nBT\n" + c.expected + "ET\nQ\nEMC\n");
    }
    EXPECT_NEAR((100 - 10 * abcWidth) / 2, 41.94, 0.005);
}

// With the comb flag 16777216 in /Ff the width is shared out by /MaxLen, and each Td is relative
// to the position set before it.
TEST(FieldAppearance, CombFieldsPutOneCharacterInEachCell)
{
    // W 100 and MaxLen 5: cells of 20; two characters centred start one and a half cells in.
    const Generated g =
        generateField("/Rect [0 0 100 20] /FT /Tx /V (AB) /Ff 16777216 /MaxLen 5 /Q 1 /DA (/Helv 10 Tf 0 g)");
    // A (667) and B (667) at 10: pad (20 - 6.67) / 2, a hair below 6.665 in binary; the second moves a whole cell.
    EXPECT_EQ(g.content, "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g 1 0 0 1 30.00 6.00 Tm 6.66 0 Td\n(A) Tj\n20.00 0 Td\n(B) "
                         "Tj\nET\nQ\nEMC\n");

    // More characters than cells: the cells that there are, the size from the cell.
    const Generated full = generateField("/Rect [0 0 100 20] /FT /Tx /V (ABCDEFG) /Ff 16777216 /MaxLen 5 "
                                         "/DA (/Helv 0 Tf 0 g)");
    // Seven characters fill all five cells, so the text starts at 0. The height and the cell are
    // both 20 and give size 20, with the baseline at 10 - 0.4 * 20 = 2.
    EXPECT_TRUE(contains(full.content, "/Helv 20.00 Tf 0 g 1 0 0 1 0.00 2.00 Tm ")) << full.content;
    EXPECT_TRUE(contains(full.content, "(E) Tj\n")) << full.content;
    EXPECT_FALSE(contains(full.content, "(F)")) << full.content;
}

TEST(FieldAppearance, MultiLineFieldsStartBelowTheTopAndBreakTheirLines)
{
    // The PDF string holds the escapes for carriage return and line feed, and either one breaks
    // the line. 4096 is the multi-line flag.
    const Generated g =
        generateField("/Rect [0 0 100 60] /FT /Tx /Ff 4096 /V (one\\rtwo \\(2\\)\\nthree) /DA (/Helv 10 Tf 0 g)");
    // The matrix starts 3 below the top, at 60 - 3 = 57, and the first Td goes down one line of 10
    // to the baseline 47. The later ones move by 0 and -10, since Td is relative to the line
    // before.
    EXPECT_EQ(g.content, "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g 1 0 0 1 0 57.00 Tm 2.00 -10.00 Td\n(one) Tj\n0.00 -10.00 "
                         "Td\n(two \\(2\\)) Tj\n0.00 -10.00 Td\n(three) Tj\nET\nQ\nEMC\n");

    const Generated sized = generateField("/Rect [0 0 100 60] /FT /Tx /Ff 4096 /V (abc) /DA (/Helv 0 Tf 0 g)");
    EXPECT_TRUE(contains(sized.content, "/Helv 20.00 Tf 0 g 1 0 0 1 0 57.00 Tm ")) << sized.content;
}

TEST(FieldAppearance, RotationTurnsTheTextBox)
{
    struct Case
    {
        int rotation;
        std::string matrix;
        std::string position; // of the line: the box is 20 wide and 100 high when turned by a quarter
    };
    // A quarter turn swaps the sides, so the baseline is 100 / 2 - 4 = 46 instead of 20 / 2 - 4 =
    // 6. The matrix offsets bring the turned box back over the widget: at 90 a point (x, y) goes
    // to (100 - y, x). An angle that is no multiple of 90, here 45, gets no matrix.
    const Case cases[] = {
        {90, "0 1 -1 0 100.00 0 cm\n", "1 0 0 1 2.00 46.00 Tm"},
        {180, "-1 0 0 -1 100.00 20.00 cm\n", "1 0 0 1 2.00 6.00 Tm"},
        {270, "0 -1 1 0 0 20.00 cm\n", "1 0 0 1 2.00 46.00 Tm"},
        {45, "", "1 0 0 1 2.00 6.00 Tm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation);
        const Generated g = generateField("/Rect [0 0 100 20] /FT /Tx /V (abc) /DA (/Helv 10 Tf 0 g) /MK << /R " +
                                          std::to_string(c.rotation) + " >>");
        // The 3 is the length of BT and its line end, so for 45 degrees this also shows that
        // nothing stands between q and the text.
        EXPECT_EQ(g.content.substr(0, std::string("/Tx BMC\nq\n").size() + c.matrix.size() + 3),
                  "/Tx BMC\nq\n" + c.matrix + "BT\n");
        EXPECT_TRUE(contains(g.content, c.position)) << g.content;
    }
}

TEST(FieldAppearance, FontsComeFromTheResourcesOrAreAddedUnderTheirName)
{
    struct Case
    {
        std::string da;
        std::string font; // the font entry of the appearance's resources
    };
    // Cour and TiRo are short names for standard fonts, Helvetica-Bold goes by its own name, and
    // an unknown name falls back to Helvetica. The entry keeps the name from the DA, because Tf in
    // the content refers to it.
    const Case cases[] = {
        {"/Cour 10 Tf 0 g", "/Cour << /BaseFont /Courier /Subtype /Type1 /Encoding /WinAnsiEncoding >>"},
        {"/TiRo 10 Tf 0 g", "/TiRo << /BaseFont /TimesNewRoman /Subtype /Type1 /Encoding /WinAnsiEncoding >>"},
        {"/Helvetica-Bold 10 Tf 0 g",
         "/Helvetica-Bold << /BaseFont /Helvetica-Bold /Subtype /Type1 /Encoding /WinAnsiEncoding >>"},
        {"/Other 10 Tf 0 g", "/Other << /BaseFont /Helvetica /Subtype /Type1 /Encoding /WinAnsiEncoding >>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.da);
        const Generated g = generateField("/Rect [0 0 100 20] /FT /Tx /V (abc) /DA (" + c.da + ")");
        EXPECT_TRUE(contains(g.dict, "/Resources << /Font << " + c.font + " >> >>")) << g.dict;
    }

    // The form's DR is copied, so the font it has is used and the one added stays out of the document.
    const std::string dr = "/DR << /Font << /F1 6 0 R >> >>";
    auto doc = openField("<< /Fields [5 0 R] " + dr + " >>", "/Rect [0 0 100 20] /FT /Tx /V (abc) /DA (/F1 0 Tf 0 g)",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    const Generated fromDr = generate(widgetOf(doc.get()));
    EXPECT_TRUE(contains(fromDr.dict, "/Resources << /Font << /F1 6 0 R >> >>")) << fromDr.dict;
    // Courier is 600 wide: floor(min(96 / 1.8, 20)).
    EXPECT_TRUE(contains(fromDr.content, "/F1 20.00 Tf")) << fromDr.content;
    EXPECT_EQ(printObject(doc->getXRef()->fetch(4, 0)), "<< /Fields [5 0 R] " + dr + " >>");

    // A field's own DR with the form's merged in.
    const Generated merged = generateField(
        "/Rect [0 0 100 20] /FT /Tx /V (abc) /DA (/F2 0 Tf 0 g) /DR << /Font << /F2 7 0 R >> >>",
        "<< /Fields [5 0 R] " + dr + " >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});
    // The field's F2 was there first and stays a reference; the form's F1 is added as a resolved
    // copy, so object 6 appears written out.
    EXPECT_TRUE(contains(merged.dict, "/Resources << /Font << /F2 7 0 R /F1 << /Type /Font /Subtype /Type1 "
                                      "/BaseFont /Courier >> >> >>"))
        << merged.dict;
}

TEST(FieldAppearance, BadDefaultAppearancesAreReportedAndTheFormsIsTried)
{
    struct Case
    {
        std::string fieldDa, formDa;
        std::string message;
        bool drawn;
    };
    // The first DA has no Tf, the second gives its font as a string instead of a name, and in the
    // last a Tf with a single operand is reported like a missing one. In the first two rows the
    // form's DA is good and the text is drawn with it; in the others neither will do.
    const Case cases[] = {
        {"0 g", "/Helv 10 Tf 0 g", "Missing 'Tf' operator in field's DA string", true},
        {"(Helv) 10 Tf 0 g", "/Helv 10 Tf 1 g", "Invalid font name in 'Tf' operator in field's DA string", true},
        {"0 g", "", "Missing 'Tf' operator in field's DA string", false},
        {"10 Tf", "10 Tf", "Missing 'Tf' operator in field's DA string", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fieldDa + " / " + c.formDa);
        ErrorCapture errors;
        const Generated g = generateField("/Rect [0 0 100 20] /FT /Tx /V (abc) /DA (" + c.fieldDa + ")",
                                          "<< /Fields [5 0 R] /DA (" + c.formDa + ") >>");
        EXPECT_GE(errors.count(c.message), 1) << testing::PrintToString(errors.messages());
        EXPECT_EQ(contains(g.content, "(abc) Tj"), c.drawn) << g.content;
        // Whatever the text does, a stream is made.
        EXPECT_TRUE(contains(g.dict, "/Subtype /Form /BBox [0 0 100 20]")) << g.dict;
    }
}

TEST(FieldAppearance, ListBoxesShowTheirOptionsFromTheTopIndex)
{
    // The second option is a pair of export value and shown text, so /V (2) selects the line that
    // reads two.
    const std::string list = "/Rect [0 0 100 40] /FT /Ch /Opt [(one) [(2) (two)] (three)] /V (2) /DA (/Helv 10 Tf 0 g) ";
    const Generated g = generateField(list);
    // A line takes 1.1 times the size, so the baselines are 40 - 11 = 29, then 18 and 7. The
    // selected line gets a black bar that starts 2 below its baseline, at 18 - 2 = 16, and white
    // text.
    EXPECT_EQ(g.content, "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 2.00 29.00 Tm\n(one) Tj\nET\nQ\n"
                         "q\n0.00000 g\n0.00 16.00 100.00 11.00 re f\nBT\n/Helv 10 Tf 0 g 1 0 0 1 2.00 18.00 Tm\n1 g\n"
                         "(two) Tj\nET\nQ\n"
                         // Written even below the box.
                         "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 2.00 7.00 Tm\n(three) Tj\nET\nQ\n");

    const Generated scrolled = generateField(list + "/TI 2");
    // /TI counts from zero, so the third option takes the top line; the selected one is scrolled
    // off and its bar with it.
    EXPECT_EQ(scrolled.content, "q\nBT\n/Helv 10 Tf 0 g 1 0 0 1 2.00 29.00 Tm\n(three) Tj\nET\nQ\n");

    ErrorCapture errors;
    const Generated beyond = generateField(list + "/TI 7");
    EXPECT_EQ(beyond.content, "");
    EXPECT_TRUE(errors.messages().empty()) << testing::PrintToString(errors.messages());

    // An automatic size needs every option's text.
    const Generated untitled = generateField("/Rect [0 0 100 40] /FT /Ch /Opt [(a) [(b)]] /DA (/Helv 0 Tf 0 g)");
    // The (b) stands alone in its array and has no text to show. Without measuring it the size
    // cannot be worked out, so the whole list is given up and not just that option.
    EXPECT_EQ(errors.count("Invalid annotation listbox"), 1);
    EXPECT_EQ(untitled.content, "");
}

TEST(FieldAppearance, CombosShowTheirChoice)
{
    // 131072 is the combo flag; 393216 adds the edit flag, 262144. The later /Ff replaces the one
    // in this prefix.
    const std::string combo = "/Rect [0 0 100 20] /FT /Ch /Ff 131072 /Opt [(one) (two)] /DA (/Helv 10 Tf 0 g) ";
    EXPECT_TRUE(contains(generateField(combo + "/V (two)").content, "(two) Tj"));
    EXPECT_EQ(generateField(combo).content, "");
    // An edited value of an editable combo; a value that is no option of a plain one shows nothing.
    EXPECT_TRUE(contains(generateField(combo + "/Ff 393216 /V (typed)").content, "(typed) Tj"));
    EXPECT_EQ(generateField(combo + "/V (typed)").content, "");
}

struct BorderCase
{
    const char *what;
    std::string widget;
    std::string expected;
};

TEST(FieldAppearance, BordersTakeTheirStyleAndColour)
{
    // The widgets have neither /V nor /DA, so the stream holds nothing but background and border.
    const std::string text = "/FT /Tx /Rect [0 0 100 20] ";
    // A stroke is centred on its path, so the rectangle is inset by half the width: 0.5 for width
    // 1, leaving 99 by 19, and 1 for width 2, leaving 98 by 18. The clip after it is inset by the
    // full width and keeps later drawing inside the border.
    const BorderCase cases[] = {
        {"solid, BC", text + "/BS << /W 1 >> /MK << /BC [1 0 0] >>",
         "1.00 w\n1.00000 0.00000 0.00000 RG\n0.50 0.50 99.00 19.00 re s\n1.00 1.00 98.00 18.00 re W n\n"},
        {"BG alone colours background and border", text + "/BS << /W 1 >> /MK << /BG [0.5] >>",
         "0.50000 g\n0 0 100.00 20.00 re f\n1.00 w\n0.50000 G\n0.50 0.50 99.00 19.00 re s\n"
         "1.00 1.00 98.00 18.00 re W n\n"},
        {"dashed", text + "/BS << /W 2 /S /D /D [3 2] >> /MK << /BC [0] >>",
         "[ 3.00 2.00] 0 d\n2.00 w\n0.00000 G\n1.00 1.00 98.00 18.00 re s\n2.00 2.00 96.00 16.00 re W n\n"},
        {"beveled gray", text + "/BS << /W 2 /S /B >> /MK << /BC [0.6] >>",
         "0.80000 g\n0 0 m\n0 20.00 l\n100.00 20.00 l\n98.00 18.00 l\n2.00 18.00 l\n2.00 2.00 l\nf\n"
         "0.30000 g\n0 0 m\n100.00 0 l\n100.00 20.00 l\n98.00 18.00 l\n98.00 2.00 l\n2.00 2.00 l\nf\n"
         "2.00 2.00 96.00 16.00 re W n\n"},
        {"inset gray", text + "/BS << /W 2 /S /I >> /MK << /BC [0.6] >>",
         "0.30000 g\n0 0 m\n0 20.00 l\n100.00 20.00 l\n98.00 18.00 l\n2.00 18.00 l\n2.00 2.00 l\nf\n"
         "0.80000 g\n0 0 m\n100.00 0 l\n100.00 20.00 l\n98.00 18.00 l\n98.00 2.00 l\n2.00 2.00 l\nf\n"
         "2.00 2.00 96.00 16.00 re W n\n"},
        {"beveled CMYK exchanges the shades", text + "/BS << /W 2 /S /B >> /MK << /BC [0.6 0 0 0] >>",
         "0.30000 0.00000 0.00000 0.00000 k\n0 0 m\n0 20.00 l\n100.00 20.00 l\n98.00 18.00 l\n2.00 18.00 l\n"
         "2.00 2.00 l\nf\n0.80000 0.50000 0.50000 0.50000 k\n0 0 m\n100.00 0 l\n100.00 20.00 l\n98.00 18.00 l\n"
         "98.00 2.00 l\n2.00 2.00 l\nf\n2.00 2.00 96.00 16.00 re W n\n"},
        {"underlined", text + "/BS << /W 1 /S /U >> /MK << /BC [0 0 1] >>",
         "1.00 w\n0.00000 0.00000 1.00000 RG\n0 0 m 100.00 0 l s\n1.00 1.00 98.00 18.00 re W n\n"},
        {"a background of two components fills without a colour", text + "/MK << /BG [0.5 0.5] >>",
         "0 0 100.00 20.00 re f\n"},
        {"no colour, no border", text + "/BS << /W 1 >> /MK << >>", ""},
        {"width 0, no border", text + "/BS << /W 0 >> /MK << /BC [0] >>", ""},
        {"no /MK, neither", text + "/BS << /W 1 >>", ""},
    };
    // The beveled and inset shades of a component c are 0.5c + 0.5 and 0.5c, so 0.6 gives 0.8 and
    // 0.3. In gray the larger number is the lighter one, but in CMYK it means more ink, hence the
    // exchange.
    for (const BorderCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(generateField(c.widget).content, c.expected);
    }
}

TEST(FieldAppearance, RadioButtonsWithoutCaptionAreRound)
{
    const std::string radio = "/FT /Btn /Ff 32768 /Rect [0 0 20 20] /MK << /BC [0 0 1] >> ";
    // Solid: one circle of radius 10 - 0.5, no clip; on, the dot of radius 4 in the border colour.
    const Generated on = generateField(radio + "/BS << /W 1 >> /V /Yes /AS /Yes");
    // Each circle is four Bezier curves whose control points lie 0.5523 of the radius from the
    // axes: 10 + 0.5523 * 9.5 = 15.25 for the ring and 10 + 0.5523 * 4 = 12.21 for the dot.
    EXPECT_EQ(on.content, "1.00 w\n0.00000 0.00000 1.00000 RG\n19.50 10.00 m\n"
                          "19.50 15.25 15.25 19.50 10.00 19.50 c\n4.75 19.50 0.50 15.25 0.50 10.00 c\n"
                          "0.50 4.75 4.75 0.50 10.00 0.50 c\n15.25 0.50 19.50 4.75 19.50 10.00 c\ns\n"
                          "0.00000 0.00000 1.00000 rg\n14.00 10.00 m\n14.00 12.21 12.21 14.00 10.00 14.00 c\n"
                          "7.79 14.00 6.00 12.21 6.00 10.00 c\n6.00 7.79 7.79 6.00 10.00 6.00 c\n"
                          "12.21 6.00 14.00 7.79 14.00 10.00 c\nf\n");
    EXPECT_FALSE(contains(on.content, "W n"));

    // Another state than the field's value, or Off: the ring alone.
    for (const char *state : {"/V /Other /AS /Yes", "/V /Yes /AS /Off", "/V /Yes"}) {
        // The button is on only if /AS and /V name the same state and it is not Off; the last row
        // has no /AS and counts as off.
        SCOPED_TRACE(state);
        const Generated off = generateField(radio + "/BS << /W 1 >> " + state);
        EXPECT_FALSE(contains(off.content, "f\n")) << off.content;
        EXPECT_TRUE(contains(off.content, "s\n")) << off.content;
    }

    // Beveled: a half-width ring and two half rings in the lighter and darker shades, k = (10 - 1.5) / sqrt 2.
    const Generated beveled = generateField(radio + "/BS << /W 2 /S /B >> /V /Yes /AS /Off");
    // Width 2 makes this ring 1 wide at radius 10 - 0.5 = 9.5; the two half rings lie inside it at
    // 8.5.
    EXPECT_TRUE(contains(beveled.content, "1.00 w\n0.00000 0.00000 1.00000 RG\n19.50 10.00 m\n")) << beveled.content;
    // Here k is 8.5 / 1.414 = 6.01, so the arc runs from 16.01 over the upper left to 3.99. It has
    // the lighter shade, 0.5c + 0.5 of each component of the blue; the arc after it returns along
    // the lower right in 0.5c.
    EXPECT_TRUE(contains(beveled.content, "0.50000 0.50000 1.00000 RG\n16.01 16.01 m\n"
                                          "12.69 19.33 7.31 19.33 3.99 16.01 c\n"
                                          "0.67 12.69 0.67 7.31 3.99 3.99 c\nS\n"))
        << beveled.content;
    EXPECT_TRUE(contains(beveled.content, "0.00000 0.00000 0.50000 RG\n3.99 3.99 m\n"
                                          "7.31 0.67 12.69 0.67 16.01 3.99 c\n"
                                          "19.33 7.31 19.33 12.69 16.01 16.01 c\nS\n"))
        << beveled.content;

    // With a caption the border is square and the caption is drawn in ZapfDingbats.
    const Generated captioned = generateField(radio + "/BS << /W 1 >> /V /Yes /AS /Yes /MK << /BC [0] /CA (l) >> "
                                                      "/DA (/Helv 0 Tf 0 g)");
    EXPECT_TRUE(contains(captioned.content, "re s\n0.50 0.50 19.00 19.00 re") ||
                contains(captioned.content, "1.00 1.00 18.00 18.00 re W n\n"))
        << captioned.content;
    // The caption is a character of the symbol font, where l is a filled circle, so the Helv of
    // the DA is not used for it.
    EXPECT_TRUE(contains(captioned.content, "/ZaDb ")) << captioned.content;
    EXPECT_TRUE(contains(captioned.content, "(l) Tj")) << captioned.content;
}

TEST(FieldAppearance, CheckBoxesShowTheCheckMarkWhenOn)
{
    const std::string box = "/FT /Btn /Rect [0 0 20 20] /BS << /W 1 >> /MK << /BC [0] /BG [1 1 0] >> "
                            "/DA (/Helv 0 Tf 1 0 0 rg) ";
    // Background, border and clip come in this order. A box that is off has nothing else, and one
    // that is on has the same text in front of its mark.
    const std::string frame = "1.00000 1.00000 0.00000 rg\n0 0 20.00 20.00 re f\n1.00 w\n0.00000 G\n"
                              "0.50 0.50 19.00 19.00 re s\n1.00 1.00 18.00 18.00 re W n\n";
    EXPECT_EQ(generateField(box + "/V /Off /AS /Off").content, frame);
    EXPECT_EQ(generateField(box).content, frame);

    // ZapfDingbats' "3" is 755 wide and the box 18 high inside its border: size floor(min(14 / 0.755, 18)) = 18,
    // x = (20 - 0.755 * 18) / 2, in the DA's colour.
    const Generated on = generateField(box + "/V /Yes /AS /Yes");
    // The 14 in the size limit is 20 less the border of 1 and a margin of 2 on both sides; the
    // baseline is 10 - 0.4 * 18 = 2.80.
    EXPECT_EQ(on.content, frame + "q\nBT\n/ZaDb 18.00 Tf 1 0 0 rg 1 0 0 1 3.21 2.80 Tm \n(3) Tj\nET\nQ\n");
    EXPECT_TRUE(on.addedDingbats);
    EXPECT_TRUE(contains(on.dict, "/ZaDb << /BaseFont /ZapfDingbats /Subtype /Type1 >>")) << on.dict;

    // A push button shows its caption, centred, in the DA's font.
    const Generated push =
        generateField("/FT /Btn /Ff 65536 /Rect [0 0 100 20] /MK << /CA (Go) >> /DA (/Helv 10 Tf 0 g)");
    // Go is 0.778 + 0.556 = 1.334 wide at size 1, so x is (100 - 13.34) / 2 = 43.33. A push button
    // keeps the DA's font, so no symbol font is added.
    EXPECT_TRUE(contains(push.content, "/Helv 10 Tf 0 g 1 0 0 1 43.33 6.00 Tm \n(Go) Tj\n")) << push.content;
    EXPECT_FALSE(push.addedDingbats);
    EXPECT_EQ(generateField("/FT /Btn /Ff 65536 /Rect [0 0 100 20] /DA (/Helv 10 Tf 0 g)").content, "");
}

TEST(FieldAppearance, SignaturesDrawTheirImageAndTextBlocks)
{
    // There is no /MK, so no frame is drawn, but the border width still sets the inset of the
    // text.
    auto doc = openField("<< /Fields [5 0 R] /SigFlags 3 >>",
                         "/FT /Sig /Rect [0 0 200 50] /BS << /W 1 >> /DA (/Helv 10 Tf 0 0 1 rg)");
    AnnotWidget *widget = widgetOf(doc.get());
    ASSERT_NE(widget, nullptr);
    auto *signature = static_cast<FormFieldSignature *>(widget->getField());
    // The static_cast above checks nothing, so the type is asserted before the signature's setters
    // are called.
    ASSERT_EQ(signature->getFieldType(), formSignature);
    EXPECT_EQ(generate(widget).content, "") << "no text: nothing";

    signature->setCustomAppearanceContent(GooString("Signed"));
    signature->setCustomAppearanceLeftContent(GooString("Ann"));
    signature->setCustomAppearanceLeftFontSize(12);
    // Object 40 is not among the file's five objects; the test only needs the reference to turn up
    // under /XObject.
    signature->setImageResource(Ref{40, 0});
    const Generated g = generate(widget);
    // The matrix stretches the image's unit square over the 200 by 50 widget. It is drawn first so
    // that the text lies on top.
    const std::string image = "\nq 200 0 0 50 0 0 cm /SigImg Do Q\n";
    ASSERT_EQ(g.content.substr(0, image.size()), image);
    // The left half centred both ways, the right half from its left edge; each inside twice the border.
    EXPECT_TRUE(contains(g.content, "q\n[] 0 d\n1.00 w\n2.00 2.00 96.00 46.00 re W n\n0.00000 0.00000 1.00000 rg\n"
                                    "BT 1 0 0 1 2.00 31.00 Tm\n"))
        << g.content;
    EXPECT_TRUE(contains(g.content, "/Helv 12.00 Tf\n")) << g.content;
    // Vertical centring starts half the text's height above the middle: 25 + 10 / 2 = 30 here, 25
    // + 12 / 2 = 31 for the left block. The Td then goes down one line before the text is shown.
    EXPECT_TRUE(contains(g.content, "q\n[] 0 d\n1.00 w\n102.00 2.00 96.00 46.00 re W n\n0.00000 0.00000 1.00000 rg\n"
                                    "BT 1 0 0 1 102.00 30.00 Tm\n/Helv 10.00 Tf\n0.00 -10.00 Td\n(Signed) Tj\nET Q\n"))
        << g.content;
    EXPECT_TRUE(contains(g.dict, "/XObject << /SigImg 40 0 R >>")) << g.dict;
    EXPECT_TRUE(contains(g.dict, "/Helv << /BaseFont /Helvetica")) << g.dict;

    // One block over the whole widget, from the top, at the DA's size; and at a size that fits without one.
    signature->setCustomAppearanceLeftContent(GooString());
    signature->setImageResource(Ref::INVALID());
    // With the left content empty, one block is 200 - 2 * 2 = 196 wide and starts at 50 - 2 = 48.
    // The left size of 12 set earlier no longer matters.
    const Generated single = generate(widget);
    EXPECT_EQ(single.content, "q\n[] 0 d\n1.00 w\n2.00 2.00 196.00 46.00 re W n\n0.00000 0.00000 1.00000 rg\n"
                              "BT 1 0 0 1 2.00 48.00 Tm\n/Helv 10.00 Tf\n0.00 -10.00 Td\n(Signed) Tj\nET Q\n");
}

TEST(FieldAppearance, GoesIntoTheDocumentOnlyOnceTheAnnotationWasUpdated)
{
    auto doc = openField("<< /Fields [5 0 R] >>", "/FT /Btn /Rect [0 0 20 20] /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 g)");
    AnnotWidget *widget = widgetOf(doc.get());
    ASSERT_NE(widget, nullptr);
    XRef *xref = doc->getXRef();
    // The number of cross-reference entries shows whether an object was added; it must not grow
    // while the annotation itself is unchanged.
    const int entries = xref->getEntryCount();
    EXPECT_TRUE(contains(generate(widget).content, "(3) Tj"));
    EXPECT_EQ(xref->getEntryCount(), entries);
    EXPECT_EQ(widget->getUpdatedAppearanceRef(), Ref::INVALID());
    EXPECT_TRUE(widget->getAnnotObj().getDictPtr()->lookupNF("AP").isNullObject() ||
                widget->getAnnotObj().getDictPtr()->lookupNF("AP").isNone());

    // Once updated, the appearance is a new object under /AP /N, and a check box keeps its state.
    widget->setFlags(4);
    const Generated g = generate(widget);
    EXPECT_TRUE(contains(g.content, "(3) Tj"));
    // The change of flags marked the annotation as updated, so the second run stores the stream as
    // an object of its own and this reference becomes valid.
    const Ref stored = widget->getUpdatedAppearanceRef();
    ASSERT_NE(stored, Ref::INVALID());
    // The stream sits directly under /N and not in a dictionary of states, yet /AS must survive,
    // since it tells whether the box is on.
    EXPECT_EQ(printObject(widget->getAnnotObj().getDictPtr()->lookupNF("AP")),
              "<< /N " + std::to_string(stored.num) + " " + std::to_string(stored.gen) + " R >>");
    EXPECT_EQ(printObject(widget->getAnnotObj().getDictPtr()->lookupNF("AS")), "/Yes");
    EXPECT_TRUE(xref->fetch(stored).isStream());
}

TEST(FieldAppearance, MergeStopsAtADictionaryMetTwice)
{
    // A and B of the source are the same object 3: merged into A, met again at B, where the merge of the
    // dictionary ends (C is not added).
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 4 0 R >>", "<< /A 3 0 R /B 3 0 R /C (c) /D << /F (g) >> >>",
                   "<< /F (f) >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    auto doc = testsupport::openPdf(testsupport::buildPdf(spec));
    ASSERT_TRUE(doc);
    XRef *xref = doc->getXRef();
    Object target = testsupport::parseObject("<< /A << /E (e) >> /B << >> /D (kept) >>");
    const Object source = xref->fetch(2, 0);
    ASSERT_TRUE(target.isDictObject());
    ASSERT_TRUE(source.isDictObject());
    std::set<int> visited;
    mergeMissingDictEntries(target.getDictPtr(), source.getDictPtr(), &visited);
    // /A has gained F, while /B stays empty, C is absent and /D is not reached. The set holds the
    // number of the one dictionary that was followed.
    EXPECT_EQ(printObject(target), "<< /A << /E (e) /F (f) >> /B << >> /D (kept) >>");
    EXPECT_EQ(visited, std::set<int>{3});

    // Missing entries are added as resolved copies, sub-dictionaries merged key by key.
    Object other = testsupport::parseObject("<< /D << /G (h) >> >>");
    std::set<int> fresh;
    // This merge needs a new set, since a 3 left from the last one would count as met. /A and /B
    // are missing from this target, so they are copied whole instead of merged, and meeting object
    // 3 twice does not end the merge: C is added.
    mergeMissingDictEntries(other.getDictPtr(), source.getDictPtr(), &fresh);
    EXPECT_EQ(printObject(other), "<< /D << /G (h) /F (g) >> /A << /F (f) >> /B << /F (f) >> /C (c) >>");
    EXPECT_EQ(printObject(xref->fetch(3, 0)), "<< /F (f) >>") << "the source is left alone";

    // A sub-dictionary of the target behind a reference is merged in a copy: the document's object stays.
    Object withG = testsupport::parseObject("<< /D << /G (g) >> >>");
    // The dictionary is tied to the document's cross-reference table so that its reference to
    // object 3 can be resolved.
    Object target3(std::make_unique<Dict>(xref));
    target3.getDictPtr()->add("D", Object(Ref{3, 0}));
    std::set<int> third;
    mergeMissingDictEntries(target3.getDictPtr(), withG.getDictPtr(), &third);
    EXPECT_EQ(printObject(target3), "<< /D << /F (f) /G (g) >> >>");
    EXPECT_EQ(printObject(xref->fetch(3, 0)), "<< /F (f) >>");
    // The source has no references here; the 3 comes from the target's side, whose references are
    // recorded too.
    EXPECT_EQ(third, std::set<int>{3});
}

} // namespace
