// What an application includes of the frontend may bring in Qt, the standard library and the frontend's other
// public headers, never the core's headers or a third-party library's: the installed package promises only Qt.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> publicHeaders()
{
    std::vector<std::string> names;
    std::istringstream list(CORVANE_QT6_PUBLIC_HEADERS);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}

bool isPublic(const std::string &name)
{
    for (const std::string &header : publicHeaders()) {
        if (name == "frontend-qt6/" + header) {
            return true;
        }
    }
    return false;
}

// Why an include of a public header is not allowed there, or empty.
std::string violation(bool quoted, const std::string &target)
{
    if (quoted) {
        return isPublic(target) ? "" : "a header that is not one of the frontend's public headers";
    }
    // Qt's headers are named after their classes (<QString>) or their module (<QtCore/QString>); the standard
    // library's have no extension.
    if (target.rfind("Q", 0) == 0 || target.find('.') == std::string::npos) {
        return target.find('/') == std::string::npos || target.rfind("Qt", 0) == 0 ? "" : "a path into a folder";
    }
    return "a header outside Qt and the standard library";
}

TEST(PublicHeaders, IncludeOnlyQtTheStandardLibraryAndEachOther)
{
    const std::vector<std::string> headers = publicHeaders();
    ASSERT_FALSE(headers.empty());
    const std::regex includeLine(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
    for (const std::string &header : headers) {
        SCOPED_TRACE(header);
        std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/frontend-qt6/" + header);
        ASSERT_TRUE(in) << "missing";
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (std::regex_search(line, m, includeLine)) {
                const std::string why = violation(m[1].str() == "\"", m[2].str());
                EXPECT_EQ(why, "") << "line " << number << ": " << line;
            }
        }
    }
}

TEST(PublicHeaders, TheCheckCatchesWhatItMust)
{
    struct Case
    {
        bool quoted;
        const char *target;
        bool allowed;
    };
    const Case cases[] = {
        {false, "QString", true},
        {false, "QtCore/QByteArray", true},
        {false, "memory", true},
        {true, "frontend-qt6/Document.h", true},
        {true, "frontend-qt6/DocumentData.h", false},
        {true, "document/PDFDoc.h", false},
        {false, "document/PDFDoc.h", false},
        {false, "lcms2.h", false},
        {false, "ft2build.h", false},
        {true, "QString", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(violation(c.quoted, c.target).empty(), c.allowed);
    }
}

} // namespace
