/*
 * Checks what the frontend reports about a page's geometry, thumbnail and fonts, going through a
 * Document loaded from a fixture file or from a small PDF built in memory. Expected values sit in
 * tables next to the calls that are compared with them. The tests share no state, since those that
 * need a document load their own. Page indexes passed to the Document start at 0, while the page
 * numbers in the failure traces start at 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/FontInfoData.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Document;
using Corvane::FontInfo;
using Corvane::Page;

std::unique_ptr<Document> loadFixture(const char *name)
{
    return Document::loadFromData(frontendtest::fixture(name));
}

TEST(Page, OrientationSizeAndDurationFollowTheRotation)
{
    std::unique_ptr<Document> doc = loadFixture("geometry.pdf");
    ASSERT_TRUE(doc);
    // The table below is indexed by page, so a fixture with another page count has to stop the
    // test here.
    ASSERT_EQ(doc->numPages(), 5);
    // The sizes are those of the page as turned: a quarter turn makes 300 x 500 into 500 x 300,
    // and a half turn leaves it alone.
    const struct
    {
        Page::Orientation orientation;
        double width, height;
        double duration;
    } expected[] = {
        {Page::Portrait, 300, 500, -1}, {Page::Landscape, 500, 300, -1},     {Page::UpsideDown, 300, 500, -1},
        {Page::Seascape, 500, 300, -1}, {Page::Portrait, 612.4, 791.6, 2.5},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        std::unique_ptr<Page> page = doc->page(i);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->index(), i);
        EXPECT_EQ(page->orientation(), expected[i].orientation);
        EXPECT_NEAR(page->pageSizeF().width(), expected[i].width, 1e-9);
        EXPECT_NEAR(page->pageSizeF().height(), expected[i].height, 1e-9);
        EXPECT_DOUBLE_EQ(page->duration(), expected[i].duration);
    }
    // The integer size rounds each side on its own: 612.4 goes down to 612 and 791.6 goes up to
    // 792.
    EXPECT_EQ(doc->page(4)->pageSize(), QSize(612, 792));
    // Valid indexes are 0 to 4. The values -1 and 5 lie just outside, and the two extremes would
    // overflow in a range check that first added to or subtracted from the index.
    for (int index : {-1, 5, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(doc->page(index)) << index;
    }
}

TEST(Page, PageSizeRoundsHalvesAwayFromZero)
{
    // Rounding halves to the even neighbour would give 100 for 100.5 and 0 for 0.5, so these two
    // tell the rules apart; 1.5 becomes 2 either way.
    const struct
    {
        const char *cropBox;
        QSize size;
    } cases[] = {
        {"[0 0 100.5 200.49]", QSize(101, 200)},
        {"[0 0 0.5 1.5]", QSize(1, 2)},
        // A box given with its corners exchanged is normalised before it is measured.
        {"[612.4 791.6 0 0]", QSize(612, 792)},
    };
    std::vector<std::string> pages;
    for (const auto &c : cases) {
        // The box is written as the MediaBox. With no CropBox on the page, PDF takes the crop box
        // from it, so the value still decides the page size.
        pages.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + c.cropBox + " >>");
    }
    std::unique_ptr<Document> doc =
        Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(pages)));
    ASSERT_TRUE(doc);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].cropBox);
        EXPECT_EQ(doc->page(i)->pageSize(), cases[i].size);
    }
}

// Default user space to device space over the crop box [10 20 622.4 811.6] at 72 dpi with y down: the matrices
// of the graphics state for each rotation, the extra rotation adding to the page's own.
TEST(Page, DefaultCTMMapsTheCropBox)
{
    std::unique_ptr<Document> doc = loadFixture("geometry.pdf");
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(4);
    const double x1 = 10, y1 = 20, x2 = 622.4, y2 = 811.6;
    // A matrix {a, b, c, d, e, f} sends (x, y) to (a*x + c*y + e, b*x + d*y + f). Unrotated, the
    // top left corner (10, 811.6) lands on (10 - 10, -811.6 + 811.6) = (0, 0). At 90 degrees the
    // result is (y - 20, x - 10), so the bottom left corner (10, 20) becomes the origin. A
    // rotation of -90 has to give the same matrix as 270.
    const struct
    {
        int rotate;
        std::array<double, 6> m;
    } cases[] = {
        {0, {1, 0, 0, -1, -x1, y2}},   {90, {0, 1, 1, 0, -y1, -x1}},  {180, {-1, 0, 0, 1, x2, -y1}},
        {270, {0, -1, -1, 0, y2, x2}}, {-90, {0, -1, -1, 0, y2, x2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rotate);
        double m[6];
        page->defaultCTM(m, 72, 72, c.rotate, true);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(m[i], c.m[i], 1e-9) << i;
        }
    }
    // At 144 dpi every length doubles.
    double m[6];
    // The offsets scale along with the factors: the last entry becomes 2 * 811.6 = 1623.2.
    page->defaultCTM(m, 144, 144, 0, true);
    EXPECT_NEAR(m[0], 2, 1e-9);
    EXPECT_NEAR(m[5], 2 * y2, 1e-9);
    // The page's own 90 degrees add to a requested 90.
    std::unique_ptr<Page> turned = doc->page(1);
    // The sum is 180 degrees, whose first entry is -1. Either 90 alone would give 0 there.
    turned->defaultCTM(m, 72, 72, 90, true);
    EXPECT_NEAR(m[0], -1, 1e-9);
}

// make_property_fixtures.py saved pikepdf's decoding of each /Thumb beside the file.
TEST(Page, ThumbnailsAreThoseOfPikepdf)
{
    std::unique_ptr<Document> doc = loadFixture("thumbs.pdf");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 6);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const QImage expected(
            QString::fromStdString(frontendtest::fixturePath("thumb-" + std::to_string(i + 1) + ".ppm")));
        // An unreadable reference gives a null image, which must fail here and not be compared.
        ASSERT_FALSE(expected.isNull());
        const QImage thumb = doc->page(i)->thumbnail();
        // Format and size are checked ahead of the pixels, so that a mismatch is reported as such.
        // The reference is converted to the same format because image equality also depends on the
        // format.
        ASSERT_EQ(thumb.format(), QImage::Format_RGB888);
        ASSERT_EQ(thumb.size(), expected.size());
        EXPECT_EQ(thumb, expected.convertToFormat(QImage::Format_RGB888));
    }
    // No Width, and no /Thumb at all.
    EXPECT_TRUE(doc->page(4)->thumbnail().isNull());
    EXPECT_TRUE(doc->page(5)->thumbnail().isNull());
}

TEST(FontInfo, TypeNames)
{
    const struct
    {
        int type;
        const char *name;
    } cases[] = {
        {0, "unknown"},
        {1, "Type 1"},
        {2, "Type 1C"},
        {3, "Type 1C (OpenType)"},
        {4, "Type 3"},
        {5, "TrueType"},
        {6, "TrueType (OpenType)"},
        {7, "CID Type 0"},
        {8, "CID Type 0C"},
        {9, "CID Type 0C (OpenType)"},
        {10, "CID TrueType"},
        {11, "CID TrueType (OpenType)"},
        {12, "Bug: unexpected font type. Notify corvane mailing list!"},
        {-1, "Bug: unexpected font type. Notify corvane mailing list!"},
    };
    for (const auto &c : cases) {
        // The type goes in as a plain number, which lets the table reach 12 and -1, the neighbours
        // of the valid range 0 to 11.
        Corvane::FontInfoData data;
        data.type = c.type;
        EXPECT_EQ(FontInfo(data).typeName(), QString::fromLatin1(c.name)) << c.type;
    }
    // A default-made FontInfo gives null strings, which isNull() tells apart from strings that are
    // merely empty.
    const FontInfo none;
    EXPECT_TRUE(none.name().isNull());
    EXPECT_TRUE(none.substituteName().isNull());
    EXPECT_TRUE(none.file().isNull());
    EXPECT_FALSE(none.isEmbedded());
    EXPECT_EQ(none.type(), FontInfo::unknown);
}

// Three pages with fonts of their own (objects 6, 7 and 8): Helvetica; Courier and Helvetica; Times and Courier.
std::unique_ptr<Document> threeFontPages()
{
    // The pages take objects 3 to 5, so the extra objects begin at 6. Adding a page here would
    // shift the fonts, and the references would have to follow.
    const std::vector<std::string> pages = {
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R /F2 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 8 0 R /F2 7 0 R >> >> >>",
    };
    const std::vector<std::string> fonts = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    };
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(pages, "", fonts)));
}

// Keeps the order of the list, so the comparisons below also check the order in which fonts are
// reported.
QStringList namesOf(const QList<FontInfo> &fonts)
{
    QStringList names;
    for (const FontInfo &font : fonts) {
        names.append(font.name());
    }
    return names;
}

TEST(FontInfo, TheIteratorGivesEachFontOnItsFirstPage)
{
    std::unique_ptr<Document> doc = threeFontPages();
    ASSERT_TRUE(doc);
    std::unique_ptr<Corvane::FontIterator> it = doc->newFontIterator(0);
    // A new iterator stands before its first page; each next() moves it one page on.
    EXPECT_EQ(it->currentPage(), -1);
    // Helvetica is listed again on the second page and Courier on the third, but a font already
    // given is left out, so one name remains for each page.
    const QStringList expected[] = {{"Helvetica"}, {"Courier"}, {"Times-Roman"}};
    for (const QStringList &names : expected) {
        ASSERT_TRUE(it->hasNext());
        EXPECT_EQ(namesOf(it->next()), names);
    }
    EXPECT_FALSE(it->hasNext());
    EXPECT_EQ(it->currentPage(), 2);
    // Calling next() past the end is allowed and gives an empty list.
    EXPECT_TRUE(it->next().isEmpty());
    EXPECT_EQ(namesOf(doc->fonts()), QStringList({"Helvetica", "Courier", "Times-Roman"}));

    // A start past the first page reports the fonts of the pages before it again; a negative one starts at
    // the first page.
    const struct
    {
        // The current page is one less than the start: 1 gives 0 and INT_MAX gives INT_MAX - 1. A
        // start of -7 counts as 0 and so gives -1. Starting at 1 brings back Helvetica, as the
        // first page was not visited.
        int start;
        int current;
        bool hasNext;
        QStringList first;
    } starts[] = {
        {1, 0, true, {"Courier", "Helvetica"}},
        {-7, -1, true, {"Helvetica"}},
        {3, 2, false, {}},
        {INT_MAX, INT_MAX - 1, false, {}},
    };
    for (const auto &s : starts) {
        SCOPED_TRACE(s.start);
        std::unique_ptr<Corvane::FontIterator> from = doc->newFontIterator(s.start);
        EXPECT_EQ(from->currentPage(), s.current);
        EXPECT_EQ(from->hasNext(), s.hasNext);
        EXPECT_EQ(namesOf(from->next()), s.first);
    }
}

TEST(FontInfo, CopiesOutliveTheDocument)
{
    // Declared outside the inner block, so that the list is still there once the document has been
    // destroyed.
    QList<FontInfo> fonts;
    {
        std::unique_ptr<Document> doc = loadFixture("fonts.pdf");
        ASSERT_TRUE(doc);
        fonts = doc->fonts();
    }
    ASSERT_EQ(fonts.size(), 3);
    FontInfo copy;
    // Assignment and then copy construction, so both ways of copying run after the document is
    // gone.
    copy = fonts[1];
    const FontInfo second(copy);
    EXPECT_EQ(second.name(), fonts[1].name());
    EXPECT_EQ(second.type(), fonts[1].type());
    EXPECT_EQ(second.isEmbedded(), fonts[1].isEmbedded());
    EXPECT_EQ(second.isSubset(), fonts[1].isSubset());
    EXPECT_EQ(second.typeName(), fonts[1].typeName());
}

} // namespace
