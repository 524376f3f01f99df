// Text markup, shapes, polylines, ink and carets of PyMuPDF files against what pikepdf and PyMuPDF read of them,
// and the appearances the library generates for them (their stored ones removed by pikepdf) against mutool draw
// of the stored ones and against their geometry. tests/data/annotations/make_markup_fixtures.py made the files
// and markup.tsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annotations/AnnotCaret.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "tests/annotations/PaintedPixels.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::split;

using testsupport::numbersOf;

// One row of markup.tsv.
struct Expected
{
    // Pages count from 1, as PDFDoc::getPage takes them, while the index of an annotation counts
    // from 0.
    int page;
    int index;
    std::string subtype;
    std::vector<double> rect;
    // Empty when the annotation has no colour, which is also what colorValues gives for a null
    // colour.
    std::vector<double> color;
    std::vector<double> interiorColor;
    std::string width; // "-" where the subtype reads no border
    std::vector<double> dash;
    std::string style;
    double opacity;
    // The names of the start and end styles joined by a comma, such as "None,None".
    std::string ends;
    std::vector<std::vector<double>> points; // one list for quadrilaterals and vertices, one per ink stroke
};

// Reads markup.tsv into one Expected for each line of 12 tab-separated columns. Numbers within a
// column are separated by spaces in the rectangle and the points and by commas in the colours and
// the dash.
std::vector<Expected> readTable()
{
    std::vector<Expected> rows;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("annotations/markup.tsv")));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        // Lines with another number of columns are passed over without a message. The tests
        // therefore check how many rows they used, so that lost rows don't go unnoticed.
        if (f.size() != 12) {
            continue;
        }
        // This is aggregate initialisation, so the values must stay in the order in which Expected
        // declares its members. The points start empty and are filled below.
        Expected e{std::stoi(f[0]),
                   std::stoi(f[1]),
                   f[2],
                   numbersOf(f[3], ' '),
                   numbersOf(f[4], ','),
                   numbersOf(f[5], ','),
                   f[6],
                   numbersOf(f[7], ','),
                   f[8],
                   std::stod(f[9]),
                   f[10],
                   {}};
        // A dash means that the row has no points, and the list stays empty. Otherwise semicolons
        // separate the strokes, so "1 2 3 4;5 6 7 8" gives two lists of four numbers.
        if (f[11] != "-") {
            for (const std::string &stroke : split(f[11], ';')) {
                e.points.push_back(numbersOf(stroke, ' '));
            }
        }
        rows.push_back(std::move(e));
    }
    return rows;
}

void expectNear(const std::vector<double> &ours, const std::vector<double> &theirs, const char *what)
{
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
    // alone; the caller goes on with its next check.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i], theirs[i], 1e-9) << what << " value " << i;
    }
}

std::vector<double> colorValues(const AnnotColor *color)
{
    return color ? std::vector<double>(color->getValues(), color->getValues() + color->getCount())
                 : std::vector<double>{};
}

// Flattens a path to x, y, x, y and so on, the layout of the points in the table. The path must
// not be null.
std::vector<double> pathValues(const AnnotPath *path)
{
    std::vector<double> values;
    for (const AnnotCoord &c : path->getCoords()) {
        values.push_back(c.x);
        values.push_back(c.y);
    }
    return values;
}

const std::map<std::string, Annot::AnnotSubtype> &subtypes()
{
    static const std::map<std::string, Annot::AnnotSubtype> names = {
        {"Square", Annot::typeSquare},     {"Circle", Annot::typeCircle},       {"Polygon", Annot::typePolygon},
        {"PolyLine", Annot::typePolyLine}, {"Highlight", Annot::typeHighlight}, {"Underline", Annot::typeUnderline},
        {"Squiggly", Annot::typeSquiggly}, {"StrikeOut", Annot::typeStrikeOut}, {"Caret", Annot::typeCaret},
        {"Ink", Annot::typeInk},
    };
    return names;
}

