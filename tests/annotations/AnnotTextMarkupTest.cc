// Highlights, underlines, squiggly lines and strike-outs: what they read, what they write and the appearances
// they generate, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotTextMarkup.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;
using testsupport::ErrorCapture;
using testsupport::printObject;

// The cast gives null when annotation i is not a text markup. The callers dereference the result
// unchecked, so i has to name a markup annotation of the page.
AnnotTextMarkup *markupOf(PDFDoc *doc, int i = 0)
{
    return dynamic_cast<AnnotTextMarkup *>(annotOf(doc, i));
}

// The drawing inside the appearance: the wrapper's Fm0, or the Fm0 of the group below it at an opacity under 1.
Object drawingOf(const Object &appearance)
{
    // The wrapper and the opacity group have the same content text, so that text on the first
    // inner form means there is one more level to go down. A drawing cannot be mistaken for it,
    // because the expected drawings here start with "q".
    Object inner = resourceOf(appearance, "XObject", "Fm0");
    if (contentOf(inner) == "/GS0 gs\n/Fm0 Do") {
        return resourceOf(inner, "XObject", "Fm0");
    }
    return inner;
}

TEST(AnnotTextMarkup, ReadsItsSubtypeAndQuadrilaterals)
{
    // Each case gives the entries added to a common /Rect and what the constructor makes of them.
    // A null message means that nothing may be reported.
    struct Case
    {
        std::string dict;
        bool ok;
        Annot::AnnotSubtype subtype;
        int quads;
        const char *message;
    };
    const char *const bad = "Bad Annot Text Markup QuadPoints";
    // Eight numbers make one quadrilateral. An array with unusable contents still gives a valid
    // annotation with an empty list, while a missing /QuadPoints, or one that is not an array,
    // makes the annotation itself invalid.
    const std::vector<Case> cases = {
        {"/Subtype /Highlight /QuadPoints [10 20 110 20 10 8 110 8]", true, Annot::typeHighlight, 1, nullptr},
        {"/Subtype /Underline /QuadPoints [1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8]", true, Annot::typeUnderline, 2, nullptr},
        {"/Subtype /Squiggly /QuadPoints []", true, Annot::typeSquiggly, 0, nullptr},
        // A bad length only empties the list.
        {"/Subtype /StrikeOut /QuadPoints [1 2 3 4 5 6 7]", true, Annot::typeStrikeOut, 0, nullptr},
        {"/Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 /x]", true, Annot::typeHighlight, 0,
         "Invalid QuadPoint in annot"},
        {"/Subtype /Highlight", false, Annot::typeHighlight, 0, bad},
        {"/Subtype /Underline /QuadPoints 8", false, Annot::typeUnderline, 0, bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        std::unique_ptr<PDFDoc> doc = pageOf({});
        ErrorCapture errors;
        // Constructed directly instead of being fetched from the page, because the page's list
        // drops invalid annotations and their state could not be examined there.
        AnnotTextMarkup annot(doc.get(), testsupport::parseObject("<< /Rect [0 0 120 30] " + c.dict + " >>"),
                              Object(objNull));
        EXPECT_EQ(annot.isOk(), c.ok);
        EXPECT_EQ(annot.getType(), c.subtype);
        // The list exists exactly when the annotation is valid. This is an ASSERT because the
        // length is read through the pointer below.
        ASSERT_EQ(annot.getQuadrilaterals() != nullptr, c.ok);
        if (c.ok) {
            EXPECT_EQ(annot.getQuadrilaterals()->getQuadrilateralsLength(), c.quads);
        }
        // Comparing the whole list also fails on an extra message, for instance one from the
        // seven-number array, which is expected to be silent.
        EXPECT_EQ(errors.messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }

    // The page's list leaves out the invalid one.
    std::unique_ptr<PDFDoc> doc = pageOf(
        {"<< /Subtype /Highlight /Rect [0 0 10 10] >>", "<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [] >>"});
    ErrorCapture errors;
    ASSERT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), 1);
    // Indexes count the annotations that were kept, not the entries of /Annots: the squiggly one
    // is second in the file and still has index 0.
    EXPECT_EQ(annotOf(doc.get())->getType(), Annot::typeSquiggly);
}

