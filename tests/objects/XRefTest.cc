// Reading cross-reference tables: entries, fetching, object streams, lazy sections and their limits.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "objects/ObjectStreamParser.h"
#include "tests/objects/XRefTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace xreftest;

namespace {

struct OracleEntry
{
    XRefEntryType type;
    Goffset offset; // offset, or object-stream number
    int gen;        // generation, or index
};

// Parses "qpdf --show-xref": "N/G: uncompressed; offset = X" and "N/G: compressed; stream = S, index = I".
std::map<int, OracleEntry> qpdfShowXRef(const std::string &path, const std::string &options = "")
{
    std::map<int, OracleEntry> entries;
    std::istringstream in(testsupport::runCommand("qpdf " + options + " --show-xref '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        int num, gen;
        long long a, b;
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &num, &gen, &a) == 3) {
            entries[num] = {xrefEntryUncompressed, a, gen};
        } else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %lld, index = %lld", &num, &gen, &a, &b) ==
                   4) {
            entries[num] = {xrefEntryCompressed, a, static_cast<int>(b)};
        }
    }
    return entries;
}

// "num gen rendering" lines of dump_objects.py (pikepdf).
std::map<std::pair<int, int>, std::string> pikepdfObjects(const std::string &path)
{
    std::map<std::pair<int, int>, std::string> objects;
    std::istringstream in(testsupport::runCommand(std::string(testsupport::systemPython()) + " '" +
                                                  testsupport::dataPath("objects/xref/dump_objects.py") + "' '" + path +
                                                  "'"));
    std::string line;
    while (std::getline(in, line)) {
        int num, gen, used = 0;
        if (std::sscanf(line.c_str(), "%d %d %n", &num, &gen, &used) >= 2 && used > 0) {
            objects[{num, gen}] = line.substr(used);
        }
    }
    return objects;
}

// The first row of the last classic table that starts at object 0: a linearized file's main table.
Goffset mainTableEntries(const std::string &data)
{
    const size_t xref = data.rfind("xref\n0 ");
    if (xref == std::string::npos) {
        return 0;
    }
    const size_t header = data.find('\n', xref + 5);
    return static_cast<Goffset>(header + 1);
}

struct FixtureCase
{
    const char *file;
    bool linearized;
};

class XRefFixtureTest : public ::testing::TestWithParam<FixtureCase>
{
};

