// Bookmarks through the frontend: the tree, titles, open state and targets of real documentation files against
// PyMuPDF's reading (outline-oracle.txt, made by make_outline_oracle.py), and the conversions in which the
// outline differs from links.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QList>
#include <QString>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Link.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

using Corvane::Document;
using Corvane::OutlineItem;

namespace {

// One bookmark as the oracle file records it. x and y are in points and are compared after the
// frontend's fractions of the page are multiplied by width and height. collapse stays text because
// just the value "1" is tested, meaning a closed item.
struct OracleItem
{
    int level = 0;
    int page = 0;
    double x = 0, y = 0, width = 0, height = 0;
    std::string collapse, uri, file, title;
};

// Parses the oracle into pairs of document path and items, both in file order. A line starting
// with "file " opens a new group and the lines after it belong to that group, so the text has to
// begin with such a line: back() on an empty vector is undefined.
std::vector<std::pair<std::string, std::vector<OracleItem>>> readOutlineOracle()
{
    std::vector<std::pair<std::string, std::vector<OracleItem>>> files;
    std::istringstream in(testsupport::readFile(frontendtest::fixturePath("outline-oracle.txt")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("file ", 0) == 0) {
            files.emplace_back(line.substr(5), std::vector<OracleItem>());
            continue;
        }
        std::vector<std::string> f;
        std::size_t start = 0;
        // Nine fields end in a tab and the tenth, the title, is whatever remains, so a title may
        // itself contain tabs. Each line therefore needs at least nine tabs.
        for (int i = 0; i < 9; ++i) {
            const std::size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        f.push_back(line.substr(start));
        OracleItem item;
        // stoi and stod throw on text that is not a number, so a malformed oracle line ends the
        // test instead of being read as zero.
        item.level = std::stoi(f[0]);
        item.page = std::stoi(f[1]);
        item.x = std::stod(f[2]);
        item.y = std::stod(f[3]);
        item.width = std::stod(f[4]);
        item.height = std::stod(f[5]);
        item.collapse = f[6];
        item.uri = f[7];
        item.file = f[8];
        item.title = f[9];
        files.back().second.push_back(item);
    }
    return files;
}

// Appends the tree in pre-order, an item before its children, which is the order the oracle lists
// them in. With A holding B, followed by C, a start level of 1 gives (1, A), (2, B), (1, C).
void flatten(const QList<OutlineItem> &items, int level, std::vector<std::pair<int, OutlineItem>> &out)
{
    for (const OutlineItem &item : items) {
        out.emplace_back(level, item);
        flatten(item.children(), level + 1, out);
    }
}

std::unique_ptr<Document> loadBytes(const std::string &bytes)
{
    // fromStdString makes a deep copy, so the array handed over does not point into the caller's
    // string.
    return Document::loadFromData(QByteArray::fromStdString(bytes));
}

// One page, then the outline root (object 4) and its items from object 5 on, chained in the order given.
std::string outlinePdf(const std::vector<std::string> &itemEntries)
{
    testsupport::PdfSpec spec;
    // The bodies are objects 1 to 4 and entry i becomes object 5 + i, so the last item is 4 +
    // count. Four entries are objects 5 to 8. At least one entry is needed, because /First names
    // object 5.
    const int count = static_cast<int>(itemEntries.size());
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
                   "<< /Type /Outlines /First 5 0 R /Last " + std::to_string(4 + count) + " 0 R /Count " +
                       std::to_string(count) + " >>"};
    for (int i = 0; i < count; ++i) {
        std::string body = "<< /Parent 4 0 R " + itemEntries[static_cast<std::size_t>(i)];
        if (i + 1 < count) {
            // The successor of object 5 + i is 6 + i. The last item gets no /Next, which ends the
            // chain.
            body += " /Next " + std::to_string(6 + i) + " 0 R";
        }
        spec.bodies.push_back(body + " >>");
    }
    return testsupport::buildPdf(spec);
}

} // namespace

// Loads each document listed in the oracle, flattens its outline and compares it item by item with
// the recorded reading.
TEST(OutlineTest, DocumentationOutlinesMatchPyMuPDF)
{
    for (const auto &[path, expected] : readOutlineOracle()) {
        SCOPED_TRACE(path);
        if (!std::ifstream(path).good()) {
            // GTEST_SKIP returns from the test body, so the first document that is not installed
            // ends the comparison and those listed after it are not opened.
            GTEST_SKIP() << path << " is not installed";
        }
        std::unique_ptr<Document> doc = Document::load(QString::fromStdString(path));
        ASSERT_TRUE(doc);
        std::vector<std::pair<int, OutlineItem>> items;
        flatten(doc->outline(), 1, items);
        // This has to be fatal, since the loop below uses one index for both lists.
        ASSERT_EQ(items.size(), expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto &[level, item] = items[i];
            const OracleItem &want = expected[i];
            SCOPED_TRACE(want.title);
            EXPECT_EQ(level, want.level);
            EXPECT_EQ(item.name().toStdString(), want.title);
            EXPECT_EQ(item.uri().toStdString(), want.uri);
            EXPECT_EQ(item.externalFileName().toStdString(), want.file);
            // In pre-order an item has children exactly when its successor lies deeper: levels 1,
            // 2, 1 give true, false, false. The last item has no successor and so no children.
            EXPECT_EQ(item.hasChildren(), i + 1 < items.size() && items[i + 1].first > level);
            // An item marked closed must report so even without children. For the others the open
            // state is checked just where there are children to show.
            if (want.collapse == "1") {
                EXPECT_FALSE(item.isOpen());
            } else if (item.hasChildren()) {
                EXPECT_TRUE(item.isOpen());
            }
            const QSharedPointer<const Corvane::LinkDestination> dest = item.destination();
            ASSERT_TRUE(dest);
            EXPECT_EQ(dest->pageNumber(), want.page);
            // Positions are compared for XYZ destinations alone; for other kinds the page number
            // is the whole check. Rounding to whole points moves a value by at most half a point,
            // 72.4 to 72 for instance, and the 1e-6 allows for floating-point error.
            if (dest->kind() == Corvane::LinkDestination::XYZ) {
                // Positions go through whole points at 72 dpi before they are normalised.
                EXPECT_NEAR(dest->left() * want.width, want.x, 0.5 + 1e-6);
                EXPECT_NEAR(dest->top() * want.height, want.y, 0.5 + 1e-6);
            }
        }
    }
}

