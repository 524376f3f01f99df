#include <gtest/gtest.h>

#include <string>

#include "tests/document/ReferenceLists.h"
#include "tests/support/TestSupport.h"

namespace {

// The reference lists under tests/data/document/links/ hold PyMuPDF's page.get_links() for a sample of the
// documentation PDFs and for links-kinds.pdf, written by tools/compare-links.py --write-sample (with pikepdf's
// names of named destinations); the link checker reads the same pages through the page's annotation list and
// compares every link's rectangle, action kind, URI, file, destination name and target page, named destinations
// resolved through the catalog. The whole documentation sweep is tools/compare-links.py itself.
TEST(DocumentationLinks, EqualPyMuPDFsLinks)
{
    const auto compare = [](const std::string &pdf, const std::string &list, const std::string &) {
        int status = 0;
        const std::string out =
            testsupport::runCommand(std::string(CORVANE_LINKS_TOOL) + " '" + pdf + "' '" + list + "'", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(" differ 0 only-ours 0 only-reference 0 "), std::string::npos) << out;
    };
    if (doctest::forEachReferenceList("document/links", compare) == 0) {
        GTEST_SKIP() << "none of the sampled documents is installed";
    }
}

} // namespace
