// Annotations of files made by independent producers (PyMuPDF, reportlab, pikepdf) and of the Debian
// documentation PDFs, against what pikepdf and PyMuPDF read of them and against mutool draw's renderings.
// tests/data/annotations/make_fixtures.py made the files and the expected values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/Annots.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::split;

// Strings are compared as lowercase hex, which keeps tabs, line ends and non-ASCII bytes out of
// the tab-separated table: the two bytes of "Hi" become "4869". Null and empty both give "-", so
// the comparison does not tell a missing string from an empty one.
std::string hexOrDash(const GooString *s)
{
    if (!s || s->empty()) {
        return "-";
    }
    std::string hex;
    char buf[3];
    // The unsigned type matters: a byte such as 0x80 held in a signed char would reach the format
    // as a negative int, print as "ffffff80" and be cut to "ff" by the three-byte buffer.
    for (unsigned char c : *s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    return hex;
}

// One row of the oracle's table: what an annotation of the page's list holds.
struct Expected
{
    // Counted from 1, as getPage takes it; the index after it goes to getAnnot unchanged.
    int page;
    int index;
    std::string subtype;
    std::vector<double> rect;
    std::string color; // "-" none, "none" for an empty array, else the components joined by commas
    unsigned int flags;
    // Contents and name are kept in the form hexOrDash gives, so they are compared without
    // decoding. The state is plain text, with "(none)" for an annotation that has none.
    std::string contents;
    std::string name;
    std::string state;
};

// The page count says how many leading pages are compared, including pages for which the table has
// no rows.
struct ExpectedFile
{
    std::string name;
    int pages = 0;
    std::vector<Expected> annots;
};

// A line of three fields starting with "#" opens a file, and the ten-field lines after it belong
// to that file; their first field is not used. Lines of another shape are skipped without a
// report, while a malformed number makes stoi or stod throw.
std::vector<ExpectedFile> readTable(const std::string &path)
{
    std::vector<ExpectedFile> files;
    std::istringstream in(testsupport::readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() == 3 && f[0] == "#") {
            files.push_back({f[1], std::stoi(f[2]), {}});
        } else if (f.size() == 10 && !files.empty()) {
            Expected e{std::stoi(f[1]),
                       std::stoi(f[2]),
                       f[3],
                       {},
                       f[5],
                       static_cast<unsigned int>(std::stoul(f[6])),
                       f[7],
                       f[8],
                       f[9]};
            for (const std::string &v : split(f[4], ' ')) {
                e.rect.push_back(std::stod(v));
            }
            // The branch is entered only once a "#" line has been seen, so back() has an element
            // to return.
            files.back().annots.push_back(e);
        }
    }
    return files;
}

// Keeps apart no colour object ("-") and one with zero components ("none"). Seventeen significant
// digits let a double survive the trip through text, so the tolerance in sameColor applies to the
// values and not to their printing.
std::string colorText(const AnnotColor *color)
{
    if (!color) {
        return "-";
    }
    if (color->getCount() == 0) {
        return "none";
    }
    std::string text;
    for (int i = 0; i < color->getCount(); ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", color->getValues()[i]);
        text += (i ? "," : "") + std::string(buf);
    }
    return text;
}

// The two markers are compared as text first, because stod would throw on them. Components are
// compared as numbers, so "1" matches "1.0", and a different number of components is a mismatch
// even if the shared ones agree.
bool sameColor(const std::string &ours, const std::string &theirs)
{
    if (ours == theirs || ours == "-" || ours == "none" || theirs == "-" || theirs == "none") {
        return ours == theirs;
    }
    const std::vector<std::string> a = split(ours, ','), b = split(theirs, ',');
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(std::stod(a[i]) - std::stod(b[i])) > 1e-9) {
            return false;
        }
    }
    return true;
}

// Compares the first pages of a file with the table, counting the annotations compared.
void compareFile(const std::string &path, const ExpectedFile &expected, int *compared)
{
    SCOPED_TRACE(path);
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    EXPECT_TRUE(doc->isOk());
    if (!doc->isOk()) {
        return;
    }
    // The map holds pointers into expected.annots, which stays unchanged for the whole call.
    std::map<int, std::vector<const Expected *>> byPage;
    for (const Expected &e : expected.annots) {
        byPage[e.page].push_back(&e);
    }
    for (int pageNum = 1; pageNum <= expected.pages; ++pageNum) {
        SCOPED_TRACE("page " + std::to_string(pageNum));
        Page *page = doc->getPage(pageNum);
        ASSERT_NE(page, nullptr);
        Annots *annots = page->getAnnots();
        ASSERT_NE(annots, nullptr);
        // Indexing with a page that has no rows creates an empty list, so such a page is still
        // required to have no annotations.
        const std::vector<const Expected *> &rows = byPage[pageNum];
        // A wrong count ends the comparison of this file, since the stored indexes might then
        // point at other annotations.
        ASSERT_EQ(annots->getNumAnnots(), static_cast<int>(rows.size()));
        for (const Expected *e : rows) {
            SCOPED_TRACE("annotation " + std::to_string(e->index) + " (" + e->subtype + ")");
            const Annot *annot = annots->getAnnot(e->index);
            const Object subtype = annot->getAnnotObj().dictLookupFetched("Subtype");
            ASSERT_TRUE(subtype.isName());
            EXPECT_EQ(subtype.getNameString(), e->subtype);
            const PDFRectangle &r = annot->getRect();
            const std::vector<double> rect{r.x1, r.y1, r.x2, r.y2};
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(rect[i], e->rect[i], 1e-9) << "corner value " << i;
            }
            EXPECT_TRUE(sameColor(colorText(annot->getColor()), e->color))
                << colorText(annot->getColor()) << " against " << e->color;
            // A note is always drawn unscaled and upright: its no-zoom and no-rotate flags are set in memory.
            EXPECT_EQ(annot->getFlags(), e->subtype == "Text" ? e->flags | 0x18 : e->flags);
            EXPECT_EQ(hexOrDash(annot->getContents()), e->contents);
            EXPECT_EQ(hexOrDash(annot->getName()), e->name);
            EXPECT_EQ(annot->getAppearState().value_or("(none)"), e->state);
            ++*compared;
        }
    }
}