// Compares what the subtypes have in common first, then picks the rest by the class of the
// annotation. The ASSERTs return from this function, so one bad annotation does not keep the test
// from looking at the next.
void compareWithTable(Annot *annot, const Expected &e)
{
    // The lookup with at() throws for a subtype that is missing from the map, so a new subtype in
    // the table needs an entry there too.
    ASSERT_EQ(annot->getType(), subtypes().at(e.subtype));
    const PDFRectangle &r = annot->getRect();
    expectNear({r.x1, r.y1, r.x2, r.y2}, e.rect, "rectangle");
    expectNear(colorValues(annot->getColor()), e.color, "colour");
    auto *markup = dynamic_cast<AnnotMarkup *>(annot);
    ASSERT_NE(markup, nullptr);
    EXPECT_NEAR(markup->getOpacity(), e.opacity, 1e-9);

    if (e.width != "-") {
        const AnnotBorder *border = annot->getBorder();
        ASSERT_NE(border, nullptr);
        EXPECT_EQ(border->getWidth(), std::stod(e.width));
        expectNear(border->getDash(), e.dash, "dash");
        // The style enumerator is used as an index into the letters, so their order must follow
        // the enumeration: value 0 gives S and value 1 gives D.
        const char style = "SDBIU"[border->getStyle()];
        EXPECT_EQ(std::string(1, style), e.style);
    }

    if (auto *textMarkup = dynamic_cast<AnnotTextMarkup *>(annot)) {
        const AnnotQuadrilaterals *q = textMarkup->getQuadrilaterals();
        std::vector<double> values;
        for (int i = 0; i < q->getQuadrilateralsLength(); ++i) {
            // Each quadrilateral adds eight numbers, x and y of its points 1 to 4, so the values
            // of two quadrilaterals make one list of 16.
            values.insert(values.end(), {q->getX1(i), q->getY1(i), q->getX2(i), q->getY2(i), q->getX3(i), q->getY3(i),
                                         q->getX4(i), q->getY4(i)});
        }
        ASSERT_EQ(e.points.size(), 1u);
        expectNear(values, e.points[0], "quadrilaterals");
    } else if (auto *geometry = dynamic_cast<AnnotGeometry *>(annot)) {
        expectNear(colorValues(geometry->getInteriorColor()), e.interiorColor, "interior colour");
    } else if (auto *polygon = dynamic_cast<AnnotPolygon *>(annot)) {
        expectNear(colorValues(polygon->getInteriorColor()), e.interiorColor, "interior colour");
        EXPECT_EQ(std::string(lineEndingStyleName(polygon->getStartStyle())) + "," +
                      lineEndingStyleName(polygon->getEndStyle()),
                  e.ends);
        // Quadrilaterals and vertices come as a single list, and the size is checked before that
        // list is indexed.
        ASSERT_EQ(e.points.size(), 1u);
        expectNear(pathValues(polygon->getVertices()), e.points[0], "vertices");
    } else if (auto *ink = dynamic_cast<AnnotInk *>(annot)) {
        // The number of strokes must agree first, because the loop indexes the ink list by the
        // strokes of the table.
        ASSERT_EQ(ink->getInkList().size(), e.points.size());
        for (size_t i = 0; i < e.points.size(); ++i) {
            ASSERT_NE(ink->getInkList()[i], nullptr);
            expectNear(pathValues(ink->getInkList()[i].get()), e.points[i], "ink stroke");
        }
    } else {
        // Caret is what remains of the subtypes in the map. An annotation whose class none of the
        // branches above knows fails here instead of passing unchecked.
        EXPECT_NE(dynamic_cast<AnnotCaret *>(annot), nullptr);
    }
}

class MarkupFixtures : public testing::Test
{
protected:
    MarkupFixtures() : params(nullptr) {}
    // Being a member, it is set up before the body of a test runs and lasts until that test is
    // over; gtest makes a new fixture for each test.
    GlobalParamsIniter params;
};

