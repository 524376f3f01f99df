// Rebuilding the table of damaged files by scanning them.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/objects/XRefTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace xreftest;

namespace {

std::string fixture(const char *name)
{
    return testsupport::readFile(testsupport::dataPath(std::string("objects/xref/") + name));
}

// Overwrites `count` bytes at `pos` with `fill`.
std::string overwrite(std::string data, size_t pos, size_t count, char fill)
{
    // Line breaks are kept and the length does not change, so objects stay at their offsets and
    // the line structure survives. A range that runs past the end is cut there.
    for (size_t i = pos; i < pos + count && i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r') {
            data[i] = fill;
        }
    }
    return data;
}

std::string garbageTable(const std::string &data)
{
    // The leading newline keeps the search from matching inside "startxref"; adding 1 steps over
    // it to the keyword.
    const size_t from = data.rfind("\nxref") + 1;
    // The damage stops short of the trailer, so the keyword and its dictionary remain for the scan
    // to find.
    const size_t to = data.find("trailer", from);
    return overwrite(data, from, to - from, 'x');
}

std::string wrongStartXRef(std::string data)
{
    // Skips the nine letters of the keyword and a one-byte line break to reach the first digit.
    const size_t p = data.rfind("startxref") + 10;
    const size_t end = data.find_first_of("\r\n", p);
    // The digits are replaced by equally many, so the file keeps its length: a four-digit offset
    // becomes 9997.
    return data.replace(p, end - p, std::string(end - p - 1, '9') + "7");
}

std::string withoutNewestTrailer(std::string data)
{
    // The last occurrence in the file belongs to the newest section. Swapping seven letters for
    // seven leaves all offsets as they were.
    const size_t p = data.rfind("trailer");
    return data.replace(p, 7, "trailex");
}

std::string truncated(const std::string &data)
{
    // Keeps the first 70 percent, so 1000 bytes become 700. Multiplying first matters, because 7 /
    // 10 in whole numbers is 0.
    return data.substr(0, data.size() * 7 / 10);
}

// A second, later copy of object 3 (with other content) after the last section, and startxref broken.
std::string splicedTwice(const std::string &data)
{
    // The newline in the pattern keeps "13 0 obj" from matching, and the added 1 leaves it out of
    // the copy.
    const size_t start = data.find("\n3 0 obj") + 1;
    // Six is the length of "endobj", which the copy must include to be a complete object.
    const size_t end = data.find("endobj", start) + 6;
    std::string copy = data.substr(start, end - start);
    const size_t type = copy.find("/Type");
    if (type != std::string::npos) {
        // The extra key makes the copy differ in content from the first object 3; an object
        // without a Type is copied unchanged.
        copy.insert(type, "/Spliced true ");
    }
    // The newline before the copy puts its header at the start of a line.
    return wrongStartXRef(data) + "\n" + copy + "\n";
}

// In-use entries of qpdf's own repair of the damaged file ("qpdf --show-xref" reconstructs what it
// cannot read).
std::map<int, std::pair<Goffset, int>> qpdfRepair(const std::string &damaged)
{
    // The temporary file has to outlive the command that reads it.
    testsupport::TempFile file(damaged, "damaged.pdf");
    std::map<int, std::pair<Goffset, int>> entries;
    std::istringstream in(testsupport::runCommand("qpdf --show-xref '" + file.path() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        int num, gen;
        long long offset;
        // Lines that do not yield all three values, such as those for compressed objects, are
        // skipped.
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &num, &gen, &offset) == 3) {
            entries[num] = {offset, gen};
        }
    }
    return entries;
}

struct DamageCase
{
    const char *name;
    const char *file;
    // Takes the intact bytes of the fixture and returns the damaged ones.
    std::function<std::string(const std::string &)> damage;
};

