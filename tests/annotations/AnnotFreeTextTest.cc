// Free-text annotations: what they read, what their setters write and invalidate, and the appearance they
// generate (border in the text colour, fill, clip, lines of text in the form's font or Helvetica).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotFreeText.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;
using testsupport::ErrorCapture;
using testsupport::printObject;

// Each case builds an annotation directly from a parsed dictionary instead of taking the one on
// the page, so the document here serves as the owner the constructor asks for. The shared /Rect of
// 20 by 10 is what the /RD insets are measured against.
TEST(AnnotFreeText, ReadsItsEntries)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /FreeText /Rect [0 0 20 10] /DA () >>"});
    struct Case
    {
        std::string dict;
        // 0 means no callout line at all, 2 a plain line, 3 the multi-line class with its extra
        // knee point.
        int calloutPoints;
        AnnotFreeText::AnnotFreeTextIntent intent;
        VariableTextQuadding quadding;
        // Whether /RD gives a usable inner rectangle; insets that don't fit leave none.
        bool inner;
        AnnotLineEndingStyle ending;
        std::vector<std::string> messages;
    };
    using Q = VariableTextQuadding;
    // Malformed entries fall back quietly, apart from a /DA that is not a string, which reports a
    // message. Five /CL numbers still make a two-point line from the first four, while three make
    // none. /RD is refused for a negative inset (-1) or for one wider than the rectangle (30
    // against 20). /LE counts as a name but not as a string, and /Q 7 or an unknown /IT gives the
    // default.
    const std::vector<Case> cases = {
        {"/DA (/Helv 12 Tf 0 g)", 0, AnnotFreeText::intentFreeText, Q::leftJustified, false, annotLineEndingNone, {}},
        {"/DA /Helv",
         0,
         AnnotFreeText::intentFreeText,
         Q::leftJustified,
         false,
         annotLineEndingNone,
         {"Bad appearance for annotation"}},
        {"/DA () /CL [1 2 3 4 5] /IT /FreeTextCallout /Q 2 /RD [1 1 1 0] /LE /OpenArrow",
         2,
         AnnotFreeText::intentFreeTextCallout,
         Q::rightJustified,
         true,
         annotLineEndingOpenArrow,
         {}},
        {"/DA () /CL [1 2 3 4 5 6] /IT /FreeTextTypeWriter /Q 1 /RD [1 1 1 -1] /LE (Square)",
         3,
         AnnotFreeText::intentFreeTextTypeWriter,
         Q::centered,
         false,
         annotLineEndingNone,
         {}},
        {"/DA () /CL [1 2 3] /IT /Other /Q 7 /RD [30 0 0 0]",
         0,
         AnnotFreeText::intentFreeText,
         Q::leftJustified,
         false,
         annotLineEndingNone,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        // The capture has to be in place before the constructor runs, because the messages are
        // reported while the entries are read.
        ErrorCapture errors;
        AnnotFreeText annot(doc.get(), testsupport::parseObject("<< /Rect [0 0 20 10] " + c.dict + " >>"),
                            Object(objNull));
        EXPECT_EQ(errors.messages(), c.messages);
        const AnnotCalloutLine *line = annot.getCalloutLine();
        // The three-point class is a kind of AnnotCalloutLine, so the cast tells the two shapes
        // apart.
        EXPECT_EQ(line ? (dynamic_cast<const AnnotCalloutMultiLine *>(line) ? 3 : 2) : 0, c.calloutPoints);
        if (line) {
            EXPECT_EQ(line->getX1(), 1);
            EXPECT_EQ(line->getY2(), 4);
        }
        EXPECT_EQ(annot.getIntent(), c.intent);
        EXPECT_EQ(annot.getQuadding(), c.quadding);
        ASSERT_EQ(annot.getRectangle() != nullptr, c.inner);
        if (c.inner) {
            // The insets go left, bottom, right, top: 0+1, 0+1, 20-1 and 10-0 give (1, 1, 19, 10).
            EXPECT_EQ(*annot.getRectangle(), PDFRectangle(1, 1, 19, 10));
        }
        EXPECT_EQ(annot.getEndStyle(), c.ending);
        // None of the cases has /Border or /BS, yet a border object of width 1 is expected, so
        // callers can read a width without a null check.
        ASSERT_NE(annot.getBorder(), nullptr);
        EXPECT_EQ(annot.getBorder()->getWidth(), 1);
    }

    // This constructor starts from a rectangle and has to write the identifying entries into a new
    // dictionary itself.
    AnnotFreeText created(doc.get(), PDFRectangle(0, 0, 30, 30));
    EXPECT_EQ(entryOf(created, "DA"), "()");
    EXPECT_EQ(entryOf(created, "Subtype"), "/FreeText");
    EXPECT_EQ(created.getType(), Annot::typeFreeText);
    EXPECT_FALSE(created.subsetFonts(nullptr).has_value());
}

