// Squares, circles, polygons, polylines, ink and carets: what they read, what they write and the appearances
// they generate, byte for byte; and the /LE and /RD readers they share with free text and lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "annotations/AnnotCaret.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotInk.h"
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

// Casts the annotation at index i to the class a test wants to call. The cast gives null when the
// object is of another class, and the tests use the result unchecked, so the index has to match
// the order of the dictionaries passed to pageOf.
template <typename T> T *annotAs(PDFDoc *doc, int i = 0)
{
    return dynamic_cast<T *>(annotOf(doc, i));
}

// The appearance an annotation generates when its page is drawn, and the drawing inside it.
struct Generated
{
    // The printed form object, with its dictionary entries such as /BBox and /Resources, so that a
    // test can search it or compare it as text.
    std::string appearance;
    // The drawing operators themselves, taken from the inner form when the appearance is only a
    // wrapper that applies an opacity.
    std::string content;
};

// Builds a page holding this one annotation, draws it and turns what was generated into strings.
// Nothing in the result refers to the document, which is destroyed on return.
Generated generate(const std::string &dict)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< " + dict + " >>"});
    Annot *annot = annotOf(doc.get());
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. The check below then leaves early with empty strings, which makes
    // the caller's comparison fail too.
    EXPECT_NE(annot, nullptr) << dict;
    if (!annot) {
        return {};
    }
    // The appearance has to be read after this draw, because drawing is what generates it.
    drawPage(doc.get());
    const Object appearance = annot->getAppearance();
    const std::string content = contentOf(appearance);
    // An annotation with an opacity can get an outer form that only sets /GS0 and paints /Fm0. The
    // real drawing is then in /Fm0, so its content is returned. The test is for the exact text:
    // ink also sets /GS0, but goes on with its strokes and is returned as it stands.
    return {printObject(appearance),
            content == "/GS0 gs\n/Fm0 Do" ? contentOf(resourceOf(appearance, "XObject", "Fm0")) : content};
}

// The four numbers are insets from the left, bottom, right and top of the rectangle 10 20 50 60.
// For [1 1 1 0] that gives 10+1, 20+1, 50-1 and 60-0. A negative inset, an array that does not
// have four entries or a value that is no array gives no rectangle.
TEST(AnnotShapeHelpers, RectangleDifferences)
{
    struct Case
    {
        const char *rd;
        bool inner;
        PDFRectangle expected;
    };
    // Insets may use up the whole width and height but not more. Both are 40 here: 20+20 across
    // leaves a rectangle of no width at x 30 and is accepted, while 21+20 across or 30+11 upwards
    // comes to 41 and is refused.
    const Case cases[] = {
        {"[1 1 1 0]", true, {11, 21, 49, 60}},
        {"[0 0 0 0]", true, {10, 20, 50, 60}},
        {"[20 0 20 40]", true, {30, 20, 30, 20}},
        // Entries that are not numbers count as 0.
        {"[(a) 1 /b 1]", true, {10, 21, 50, 59}},
        {"[1 1 1 -1]", false, {}},
        {"[21 0 20 0]", false, {}},
        {"[0 30 0 11]", false, {}},
        {"[1 1 1]", false, {}},
        {"[1 1 1 1 1]", false, {}},
        {"5", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rd);
        const std::unique_ptr<PDFRectangle> inner =
            parseRectangleDifferences(testsupport::parseObject(c.rd), PDFRectangle(10, 20, 50, 60));
        // ASSERT, so that a wrong null result ends the test before the rectangle is compared. The
        // expected rectangle is looked at only in the accepted cases.
        ASSERT_EQ(inner != nullptr, c.inner);
        if (inner) {
            EXPECT_EQ(*inner, c.expected);
        }
    }
}

TEST(AnnotShapeHelpers, LineEndingNames)
{
    // The position of each name is the value of its enumerator, because the loop casts the index.
    // A new style has to be added here at its enum position, and the loop bound raised with it.
    const char *const names[] = {"Square", "Circle", "Diamond",    "OpenArrow",    "ClosedArrow",
                                 "None",   "Butt",   "ROpenArrow", "RClosedArrow", "Slash"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(parseLineEndingStyle(names[i]), static_cast<AnnotLineEndingStyle>(i));
        EXPECT_STREQ(lineEndingStyleName(static_cast<AnnotLineEndingStyle>(i)), names[i]);
    }
    // Names are matched by case, and an unknown or empty one reads as None.
    EXPECT_EQ(parseLineEndingStyle("square"), annotLineEndingNone);
    EXPECT_EQ(parseLineEndingStyle(""), annotLineEndingNone);
    // 10 is one past the last style, and a value outside the enum is written as None instead of
    // being used to index past the names.
    EXPECT_STREQ(lineEndingStyleName(static_cast<AnnotLineEndingStyle>(10)), "None");
}

