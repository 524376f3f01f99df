// Words of a documentation PDF against PyMuPDF's page.get_text("words") on the same pages, committed by
// tools/text-sweep.py --sample (tests/data/text/R-intro-words.txt), and its reading-order plain text against
// PyMuPDF's page.get_text(), committed by tools/text-output-sweep.py --sample (tests/data/text/R-intro-plain.txt);
// the whole sweeps are those scripts'.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/TextTestSupport.h"

namespace {

// Two tests compare text extracted from an installed PDF manual with committed reference data, and
// both are skipped when the manual is absent. The word test loads a table of boxes and texts,
// displays each page up to the last one in the table, and counts the reference words that have a
// counterpart with the same text and an overlapping box. The plain text test cuts its reference
// into pages, pools the words of both sides over the pages, and checks a single F1 score.
struct OracleWord
{
    int page;
    double x0, y0, x1, y1;
    std::string text;
};

// A line holds a page number, four box coordinates and the word, so "3 72 90 101 102 Hello" gives
// page 3 and the text "Hello". A file that cannot be opened gives an empty list, which the caller
// has to check for.
std::vector<OracleWord> readOracle(const std::string &path)
{
    std::vector<OracleWord> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream f(line);
        OracleWord w;
        f >> w.page >> w.x0 >> w.y0 >> w.x1 >> w.y1;
        // Takes the rest of the line, so a text with spaces inside stays whole; the blank left
        // after the last number is stripped next.
        std::getline(f, w.text);
        w.text.erase(0, w.text.find_first_not_of(' '));
        words.push_back(w);
    }
    return words;
}

// Intersection over union of two boxes. Two 10 by 10 boxes shifted by 2 share 80 of 120 units,
// 0.67; shifted by 5 they share 50 of 150, 0.33.
double iou(double ax0, double ay0, double ax1, double ay1, const OracleWord &b)
{
    const double ix = std::min(ax1, b.x1) - std::max(ax0, b.x0);
    const double iy = std::min(ay1, b.y1) - std::max(ay0, b.y0);
    // Without this, two negative extents would multiply to a positive area. Past it both boxes
    // have a positive area, so the division below cannot be by zero.
    if (ix <= 0 || iy <= 0) {
        return 0;
    }
    const double inter = ix * iy;
    return inter / ((ax1 - ax0) * (ay1 - ay0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter);
}

TEST(TextDocument, WordsMatchPyMuPDFOnSamplePages)
{
    const char *path = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed";
    }
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    const std::vector<OracleWord> oracle = readOracle(CORVANE_TEST_DATA_DIR "/text/R-intro-words.txt");
    ASSERT_FALSE(oracle.empty());
    // Relies on the table being in ascending page order.
    const int lastPage = oracle.back().page;
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    for (int page = 1; page <= lastPage; ++page) {
        doc.displayPage(&dev, page, 72, 72, 0, false, true, false);
        const auto words = dev.makeWordList();
        int theirs = 0;
        int equal = 0;
        for (const OracleWord &w : oracle) {
            if (w.page != page) {
                continue;
            }
            ++theirs;
            for (int i = 0; i < words->getLength(); ++i) {
                double x0, y0, x1, y1;
                words->get(i)->getBBox(&x0, &y0, &x1, &y1);
                // One counterpart is enough, and the break keeps a reference word from counting
                // twice. Extra words on our side do not lower the result.
                if (iou(x0, y0, x1, y1, w) >= 0.5 && texttest::wordText(words->get(i)) == w.text) {
                    ++equal;
                    break;
                }
            }
        }
        // The integer division rounds the threshold down: of 30 reference words 28 must match. A
        // page without reference words passes with 0 of 0.
        EXPECT_GE(equal, theirs * 95 / 100) << "page " << page << ": " << equal << " of " << theirs;
    }
}

// Any run of white space separates words, so differences in spacing and line breaks do not show in
// the comparison.
std::vector<std::string> splitWords(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// The F1 of the two word multisets.
double wordF1(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    std::map<std::string, int> count;
    for (const std::string &w : a) {
        ++count[w];
    }
    int common = 0;
    for (const std::string &w : b) {
        // Each match uses up one copy, so "the the cat" against "the the the" has 2 in common. A
        // word missing from the first list starts at 0 and only goes lower, so it never matches.
        if (count[w]-- > 0) {
            ++common;
        }
    }
    // Keeps the divisions below from dividing by zero; two empty lists agree fully, one empty list
    // not at all.
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty() ? 1 : 0;
    }
    const double p = static_cast<double>(common) / static_cast<double>(a.size());
    const double r = static_cast<double>(common) / static_cast<double>(b.size());
    // With 4 common words in lists of 4 and 5, p is 1, r is 0.8 and the score is about 0.89.
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

TEST(TextDocument, PlainTextMatchesPyMuPDFOnSamplePages)
{
    const char *path = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << path << " is not installed";
    }
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    std::ifstream in(CORVANE_TEST_DATA_DIR "/text/R-intro-plain.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> pages;
    const std::string text = all.str();
    // A page counts only when its form feed and newline are found; text after the last such pair
    // is dropped. Entry 0 is page 1.
    for (size_t from = 0, end; (end = text.find("\f\n", from)) != std::string::npos; from = end + 2) {
        pages.push_back(text.substr(from, end - from));
    }
    ASSERT_FALSE(pages.empty());
    PDFDoc doc(std::make_unique<GooString>(path));
    ASSERT_TRUE(doc.isOk());
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    dev.setTextEOLHyphenMode(eolHyphenKeep);
    // Over the sample as over a document: a short page (the copyright page, whose enclosed "c" PyMuPDF keeps
    // with its combining circle) weighs by its words.
    std::vector<std::string> ours, theirs;
    for (size_t i = 0; i < pages.size(); ++i) {
        doc.displayPage(&dev, static_cast<int>(i) + 1, 72, 72, 0, false, true, false);
        const auto page = splitWords(dev.getText(std::nullopt));
        ours.insert(ours.end(), page.begin(), page.end());
        const auto ref = splitWords(pages[i]);
        theirs.insert(theirs.end(), ref.begin(), ref.end());
    }
    // The score compares multisets, so it tells which words were found and how often, not whether
    // they came in the right order.
    EXPECT_GE(wordF1(ours, theirs), 0.97);
}

} // namespace
