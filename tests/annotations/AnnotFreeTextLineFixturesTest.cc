// Free texts and lines of PyMuPDF files (leader lines and captions added by pikepdf) against what pikepdf and
// PyMuPDF read of them, and the appearances the library generates for them (their stored ones removed by
// pikepdf): free-text lines read back through PyMuPDF, plain lines against mutool draw of the stored ones, borders,
// fills, endings, leader lines and captions by their geometry. tests/data/annotations/make_freetext_line_fixtures.py
// made the files, freetext.tsv and lines.tsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotLine.h"
#include "annotations/Annots.h"
#include "base/UTF.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/annotations/PaintedPixels.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using painted::expectColor;
using painted::expectedColor;
using painted::Painted;
using painted::paintedBy;
using painted::pixel;
using painted::Point;
using painted::Rgb;
using painted::strongestColor;
using testsupport::numbersOf;
using testsupport::split;

// Turns the hex columns back into bytes, "4869" into "Hi", with "-" for an empty string. A single
// digit left over at the end is ignored, and a pair that does not start with a hex digit makes
// stoi throw.
std::string fromHex(const std::string &hex)
{
    if (hex == "-") {
        return {};
    }
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Rows returned here have exactly the asked number of fields, which lets the callers index them
// without checks. Other lines are reported as failures and dropped.
std::vector<std::vector<std::string>> rowsOf(const std::string &table, size_t columns)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(testsupport::readFile(testsupport::dataPath("annotations/" + table)));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = split(line, '\t');
        // This has to be EXPECT, as the ASSERT macros return without a value and do not compile in
        // a function that returns one.
        EXPECT_EQ(fields.size(), columns) << line;
        if (fields.size() == columns) {
            rows.push_back(std::move(fields));
        }
    }
    return rows;
}

// One row of freetext.tsv or lines.tsv: the entries both subtypes share.
struct Common
{
    // The page counts from 1 for getPage, and the index is handed to getAnnot as it is.
    int page, index;
    // The rectangle is in the order x1, y1, x2, y2. An empty colour matches an annotation without
    // one, as colorValues gives an empty list for it.
    std::vector<double> rect, color;
    double width;
    std::vector<double> dash;
    // One letter out of "SDBIU", which compareCommon gets from the border's style.
    std::string style;
    double opacity;
    std::string contents; // UTF-8
};

struct FreeTextRow
{
    Common common;
    std::string fontName;
    double fontSize;
    std::vector<double> fontColor;
    int quadding;
};

// The braces fill the members by position, so the order here must follow the order of declaration
// in Common and FreeTextRow. Columns 3 to 6 hold the font name, size, colour and the quadding; the
// others go to the shared part.
std::vector<FreeTextRow> freeTextRows()
{
    std::vector<FreeTextRow> rows;
    for (const std::vector<std::string> &f : rowsOf("freetext.tsv", 13)) {
        rows.push_back({{std::stoi(f[0]), std::stoi(f[1]), numbersOf(f[2], ' '), numbersOf(f[7], ','), std::stod(f[8]),
                         numbersOf(f[9], ','), f[10], std::stod(f[11]), fromHex(f[12])},
                        f[3],
                        std::stod(f[4]),
                        numbersOf(f[5], ','),
                        std::stoi(f[6])});
    }
    return rows;
}

struct LineRow
{
    Common common;
    // The points are x1, y1, x2, y2, from the start of the line to its end.
    std::vector<double> points, interiorColor;
    std::string ends;
    // The sign of ll tells on which side of the points the line is drawn, positive being left of
    // the direction from start to end. The geometry test uses ll and lle; llo is only checked as
    // read.
    double ll, lle, llo;
    bool cap;
    std::string placement;
    std::vector<double> captionOffset;
    std::string intent;
};