// Builds each annotation straight from a parsed dictionary, without putting it on the page, so
// only the reading is tested. /BS wins over /Border when both are there (width 3, not 2), and an
// unknown subtype reads as a square.
TEST(AnnotGeometry, ReadsItsEntries)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Circle /Rect [0 0 20 10] >>"});
    struct Case
    {
        std::string dict;
        Annot::AnnotSubtype subtype;
        AnnotBorder::AnnotBorderType borderType;
        double borderWidth;
        // Number of colour components: -1 stands for no /IC at all, 0 for an empty array, which is
        // a transparent colour and still an object.
        int interiorCount;
        // Compared only when the dictionary has a /BE, since without one there is no border effect
        // to ask.
        bool cloudy;
        bool inner;
    };
    const std::vector<Case> cases = {
        // Without /BS or /Border, the default border.
        {"/Subtype /Square", Annot::typeSquare, AnnotBorder::typeBS, 1, -1, false, false},
        {"/Subtype /Circle /Border [0 0 2]", Annot::typeCircle, AnnotBorder::typeArray, 2, -1, false, false},
        {"/Subtype /Circle /Border [0 0 2] /BS << /W 3 >>", Annot::typeCircle, AnnotBorder::typeBS, 3, -1, false,
         false},
        {"/Subtype /Foo /IC [1 0.5 0] /BE << /S /C /I 2 >> /RD [1 1 1 0]", Annot::typeSquare, AnnotBorder::typeBS, 1, 3,
         true, true},
        {"/Subtype /Square /IC [] /BE << /S /S >> /RD [1 1 1 -1]", Annot::typeSquare, AnnotBorder::typeBS, 1, 0, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        AnnotGeometry annot(doc.get(), testsupport::parseObject("<< /Rect [0 0 20 10] " + c.dict + " >>"),
                            Object(objNull));
        EXPECT_EQ(annot.getType(), c.subtype);
        ASSERT_NE(annot.getBorder(), nullptr);
        EXPECT_EQ(annot.getBorder()->getType(), c.borderType);
        EXPECT_EQ(annot.getBorder()->getWidth(), c.borderWidth);
        EXPECT_EQ(annot.getInteriorColor() ? annot.getInteriorColor()->getCount() : -1, c.interiorCount);
        EXPECT_EQ(annot.getBorderEffect() != nullptr, c.dict.find("/BE") != std::string::npos);
        if (annot.getBorderEffect()) {
            EXPECT_EQ(annot.getBorderEffect()->getEffectType() == AnnotBorderEffectInfo::borderEffectCloudy, c.cloudy);
        }
        ASSERT_EQ(annot.getGeometryRect() != nullptr, c.inner);
        if (c.inner) {
            // The insets [1 1 1 0] applied to the rectangle 0 0 20 10: the top inset is 0, so the
            // upper edge stays at 10.
            EXPECT_EQ(*annot.getGeometryRect(), PDFRectangle(1, 1, 19, 10));
        }
    }
}

