#ifndef CORVANE_TESTS_DOCUMENT_REFERENCELISTS_H
#define CORVANE_TESTS_DOCUMENT_REFERENCELISTS_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"

namespace doctest {

// The reference lists of a folder below tests/data, each beginning "# file PATH" (a PATH below tests/ is relative
// to the repository), as the oracle scripts under tools/ write them: calls visit(pdf, list, text) with the
// document's path, the list's path and its text for each list whose document is installed, and returns how many
// it visited.
using ReferenceListVisit =
    std::function<void(const std::string &pdf, const std::string &list, const std::string &text)>;
inline int forEachReferenceList(const std::string &folder, const ReferenceListVisit &visit)
{
    namespace fs = std::filesystem;
    int visited = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(testsupport::dataPath(folder))) {
        const std::string list = entry.path().string();
        const std::string text = testsupport::readFile(list);
        const std::string header = "# file ";
        EXPECT_EQ(text.compare(0, header.size(), header), 0) << list;
        std::string pdf = text.substr(header.size(), text.find('\n') - header.size());
        if (pdf.compare(0, 6, "tests/") == 0) {
            pdf = std::string(CORVANE_SOURCE_DIR) + "/" + pdf;
        }
        if (!fs::exists(pdf)) {
            continue;
        }
        SCOPED_TRACE(pdf);
        visit(pdf, list, text);
        ++visited;
    }
    return visited;
}

} // namespace doctest

#endif