TEST(XRefReconstructTest, DamagedFilesMatchAnIndependentRepair)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf not installed";
    }
    const DamageCase cases[] = {
        {"garbage table", "classic.pdf", garbageTable},
        {"wrong startxref", "classic.pdf", wrongStartXRef},
        {"missing newest trailer", "incremental.pdf", withoutNewestTrailer},
        {"truncated", "linearized.pdf", truncated},
        {"object spliced in twice", "classic.pdf", splicedTwice},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = c.damage(fixture(c.file));
        ErrorLog log;
        OpenedTable t(damaged);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_TRUE(t.wasReconstructed);
        // Opening the file must cause exactly one rebuild notice; the count is checked again after
        // the fetches.
        EXPECT_EQ(t.notices, 1);

        const auto expected = qpdfRepair(damaged);
        // An empty list would let the loop below pass without comparing anything.
        ASSERT_FALSE(expected.empty());
        std::set<int> ours;
        for (int i = 0; i < t.xref->getEntryCount(); ++i) {
            const XRefEntry *e = t.xref->getEntry(i, false);
            if (e->type == xrefEntryUncompressed) {
                ours.insert(i);
            }
        }
        std::set<int> theirs;
        for (const auto &[num, where] : expected) {
            theirs.insert(num);
            SCOPED_TRACE("object " + std::to_string(num));
            EXPECT_EQ(t.xref->getEntry(num)->offset, where.first);
            EXPECT_EQ(t.xref->getEntry(num)->gen, where.second);
            // Fetching with the generation that qpdf reports checks that the entry leads to a
            // readable object, not just that the numbers agree.
            EXPECT_FALSE(t.xref->fetch(num, where.second).isNullObject());
        }
        // The loop above looks only at entries qpdf knows. Comparing the sets also catches objects
        // that the scan found and qpdf did not.
        EXPECT_EQ(ours, theirs);
        EXPECT_TRUE(t.xref->getCatalog().isDictObject());
        // Everything was found by the one scan.
        EXPECT_EQ(t.notices, 1);
    }
}

// An object-stream file (qpdf --object-streams=generate) without its startxref: the scan finds the
// cross-reference stream, which supplies the trailer, and the object stream, whose objects become compressed
// entries as qpdf lists them for the intact file.
TEST(XRefReconstructTest, ObjectStreamsOfARealFileAreFound)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf not installed";
    }
    const std::string path = testsupport::dataPath("objects/xref/objstm.pdf");
    // The table reads the damaged copy while qpdf below lists the intact file. The two can be
    // compared because compressed entries hold stream numbers and indexes, not file offsets.
    OpenedTable t(wrongStartXRef(fixture("objstm.pdf")));
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_EQ(t.notices, 1);
    std::istringstream in(testsupport::runCommand("qpdf --show-xref '" + path + "'"));
    std::string line;
    int compressed = 0;
    while (std::getline(in, line)) {
        int num, gen;
        long long stream, index;
        if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %lld, index = %lld", &num, &gen, &stream, &index) ==
            4) {
            SCOPED_TRACE("object " + std::to_string(num));
            const XRefEntry *e = t.xref->getEntry(num);
            EXPECT_EQ(e->type, xrefEntryCompressed);
            // For a compressed entry the offset field holds the number of the object stream and
            // gen the index within it.
            EXPECT_EQ(e->offset, stream);
            EXPECT_EQ(e->gen, index);
            // Compressed objects have generation 0; the entry's gen must not be used here, as it
            // is the index.
            EXPECT_FALSE(t.xref->fetch(num, 0).isNullObject());
            ++compressed;
        }
    }
    // Guards against a pass without comparisons, for example if no line of the output matched the
    // pattern.
    EXPECT_GT(compressed, 5);
    EXPECT_TRUE(t.xref->getCatalog().isDictObject());
    EXPECT_EQ(t.notices, 1);
}