TEST(AnnotTextMarkup, ANewAnnotationWritesItsSubtypeAndOneEmptyQuadrilateral)
{
    std::unique_ptr<PDFDoc> doc = pageOf({});
    // The first element spells out std::pair so that the type of the list can be deduced; the
    // braced elements after it are converted to that type.
    for (const auto &[subtype, name] : {std::pair{Annot::typeHighlight, "/Highlight"},
                                        {Annot::typeUnderline, "/Underline"},
                                        {Annot::typeSquiggly, "/Squiggly"},
                                        {Annot::typeStrikeOut, "/StrikeOut"},
                                        // Not a text-markup subtype: nothing is written for it.
                                        {Annot::typeInk, "null"}}) {
        AnnotTextMarkup annot(doc.get(), PDFRectangle(0, 0, 10, 10), subtype);
        EXPECT_EQ(entryOf(annot, "Subtype"), name);
        // Eight zeros form one complete quadrilateral, so the new annotation is valid before real
        // coordinates are set.
        EXPECT_EQ(entryOf(annot, "QuadPoints"), "[0 0 0 0 0 0 0 0]");
        // For typeInk the object still reports the subtype it was given, although its dictionary
        // has no /Subtype.
        EXPECT_EQ(annot.getType(), subtype);
        EXPECT_TRUE(annot.isOk());
        EXPECT_EQ(annot.getQuadrilaterals()->getQuadrilateralsLength(), 1);
    }
}