// As with the free texts, values are assigned by position. The contents come from the last column,
// 18, though they belong to the shared part, and the caption flag is true only for "1".
std::vector<LineRow> lineRows()
{
    std::vector<LineRow> rows;
    for (const std::vector<std::string> &f : rowsOf("lines.tsv", 19)) {
        rows.push_back({{std::stoi(f[0]), std::stoi(f[1]), numbersOf(f[2], ' '), numbersOf(f[5], ','), std::stod(f[7]),
                         numbersOf(f[8], ','), f[9], std::stod(f[10]), fromHex(f[18])},
                        numbersOf(f[3], ' '),
                        numbersOf(f[6], ','),
                        f[4],
                        std::stod(f[11]),
                        std::stod(f[12]),
                        std::stod(f[13]),
                        f[14] == "1",
                        f[15],
                        numbersOf(f[16], ','),
                        f[17]});
    }
    return rows;
}

// The size check comes first so the loop cannot run past the shorter list. Its ASSERT returns from
// this helper only, so the caller carries on with its other checks.
void expectNear(const std::vector<double> &ours, const std::vector<double> &theirs, const char *what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i], theirs[i], 1e-6) << what << " value " << i;
    }
}

// A missing colour and one with no components both become an empty list, so these tests do not
// tell them apart.
std::vector<double> colorValues(const AnnotColor *color)
{
    return color ? std::vector<double>(color->getValues(), color->getValues() + color->getCount())
                 : std::vector<double>{};
}

std::string traceOf(const Common &c)
{
    return "page " + std::to_string(c.page) + " annotation " + std::to_string(c.index);
}

// Checks what both subtypes share. A missing border or an annotation that is not a markup ends
// only this helper; the caller still compares the entries of its own subtype.
void compareCommon(Annot *annot, const Common &e)
{
    const PDFRectangle &r = annot->getRect();
    expectNear({r.x1, r.y1, r.x2, r.y2}, e.rect, "rectangle");
    expectNear(colorValues(annot->getColor()), e.color, "colour");
    const AnnotBorder *border = annot->getBorder();
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->getWidth(), e.width);
    expectNear(border->getDash(), e.dash, "dash");
    // The style is used as an index into the letters, so the order of the library's enumeration
    // has to stay solid, dashed, beveled, inset, underlined for this to hold.
    EXPECT_EQ(std::string(1, "SDBIU"[border->getStyle()]), e.style);
    auto *markup = dynamic_cast<AnnotMarkup *>(annot);
    ASSERT_NE(markup, nullptr);
    EXPECT_NEAR(markup->getOpacity(), e.opacity, 1e-9);
    // The contents are converted to UTF-8 before comparing, so the encoding used in the file does
    // not matter.
    EXPECT_EQ(TextStringToUtf8(std::string_view(*annot->getContents())), e.contents);
}

// A document that failed to open is still returned, with the failure recorded, so callers assert
// isOk before they use it.
std::unique_ptr<PDFDoc> openFixture(const char *name)
{
    auto doc = std::make_unique<PDFDoc>(
        std::make_unique<GooString>(testsupport::dataPath(std::string("annotations/") + name)));
    EXPECT_TRUE(doc->isOk()) << name;
    return doc;
}

class FreeTextLineFixtures : public testing::Test
{
protected:
    // Built anew for each test, before the body opens a document.
    FreeTextLineFixtures() : params(nullptr) {}
    GlobalParamsIniter params;
};