struct Generated
{
    std::string appearance;
    std::string content;
};

// Builds a one-page document around the annotation, draws the page so that the appearance comes
// into being, and returns the printed appearance together with its operators.
Generated generate(const std::string &dict, const std::vector<std::string> &extra = {})
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /FreeText " + dict + " >>"}, extra);
    auto *annot = dynamic_cast<AnnotFreeText *>(annotOf(doc.get()));
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the empty result below keeps the null pointer from being used.
    EXPECT_NE(annot, nullptr) << dict;
    if (!annot) {
        return {};
    }
    drawPage(doc.get());
    const Object appearance = annot->getAppearance();
    const std::string content = contentOf(appearance);
    // With opacity below 1 the outer stream merely sets the graphics state and draws /Fm0. In that
    // case the operators worth comparing are those of the inner form.
    return {printObject(appearance),
            content == "/GS0 gs\n/Fm0 Do" ? contentOf(resourceOf(appearance, "XObject", "Fm0")) : content};
}

TEST(AnnotFreeText, GeneratedAppearances)
{
    // The rectangle is 100 by 50 and lies away from the origin, which shows that the appearance
    // uses coordinates of its own starting at 0 0.
    const std::string box = "/Rect [10 20 110 70] /Contents (ab cd) ";
    struct Case
    {
        std::string dict;
        std::string content;
    };
    // In the second case a width of 2 insets the border by 1, giving 1 1 98 48, and the clip by 4,
    // giving 4 4 92 42. "ab cd" in Helvetica is 2.446 em wide, or 48.92 at size 20, so centring
    // starts at (92 - 48.92) / 2 = 21.54. A font size of 0, as in the third case, is drawn at 10.
    const std::vector<Case> cases = {
        // No border and no colour: the clip, the text and nothing else, in black Helvetica at 10.
        {box + "/DA () /Border [0 0 0]",
         "q\n0.00 0.00 100.00 50.00 re W n\n0.00000 0.00000 0.00000 rg\nBT 1 0 0 1 0.00 50.00 Tm\n"
         "/AnnotDrawFont 10.00 Tf\n0.00 -10.00 Td\n(ab cd) Tj\nET Q\n"},
        // The text colour strokes the border, /C fills it; the text is clipped at twice the border width.
        {box + "/DA (/Helv 20 Tf 1 0 0 rg) /BS << /W 2 >> /C [0 0 1] /Q 1",
         "q\n[] 0 d\n2.00 w\n1.00000 0.00000 0.00000 RG\n1.00 1.00 98.00 48.00 re\n0.00000 0.00000 1.00000 rg\nB\n"
         "4.00 4.00 92.00 42.00 re W n\n1.00000 0.00000 0.00000 rg\nBT 1 0 0 1 4.00 46.00 Tm\n"
         "/Helv 20.00 Tf\n21.54 -20.00 Td\n(ab cd) Tj\nET Q\n"},
        {box + "/DA (/Helv 0 Tf 0.5 g) /C [1] /Border [0 0 0]",
         "q\n0.00 0.00 100.00 50.00 re\n1.00000 g\nf\n0.00 0.00 100.00 50.00 re W n\n0.50000 g\n"
         "BT 1 0 0 1 0.00 50.00 Tm\n/Helv 10.00 Tf\n0.00 -10.00 Td\n(ab cd) Tj\nET Q\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const Generated g = generate(c.dict);
        EXPECT_EQ(g.content, c.content);
        EXPECT_NE(g.appearance.find("/BBox [0 0 100 50]"), std::string::npos) << g.appearance;
        EXPECT_NE(g.appearance.find("/BaseFont /Helvetica"), std::string::npos) << g.appearance;
    }

    // Opacity goes into both the stroking and the filling alpha. The group makes border, fill and
    // text blend with the page as one picture, so where they overlap the page does not show
    // through twice.
    const Generated faded = generate(box + "/DA () /CA 0.5");
    EXPECT_NE(faded.appearance.find("/GS0 << /CA 0.5 /ca 0.5 >>"), std::string::npos) << faded.appearance;
    EXPECT_NE(faded.appearance.find("/Group << /S /Transparency >>"), std::string::npos) << faded.appearance;
}

TEST(AnnotFreeText, FontsOfTheFormsDefaultResources)
{
    const std::string annot = "<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (x) /DA (/F1 12 Tf 0 g) >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    struct Case
    {
        std::string acroForm;
        bool formFont;
        std::vector<std::string> messages;
    };
    // Objects are numbered by their place in the list of bodies below: 6 is the Courier font and 7
    // the bare number 5. A reference to a non-dictionary and a missing /F1 lead to the same
    // message and the same fallback.
    const std::vector<Case> cases = {
        {"<< /Fields [] /DR << /Font << /F1 6 0 R >> >> >>", true, {}},
        {"<< /Fields [] /DR << /Font << /F1 7 0 R >> >> >>", false, {"Font dictionary is not a dictionary"}},
        {"<< /Fields [] /DR << /Font << /F2 6 0 R >> >> >>", false, {"Font dictionary is not a dictionary"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.acroForm);
        testsupport::PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                       annot,
                       c.acroForm,
                       font,
                       "5"};
        std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPdf(spec));
        Annot *freeText = annotOf(doc.get());
        ASSERT_NE(freeText, nullptr);
        // Created after the document is opened, so that just the messages of drawing are compared.
        ErrorCapture errors;
        drawPage(doc.get());
        EXPECT_EQ(errors.messages(), c.messages);
        const Object appearance = freeText->getAppearance();
        const Object f1 = resourceOf(appearance, "Font", "F1");
        ASSERT_TRUE(f1.isDictObject());
        // The fallback font is filed under the name /DA uses, so the /F1 operator in the content
        // still finds a font.
        EXPECT_EQ(f1.dictLookupFetched("BaseFont").getNameString(), c.formFont ? "Courier" : "Helvetica");
        EXPECT_NE(contentOf(appearance).find("/F1 12.00 Tf\n0.00 -12.00 Td\n(x) Tj"), std::string::npos);
    }
}

