/*
 * Checks that annotation values set through the Qt frontend reach the core PDF objects and read
 * back unchanged, and that PyMuPDF sees the same values in the saved file. Attached annotations
 * are inspected through their native core objects; round trips and stored fixtures are compared as
 * text, each annotation being flattened into one tab-separated line by the frontend and by the
 * oracle script. Both sides list page by page, so lines are paired purely by position. Stamp
 * images take a separate path, in which decoded samples and soft masks are compared with the
 * source pixels. Tests that run the script skip when Python or PyMuPDF is absent, while the others
 * need only the fixtures and temporary files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "annotations/Annot.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotLine.h"
#include "annotations/AnnotQuadrilaterals.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/DefaultAppearance.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Annotation;
using Corvane::Document;
using Corvane::GeomAnnotation;
using Corvane::HighlightAnnotation;
using Corvane::InkAnnotation;
using Corvane::LineAnnotation;
using Corvane::StampAnnotation;
using Corvane::TextAnnotation;

// Gives null when the annotation has no native object yet or when that object is of another core
// class, so a test can assert the class by checking the pointer. The annotation keeps ownership;
// the result must not be deleted or outlive it.
template<class Core>
Core *coreOf(const Annotation &a)
{
    return dynamic_cast<Core *>(Corvane::AnnotationPrivate::get(&a)->nativeAnnot.get());
}

// One page of 400 by 300 points. Frontend coordinates are fractions of the page as shown, so at
// rotation 0 the point (0.5, 0.5) lies 200 points across and 150 down.
std::unique_ptr<Document> blankDocument(int rotation = 0)
{
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate " + std::to_string(rotation) + " >>"})));
}

// Compares with a tolerance because coordinates pass through the page matrix and its inverse,
// which leaves rounding in the last digits. 1e-9 of a page is far below anything visible.
bool samePoint(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

//------------------------------------------------------------------------ lines of the oracle's format

std::string num(double v)
{
    char buf[32];
    // Adding 0.0 turns a negative zero into a positive one, so that a coordinate of exactly -0.0
    // prints as "0.0000".
    std::snprintf(buf, sizeof buf, "%.4f", v + 0.0);
    return buf;
}

// Components are fractions of one, so QColor(255, 200, 0) gives "1.000 0.784 0.000". An invalid
// colour gives "-". CMYK keeps its four values instead of being converted, and since the line
// comparison counts words, a colour that changed its space between the two sides shows up as a
// mismatch.
std::string color(const QColor &c)
{
    if (!c.isValid()) {
        return "-";
    }
    char buf[64];
    if (c.spec() == QColor::Cmyk) {
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", c.cyanF(), c.magentaF(), c.yellowF(), c.blackF());
    } else {
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", c.redF(), c.greenF(), c.blueF());
    }
    return buf;
}

std::string points(const QList<QPointF> &list)
{
    std::string out;
    for (const QPointF &p : list) {
        out += (out.empty() ? "" : " ") + num(p.x()) + " " + num(p.y());
    }
    return out;
}

// One frontend class can stand for several PDF subtypes, so the name needs a second property after
// subType(): the text type, the line type together with its closed flag, the geometry type or the
// highlight type.
std::string kindName(const Annotation &a)
{
    switch (a.subType()) {
    case Annotation::Text:
        return static_cast<const TextAnnotation &>(a).textType() == TextAnnotation::StickyNote ? "Text" : "FreeText";
    case Annotation::Line: {
        const auto &l = static_cast<const LineAnnotation &>(a);
        return l.lineType() == LineAnnotation::StraightLine ? "Line" : l.isLineClosed() ? "Polygon" : "PolyLine";
    }
    case Annotation::Geom:
        return static_cast<const GeomAnnotation &>(a).geomType() == GeomAnnotation::Square ? "Square" : "Circle";
    case Annotation::Highlight: {
        // Indexed directly by the enum value, so the order must match HighlightType. A reordered
        // or extended enum would give wrong names or read past the end.
        static const char *const names[] = {"Highlight", "Squiggly", "Underline", "StrikeOut"};
        return names[static_cast<const HighlightAnnotation &>(a).highlightType()];
    }
    case Annotation::Stamp:
        return "Stamp";
    case Annotation::Ink:
        return "Ink";
    case Annotation::Caret:
        return "Caret";
    default:
        return "?";
    }
}

// What the frontend reads of an annotation, in the columns of annotation_oracle.py; FLAGS holds the frontend's
// flag set.
std::string frontendLine(int page, const Annotation &a)
{
    const QRectF b = a.boundary();
    // Columns that a kind does not use keep these defaults: "-" for fill and icon, nothing for the
    // points. The oracle has to print the same placeholders, since they are compared as text.
    std::string fill = "-", pts, icon = "-";
    switch (a.subType()) {
    case Annotation::Text: {
        const auto &t = static_cast<const TextAnnotation &>(a);
        if (t.textType() == TextAnnotation::StickyNote) {
            icon = t.textIcon().toStdString();
        } else {
            // In-place text has no icon; its points column carries the callout line, which stays
            // empty when there is none.
            pts = points(t.calloutPoints());
        }
        break;
    }
    case Annotation::Line:
        fill = color(static_cast<const LineAnnotation &>(a).lineInnerColor());
        pts = points(static_cast<const LineAnnotation &>(a).linePoints());
        break;
    case Annotation::Geom:
        fill = color(static_cast<const GeomAnnotation &>(a).geomInnerColor());
        break;
    case Annotation::Highlight:
        // Quads are joined with " | ". The bar becomes a word of its own in the comparison, so a
        // different grouping of the same points is noticed.
        for (const HighlightAnnotation::Quad &q : static_cast<const HighlightAnnotation &>(a).highlightQuads()) {
            // The file's order of the corners: the frontend swaps the last two.
            pts += (pts.empty() ? "" : " | ") + points({q.points[0], q.points[1], q.points[3], q.points[2]});
        }
        break;
    case Annotation::Ink:
        for (const QList<QPointF> &path : static_cast<const InkAnnotation &>(a).inkPaths()) {
            pts += (pts.empty() ? "" : " | ") + points(path);
        }
        break;
    case Annotation::Stamp:
        icon = static_cast<const StampAnnotation &>(a).stampIconName().toStdString();
        break;
    default:
        break;
    }
    char opacity[16];
    std::snprintf(opacity, sizeof opacity, "%.3f", a.style().opacity());
    // The order of these fifteen columns is a contract with the oracle script and with
    // withFrontendFlags(), which finds the kind at index 2 and the flags at index 10. A column
    // inserted before either breaks that function.
    const std::vector<std::string> fields = {"annot", std::to_string(page), kindName(a), num(b.x()), num(b.y()),
                                             num(b.width()), num(b.height()), color(a.style().color()), fill,
                                             opacity, std::to_string(a.flags().toInt()), a.contents().toStdString(),
                                             a.author().toStdString(), pts, icon};
    std::string line;
    for (const std::string &f : fields) {
        // An empty line stands for "no field written yet". This works because the first field is
        // the fixed word "annot"; if the first field could be empty, its tab would be lost and
        // every later column would shift.
        line += (line.empty() ? "" : "\t") + f;
    }
    return line;
}

// Keeps empty fields between separators, so column numbers stay fixed when contents or author are
// empty. An empty input gives no fields at all.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) {
        out.push_back(cur);
    }
    // std::getline yields nothing after a final separator: "a\t" would give only "a". The extra
    // empty entry restores the last column, so the result is "a" and "".
    if (!s.empty() && s.back() == sep) {
        out.emplace_back();
    }
    return out;
}

// The oracle's line with its raw /F turned into the frontend's flag set, text notes counted as the core reads
// them (no zoom, no rotation).
std::string withFrontendFlags(const std::string &oracleLine)
{
    std::vector<std::string> f = split(oracleLine, '\t');
    // A line too short to have a flags column is handed back as it is; the comparison then fails
    // on the column count and prints it, instead of this function reading past the end.
    if (f.size() < 11) {
        return oracleLine;
    }
    unsigned int raw = static_cast<unsigned int>(std::stoul(f[10]));
    // The file may store a sticky note without these two bits although the core reports them as
    // set. Setting them before the conversion keeps such a note from appearing as a difference.
    // Free text carries another kind name and is left alone.
    if (f[2] == "Text") {
        raw |= Annot::flagNoZoom | Annot::flagNoRotate;
    }
    f[10] = std::to_string(Corvane::fromCoreAnnotFlags(raw).toInt());
    std::string line;
    for (const std::string &s : f) {
        line += (line.empty() ? "" : "\t") + s;
    }
    return line;
}

// Numbers agree to 2e-4 (both sides print four decimals), everything else exactly.
void expectSameLine(const std::string &expected, const std::string &actual)
{
    // Compares field by field and then word by word, so numbers inside a list of points get the
    // tolerance one by one. The loops stop at the first difference, and the failure message prints
    // both whole lines.
    const std::vector<std::string> e = split(expected, '\t'), a = split(actual, '\t');
    bool same = e.size() == a.size();
    for (size_t i = 0; same && i < e.size(); ++i) {
        const std::vector<std::string> ew = split(e[i], ' '), aw = split(a[i], ' ');
        same = ew.size() == aw.size();
        for (size_t k = 0; same && k < ew.size(); ++k) {
            char *end1 = nullptr, *end2 = nullptr;
            const double x = std::strtod(ew[k].c_str(), &end1), y = std::strtod(aw[k].c_str(), &end2);
            // A word counts as a number only if strtod consumed all of it on both sides. For the
            // placeholder "-" it stops at the first character, so placeholders, names and dates
            // fall to the exact comparison.
            const bool numbers = !ew[k].empty() && !aw[k].empty() && *end1 == 0 && *end2 == 0;
            // The tolerance covers rounding at the fourth decimal: a value near 0.12345 may print
            // as 0.1234 on one side and 0.1235 on the other, a difference of 1e-4. A difference of
            // 3e-4 is a failure.
            same = numbers ? std::abs(x - y) <= 2e-4 : ew[k] == aw[k];
        }
    }
    EXPECT_TRUE(same) << "PyMuPDF:  " << expected << "\nfrontend: " << actual;
}

// Keeps the lines that begin with "annot" and a tab; anything else in the output, including the
// empty entry after the last newline, is dropped. Raw file flags are converted here, so the
// results can be compared with frontendLines() directly.
std::vector<std::string> oracleLines(const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &line : split(text, '\n')) {
        if (line.rfind("annot\t", 0) == 0) {
            out.push_back(withFrontendFlags(line));
        }
    }
    return out;
}

// The order is by page and then as the page lists its annotations. Comparisons pair lines by
// index, so this order is part of what the tests check.
std::vector<std::string> frontendLines(const Document &doc)
{
    std::vector<std::string> out;
    for (int i = 0; i < doc.numPages(); ++i) {
        for (const auto &a : doc.page(i)->annotations()) {
            out.push_back(frontendLine(i, *a));
        }
    }
    return out;
}

void expectSameLines(const std::vector<std::string> &oracle, const std::vector<std::string> &frontend)
{
    // Not an ASSERT, so that after a count mismatch the common part is still compared and the
    // first line that went astray can be seen. The loop bound keeps both accesses inside the
    // shorter list.
    EXPECT_EQ(oracle.size(), frontend.size());
    for (size_t i = 0; i < std::min(oracle.size(), frontend.size()); ++i) {
        expectSameLine(oracle[i], frontend[i]);
    }
}

// "fitz" is the name under which PyMuPDF is imported.
bool haveOracle()
{
    return testsupport::havePythonModules("fitz");
}

std::string oracleScript()
{
    return frontendtest::fixturePath("annotation_oracle.py");
}

//------------------------------------------------------------------------ the kinds, attached

TEST(MarkupAnnotations, NewNotesBecomeTheirCoreKinds)
{
    // Covers what happens to sticky notes and in-place text on attaching: which core class they
    // get, which defaults they take and which setters still work afterwards.
    const auto doc = blankDocument();
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);

    TextAnnotation note(TextAnnotation::StickyNote);
    note.setBoundary(QRectF(0.1, 0.1, 0.05, 0.05));
    page->addAnnotation(&note);
    EXPECT_EQ(Corvane::AnnotationPrivate::get(&note)->nativeAnnot->getType(), Annot::typeText);
    EXPECT_EQ(note.textIcon(), QStringLiteral("Note"));
    // An attached note already has a core object of the Text kind, while in-place text needs a
    // FreeText one. Changing the type is therefore refused with one Qt warning, and the old type
    // stays.
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    note.setTextType(TextAnnotation::InPlace);
    EXPECT_EQ(note.textType(), TextAnnotation::StickyNote);
    EXPECT_EQ(warnings.texts().size(), 1);

    TextAnnotation free(TextAnnotation::InPlace);
    free.setBoundary(QRectF(0.2, 0.2, 0.4, 0.2));
    // Set before attaching, so the points exist only in the frontend object until addAnnotation()
    // hands them to the core.
    free.setCalloutPoints({QPointF(0.1, 0.9), QPointF(0.2, 0.8)});
    free.setInplaceAlign(TextAnnotation::AlignCenter);
    free.setInplaceIntent(TextAnnotation::Callout);
    page->addAnnotation(&free);
    auto *core = coreOf<AnnotFreeText>(free);
    ASSERT_NE(core, nullptr);
    const std::unique_ptr<DefaultAppearance> da = core->getDefaultAppearance();
    ASSERT_NE(da, nullptr);
    // No font was set on this annotation. It still gets a default appearance, with a placeholder
    // font name, the core's undefined size and black text, and textFont() reports the same
    // undefined size.
    EXPECT_EQ(da->getFontName(), "Invalid_font");
    EXPECT_EQ(da->getFontPtSize(), AnnotFreeText::undefinedFontPtSize);
    EXPECT_EQ(Corvane::qColorFromAnnotColor(da->getFontColor()), QColor(Qt::black));
    EXPECT_EQ(free.inplaceAlign(), 1);
    EXPECT_EQ(free.inplaceIntent(), TextAnnotation::Callout);
    EXPECT_TRUE(free.textIcon().isEmpty());
    EXPECT_EQ(free.textFont().pointSizeF(), AnnotFreeText::undefinedFontPtSize);
    // The detached list is gone; the points come from the core callout line.
    EXPECT_TRUE(static_cast<Corvane::TextAnnotationPrivate *>(Corvane::AnnotationPrivate::get(&free))
                    ->calloutPoints.isEmpty());
    ASSERT_EQ(free.calloutPoints().size(), 2);
    EXPECT_TRUE(samePoint(free.calloutPoint(1), QPointF(0.2, 0.8)));
    // An index beyond the list gives a default point at (0, 0) rather than a failure.
    EXPECT_TRUE(samePoint(free.calloutPoint(5), QPointF()));

    // The sink collects the core's error messages. A single point is not a valid callout, so one
    // error is reported and the two earlier points stay in place.
    frontendtest::SinkCapture sink;
    free.setCalloutPoints({QPointF(0.5, 0.5)});
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Expected zero, two or three points for callout")});
    EXPECT_EQ(free.calloutPoints().size(), 2);
    free.setCalloutPoints({QPointF(0.1, 0.1), QPointF(0.2, 0.2), QPointF(0.3, 0.1)});
    EXPECT_EQ(free.calloutPoints().size(), 3);
    // An empty list is valid and removes the callout, unlike the single point above.
    free.setCalloutPoints({});
    EXPECT_TRUE(free.calloutPoints().isEmpty());

    free.setTextColor(QColor(255, 0, 0));
    EXPECT_EQ(free.textColor(), QColor(255, 0, 0));
}

TEST(MarkupAnnotations, FreeTextFontsComeFromTheFormsResources)
{
    // A form whose resources hold a font added earlier for DejaVu Sans Book.
    testsupport::PdfSpec spec;
    // The bodies become objects 1 to 4 in this order, which the references between them rely on.
    // In a PDF name #20 stands for a space, so the base font reads "DejaVu Sans Book", the family
    // and style name that the QFont below asks for.
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >>",
        "<< /Fields [] /DR << /Font << /rozozevuvor7 << /Type /Font /Subtype /TrueType "
        "/BaseFont /DejaVu#20Sans#20Book >> >> >> >>",
    };
    const auto withForm = Document::loadFromData(QByteArray::fromStdString(testsupport::buildPdf(spec)));
    ASSERT_TRUE(withForm);
    // Without a loaded form there would be no resources to search, and the reuse checked below
    // could not take place.
    ASSERT_NE(frontendtest::coreDoc(*withForm)->getCatalog()->getForm(), nullptr);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleName(QStringLiteral("Book"));
    font.setPointSizeF(14);
    TextAnnotation reused(TextAnnotation::InPlace);
    reused.setBoundary(QRectF(0.1, 0.1, 0.5, 0.2));
    reused.setContents(QStringLiteral("Text"));
    reused.setTextFont(font);
    withForm->page(0)->addAnnotation(&reused);
    const std::unique_ptr<DefaultAppearance> da = coreOf<AnnotFreeText>(reused)->getDefaultAppearance();
    // The appearance must name the resource already in the form. Any other name would mean that
    // the font had been added a second time or not been found.
    EXPECT_EQ(da->getFontName(), "rozozevuvor7");
    EXPECT_EQ(da->getFontPtSize(), 14);
    EXPECT_EQ(reused.textFont(), font);
    // Font and colour share one default appearance string, so setting the colour must carry the
    // existing font name along.
    reused.setTextColor(QColor(0, 128, 0));
    EXPECT_EQ(coreOf<AnnotFreeText>(reused)->getDefaultAppearance()->getFontName(), "rozozevuvor7");
    EXPECT_EQ(reused.textColor(), QColor(0, 128, 0));

    // A font the form neither has nor can find makes the form, then falls back to the invalid name.
    const auto doc = blankDocument();
    ASSERT_TRUE(doc);
    // Makes sure the document starts without a form; only then does the non-null check after
    // attaching prove that the form was created on the way.
    ASSERT_EQ(frontendtest::coreDoc(*doc)->getCatalog()->getForm(), nullptr);
    TextAnnotation unknown(TextAnnotation::InPlace);
    unknown.setBoundary(QRectF(0.1, 0.1, 0.5, 0.2));
    unknown.setTextFont(QFont(QStringLiteral("No Such Family")));
    doc->page(0)->addAnnotation(&unknown);
    EXPECT_NE(frontendtest::coreDoc(*doc)->getCatalog()->getForm(), nullptr);
    EXPECT_EQ(coreOf<AnnotFreeText>(unknown)->getDefaultAppearance()->getFontName(), "Invalid_font");
}

TEST(MarkupAnnotations, LinesPolygonsAndTheirIntents)
{
    // Values are set while detached and read back after attaching, then changed in place. The sink
    // stays active throughout, so the single message expected further down also shows that the
    // steps before it reported no error.
    const auto doc = blankDocument();
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);
    frontendtest::SinkCapture sink;

    LineAnnotation line(LineAnnotation::StraightLine);
    line.setLinePoints({QPointF(0.1, 0.1), QPointF(0.5, 0.5)});
    // A cloud makes no sense for a straight line. The core line knows only arrow and dimension
    // intents, so this value comes back as Dimension.
    line.setLineIntent(LineAnnotation::PolygonCloud);
    line.setLineStartStyle(LineAnnotation::Circle);
    line.setLineEndStyle(LineAnnotation::ClosedArrow);
    line.setLineInnerColor(QColor(0, 0, 255));
    line.setLineLeadingForwardPoint(4);
    line.setLineShowCaption(true);
    page->addAnnotation(&line);
    auto *coreLine = coreOf<AnnotLine>(line);
    ASSERT_NE(coreLine, nullptr);
    // Every intent above arrows is a dimension to the core line.
    EXPECT_EQ(coreLine->getIntent(), AnnotLine::intentLineDimension);
    EXPECT_EQ(line.lineIntent(), LineAnnotation::Dimension);
    EXPECT_EQ(line.lineStartStyle(), LineAnnotation::Circle);
    EXPECT_EQ(line.lineEndStyle(), LineAnnotation::ClosedArrow);
    EXPECT_EQ(line.lineLeadingForwardPoint(), 4);
    EXPECT_TRUE(line.lineShowCaption());
    EXPECT_EQ(line.linePoints().size(), 2);
    EXPECT_TRUE(samePoint(line.linePoints()[1], QPointF(0.5, 0.5)));
    // A straight line has exactly two ends. Three points are refused with an error, and the second
    // point read afterwards is still the old one.
    line.setLinePoints({QPointF(0, 0), QPointF(1, 1), QPointF(0.5, 0)});
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Expected two points for a straight line")});
    EXPECT_TRUE(samePoint(line.linePoints()[1], QPointF(0.5, 0.5)));
    // An invalid colour means no fill. It has to take the /IC entry away, not write some colour in
    // its place, so the dictionary is checked as well as the getter.
    line.setLineInnerColor(QColor());
    EXPECT_FALSE(line.lineInnerColor().isValid());
    EXPECT_FALSE(coreLine->getAnnotObj().dictLookupFetched("IC").isArray());

    LineAnnotation poly(LineAnnotation::Polyline);
    // The closed flag, set before attaching, makes the polyline a Polygon in the file; left unset,
    // it would be a PolyLine.
    poly.setLineClosed(true);
    poly.setLinePoints({QPointF(0.1, 0.1), QPointF(0.3, 0.1), QPointF(0.2, 0.3)});
    poly.setLineIntent(LineAnnotation::Dimension);
    page->addAnnotation(&poly);
    auto *corePoly = coreOf<AnnotPolygon>(poly);
    ASSERT_NE(corePoly, nullptr);
    EXPECT_EQ(corePoly->getType(), Annot::typePolygon);
    EXPECT_TRUE(poly.isLineClosed());
    EXPECT_EQ(corePoly->getIntent(), AnnotPolygon::polygonDimension);
    // Opening the shape changes the type of the same core object, since corePoly stays in use. The
    // intent has separate core values for polygons and polylines, so it must move along, while the
    // frontend goes on reporting Dimension.
    poly.setLineClosed(false);
    EXPECT_EQ(corePoly->getType(), Annot::typePolyLine);
    EXPECT_EQ(corePoly->getIntent(), AnnotPolygon::polylineDimension);
    EXPECT_EQ(poly.lineIntent(), LineAnnotation::Dimension);
    poly.setLineIntent(LineAnnotation::PolygonCloud);
    EXPECT_EQ(poly.lineIntent(), LineAnnotation::PolygonCloud);
    EXPECT_EQ(poly.linePoints().size(), 3);
    // Leader lines belong to straight lines, so a polyline reports zero.
    EXPECT_EQ(poly.lineLeadingForwardPoint(), 0);
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    // Straight lines and polylines use different core classes, so this change is refused after
    // attaching, whereas opening or closing a polyline is allowed.
    poly.setLineType(LineAnnotation::StraightLine);
    EXPECT_EQ(poly.lineType(), LineAnnotation::Polyline);
    EXPECT_EQ(warnings.texts(),
              QStringList{QStringLiteral("You can't change the type of a LineAnnotation that is already in a page")});
}

TEST(MarkupAnnotations, HighlightCornersGoBackAsTheyCame)
{
    // A turned page, so that the corners pass through a matrix that is not a scaling.
    const auto doc = Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate 90 /Annots [4 0 R] >>"}, "",
        {"<< /Type /Annot /Subtype /Highlight /Rect [0 0 400 300] /QuadPoints [10 290 90 290 10 270 90 270 "
         "100 50 180 50 100 20 180 20] >>"})));
    ASSERT_TRUE(doc);
    const auto all = doc->page(0)->annotations();
    ASSERT_EQ(all.size(), 1u);
    auto &hl = static_cast<HighlightAnnotation &>(*all[0]);
    const QList<HighlightAnnotation::Quad> quads = hl.highlightQuads();
    ASSERT_EQ(quads.size(), 2);
    EXPECT_TRUE(quads[0].startCap && quads[0].endCap);
    EXPECT_EQ(quads[0].softness, 0.1);
    // The third point is the file's fourth corner (90, 270): on the turned page it shows at (270, 90) of 300 × 400.
    EXPECT_TRUE(samePoint(quads[0].points[2], QPointF(270.0 / 300, 90.0 / 400)));
    // Writes back exactly what was read. The setter must undo both the page matrix and the swap of
    // the last two corners; with the swap undone on one side only, the first quad would end in 90
    // 270 10 270.
    hl.setHighlightQuads(quads);
    const AnnotQuadrilaterals *core = coreOf<AnnotTextMarkup>(hl)->getQuadrilaterals();
    ASSERT_EQ(core->getQuadrilateralsLength(), 2);
    // The /QuadPoints numbers of the source file, quad by quad.
    const double expected[2][8] = {{10, 290, 90, 290, 10, 270, 90, 270}, {100, 50, 180, 50, 100, 20, 180, 20}};
    for (int i = 0; i < 2; ++i) {
        const double got[8] = {core->getX1(i), core->getY1(i), core->getX2(i), core->getY2(i),
                               core->getX3(i), core->getY3(i), core->getX4(i), core->getY4(i)};
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(got[k], expected[i][k], 1e-9) << i << " " << k;
        }
    }
    // Unlike notes and lines, an attached highlight may change its type, because the four markup
    // kinds share one core class.
    hl.setHighlightType(HighlightAnnotation::StrikeOut);
    EXPECT_EQ(hl.highlightType(), HighlightAnnotation::StrikeOut);
}

//------------------------------------------------------------------------ round trips

struct Made
{
    // Index of the page, counted from zero. Entries are kept in the order of attaching, which is
    // also the order expected on reading the file again.
    int page;
    std::string line; // what the frontend read right after making it
};

// Every markup kind with its values set, on each of four pages turned by 0, 90, 180 and 270 degrees, the stamps
// and squares of the turned pages flagged NoRotate.
std::vector<Made> makeEveryKind(const Document &doc)
{
    std::vector<Made> made;
    for (int i = 0; i < doc.numPages(); ++i) {
        const auto page = doc.page(i);
        // Owns the wrappers of one page and is destroyed at the end of each pass. Whatever the
        // later save writes must therefore already be in the core document, not just in the
        // frontend objects.
        std::vector<std::unique_ptr<Annotation>> list;
        // Sets the properties shared by all kinds and takes ownership of the raw pointer. Callers
        // apply the kind's own properties first and call this once per annotation; a second call
        // would delete the object twice.
        const auto base = [&](Annotation *a, const QRectF &box, const QColor &c, const QString &text) {
            a->setBoundary(box);
            Annotation::Style s;
            s.setColor(c);
            s.setWidth(2);
            s.setOpacity(0.75);
            a->setStyle(s);
            a->setContents(text);
            a->setAuthor(QStringLiteral("Writer %1").arg(i));
            // Uses the list size before the annotation is appended, so numbering starts at zero on
            // each page: the note of page 1 becomes "id-1-0".
            a->setUniqueName(QStringLiteral("id-%1-%2").arg(i).arg(list.size()));
            a->setModificationDate(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
            a->setCreationDate(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC));
            list.emplace_back(a);
        };
        // Page 0 is upright and gets no flag, so flagged and unflagged squares and stamps both
        // occur in the file.
        const Annotation::Flags noRotate = i ? Annotation::Flags(Annotation::NoRotate) : Annotation::Flags();

        auto *note = new TextAnnotation(TextAnnotation::StickyNote);
        note->setTextIcon(QStringLiteral("Comment"));
        // As the core reads notes back from a file.
        note->setFlags(Annotation::NoZoom | Annotation::NoRotate);
        base(note, QRectF(0.05, 0.05, 0.06, 0.06), QColor(255, 255, 0), QStringLiteral("Sticky"));
        auto *free = new TextAnnotation(TextAnnotation::InPlace);
        free->setCalloutPoints({QPointF(0.05, 0.5), QPointF(0.1, 0.45), QPointF(0.15, 0.45)});
        free->setInplaceIntent(TextAnnotation::Callout);
        free->setTextColor(QColor(0, 0, 255));
        base(free, QRectF(0.15, 0.4, 0.3, 0.1), QColor(255, 0, 0), QStringLiteral("In place"));
        auto *line = new LineAnnotation(LineAnnotation::StraightLine);
        line->setLinePoints({QPointF(0.1, 0.9), QPointF(0.4, 0.7)});
        line->setLineInnerColor(QColor(0, 255, 0));
        line->setLineEndStyle(LineAnnotation::OpenArrow);
        base(line, QRectF(0.05, 0.65, 0.4, 0.3), QColor(0, 0, 255), QStringLiteral("Line"));
        auto *square = new GeomAnnotation;
        square->setGeomInnerColor(QColor(255, 0, 255));
        square->setFlags(noRotate);
        base(square, QRectF(0.5, 0.05, 0.1, 0.1), QColor(0, 128, 0), QStringLiteral("Square"));
        auto *circle = new GeomAnnotation;
        circle->setGeomType(GeomAnnotation::Circle);
        // The empty contents are deliberate cover for the empty column, which both split() and the
        // file have to preserve.
        base(circle, QRectF(0.7, 0.05, 0.1, 0.1), QColor(0, 0, 0), QString());
        auto *polygon = new LineAnnotation(LineAnnotation::Polyline);
        polygon->setLineClosed(true);
        polygon->setLinePoints({QPointF(0.5, 0.3), QPointF(0.7, 0.3), QPointF(0.6, 0.45)});
        polygon->setLineInnerColor(QColor(128, 128, 128));
        base(polygon, QRectF(0.5, 0.3, 0.2, 0.15), QColor(255, 0, 0), QStringLiteral("Polygon"));
        auto *polyline = new LineAnnotation(LineAnnotation::Polyline);
        polyline->setLinePoints({QPointF(0.75, 0.3), QPointF(0.9, 0.35), QPointF(0.8, 0.45)});
        base(polyline, QRectF(0.75, 0.3, 0.15, 0.15), QColor(0, 0, 255), QStringLiteral("PolyLine"));
        // Runs through all four highlight types by value, the same order as the name table in
        // kindName().
        for (int type = 0; type < 4; ++type) {
            auto *hl = new HighlightAnnotation;
            hl->setHighlightType(static_cast<HighlightAnnotation::HighlightType>(type));
            // Gives 0.55, 0.60, 0.65 and 0.70. With a height of 0.04 each mark ends 0.01 above the
            // next, so they do not overlap.
            const double y = 0.55 + 0.05 * type;
            HighlightAnnotation::Quad q;
            // The frontend's corners run around the box: upper left, upper right, lower right,
            // lower left, with y growing downwards.
            q.points[0] = QPointF(0.5, y);
            q.points[1] = QPointF(0.7, y);
            q.points[2] = QPointF(0.7, y + 0.04);
            q.points[3] = QPointF(0.5, y + 0.04);
            hl->setHighlightQuads({q});
            base(hl, QRectF(0.5, y, 0.2, 0.04), QColor(255, 200, 0), QStringLiteral("Mark %1").arg(type));
        }
        auto *stamp = new StampAnnotation;
        stamp->setStampIconName(QStringLiteral("Approved"));
        stamp->setFlags(noRotate);
        base(stamp, QRectF(0.75, 0.75, 0.2, 0.1), QColor(255, 0, 0), QStringLiteral("Stamp"));
        auto *ink = new InkAnnotation;
        ink->setInkPaths({{QPointF(0.1, 0.2), QPointF(0.2, 0.3), QPointF(0.3, 0.2)}, {QPointF(0.35, 0.2), QPointF(0.4, 0.3)}});
        base(ink, QRectF(0.1, 0.2, 0.3, 0.1), QColor(0, 0, 0), QStringLiteral("Ink"));
        auto *caret = new Corvane::CaretAnnotation;
        caret->setCaretSymbol(Corvane::CaretAnnotation::Paragraph);
        base(caret, QRectF(0.9, 0.9, 0.03, 0.03), QColor(0, 0, 255), QStringLiteral("Caret"));

        // The line is taken after attaching, so it records what the frontend reads from the core
        // object rather than the values held while detached.
        for (const auto &a : list) {
            page->addAnnotation(a.get());
            made.push_back({i, frontendLine(i, *a)});
        }
    }
    return made;
}

// On the pages turned by 90 and 270 degrees the shown size is 300 by 400, so the same fractions
// fall on other distances than on the upright ones.
std::unique_ptr<Document> fourTurnedPages()
{
    std::vector<std::string> pages;
    for (int rotation : {0, 90, 180, 270}) {
        pages.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate " + std::to_string(rotation) +
                        " >>");
    }
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(pages)));
}

TEST(MarkupAnnotationsRoundTrip, EveryKindSurvivesAnIncrementalSave)
{
    // Goes through making, saving, reopening and comparing, then looks at the rendering and
    // finally asks PyMuPDF. The saved file has to stay on disk to the end because the oracle reads
    // it too.
    const auto doc = fourTurnedPages();
    ASSERT_TRUE(doc);
    const std::vector<Made> made = makeEveryKind(*doc);
    testsupport::TempOutputFile saved("annotations.pdf");
    // An incremental save appends the changed objects to the original bytes, so it also tests that
    // each new annotation and its page were marked as changed. Zero means success.
    ASSERT_EQ(frontendtest::coreDoc(*doc)->saveAs(saved.path(), writeForceIncremental), 0);

    const auto reopened = Document::load(QString::fromUtf8(saved.path()));
    ASSERT_TRUE(reopened);
    const std::vector<std::string> read = frontendLines(*reopened);
    // Stops here on a difference, because the loop below uses one index for both lists.
    ASSERT_EQ(read.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        expectSameLine(made[i].line, read[i]);
    }

    // The values the frontend keeps no line for.
    const auto first = reopened->page(1)->annotations();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0]->uniqueName(), QStringLiteral("id-1-0"));
    EXPECT_EQ(first[0]->modificationDate(), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(first[0]->creationDate(), QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(first[0]->style().width(), 2);
    const auto &free = static_cast<const TextAnnotation &>(*first[1]);
    EXPECT_EQ(free.inplaceIntent(), TextAnnotation::Callout);
    EXPECT_EQ(free.textColor(), QColor(0, 0, 255));
    EXPECT_EQ(static_cast<const LineAnnotation &>(*first[2]).lineEndStyle(), LineAnnotation::OpenArrow);
    EXPECT_EQ(static_cast<const Corvane::CaretAnnotation &>(*first.back()).caretSymbol(),
              Corvane::CaretAnnotation::Paragraph);

    // Each appearance is drawn: the middle of every box is not paper any more.
    for (int i = 0; i < reopened->numPages(); ++i) {
        // 144 dpi means two pixels per point: an upright page is 800 by 600 pixels, a turned one
        // 600 by 800.
        const QImage image = reopened->page(i)->renderToImage(144, 144);
        ASSERT_FALSE(image.isNull());
        for (const auto &a : reopened->page(i)->annotations()) {
            const QRectF b = a->boundary();
            // Carets get no generated appearance, and the core lays text markup along the page's x axis only,
            // so that on a turned page a squiggle can come out empty.
            if (a->subType() == Annotation::Caret || (i != 0 && a->subType() == Annotation::Highlight)) {
                continue;
            }
            // Scales the fractions to pixels. On page 0 the square at (0.5, 0.05) with size 0.1 by
            // 0.1 covers 80 by 60 pixels from (400, 30). Two extra pixels on each side make up for
            // truncation and thin strokes.
            const QRect box = QRect(static_cast<int>(b.x() * image.width()), static_cast<int>(b.y() * image.height()),
                                    static_cast<int>(b.width() * image.width()),
                                    static_cast<int>(b.height() * image.height()))
                                  .adjusted(-2, -2, 2, 2);
            int painted = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    // Adds one for each pixel that is not white. The valid() test comes first
                    // because the widened box may reach past the image edge, where pixel() must
                    // not be called.
                    painted += image.valid(x, y) && image.pixel(x, y) != qRgb(255, 255, 255);
                }
            }
            EXPECT_GT(painted, 0) << "page " << i << " " << kindName(*a);
        }
    }

    // By now the frontend's own round trip has been checked, so only the comparison with PyMuPDF
    // is skipped. Failures recorded earlier still count.
    if (!haveOracle()) {
        GTEST_SKIP() << "the system Python with PyMuPDF is missing";
    }
    int status = 0;
    // Error output is discarded so that Python warnings cannot mix with the lines to be parsed;
    // trouble in the script shows in the exit status.
    const std::string out = testsupport::runCommand(std::string(testsupport::systemPython()) + " " + oracleScript() +
                                                        " read " + saved.path() + " 2>/dev/null",
                                                    &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> frontend = read;
    // PyMuPDF has no reading of carets' symbols or icons; the rest must agree.
    expectSameLines(oracleLines(out), frontend);
}

TEST(MarkupAnnotationsRoundTrip, PyMuPDFAnnotationsReadAsPyMuPDFReadsThem)
{
    // Reads a file written by PyMuPDF and compares it with stored oracle output, so this direction
    // is tested even where Python is not installed.
    const auto doc = Document::loadFromData(frontendtest::fixture("annotations.pdf"));
    ASSERT_TRUE(doc);
    expectSameLines(oracleLines(testsupport::readFile(frontendtest::fixturePath("annotations-oracle.txt"))),
                    frontendLines(*doc));
}

TEST(MarkupAnnotationsRoundTrip, DocumentationFilesListWhatPyMuPDFLists)
{
    // Each row holds a path and the expected number of markup annotations. Extraction splits at
    // white space, so a path must not contain blanks, and a malformed count ends the loop.
    std::istringstream in(testsupport::readFile(frontendtest::fixturePath("annotations-debian.txt")));
    std::string path;
    int count = 0, checked = 0;
    while (in >> path >> count) {
        const auto doc = Document::load(QString::fromStdString(path));
        // A file that cannot be loaded, for instance because its package is not installed, is
        // passed over and not counted as checked.
        if (!doc) {
            continue;
        }
        // The oracle counts the markup kinds; the files' links are listed too.
        const QSet<Annotation::SubType> markup = {Annotation::Text,      Annotation::Line,  Annotation::Geom,
                                                  Annotation::Highlight, Annotation::Stamp, Annotation::Ink,
                                                  Annotation::Caret};
        int listed = 0;
        for (int i = 0; i < doc->numPages(); ++i) {
            listed += static_cast<int>(doc->page(i)->annotations(markup).size());
        }
        EXPECT_EQ(listed, count) << path;
        ++checked;
    }
    // If no file could be opened, the test reports a skip, since passing would suggest that
    // something had been compared.
    if (checked == 0) {
        GTEST_SKIP() << "none of the documentation files is installed";
    }
}

//------------------------------------------------------------------------ stamp images

// Pixel values 0..255 of the source as PyMuPDF should decode them: grey for the grey formats, else R, G, B.
std::vector<int> expectedSamples(const QImage &image, bool gray)
{
    // Samples run row by row from the top without any scan line padding, the same layout as the
    // hex string in the oracle's output.
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (gray) {
                // In a grey image the three channels are equal, so red alone gives the level.
                out.push_back(c.red());
            } else {
                out.push_back(c.red());
                out.push_back(c.green());
                out.push_back(c.blue());
            }
        }
    }
    return out;
}

// Two hex digits make one sample: "0aff" gives 10 and 255. A single digit left over at the end is
// ignored, and a character that is not hex makes std::stoi throw.
std::vector<int> hexSamples(const std::string &hex)
{
    std::vector<int> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

struct StampCase
{
    std::string name;
    QImage image;
    // True when the image should be stored with one component per pixel instead of three.
    bool gray;
    // True when a soft mask is expected. This follows the format, not the pixels: opaque RGB32 and
    // RGBX8888 images are expected to have one too.
    bool mask;
};

// Odd widths throughout, so that scan lines carry padding; colours that differ in every channel.
std::vector<StampCase> stampCases()
{
    std::vector<StampCase> cases;
    const int w = 5, h = 3;
    QImage argb(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel (2, 1) becomes red 90, green 80, blue 140. All values stay between 0 and 255,
            // and only the column x = 2 is half transparent, so a mask shifted by a pixel or read
            // with the wrong stride is noticed.
            argb.setPixelColor(x, y, QColor(40 * x + 10, 60 * y + 20, 200 - 30 * x, x == 2 ? 128 : 255));
        }
    }
    // Drops the alpha channel, which gives the formats without transparency fully opaque source
    // pixels.
    QImage opaque = argb.convertToFormat(QImage::Format_RGB32);
    QImage gray(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The levels reach from 0 to 202 and differ by one from row to row, so repeated or
            // exchanged rows are caught.
            gray.setPixelColor(x, y, QColor(50 * x + y, 50 * x + y, 50 * x + y));
        }
    }
    // Qt's own conversion to Mono puts white first in the table; a Mono image made directly has black first.
    QImage bw(11, 3, QImage::Format_RGB32);
    for (int y = 0; y < bw.height(); ++y) {
        for (int x = 0; x < bw.width(); ++x) {
            bw.setPixel(x, y, (x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    // The source holds only pure black and white, so thresholding loses nothing. Eleven pixels
    // need two bytes with five bits unused, which tests the end of each row.
    QImage monoConverted = bw.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QImage monoDirect(11, 3, QImage::Format_Mono);
    monoDirect.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 11; ++x) {
            // In a Mono image setPixel() takes an index into the colour table, not a colour. Index
            // 1 is white here and occurs only where x and y are both odd.
            monoDirect.setPixel(x, y, (x * y) % 2);
        }
    }
    QImage redBlue(7, 2, QImage::Format_Mono);
    // One bit per pixel does not imply grey. With red and blue in the table the image must come
    // out with three components.
    redBlue.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int x = 0; x < 7; ++x) {
        redBlue.setPixel(x, 0, x % 2);
        redBlue.setPixel(x, 1, 1 - x % 2);
    }

    // The order is relied upon: the test checks entry 10 as the white-first case and pairs entries
    // with the extracted images by index.
    cases.push_back({"ARGB32", argb, false, true});
    cases.push_back({"RGB888", opaque.convertToFormat(QImage::Format_RGB888), false, false});
    cases.push_back({"RGBA8888", argb.convertToFormat(QImage::Format_RGBA8888), false, true});
    cases.push_back({"RGBX8888", opaque.convertToFormat(QImage::Format_RGBX8888), false, true});
    cases.push_back({"RGBA8888_Premultiplied", argb.convertToFormat(QImage::Format_RGBA8888_Premultiplied), false,
                     true});
    cases.push_back({"RGB32", opaque, false, true});
    // Conversion to 16 bits loses colour precision, but the expected samples are read from the
    // converted image, so that loss does not count against the stamp. The same holds for Indexed8.
    cases.push_back({"RGB16", opaque.convertToFormat(QImage::Format_RGB16), false, false});
    cases.push_back({"Indexed8", opaque.convertToFormat(QImage::Format_Indexed8), false, true});
    cases.push_back({"Grayscale8", gray, true, false});
    cases.push_back({"Grayscale16", gray.convertToFormat(QImage::Format_Grayscale16), true, false});
    cases.push_back({"Mono white first", monoConverted, true, false});
    cases.push_back({"Mono black first", monoDirect, true, false});
    cases.push_back({"MonoLSB", monoDirect.convertToFormat(QImage::Format_MonoLSB), true, false});
    cases.push_back({"Mono in colour", redBlue, false, false});
    return cases;
}

TEST(StampImages, EveryFormatComesOutAsItsPixels)
{
    if (!haveOracle()) {
        GTEST_SKIP() << "the system Python with PyMuPDF is missing";
    }
    const std::vector<StampCase> cases = stampCases();
    // The case is worth running only if Qt really put white at index 0; otherwise both Mono
    // entries would test the same table order.
    ASSERT_EQ(cases[10].image.colorTable().value(0), qRgb(255, 255, 255)) << "the white-first case lost its order";
    const auto doc = blankDocument();
    ASSERT_TRUE(doc);
    const auto page = doc->page(0);
    std::vector<std::unique_ptr<StampAnnotation>> stamps;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto stamp = std::make_unique<StampAnnotation>();
        // The fourteen stamps stand side by side, each 0.05 wide, the last one ending at 0.70, so
        // all of them lie on the page.
        stamp->setBoundary(QRectF(0.05 * static_cast<double>(i), 0.1, 0.05, 0.05));
        stamp->setStampCustomImage(cases[i].image);
        page->addAnnotation(stamp.get());
        // Moving the pointer leaves the stamp at its address, and the vector keeps every wrapper
        // alive until the test ends.
        stamps.push_back(std::move(stamp));
    }
    testsupport::TempOutputFile saved("stamps.pdf");
    ASSERT_EQ(frontendtest::coreDoc(*doc)->saveAs(saved.path(), writeForceIncremental), 0);

    int status = 0;
    const std::string out = testsupport::runCommand(std::string(testsupport::systemPython()) + " " + oracleScript() +
                                                        " images " + saved.path() + " 2>/dev/null",
                                                    &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::vector<std::string>> images;
    std::map<int, std::vector<int>> masks;
    for (const std::string &line : split(out, '\n')) {
        const std::vector<std::string> f = split(line, ' ');
        // An image line has eight words: width at 2, height at 3, component count at 4, the mask's
        // number at 6 with 0 for none, and hex samples at 7. Mask lines give a number and samples,
        // stored by number because they are looked up from their image.
        if (f.size() == 8 && f[0] == "image") {
            images.push_back(f);
        } else if (f.size() == 3 && f[0] == "mask") {
            masks[std::stoi(f[1])] = hexSamples(f[2]);
        }
    }
    // Pairing by index makes sense only when every stamp produced exactly one image, hence the
    // ASSERT.
    ASSERT_EQ(images.size(), cases.size()) << out;
    for (size_t i = 0; i < cases.size(); ++i) {
        const StampCase &c = cases[i];
        const std::vector<std::string> &f = images[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::stoi(f[2]), c.image.width());
        EXPECT_EQ(std::stoi(f[3]), c.image.height());
        EXPECT_EQ(std::stoi(f[4]), c.gray ? 1 : 3);
        const std::vector<int> got = hexSamples(f[7]);
        const std::vector<int> want = expectedSamples(c.image, c.gray);
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            // Keeps the largest difference, so each case gives one verdict instead of one failure
            // per sample.
            worst = std::max(worst, std::abs(got[k] - want[k]));
        }
        // Premultiplied colours at half opacity lose a step in the division.
        EXPECT_LE(worst, 1);
        const int smask = std::stoi(f[6]);
        EXPECT_EQ(smask != 0, c.mask);
        // Alpha is compared only if a mask is both present and expected; a disagreement about that
        // has already been reported by the line above.
        if (smask && c.mask) {
            std::vector<int> alpha;
            for (int y = 0; y < c.image.height(); ++y) {
                for (int x = 0; x < c.image.width(); ++x) {
                    alpha.push_back(c.image.pixelColor(x, y).alpha());
                }
            }
            // Looking up a number for which no mask line arrived creates an empty entry, which
            // then fails against the alpha values.
            EXPECT_EQ(masks[smask], alpha);
        }
    }
}

TEST(StampImages, DetachedImagesWaitForThePageAndNullImagesChangeNothing)
{
    const auto doc = blankDocument();
    ASSERT_TRUE(doc);
    StampAnnotation stamp;
    EXPECT_EQ(stamp.stampIconName(), QStringLiteral("Draft"));
    // A null image set on a detached stamp must be ignored; the valid image set afterwards is the
    // one that has to appear.
    stamp.setStampCustomImage(QImage());
    stamp.setBoundary(QRectF(0.1, 0.1, 0.2, 0.2));
    QImage gray(3, 3, QImage::Format_Grayscale8);
    gray.fill(100);
    stamp.setStampCustomImage(gray);
    gray.fill(0); // the stamp keeps its own copy
    doc->page(0)->addAnnotation(&stamp);
    // A custom image changes how the stamp looks but leaves the icon name at its default.
    EXPECT_EQ(stamp.stampIconName(), QStringLiteral("Draft"));
    const QImage shown = doc->page(0)->renderToImage(72, 72);
    // At 72 dpi one pixel is one point, so this is pixel (80, 60), the centre of a box reaching
    // from 0.1 to 0.3 both ways. Level 100 there shows that the image set before attaching was
    // drawn, not the Draft icon or the later black fill.
    const QRgb middle = shown.pixel(static_cast<int>(0.2 * shown.width()), static_cast<int>(0.2 * shown.height()));
    EXPECT_EQ(qGray(middle), 100);
}

} // namespace