// Every in-use entry as qpdf lists it, every object as pikepdf reads it.
TEST_P(XRefFixtureTest, EntriesAndObjectsMatchIndependentReaders)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf not installed";
    }
    const std::string path = testsupport::dataPath(std::string("objects/xref/") + GetParam().file);
    std::string bytes = testsupport::readFile(path);
    ASSERT_FALSE(bytes.empty());
    const Goffset mainEntries = GetParam().linearized ? mainTableEntries(bytes) : 0;
    OpenedTable t(bytes, -1, mainEntries);
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_FALSE(t.wasReconstructed);
    EXPECT_EQ(t.notices, 0);

    const auto expected = qpdfShowXRef(path);
    ASSERT_FALSE(expected.empty());
    for (const auto &[num, want] : expected) {
        SCOPED_TRACE("object " + std::to_string(num));
        XRefEntry *e = t.xref->getEntry(num);
        EXPECT_EQ(e->type, want.type);
        EXPECT_EQ(e->offset, want.offset);
        EXPECT_EQ(e->gen, want.gen);
    }

    const auto objects = pikepdfObjects(path);
    ASSERT_FALSE(objects.empty());
    for (const auto &[ref, rendering] : objects) {
        SCOPED_TRACE("object " + std::to_string(ref.first));
        EXPECT_EQ(render(t.xref->fetch(ref.first, ref.second)), rendering);
    }
    EXPECT_FALSE(t.wasReconstructed);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XRefFixtureTest,
                         ::testing::Values(FixtureCase{"classic.pdf", false}, FixtureCase{"objstm.pdf", false},
                                           FixtureCase{"incremental.pdf", false}, FixtureCase{"linearized.pdf", true}),
                         [](const auto &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Every PDF file committed for any subsystem (made by qpdf, mutool, pikepdf, PyMuPDF, reportlab; some of
// them encrypted, some damaged on purpose) read as qpdf reads or repairs it.
TEST(XRefSweepTest, CommittedFilesMatchQpdf)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf not installed";
    }
    int compared = 0;
    for (const auto &item : std::filesystem::recursive_directory_iterator(testsupport::dataPath(""))) {
        if (!item.is_regular_file() || item.path().extension() != ".pdf") {
            continue;
        }
        const std::string path = item.path().string();
        // 0: read as it is; 3: read after qpdf's own repair; anything else: encrypted with a password, most
        // of the encrypted fixtures with "user".
        std::string options;
        int status = -1;
        testsupport::runCommand("qpdf --show-xref '" + path + "' >/dev/null 2>&1", &status);
        if (status != 0 && status != 3) {
            options = "--password=user";
            testsupport::runCommand("qpdf " + options + " --show-xref '" + path + "' >/dev/null 2>&1", &status);
        }
        if (status != 0 && status != 3) {
            continue;
        }
        SCOPED_TRACE(path);
        ErrorLog log;
        OpenedTable t(testsupport::readFile(path));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.wasReconstructed, status == 3);
        for (const auto &[num, want] : qpdfShowXRef(path, options)) {
            const XRefEntry *e = t.xref->getEntry(num);
            EXPECT_EQ(e->type, want.type) << num;
            EXPECT_EQ(e->offset, want.offset) << num;
            EXPECT_EQ(e->gen, want.gen) << num;
        }
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

TEST(XRefLazyTest, OnlyTheNewestSectionIsReadAtOpen)
{
    // incremental.pdf holds four sections (three incremental saves by PyMuPDF); the newest lists 2, 9 and 19.
    OpenedTable t(testsupport::readFile(testsupport::dataPath("objects/xref/incremental.pdf")));
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_EQ(t.xref->getSectionsRead(), 1);
    EXPECT_EQ(t.xref->getEntry(2)->type, xrefEntryUncompressed);
    EXPECT_EQ(t.xref->getSectionsRead(), 1);

    // Object 3 was written by the original file only: reaching it reads the older sections, newest first.
    EXPECT_EQ(t.xref->getEntry(3)->type, xrefEntryUncompressed);
    EXPECT_EQ(t.xref->getSectionsRead(), 4);
    EXPECT_TRUE(t.xref->fetch(3, 0).isDictObject());
    EXPECT_FALSE(t.wasReconstructed);
}

TEST(XRefLazyTest, LinearizedMainTableIsReadRowByRow)
{
    // linearized.pdf (qpdf --linearize): the first-page section lists 11 to 17, the main table 0 to 10.
    const std::string bytes = testsupport::readFile(testsupport::dataPath("objects/xref/linearized.pdf"));
    const Goffset mainEntries = mainTableEntries(bytes);
    OpenedTable t(bytes, -1, mainEntries);
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_EQ(t.xref->getSectionsRead(), 1);
    const XRefEntry *e = t.xref->getEntry(3);
    EXPECT_EQ(e->type, xrefEntryUncompressed);
    char row[21] = {};
    std::snprintf(row, sizeof(row), "%010lld %05d n", static_cast<long long>(e->offset), e->gen);
    EXPECT_EQ(bytes.substr(mainEntries + 3 * 20, 18), row);
    EXPECT_TRUE(t.xref->fetch(3, 0).isDictObject() || t.xref->fetch(3, 0).isStream());
    // The main table itself was never read as a section.
    EXPECT_EQ(t.xref->getSectionsRead(), 1);
    ErrorLog log;
    EXPECT_EQ(t.xref->getEntry(t.xref->getEntryCount())->type, xrefEntryNone);
    EXPECT_TRUE(log.contains("Request for out-of-bounds XRef entry"));
}

// A classic section whose trailer names an XRefStm stream and an older classic section through Prev.
struct HybridFile
{
    HybridFile()
    {
        b.addObject(1, 0, "<< /Type /Catalog >>");
        b.addObject(2, 0, "(old 2)");
        b.addObject(3, 0, "(old 3)");
        b.addObject(4, 0, "(old 4)");
        const Goffset old = b.addClassicSection({1, 2, 3, 4}, "/Size 7 /Root 1 0 R");

        const Goffset stream2 = b.addObject(2, 0, "(stream 2)");
        const Goffset stream3 = b.addObject(3, 0, "(stream 3)");
        const Goffset classic2 = b.addObject(2, 0, "(classic 2)");
        // Rows for objects 2, 3 and 6 (6 as compressed in a stream that does not exist).
        const std::string rows = xrefStreamData({{1, static_cast<unsigned long long>(stream2), 0},
                                                 {1, static_cast<unsigned long long>(stream3), 0},
                                                 {2, 40, 0}},
                                                1, 4, 2);
        const Goffset xrefStm =
            b.addObject(5, 0, streamObjectBody("/Type /XRef /Size 7 /W [1 4 2] /Index [2 2 6 1]", rows));

        const Goffset newest = b.offset();
        char row[32];
        std::snprintf(row, sizeof(row), "%010lld 00000 n\r\n", static_cast<long long>(classic2));
        b.append(std::string("xref\n0 1\n0000000000 65535 f\r\n2 1\n") + row + "6 1\n0000000000 00001 f\r\n" +
                 "trailer\n<< /Size 7 /Root 1 0 R /Prev " + std::to_string(old) + " /XRefStm " +
                 std::to_string(xrefStm) + " >>\n");
        b.addStartXRef(newest);
    }
    PdfBuilder b;
};

TEST(XRefHybridTest, ClassicRowsWinOverXRefStmWhichWinsOverPrev)
{
    HybridFile f;
    OpenedTable t(f.b.data);
    ASSERT_TRUE(t.xref->isValid());
    EXPECT_FALSE(t.xref->hasStreamSection());
    EXPECT_EQ(render(t.xref->fetch(2, 0)), "<" + std::string("636c61737369632032") + ">"); // "classic 2"
    EXPECT_EQ(render(t.xref->fetch(3, 0)), "<73747265616d2033>");                          // "stream 3"
    EXPECT_EQ(render(t.xref->fetch(4, 0)), "<6f6c642034>");                                // "old 4"
    // The classic row marks 6 free although the stream lists it as compressed.
    EXPECT_EQ(t.xref->getEntry(6)->type, xrefEntryFree);
    EXPECT_FALSE(t.wasReconstructed);
    // qpdf resolves the same precedence for the objects in use (it lets the stream's row for 6 stand, where
    // this table keeps the newer free row).
    if (testsupport::haveTool("qpdf")) {
        testsupport::TempFile file(f.b.data, "hybrid.pdf");
        auto expected = qpdfShowXRef(file.path());
        expected.erase(6);
        ASSERT_EQ(expected.size(), 4u);
        for (const auto &[num, want] : expected) {
            SCOPED_TRACE("object " + std::to_string(num));
            EXPECT_EQ(t.xref->getEntry(num)->type, want.type);
            EXPECT_EQ(t.xref->getEntry(num)->offset, want.offset);
        }
    }
}

// A file whose single cross-reference stream has the given dictionary entries and rows; objects 1 (catalog)
// and 2 (an integer) are in use.
std::string xrefStreamFile(const std::string &dictEntries, const std::function<std::string(Goffset, Goffset)> &rows)
{
    PdfBuilder b;
    const Goffset o1 = b.addObject(1, 0, "<< /Type /Catalog >>");
    const Goffset o2 = b.addObject(2, 0, "42");
    const Goffset pos = b.offset();
    b.addObject(3, 0, streamObjectBody("/Type /XRef /Root 1 0 R " + dictEntries, rows(o1, o2)));
    b.addStartXRef(pos);
    return b.data;
}

TEST(XRefStreamTest, WidthsAndIndexForms)
{
    const auto standard = [](Goffset o1, Goffset o2) {
        return xrefStreamData(
            {{0, 0, 65535}, {1, static_cast<unsigned long long>(o1), 0}, {1, static_cast<unsigned long long>(o2), 0}},
            1, 2, 1);
    };
    {
        // Widths 1 2 1 without Index cover 0 .. Size - 1.
        OpenedTable t(xrefStreamFile("/Size 3 /W [1 2 1]", standard));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_TRUE(t.xref->hasStreamSection());
        EXPECT_FALSE(t.wasReconstructed);
        EXPECT_EQ(t.xref->fetch(2, 0).getInt(), 42);
        EXPECT_EQ(t.xref->getEntry(0)->type, xrefEntryFree);
    }
    {
        // Widths 0 2 0: every row is in use with generation 0.
        OpenedTable t(xrefStreamFile("/Size 3 /W [0 2 0] /Index [1 2]", [](Goffset o1, Goffset o2) {
            return xrefStreamData(
                {{0, static_cast<unsigned long long>(o1), 0}, {0, static_cast<unsigned long long>(o2), 0}}, 0, 2, 0);
        }));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.xref->getEntry(2)->type, xrefEntryUncompressed);
        EXPECT_EQ(t.xref->fetch(2, 0).getInt(), 42);
    }
    {
        // An empty Index reads no rows at all.
        ErrorLog log;
        OpenedTable t(xrefStreamFile("/Size 3 /W [1 2 1] /Index []", standard));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.xref->getEntry(2)->type, xrefEntryFree);
        EXPECT_TRUE(log.contains("Invalid XRef entry 2"));
        EXPECT_FALSE(t.wasReconstructed);
    }
}

