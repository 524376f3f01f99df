#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// The reference lists under tests/data/document/links/ hold PyMuPDF's page.get_links() for a sample of the
// documentation PDFs and for links-kinds.pdf, written by tools/compare-links.py --write-sample; the link checker
// reads the same pages and compares every link's action kind, URI, file and explicit target page. The whole
// documentation sweep is tools/compare-links.py itself.
TEST(DocumentationLinks, EqualPyMuPDFsLinks)
{
    namespace fs = std::filesystem;
    int compared = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(testsupport::dataPath("document/links"))) {
        const std::string reference = entry.path().string();
        const std::string text = testsupport::readFile(reference);
        const std::string header = "# file ";
        ASSERT_EQ(text.compare(0, header.size(), header), 0) << reference;
        std::string pdf = text.substr(header.size(), text.find('\n') - header.size());
        if (pdf.compare(0, 6, "tests/") == 0) {
            pdf = std::string(CORVANE_SOURCE_DIR) + "/" + pdf;
        }
        if (!fs::exists(pdf)) {
            continue;
        }
        SCOPED_TRACE(pdf);
        int status = 0;
        const std::string out =
            testsupport::runCommand(std::string(CORVANE_LINKS_TOOL) + " '" + pdf + "' '" + reference + "'", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(" differ 0 only-ours 0 only-reference 0 "), std::string::npos) << out;
        ++compared;
    }
    if (compared == 0) {
        GTEST_SKIP() << "none of the sampled documents is installed";
    }
}

} // namespace
