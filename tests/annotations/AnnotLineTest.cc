// Line annotations: what they read, what their setters write and invalidate, and the geometry of the
// appearance they generate (endings, leader lines, captions).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotLine.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;

// Each case is built into an AnnotLine straight from a parsed dictionary with a null reference, so
// the annotation on the page plays no part and the document merely serves the constructor.
TEST(AnnotLine, ReadsItsEntries)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Line /Rect [0 0 20 10] >>"});
    struct Case
    {
        std::string dict;
        double x1, y2;
        AnnotLineEndingStyle start, end;
        double ll, lle, llo;
        bool cap;
        AnnotLine::CaptionPlacement placement;
        double cox;
    };
    // The first case is well formed. In the second, /L and /LE have the wrong length, so x1 and y2
    // are 0 and both endings None; negative /LLE and /LLO read as 0, and /Cap 1 is not a boolean,
    // so false. In the third, a string and a name stand where x1 and y2 belong, /LE is judged
    // element by element, and /LL keeps its sign.
    const std::vector<Case> cases = {
        {"/L [1 2 3 4] /LE [/Square /ClosedArrow] /LL 5 /LLE 2 /LLO 1 /Cap true /CP /Top /CO [3 4]", 1, 4,
         annotLineEndingSquare, annotLineEndingClosedArrow, 5, 2, 1, true, AnnotLine::captionPlacementTop, 3},
        {"/L [1 2 3] /LE [/OpenArrow] /LLE -5 /LLO -1 /Cap 1 /CO [1 2 3]", 0, 0, annotLineEndingNone,
         annotLineEndingNone, 0, 0, 0, false, AnnotLine::captionPlacementInline, 0},
        {"/L [(a) 2 3 /b] /LE [1 /Slash] /LL -7 /CP /Other", 0, 0, annotLineEndingNone, annotLineEndingSlash, -7, 0, 0,
         false, AnnotLine::captionPlacementInline, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        AnnotLine line(doc.get(), testsupport::parseObject("<< /Rect [0 0 20 10] " + c.dict + " >>"), Object(objNull));
        EXPECT_EQ(line.getX1(), c.x1);
        EXPECT_EQ(line.getY2(), c.y2);
        EXPECT_EQ(line.getStartStyle(), c.start);
        EXPECT_EQ(line.getEndStyle(), c.end);
        EXPECT_EQ(line.getLeaderLineLength(), c.ll);
        EXPECT_EQ(line.getLeaderLineExtension(), c.lle);
        EXPECT_EQ(line.getLeaderLineOffset(), c.llo);
        EXPECT_EQ(line.getCaption(), c.cap);
        EXPECT_EQ(line.getCaptionPlacement(), c.placement);
        EXPECT_EQ(line.getCaptionOffsetX(), c.cox);
        // None of the dictionaries has /BS or /Border, yet the annotation must still have a
        // border.
        ASSERT_NE(line.getBorder(), nullptr);
    }
}

// Draws the page, which makes the annotation build its appearance, and returns the content stream
// of that appearance. It uses EXPECT with an early return because gtest's ASSERT macros need a
// function that returns void.
std::string generate(const std::string &dict)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Line /Rect [0 0 200 200] " + dict + " >>"});
    Annot *annot = annotOf(doc.get());
    EXPECT_NE(annot, nullptr);
    if (!annot) {
        return {};
    }
    drawPage(doc.get());
    // Drawing must not register the generated appearance as an object of the document, so its
    // reference stays invalid.
    EXPECT_EQ(annot->getUpdatedAppearanceRef(), Ref::INVALID()) << "in memory only";
    return contentOf(annot->getAppearance());
}