// Checks the path and the operator that paints it: S strokes, f fills, b does both, and with
// neither a border width nor an interior colour the path is left unpainted. The comparison is
// exact, so a change in number format, operator order or line breaks fails here even if the page
// would look the same.
TEST(AnnotGeometry, GeneratedAppearances)
{
    const std::string square = "/Subtype /Square /Rect [10 20 110 70] /C [0 0 1] ";
    const std::string circle = "/Subtype /Circle /Rect [10 20 110 70] /C [0 0 1] ";
    struct Case
    {
        std::string dict;
        const char *content;
    };
    // The rectangle is 100 by 50. A border of width 2 is inset by half its width, so the path
    // starts at 1 1 and measures 98 by 48. The circle with that border has radii 49 and 24, and
    // its Bézier control points lie about 0.5523 of a radius from the axis points: 25 + 0.5523·24
    // = 38.25 and 50 + 0.5523·49 = 77.06.
    const std::vector<Case> cases = {
        // The border is stroked inside the rectangle.
        {square + "/BS << /W 2 >>", "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n2.00 w\n1.00 1.00 98.00 48.00 re\nS\nQ\n"},
        {square + "/BS << /W 2 >> /IC [1 1 0]",
         "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n2.00 w\n1.00000 1.00000 0.00000 rg\n1.00 1.00 98.00 48.00 re\nb\nQ\n"},
        {square + "/Border [0 0 0] /IC [1 1 0]", "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n0.00 w\n1.00000 1.00000 "
                                                 "0.00000 rg\n0.00 0.00 100.00 50.00 re\nf\nQ\n"},
        {square + "/Border [0 0 0]", "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n0.00 w\n0.00 0.00 100.00 50.00 re\nQ\n"},
        // A transparent interior colour paints nothing.
        {square + "/IC []", "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n1.00 w\n0.50 0.50 99.00 49.00 re\nS\nQ\n"},
        {square + "/BS << /W 1 /S /D /D [3 2] >>",
         "q\n0.00000 0.00000 1.00000 RG\n[ 3.00 2.00 ] 0 d\n1.00 w\n0.50 0.50 99.00 49.00 re\nS\nQ\n"},
        {circle + "/BS << /W 2 >> /IC [0.5]",
         "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n2.00 w\n0.50000 g\n99.00 25.00 m\n99.00 38.25 77.06 49.00 50.00 49.00 "
         "c\n22.94 49.00 1.00 38.25 1.00 25.00 c\n1.00 11.75 22.94 1.00 50.00 1.00 c\n77.06 1.00 99.00 11.75 99.00 "
         "25.00 c\nb\nQ\n"},
        {circle + "/Border [0 0 0]",
         "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n0.00 w\n100.00 25.00 m\n100.00 38.81 77.61 50.00 50.00 50.00 c\n22.39 "
         "50.00 0.00 38.81 0.00 25.00 c\n0.00 11.19 22.39 0.00 50.00 0.00 c\n77.61 0.00 100.00 11.19 100.00 25.00 "
         "c\nQ\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const Generated g = generate(c.dict);
        EXPECT_EQ(g.content, c.content);
        // In the rectangle's own space, and the rectangle is where it is drawn.
        EXPECT_NE(g.appearance.find("/BBox [0 0 100 50]"), std::string::npos) << g.appearance;
        // Without an opacity the operators need no graphics state or inner form, so no /Resources
        // are written.
        EXPECT_EQ(g.appearance.find("/Resources"), std::string::npos) << g.appearance;
    }

    // With an opacity the shape goes into a form that is a transparency group, and the outer form
    // paints it under /GS0. The group is composed first and faded once as a whole, so a border
    // over a fill does not show the fill through it. The outer length of 15 is just "/GS0 gs", a
    // line break and "/Fm0 Do".
    const Generated faded = generate(square + "/CA 0.5");
    EXPECT_EQ(faded.appearance,
              "stream << /Length 15 /Subtype /Form /BBox [0 0 100 50] /Resources << /ExtGState << /GS0 << /CA 0.5 /ca "
              "0.5 >> >> /XObject << /Fm0 stream << /Length 72 /Subtype /Form /BBox [0 0 100 50] /Group << /S "
              "/Transparency >> >> >> >> >>");
    EXPECT_EQ(faded.content, "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n1.00 w\n0.50 0.50 99.00 49.00 re\nS\nQ\n");
}

// Only missing or wrongly typed /Vertices make the annotation invalid; an empty array is accepted.
// /LE counts only as an array of exactly two entries, and within it an entry that is no name or an
// unknown name becomes None without affecting the other one. /IT is read whatever the subtype is.
TEST(AnnotPolygon, ReadsItsEntries)
{
    std::unique_ptr<PDFDoc> doc = pageOf({});
    struct Case
    {
        std::string dict;
        bool ok;
        Annot::AnnotSubtype subtype;
        int vertices;
        AnnotLineEndingStyle start, end;
        AnnotPolygon::AnnotPolygonIntent intent;
    };
    const AnnotLineEndingStyle none = annotLineEndingNone;
    // Intent has two different defaults: a missing /IT or one that is not a name reads as
    // polygonCloud, while a name that is not recognised, such as /Cloudy, reads as
    // polygonDimension.
    const std::vector<Case> cases = {
        {"/Subtype /Polygon /Vertices [1 2 3 4 5 6]", true, Annot::typePolygon, 3, none, none,
         AnnotPolygon::polygonCloud},
        {"/Subtype /PolyLine /Vertices [1 2 3 4] /LE [/OpenArrow /Circle] /IT /PolyLineDimension", true,
         Annot::typePolyLine, 2, annotLineEndingOpenArrow, annotLineEndingCircle, AnnotPolygon::polylineDimension},
        {"/Subtype /PolyLine /Vertices [] /LE [/Slash (x)] /IT /PolygonCloud", true, Annot::typePolyLine, 0,
         annotLineEndingSlash, none, AnnotPolygon::polygonCloud},
        {"/Subtype /PolyLine /Vertices [1 2] /LE [/Square /Square /Square] /IT /PolygonDimension", true,
         Annot::typePolyLine, 1, none, none, AnnotPolygon::polygonDimension},
        {"/Subtype /Polygon /Vertices [1 2] /LE [/Square] /IT /Cloudy", true, Annot::typePolygon, 1, none, none,
         AnnotPolygon::polygonDimension},
        {"/Subtype /Polygon /Vertices [1 2] /LE /Square /IT (PolygonDimension)", true, Annot::typePolygon, 1, none,
         none, AnnotPolygon::polygonCloud},
        {"/Subtype /Foo /Vertices [1 2] /LE [/Foo /ROpenArrow]", true, Annot::typePolygon, 1, none,
         annotLineEndingROpenArrow, AnnotPolygon::polygonCloud},
        {"/Subtype /Polygon", false, Annot::typePolygon, 0, none, none, AnnotPolygon::polygonCloud},
        {"/Subtype /PolyLine /Vertices 4", false, Annot::typePolyLine, 0, none, none, AnnotPolygon::polygonCloud},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        ErrorCapture errors;
        AnnotPolygon annot(doc.get(), testsupport::parseObject("<< /Rect [0 0 20 10] " + c.dict + " >>"),
                           Object(objNull));
        EXPECT_EQ(annot.isOk(), c.ok);
        // The error is reported exactly once for an invalid annotation and not at all for a valid
        // one.
        EXPECT_EQ(errors.count("Bad Annot Polygon Vertices"), c.ok ? 0 : 1);
        EXPECT_EQ(annot.getType(), c.subtype);
        // The vertices are dereferenced even for invalid annotations: they have to be an empty
        // path then, not null.
        EXPECT_EQ(annot.getVertices()->getCoordsLength(), c.vertices);
        EXPECT_EQ(annot.getStartStyle(), c.start);
        EXPECT_EQ(annot.getEndStyle(), c.end);
        EXPECT_EQ(annot.getIntent(), c.intent);
        EXPECT_EQ(annot.getBorder()->getWidth(), 1);
    }
}

// Polygons are closed by their painting operator (s, b) and polylines stay open and are stroked
// with S before their endings are drawn. Coordinates are written relative to the rectangle's
// corner: with the corner at 10 10, the vertex 20 20 becomes 10 10 and 60 50 becomes 50 40.
TEST(AnnotPolygon, GeneratedAppearances)
{
    const std::string polygon = "/Subtype /Polygon /Rect [10 10 110 60] /C [1 0 0] /Vertices [20 20 100 20 60 50] ";
    struct Case
    {
        std::string dict;
        // Relative to the rectangle's lower-left corner, grown by the border width (at least 1) round the points.
        const char *bbox;
        const char *content;
    };
    // The box covers both the rectangle and the points. For the points reaching to 150 100 with
    // the corner at 10 10, the far point is 140 90, and the width of 1 gives 141 91. For endings,
    // a width of 1 gives a size of min(80/2, 6) = 6, so a closed arrow at x 10 ends the line at
    // 16; on the 10 unit segment with width 4 the size is min(5, 24) = 5 and the line starts at
    // 15. Arrow sides spread by size·tan 30°, here 3.46.
    const std::vector<Case> cases = {
        {polygon, "[-1 -1 101 51]",
         "q\n1.00000 0.00000 0.00000 RG\n[] 0 d\n1.00 w\n10.00 10.00 m\n90.00 10.00 l\n50.00 40.00 l\ns\nQ\n"},
        {polygon + "/BS << /W 3 >> /IC [0 1 0]", "[-3 -3 103 53]",
         "q\n1.00000 0.00000 0.00000 RG\n[] 0 d\n3.00 w\n0.00000 1.00000 0.00000 rg\n10.00 10.00 m\n90.00 10.00 "
         "l\n50.00 40.00 l\nb\nQ\n"},
        {polygon + "/BS << /W 0 >> /IC [0 1 0]", "[-1 -1 101 51]",
         "q\n1.00000 0.00000 0.00000 RG\n[] 0 d\n0.00 w\n0.00000 1.00000 0.00000 rg\n10.00 10.00 m\n90.00 10.00 "
         "l\n50.00 40.00 l\nf\nQ\n"},
        {polygon + "/BS << /W 0 >>", "[-1 -1 101 51]",
         "q\n1.00000 0.00000 0.00000 RG\n[] 0 d\n0.00 w\n10.00 10.00 m\n90.00 10.00 l\n50.00 40.00 l\nQ\n"},
        // Points outside the rectangle grow the box.
        {"/Subtype /Polygon /Rect [10 10 110 60] /Vertices [0 0 150 0 150 100]", "[-11 -11 141 91]",
         "q\n[] 0 d\n1.00 w\n-10.00 -10.00 m\n140.00 -10.00 l\n140.00 90.00 l\ns\nQ\n"},
        {"/Subtype /Polygon /Rect [10 10 110 60] /Vertices []", "[-1 -1 101 51]", "q\n[] 0 d\n1.00 w\nQ\n"},
        // Open arrows end at the vertices.
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 50 90 50] /LE [/OpenArrow /OpenArrow]",
         "[-1 -1 101 101]",
         "q\n[] 0 d\n1.00 w\n10.00 50.00 m\n90.00 50.00 l S\n16.00 46.54 m\n10.00 50.00 l\n16.00 53.46 l\nS\n84.00 "
         "53.46 m\n90.00 50.00 l\n84.00 46.54 l\nS\nQ\n"},
        // Closed arrows are drawn from the vertex inward, and the line stops where they start: min(L/2, 6·bw).
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 50 90 50] /LE [/ClosedArrow /ClosedArrow]",
         "[-1 -1 101 101]",
         "q\n[] 0 d\n1.00 w\n16.00 50.00 m\n84.00 50.00 l S\n16.00 46.54 m\n10.00 50.00 l\n16.00 53.46 l\ns\n84.00 "
         "53.46 m\n90.00 50.00 l\n84.00 46.54 l\ns\nQ\n"},
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 50 20 50] /BS << /W 4 >> /LE [/Square /None]",
         "[-4 -4 104 104]",
         "q\n[] 0 d\n4.00 w\n15.00 50.00 m\n20.00 50.00 l S\n10.00 47.50 m\n15.00 47.50 l\n15.00 52.50 l\n10.00 "
         "52.50 l\ns\nQ\n"},
        // A transparent interior colour fills no ending.
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 50 90 50] /IC [] /LE [/ClosedArrow /None]",
         "[-1 -1 101 101]",
         "q\n[] 0 d\n1.00 w\n16.00 50.00 m\n90.00 50.00 l S\n16.00 46.54 m\n10.00 50.00 l\n16.00 53.46 l\ns\nQ\n"},
        // With border width 0 the endings have size 0.
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 50 90 50] /BS << /W 0 >> /LE [/ClosedArrow /Butt]",
         "[-1 -1 101 101]",
         "q\n[] 0 d\n0.00 w\n10.00 50.00 m\n90.00 50.00 l S\n10.00 50.00 m\n10.00 50.00 l\n10.00 50.00 l\ns\n90.00 "
         "50.00 m\n90.00 50.00 l S\nQ\n"},
        // Each ending in the frame of its own segment, filled with the interior colour; the reversed arrow reaches
        // beyond its vertex, and the box takes it in.
        {"/Subtype /PolyLine /Rect [0 0 100 100] /Vertices [0 0 50 50 100 0] /BS << /W 2 >> /IC [0 0 1] /LE "
         "[/RClosedArrow /Diamond]",
         "[-14.7279 -14.7279 106.243 102]",
         "q\n[] 0 d\n2.00 w\n0.00000 0.00000 1.00000 rg\n0.00 0.00 m\n50.00 50.00 l\n91.51 8.49 l S\n-3.59 "
         "-13.38 m\n0.00 0.00 l\n-13.38 -3.59 l\nb\n100.00 0.00 m\n100.00 8.49 l\n91.51 8.49 l\n91.51 0.00 l\nb\nQ\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const Generated g = generate(c.dict);
        EXPECT_EQ(g.content, c.content);
        // In the last case the ending size is 12 on a diagonal, so the line stops 12·0.7071 = 8.49
        // short of 100 0 in both directions. The back corners of the reversed arrow reach -13.38,
        // well outside the rectangle, and would be clipped if the box did not extend to -14.7279.
        EXPECT_NE(g.appearance.find(std::string("/BBox ") + c.bbox), std::string::npos) << g.appearance;
    }

    // Drawn onto its box moved to the rectangle's corner: the form is not scaled, only moved there.
    std::unique_ptr<PDFDoc> doc = pageOf({"<< " + polygon + "/BS << /W 3 >> >>"});
    const std::vector<std::string> calls = drawPage(doc.get());
    // The box is 106 by 56 but the rectangle only 100 by 50. Fitting one into the other would
    // scale the drawing by about 0.94 and 0.89 and shift its vertices; the matrix has to be a
    // plain move by 10 10 instead.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "updateCTM 1 0 0 1 10 10"), calls.end())
        << testing::PrintToString(calls);
}

