#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "objects/Parser.h"
#include "objects/XRef.h"
#include "tests/objects/CryptFixtures.h"
#include "tests/objects/TokenTestSupport.h"
#include "tests/support/TestSupport.h"

using tokentest::hexBytes;

namespace {

// The canonical form that tests/data/objects/parser/dump_objects.py prints for what qpdf reads (see there).
std::string canonical(const Object &obj);

std::string canonicalDict(const Dict *dict)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < dict->getLength(); ++i) {
        items.emplace_back(dict->getKey(i), canonical(dict->getValNF(i)));
    }
    std::sort(items.begin(), items.end());
    std::string out = "<<";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? " /" : "/") + hexBytes(items[i].first) + " " + items[i].second;
    }
    return out + ">>";
}

std::string canonical(const Object &obj)
{
    char buf[64];
    switch (obj.getType()) {
    case objNull:
        return "null";
    case objBool:
        return obj.getBool() ? "true" : "false";
    case objInt:
    case objInt64:
        return std::to_string(obj.getIntOrInt64());
    case objReal:
        std::snprintf(buf, sizeof buf, "%.9g", obj.getReal());
        return buf;
    case objString:
        return "(" + hexBytes(*obj.getString()) + ")";
    case objName:
        return "/" + hexBytes(obj.getNameString());
    case objRef:
        return "R " + std::to_string(obj.getRefValue().num) + " " + std::to_string(obj.getRefValue().gen);
    case objArray: {
        std::string out = "[";
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            out += (i ? " " : "") + canonical(obj.getArray()->getNF(i));
        }
        return out + "]";
    }
    case objDict:
        return canonicalDict(obj.getDictPtr());
    case objStream: {
        // The stored bytes after decryption, before any decoding filter.
        const std::string raw = tokentest::readAll(obj.getStream()->getUndecodedStream());
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef *>(raw.data()), raw.size());
        std::snprintf(buf, sizeof buf, " %zu %08lx", raw.size(), crc);
        return "stream" + canonicalDict(obj.getStream()->getDict()) + buf;
    }
    default:
        return std::string("<") + obj.getTypeName() + ">";
    }
}

struct FileKey
{
    std::string key;
    CryptAlgorithm algorithm = cryptRC4;
};

// Reads every object listed in `objectsFile` at its offset and compares it with the line qpdf gave.
void compareWithQpdf(const std::string &pdfFile, const std::string &objectsFile, const FileKey &fileKey = {})
{
    const std::string data = testsupport::readFile(testsupport::dataPath(pdfFile));
    ASSERT_FALSE(data.empty()) << pdfFile;
    MemStream file(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    // The table resolves indirect Length entries.
    const size_t startxref = data.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    XRef xref(&file, std::stoll(data.substr(startxref + 9, 24)));
    ASSERT_TRUE(xref.isValid());
    std::istringstream lines(testsupport::readFile(testsupport::dataPath(objectsFile)));
    int encryptNum = -1;
    int compared = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "encrypt") {
            fields >> encryptNum;
            continue;
        }
        const int num = std::stoi(first);
        int gen;
        Goffset offset;
        fields >> gen >> offset;
        std::string expected;
        std::getline(fields >> std::ws, expected);
        SCOPED_TRACE(pdfFile + " object " + std::to_string(num));

        Parser parser(&xref, file.makeSubStream(offset, false, 0, Object(objNull)), true);
        const Object n = parser.getObj();
        const Object g = parser.getObj();
        const Object keyword = parser.getObj();
        ASSERT_TRUE(n.isInt() && n.getInt() == num && g.isInt() && g.getInt() == gen && keyword.isCmd() &&
                    std::string(keyword.getCmd()) == "obj");
        const bool decrypt = !fileKey.key.empty() && num != encryptNum;
        const Object obj =
            parser.getObj(false, decrypt ? reinterpret_cast<const unsigned char *>(fileKey.key.data()) : nullptr,
                          fileKey.algorithm, static_cast<int>(fileKey.key.size()), num, gen);
        EXPECT_EQ(canonical(obj), expected);
        ++compared;
    }
    EXPECT_GT(compared, 5);
}

// Files written by reportlab, cairo and qpdf; the expected objects are what pikepdf and qpdf --json read
// (tests/data/objects/parser/make_fixtures.sh).
TEST(ParserRealFiles, SameObjectsAsQpdf)
{
    tokentest::ErrorCapture quiet;
    compareWithQpdf("objects/parser/reportlab.pdf", "objects/parser/reportlab.pdf.objects");
    compareWithQpdf("objects/parser/bench-reportlab.pdf", "objects/parser/bench-reportlab.pdf.objects");
    compareWithQpdf("objects/parser/cairo.pdf", "objects/parser/cairo.pdf.objects");
    compareWithQpdf("objects/parser/reportlab-qdf.pdf", "objects/parser/reportlab-qdf.pdf.objects");
    EXPECT_TRUE(quiet.records().empty());
}

// The encrypted files of the crypt fixtures, with the file keys qpdf reports for their user passwords.
TEST(ParserRealFiles, EncryptedFilesDecryptAsQpdfDoes)
{
    const std::pair<const char *, CryptAlgorithm> files[] = {
        {"rc4-40", cryptRC4}, {"rc4-128", cryptRC4}, {"aes-128", cryptAES}, {"aes-256-r6", cryptAES256}};
    const std::vector<crypttest::FixtureCase> cases = crypttest::loadCryptCases();
    for (const auto &[name, algorithm] : files) {
        SCOPED_TRACE(name);
        // clang 14 cannot capture a structured binding in a lambda.
        const std::string wanted = name;
        const auto found = std::find_if(cases.begin(), cases.end(),
                                        [&](const crypttest::FixtureCase &c) { return c.at("name") == wanted; });
        ASSERT_NE(found, cases.end());
        const FileKey key{crypttest::fromHex(found->at("userKey")), algorithm};
        tokentest::ErrorCapture quiet;
        compareWithQpdf(std::string("objects/crypt/") + name + ".pdf",
                        std::string("objects/parser/crypt-") + name + ".pdf.objects", key);
        EXPECT_TRUE(quiet.records().empty());
    }
}

} // namespace