TEST_F(FreeTextLineFixtures, FreeTextsReadAsPikepdfAndPyMuPDFReadThem)
{
    const std::vector<FreeTextRow> rows = freeTextRows();
    ASSERT_FALSE(rows.empty());
    // Both files are checked against the same rows, so removing the stored appearances must not
    // change what the entries read as.
    for (const char *file : {"fitz-freetext.pdf", "fitz-freetext-noap.pdf"}) {
        SCOPED_TRACE(file);
        std::unique_ptr<PDFDoc> doc = openFixture(file);
        ASSERT_TRUE(doc->isOk());
        // Page 1 must hold as many annotations as the table has rows.
        EXPECT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), static_cast<int>(rows.size()));
        for (const FreeTextRow &e : rows) {
            SCOPED_TRACE(traceOf(e.common));
            auto *annot =
                dynamic_cast<AnnotFreeText *>(doc->getPage(e.common.page)->getAnnots()->getAnnot(e.common.index));
            ASSERT_NE(annot, nullptr);
            compareCommon(annot, e.common);
            // The parsed default appearance is a separate object owned here; it is kept in a
            // variable so that the font colour is read while its owner is alive.
            const std::unique_ptr<DefaultAppearance> da = annot->getDefaultAppearance();
            EXPECT_EQ(da->getFontName(), e.fontName);
            EXPECT_EQ(da->getFontPtSize(), e.fontSize);
            expectNear(colorValues(da->getFontColor()), e.fontColor, "text colour");
            EXPECT_EQ(static_cast<int>(annot->getQuadding()), e.quadding);
        }
    }
}

TEST_F(FreeTextLineFixtures, LinesReadAsPikepdfAndPyMuPDFReadThem)
{
    const std::vector<LineRow> rows = lineRows();
    ASSERT_FALSE(rows.empty());
    for (const char *file : {"fitz-lines.pdf", "fitz-lines-noap.pdf"}) {
        SCOPED_TRACE(file);
        std::unique_ptr<PDFDoc> doc = openFixture(file);
        ASSERT_TRUE(doc->isOk());
        for (const LineRow &e : rows) {
            SCOPED_TRACE(traceOf(e.common));
            auto *line = dynamic_cast<AnnotLine *>(doc->getPage(e.common.page)->getAnnots()->getAnnot(e.common.index));
            ASSERT_NE(line, nullptr);
            compareCommon(line, e.common);
            expectNear({line->getX1(), line->getY1(), line->getX2(), line->getY2()}, e.points, "points");
            // The two names are joined as in the table, start before end, for example
            // "None,ClosedArrow", so swapped endings fail.
            EXPECT_EQ(std::string(lineEndingStyleName(line->getStartStyle())) + "," +
                          lineEndingStyleName(line->getEndStyle()),
                      e.ends);
            expectNear(colorValues(line->getInteriorColor()), e.interiorColor, "interior colour");
            EXPECT_EQ(line->getLeaderLineLength(), e.ll);
            EXPECT_EQ(line->getLeaderLineExtension(), e.lle);
            EXPECT_EQ(line->getLeaderLineOffset(), e.llo);
            EXPECT_EQ(line->getCaption(), e.cap);
            // Any placement in the table other than "Top" expects the inline one; the intent below
            // is handled the same way, with the arrow as the other case.
            EXPECT_EQ(line->getCaptionPlacement(),
                      e.placement == "Top" ? AnnotLine::captionPlacementTop : AnnotLine::captionPlacementInline);
            expectNear({line->getCaptionOffsetX(), line->getCaptionOffsetY()}, e.captionOffset, "caption offset");
            EXPECT_EQ(line->getIntent(),
                      e.intent == "LineDimension" ? AnnotLine::intentLineDimension : AnnotLine::intentLineArrow);
        }
    }
}

// A line of text as PyMuPDF reads it (tests/data/annotations/text_lines.py).
struct ReadLine
{
    // Positions are compared directly with annotation rectangles, so y grows upwards. The colour
    // packs red, green and blue into one integer, eight bits each with red on top.
    double x0, x1, baseline, size;
    int color;
    std::string text;
};