TEST_F(MarkupFixtures, ReadAsPikepdfAndPyMuPDFReadThem)
{
    const std::vector<Expected> rows = readTable();
    ASSERT_FALSE(rows.empty());
    // With and without their stored appearances, the annotations read the same.
    for (const char *file : {"fitz-markup.pdf", "fitz-markup-noap.pdf"}) {
        SCOPED_TRACE(file);
        auto doc = std::make_unique<PDFDoc>(
            std::make_unique<GooString>(testsupport::dataPath(std::string("annotations/") + file)));
        ASSERT_TRUE(doc->isOk());
        // Counts the rows used for each page, for the comparison with the number of annotations on
        // that page below.
        std::map<int, int> perPage;
        for (const Expected &e : rows) {
            SCOPED_TRACE("page " + std::to_string(e.page) + " annotation " + std::to_string(e.index) + " (" +
                         e.subtype + ")");
            Annots *annots = doc->getPage(e.page)->getAnnots();
            // The index has to be in range before getAnnot is asked for it.
            ASSERT_LT(e.index, annots->getNumAnnots());
            compareWithTable(annots->getAnnot(e.index), e);
            ++perPage[e.page];
        }
        // The rows prove that the expected annotations are there; the equal count proves that the
        // page has no others.
        for (const auto &[page, count] : perPage) {
            EXPECT_EQ(doc->getPage(page)->getAnnots()->getNumAnnots(), count) << "page " << page;
        }
    }
}

// Each page of the file holds one square, circle or polygon and is the size of its rectangle: our generated
// appearances against mutool draw of the ones PyMuPDF stored.
TEST(MarkupRender, GeneratedShapesMatchMutoolOfTheStoredOnes)
{
    // Without the tool there is nothing to compare with, so the test is reported as skipped and
    // not as failed.
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    const std::string ours = testsupport::dataPath("annotations/fitz-shapes-noap.pdf");
    testsupport::MutoolComparisonOptions options;
    // The two sides draw different files: ours has no stored appearances and must generate them,
    // while mutool draws the stored ones.
    options.referencePdf = testsupport::dataPath("annotations/fitz-shapes.pdf");
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(ours));
    ASSERT_TRUE(doc->isOk());
    std::vector<int> pages;
    for (int i = 1; i <= doc->getNumPages(); ++i) {
        pages.push_back(i);
    }
    // Two resolutions are compared, since an error of a fraction of a point may cover too few
    // pixels at 72 dpi to count.
    for (int dpi : {72, 150}) {
        std::string failure;
        const std::vector<testsupport::PageComparison> figures =
            testsupport::compareWithMutool(CORVANE_RENDER_TOOL, ours, dpi, pages, &failure, options);
        // A comparison that broke off gives fewer figures than pages. Stopping here shows its
        // message, where the loop below would pass over the pages that are absent.
        ASSERT_EQ(figures.size(), pages.size()) << failure;
        for (const testsupport::PageComparison &f : figures) {
            // The figures are printed for passing pages as well, so that a slow drift towards the
            // limit of 1 % can be seen.
            std::cout << "shape " << f.page << " at " << dpi << " dpi: " << f.outlierPercent << " % outliers, PSNR "
                      << f.psnr << " dB\n";
            EXPECT_LE(f.outlierPercent, 1.0) << "shape " << f.page << " at " << dpi << " dpi";
        }
    }
}

//------------------------------------------------------------------------
// Geometry of what the generated appearances paint
//------------------------------------------------------------------------

using painted::Painted;
using painted::pixel;
using painted::Point;
using painted::Rgb;
using painted::expectColor;
using painted::expectedColor;
using painted::paintedBy;
using painted::strongestColor;

// Projects the point onto the line through a and b and clamps the position t to the segment, so
// beyond an end the distance to that end counts. For a segment from (0, 0) to (10, 0), the point
// (5, 3) gives t = 0.5 and distance 3; (13, 4) gives t = 1.3, clamped to 1, and distance 5.
double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment of length zero would divide by zero; t = 0 makes it the distance to its single
    // point.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Gives the smallest distance to the segments of an open path; the last point is not joined to the