TEST(AnnotFreeText, SettersAndTheStoredAppearance)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (x) /DA () >>"});
    auto *annot = dynamic_cast<AnnotFreeText *>(annotOf(doc.get()));
    ASSERT_NE(annot, nullptr);
    drawPage(doc.get());
    ASSERT_FALSE(annot->getAppearance().isNullObject());
    // Generated without a change: only in memory.
    EXPECT_EQ(annot->getUpdatedAppearanceRef(), Ref::INVALID());

    // The style string and the intent do not change what is drawn, so their setters leave the
    // existing appearance in place.
    const GooString style("font: 12pt Helvetica");
    annot->setStyleString(&style);
    annot->setIntent(AnnotFreeText::intentFreeTextTypeWriter);
    EXPECT_FALSE(annot->getAppearance().isNullObject());
    EXPECT_EQ(entryOf(*annot, "DS"), "<FEFF666F6E743A20313270742048656C766574696361>");
    EXPECT_EQ(entryOf(*annot, "IT"), "/FreeTextTypeWriter");

    annot->setQuadding(VariableTextQuadding::rightJustified);
    EXPECT_EQ(entryOf(*annot, "Q"), "2");
    // Alignment moves the text, so this setter drops the appearance. The next drawing generates it
    // again and, since the annotation has now been changed, stores it as an object of the
    // document.
    EXPECT_TRUE(annot->getAppearance().isNullObject());
    drawPage(doc.get());
    EXPECT_NE(annot->getUpdatedAppearanceRef(), Ref::INVALID());

    DefaultAppearance da("Helv", 14, std::make_unique<AnnotColor>(1, 0, 0));
    annot->setDefaultAppearance(da);
    EXPECT_TRUE(annot->getAppearance().isNullObject());
    EXPECT_EQ(annot->getDefaultAppearance()->getFontPtSize(), 14);
    annot->setCalloutLine(std::make_unique<AnnotCalloutMultiLine>(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(entryOf(*annot, "CL"), "[1 2 3 4 5 6]");
    // A null line removes the key instead of writing an empty array.
    annot->setCalloutLine(nullptr);
    EXPECT_FALSE(annot->getAnnotObj().getDictPtr()->hasKey("CL"));
    annot->setContents(std::make_unique<GooString>("y"));
    EXPECT_TRUE(annot->getAppearance().isNullObject());
}

TEST(AnnotFreeText, AStoredTransparencyGroupIsAnObjectOfItsOwn)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (x) /DA () /CA 0.5 >>"});
    auto *annot = dynamic_cast<AnnotFreeText *>(annotOf(doc.get()));
    ASSERT_NE(annot, nullptr);
    // Any change that drops the appearance would do here: it is what makes the drawing below store
    // the new one under a reference.
    annot->setQuadding(VariableTextQuadding::centered);
    drawPage(doc.get());
    const Ref stored = annot->getUpdatedAppearanceRef();
    ASSERT_NE(stored, Ref::INVALID());
    // A stream written inside a dictionary is unreadable.
    const Object form = doc->getXRef()->fetch(stored);
    ASSERT_TRUE(form.isStream());
    const Object xObjects = form.streamGetDict()->lookup("Resources").dictLookupFetched("XObject");
    ASSERT_TRUE(xObjects.isDictObject());
    // The unfetched lookup matters, because a fetched one would follow the reference and show a
    // stream in either case.
    EXPECT_TRUE(xObjects.dictLookupUnfetched("Fm0").isRefObject());
    EXPECT_EQ(contentOf(resourceOf(form, "XObject", "Fm0")).find("q\n"), 0u);
}

} // namespace