// Whether ink is drawn below is not an entry of its own: it is recognised by the /Multiply blend
// mode in the first graphics state of the stored appearance, given directly or by reference.
TEST(AnnotInk, ReadsItsStrokesAndWhetherItIsDrawnBelow)
{
    // The annotation is object 4, and the extra objects follow it in order: this form is 5, its
    // resources 6 and the graphics state 7. Another annotation on the page would shift all of
    // these numbers.
    const std::string stored = testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10] /Resources 6 0 R", "");
    struct Case
    {
        std::string dict;
        std::string resources;
        bool ok;
        std::vector<int> strokes; // points per stroke, -1 for an entry that is not an array
        bool drawBelow;
    };
    const std::vector<Case> cases = {
        {"/InkList [[1 2 3 4] 5 [6 7]]", "<< >>", true, {2, -1, 1}, false},
        {"/InkList []", "<< >>", true, {}, false},
        {"", "<< >>", false, {}, false},
        // A stored appearance can still show the ink.
        {"/AP << /N 5 0 R >>", "<< >>", true, {}, false},
        {"/InkList [[1 2]] /AP << /N 5 0 R >>", "<< /ExtGState << /G << /BM /Multiply >> >> >>", true, {1}, true},
        {"/InkList [[1 2]] /AP << /N 5 0 R >>", "<< /ExtGState << /G 7 0 R >> >>", true, {1}, true},
        // Only the first graphics state counts.
        {"/InkList [[1 2]] /AP << /N 5 0 R >>",
         "<< /ExtGState << /G << >> /H << /BM /Multiply >> >> >>",
         true,
         {1},
         false},
        {"/InkList [[1 2]] /AP << /N 5 0 R >>", "<< /ExtGState << /G << /BM /Screen >> >> >>", true, {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict + " " + c.resources);
        ErrorCapture errors;
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Ink /Rect [0 0 10 10] " + c.dict + " >>"},
                                             {stored, c.resources, "<< /BM /Multiply >>"});
        const Ref ref{4, 0};
        AnnotInk annot(doc.get(), Object(ref).fetch(doc->getXRef()), Object(ref));
        EXPECT_EQ(annot.isOk(), c.ok);
        // The missing list is reported even when a stored appearance keeps the annotation valid,
        // so this depends on the dictionary text and not on the expected validity.
        EXPECT_EQ(errors.count("Bad Annot Ink List"), c.dict.find("InkList") == std::string::npos ? 1 : 0);
        std::vector<int> strokes;
        for (const std::unique_ptr<AnnotPath> &path : annot.getInkList()) {
            // An entry that is not an array keeps its place in the list as a null path, so the
            // indices still match the file. Code that walks the list has to check for it.
            strokes.push_back(path ? path->getCoordsLength() : -1);
        }
        EXPECT_EQ(strokes, c.strokes);
        EXPECT_EQ(annot.getDrawBelow(), c.drawBelow);
        EXPECT_EQ(annot.getBorder()->getWidth(), 1);
    }
}