TEST(XRefStreamTest, WidthLimitsAreEnforced)
{
    struct Case
    {
        const char *w;
        bool accepted;
    };
    const Case cases[] = {{"[1 2 1]", true},  {"[4 8 8]", true},  {"[5 2 1]", false},
                          {"[1 9 1]", false}, {"[1 2 9]", false}, {"[1 2]", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        int w[3] = {0, 0, 0};
        std::sscanf(c.w, "[%d %d %d]", &w[0], &w[1], &w[2]);
        const int w0 = std::min(w[0], 4), w1 = std::min(w[1], 8), w2 = std::min(w[2], 8);
        ErrorLog log;
        OpenedTable t(xrefStreamFile(std::string("/Size 3 /W ") + c.w, [&](Goffset o1, Goffset o2) {
            return xrefStreamData(
                {{0, 0, 0}, {1, static_cast<unsigned long long>(o1), 0}, {1, static_cast<unsigned long long>(o2), 0}},
                w0, w1, w2);
        }));
        // A refused stream leaves only scanning, which finds the objects and the stream's Root.
        EXPECT_EQ(t.wasReconstructed, !c.accepted);
        EXPECT_EQ(t.xref->fetch(2, 0).getInt(), 42);
    }
}

TEST(XRefStreamTest, GenerationLimitsAndObjectZero)
{
    const auto rows = [](unsigned long long gen0, unsigned long long gen2) {
        return [=](Goffset o1, Goffset o2) {
            return xrefStreamData({{0, 0, gen0},
                                   {1, static_cast<unsigned long long>(o1), 0},
                                   {1, static_cast<unsigned long long>(o2), gen2}},
                                  1, 4, 4);
        };
    };
    {
        OpenedTable t(xrefStreamFile("/Size 3 /W [1 4 4]", rows(0xffffffffULL, 0)));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_FALSE(t.wasReconstructed);
        EXPECT_EQ(t.xref->getEntry(0)->gen, 65535);
    }
    {
        ErrorLog log;
        OpenedTable t(xrefStreamFile("/Size 3 /W [1 4 4]", rows(0, 0xffffffffULL)));
        EXPECT_TRUE(t.wasReconstructed);
        EXPECT_TRUE(log.contains("Gen inside xref table too large (bigger than INT_MAX)"));
    }
}

TEST(XRefChainTest, LoopsInThePrevChainAreCut)
{
    {
        // Prev pointing at its own section.
        PdfBuilder b;
        b.addObject(1, 0, "<< /Type /Catalog >>");
        const Goffset pos = b.offset();
        b.addClassicSection({1}, "/Size 3 /Root 1 0 R /Prev " + std::to_string(pos));
        b.addStartXRef(pos);
        ErrorLog log;
        OpenedTable t(b.data);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(log.count("Infinite loop in xref table"), 1);
        EXPECT_TRUE(t.xref->fetch(1, 0).isDictObject());
    }
    {
        // Two sections naming each other; object 2 is in neither, so reading goes round until the loop shows.
        PdfBuilder b;
        b.addObject(1, 0, "<< /Type /Catalog >>");
        b.addObject(2, 0, "(two)");
        const Goffset a = b.offset();
        const std::string aText = "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 3 /Root 1 0 R /Prev ";
        const Goffset bPos = a + static_cast<Goffset>(aText.size()) + 14;
        char prev[32];
        std::snprintf(prev, sizeof(prev), "%010lld", static_cast<long long>(bPos));
        b.append(aText + prev + " >>\n");
        ASSERT_EQ(b.offset(), bPos);
        char row[32];
        std::snprintf(row, sizeof(row), "%010lld 00000 n\r\n", static_cast<long long>(b.objectOffset(1)));
        b.append(std::string("xref\n1 1\n") + row + "trailer\n<< /Size 3 /Prev " + std::to_string(a) + " >>\n");
        b.addStartXRef(a);
        ErrorLog log;
        OpenedTable t(b.data);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.notices, 0);
        EXPECT_EQ(render(t.xref->fetch(2, 0)), "<74776f>");
        EXPECT_EQ(log.count("Circular XRef"), 1);
        EXPECT_EQ(t.notices, 1);
    }
}