TEST(XRefReconstructTest, HeaderPrecedence)
{
    // There is no table and no startxref in this text, so the entries can come only from the
    // object headers.
    const std::string file = "%PDF-1.4\n"
                             "1 0 obj << /Type /Catalog >> endobj\n"
                             "7 0 obj (first) endobj\n"
                             "7 0 obj (second) endobj\n"
                             "8 1 obj (generation one) endobj\n"
                             "8 0 obj (generation zero) endobj\n"
                             "9\n0\nobj (split over lines) endobj\n"
                             "trailer << /Root 1 0 R >>\n";
    OpenedTable t(file, 0);
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_EQ(t.notices, 1);
    // Strings are rendered in hex, and this one is "second": with equal generations the later
    // header wins.
    EXPECT_EQ(render(t.xref->fetch(7, 0)), "<7365636f6e64>");
    // The header with generation 0 comes later in the file but does not replace the higher
    // generation.
    EXPECT_EQ(t.xref->getEntry(8)->gen, 1);
    EXPECT_EQ(render(t.xref->fetch(8, 1)), "<67656e65726174696f6e206f6e65>");
    EXPECT_EQ(t.xref->getEntry(9)->type, xrefEntryUncompressed);
    // The offset is that of the object number, even with the header spread over three lines.
    EXPECT_EQ(t.xref->getEntry(9)->offset, static_cast<Goffset>(file.find("9\n0\nobj")));
}

TEST(XRefReconstructTest, TrailersAreSeenAtLineStartsOnly)
{
    struct Case
    {
        const char *name;
        const char *trailerLine;
        bool found;
    };
    // Leading spaces are allowed and a lone carriage return counts as a line end, but other text
    // before the keyword hides it.
    const Case cases[] = {
        {"at the line start", "trailer << /Root 1 0 R >>\n", true},
        {"after spaces", "   trailer << /Root 1 0 R >>\n", true},
        {"after other text", "x trailer << /Root 1 0 R >>\n", false},
        {"after a carriage return", "\rtrailer << /Root 1 0 R >>\r", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        OpenedTable t(std::string("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n") + c.trailerLine, 0);
        // The catalog object is present in every case, so validity depends on the trailer alone.
        EXPECT_EQ(t.xref->isValid(), c.found);
        EXPECT_EQ(log.count("Couldn't find trailer dictionary"), c.found ? 0 : 1);
    }
}

TEST(XRefReconstructTest, LastTrailerWinsExceptForTheCatalogRebuild)
{
    // Object 3 is not a dictionary: the catalog rebuild keeps the first trailer's root.
    const std::string file = "%PDF-1.4\n"
                             "1 0 obj << /Type /Catalog /N 1 >> endobj\n"
                             "trailer << /Root 1 0 R >>\n"
                             "3 0 obj 5 endobj\n"
                             "trailer << /Root 3 0 R >>\n";
    OpenedTable t(file, 0);
    ASSERT_TRUE(t.xref->isValid());
    // This must be read before getCatalog, which changes the root.
    EXPECT_EQ(t.xref->getRootNum(), 3);
    // Root 3 turns out to be the integer 5, so a second rebuild runs and settles on object 1,
    // which brings the notices to 2.
    Object catalog = t.xref->getCatalog();
    ASSERT_TRUE(catalog.isDictObject());
    EXPECT_EQ(t.xref->getRootNum(), 1);
    EXPECT_EQ(t.notices, 2);
}

TEST(XRefReconstructTest, StreamsFoundByTheScan)
{
    // An object stream holding 4 and 5 (5 was also seen as an uncompressed header), and a cross-reference
    // stream whose Root names the catalog.
    const std::string objStm = "4 0 5 6 (four)(five)";
    // One row of three zero bytes describes a free entry 0, so this stream contributes its
    // dictionary but lists no objects.
    const std::string xrefRows = xrefStreamData({{0, 0, 0}}, 1, 1, 1);
    std::string file = "%PDF-1.5\n"
                       "1 0 obj << /Type /Catalog >> endobj\n"
                       "5 0 obj (uncompressed five) endobj\n"
                       "2 0 obj\n" +
                       streamObjectBody("/Type /ObjStm /N 2 /First 8", objStm) +
                       "\nendobj\n"
                       "3 0 obj\n" +
                       streamObjectBody("/Type /XRef /Size 1 /W [1 1 1] /Root 1 0 R", xrefRows) + "\nendobj\n";
    {
        OpenedTable t(file, 0);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.xref->getRootNum(), 1);
        // The copy in the object stream replaces the entry made from the plain header, and the
        // fetch below yields "five" instead of "uncompressed five".
        EXPECT_EQ(t.xref->getEntry(5)->type, xrefEntryCompressed);
        EXPECT_EQ(render(t.xref->fetch(4, 0)), "<666f7572>");
        EXPECT_EQ(render(t.xref->fetch(5, 0)), "<66697665>");
        // Both "endstream" keywords are recorded, in file order.
        Goffset end = 0;
        // Asking from 0 gives the first keyword in the file, which closes the object stream.
        ASSERT_TRUE(t.xref->getStreamEnd(0, &end));
        EXPECT_EQ(end, static_cast<Goffset>(file.find("endstream")));
    }
    {
        // A cross-reference stream whose root lies beyond every object seen is not taken.
        std::string stale = file;
        // The highest object number in the file is 5, so a root of 99 cannot be among the objects
        // seen. The text grows by one byte, which does no harm because the file records no
        // offsets.
        stale.replace(stale.find("/Root 1 0 R"), 11, "/Root 99 0 R");
        ErrorLog log;
        OpenedTable t(stale, 0);
        EXPECT_FALSE(t.xref->isValid());
        EXPECT_EQ(log.count("Couldn't find trailer dictionary"), 1);
        EXPECT_EQ(t.xref->getErrorCode(), 3);
    }
}

