/*
 * Checks the frontend annotation classes against the core annotations they wrap, mostly on small
 * PDFs built in memory. A detached annotation keeps its values in a private record. Adding it to a
 * page creates a core annotation that takes those values over, and from then on getters and
 * setters work on the core object. Several handles may stand for the same core annotation, so the
 * tests look at both sides: the frontend getters and the native object reached through
 * AnnotationPrivate. Frontend geometry is normalised to the crop box, with y growing downwards
 * from the top edge, while PDF boxes count points upwards, and the matrix tests pin that
 * conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include "annotations/Annot.h"
#include "annotations/AnnotColor.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "objects/Array.h"
#include "objects/XRef.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Annotation;
using Corvane::Document;

// Goes through the public loader, so the tests see a document as an application would. Callers
// assert on the result before they use it, since a failed load would otherwise be dereferenced.
std::unique_ptr<Document> load(const std::string &bytes)
{
    return Document::loadFromData(QByteArray::fromStdString(bytes));
}

// One 400 × 300 page over a crop box that does not start at the origin, with every annotation kind the factory
// meets: the markup kinds, a reply and a group reply to the first note, a popup, kinds without a frontend class,
// an unsupported kind and a square that answers a link.
std::string factoryDocument()
{
    // The objects handed to the builder are numbered from 4, right after the single page, so the
    // first string below is 4 0 R and the last is 26 0 R. Inserting one in the middle shifts the
    // later numbers and breaks /Popup, /IRT and the object number 9 that a later test expects for
    // the square. The box of 400 by 300 lets tests write normalised values as plain fractions,
    // such as 10.0 / 400.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [0 0 400 300] /Annots ["
                             "4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R "
                             "17 0 R 18 0 R 19 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R] >>";
    return testsupport::buildPagesPdf(
        {page}, "",
        {
            // 4
            "<< /Type /Annot /Subtype /Text /Rect [10 250 30 270] /NM (note) /T (Ann) /Contents (Hello) "
            "/M (D:20240102030405Z) /CreationDate (D:20230102030405Z) /F 4 /Popup 5 0 R /Open true >>",
            "<< /Type /Annot /Subtype /Popup /Parent 4 0 R /Rect [40 200 140 280] /F 0 /Open false >>",
            "<< /Type /Annot /Subtype /Text /Rect [10 220 30 240] /IRT 4 0 R /State (Accepted) "
            "/StateModel (Review) /Contents (Yes) >>",
            "<< /Type /Annot /Subtype /FreeText /Rect [50 50 150 100] /DA (/Helv 12 Tf 1 0 0 rg) /Q 2 /IT "
            "/FreeTextCallout /CL [10 10 30 30 50 60] >>",
            // 8
            "<< /Type /Annot /Subtype /Line /Rect [0 0 400 300] /L [10 20 300 200] /IT /LineDimension /LL 5 "
            "/LLE 2 /Cap true /LE [/Circle /OpenArrow] /IC [0 0 1] /M (D:20220304050607+01'00') >>",
            "<< /Type /Annot /Subtype /Square /Rect [200 100 260 160] /IC [1 0 0] /C [0 1 0] /CA 0.5 "
            "/Border [2 3 4] /BE << /S /C /I 2 >> >>",
            "<< /Type /Annot /Subtype /Circle /Rect [200 10 260 60] /BS << /W 3 /S /D /D [2 1] >> >>",
            "<< /Type /Annot /Subtype /Polygon /Rect [0 0 400 300] /Vertices [10 10 100 10 100 100] /IT "
            "/PolygonCloud >>",
            // 12
            "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 400 300] /Vertices [10 10 100 10] /IT "
            "/PolyLineDimension >>",
            "<< /Type /Annot /Subtype /Highlight /Rect [0 0 400 300] /QuadPoints [10 290 90 290 10 270 90 270] >>",
            "<< /Type /Annot /Subtype /Underline /Rect [0 0 400 300] /QuadPoints [0 10 5 10 0 0 5 0] >>",
            "<< /Type /Annot /Subtype /Squiggly /Rect [0 0 400 300] /QuadPoints [0 10 5 10 0 0 5 0] >>",
            // 16
            "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 400 300] /QuadPoints [0 10 5 10 0 0 5 0] >>",
            "<< /Type /Annot /Subtype /Stamp /Rect [300 200 380 280] /Name /Approved >>",
            "<< /Type /Annot /Subtype /Caret /Rect [5 5 15 15] /Sy /P >>",
            "<< /Type /Annot /Subtype /Ink /Rect [0 0 400 300] /InkList [[0 0 400 300] [0 300]] >>",
            // 20
            "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://x/) >> >>",
            "<< /Type /Annot /Subtype /3D /Rect [0 0 10 10] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 10 10] >>",
            "<< /Type /Annot /Subtype /Foo /Rect [0 0 10 10] >>",
            // 24
            "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /IRT 20 0 R >>",
            "<< /Type /Annot /Subtype /Text /Rect [10 220 30 240] /IRT 4 0 R /RT /Group >>",
            "<< /Type /Annot /Subtype /PrinterMark /Rect [0 0 10 10] >>",
        });
}

// Keeps order and duplicates, so comparing with a literal list also proves that annotations come
// out in the order of the page's /Annots array. The values are plain ints, which GoogleTest can
// print when a comparison fails.
std::vector<int> subtypesOf(const std::vector<std::unique_ptr<Annotation>> &list)
{
    std::vector<int> out;
    for (const auto &a : list) {
        out.push_back(a->subType());
    }
    return out;
}

// The tolerance is absolute, which suits normalised values of about 0 to 1. It absorbs the
// rounding left by mapping a box through a matrix and back.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// Expects a normalised rectangle, with y measured from the top of the page. A failure is reported
// at the line inside this helper, so the text in what is the clue to which caller failed.
void expectRect(const QRectF &r, double x, double y, double w, double h, const std::string &what)
{
    EXPECT_TRUE(near(r.x(), x) && near(r.y(), y) && near(r.width(), w) && near(r.height(), h))
        << what << ": " << r.x() << " " << r.y() << " " << r.width() << " " << r.height();
}

// The two mappings are not inverses, which is why each has its own table. ReadOnly goes out as
// 0x44, but 0x44 comes back as ReadOnly and Locked, and that pair goes out as 0xC4.
TEST(AnnotationFlags, MapBothWaysAndAnEmptySetPrints)
{
    struct Case
    {
        int frontend;
        unsigned int core;
    };
    // The core's print bit 0x4 is the opposite of NoPrint, so an empty set becomes 0x4 and NoPrint
    // alone becomes 0. Hidden sets both hidden bits besides print: 0x2 + 0x20 + 0x4 = 0x26.
    // LocalOnly has no core bit and adds nothing to 0x4. With 0xff, NoPrint is among the flags, so
    // 0x4 is missing from 0x1FA.
    const Case toCore[] = {
        {0, 0x4},
        {Annotation::Hidden, 0x26},
        {Annotation::NoZoom, 0xC},
        {Annotation::NoRotate, 0x14},
        {Annotation::NoPrint, 0},
        {Annotation::ReadOnly, 0x44},
        {Annotation::Locked, 0x84},
        {Annotation::ToggleNoView, 0x104},
        {Annotation::LocalOnly, 0x4},
        {Annotation::ReadOnly | Annotation::Locked, 0xC4},
        {0xff, 0x1FA},
    };
    for (const Case &c : toCore) {
        EXPECT_EQ(Corvane::toCoreAnnotFlags(Annotation::Flags::fromInt(c.frontend)), c.core) << c.frontend;
    }
    // The fields keep their order, so the input is now the second number. Either hidden bit is
    // enough for Hidden, as 0x6 and 0x24 show. The value 0x1 gives Hidden too, and NoPrint because
    // 0x4 is not set. The content lock 0x204 reads as ReadOnly alone, whereas 0x44 reads as
    // ReadOnly and Locked.
    const Case fromCore[] = {
        {Annotation::NoPrint, 0},
        {0, 0x4},
        {Annotation::Hidden | Annotation::NoPrint, 0x1},
        {Annotation::Hidden, 0x6},
        {Annotation::Hidden, 0x24},
        {Annotation::ReadOnly | Annotation::Locked, 0x44},
        {Annotation::Locked, 0x84},
        {Annotation::ToggleNoView, 0x104},
        {Annotation::ReadOnly, 0x204},
        {Annotation::NoZoom | Annotation::NoRotate, 0x1C},
    };
    for (const Case &c : fromCore) {
        EXPECT_EQ(Corvane::fromCoreAnnotFlags(c.core).toInt(), c.frontend) << c.core;
    }
}

TEST(AnnotationColors, ConvertByModelAndDropTransparency)
{
    // An invalid colour, a transparent one and a red with alpha 0 all mean that there is no
    // colour, which the core side expresses as a null pointer.
    EXPECT_EQ(Corvane::annotColorFromQColor(QColor()), nullptr);
    EXPECT_EQ(Corvane::annotColorFromQColor(QColor(Qt::transparent)), nullptr);
    EXPECT_EQ(Corvane::annotColorFromQColor(QColor(255, 0, 0, 0)), nullptr);
    // An HSV colour has no core model of its own and must arrive as RGB. Hue 0 with full
    // saturation and value is pure red, hence 1 and 0 in the first two components.
    const auto rgb = Corvane::annotColorFromQColor(QColor::fromHsvF(0, 1, 1));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->getCount(), 3);
    EXPECT_DOUBLE_EQ(rgb->getValues()[0], 1.0);
    EXPECT_DOUBLE_EQ(rgb->getValues()[1], 0.0);
    const auto cmyk = Corvane::annotColorFromQColor(QColor::fromCmykF(0.25, 0.5, 0.75, 1));
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(cmyk->getCount(), 4);
    // QColor stores its channels as 16-bit integers, so 0.75 does not survive exactly and the
    // check needs a tolerance.
    EXPECT_NEAR(cmyk->getValues()[2], 0.75, 1e-4);

    // A missing core colour and a core colour without components differ: the first gives an
    // invalid QColor, the second a transparent one. On the way back both end as null.
    EXPECT_FALSE(Corvane::qColorFromAnnotColor(nullptr).isValid());
    const AnnotColor none;
    EXPECT_EQ(Corvane::qColorFromAnnotColor(&none), QColor(Qt::transparent));
    EXPECT_EQ(Corvane::annotColorFromQColor(Corvane::qColorFromAnnotColor(&none)), nullptr);
    const AnnotColor gray(0.5);
    EXPECT_NEAR(Corvane::qColorFromAnnotColor(&gray).greenF(), 0.5, 1e-4);
    const AnnotColor four(0.1, 0.2, 0.3, 0.4);
    const QColor back = Corvane::qColorFromAnnotColor(&four);
    EXPECT_EQ(back.spec(), QColor::Cmyk);
    EXPECT_NEAR(back.blackF(), 0.4, 1e-4);
}

TEST(AnnotationValues, StyleAndPopupCopiesAreIndependent)
{
    // A default style is not blank: width and opacity are 1, the dash array is 3 and the effect is
    // Cloudy. These values matter beyond this test, because a style read from an annotation keeps
    // the default wherever the PDF has no entry.
    Annotation::Style style;
    EXPECT_FALSE(style.color().isValid());
    EXPECT_EQ(style.opacity(), 1.0);
    EXPECT_EQ(style.width(), 1.0);
    EXPECT_EQ(style.lineStyle(), Annotation::Solid);
    EXPECT_EQ(style.dashArray(), QList<double>{3.0});
    EXPECT_EQ(style.lineEffect(), Annotation::Cloudy);
    EXPECT_EQ(style.effectIntensity(), 1.0);

    // Setting a value on the copy has to separate it from the original first. If the two kept
    // sharing their data, the width of 4 would show up in style as well.
    Annotation::Style copy = style;
    copy.setWidth(4);
    copy.setDashArray({1, 2});
    EXPECT_EQ(style.width(), 1.0);
    EXPECT_EQ(style.dashArray(), QList<double>{3.0});
    const Annotation::Style &same = style;
    style = same; // shares with itself: nothing happens
    EXPECT_EQ(style.width(), 1.0);
    // Assignment brings over the width of 4, and the next change to the source must not reach the
    // target, so style stays at 4 while copy moves on to 5.
    style = copy;
    EXPECT_EQ(style.width(), 4.0);
    copy.setWidth(5);
    EXPECT_EQ(style.width(), 4.0);

    Annotation::Popup popup;
    // The flags value -1 marks a popup that was never filled in. Reading the popup of an
    // annotation that has none gives the same value, so it must stay distinct from 0, which is a
    // real set of flags.
    EXPECT_EQ(popup.flags(), -1);
    Annotation::Popup other = popup;
    other.setTitle(QStringLiteral("t"));
    other.setFlags(3);
    EXPECT_TRUE(popup.title().isEmpty());
    EXPECT_EQ(popup.flags(), -1);

    // A detached annotation hands out copies: changing one leaves the annotation alone.
    Corvane::GeomAnnotation geom;
    Annotation::Style s = geom.style();
    s.setOpacity(0.25);
    EXPECT_EQ(geom.style().opacity(), 1.0);
    // The changed copy takes effect only through setStyle, so callers have to read, modify and
    // write back.
    geom.setStyle(s);
    EXPECT_EQ(geom.style().opacity(), 0.25);
}

TEST(AnnotationMatrices, NormalisePerRotationAndInvertBoxes)
{
    // Crop box (50, 20)–(250, 120): 200 × 100.
    const auto doc = load(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /CropBox [50 20 250 120] >>"}));
    ASSERT_TRUE(doc);
    ::Page *page = frontendtest::coreDoc(*doc)->getPage(1);
    struct Case
    {
        int rotation;
        double x, y;   // a PDF point
        double nx, ny; // where it shows
    };
    // Every rotation is pinned by the corner that shows at the top left, which is 0, 0. Unrotated,
    // the point 100, 70 gives (100 - 50) / 200 = 0.25 and (120 - 70) / 100 = 0.5. At 90 degrees
    // the PDF y drives the shown x, so 50, 120 lands at the top right, 1, 0.
    const Case cases[] = {
        {0, 50, 120, 0, 0},   {0, 250, 20, 1, 1},   {0, 100, 70, 0.25, 0.5},
        {90, 50, 20, 0, 0},   {90, 50, 120, 1, 0},  {90, 250, 120, 1, 1},
        {180, 250, 20, 0, 0}, {180, 50, 120, 1, 1}, {270, 250, 120, 0, 0},
        {270, 50, 20, 1, 1},  {270, 250, 20, 1, 0},
    };
    for (const Case &c : cases) {
        double m[6];
        Corvane::pageNormalizationMatrix(page, c.rotation, m);
        // The matrix uses the PDF order of six numbers: x' = m0·x + m2·y + m4 and y' = m1·x + m3·y
        // + m5. Swapping m1 and m2 would go unnoticed on some pages but mirror the turned ones.
        EXPECT_NEAR(m[0] * c.x + m[2] * c.y + m[4], c.nx, 1e-9) << c.rotation << " " << c.x << "," << c.y;
        EXPECT_NEAR(m[1] * c.x + m[3] * c.y + m[5], c.ny, 1e-9) << c.rotation << " " << c.x << "," << c.y;
    }

    // The way back for an unrotated page: x runs from 50 + 0.25 · 200 = 100 to 50 + 0.75 · 200 =
    // 200. The y axis flips, so the top edge 0.5 becomes 120 - 50 = 70 and the bottom edge 0.75
    // becomes 120 - 75 = 45.
    const PDFRectangle r = Corvane::normalizedRectToPdfRect(page, QRectF(0.25, 0.5, 0.5, 0.25), {});
    EXPECT_DOUBLE_EQ(r.x1, 100);
    EXPECT_DOUBLE_EQ(r.y1, 45);
    EXPECT_DOUBLE_EQ(r.x2, 200);
    EXPECT_DOUBLE_EQ(r.y2, 70);
}

// A NoRotate annotation hangs from its upper left corner and keeps its upright size while the page
// turns. The PDF box that is written must therefore differ from the plain mapping on turned pages,
// or the annotation would show in the wrong place.
TEST(AnnotationMatrices, NoRotateBoxesKeepTheirSizeOnTurnedPages)
{
    // 200 × 100 crop box from the origin, each rotation on its own page.
    std::vector<std::string> pages;
    for (int rotation : {0, 90, 180, 270}) {
        pages.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate " + std::to_string(rotation) +
                        " >>");
    }
    const auto doc = load(testsupport::buildPagesPdf(pages));
    ASSERT_TRUE(doc);
    // With NoRotate, the corner shown at the top left becomes x1, y2 of the result, and width and
    // height are those seen on screen. At 90 degrees that corner is 20, 30 and the shown size is
    // 20 × 40, which gives 20, -10, 40, 30. Results may leave the page, as the negative y shows.
    struct Case
    {
        int pageIndex;
        double x1, y1, x2, y2; // the PDF box
    };
    // Each normalised box maps to PDF corners minX, minY, maxX, maxY = 20, 30, 60, 50 (w 40, h 20) on its page.
    const Case cases[] = {
        {0, 20, 30, 60, 50},
        {1, 20, 30 - 40, 20 + 20, 30},
        {2, 60, 30 - 20, 60 + 40, 30},
        {3, 60, 50 - 40, 60 + 20, 50},
    };
    for (const Case &c : cases) {
        ::Page *page = frontendtest::coreDoc(*doc)->getPage(c.pageIndex + 1);
        double m[6];
        Corvane::pageNormalizationMatrix(page, page->getRotate(), m);
        // Maps two opposite corners of the PDF box forward. A rotation can swap which of them is
        // the smaller, so the normalised box is rebuilt from minimum and absolute difference.
        const double ax = m[0] * 20 + m[2] * 30 + m[4], ay = m[1] * 20 + m[3] * 30 + m[5];
        const double bx = m[0] * 60 + m[2] * 50 + m[4], by = m[1] * 60 + m[3] * 50 + m[5];
        const QRectF box(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay));
        // Without the flag the mapping must return the original box at every rotation. This shows
        // that the differences checked next come from NoRotate and not from the matrix.
        const PDFRectangle plain = Corvane::normalizedRectToPdfRect(page, box, {});
        EXPECT_NEAR(plain.x1, 20, 1e-9);
        EXPECT_NEAR(plain.y2, 50, 1e-9);
        const PDFRectangle r = Corvane::normalizedRectToPdfRect(page, box, Annotation::NoRotate);
        EXPECT_NEAR(r.x1, c.x1, 1e-9) << page->getRotate();
        EXPECT_NEAR(r.y1, c.y1, 1e-9) << page->getRotate();
        EXPECT_NEAR(r.x2, c.x2, 1e-9) << page->getRotate();
        EXPECT_NEAR(r.y2, c.y2, 1e-9) << page->getRotate();
    }
}

TEST(AnnotationMatrices, SingularPagesWarnAndGiveZeros)
{
    // A crop box without height: nothing can be mapped back.
    const auto doc = load(testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                                      "/CropBox [10 50 150 50] >>"}));
    ASSERT_TRUE(doc);
    ::Page *page = frontendtest::coreDoc(*doc)->getPage(1);
    // Guards the setup: if the core replaced the flat box with the media box, the page would be
    // invertible and the test would prove nothing.
    ASSERT_EQ(page->getCropHeight(), 0);
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    const PDFRectangle r = Corvane::normalizedRectToPdfRect(page, QRectF(0.1, 0.1, 0.2, 0.2), {});
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y2, 0);
    // The single conversion above logs the message twice, and the count is exact so that a change
    // in how often the matrix is inverted shows up.
    EXPECT_EQ(warnings.texts().count(QStringLiteral("Tried to invert singular matrix, something won't work")), 2);
}

TEST(AnnotationFactory, WrapsTheMarkupKindsAndLeavesRepliesToTheirParents)
{
    // Installed before loading, so messages from parsing the file and from listing its annotations
    // are both caught.
    frontendtest::SinkCapture sink;
    const auto doc = load(factoryDocument());
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);
    const auto all = page->annotations();
    using A = Annotation;
    // Of 23 annotations, 16 remain. Popup, the three with /IRT, 3D, Foo and PrinterMark are left
    // out. Free text counts as Text, square and circle as Geom, polygon and polyline as Line, and
    // the four text markups as Highlight. Later tests rely on the order: 0 is the note, 1 the free
    // text, 2 the line, 3 the square and 4 the circle.
    EXPECT_EQ(subtypesOf(all), (std::vector<int>{A::Text, A::Text, A::Line, A::Geom, A::Geom, A::Line, A::Line,
                                                  A::Highlight, A::Highlight, A::Highlight, A::Highlight, A::Stamp,
                                                  A::Caret, A::Ink, A::Link, A::Widget}));
    EXPECT_TRUE(sink.texts().contains(QStringLiteral("Error: Annotation 3D not supported"))) << sink.texts().join("|").toStdString();

    // The filter picks subtypes; an empty one means all.
    EXPECT_EQ(subtypesOf(page->annotations({A::Line, A::Caret})), (std::vector<int>{A::Line, A::Line, A::Line, A::Caret}));
    EXPECT_EQ(page->annotations(QSet<A::SubType>()).size(), all.size());
    EXPECT_EQ(subtypesOf(page->annotations({A::Link, A::Widget})), (std::vector<int>{A::Link, A::Widget}));

    const auto &note = all[0];
    EXPECT_EQ(static_cast<Corvane::TextAnnotation &>(*note).textType(), Corvane::TextAnnotation::StickyNote);
    EXPECT_EQ(static_cast<Corvane::TextAnnotation &>(*all[1]).textType(), Corvane::TextAnnotation::InPlace);
    EXPECT_EQ(note->revisionScope(), A::NoReply);
    // Replies are reached only through the annotation they answer. The order is that of the page
    // array: object 6 with /State Accepted, then object 25, whose /RT /Group turns Reply into
    // Group and which has no state.
    const auto replies = note->revisions();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0]->contents(), QStringLiteral("Yes"));
    EXPECT_EQ(replies[0]->revisionScope(), A::Reply);
    EXPECT_EQ(replies[0]->revisionType(), A::Accepted);
    EXPECT_EQ(replies[1]->revisionScope(), A::Group);
    EXPECT_EQ(replies[1]->revisionType(), A::NoState);
    EXPECT_TRUE(replies[0]->revisions().empty());
}

TEST(AnnotationBase, ReadsTheCoreAnnotationAtEachCall)
{
    const auto doc = load(factoryDocument());
    ASSERT_TRUE(doc);
    const auto all = doc->page(0)->annotations();
    ASSERT_GE(all.size(), 4u);
    const Annotation &note = *all[0];
    EXPECT_EQ(note.author(), QStringLiteral("Ann"));
    EXPECT_EQ(note.contents(), QStringLiteral("Hello"));
    EXPECT_EQ(note.uniqueName(), QStringLiteral("note"));
    EXPECT_EQ(note.modificationDate(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(note.creationDate(), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The core reads notes as neither zooming nor turning.
    EXPECT_EQ(note.flags().toInt(), Annotation::NoZoom | Annotation::NoRotate);
    // The /Rect 10 250 30 270 has its top edge at 270, so the normalised y is (300 - 270) / 300,
    // not 250 / 300.
    expectRect(note.boundary(), 10.0 / 400, 30.0 / 300, 20.0 / 400, 20.0 / 300, "note");
    // The popup window is closed even though the note says open.
    const Annotation::Popup popup = note.popup();
    EXPECT_EQ(popup.flags(), 1);
    expectRect(popup.geometry(), 40.0 / 400, 20.0 / 300, 100.0 / 400, 80.0 / 300, "popup");

    // No creation date: the modification date; neither: invalid.
    EXPECT_FALSE(all[1]->creationDate().isValid());
    EXPECT_EQ(all[2]->creationDate(), QDateTime(QDate(2022, 3, 4), QTime(4, 6, 7), Qt::UTC));

    const Annotation &square = *all[3];
    const Annotation::Style style = square.style();
    EXPECT_EQ(style.color(), QColor(0, 255, 0));
    EXPECT_EQ(style.opacity(), 0.5);
    // The three numbers of /Border are the horizontal corner radius, the vertical one and the
    // width, so [2 3 4] gives a width of 4. The circle below takes its width and dashes from /BS
    // instead.
    EXPECT_EQ(style.xCorners(), 2);
    EXPECT_EQ(style.yCorners(), 3);
    EXPECT_EQ(style.width(), 4);
    EXPECT_EQ(style.lineEffect(), Annotation::Cloudy);
    EXPECT_EQ(style.effectIntensity(), 2);
    const Annotation::Style circle = all[4]->style();
    EXPECT_EQ(circle.lineStyle(), Annotation::Dashed);
    EXPECT_EQ(circle.dashArray(), (QList<double>{2, 1}));
    EXPECT_EQ(circle.width(), 3);
    EXPECT_EQ(circle.lineEffect(), Annotation::Cloudy); // no /BE: the new style's value stays
    EXPECT_EQ(all[4]->popup().flags(), -1);
}

TEST(AnnotationBase, WritesThroughToTheCoreAnnotation)
{
    const auto doc = load(factoryDocument());
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);
    auto all = page->annotations();
    ASSERT_GE(all.size(), 4u);
    Annotation &square = *all[3];
    // Holds the core object itself, so that what a setter wrote can be read without passing
    // through the frontend getters that are also being tested.
    const std::shared_ptr<Annot> core = Corvane::AnnotationPrivate::get(&square)->nativeAnnot;

    // Read-only with print reads as ReadOnly and Locked and goes back as 0xC4.
    core->setFlags(0x44);
    EXPECT_EQ(square.flags().toInt(), Annotation::ReadOnly | Annotation::Locked);
    square.setFlags(square.flags());
    EXPECT_EQ(core->getFlags(), 0xC4u);
    // An empty set still writes 0x4: printing is on unless NoPrint is set.
    square.setFlags({});
    EXPECT_EQ(core->getFlags(), 0x4u);

    // A new style removes the colour and writes an array border of its width and corners.
    Annotation::Style style;
    style.setWidth(7);
    style.setXCorners(1);
    style.setOpacity(0.75);
    style.setLineStyle(Annotation::Dashed);
    square.setStyle(style);
    // The default style has an invalid colour, which must clear both the core's cached colour and
    // the /C entry. Checking only one would miss a value that reappears after saving.
    EXPECT_EQ(core->getColor(), nullptr);
    EXPECT_FALSE(core->getAnnotObj().dictLookupFetched("C").isArray());
    const Object border = core->getAnnotObj().dictLookupFetched("Border");
    ASSERT_TRUE(border.isArray());
    EXPECT_EQ(border.getArray()->get(0).getNumber(), 1);
    EXPECT_EQ(border.getArray()->get(2).getNumber(), 7);
    EXPECT_EQ(square.style().opacity(), 0.75);
    // The array is written from corners and width, so the line style reads back as Solid although
    // Dashed was set above.
    EXPECT_EQ(square.style().lineStyle(), Annotation::Solid);

    // An unchanged box is not written: the old modification date stays.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    square.setModificationDate(old);
    square.setBoundary(QRectF(0.5, 0.5, 0.25, 0.25));
    // Moving the box stamps a new modification date. The old date is put back afterwards, so that
    // the next call can show that an equal box leaves it alone.
    EXPECT_NE(square.modificationDate(), old);
    expectRect(square.boundary(), 0.5, 0.5, 0.25, 0.25, "moved");
    square.setModificationDate(old);
    EXPECT_EQ(square.modificationDate(), old);
    square.setBoundary(square.boundary());
    EXPECT_EQ(square.modificationDate(), old);
    // An invalid date removes /M altogether instead of writing an empty string.
    square.setModificationDate(QDateTime());
    EXPECT_FALSE(core->getAnnotObj().dictLookupFetched("M").isString());

    // The popup of an annotation on a page is not written.
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    Annotation::Popup popup;
    popup.setFlags(0);
    // The square has no popup, so a successful write would be visible as flags 0. The value -1
    // together with the warning proves that the call changed nothing.
    square.setPopup(popup);
    EXPECT_EQ(square.popup().flags(), -1);
    EXPECT_EQ(warnings.texts(),
              QStringList{QStringLiteral("Annotation::setPopup implementation when the pdf annotation exists not yet complete")});

    // Non-ASCII names go as text strings and come back whole; ASCII keeps its bytes.
    square.setUniqueName(QStringLiteral("Zeichen-\u00e4\u4e2d"));
    EXPECT_EQ(square.uniqueName(), QStringLiteral("Zeichen-\u00e4\u4e2d"));
    square.setUniqueName(QStringLiteral("plain"));
    EXPECT_EQ(core->getName()->toStr(), "plain");

    // The handle is tied to the square's own object, number 9 in factoryDocument.
    EXPECT_EQ(Corvane::AnnotationPrivate::get(&square)->nativeReference().num, 9);
}

TEST(AnnotationBase, AliasesShareOneRecord)
{
    auto geom = std::make_unique<Corvane::GeomAnnotation>();
    geom->setContents(QStringLiteral("shared"));
    // The alias is a second handle on the same private record, not a copy. The record must outlive
    // the handle that created it, which is why the original is destroyed before the contents are
    // read.
    std::unique_ptr<Annotation> alias = Corvane::AnnotationPrivate::get(geom.get())->createAlias();
    EXPECT_EQ(alias->subType(), Annotation::Geom);
    geom.reset();
    EXPECT_EQ(alias->contents(), QStringLiteral("shared"));
    alias->setAuthor(QStringLiteral("a"));
    EXPECT_EQ(alias->author(), QStringLiteral("a"));
    // A record not tied to any page has no object in the file, which is reported as number -1.
    EXPECT_EQ(Corvane::AnnotationPrivate::get(alias.get())->nativeReference().num, -1);
    EXPECT_TRUE(alias->revisions().empty());
    EXPECT_TRUE(alias->annotationAppearance() != nullptr);
}

// A kind that cannot make its core annotation, as the kinds of links and widgets are.
class UncreatablePrivate : public Corvane::AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override { return nullptr; }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, Corvane::DocumentData *) override { return {}; }
};

class UncreatableAnnotation : public Annotation
{
public:
    UncreatableAnnotation() : Annotation(*new UncreatablePrivate) {}
    SubType subType() const override { return Link; }
};

TEST(AnnotationPage, AKindWithoutCoreAnnotationIsReportedAndChangesNothing)
{
    frontendtest::SinkCapture sink;
    const auto doc = load(testsupport::buildPagesPdf({testsupport::plainPage}));
    ASSERT_TRUE(doc);
    UncreatableAnnotation annotation;
    // Sets a value on the detached record first, so the failed add has something it could lose or
    // half apply.
    annotation.setBoundary(QRectF(0.1, 0.1, 0.2, 0.2));
    doc->page(0)->addAnnotation(&annotation);
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Annotation of this kind cannot be added to a page")});
    // A refused annotation must stay detached, and the page list must not have grown. A handle
    // left half tied would be rejected as already tied on the next attempt.
    EXPECT_FALSE(Corvane::AnnotationPrivate::get(&annotation)->nativeAnnot);
    EXPECT_EQ(frontendtest::coreDoc(*doc)->getPage(1)->getAnnots()->getNumAnnots(), 0);
}

TEST(AnnotationPage, AStoredAppearanceIsInstalledWhenAdded)
{
    const auto doc = load(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"}, "",
        {"<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N 5 0 R >> >>",
         testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 1 rg 0 0 40 40 re f")}));
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);
    const auto listed = page->annotations();
    ASSERT_EQ(listed.size(), 1u);
    // The appearance is taken from one annotation as an object of its own and handed to another,
    // which is the path for copying a drawing between annotations.
    const std::unique_ptr<Corvane::AnnotationAppearance> appearance = listed[0]->annotationAppearance();

    Corvane::GeomAnnotation copy;
    copy.setBoundary(QRectF(0.5, 0.5, 0.2, 0.2));
    // Set while the copy is still detached, so the drawing has to wait in the record until
    // addAnnotation makes the core annotation that can hold it.
    copy.setAnnotationAppearance(*appearance);
    page->addAnnotation(&copy);
    const Object installed = Corvane::AnnotationPrivate::get(&copy)->nativeAnnot->getAppearance();
    ASSERT_TRUE(installed.isStream());
    // The page shows the stored drawing, blue, where the copy lies.
    const QImage image = page->renderToImage(72, 72);
    // At 72 dpi one point is one pixel on the page of 200 × 200. The copy covers 100 to 140 in
    // both directions, so 120, 120 is its centre, well away from antialiased edges and from the
    // source square.
    EXPECT_EQ(image.pixel(120, 120), qRgb(0, 0, 255));
}

TEST(AnnotationPage, AddsOnceRemovesOnlyFromItsOwnPage)
{
    frontendtest::SinkCapture sink;
    const auto doc = load(testsupport::buildPagesPdf({testsupport::plainPage, testsupport::plainPage}));
    ASSERT_TRUE(doc);
    const auto first = doc->page(0);
    const auto second = doc->page(1);

    // Allocated with new because a successful removeAnnotation deletes the handle. A handle on the
    // stack or in a unique_ptr would be freed twice.
    auto *geom = new Corvane::GeomAnnotation;
    geom->setBoundary(QRectF(0.1, 0.1, 0.2, 0.2));
    geom->setContents(QStringLiteral("box"));
    geom->setAuthor(QStringLiteral("me"));
    geom->setFlags(Annotation::ReadOnly);
    first->addAnnotation(geom);
    const Corvane::AnnotationPrivate *d = Corvane::AnnotationPrivate::get(geom);
    ASSERT_TRUE(d->nativeAnnot);
    // Adding moves the values into the core annotation and empties the record. The getters below
    // still answer, which proves that they now read the core object.
    EXPECT_TRUE(d->contents.isEmpty());
    EXPECT_EQ(geom->contents(), QStringLiteral("box"));
    EXPECT_EQ(geom->author(), QStringLiteral("me"));
    EXPECT_EQ(d->nativeAnnot->getFlags(), 0x44u);
    ::Page *core = frontendtest::coreDoc(*doc)->getPage(1);
    EXPECT_EQ(core->getAnnots()->getNumAnnots(), 1);

    sink.clear();
    first->addAnnotation(geom);
    // The sink is cleared before each step, so the list compared here holds exactly the messages
    // of that one call. A second add must report and leave the page at one annotation.
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Annotation is already tied")});
    EXPECT_EQ(core->getAnnots()->getNumAnnots(), 1);

    sink.clear();
    // The refusal must also keep the handle alive, because geom is used again below.
    second->removeAnnotation(geom);
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Annotation doesn't belong to the specified page")});
    EXPECT_EQ(core->getAnnots()->getNumAnnots(), 1);

    sink.clear();
    // Null is ignored silently in both directions, without a message.
    first->addAnnotation(nullptr);
    first->removeAnnotation(nullptr);
    EXPECT_TRUE(sink.texts().isEmpty());

    Corvane::CaretAnnotation detached;
    sink.clear();
    // This handle lives on the stack, so a refused removal must not delete it.
    first->removeAnnotation(&detached);
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Annotation is not tied")});

    // Makes a second handle on the core annotation that geom stands for, needed to see what
    // survives the removal.
    const auto listed = first->annotations();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->contents(), QStringLiteral("box"));
    // From here on geom and d dangle and must not be touched. Only listed[0] still leads to the
    // annotation.
    first->removeAnnotation(geom); // deletes the handle
    EXPECT_EQ(core->getAnnots()->getNumAnnots(), 0);
    EXPECT_TRUE(first->annotations().empty());
    // The other handle of the removed annotation still reads its values.
    EXPECT_EQ(listed[0]->contents(), QStringLiteral("box"));
}

} // namespace