// Runs the script on a saved file and parses its six tab-separated fields per line. A nonzero exit
// gives an empty list and puts the output into failure; error output is discarded, so that text
// may be empty.
std::vector<ReadLine> readLines(const std::string &pdf, std::string *failure)
{
    int status = 0;
    const std::string out =
        testsupport::runCommand(std::string(testsupport::systemPython()) + " '" +
                                    testsupport::dataPath("annotations/text_lines.py") + "' '" + pdf + "' 2>/dev/null",
                                &status);
    std::vector<ReadLine> lines;
    if (status != 0) {
        *failure = out;
        return lines;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() == 6) {
            lines.push_back({std::stod(f[0]), std::stod(f[1]), std::stod(f[2]), std::stod(f[3]),
                             std::stoi(f[4], nullptr, 16), f[5]});
        }
    }
    return lines;
}

// Splitting at white space makes the comparison independent of where the generated text was
// wrapped.
std::vector<std::string> wordsOf(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Our appearances, stored because each free text was changed, saved and read back through PyMuPDF: the contents'
// words in order, in lines inside the box less twice the border width, one /DA size apart from the top, in the
// /DA size and colour, aligned as /Q says.
TEST_F(FreeTextLineFixtures, GeneratedFreeTextsReadBackThroughPyMuPDF)
{
    // Checked before any work, as the reading back depends on the Python module.
    if (!testsupport::havePythonModules("fitz")) {
        GTEST_SKIP() << "PyMuPDF is not available to " << testsupport::systemPython();
    }
    const std::vector<FreeTextRow> rows = freeTextRows();
    std::unique_ptr<PDFDoc> doc = openFixture("fitz-freetext-noap.pdf");
    ASSERT_TRUE(doc->isOk());
    for (const FreeTextRow &e : rows) {
        auto *annot = dynamic_cast<AnnotFreeText *>(doc->getPage(e.common.page)->getAnnots()->getAnnot(e.common.index));
        ASSERT_NE(annot, nullptr);
        // Setting the quadding to the value it already has counts as a change to the annotation
        // while leaving /Q the same, so the expected alignment still holds.
        annot->setQuadding(annot->getQuadding());
    }
    // The order is change, draw, save: the file read back has to hold appearances made for the
    // changed annotations.
    generated::drawPage(doc.get());
    testsupport::TempDir dir;
    const std::string saved = dir.path() + "/freetext.pdf";
    ASSERT_EQ(doc->saveAs(saved), 0);
    // The structure check is an extra: without qpdf the test goes on to read the text.
    if (testsupport::haveTool("qpdf")) {
        int status = 0;
        const std::string check = testsupport::runCommand("qpdf --check '" + saved + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
    std::string failure;
    const std::vector<ReadLine> read = readLines(saved, &failure);
    ASSERT_FALSE(read.empty()) << failure;

    for (const FreeTextRow &e : rows) {
        SCOPED_TRACE(traceOf(e.common));
        const std::vector<double> &r = e.common.rect;
        // The text keeps two border widths away from each side, so a border of 1 narrows a box 100
        // wide to 98 - 2 = 96.
        const double inset = 2 * e.common.width;
        const double left = r[0] + inset, right = r[2] - inset;
        std::vector<ReadLine> lines;
        // The lines read carry no page or annotation number, so they are assigned by place: the
        // horizontal middle and the baseline must lie inside the rectangle. This needs free texts
        // that do not overlap.
        for (const ReadLine &l : read) {
            const double mid = (l.x0 + l.x1) / 2;
            if (mid > r[0] && mid < r[2] && l.baseline > r[1] && l.baseline < r[3]) {
                lines.push_back(l);
            }
        }
        // Sorts from the top down, so that the position in the list is the line number used for
        // the expected baseline.
        std::sort(lines.begin(), lines.end(),
                  [](const ReadLine &a, const ReadLine &b) { return a.baseline > b.baseline; });
        ASSERT_FALSE(lines.empty());
        std::string shown;
        for (size_t i = 0; i < lines.size(); ++i) {
            const ReadLine &l = lines[i];
            SCOPED_TRACE(l.text);
            shown += l.text + " ";
            EXPECT_NEAR(l.size, e.fontSize, 1e-3);
            // With a top edge at 200, a border of 1 and size 12, the first baseline is expected at
            // 200 - 2 - 12 = 186 and the second at 174.
            EXPECT_NEAR(l.baseline, r[3] - inset - e.fontSize * static_cast<double>(i + 1), 0.01);
            EXPECT_GE(l.x0, left - 0.05);
            EXPECT_LE(l.x1, right + 0.05);
            // Only the edge fixed by the alignment is checked closely: left, middle, or right for
            // the remaining value. The bounds above already hold both edges inside the box.
            switch (e.quadding) {
            case 0:
                EXPECT_NEAR(l.x0, left, 0.05);
                break;
            case 1:
                EXPECT_NEAR((l.x0 + l.x1) / 2, (left + right) / 2, 0.05);
                break;
            default:
                EXPECT_NEAR(l.x1, right, 0.05);
            }
            // PyMuPDF gives the colour in sRGB; its CMYK conversion is its own.
            if (e.fontColor.size() != 4) {
                for (int c = 0; c < 3; ++c) {
                    // A single grey component stands for all three channels. A value of 0.5
                    // becomes 127.5, so 127 and 128 both pass with the tolerance of 1.
                    const double comp = e.fontColor[e.fontColor.size() == 1 ? 0 : c];
                    EXPECT_NEAR((l.color >> (16 - 8 * c)) & 0xff, comp * 255, 1.0) << "channel " << c;
                }
            }
        }
        // Compared after all lines are joined, which catches words lost, repeated or put out of
        // order at a line break.
        EXPECT_EQ(wordsOf(shown), wordsOf(e.common.contents));
    }
}

// What our free texts paint: nothing outside /Rect; the border in the /DA colour; the band between the border
// and the text clip in the /C colour, or left alone without one.
TEST_F(FreeTextLineFixtures, FreeTextBordersInTheTextColourAroundTheirFill)
{
    std::unique_ptr<PDFDoc> doc = openFixture("fitz-freetext-noap.pdf");
    ASSERT_TRUE(doc->isOk());
    for (const FreeTextRow &e : freeTextRows()) {
        SCOPED_TRACE(traceOf(e.common));
        const std::vector<double> &r = e.common.rect;
        const double bw = e.common.width;
        const std::vector<Painted> painted =
            paintedBy(doc.get(), e.common.page, doc->getPage(e.common.page)->getAnnots()->getAnnot(e.common.index), r);
        // Makes sure something was drawn, as an empty picture would satisfy the count of pixels
        // outside.
        ASSERT_GT(painted.size(), 100u);
        std::vector<Painted> border;
        int outside = 0, band = 0;
        for (const Painted &p : painted) {
            // The signed distance to the nearest side, negative outside the rectangle. In a box
            // 100 by 50 at the origin, the point (3, 20) gives min(3, 97, 20, 30) = 3.
            const double edge = std::min({p.at.x - r[0], r[2] - p.at.x, p.at.y - r[1], r[3] - p.at.y});
            if (edge < -pixel) {
                // Pixels up to one pixel beyond the rectangle are tolerated, since smoothing may
                // touch them; they are grouped with the border below.
                ++outside;
            } else if (edge < bw) {
                border.push_back(p);
            } else if (edge > bw + pixel && edge < 2 * bw - pixel) {
                // The band lies between one and two border widths from the edge, less a pixel on
                // each side so that blended pixels of the border or the text are left out.
                ++band;
                if (!e.common.color.empty()) {
                    expectColor(p.after, expectedColor(e.common.color, e.common.opacity));
                }
            }
        }
        EXPECT_EQ(outside, 0);
        if (bw > 0) {
            ASSERT_FALSE(border.empty());
            // The border is judged by its strongest colour, as the group also includes edge pixels
            // that are only partly covered.
            expectColor(strongestColor(border), expectedColor(e.fontColor, e.common.opacity));
        }
        if (e.common.color.empty()) {
            // Without a /C colour the band must stay untouched. With one it must be painted, but
            // this is asked only from a width of 2 on, as a thinner band may contain no pixel
            // centre after the margins are taken off.
            EXPECT_EQ(band, 0) << "painted between the border and the text";
        } else if (bw >= 2) {
            EXPECT_GT(band, 0);
        }
    }
}

// Each page of the file holds one line without endings, leader lines or caption and is the size of its
// rectangle: our generated appearances against mutool draw of the ones PyMuPDF stored.
TEST_F(FreeTextLineFixtures, PlainLinesMatchMutoolOfTheStoredOnes)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    const std::string ours = testsupport::dataPath("annotations/fitz-plain-lines-noap.pdf");
    testsupport::MutoolComparisonOptions options;
    // The reference is the file with its stored appearances, while ours has none, so the
    // comparison sets generated lines against stored ones.
    options.referencePdf = testsupport::dataPath("annotations/fitz-plain-lines.pdf");
    std::unique_ptr<PDFDoc> doc = openFixture("fitz-plain-lines-noap.pdf");
    ASSERT_TRUE(doc->isOk());
    std::vector<int> pages;
    for (int i = 1; i <= doc->getNumPages(); ++i) {
        pages.push_back(i);
    }
    // Keeps the comparison from passing on a file that lost its pages.
    ASSERT_GE(pages.size(), 6u);
    // Not 72 dpi: there the hairline of the first page lies exactly between two pixel rows, where the rasteriser
    // puts a third of its ink above the boundary and mutool half.
    for (int dpi : {96, 150}) {
        std::string failure;
        const std::vector<testsupport::PageComparison> figures =
            testsupport::compareWithMutool(CORVANE_RENDER_TOOL, ours, dpi, pages, &failure, options);
        // A failed run of either tool shows up as missing figures, so its message is printed here
        // before the limits are tested.
        ASSERT_EQ(figures.size(), pages.size()) << failure;
        for (const testsupport::PageComparison &f : figures) {
            std::cout << "line " << f.page << " at " << dpi << " dpi: " << f.outlierPercent << " % outliers, PSNR "
                      << f.psnr << " dB\n";
            EXPECT_LE(f.outlierPercent, 1.0) << "line " << f.page << " at " << dpi << " dpi";
        }
    }
}

// These are the styles for which the geometry test looks for the /IC fill; the others are tested
// only for being drawn.
bool isClosedEnding(const std::string &style)
{
    return style == "Square" || style == "Circle" || style == "Diamond" || style == "ClosedArrow" ||
           style == "RClosedArrow";
}

// Where our lines paint, in the frame of each line (along it from the start point, and across it to the left):
// the line moved across by /LL, the endings at its ends (none where the style is None), the leader lines from
// the points to |LL| + LLE on the side of LL, and the caption, on the line or above it, around the middle moved
// by /CO; in /C, and closed endings filled with /IC.
TEST_F(FreeTextLineFixtures, LineEndingsLeaderLinesAndCaptionsByTheirGeometry)
{
    std::unique_ptr<PDFDoc> doc = openFixture("fitz-lines-noap.pdf");
    ASSERT_TRUE(doc->isOk());
    // Count the cases met in the table and are checked after the loop, so that branches which
    // depend on a row's values are known to have run.
    int captions = 0, leaders = 0, endings = 0;
    for (const LineRow &e : lineRows()) {
        SCOPED_TRACE(traceOf(e.common));
        const double sx = e.points[0], sy = e.points[1];
        // The points must differ, as the direction below divides by this length.
        const double len = std::hypot(e.points[2] - sx, e.points[3] - sy);
        // The unit vector u runs along the line and n is u turned a quarter counterclockwise, to
        // the left. For a line from (0, 0) to (10, 0), u is (1, 0) and n is (0, 1).
        const Point u{(e.points[2] - sx) / len, (e.points[3] - sy) / len}, n{-u.y, u.x};
        const double bw = e.common.width, ll = e.ll;
        // The signed distance the leader lines reach: ll of -10 with lle of 5 gives -15. For ll of
        // 0 the positive side is taken, and with both 0 the result is 0, which means no leaders.
        const double q = std::copysign(std::fabs(ll) + e.lle, ll == 0 ? 1.0 : ll);
        const double endingSize = std::min(len / 2, 6 * bw);
        const std::vector<std::string> styles = split(e.ends, ',');
        // Converts a distance along the line and one across it to page coordinates; the pixel loop
        // below does the reverse with dot products.
        auto at = [&](double a, double t) { return Point{sx + a * u.x + t * n.x, sy + a * u.y + t * n.y}; };

        // Starts inside out so that the first corner sets all four sides. The box takes in the
        // original points, the moved line and the leader ends, plus 30 on each side for endings
        // and captions, and so that paint in wrong places is seen.
        std::vector<double> region = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Point &corner : {at(0, 0), at(len, 0), at(0, q), at(len, q), at(0, ll), at(len, ll)}) {
            region = {std::min(region[0], corner.x - 30), std::min(region[1], corner.y - 30),
                      std::max(region[2], corner.x + 30), std::max(region[3], corner.y + 30)};
        }
        Annot *annot = doc->getPage(e.common.page)->getAnnots()->getAnnot(e.common.index);
        const std::vector<Painted> painted = paintedBy(doc.get(), e.common.page, annot, region);
        ASSERT_GT(painted.size(), 50u);

        std::vector<Painted> onLine, caption, ends[2];
        int stray = 0;
        // The order of the tests matters, as the areas overlap: the surroundings of the endings
        // come first, then the line, then the leaders. What is left is caption if the row has one
        // and stray otherwise.
        for (const Painted &p : painted) {
            const double a = (p.at.x - sx) * u.x + (p.at.y - sy) * u.y;
            const double t = (p.at.x - sx) * n.x + (p.at.y - sy) * n.y;
            const double near = bw / 2 + pixel;
            bool ending = false;
            for (int i = 0; i < 2; ++i) {
                // The ending is looked for around the end of the moved line, at ll across, in a
                // circle somewhat larger than the ending to allow for its stroke. There is no
                // early exit, so on a short line one pixel can count for both ends.
                if (styles[i] != "None" && std::hypot(a - (i == 0 ? 0 : len), t - ll) <= endingSize + 2 * bw + pixel) {
                    ends[i].push_back(p);
                    ending = true;
                }
            }
            if (ending) {
                continue;
            }
            if (std::fabs(t - ll) <= near && a >= -near && a <= len + near) {
                onLine.push_back(p);
            } else if (q != 0 && (std::fabs(a) <= near || std::fabs(a - len) <= near) && t >= std::min(0.0, q) - near &&
                       t <= std::max(0.0, q) + near) {
                // A leader line.
            } else if (e.cap) {
                // The position is stored in the frame of the line, so in this list x is the
                // distance along the line and y the distance across it, unlike in the other lists.
                caption.push_back({{a, t}, p.before, p.after});
            } else {
                ++stray;
            }
        }
        EXPECT_EQ(stray, 0) << "of " << painted.size() << " painted pixels";
        ASSERT_FALSE(onLine.empty());
        // Pixels near an ending were sorted out before, so an /IC fill does not affect the colour
        // found for the line.
        expectColor(strongestColor(onLine), expectedColor(e.common.color, e.common.opacity));

        for (int i = 0; i < 2; ++i) {
            if (styles[i] == "None") {
                continue;
            }
            ++endings;
            // Every ending reaches beyond the width of the line.
            const Point v = at(i == 0 ? 0 : len, ll);
            // Paint near the end is not enough, since the line itself ends there. Some of it must
            // lie farther across than half the width plus two pixels, where a bare line does not
            // reach.
            EXPECT_TRUE(std::any_of(ends[i].begin(), ends[i].end(), [&](const Painted &p) {
                return std::fabs((p.at.x - v.x) * n.x + (p.at.y - v.y) * n.y) > bw / 2 + 2 * pixel;
            })) << styles[i];
            if (isClosedEnding(styles[i]) && !e.interiorColor.empty()) {
                const Rgb fill = expectedColor(e.interiorColor, e.common.opacity);
                // One pixel close to the fill is enough, because the outline and smoothed edges in
                // the same group have other colours. Each channel may be off by 24 of 255.
                EXPECT_TRUE(std::any_of(ends[i].begin(), ends[i].end(),
                                        [&](const Painted &p) {
                                            return std::abs(p.after[0] - fill[0]) <= 24 &&
                                                   std::abs(p.after[1] - fill[1]) <= 24 &&
                                                   std::abs(p.after[2] - fill[2]) <= 24;
                                        }))
                    << styles[i] << " filled with /IC";
            }
        }

        // Looks through all painted pixels, whatever group they were sorted into, for one within
        // half a line width and a pixel of the target.
        auto painter = [&](const Point &target) {
            return std::any_of(painted.begin(), painted.end(), [&](const Painted &p) {
                return std::hypot(p.at.x - target.x, p.at.y - target.y) <= bw / 2 + pixel;
            });
        };
        if (q != 0) {
            ++leaders;
            // The three places lie between the ends of each leader, so a leader that is only
            // partly drawn is noticed. For q of -15 they are -3.75, -7.5 and -11.25.
            for (double k : {0.25, 0.5, 0.75}) {
                EXPECT_TRUE(painter(at(0, k * q))) << "start leader at " << k * q;
                EXPECT_TRUE(painter(at(len, k * q))) << "end leader at " << k * q;
            }
        }
        if (ll != 0) {
            // The original position must be bare. A quarter of the length is used to stay away
            // from the leaders at the ends and from a caption around the middle.
            EXPECT_FALSE(painter(at(len / 4, 0))) << "the line is moved by /LL";
        }

        if (e.cap) {
            ++captions;
            ASSERT_GT(caption.size(), 20u);
            double meanA = 0, minT = HUGE_VAL, maxT = -HUGE_VAL;
            for (const Painted &p : caption) {
                // Each pixel adds its share of the average position along the line, which stands
                // for the middle of the caption; the tolerance of 3 allows for uneven letter
                // shapes.
                meanA += p.at.x / static_cast<double>(caption.size());
                minT = std::min(minT, p.at.y);
                maxT = std::max(maxT, p.at.y);
            }
            EXPECT_NEAR(meanA, len / 2 + e.captionOffset[0], 3);
            // Text of size 9: inline it straddles the line, on top (asked for, or too wide for the line) it stays
            // above it.
            const bool top = e.placement == "Top" || e.common.contents.size() * 4 > len;
            if (top) {
                EXPECT_GT(minT, ll + bw / 2 + e.captionOffset[1]);
            } else {
                // Inline text must have paint on both sides of the moved line, measured from ll
                // and not from the original points.
                EXPECT_LT(minT, ll);
                EXPECT_GT(maxT, ll);
            }
            // The limit of 10.8 is about the height of one line of text. It also reveals misplaced
            // paint, since on a line with a caption all leftover pixels land in this group.
            EXPECT_LT(maxT - minT, 9 * 1.2);
        }
    }
    // These numbers depend on lines.tsv: captions must match exactly, leaders and endings are
    // lower bounds. Endings are counted one by one, so a line with two adds two.
    EXPECT_EQ(captions, 3);
    EXPECT_GE(leaders, 2);
    EXPECT_GE(endings, 10);
}

} // namespace
