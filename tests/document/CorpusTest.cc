/*
 * Opens a set of PDF files, some of them damaged or encrypted, and compares page count, rotation
 * and the five page boxes with what pikepdf reports. The oracle script runs once over the whole
 * list, and its output is parsed into a map keyed by path. The test then opens each file and looks
 * it up, so the script has to give each path back exactly as it was passed, without the password.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// An empty password means that none is given, neither to the script nor to PDFDoc.
struct CorpusFile
{
    std::string path;
    std::string password;
};

std::vector<CorpusFile> corpus()
{
    std::vector<CorpusFile> files;
    for (const char *name :
         {"reportlab-boxes.pdf", "cairo-pages.pdf", "fitz-pages.pdf", "pikepdf-inherited.pdf", "qpdf-linearized.pdf",
          "qpdf-objstm.pdf", "damaged-startxref.pdf", "damaged-xref.pdf", "enc-rc4-empty-user.pdf"}) {
        files.push_back({testsupport::dataPath(std::string("document/") + name), ""});
    }
    for (const char *name : {"enc-aes128.pdf", "enc-aes256.pdf"}) {
        files.push_back({testsupport::dataPath(std::string("document/") + name), "user"});
    }
    // Real files of the system's documentation, when the machine has them.
    for (const char *path :
         {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
        if (std::filesystem::exists(path)) {
            files.push_back({path, ""});
        }
    }
    return files;
}

// The 20 numbers are five boxes of four coordinates, in the order media, crop, bleed, trim, art.
// Coordinate k of box b is at 4 * b + k, so the top edge (k = 3) of the trim box (b = 3) is at 15.
struct OraclePage
{
    int rotate = 0;
    double boxes[20] = {};
};

struct OracleFile
{
    // Stays at -1 when the script prints no count for the file, which then fails the comparison
    // with getNumPages.
    int count = -1;
    std::vector<OraclePage> pages;
};

// pikepdf's view of every file, through oracle_pages.py.
std::map<std::string, OracleFile> readOracle(const std::vector<CorpusFile> &files)
{
    std::string command =
        std::string(testsupport::systemPython()) + " " + testsupport::dataPath("document/oracle_pages.py");
    for (const CorpusFile &f : files) {
        command += " '" + f.path + (f.password.empty() ? "" : ":" + f.password) + "'";
    }
    std::istringstream out(testsupport::runCommand(command));
    std::map<std::string, OracleFile> result;
    std::string line, current;
    while (std::getline(out, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        // A "file" line sets the entry that the lines after it fill, so it has to come before its
        // count and pages.
        if (tag == "file") {
            in >> current;
        } else if (tag == "count") {
            in >> result[current].count;
        } else if (tag == "page") {
            // Read only to step past it: the place in the vector decides the page, so the script
            // has to print pages in order, page i landing at index i - 1.
            int number;
            OraclePage page;
            in >> number >> page.rotate;
            for (double &v : page.boxes) {
                in >> v;
            }
            result[current].pages.push_back(page);
        }
    }
    return result;
}

TEST(Corpus, PageCountBoxesAndRotationMatchPikepdf)
{
    if (!testsupport::havePythonModules("pikepdf")) {
        GTEST_SKIP() << "pikepdf is not available to " << testsupport::systemPython();
    }
    const std::vector<CorpusFile> files = corpus();
    const std::map<std::string, OracleFile> oracle = readOracle(files);
    for (const CorpusFile &f : files) {
        SCOPED_TRACE(f.path);
        auto it = oracle.find(f.path);
        ASSERT_NE(it, oracle.end());
        doctest::ErrorLog quiet;
        std::optional<GooString> password;
        if (!f.password.empty()) {
            password = GooString(f.password);
        }
        PDFDoc doc(std::make_unique<GooString>(f.path), {}, password);
        ASSERT_TRUE(doc.isOk()) << doc.getErrorCode();
        Catalog *catalog = doc.getCatalog();
        ASSERT_EQ(catalog->getNumPages(), it->second.count);
        for (int i = 1; i <= it->second.count; ++i) {
            const OraclePage &expected = it->second.pages[i - 1];
            Page *page = catalog->getPage(i);
            ASSERT_NE(page, nullptr) << i;
            EXPECT_EQ(page->getRotate(), expected.rotate) << "page " << i;
            // This order has to match the one in which the script prints the boxes.
            const PDFRectangle *boxes[] = {page->getMediaBox(), page->getCropBox(), page->getBleedBox(),
                                           page->getTrimBox(), page->getArtBox()};
            for (int b = 0; b < 5; ++b) {
                const double got[4] = {boxes[b]->x1, boxes[b]->y1, boxes[b]->x2, boxes[b]->y2};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(got[k], expected.boxes[4 * b + k], 1e-6) << "page " << i << " box " << b;
                }
            }
        }
    }
}

} // namespace