TEST(XRefChainTest, TrailerQuirks)
{
    {
        // A subsection numbered from 1 whose first row is the head of the free list is read from 0; Prev given
        // as a reference continues at the offset named by its object number.
        PdfBuilder b;
        b.addObject(1, 0, "<< /Type /Catalog >>");
        b.addObject(2, 0, "(old)");
        const Goffset old = b.addClassicSection({1, 2}, "/Size 3 /Root 1 0 R");
        const Goffset pos = b.offset();
        char row[32];
        std::snprintf(row, sizeof(row), "%010lld 00000 n\r\n", static_cast<long long>(b.objectOffset(1)));
        b.append(std::string("xref\n1 2\n0000000000 65535 f\r\n") + row + "trailer\n<< /Size 3 /Root 1 0 R /Prev " +
                 std::to_string(old) + " 0 R >>\n");
        b.addStartXRef(pos);
        ErrorLog log;
        OpenedTable t(b.data);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(t.xref->getEntry(0)->gen, 65535);
        EXPECT_EQ(t.xref->getEntry(0)->type, xrefEntryFree);
        EXPECT_EQ(t.xref->getEntry(1)->offset, b.objectOffset(1));
        EXPECT_EQ(render(t.xref->fetch(2, 0)), "<6f6c64>");
        EXPECT_FALSE(t.wasReconstructed);
    }
    {
        // A Size written as a reference does not count.
        PdfBuilder b;
        b.addObject(1, 0, "<< /Type /Catalog >>");
        b.addObject(2, 0, "3");
        const Goffset pos = b.addClassicSection({1, 2}, "/Size 2 0 R /Root 1 0 R");
        b.addStartXRef(pos);
        ErrorLog log;
        OpenedTable t(b.data);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_TRUE(log.contains("No valid XRef size in trailer"));
    }
}