TEST(AnnotTextMarkup, GeneratedAppearances)
{
    // The corners come in the order top left, top right, bottom left, bottom right. The height is
    // 20 - 8 = 12, which gives the highlight's bulge of 12 / 4 = 3 and the strike-out's line at
    // (20 + 8) / 2 = 14.
    const std::string quad = "/Rect [0 0 120 30] /QuadPoints [10 20 110 20 10 8 110 8]";
    struct Case
    {
        std::string dict;
        // The appearance with its forms, their contents left out.
        const char *appearance;
        // The content of the innermost form, as drawingOf finds it, whether or not an opacity
        // group lies in between.
        const char *drawing;
    };
    // A /Length of 15 is the wrapper's "/GS0 gs", a newline and "/Fm0 Do": 7 + 1 + 7. The
    // innermost /Length is the size of the drawing text, for example 4 for "q\nQ\n", so a change
    // to a drawing must also change the number in its appearance.
    const std::vector<Case> cases = {
        // The ends bulge by a quarter of the height (3) on either side, and so does the box.
        {"/Subtype /Highlight /C [1 0 0] " + quad,
         "stream << /Length 15 /Subtype /Form /BBox [-3 -3 123 33] /Resources << /ExtGState << /GS0 << /BM "
         "/Multiply >> >> /XObject << /Fm0 stream << /Length 137 /Subtype /Form /BBox [-3 -3 123 33] /Group << /S "
         "/Transparency >> >> >> >> >>",
         "q\n1.00000 0.00000 0.00000 rg\n10.00 8.00 m\n7.00 11.00 7.00 17.00 10.00 20.00 c\n110.00 20.00 l\n"
         "113.00 17.00 113.00 11.00 110.00 8.00 c\nf\nQ\n"},
        // Below full opacity a second group carries the opacity.
        {"/Subtype /Highlight /C [1 0 0] /CA 0.5 " + quad,
         "stream << /Length 15 /Subtype /Form /BBox [-3 -3 123 33] /Resources << /ExtGState << /GS0 << /CA 0.5 /ca "
         "0.5 >> >> /XObject << /Fm0 stream << /Length 15 /Subtype /Form /BBox [-3 -3 123 33] /Group << /S "
         "/Transparency >> /Resources << /ExtGState << /GS0 << /BM /Multiply >> >> /XObject << /Fm0 stream << "
         "/Length 137 /Subtype /Form /BBox [-3 -3 123 33] /Group << /S /Transparency >> >> >> >> >> >> >> >>",
         "q\n1.00000 0.00000 0.00000 rg\n10.00 8.00 m\n7.00 11.00 7.00 17.00 10.00 20.00 c\n110.00 20.00 l\n"
         "113.00 17.00 113.00 11.00 110.00 8.00 c\nf\nQ\n"},
        // Through the middles of the left and right edges, without a blend mode.
        {"/Subtype /StrikeOut /C [0 0 1] " + quad,
         "stream << /Length 15 /Subtype /Form /BBox [0 0 120 30] /Resources << /ExtGState << /GS0 << >> >> "
         "/XObject << /Fm0 stream << /Length 73 /Subtype /Form /BBox [0 0 120 30] /Group << /S /Transparency >> "
         ">> >> >> >>",
         "q\n0.00000 0.00000 1.00000 RG\n[] 0 d 1 w\n10.00 14.00 m\n110.00 14.00 l\nS\nQ\n"},
        // Along the bottom edge; the box grows by the line's width.
        {"/Subtype /Underline /C [0.5] " + quad,
         "stream << /Length 15 /Subtype /Form /BBox [-1 -1 121 31] /Resources << /ExtGState << /GS0 << /BM "
         "/Multiply >> >> /XObject << /Fm0 stream << /Length 54 /Subtype /Form /BBox [-1 -1 121 31] /Group << /S "
         "/Transparency >> >> >> >> >>",
         "q\n0.50000 G\n[] 0 d 1 w\n10.00 8.00 m\n110.00 8.00 l\nS\nQ\n"},
        // A zigzag over 9 units ends at the first x at or past the right edge; without /C no colour is set.
        {"/Subtype /Squiggly /Rect [0 0 30 30] /QuadPoints [10 20 19 20 10 8 19 8]",
         "stream << /Length 15 /Subtype /Form /BBox [0 0 30 30] /Resources << /ExtGState << /GS0 << /BM /Multiply "
         ">> >> /XObject << /Fm0 stream << /Length 98 /Subtype /Form /BBox [0 0 30 30] /Group << /S /Transparency "
         ">> >> >> >> >>",
         "q\n[] 0 d 1 w\n10.00 10.00 m\n12.00 8.00 l\n14.00 10.00 l\n16.00 8.00 l\n18.00 10.00 l\n20.00 8.00 l\nS\n"
         "Q\n"},
        // Quadrilaterals outside the rectangle grow the box, which is in page coordinates.
        {"/Subtype /StrikeOut /Rect [50 50 60 60] /QuadPoints [40 70 80 70 40 30 80 30]",
         "stream << /Length 15 /Subtype /Form /BBox [40 30 80 70] /Resources << /ExtGState << /GS0 << >> >> "
         "/XObject << /Fm0 stream << /Length 45 /Subtype /Form /BBox [40 30 80 70] /Group << /S /Transparency >> "
         ">> >> >> >>",
         "q\n[] 0 d 1 w\n40.00 50.00 m\n80.00 50.00 l\nS\nQ\n"},
        {"/Subtype /Highlight /Rect [0 0 10 10] /QuadPoints []",
         "stream << /Length 15 /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /GS0 << /BM /Multiply "
         ">> >> /XObject << /Fm0 stream << /Length 4 /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency "
         ">> >> >> >> >>",
         "q\nQ\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< " + c.dict + " >>"});
        Annot *annot = annotOf(doc.get());
        // Reading the annotation generates nothing. The appearance comes into being when the page
        // is drawn, so the draw has to precede the checks below.
        EXPECT_TRUE(annot->getAppearance().isNullObject());
        drawPage(doc.get());
        const Object appearance = annot->getAppearance();
        EXPECT_EQ(printObject(appearance), c.appearance);
        // The wrapper's content is the same in each case. Blend mode and opacity are found in its
        // /ExtGState resource, which the printed appearance above covers.
        EXPECT_EQ(contentOf(appearance), "/GS0 gs\n/Fm0 Do");
        EXPECT_EQ(contentOf(drawingOf(appearance)), c.drawing);
        // In memory only: the document is not changed.
        EXPECT_EQ(entryOf(*annot, "AP"), "null");
        EXPECT_FALSE(generated::isMarkedModified(doc.get(), *annot));
    }
}

