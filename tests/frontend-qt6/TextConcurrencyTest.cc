#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QList>
#include <QRectF>
#include <QString>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"

namespace {

using Corvane::Document;
using Corvane::Page;

// What one page gives of its text: the whole text, the words with their boxes and the matches of a word.
struct PageText
{
    QString text;
    QStringList words;
    QList<QRectF> boxes;
    QList<QRectF> matches;

    bool operator==(const PageText &) const = default;
};

PageText readPage(const Page &page)
{
    PageText result;
    result.text = page.text(QRectF());
    for (const std::unique_ptr<Corvane::TextBox> &box : page.textList()) {
        result.words.append(box->text());
        result.boxes.append(box->boundingBox());
    }
    result.matches = page.search(QStringLiteral("e"), Page::IgnoreCase);
    return result;
}

// Six threads share one document and read the text of every page, each with pages of its own, starting at
// different pages so that some read the same page at once; each answer equals the one read alone.
TEST(TextConcurrency, SixThreadsReadEveryPageOfOneDocument)
{
    std::unique_ptr<Document> doc = Document::load(QString::fromStdString(frontendtest::fixturePath("fonts.pdf")));
    ASSERT_TRUE(doc);
    const int pages = doc->numPages();
    ASSERT_GT(pages, 1);
    std::vector<PageText> alone;
    for (int i = 0; i < pages; ++i) {
        alone.push_back(readPage(*doc->page(i)));
    }
    ASSERT_FALSE(alone.front().words.isEmpty());

    constexpr int threadCount = 6;
    std::vector<std::vector<PageText>> together(threadCount, std::vector<PageText>(static_cast<size_t>(pages)));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < pages; ++k) {
                const int i = (t + k) % pages;
                together[static_cast<size_t>(t)][static_cast<size_t>(i)] = readPage(*doc->page(i));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        for (int i = 0; i < pages; ++i) {
            EXPECT_TRUE(together[static_cast<size_t>(t)][static_cast<size_t>(i)] == alone[static_cast<size_t>(i)])
                << "thread " << t << ", page " << i + 1;
        }
    }
}

} // namespace