// first. Without points the result is HUGE_VAL, so nothing counts as near.
double distanceToPath(Point p, const std::vector<double> &xy)
{
    double best = HUGE_VAL;
    // Advancing by two numbers makes neighbouring segments share a point: the six numbers of three
    // points give the segments at 0 and 2.
    for (size_t i = 0; i + 3 < xy.size(); i += 2) {
        best = std::min(best, distanceToSegment(p, {xy[i], xy[i + 1]}, {xy[i + 2], xy[i + 3]}));
    }
    // A single point has no segment for the loop to visit, so its distance is taken directly.
    if (xy.size() == 2) {
        best = std::hypot(p.x - xy[0], p.y - xy[1]);
    }
    return best;
}


// Whether a point lies on what one quadrilateral of a subtype should paint.
bool onQuadrilateral(const std::string &subtype, Point p, const std::vector<double> &q)
{
    // Points 1 and 2 are the ends of the top edge and 3 and 4 those of the bottom edge, left
    // before right. Mind that y2 is read last, from q[3].
    const double x1 = q[0], y1 = q[1], x2 = q[2], x3 = q[4], y3 = q[5], x4 = q[6], y4 = q[7], y2 = q[3];
    const double left = std::min(x1, x3), right = std::max(x2, x4);
    const double bottom = std::min(y3, y4), top = std::max(y1, y2);
    if (subtype == "Highlight") {
        // The rounded ends bulge a quarter of the height beyond the left and right edges.
        const double h = (top - bottom) / 4;
        return p.x >= left - h - pixel && p.x <= right + h + pixel && p.y >= bottom - pixel && p.y <= top + pixel;
    }
    if (subtype == "Underline") {
        // The line runs along the bottom edge, from point 3 to point 4, with 1.5 units to either
        // side allowed for its width and for the pixels at its border.
        return distanceToSegment(p, {x3, y3}, {x4, y4}) <= 1.5;
    }
    if (subtype == "StrikeOut") {
        // The line joins the middles of the left and right edges, so it also follows a slanted
        // quadrilateral.
        return distanceToSegment(p, {(x1 + x3) / 2, (y1 + y3) / 2}, {(x2 + x4) / 2, (y2 + y4) / 2}) <= 1.5;
    }
    // The zigzag runs along the bottom sixth and may end up to one step (2) past the right edge; its sharp
    // corners are mitred, reaching half the width divided by the sine of half their angle beyond the points.
    const double h = (y1 - y3) / 6;
    // A step goes 2 across and h up, so half the angle at a corner is atan(2 / h). With h = 2 that
    // is 45 degrees and the reach is 0.5 / 0.707 = 0.71, plus the pixel; with h = 0 it is 0.5,
    // plus the pixel.
    const double reach = 0.5 / std::sin(std::atan2(2, std::fabs(h))) + pixel;
    return p.x >= left - reach && p.x <= right + 2 + reach && p.y >= y3 - reach && p.y <= y3 + h + reach;
}

class MarkupGeometry : public testing::Test
{
protected:
    // Loads the file without stored appearances, so that what is painted was generated by the
    // library. A constructor cannot use ASSERT, which returns from the function, hence the EXPECT.
    MarkupGeometry() : params(nullptr)
    {
        doc = std::make_unique<PDFDoc>(
            std::make_unique<GooString>(testsupport::dataPath("annotations/fitz-markup-noap.pdf")));
        EXPECT_TRUE(doc->isOk());
        rows = readTable();
    }
    Annot *annotOf(const Expected &e) { return doc->getPage(e.page)->getAnnots()->getAnnot(e.index); }

    // Members are built in this order and destroyed in reverse, so the parameters exist before the
    // document is opened and outlive it.
    GlobalParamsIniter params;
    std::unique_ptr<PDFDoc> doc;
    std::vector<Expected> rows;
};