TEST(XRefObjectStreamTest, CompressedObjectsAndTheirChecks)
{
    // Objects 3 and 4 live in object stream 2 at indexes 0 and 1.
    const std::string file = objectStreamFile("3 0 4 5 ", "(abc)<< /K 7 >>", "2", {{3, 0}, {4, 1}});
    {
        OpenedTable t(file);
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(render(t.xref->fetch(3, 0)), "<616263>");
        EXPECT_EQ(render(t.xref->fetch(4, 0)), "<< /K 7 >>");
        // The generation in a reference to a compressed object is not compared.
        EXPECT_EQ(render(t.xref->fetch(4, 9)), "<< /K 7 >>");
    }
    {
        // An index outside the stream, or a number that the stream does not record there, gives null without
        // rebuilding anything.
        OpenedTable t(objectStreamFile("3 0 4 5 ", "(abc)<< /K 7 >>", "2", {{3, 1}, {4, 5}}));
        EXPECT_TRUE(t.xref->fetch(3, 0).isNullObject());
        EXPECT_TRUE(t.xref->fetch(4, 0).isNullObject());
        EXPECT_EQ(t.notices, 0);
    }
}

TEST(XRefObjectStreamTest, ObjectsLieAtFirstPlusTheirOffsets)
{
    // Bytes between the offset table and the first object are legal; offsets count from First.
    struct Case
    {
        const char *name;
        std::string header;
        std::string objects;
    };
    const Case cases[] = {
        {"no gap", "3 0 4 5 ", "(abc)<< /K 7 >>"},
        {"gap shorter than the table", "3 3 4 8 ", "xyz(abc)<< /K 7 >>"},
        {"gap longer than the table", "3 12 4 17 ", "/Junk[1 2 3](abc)<< /K 7 >>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedTable t(objectStreamFile(c.header, c.objects, "2", {{3, 0}, {4, 1}}));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(render(t.xref->fetch(3, 0)), "<616263>");
        EXPECT_EQ(render(t.xref->fetch(4, 0)), "<< /K 7 >>");
    }
}

TEST(XRefObjectStreamTest, ObjectsEndAtTheNextOffset)
{
    // Tokens that run on into the next object's bytes are cut where that object starts, however the reader
    // takes the bytes of the stream.
    struct Case
    {
        const char *objects;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"1234", "12", "34"},
        {"truenull", "true", "null"},
        {"/Ab/Cd", "/Ab", "/Cd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.objects);
        const std::string header = "3 0 4 " + std::to_string(std::string_view(c.first).size()) + " ";
        OpenedTable t(objectStreamFile(header, c.objects, "2", {{3, 0}, {4, 1}}));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_EQ(render(t.xref->fetch(3, 0)), c.first);
        EXPECT_EQ(render(t.xref->fetch(4, 0)), c.second);
    }
}

TEST(XRefObjectStreamTest, ObjectsReadOnRequestOrWholeAgreeInAnyOrder)
{
    // A stream is kept decoded and its objects parsed when first asked for, unless its data are too large to
    // keep: it is then parsed whole at once. Either way each object is the one at its offset, cut where the
    // next begins, and asking again gives the very same value.
    const std::string gap(ObjectStreamParser::maxKeptBytes, ' ');
    struct Case
    {
        const char *name;
        std::string header;
        std::string objects;
    };
    const Case cases[] = {
        {"kept", "3 0 4 5 5 15 ", "(abc)<< /K 7 >>[1 2]"},
        {"too large to keep", "3 0 4 5 5 " + std::to_string(gap.size() + 15) + " ",
         "(abc)<< /K 7 >>" + gap + "[1 2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedTable t(objectStreamFile(c.header, c.objects, "3", {{3, 0}, {4, 1}, {5, 2}}, true));
        ASSERT_TRUE(t.xref->isValid());
        const Object last = t.xref->fetch(5, 0);
        EXPECT_EQ(render(last), "[1 2]");
        EXPECT_EQ(render(t.xref->fetch(3, 0)), "<616263>");
        const Object dict = t.xref->fetch(4, 0);
        EXPECT_EQ(render(dict), "<< /K 7 >>");
        EXPECT_EQ(t.xref->fetch(4, 0).getDictPtr(), dict.getDictPtr());
        EXPECT_EQ(t.xref->fetch(5, 0).getArray(), last.getArray());
        EXPECT_EQ(t.notices, 0);
    }
}

TEST(XRefObjectStreamTest, HostileHeadersAreRefused)
{
    struct Case
    {
        const char *name;
        std::string header;
        std::string n;
        const char *message;
    };
    const Case cases[] = {
        {"decreasing offsets", "3 5 4 0 ", "2", nullptr},
        {"negative offset", "3 -1 4 0 ", "2", nullptr},
        {"too many objects", "3 0 4 5 ", "1000001", "Too many objects in an object stream"},
        // A million objects are allowed; this header is then too short for them.
        {"a million objects", "3 0 4 5 ", "1000000", nullptr},
        {"N zero", "3 0 4 5 ", "0", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        OpenedTable t(objectStreamFile(c.header, "(abc)<< /K 7 >>", c.n, {{3, 0}, {4, 1}}));
        ASSERT_TRUE(t.xref->isValid());
        EXPECT_TRUE(t.xref->fetch(3, 0).isNullObject());
        EXPECT_EQ(log.count("Too many objects in an object stream"), c.message ? 1 : 0);
        // The newest section is a stream, so a failed fetch does not rebuild.
        EXPECT_EQ(t.notices, 0);
    }
}

TEST(XRefFetchTest, GuardsAndFallbacks)
{
    {
        // A stream whose Length refers to the stream itself gets null for the inner reference.
        ErrorLog log;
        OpenedTable t(classicFile({"<< /Type /Catalog >>", "<< /Length 2 0 R >>\nstream\nabcd\nendstream"}));
        Object s = t.xref->fetch(2, 0);
        EXPECT_TRUE(s.isStream());
        EXPECT_TRUE(log.contains("Bad 'Length' attribute in stream"));
    }
    {
        // "12 0 obj12": the creator meant the integer.
        PdfBuilder b;
        b.addObject(1, 0, "<< /Type /Catalog >>");
        b.offsets[2] = b.offset();
        b.append("2 0 obj12\nendobj\n");
        const Goffset pos = b.addClassicSection({1, 2}, "/Size 3 /Root 1 0 R");
        b.addStartXRef(pos);
        ErrorLog log;
        OpenedTable t(b.data);
        Object o = t.xref->fetch(2, 0);
        ASSERT_TRUE(o.isInt());
        EXPECT_EQ(o.getInt(), 12);
        EXPECT_EQ(log.count("Cmd was not obj but obj12, assuming the creator meant obj 12"), 1);
    }
    {
        // Object 0 is free: the table is rebuilt once by scanning, and the object stays null.
        ErrorLog log;
        OpenedTable t(classicFile({"<< /Type /Catalog >>"}));
        EXPECT_TRUE(t.xref->fetch(0, 0).isNullObject());
        EXPECT_EQ(log.count("xref num 0 not found but needed, try to reconstruct"), 1);
        EXPECT_EQ(t.notices, 1);
        EXPECT_TRUE(t.xref->fetch(0, 0).isNullObject());
        EXPECT_EQ(t.notices, 1);
        EXPECT_TRUE(t.xref->getCatalog().isDictObject());
    }
    {
        // A generation mismatch is not found either; with edits in memory nothing is rebuilt.
        ErrorLog log;
        OpenedTable t(classicFile({"<< /Type /Catalog >>", "(x)"}));
        t.xref->setModifiedObject(std::make_unique<Object>(5).get(), {1, 0});
        EXPECT_TRUE(t.xref->fetch(2, 3).isNullObject());
        EXPECT_TRUE(log.contains("document has changes, reconstruct aborted"));
        EXPECT_EQ(t.notices, 0);
        EXPECT_EQ(t.xref->fetch(1, 0).getInt(), 5);
    }
}

TEST(XRefFetchTest, ChainsOfIndirectLengthsEndAtTheNestingLimit)
{
    // Each stream's Length is the next stream: every fetch nests another one until the parser's limit.
    std::vector<std::string> bodies = {"<< /Type /Catalog >>"};
    constexpr int chain = 1500;
    for (int i = 2; i < chain; ++i) {
        bodies.push_back("<< /Length " + std::to_string(i + 1) + " 0 R >>\nstream\nab\nendstream");
    }
    bodies.push_back("2");
    OpenedTable t(classicFile(bodies));
    ErrorLog log;
    EXPECT_TRUE(t.xref->fetch(2, 0).isStream());
    EXPECT_TRUE(t.xref->fetch(chain, 0).isInt());
    EXPECT_EQ(t.notices, 0);
}

TEST(XRefFetchTest, EndPositionAndStreamEnds)
{
    OpenedTable t(classicFile({"<< /Type /Catalog >>", "[1 2]"}));
    Goffset end = 0;
    Object o = t.xref->fetch(2, 0, 0, &end);
    ASSERT_TRUE(o.isArray());
    const Goffset objStart = t.xref->getEntry(2)->offset;
    EXPECT_GT(end, objStart + static_cast<Goffset>(std::string("2 0 obj\n[1 2]").size()) - 1);
    EXPECT_LE(end, static_cast<Goffset>(t.data.size()));

    // Nothing recorded before a rebuild.
    Goffset streamEnd = 0;
    EXPECT_FALSE(t.xref->getStreamEnd(0, &streamEnd));
    EXPECT_EQ(t.xref->getNumEntry(objStart + 3), 2);
    EXPECT_EQ(t.xref->getNumEntry(1), 0);
}

// The object holding a byte: the entry that is not free with the largest offset below it, compared with a
// plain scan of every entry, also after entries change.
TEST(XRefFetchTest, NumEntryAgreesWithAScanOfEveryEntry)
{
    XRef x;
    auto scan = [&](Goffset offset) {
        int res = 0;
        Goffset resOffset = x.getEntry(0, false)->offset;
        for (int i = 1; i < x.getEntryCount(); ++i) {
            const XRefEntry *e = x.getEntry(i, false);
            if (e->type != xrefEntryFree && e->offset < offset && e->offset >= resOffset) {
                res = i;
                resOffset = e->offset;
            }
        }
        return res;
    };
    EXPECT_EQ(x.getNumEntry(10), -1);
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 5000;
    };
    x.add(0, 65535, 0, false);
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i < 300; ++i) {
            x.add(i, 0, next(), next() % 4 != 0);
        }
        // Two entries at one offset: the higher number wins.
        x.add(400, 0, 777, true);
        x.add(401, 0, 777, true);
        for (Goffset offset : {Goffset(0), Goffset(1), Goffset(778), Goffset(2500), Goffset(4999), Goffset(9000)}) {
            EXPECT_EQ(x.getNumEntry(offset), scan(offset)) << offset;
        }
        x.removeIndirectObject({401, 0});
        EXPECT_EQ(x.getNumEntry(778), scan(778));
    }
}