// Follows one annotation through plain, faded and multiplied drawing. The same strokes are
// expected each time; only the graphics state before them, the box and the place where the
// appearance is kept differ.
TEST(AnnotInk, GeneratedAppearances)
{
    // The entry 5 and the empty array are there to be skipped: the expected drawing has two
    // strokes, each with its own S.
    const std::string ink = "/Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /BS << /W 3 >> "
                            "/InkList [[10 10 50 50 90 10] 5 [] [20 80 80 80]] ";
    const std::string strokes = "q\n0.00000 0.00000 1.00000 RG\n[] 0 d\n3.00 w\n10.00 10.00 m\n50.00 50.00 l\n90.00 "
                                "10.00 l\nS\n20.00 80.00 m\n80.00 80.00 l\nS\nQ\n";
    Generated g = generate(ink);
    EXPECT_EQ(g.appearance, "stream << /Length 119 /Subtype /Form /BBox [-3 -3 103 103] >>");
    EXPECT_EQ(g.content, strokes);

    // The opacity is set on the strokes, without a group.
    std::unique_ptr<PDFDoc> doc = pageOf({"<< " + ink + "/CA 0.5 >>"});
    drawPage(doc.get());
    const Object faded = annotOf(doc.get())->getAppearance();
    // 127 is the 119 bytes of the strokes plus the 8 of "/GS0 gs" and its line break.
    EXPECT_EQ(printObject(faded), "stream << /Length 127 /Subtype /Form /BBox [-3 -3 103 103] /Resources << "
                                  "/ExtGState << /GS0 << /CA 0.5 /ca 0.5 >> >> >> >>");
    EXPECT_EQ(contentOf(faded), "/GS0 gs\n" + strokes);
    EXPECT_EQ(entryOf(*annotOf(doc.get()), "AP"), "null") << "kept in memory";

    // Drawn below: multiplied with the page, the box not grown by the width, and written into the document.
    doc = pageOf({"<< " + ink + " >>"});
    auto *annot = annotAs<AnnotInk>(doc.get());
    // Takes effect at once: the appearance is read below without drawing the page in between.
    annot->setDrawBelow(true);
    EXPECT_TRUE(annot->getDrawBelow());
    const Object below = annot->getAppearance();
    EXPECT_EQ(printObject(below), "stream << /Length 127 /Subtype /Form /BBox [0 0 100 100] /Resources << "
                                  "/ExtGState << /GS0 << /BM /Multiply >> >> >> >>");
    EXPECT_EQ(contentOf(below), "/GS0 gs\n" + strokes);
    // The reference is what /AP has to point to. It is checked to be valid first, because the text
    // comparison after it is built from its number.
    const Ref stored = annot->getUpdatedAppearanceRef();
    ASSERT_NE(stored, Ref::INVALID());
    EXPECT_EQ(entryOf(*annot, "AP"), "<< /N " + std::to_string(stored.num) + " 0 R >>");
    EXPECT_EQ(entryOf(*annot, "AS"), "/N");

    // Reopened, it reads as drawn below.
    AnnotInk reread(doc.get(), annot->getAnnotObj().copy(), Object(annot->getRef()));
    EXPECT_TRUE(reread.getDrawBelow());

    // Turning it off takes the stored appearance out of the annotation again; were /AP left
    // behind, its /Multiply would make the annotation read as drawn below the next time.
    annot->setDrawBelow(false);
    EXPECT_EQ(entryOf(*annot, "AP"), "null");
    EXPECT_EQ(contentOf(annot->getAppearance()), strokes);
}

