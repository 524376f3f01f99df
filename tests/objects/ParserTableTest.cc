// The parser over a real cross-reference table: the guards and searches that need to know where objects are.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "objects/Parser.h"
#include "objects/XRef.h"
#include "tests/objects/TokenTestSupport.h"

using tokentest::describe;
using tokentest::ErrorCapture;
using tokentest::readAll;

namespace {

// A classic file of the given object bodies (object i + 1 is bodies[i]) with a correct table.
class TestFile
{
public:
    explicit TestFile(const std::vector<std::string> &bodies)
    {
        data = "%PDF-1.7\n";
        for (size_t i = 0; i < bodies.size(); ++i) {
            offsets.push_back(static_cast<Goffset>(data.size()));
            data += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        const size_t xrefPos = data.size();
        data += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        for (Goffset off : offsets) {
            char row[32];
            std::snprintf(row, sizeof row, "%010lld 00000 n \n", static_cast<long long>(off));
            data += row;
        }
        data += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xrefPos) + "\n%%EOF\n";
        file = std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
        xref = std::make_unique<XRef>(file.get(), static_cast<Goffset>(xrefPos));
    }

    // Object num read by a parser of our own at its offset (not through XRef::fetch), as the table's readers
    // and reconstruction do.
    Object parseAt(int num)
    {
        parser = std::make_unique<Parser>(xref.get(), file->makeSubStream(offsets[num - 1], false, 0, Object(objNull)),
                                          true);
        for (int i = 0; i < 3; ++i) {
            parser->getObj();
        }
        return parser->getObj(false, nullptr, cryptRC4, 0, num, 0);
    }

    std::string data;
    std::vector<Goffset> offsets;
    std::unique_ptr<MemStream> file;
    std::unique_ptr<XRef> xref;
    std::unique_ptr<Parser> parser;
};

TEST(ParserTable, LengthReferringToItsOwnObject)
{
    ErrorCapture capture;
    TestFile pdf({"<< /Type /Catalog >>", "<< /Length 2 0 R >>\nstream\nabc\nendstream"});
    ASSERT_TRUE(pdf.xref->isValid());
    const Object obj = pdf.parseAt(2);
    ASSERT_TRUE(obj.isStream());
    // The inner read of object 2, for its Length, meets the mark of the outer one and gives up.
    EXPECT_EQ(capture.count("Object '2 0 obj' is being already parsed"), 1);
    EXPECT_EQ(capture.count("Bad 'Length' attribute in stream"), 1);
    // The mark is gone afterwards: another read finds the same again, and a fetch through the table works.
    EXPECT_FALSE(pdf.xref->getEntry(2)->getFlag(XRefEntry::Parsing));
    EXPECT_TRUE(pdf.xref->fetch(2, 0).isStream());
}

TEST(ParserTable, WrongLengthIsFoundBySearching)
{
    // The data end where the keyword starts: neither it nor the byte read after it is data, while the end of line
    // before it stays, as after a rebuild.
    struct Case
    {
        const char *name;
        std::string body;
        std::string data;
        std::vector<std::string> messages;
    };
    const std::string missing = "Missing 'endstream' or incorrect stream length";
    const Case cases[] = {
        {"too short",
         "<< /Length 11 >>\nstream\n0123456789 ABCDEFGHIJ\nendstream",
         "0123456789 ABCDEFGHIJ\n",
         {missing}},
        {"CR LF", "<< /Length 1 >>\nstream\nBT ET\r\nendstream\r\n", "BT ET\r\n", {missing}},
        {"no Length", "<< >>\nstream\nq Q\nendstream", "q Q\n", {"Bad 'Length' attribute in stream", missing}},
        {"keyword against a delimiter", "<< /Length 1 >>\nstream\nabc\nendstream<<>>", "abc\n", {missing}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorCapture capture;
        TestFile pdf({"<< /Type /Catalog >>", c.body, "<< /Other (object) >>"});
        Object obj = pdf.xref->fetch(2, 0);
        ASSERT_TRUE(obj.isStream());
        EXPECT_EQ(capture.messages(), c.messages);
        EXPECT_EQ(readAll(obj.getStream()), c.data);
        // Length now tells writers how much there is.
        EXPECT_EQ(describe(obj.getStream()->getDict()->lookupNF("Length")), "int " + std::to_string(c.data.size()));
        // The object after it is untouched.
        EXPECT_EQ(describe(pdf.xref->fetch(3, 0)), "<<Other: string 6f626a656374>>");
    }
}

TEST(ParserTable, SearchForEndstreamStopsAtTheNextObject)
{
    ErrorCapture capture;
    TestFile pdf({"<< /Type /Catalog >>", "<< /Length 3 >>\nstream\nabc def ghi", "<< /A (endstream) >> endstream"});
    Object obj = pdf.xref->fetch(2, 0);
    ASSERT_TRUE(obj.isStream());
    // The search gives up as soon as it has read into object 3, so the keyword there is not taken for the
    // end of object 2's data: they end just past the first token of object 3.
    EXPECT_EQ(readAll(obj.getStream()), "abc def ghi\nendobj\n3 ");
    EXPECT_EQ(capture.count("Missing 'endstream' or incorrect stream length"), 1);
}

TEST(ParserTable, UnterminatedStringStopsAtTheNextObject)
{
    ErrorCapture capture;
    TestFile pdf(
        {"<< /Type /Catalog >>", "<< /A (" + std::string(300, 'a') + " >>", "(" + std::string(300, 'b') + ")"});
    // The string of object 2 would swallow object 3; it is cut off once it has run into object 3.
    const Object obj = pdf.parseAt(2);
    EXPECT_EQ(describe(obj), "<<>>");
    EXPECT_EQ(capture.count("Unterminated string"), 1);
    EXPECT_EQ(capture.count("End of file inside dictionary"), 1);
    // Without an object number nothing is checked.
    Parser parser(pdf.xref.get(), pdf.file->makeSubStream(pdf.offsets[1], false, 0, Object(objNull)), true);
    for (int i = 0; i < 3; ++i) {
        parser.getObj();
    }
    const Object whole = parser.getObj();
    ASSERT_TRUE(whole.isDictObject());
    EXPECT_GT(whole.dictLookupUnfetched("A").getString()->size(), 400u);
}

TEST(ParserTable, StreamsAreDecodedByTheirFilters)
{
    const std::string plain = "BT /F1 12 Tf (compressed content) Tj ET";
    std::string packed(compressBound(plain.size()), '\0');
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef *>(plain.data()), plain.size()),
              Z_OK);
    packed.resize(packedSize);
    TestFile pdf({"<< /Type /Catalog >>", "<< /Length 4 0 R /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
                  "<< /Length 7 /Filter [/AHx] >>\nstream\n414243>\nendstream", std::to_string(packed.size())});
    const Object flate = pdf.xref->fetch(2, 0);
    ASSERT_TRUE(flate.isStream());
    EXPECT_EQ(readAll(flate.getStream()), plain);
    EXPECT_EQ(readAll(flate.getStream()->getUndecodedStream()), packed);
    const Object hex = pdf.xref->fetch(3, 0);
    ASSERT_TRUE(hex.isStream());
    EXPECT_EQ(readAll(hex.getStream()), "ABC");
}

} // namespace