TEST(XRefPermissionsTest, BitsAndOwnerPassword)
{
    XRef unencrypted;
    EXPECT_TRUE(unencrypted.okToPrint() && unencrypted.okToCopy() && unencrypted.okToPrintHighRes());
    unsigned char *key = reinterpret_cast<unsigned char *>(1);
    CryptAlgorithm alg = cryptAES;
    int len = 7;
    unencrypted.getEncryptionParameters(&key, &alg, &len);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(alg, cryptRC4);
    EXPECT_EQ(len, 0);

    const unsigned char fileKey[40] = {1, 2, 3};
    XRef x;
    // Print allowed, copy forbidden, high-resolution print (bit 12) forbidden.
    x.setEncryption(0xfffc & ~0x10 & ~0x800, true, fileKey, 40, 2, 3, cryptRC4);
    EXPECT_TRUE(x.okToCopy());
    EXPECT_FALSE(x.okToCopy(true));
    EXPECT_TRUE(x.okToPrint(true));
    // With the owner password accepted, bit 12 alone decides for revision 3.
    EXPECT_FALSE(x.okToPrintHighRes());
    x.getEncryptionParameters(&key, &alg, &len);
    EXPECT_EQ(len, 32);
    EXPECT_EQ(key[2], 3);
    EXPECT_TRUE(x.isEncryptedFile());
}