// A null path is accepted and written as an empty array, keeping its slot, and it draws nothing.
TEST(AnnotInk, SetInkListWritesThroughTheAnnotationAndRegenerates)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[1 1 2 2]] >>"});
    auto *annot = annotAs<AnnotInk>(doc.get());
    // Loading alone must not mark the annotation as modified, otherwise the check after the setter
    // would prove nothing.
    EXPECT_FALSE(generated::isMarkedModified(doc.get(), *annot));
    std::vector<std::unique_ptr<AnnotPath>> paths;
    paths.push_back(std::make_unique<AnnotPath>(std::vector<AnnotCoord>{{10, 20}, {30.5, 40}}));
    paths.push_back(nullptr);
    paths.push_back(std::make_unique<AnnotPath>(std::vector<AnnotCoord>{{120, 50}}));
    annot->setInkList(paths);

    EXPECT_TRUE(generated::isMarkedModified(doc.get(), *annot));
    EXPECT_NE(annot->getModified(), nullptr);
    EXPECT_EQ(entryOf(*annot, "InkList"), "[[10 20 30.5 40] [] [120 50]]");
    ASSERT_EQ(annot->getInkList().size(), 3u);
    EXPECT_EQ(annot->getInkList()[0]->getX(1), 30.5);
    // Generated at once, not at the next draw.
    EXPECT_EQ(contentOf(annot->getAppearance()),
              "q\n[] 0 d\n1.00 w\n10.00 20.00 m\n30.50 40.00 l\nS\n120.00 50.00 m\nS\nQ\n");
    // The point at 120 50 lies outside the rectangle, so the box reaches 120+1 to the right, while
    // its top stays at the rectangle's 100+1.
    EXPECT_EQ(printObject(annot->getAppearance()), "stream << /Length 65 /Subtype /Form /BBox [-1 -1 121 101] >>");
}