TEST(AnnotLine, GeneratedAppearances)
{
    struct Case
    {
        std::string dict;
        std::vector<std::string> parts;
        std::vector<std::string> absent;
    };
    // With endings of 6 the line from 50 to 150 is drawn from 56 to 144. On the line of length 10
    // the limit is min(10/2, 12) = 5, so it stops at 60 - 5 = 55. With /LL -10 and /LLE 5 a leader
    // line runs from y 100 to 100 - 15 = 85. The gap of the inline caption, 93 to 107, is centred
    // on the middle of the line, 100.
    const std::vector<Case> cases = {
        // A horizontal line of length 100 from (50, 100): no endings, no leader lines.
        {"/L [50 100 150 100]", {"50.00 100.00 m\n150.00 100.00 l S\n"}, {"Tj"}},
        // Endings of min(L/2, 6 bw): 6 at width 1 and 12 at width 2; closed ones start inside.
        {"/L [50 100 150 100] /LE [/Square /ClosedArrow]", {"56.00 100.00 m\n144.00 100.00 l S\n"}, {}},
        {"/L [50 100 150 100] /LE [/Square /ClosedArrow] /BS << /W 2 >>", {"62.00 100.00 m\n138.00 100.00 l S\n"}, {}},
        {"/L [50 100 60 100] /LE [/None /ClosedArrow] /BS << /W 2 >>", {"50.00 100.00 m\n55.00 100.00 l S\n"}, {}},
        {"/L [50 100 150 100] /LE [/None /ClosedArrow] /IC [1 0 0]", {"b\n"}, {"s\n"}},
        {"/L [50 100 150 100] /LE [/None /ClosedArrow]", {"s\n"}, {"b\n"}},
        // Leader lines run to |LL| + LLE on the side of LL; the line is moved by LL.
        {"/L [50 100 150 100] /LL 10 /LLE 5",
         {"50.00 110.00 m\n150.00 110.00 l S\n", "50.00 100.00 m\n50.00 115.00 l S\n150.00 100.00 m\n150.00 115.00 l S\n"},
         {}},
        {"/L [50 100 150 100] /LL -10 /LLE 5", {"50.00 100.00 m\n50.00 85.00 l S\n"}, {}},
        // A caption inline leaves a gap in the line; one wider than the line minus 4 goes on top.
        {"/L [50 100 150 100] /Cap true /Contents (ab)",
         {"50.00 100.00 m\n93.00 100.00 l S\n107.00 100.00 m\n150.00 100.00 l S\n", "0 g BT /AnnotDrawFont 9.00 Tf\n",
          "(ab)Tj\n"},
         {}},
        {"/L [50 100 60 100] /Cap true /Contents (abcdef)", {"50.00 100.00 m\n60.00 100.00 l S\n", "(abcdef)Tj\n"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const std::string content = generate(c.dict);
        for (const std::string &part : c.parts) {
            EXPECT_NE(content.find(part), std::string::npos) << part << " in\n" << content;
        }
        // The search is case sensitive, and the cases rely on it: "s" closes and strokes the path
        // of an ending and "b" also fills it, while "S" strokes the line itself.
        for (const std::string &part : c.absent) {
            EXPECT_EQ(content.find(part), std::string::npos) << part << " in\n" << content;
        }
    }
}

TEST(AnnotLine, SettersAndInvalidation)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Line /Rect [0 0 200 200] /L [0 0 100 100] >>"});
    auto *line = dynamic_cast<AnnotLine *>(annotOf(doc.get()));
    ASSERT_NE(line, nullptr);
    testsupport::ErrorCapture errors;
    // An appearance has to exist first, or the checks for a null one below would prove nothing.
    drawPage(doc.get());
    ASSERT_FALSE(line->getAppearance().isNullObject());
    // Neither the intent nor the contents show in the appearance while the line has no caption, so
    // both setters keep it.
    line->setIntent(AnnotLine::intentLineDimension);
    line->setContents(std::make_unique<GooString>("no caption"));
    EXPECT_FALSE(line->getAppearance().isNullObject());
    EXPECT_EQ(entryOf(*line, "IT"), "/LineDimension");

    // The length of the leader lines changes what is painted, so the appearance is dropped and has
    // to be generated again at the next draw.
    line->setLeaderLineLength(4);
    line->setLeaderLineExtension(3);
    EXPECT_TRUE(line->getAppearance().isNullObject());
    EXPECT_EQ(entryOf(*line, "LL"), "4");
    EXPECT_EQ(entryOf(*line, "LLE"), "3");
    // The value 12 names no ending style and is written as /None, so the array still has its two
    // names.
    line->setStartEndStyle(annotLineEndingSlash, static_cast<AnnotLineEndingStyle>(12));
    EXPECT_EQ(entryOf(*line, "LE"), "[/Slash /None]");
    line->setVertices(1, 2, 3, 4);
    EXPECT_EQ(entryOf(*line, "L"), "[1 2 3 4]");
    // With the caption on, the contents are part of what is painted. The page is drawn again so
    // that there is an appearance for setContents to drop.
    line->setCaption(true);
    drawPage(doc.get());
    line->setContents(std::make_unique<GooString>("caption"));
    EXPECT_TRUE(line->getAppearance().isNullObject());
}

} // namespace