TEST(OutlineTest, ActionsConvertAsBookmarksDo)
{
    // The URI is a UTF-16 text string ("ü" after its byte-order mark); the remote go-to has an empty file name.
    const std::string pdf =
        outlinePdf({"/Title (uri) /A << /S /URI /URI <FEFF006800FC> >>",
                    "/Title (remote) /A << /S /GoToR /F () /D [0 /Fit] >>",
                    "/Title (script) /A << /S /JavaScript /JS (app.alert(1)) >>", "/Title <FEFF00E9> /Dest [3 0 R /Fit]"});
    std::unique_ptr<Document> doc = loadBytes(pdf);
    ASSERT_TRUE(doc);
    const QList<OutlineItem> items = doc->outline();
    ASSERT_EQ(items.size(), 4);

    // 0068 is "h" and 00FC is "ü", which UTF-8 writes as the two bytes C3 BC. The byte-order mark
    // must not appear in the result.
    EXPECT_EQ(items[0].uri(), QString::fromUtf8("h\xc3\xbc"));
    EXPECT_FALSE(items[0].destination());

    // Any file name, the empty one too, makes the target lie in another file: no page is resolved here.
    const QSharedPointer<const Corvane::LinkDestination> remote = items[1].destination();
    ASSERT_TRUE(remote);
    // The action's page 0 corresponds to page number 1, as the frontend counts pages from one.
    EXPECT_EQ(remote->pageNumber(), 1);
    EXPECT_EQ(remote->top(), 0);
    EXPECT_TRUE(items[1].externalFileName().isEmpty());

    // A script action yields neither a destination nor a URI nor a file name, yet its item still
    // counts among the four.
    EXPECT_FALSE(items[2].destination());
    EXPECT_TRUE(items[2].uri().isEmpty());
    EXPECT_TRUE(items[2].externalFileName().isEmpty());

    EXPECT_EQ(items[3].name(), QString::fromUtf8("\xc3\xa9"));
    ASSERT_TRUE(items[3].destination());
    EXPECT_EQ(items[3].destination()->pageNumber(), 1);
    // The destination is converted once and shared by later calls.
    EXPECT_EQ(items[3].destination().get(), items[3].destination().get());

    // The four items are linked through /Next alone, with no /First of their own, so the outline
    // has a single level.
    for (const OutlineItem &item : items) {
        EXPECT_FALSE(item.hasChildren());
        EXPECT_TRUE(item.children().isEmpty());
    }
}

// A default-made item answers queries with empty values, and copies and moves keep the content
// with whichever object now holds it.
TEST(OutlineTest, NullCopiedAndMovedItems)
{
    const OutlineItem null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.name().isEmpty());
    EXPECT_FALSE(null.isOpen());
    EXPECT_FALSE(null.hasChildren());
    EXPECT_FALSE(null.destination());
    EXPECT_TRUE(null.children().isEmpty());

    std::unique_ptr<Document> doc = loadBytes(outlinePdf({"/Title (first) /Dest [3 0 R /Fit]"}));
    ASSERT_TRUE(doc);
    QList<OutlineItem> items = doc->outline();
    ASSERT_EQ(items.size(), 1);
    OutlineItem copy = items[0];
    EXPECT_EQ(copy.name(), QStringLiteral("first"));
    const OutlineItem &alias = copy;
    // alias refers to copy itself, so this is a self-assignment, which must not release the
    // content before taking it over again.
    copy = alias;
    EXPECT_EQ(copy.name(), QStringLiteral("first"));
    OutlineItem moved = std::move(copy);
    EXPECT_EQ(moved.name(), QStringLiteral("first"));
    OutlineItem assigned;
    // Assigns over a null item. The destination must be reachable through the copy as well, not
    // just the name.
    assigned = moved;
    EXPECT_EQ(assigned.destination()->pageNumber(), 1);
    OutlineItem fromMoved(std::move(moved));
    // Moving leaves the source null, and a null item can still be copied. The content is found in
    // fromMoved afterwards.
    OutlineItem copyOfMoved = moved; // NOLINT: a moved-from item stays usable
    EXPECT_TRUE(copyOfMoved.isNull());
    EXPECT_EQ(fromMoved.name(), QStringLiteral("first"));
}

TEST(OutlineTest, DocumentWithoutOutlineOrLockedHasNone)
{
    std::unique_ptr<Document> plain = Document::loadFromData(frontendtest::fixture("plain.pdf"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->outline().isEmpty());
    std::unique_ptr<Document> locked = Document::loadFromData(frontendtest::fixture("enc-aes-128.pdf"));
    ASSERT_TRUE(locked);
    // No password is given, so whether the file counts as locked depends on how it opens. The
    // empty outline is demanded just in the locked case.
    if (locked->isLocked()) {
        EXPECT_TRUE(locked->outline().isEmpty());
    }
}