TEST(XRefTableTest, GrowthLimits)
{
    XRef x;
    EXPECT_EQ(x.reserve(10), 1024);
    EXPECT_EQ(x.reserve(3000), 4096);
    EXPECT_EQ(x.reserve(33554431), 0);
    EXPECT_EQ(x.resize(5), 5);
    // Nothing lists entry 4 and there is no file to read: it is taken as free.
    EXPECT_EQ(x.getEntry(4, false)->type, xrefEntryFree);
    EXPECT_EQ(x.getEntry(4)->offset, -1);
    EXPECT_EQ(x.resize(33554431), 5);
    EXPECT_EQ(x.resize(2), 2);
    ErrorLog log;
    EXPECT_EQ(x.getEntry(-1)->type, xrefEntryNone);
    EXPECT_EQ(log.count("Request for invalid XRef entry [-1]"), 1);
}

TEST(XRefTableTest, TableFromATrailer)
{
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("Size", Object(3));
    const Object trailer(std::move(dict));
    XRef x(&trailer);
    ASSERT_TRUE(x.getTrailer().isDictObject());
    EXPECT_EQ(render(x.getTrailer()), "<< /Size 3 >>");
    EXPECT_TRUE(x.isValid());
    EXPECT_EQ(x.getEntryCount(), 0);
    EXPECT_EQ(x.getRootRef(), (Ref{-1, -1}));

    const Object notADict(5);
    XRef y(&notADict);
    EXPECT_TRUE(y.getTrailer().isNone());
}

TEST(XRefTableTest, CopyKeepsEntriesAndChangedObjects)
{
    OpenedTable t(classicFile({"<< /Type /Catalog >>", "(two)"}));
    Object changed(77);
    t.xref->setModifiedObject(&changed, {2, 0});
    std::unique_ptr<XRef> c = t.xref->copy();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getEntryCount(), t.xref->getEntryCount());
    EXPECT_EQ(c->fetch(2, 0).getInt(), 77);
    EXPECT_TRUE(c->getCatalog().isDictObject());
    EXPECT_EQ(c->getRootRef(), t.xref->getRootRef());
}

} // namespace