// A zigzag normally advances 2 units per segment, so very wide quadrilaterals would need an
// enormous number of them. These cases pin down the limit per quadrilateral, the limit per
// annotation and the handling of coordinates that cannot be stepped through.
TEST(AnnotTextMarkup, AZigzagStaysWithinItsSegmentBudget)
{
    // Counts the "l" operators by their letter. The rest of a zigzag's content is numbers,
    // brackets and the operators q, d, w, m, S and Q, so each "l" is one segment.
    const auto segments = [](const std::string &content) { return std::count(content.begin(), content.end(), 'l'); };
    const auto zigzag = [](PDFDoc *doc) {
        drawPage(doc);
        return contentOf(drawingOf(annotOf(doc)->getAppearance()));
    };

    // 10^12 units wide: the steps widen to keep to 10000 segments, which still reach the right edge.
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [0 12 1000000000000 12 0 0 1000000000000 0] >>"});
    std::string content = zigzag(doc.get());
    // Steps of 2 would take 5 * 10^11 segments; with 10000 of them each one covers 10^8 units.
    EXPECT_EQ(segments(content), 10000);
    // The path starts at the upper level, y = 2, and alternates with 0, so the 10000th segment, an
    // even one, ends at the upper level again.
    EXPECT_NE(content.find("1000000000000.00 2.00 l\nS\n"), std::string::npos);

    // Beyond 2^53 a step of 2 no longer moves x at all.
    doc = pageOf({"<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [100000000000000000 12 100000000000001000 12 "
                  "100000000000000000 0 100000000000001000 0] >>"});
    // Near 10^17 neighbouring doubles are 16 apart, so x + 2 rounds back to x and a loop that
    // waited for the right edge would not end. The width of 1000 would otherwise need just 500
    // segments, so a count of 10000 shows that the limit stopped it.
    EXPECT_EQ(segments(zigzag(doc.get())), 10000);

    // Coordinates that are not finite draw nothing; the other quadrilaterals are drawn.
    doc = pageOf({"<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [] >>"});
    auto *annot = markupOf(doc.get());
    // PDF number syntax has no infinity or NaN, so these values go in through the setter, on an
    // annotation read with an empty list.
    const double inf = std::numeric_limits<double>::infinity();
    // The array is handed over together with its length, so the 3 here and the 3 passed to
    // AnnotQuadrilaterals must agree.
    auto quads = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(3);
    quads[0] = {0, 6, inf, 6, 0, 0, inf, 0};
    quads[1] = {0, std::nan(""), 4, 6, 0, 0, 4, 0};
    quads[2] = {0, 6, 4, 6, 0, 0, 4, 0};
    annot->setQuadrilaterals(AnnotQuadrilaterals(std::move(quads), 3));
    // Just quads[2] is drawn. The rise is a sixth of the height, here 6 / 6 = 1 where the 12-unit
    // quadrilaterals above give 2, while the step along x remains 2: 0, 2, 4.
    EXPECT_EQ(zigzag(doc.get()), "q\n[] 0 d 1 w\n0.00 1.00 m\n2.00 0.00 l\n4.00 1.00 l\nS\nQ\n");

    // Over all the quadrilaterals of one annotation: past 100000 segments each gets a single one.
    std::string many;
    for (int i = 0; i < 12; ++i) {
        many += " 0 12 1000000000000 12 0 0 1000000000000 0";
    }
    doc = pageOf({"<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [" + many + "] >>"});
    // The first ten quadrilaterals use 10 * 10000 segments, which exhausts the shared budget; the
    // last two add one each, giving 100002.
    EXPECT_EQ(segments(zigzag(doc.get())), 100002);
}