TEST_F(MarkupGeometry, TextMarkupPaintsOnItsQuadrilateralsInItsColour)
{
    int checked = 0;
    for (const Expected &e : rows) {
        if (e.subtype != "Highlight" && e.subtype != "Underline" && e.subtype != "Squiggly" &&
            e.subtype != "StrikeOut") {
            continue;
        }
        SCOPED_TRACE("page " + std::to_string(e.page) + " annotation " + std::to_string(e.index) + " (" + e.subtype +
                     ")");
        const std::vector<double> &q = e.points[0];
        std::vector<double> region = e.rect;
        const std::vector<Painted> painted = paintedBy(doc.get(), e.page, annotOf(e), region);
        // Demanding a fair number of painted pixels keeps the checks below from passing on an
        // annotation that painted nothing.
        ASSERT_GT(painted.size(), 100u);
        int outside = 0;
        for (const Painted &p : painted) {
            bool on = false;
            // A pixel has to lie on at least one of the quadrilaterals, which follow each other in
            // groups of eight numbers.
            for (size_t i = 0; i + 7 < q.size(); i += 8) {
                on = on || onQuadrilateral(e.subtype, p.at, std::vector<double>(q.begin() + i, q.begin() + i + 8));
            }
            outside += on ? 0 : 1;
        }
        EXPECT_EQ(outside, 0) << "of " << painted.size() << " painted pixels";
        // Where the paper was white, the annotation's colour; the text stays black under a multiplied paint.
        int lightened = 0;
        for (const Painted &p : painted) {
            // A pixel counts as text if its brightest channel was below 64, and as lightened if
            // that channel rose by more than 8: from 10 to 19 counts, from 10 to 18 does not.
            if (e.subtype == "Highlight" && std::max({p.before[0], p.before[1], p.before[2]}) < 64 &&
                std::max({p.after[0], p.after[1], p.after[2]}) >
                    std::max({p.before[0], p.before[1], p.before[2]}) + 8) {
                ++lightened;
            }
        }
        expectColor(strongestColor(painted), expectedColor(e.color, e.opacity));
        EXPECT_EQ(lightened, 0) << "text pixels lightened by the highlight";
        ++checked;
    }
    // Rows of other subtypes are skipped silently, so the total makes sure that the text markup
    // rows were really there.
    EXPECT_EQ(checked, 16);
}

TEST_F(MarkupGeometry, PolylinesAndInkPaintAlongTheirPointsInTheirColour)
{
    int checked = 0;
    for (const Expected &e : rows) {
        if (e.subtype != "PolyLine" && e.subtype != "Ink") {
            continue;
        }
        SCOPED_TRACE("page " + std::to_string(e.page) + " annotation " + std::to_string(e.index) + " (" + e.subtype +
                     ")");
        // The width sets how far paint may lie from the points. For a polyline of width 2 with
        // endings that is 1.5 * 2 + 6 * 2 = 15, plus the pixel.
        const double bw = std::stod(e.width);
        // A polyline's endings are at most 6 border widths long.
        const double endings = e.subtype == "PolyLine" && e.ends != "None,None" ? 6 * bw : 0;
        // Half the width beside the line, and the mitred corners of sharp turns reach a little further.
        const double reach = 1.5 * bw + endings + pixel;
        // Starts as an inverted, infinite box, so the first point sets its four sides. The later
        // ones widen it to hold each point with the reach around it.
        std::vector<double> region = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const std::vector<double> &stroke : e.points) {
            for (size_t i = 0; i + 1 < stroke.size(); i += 2) {
                region = {std::min(region[0], stroke[i] - reach), std::min(region[1], stroke[i + 1] - reach),
                          std::max(region[2], stroke[i] + reach), std::max(region[3], stroke[i + 1] + reach)};
            }
        }
        const std::vector<Painted> painted = paintedBy(doc.get(), e.page, annotOf(e), region);
        ASSERT_GT(painted.size(), 100u);
        int outside = 0;
        for (const Painted &p : painted) {
            // The nearest of the strokes decides, because the strokes of an ink annotation are
            // separate paths and the gap between two of them must stay unpainted.
            double nearest = HUGE_VAL;
            for (const std::vector<double> &stroke : e.points) {
                nearest = std::min(nearest, distanceToPath(p.at, stroke));
            }
            outside += nearest <= reach ? 0 : 1;
        }
        EXPECT_EQ(outside, 0) << "of " << painted.size() << " painted pixels";
        expectColor(strongestColor(painted), expectedColor(e.color, e.opacity));
        ++checked;
    }
    // As with the text markup, the total fails the test if rows of these two subtypes are missing
    // from the table.
    EXPECT_EQ(checked, 10);
}

} // namespace