// No drawing is generated for a caret without a stored appearance. The symbol is read only from a
// name, so the string (P) counts as none, and /RD [1 1 1 1] shrinks 0 0 20 10 to 1 1 19 9.
TEST(AnnotCaret, ReadsAndWritesItsSymbolAndDrawsOnlyAStoredAppearance)
{
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Caret /Rect [0 0 20 10] /Sy /P /RD [1 1 1 1] >>",
                "<< /Subtype /Caret /Rect [0 0 20 10] /Sy (P) /AP << /N 6 0 R >> >>"},
               {testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 20 10]", "0 0 20 10 re f")});
    auto *bare = annotAs<AnnotCaret>(doc.get(), 0);
    auto *stored = annotAs<AnnotCaret>(doc.get(), 1);
    EXPECT_EQ(bare->getType(), Annot::typeCaret);
    EXPECT_EQ(bare->getSymbol(), AnnotCaret::symbolP);
    ASSERT_NE(bare->getCaretRect(), nullptr);
    EXPECT_EQ(*bare->getCaretRect(), PDFRectangle(1, 1, 19, 9));
    EXPECT_EQ(stored->getSymbol(), AnnotCaret::symbolNone);
    EXPECT_EQ(stored->getCaretRect(), nullptr);

    const std::vector<std::string> calls = drawPage(doc.get());
    // Both carets are drawn, and the single fill comes from the stored form of the second.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.starts_with("fill"); }), 1);
    EXPECT_TRUE(bare->getAppearance().isNullObject());

    stored->setSymbol(AnnotCaret::symbolP);
    EXPECT_EQ(entryOf(*stored, "Sy"), "/P");
    EXPECT_NE(stored->getModified(), nullptr);
    bare->setSymbol(AnnotCaret::symbolNone);
    // The symbol for none is written out as /None; the key is not removed.
    EXPECT_EQ(entryOf(*bare, "Sy"), "/None");
}

// A new annotation is valid from the start because its required list is filled with a placeholder:
// one vertex at 0 0, or one stroke with that single point.
TEST(AnnotShapes, NewAnnotations)
{
    std::unique_ptr<PDFDoc> doc = pageOf({});
    const PDFRectangle rect(0, 0, 50, 40);
    struct Case
    {
        std::shared_ptr<AnnotMarkup> annot;
        const char *subtype;
        const char *extraKey;
        const char *extraValue;
    };
    // A subtype the class does not handle, such as typeLine for a geometry annotation or typeInk
    // for a polygon, is not written, so /Subtype reads as null while the rest is still set up. The
    // positions matter: the checks after the loop pick entries 0, 3 and 6.
    const std::vector<Case> cases = {
        {std::make_shared<AnnotGeometry>(doc.get(), rect, Annot::typeSquare), "/Square", nullptr, nullptr},
        {std::make_shared<AnnotGeometry>(doc.get(), rect, Annot::typeCircle), "/Circle", nullptr, nullptr},
        {std::make_shared<AnnotGeometry>(doc.get(), rect, Annot::typeLine), "null", nullptr, nullptr},
        {std::make_shared<AnnotPolygon>(doc.get(), rect, Annot::typePolygon), "/Polygon", "Vertices", "[0 0]"},
        {std::make_shared<AnnotPolygon>(doc.get(), rect, Annot::typePolyLine), "/PolyLine", "Vertices", "[0 0]"},
        {std::make_shared<AnnotPolygon>(doc.get(), rect, Annot::typeInk), "null", "Vertices", "[0 0]"},
        {std::make_shared<AnnotInk>(doc.get(), rect), "/Ink", "InkList", "[[0 0]]"},
        {std::make_shared<AnnotCaret>(doc.get(), rect), "/Caret", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtype);
        EXPECT_TRUE(c.annot->isOk());
        EXPECT_EQ(entryOf(*c.annot, "Subtype"), c.subtype);
        if (c.extraKey) {
            EXPECT_EQ(entryOf(*c.annot, c.extraKey), c.extraValue);
        }
        EXPECT_TRUE(c.annot->getHasRef());
    }
    // These casts are unchecked, so a row inserted earlier in the table would make them treat an
    // object as the wrong class.
    EXPECT_EQ(std::static_pointer_cast<AnnotPolygon>(cases[3].annot)->getVertices()->getCoordsLength(), 1);
    EXPECT_EQ(std::static_pointer_cast<AnnotInk>(cases[6].annot)->getInkList().size(), 1u);
    EXPECT_EQ(cases[0].annot->getBorder()->getType(), AnnotBorder::typeBS);
}

