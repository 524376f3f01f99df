#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/document/ReferenceLists.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> sortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The reference lists under tests/data/document/names/ hold what PyMuPDF and pikepdf read of the name, label
// and catalog fixtures (made by tests/data/document/make_names.py) and of two small manuals: named destinations,
// page labels, page mode and layout, metadata bytes and attachments, written by tools/compare-names.py
// --write-sample. The catalog's view, printed by corvane-names, must equal them line for line. The whole
// documentation sweep is tools/compare-names.py itself.
TEST(DocumentationNames, EqualPyMuPDFAndPikepdf)
{
    const auto compare = [](const std::string &pdf, const std::string &, const std::string &text) {
        int status = 0;
        const std::string out = testsupport::runCommand(std::string(CORVANE_NAMES_TOOL) + " '" + pdf + "'", &status);
        EXPECT_EQ(status, 0);
        const std::vector<std::string> ours = sortedLines(out);
        const std::vector<std::string> reference = sortedLines(text);
        std::vector<std::string> onlyOurs, onlyReference;
        std::set_difference(ours.begin(), ours.end(), reference.begin(), reference.end(), std::back_inserter(onlyOurs));
        std::set_difference(reference.begin(), reference.end(), ours.begin(), ours.end(),
                            std::back_inserter(onlyReference));
        EXPECT_TRUE(onlyOurs.empty() && onlyReference.empty())
            << "ours only:\n  " << testing::PrintToString(onlyOurs) << "\nreference only:\n  "
            << testing::PrintToString(onlyReference);
    };
    EXPECT_GE(doctest::forEachReferenceList("document/names", compare), 6)
        << "the fixtures of this repository are always there";
}

} // namespace