class AnnotOracle : public testing::Test
{
protected:
    // The member is built before each test body opens a document and destroyed after the body
    // ends.
    AnnotOracle() : params(nullptr) {}
    GlobalParamsIniter params;
};

TEST_F(AnnotOracle, FixturesReadAsPikepdfAndPyMuPDFReadThem)
{
    const std::vector<ExpectedFile> files = readTable(testsupport::dataPath("annotations/annotations.tsv"));
    // Adding a file to the table or taking one out means changing this number too.
    ASSERT_EQ(files.size(), 3u);
    for (const ExpectedFile &file : files) {
        int compared = 0;
        compareFile(testsupport::dataPath("annotations/" + file.name), file, &compared);
        // Keeps the test from passing on a file for which no row was compared to the end.
        EXPECT_GT(compared, 0) << file.name;
    }
}

TEST_F(AnnotOracle, DebianDocumentationLinks)
{
    const std::vector<ExpectedFile> files = readTable(testsupport::dataPath("annotations/debian-links.tsv"));
    int found = 0;
    for (const ExpectedFile &file : files) {
        // Names in this table are used as paths as they stand, not looked up in the test data.
        // Absent files are passed over one by one, and the test is skipped only when none of them
        // exists.
        if (std::filesystem::exists(file.name)) {
            ++found;
            int compared = 0;
            compareFile(file.name, file, &compared);
        }
    }
    if (found == 0) {
        GTEST_SKIP() << "the Debian documentation PDFs are not installed (tools/bootstrap installs them)";
    }
}

struct RenderCase
{
    const char *file;
    // Runs parallel to maxPercent: the limit at a position belongs to the page at the same
    // position, so both lists must have the same length.
    std::vector<int> pages;
    // Per page: appearances that hold images are compared less strictly, as image scalers differ.
    std::vector<double> maxPercent;
};

// The list is built on the first call and shared by the screen and the print comparison, so a
// changed limit affects both.
const std::vector<RenderCase> &renderCases()
{
    static const std::vector<RenderCase> cases = {
        {"fitz-annots", {1, 2, 3, 4, 5}, {0.5, 0.5, 0.5, 0.5, 0.5}},
        {"reportlab-form", {1}, {0.5}},
        // Page 3 holds what mutool draw does not show as stored (widgets that are not form fields).
        {"pikepdf-cases", {1, 2}, {1, 0.5}},
    };
    return cases;
}

// Ours against mutool draw of the copy the script made for that kind of display.
void compareRenderings(bool printing)
{
    // Skipping in this helper returns from the helper alone, but marks the running test as
    // skipped; the callers do nothing afterwards.
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    for (const RenderCase &c : renderCases()) {
        const std::string pdf = testsupport::dataPath(std::string("annotations/") + c.file + ".pdf");
        testsupport::MutoolComparisonOptions options;
        // The render argument and the reference file are chosen by the same flag and must stay
        // paired, or a printed page would be measured against the screen copy.
        options.renderArgs = printing ? "--print" : "";
        options.referencePdf = testsupport::dataPath(std::string("annotations/") + c.file +
                                                     (printing ? "-print-ref.pdf" : "-screen-ref.pdf"));
        // One limit serves both resolutions, so a page has to meet it at 72 and at 150 dpi.
        for (int dpi : {72, 150}) {
            std::string failure;
            const std::vector<testsupport::PageComparison> figures =
                testsupport::compareWithMutool(CORVANE_RENDER_TOOL, pdf, dpi, c.pages, &failure, options);
            // The loop below uses the position of a figure to pick its limit, so a missing page
            // must stop here and not shift the limits.
            ASSERT_EQ(figures.size(), c.pages.size()) << failure;
            for (size_t i = 0; i < figures.size(); ++i) {
                const testsupport::PageComparison &f = figures[i];
                std::cout << c.file << (printing ? " printed" : "") << " page " << f.page << " at " << dpi
                          << " dpi: " << f.outlierPercent << " % outliers, PSNR " << f.psnr << " dB\n";
                EXPECT_LE(f.outlierPercent, c.maxPercent[i]) << c.file << " page " << f.page << " at " << dpi;
            }
        }
    }
}

TEST(AnnotRender, StoredAppearancesMatchMutool)
{
    compareRenderings(false);
}

TEST(AnnotRender, PrintedPagesMatchMutoolOfTheirPrintCopy)
{
    compareRenderings(true);
}

} // namespace
