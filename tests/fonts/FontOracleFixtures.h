#ifndef CORVANE_TESTS_FONTS_FONTORACLEFIXTURES_H
#define CORVANE_TESTS_FONTS_FONTORACLEFIXTURES_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/UnicodeTypeTable.h"
#include "document/PDFDoc.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/TestSupport.h"

// What the oracle scripts of tests/data/fonts wrote: per font a line "font source object generation ...", then a
// line per code it shows; "#" lines are comments.
namespace fonttest {

struct FixtureFont
{
    // The fields after "font": the source first, then the object and generation numbers.
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    const std::string &source() const { return header.at(0); }
    Ref ref() const { return {std::stoi(header.at(1)), std::stoi(header.at(2))}; }
};

inline std::vector<FixtureFont> readFontFixture(const std::string &relative)
{
    std::ifstream in(testsupport::dataPath(relative));
    std::vector<FixtureFont> fonts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream split(line);
        std::vector<std::string> fields;
        for (std::string field; split >> field;) {
            fields.push_back(field);
        }
        if (fields.empty() || fields[0] == "#") {
            continue;
        }
        if (fields[0] == "font") {
            fonts.push_back({std::vector<std::string>(fields.begin() + 1, fields.end()), {}});
        } else if (!fonts.empty()) {
            fonts.back().rows.push_back(std::move(fields));
        }
    }
    return fonts;
}

// The files a fixture names, opened once and kept open while their fonts are read: a path below /usr/share/doc
// when that exists, else one below tests/data.
class FixtureDocuments
{
public:
    // Null when the file is not installed (a documentation package that is missing).
    PDFDoc *open(const std::string &source)
    {
        std::unique_ptr<PDFDoc> &doc = docs[source];
        if (!doc) {
            const std::string installed = "/usr/share/doc/" + source;
            const std::string path = std::filesystem::exists(installed) ? installed : testsupport::dataPath(source);
            doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
        }
        return doc->isOk() ? doc.get() : nullptr;
    }

private:
    std::map<std::string, std::unique_ptr<PDFDoc>> docs;
};

// The code points NFKC makes of the values, formatted with formatUnicode: a presentation form such as U+FB01
// becomes f and i.
inline std::string normalizedUnicode(const Unicode *u, int n, char separator = ' ')
{
    int length = 0;
    Unicode *out = unicodeNormalizeNFKC(u, n, &length, nullptr);
    const std::string text = formatUnicode(out, length, separator);
    std::free(out);
    return text;
}

} // namespace fonttest

#endif