TEST(AnnotTextMarkup, AStoredHighlightWithoutAGraphicsStateIsReplaced)
{
    // /N refers to object 5, the extra object passed to pageOf, which is numbered after the page's
    // single annotation. With two annotations, as in the setters test, the extra object is 6.
    const std::string quad = "/Rect [0 0 120 30] /QuadPoints [10 20 110 20 10 8 110 8] /AP << /N 5 0 R >>";
    const std::string stored = "0 0 120 30 re f";
    struct Case
    {
        std::string subtype;
        std::string appearanceDict;
        bool regenerated;
    };
    // A highlight keeps its stored form when the form's resources have an /ExtGState dictionary.
    // Absent resources, resources without that entry and an /ExtGState of another type all count
    // as having no graphics state.
    const std::vector<Case> cases = {
        {"Highlight", "/Resources << /ExtGState << /H << /BM /Multiply >> >> >>", false},
        {"Highlight", "", true},
        {"Highlight", "/Resources << /Font << >> >>", true},
        {"Highlight", "/Resources << /ExtGState 7 >>", true},
        // Only highlights paint over the text they mark.
        {"Underline", "", false},
        {"StrikeOut", "/Resources << /Font << >> >>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtype + " " + c.appearanceDict);
        std::unique_ptr<PDFDoc> doc =
            pageOf({"<< /Subtype /" + c.subtype + " " + quad + " >>"},
                   {testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 120 30] " + c.appearanceDict, stored)});
        Annot *annot = annotOf(doc.get());
        drawPage(doc.get());
        // The stored text and the wrapper's text differ, so this one comparison tells which of the
        // two appearances is in use after the draw.
        EXPECT_EQ(contentOf(annot->getAppearance()), c.regenerated ? "/GS0 gs\n/Fm0 Do" : stored);
        // The stored appearance stays in the document.
        EXPECT_EQ(entryOf(*annot, "AP"), "<< /N 5 0 R >>");
        // Once generated, the appearance is drawn as it is.
        const std::string first = contentOf(drawingOf(annot->getAppearance()));
        drawPage(doc.get());
        EXPECT_EQ(contentOf(drawingOf(annot->getAppearance())), first);
    }

    // An /N that is no stream is no usable appearance.
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Highlight " + quad + " >>"}, {"42"});
    drawPage(doc.get());
    EXPECT_EQ(contentOf(annotOf(doc.get())->getAppearance()), "/GS0 gs\n/Fm0 Do");
}

TEST(AnnotTextMarkup, SettersWriteThroughTheAnnotationAndDropTheAppearance)
{
    const std::string quad = "/Rect [0 0 120 30] /QuadPoints [10 20 110 20 10 8 110 8]";
    // The highlight's stored form has a graphics state, so drawing alone would keep it. Its
    // disappearance below is therefore the work of the setter.
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Highlight " + quad + " /AP << /N 6 0 R >> >>", "<< /Subtype /Underline " + quad + " >>"},
               {testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 120 30] /Resources << /ExtGState << /H << "
                                                ">> >> >>",
                                                "0 0 120 30 re f")});
    AnnotTextMarkup *highlight = markupOf(doc.get(), 0);
    AnnotTextMarkup *underline = markupOf(doc.get(), 1);

    highlight->setType(Annot::typeStrikeOut);
    EXPECT_EQ(highlight->getType(), Annot::typeStrikeOut);
    EXPECT_EQ(entryOf(*highlight, "Subtype"), "/StrikeOut");
    // The dictionary was read without a modification date, so a non-null date shows that the
    // setter added one.
    EXPECT_NE(highlight->getModified(), nullptr);
    EXPECT_EQ(entryOf(*highlight, "AP"), "null");
    // The setter drops the old appearance without building a new one; that waits for the next
    // draw.
    EXPECT_TRUE(highlight->getAppearance().isNullObject());
    drawPage(doc.get());
    // The new type decides the shape: a line through the middle at y = 14 in place of the stored
    // rectangle. No colour operator appears because the annotation has no /C.
    EXPECT_EQ(contentOf(drawingOf(highlight->getAppearance())), "q\n[] 0 d 1 w\n10.00 14.00 m\n110.00 14.00 l\nS\nQ\n");

    {
        ErrorCapture errors;
        // A subtype outside text markup is refused: the type set before stays, and the message
        // carries the rejected enum value.
        highlight->setType(Annot::typeInk);
        EXPECT_EQ(highlight->getType(), Annot::typeStrikeOut);
        EXPECT_EQ(errors.count("A text-markup annotation cannot take the subtype 15"), 1);
    }

    // An annotation read without /AP or /AS: nothing but the change itself marks it for a save.
    EXPECT_FALSE(generated::isMarkedModified(doc.get(), *underline));
    auto quads = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(2);
    quads[0] = {0, 10, 50, 10, 0, 0, 50, 0};
    // 30.5 is exact in binary, so it can be compared with EXPECT_EQ after passing through the
    // setter.
    quads[1] = {0, 30.5, 50, 30.5, 0, 20, 50, 20};
    underline->setQuadrilaterals(AnnotQuadrilaterals(std::move(quads), 2));
    EXPECT_TRUE(generated::isMarkedModified(doc.get(), *underline));
    EXPECT_NE(underline->getModified(), nullptr);
    EXPECT_EQ(entryOf(*underline, "QuadPoints"), "[0 10 50 10 0 0 50 0 0 30.5 50 30.5 0 20 50 20]");
    EXPECT_EQ(underline->getQuadrilaterals()->getQuadrilateralsLength(), 2);
    EXPECT_EQ(underline->getQuadrilaterals()->getY1(1), 30.5);
    drawPage(doc.get());
    // Each quadrilateral gets its own stroked line along its bottom edge, at y = 0 and y = 20. The
    // width and dash are set once for both.
    EXPECT_EQ(contentOf(drawingOf(underline->getAppearance())),
              "q\n[] 0 d 1 w\n0.00 0.00 m\n50.00 0.00 l\nS\n0.00 20.00 m\n50.00 20.00 l\nS\nQ\n");
}

} // namespace