// Setters that change the drawing remove /AP, since a stored appearance would otherwise go on
// showing the old shape. The two annotations are objects 4 and 5, so their forms are 6 and 7.
TEST(AnnotShapes, SettersWriteThroughTheAnnotationAndDropTheAppearance)
{
    const std::string form = testsupport::PdfBuilder::stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
                "<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 10] /AP << /N 7 0 R >> >>"},
               {form, form});
    auto *square = annotAs<AnnotGeometry>(doc.get(), 0);
    auto *polyline = annotAs<AnnotPolygon>(doc.get(), 1);

    square->setType(Annot::typeCircle);
    EXPECT_EQ(square->getType(), Annot::typeCircle);
    EXPECT_EQ(entryOf(*square, "Subtype"), "/Circle");
    EXPECT_EQ(entryOf(*square, "AP"), "null");
    EXPECT_NE(square->getModified(), nullptr);
    square->setInteriorColor(std::make_unique<AnnotColor>(1, 0, 0));
    EXPECT_EQ(entryOf(*square, "IC"), "[1 0 0]");
    // A null colour removes the /IC key, unlike an empty array, which would be a transparent
    // colour.
    square->setInteriorColor(nullptr);
    EXPECT_EQ(entryOf(*square, "IC"), "null");
    EXPECT_EQ(square->getInteriorColor(), nullptr);
    {
        ErrorCapture errors;
        // A polygon subtype is refused: the annotation stays a circle and the error names the
        // number of the requested value, so renumbering the enum changes this text.
        square->setType(Annot::typePolygon);
        EXPECT_EQ(square->getType(), Annot::typeCircle);
        EXPECT_EQ(errors.count("A square or circle annotation cannot take the subtype 7"), 1);
    }

    // The intent does not change the drawing.
    polyline->setIntent(AnnotPolygon::polylineDimension);
    EXPECT_EQ(entryOf(*polyline, "IT"), "/PolyLineDimension");
    EXPECT_EQ(entryOf(*polyline, "AP"), "<< /N 7 0 R >>");
    polyline->setIntent(AnnotPolygon::polygonDimension);
    EXPECT_EQ(entryOf(*polyline, "IT"), "/PolygonDimension");

    // 12 is outside the enum and is written as None. Unlike the intent, the endings are part of
    // the drawing, so the stored appearance goes.
    polyline->setStartEndStyle(annotLineEndingROpenArrow, static_cast<AnnotLineEndingStyle>(12));
    EXPECT_EQ(entryOf(*polyline, "LE"), "[/ROpenArrow /None]");
    EXPECT_EQ(polyline->getStartStyle(), annotLineEndingROpenArrow);
    EXPECT_EQ(entryOf(*polyline, "AP"), "null");

    polyline->setVertices(AnnotPath(std::vector<AnnotCoord>{{1, 2}, {3.5, 4}, {5, 6}}));
    EXPECT_EQ(entryOf(*polyline, "Vertices"), "[1 2 3.5 4 5 6]");
    EXPECT_EQ(polyline->getVertices()->getCoordsLength(), 3);
    polyline->setType(Annot::typePolygon);
    EXPECT_EQ(entryOf(*polyline, "Subtype"), "/Polygon");
    polyline->setInteriorColor(std::make_unique<AnnotColor>(0.25));
    EXPECT_EQ(entryOf(*polyline, "IC"), "[0.25]");

    drawPage(doc.get());
    // The start ending set earlier is not drawn now that this is a polygon: the path is only
    // closed, filled and stroked. The one-component colour gives the grey operator g, and with the
    // rectangle's corner at 0 0 the vertices keep their values.
    EXPECT_EQ(contentOf(polyline->getAppearance()),
              "q\n[] 0 d\n1.00 w\n0.25000 g\n1.00 2.00 m\n3.50 4.00 l\n5.00 6.00 l\nb\nQ\n");
    // A border a caller removed draws as the default one.
    square->setBorder(nullptr);
    drawPage(doc.get());
    // Only the first 15 characters are compared, up to the line width. There is no /C, so no
    // colour operator comes before the dash.
    EXPECT_EQ(contentOf(square->getAppearance()).substr(0, 15), "q\n[] 0 d\n1.00 w");
}

// Drawing generates under the annotation's lock, and the setters change what it reads under the same lock.
TEST(AnnotShapesConcurrency, SettersAndGeneratingDrawsShareTheLock)
{
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Squiggly /Rect [0 0 100 20] /QuadPoints [0 20 100 20 0 0 100 0] >>",
                "<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 100 100]] >>",
                "<< /Subtype /PolyLine /Rect [0 0 100 100] /Vertices [0 0 50 50] /LE [/Circle /Square] >>"});
    // Shared pointers, fetched before the thread starts, keep the annotations alive for as long as
    // the writer uses them. The thread captures these locals by reference, so it has to be joined
    // before they go out of scope.
    std::shared_ptr<Annot> markup = doc->getPage(1)->getAnnots()->getAnnots()[0];
    std::shared_ptr<Annot> ink = doc->getPage(1)->getAnnots()->getAnnots()[1];
    std::shared_ptr<Annot> polyline = doc->getPage(1)->getAnnots()->getAnnots()[2];
    std::thread writer([&] {
        for (int i = 0; i < 30; ++i) {
            auto quads = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(1);
            // Adding to 10.0 keeps the value a double; a plain int variable inside the braces
            // would be a narrowing conversion and not compile. The same goes for 1.0 * i further
            // down.
            quads[0] = {0, 20, 10.0 + i, 20, 0, 0, 10.0 + i, 0};
            std::static_pointer_cast<AnnotTextMarkup>(markup)->setQuadrilaterals(
                AnnotQuadrilaterals(std::move(quads), 1));
            std::vector<std::unique_ptr<AnnotPath>> strokes;
            strokes.push_back(std::make_unique<AnnotPath>(std::vector<AnnotCoord>{{0, 0}, {1.0 * i, 50}}));
            std::static_pointer_cast<AnnotInk>(ink)->setInkList(strokes);
            // Alternates so that both ways are exercised against the draws: writing the appearance
            // into the document and taking it out again.
            std::static_pointer_cast<AnnotInk>(ink)->setDrawBelow(i % 2 == 0);
            std::static_pointer_cast<AnnotPolygon>(polyline)->setVertices(
                AnnotPath(std::vector<AnnotCoord>{{0, 0}, {1.0 * i, 60}, {90, 10}}));
            // Every third round sets the opacity to 0.5, so drawing switches between a plain form
            // and one with an opacity.
            std::static_pointer_cast<AnnotMarkup>(polyline)->setOpacity(i % 3 ? 1 : 0.5);
        }
    });
    for (int i = 0; i < 20; ++i) {
        drawPage(doc.get());
    }
    writer.join();
    // Read only after the join, when no writer is left. The last round has i = 29, which is the x
    // of the second vertex.
    EXPECT_EQ(entryOf(*polyline, "Vertices"), "[0 0 29 60 90 10]");
}

} // namespace
