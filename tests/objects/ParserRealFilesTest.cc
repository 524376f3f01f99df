/*
 * Reads real PDF files object by object at known byte offsets and checks that the parser yields
 * the objects recorded as text in listing files. The helper loads a file, builds its
 * cross-reference table from the startxref value and walks the listing, where an object's line
 * gives number, generation, offset and expected text. Both tests go through that helper, the
 * second one with a decryption key, and both require that no error was reported on the way.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "objects/Parser.h"
#include "objects/XRef.h"
#include "tests/objects/CryptFixtures.h"
#include "tests/objects/TokenTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

struct FileKey
{
    // An empty key means that the file is read without decryption.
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
    // The word startxref has nine letters, so the substring begins right after it. stoll skips the
    // line end and stops at the first character that is not a digit.
    XRef xref(&file, std::stoll(data.substr(startxref + 9, 24)));
    ASSERT_TRUE(xref.isValid());
    std::istringstream lines(testsupport::readFile(testsupport::dataPath(objectsFile)));
    // No object has the number -1, so without an encrypt line no object is exempt from decryption.
    int encryptNum = -1;
    int compared = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // This line gives the number of the encryption dictionary. It has to come before that
        // object's own line, because the number is compared as each object is read.
        if (first == "encrypt") {
            fields >> encryptNum;
            continue;
        }
        const int num = std::stoi(first);
        int gen;
        Goffset offset;
        fields >> gen >> offset;
        std::string expected;
        // Only leading white space is dropped; spaces inside the expected text are kept.
        std::getline(fields >> std::ws, expected);
        SCOPED_TRACE(pdfFile + " object " + std::to_string(num));

        // The parser starts at the object's header, so number, generation and obj come out as
        // three separate objects before the body.
        Parser parser(&xref, file.makeSubStream(offset, false, 0, Object(objNull)), true);
        const Object n = parser.getObj();
        const Object g = parser.getObj();
        const Object keyword = parser.getObj();
        ASSERT_TRUE(n.isInt() && n.getInt() == num && g.isInt() && g.getInt() == gen && keyword.isCmd() &&
                    std::string(keyword.getCmd()) == "obj");
        // The encryption dictionary itself is stored unencrypted, so decrypting its strings would
        // spoil them.
        const bool decrypt = !fileKey.key.empty() && num != encryptNum;
        const Object obj =
            parser.getObj(false, decrypt ? reinterpret_cast<const unsigned char *>(fileKey.key.data()) : nullptr,
                          fileKey.algorithm, static_cast<int>(fileKey.key.size()), num, gen);
        EXPECT_EQ(testsupport::canonicalObject(obj), expected);
        ++compared;
    }
    // An empty listing would run the loop zero times and pass unnoticed, so at least six objects
    // must have been compared.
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
        // The key must be raw bytes, since its size is passed on as the key length: 32 hex digits
        // give 16.
        const FileKey key{crypttest::fromHex(found->at("userKey")), algorithm};
        tokentest::ErrorCapture quiet;
        compareWithQpdf(std::string("objects/crypt/") + name + ".pdf",
                        std::string("objects/parser/crypt-") + name + ".pdf.objects", key);
        EXPECT_TRUE(quiet.records().empty());
    }
}

} // namespace