TEST(XRefReconstructTest, WrongStreamLengthIsRepairedWithTheRecordedEnd)
{
    // Length says 3 although the data have 8 bytes, so no "endstream" follows where the length
    // ends.
    const std::string file = "%PDF-1.4\n"
                             "1 0 obj << /Type /Catalog >> endobj\n"
                             "2 0 obj << /Length 3 >>\nstream\nabcdefgh\nendstream\nendobj\n"
                             "trailer << /Root 1 0 R >>\n";
    OpenedTable t(file, 0);
    ASSERT_TRUE(t.xref->isValid());
    Object s = t.xref->fetch(2, 0);
    ASSERT_TRUE(s.isStream());
    std::string data;
    s.getStream()->readAllIntoString(&data);
    // Only the first 8 bytes are compared, which leaves open whether the line break before
    // "endstream" counts as data.
    EXPECT_EQ(data.substr(0, 8), "abcdefgh");
}

TEST(XRefReconstructTest, ExplicitEntriesFollowTheScanRules)
{
    XRef x;
    EXPECT_TRUE(x.constructXRefEntry(3, 2, 100, xrefEntryUncompressed));
    // Storing number 3 in an empty table grows it to 256 entries at once, not just to the 4
    // needed.
    EXPECT_EQ(x.getEntryCount(), 256);
    // A lower generation does not replace a used entry.
    EXPECT_TRUE(x.constructXRefEntry(3, 1, 200, xrefEntryUncompressed));
    EXPECT_EQ(x.getEntry(3)->offset, 100);
    // An equal generation does replace the entry, and the type changes along with the offset.
    EXPECT_TRUE(x.constructXRefEntry(3, 2, 300, xrefEntryCompressed));
    EXPECT_EQ(x.getEntry(3)->offset, 300);
    EXPECT_EQ(x.getEntry(3)->type, xrefEntryCompressed);
    // A number beyond what the table can grow to is refused with false.
    EXPECT_FALSE(x.constructXRefEntry(40000000, 0, 1, xrefEntryUncompressed));
}

} // namespace
