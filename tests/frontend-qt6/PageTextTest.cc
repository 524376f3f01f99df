/*
 * Checks text extraction, searching and word boxes of a page against a small PDF built in memory
 * whose text positions are known. Where a result depends on layout analysis, the same page is also
 * run through the core's text device, and the frontend has to agree with it exactly; other
 * expectations are worked out from the coordinates in the content stream. Positions in results are
 * measured from the top of the page, those in the content stream from the bottom. The frontend
 * counts pages from 0 and the core from 1.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

#include "document/PDFDoc.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"
#include "text/TextWord.h"
#include "text/TextWordList.h"

namespace {

using Corvane::Document;
using Corvane::Page;
using Corvane::TextBox;

// Three lines of Helvetica 12 on a 300 × 200 page: "Hello world hello" at y = 150, "quick brown" at 130 and
// "fox jumps" at 110, so "brown fox" runs over a line end. The second page lies on its side.
std::unique_ptr<Document> threeLines()
{
    // Td moves relative to the start of the current line, so the two steps of -20 lead from 150 to
    // 130 and 110.
    const std::string content = "BT /F1 12 Tf 20 150 Td (Hello world hello) Tj 0 -20 Td (quick brown) Tj 0 -20 Td "
                                "(fox jumps) Tj ET";
    // Two pages take objects 3 and 4, which makes the font object 5 and the content object 6. Both
    // pages share them and differ in /Rotate alone.
    const std::string resources = "/Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R";
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] " + resources + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 " + resources + " >>"},
        "", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", testsupport::PdfBuilder::stream("", content)})));
}

std::string toStd(const QString &s)
{
    return s.toStdString();
}

// Produces the expected text by driving the core directly. The page number starts at 1, and an
// area without a value asks for the text of the whole page.
QString coreText(PDFDoc *doc, int pageNum, bool physLayout, bool rawOrder, const std::optional<PDFRectangle> &area)
{
    // No output file is named; the text stays in the device until getText() fetches it.
    TextOutputDev dev(nullptr, physLayout, 0, rawOrder, false, false);
    doc->displayPageSlice(&dev, pageNum, 72, 72, 0, false, true, false, -1, -1, -1, -1);
    return QString::fromStdString(dev.getText(area).toStr());
}

TEST(PageText, TextOfThePageAndOfAnAreaInEachLayout)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    // A null rectangle stands for the whole page.
    const QString whole = page->text(QRectF());
    EXPECT_TRUE(whole.contains(QStringLiteral("Hello world hello"))) << toStd(whole);
    EXPECT_TRUE(whole.contains(QStringLiteral("fox jumps"))) << toStd(whole);

    // "world" spans about x 51 to 80 on the first line, whose glyphs lie between y 38 and 50 from the top.
    const QString word = page->text(QRectF(48, 38, 34, 14)).trimmed();
    // The area ends at y = 52, while the second line has its baseline at 200 - 130 = 70, so
    // nothing of that line comes along.
    EXPECT_EQ(toStd(word), "world");

    PDFDoc *core = frontendtest::coreDoc(*doc);
    // Pairs each layout with the physical-layout and raw-order flags that make the core's device
    // produce it; reading order is what comes out when neither is set.
    for (const auto &[layout, physical, raw] :
         {std::tuple{Page::PhysicalLayout, true, false}, std::tuple{Page::RawOrderLayout, false, true},
          std::tuple{Page::ReadingOrder, false, false}}) {
        SCOPED_TRACE(static_cast<int>(layout));
        EXPECT_EQ(toStd(page->text(QRectF(), layout)), toStd(coreText(core, 1, physical, raw, std::nullopt)));
    }
    // QRectF takes a width and height but PDFRectangle two corners: 10 + 200 = 210 and 40 + 40 =
    // 80.
    EXPECT_EQ(toStd(page->text(QRectF(10, 40, 200, 40), Page::RawOrderLayout)),
              toStd(coreText(core, 1, false, true, PDFRectangle(10, 40, 210, 80))));
}

TEST(PageText, ReadingOrderOfAnAreaWarnsAndGivesNothing)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    // The capture has to exist before the call, or the warning would be missed.
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    EXPECT_TRUE(doc->page(0)->text(QRectF(0, 0, 300, 200), Page::ReadingOrder).isEmpty());
    ASSERT_EQ(warnings.texts().size(), 1);
    EXPECT_EQ(toStd(warnings.texts().front()), "ReadingOrder is not supported with non null rect");
}

// The four numbers are both input and output of a search: NextResult and PreviousResult start from
// the match they hold, and a hit overwrites them.
struct Match
{
    double left, top, right, bottom;
};

TEST(PageText, SearchWalksForwardAndBackThroughTheMatches)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);

    // Case-sensitive: only the last "hello" of the first line.
    Match m{};
    ASSERT_TRUE(page->search(QStringLiteral("hello"), m.left, m.top, m.right, m.bottom, Page::FromTop));
    // The line reads "Hello world hello" and "world" ends at about x = 80, so a match beyond that
    // is the last word and not the capitalised first one.
    EXPECT_GT(m.left, 80);
    // The failed search must leave m as it was, because m.left serves below as the position of the
    // second match.
    EXPECT_FALSE(page->search(QStringLiteral("hello"), m.left, m.top, m.right, m.bottom, Page::NextResult));

    // Ignoring case there are two, found from the top, then walked back.
    Match first{}, second{};
    ASSERT_TRUE(page->search(QStringLiteral("HELLO"), first.left, first.top, first.right, first.bottom, Page::FromTop,
                             Page::IgnoreCase));
    // The line starts at x = 20, so this is its first word.
    EXPECT_LT(first.left, 25);
    // The search goes on from the rectangle it is given and then replaces it, so a copy is passed
    // to keep the first match for later comparisons.
    second = first;
    ASSERT_TRUE(page->search(QStringLiteral("HELLO"), second.left, second.top, second.right, second.bottom,
                             Page::NextResult, Page::IgnoreCase));
    EXPECT_DOUBLE_EQ(second.left, m.left);
    Match back = second;
    ASSERT_TRUE(page->search(QStringLiteral("HELLO"), back.left, back.top, back.right, back.bottom,
                             Page::PreviousResult, Page::IgnoreCase));
    EXPECT_DOUBLE_EQ(back.left, first.left);
    EXPECT_DOUBLE_EQ(back.top, first.top);

    // This overload collects the matches in one call, in the order the stepwise search found them.
    const QList<QRectF> all = page->search(QStringLiteral("hello"), Page::IgnoreCase);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], QRectF(first.left, first.top, first.right - first.left, first.bottom - first.top));
    EXPECT_EQ(all[1], QRectF(second.left, second.top, second.right - second.left, second.bottom - second.top));

    // A direction outside the three leaves the numbers alone.
    Match untouched{1, 2, 3, 4};
    EXPECT_FALSE(page->search(QStringLiteral("hello"), untouched.left, untouched.top, untouched.right, untouched.bottom,
                              static_cast<Page::SearchDirection>(3)));
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.bottom, 4);
}

TEST(PageText, APhraseOverALineEndGivesTwoRectanglesOnlyAcrossLines)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    // There is one rectangle for the part on each line, in reading order.
    const QList<QRectF> across = page->search(QStringLiteral("brown fox"), Page::AcrossLines);
    ASSERT_EQ(across.size(), 2);
    // "brown" ends the second line, "fox" starts the third, 20 points lower.
    EXPECT_GT(across[0].left(), across[1].left());
    EXPECT_NEAR(across[1].top() - across[0].top(), 20, 0.5);
    EXPECT_GT(across[0].height(), 0);
    EXPECT_GT(across[1].height(), 0);
    // Without the flag a line end is not taken for the space in the phrase.
    EXPECT_TRUE(page->search(QStringLiteral("brown fox")).isEmpty());

    // Nothing to look for finds nothing at once, whatever the flags.
    EXPECT_TRUE(page->search(QString(), Page::AcrossLines | Page::IgnoreCase).isEmpty());
    Match m{};
    EXPECT_FALSE(page->search(QString(), m.left, m.top, m.right, m.bottom, Page::FromTop));
}

TEST(PageText, SearchOnATurnedPageGivesBoxesInItsCoordinates)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    const QList<QRectF> upright = doc->page(0)->search(QStringLiteral("jumps"));
    // The rotation comes from the call, as the first page has none of its own. "jumps" has its
    // baseline 200 - 110 = 90 points from the top, so the left edge of its turned box lies near x
    // = 110.
    const QList<QRectF> turned = doc->page(0)->search(QStringLiteral("jumps"), Page::NoSearchFlags, Page::Rotate90);
    ASSERT_EQ(upright.size(), 1);
    ASSERT_EQ(turned.size(), 1);
    // Turned a quarter clockwise, the 200-point height becomes the width: x = 200 - y.
    EXPECT_NEAR(turned[0].left(), 200 - upright[0].bottom(), 0.5);
    EXPECT_NEAR(turned[0].width(), upright[0].height(), 0.5);
}

TEST(PageText, TextListEqualsTheCoreWordsWithLinksAndCharacterBoxes)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    PDFDoc *core = frontendtest::coreDoc(*doc);
    for (const Page::Rotation rotate : {Page::Rotate0, Page::Rotate90, Page::Rotate270}) {
        // The second page has a quarter turn of its own, so it also covers the requested rotation
        // being added to the page's.
        for (int index : {0, 1}) {
            SCOPED_TRACE("page " + std::to_string(index) + ", rotation " + std::to_string(rotate));
            const std::vector<std::unique_ptr<TextBox>> boxes = doc->page(index)->textList(rotate);

            TextOutputDev dev(nullptr, false, 0, false, false, false);
            // The enum counts quarter turns, hence the factor of 90. Resolution and rotation have
            // to match those of textList(), since the boxes are compared without a tolerance.
            core->displayPageSlice(&dev, index + 1, 72, 72, rotate * 90, false, false, false, -1, -1, -1, -1);
            const std::unique_ptr<TextWordList> words = dev.makeWordList();
            ASSERT_EQ(static_cast<int>(boxes.size()), words->getLength());
            // The lines hold 3 + 2 + 2 words. The fixed count also keeps two empty lists from
            // passing as equal.
            ASSERT_EQ(boxes.size(), 7u);
            for (int i = 0; i < words->getLength(); ++i) {
                const TextWord *word = words->get(i);
                const TextBox &box = *boxes[static_cast<size_t>(i)];
                double xMin, yMin, xMax, yMax;
                // The core gives two corners, and QRectF wants a width and height, so each box is
                // converted by subtraction.
                word->getBBox(&xMin, &yMin, &xMax, &yMax);
                EXPECT_EQ(box.text().toStdString(), word->getText());
                EXPECT_EQ(box.boundingBox(), QRectF(xMin, yMin, xMax - xMin, yMax - yMin));
                EXPECT_EQ(box.hasSpaceAfter(), word->getSpaceAfter());
                EXPECT_EQ(box.rotation(), word->getRotation());
                for (int c = 0; c < word->getLength(); ++c) {
                    word->getCharBBox(c, &xMin, &yMin, &xMax, &yMax);
                    EXPECT_EQ(box.charBoundingBox(c), QRectF(xMin, yMin, xMax - xMin, yMax - yMin));
                }
                // One past the last character, a negative index and the largest int all have to
                // give a null rectangle.
                for (int past : {word->getLength(), -1, INT_MAX}) {
                    EXPECT_TRUE(box.charBoundingBox(past).isNull());
                }
                // The next-word link points into the same list, at the box of the core's next word.
                const TextWord *next = word->getNext();
                // Stays null when the core has no next word or that word is not in the list; the
                // box must then have no next word either.
                TextBox *expected = nullptr;
                for (int j = 0; next && j < words->getLength(); ++j) {
                    // Words are matched by address and not by text, as the same text may occur
                    // twice. The index carries over because both lists have the same order.
                    if (words->get(j) == next) {
                        expected = boxes[static_cast<size_t>(j)].get();
                    }
                }
                EXPECT_EQ(box.nextWord(), expected);
            }
            // On the upright page the order is known from the content stream, so the first link is
            // also checked without relying on the core.
            if (index == 0 && rotate == Page::Rotate0) {
                EXPECT_EQ(boxes.front()->text().toStdString(), "Hello");
                EXPECT_EQ(boxes.front()->nextWord(), boxes[1].get());
            }
        }
    }
}

TEST(PageText, AnAbortedWordListIsEmpty)
{
    std::unique_ptr<Document> doc = threeLines();
    ASSERT_TRUE(doc);
    int calls = 0;
    // The lambda captures nothing and reaches the counter through the closure, a pointer wrapped
    // in a QVariant. The counter must therefore outlive the textList() call. Returning true asks
    // for the abort.
    const auto always = [](const QVariant &closure) {
        ++*static_cast<int *>(closure.value<void *>());
        return true;
    };
    EXPECT_TRUE(doc->page(0)->textList(Page::Rotate0, always, QVariant::fromValue<void *>(&calls)).empty());
    // How often the callback is asked is left open; it has to be asked at least once.
    EXPECT_GE(calls, 1);
    // A callback that always declines must leave the list whole, which shows that the empty result
    // above comes from the abort and not from merely passing a callback.
    const auto never = [](const QVariant &) { return false; };
    EXPECT_EQ(doc->page(0)->textList(Page::Rotate0, never, QVariant()).size(), 7u);
}

TEST(PageText, ABoxMadeByTheCallerHasNoCharactersOrNextWord)
{
    // The constructor takes just a text and a box, so even index 0 has no character box, although
    // the text has four characters.
    const TextBox box(QStringLiteral("word"), QRectF(1, 2, 3, 4));
    EXPECT_EQ(box.text(), QStringLiteral("word"));
    EXPECT_EQ(box.boundingBox(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(box.nextWord(), nullptr);
    EXPECT_FALSE(box.hasSpaceAfter());
    EXPECT_EQ(box.rotation(), 0);
    EXPECT_TRUE(box.charBoundingBox(0).isNull());
}

} // namespace
