/*
 * Checks the hint tables of linearized PDFs: what they say about pages and shared object groups,
 * and how they fail. buildLinearized makes a file together with the positions it wrote, and the
 * first tests compare the parsed tables with these and with the XRef. Damage tests patch bits of
 * the hint data or the text of the H entry, reopen the file and expect a document that still opens
 * but has invalid tables. The last tests take files linearized by qpdf, parse qpdf's own listing
 * and compare it value by value, then compare pages found through the tables with those of the
 * page tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/HintTables.h"
#include "document/Linearization.h"
#include "document/PDFDoc.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/document/LinearizedPdf.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

// Overwrites `bits` bits of `data` at bit position `bitPos`, most significant first.
void patchBits(std::string *data, size_t bitPos, uint32_t value, int bits)
{
    // Takes the value's bits from the top and sets or clears one bit of data at a time. Writing 5
    // (binary 101) in 3 bits at position 10 touches byte 1 with the masks 0x20, 0x10 and 0x08:
    // set, clear, set. The string is not extended, so it must already reach past the last bit.
    for (int i = 0; i < bits; ++i, ++bitPos) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bitPos % 8));
        char &byte = (*data)[bitPos / 8];
        byte = static_cast<char>(((value >> (bits - 1 - i)) & 1) ? (byte | mask) : (byte & ~mask));
    }
}

// Bit positions of the page offset header items.
constexpr size_t leastObjectsBit = 0;
// Two 32-bit items come first, the least object count and the first page's location, hence 64.
constexpr size_t objectsDeltaBitsBit = 64;
// 64 plus the 16-bit width at that position and the 32-bit least page length.
constexpr size_t pageLengthDeltaBitsBit = 112;
// 112 plus this 16-bit width, then a 32-bit least value and a 16-bit width for the content offsets
// and the same again for the content lengths: 112 + 16 + 48 + 48 = 224.
constexpr size_t sharedCountBitsBit = 224;
constexpr size_t sharedIdBitsBit = 240;

//------------------------------------------------------------------------
// Tables written for a file made here
//------------------------------------------------------------------------

TEST(HintTables, DescribeTheFileTheyCameWith)
{
    for (int firstPage : {0, 2}) {
        SCOPED_TRACE(firstPage);
        LinearizedSpec spec;
        spec.firstPage = firstPage;
        const LinearizedFile file = buildLinearized(spec);
        ErrorLog log;
        auto doc = openPdf(file.bytes);
        ASSERT_TRUE(doc->isOk());
        HintTables *hints = doc->getHints();
        ASSERT_NE(hints, nullptr);
        ASSERT_TRUE(hints->isValid());
        EXPECT_TRUE(log.all().empty()) << testing::PrintToString(log.all());

        ASSERT_EQ(hints->getNumPages(), 4);
        for (int page = 1; page <= 4; ++page) {
            // firstObjectOfPage takes document page numbers from 1, whichever page is placed first
            // in the file. The loop below uses table entries instead, where entry 0 is the page
            // placed first.
            EXPECT_EQ(hints->firstObjectOfPage(page), file.pageObjects[page - 1]) << page;
        }
        // Page numbers on either side of the valid range give 0 instead of an object number.
        EXPECT_EQ(hints->firstObjectOfPage(0), 0);
        EXPECT_EQ(hints->firstObjectOfPage(5), 0);

        XRef *xref = doc->getXRef();
        for (int t = 0; t < 4; ++t) {
            const int num = hints->getPageObjectNumber(t);
            EXPECT_EQ(hints->getPageOffset(t), xref->getEntry(num)->offset) << t;
            // Entry 0 keeps zero counts even though its page has objects; code that needs the
            // first page's counts cannot take them from here.
            EXPECT_EQ(hints->getPageNumObjects(t), t == 0 ? 0u : 1u);
            EXPECT_EQ(hints->getPageNumSharedObjects(t), t == 0 ? 0u : 1u);
            if (t > 0) {
                // A classic cross-reference row is 20 bytes long, so the row of object 5 starts
                // 100 bytes after that of object 0.
                EXPECT_EQ(hints->getPageXRefOffset(t), file.mainXRefRows + 20u * static_cast<unsigned>(num));
                ASSERT_EQ(hints->getPageSharedObjectIds(t).size(), 1u);
                // An identifier is an index into the shared groups. Group 1 is the one that holds
                // the shared object, as its offset below confirms.
                EXPECT_EQ(hints->getPageSharedObjectIds(t)[0], 1u);
            }
        }
        // The page offset header's location counts the hint stream, the shared table's does not.
        EXPECT_EQ(hints->getPageOffsetHeader().firstPageLocation, xref->getEntry(file.firstPageObject)->offset);
        ASSERT_EQ(hints->getNumSharedGroups(), 2);
        EXPECT_EQ(hints->getGroupOffset(0), hints->getPageOffsetHeader().firstPageLocation);
        EXPECT_EQ(hints->getGroupOffset(1), xref->getEntry(file.sharedObject)->offset);
        // With a stored location of 1000 and a hint stream of 200 bytes, the group would be found
        // at 1200. Adding the hint length to the page offset header's location as well would count
        // it twice.
        EXPECT_EQ(hints->getSharedObjectHeader().firstObjectLocation + file.hintLength, hints->getGroupOffset(1));
        EXPECT_EQ(hints->getGroupNumObjects(0), 0u);
        EXPECT_EQ(hints->getGroupNumObjects(1), 1u);
        EXPECT_EQ(hints->getGroupXRefOffset(1), file.mainXRefRows + 20u * static_cast<unsigned>(file.sharedObject));
        EXPECT_FALSE(hints->groupHasSignature(1));
    }
}

TEST(HintTables, OverflowStreamContinuesThePrimaryOne)
{
    LinearizedSpec spec;
    spec.splitHints = true;
    const LinearizedFile file = buildLinearized(spec);
    auto doc = openPdf(file.bytes);
    ASSERT_TRUE(doc->isOk());
    // Makes sure that the file really has a second hint stream; without one, the page checks below
    // would pass and prove nothing about joining the two.
    EXPECT_NE(doc->getLinearization()->getSecondaryHintLength(), 0u);
    ASSERT_TRUE(doc->getHints()->isValid());
    for (int page = 1; page <= 4; ++page) {
        EXPECT_EQ(doc->getHints()->firstObjectOfPage(page), file.pageObjects[page - 1]);
    }
}

// One damage to the tables or their stream, with the warning it gives.
struct Damage
{
    const char *name;
    // The second argument is the undamaged file, which supplies the hint data to alter and the
    // section positions to aim at.
    std::function<void(LinearizedSpec *, const LinearizedFile &)> apply; // on a spec that starts as the default
    const char *message;                                                 // null: none but invalid tables
    // Invalid tables may still report pages: only a bad least object count and a bad objects delta
    // width leave 0 here. Callers therefore have to ask isValid and not judge by the page count.
    int pagesAfter = 4;                                                  // the tables' page count after it
};

// Works on a copy of the hint data, so the undamaged file stays as it was and several patches can
// be built from it.
std::string withBits(const LinearizedFile &file, size_t bitPos, uint32_t value, int bits)
{
    std::string data = file.hintData;
    patchBits(&data, bitPos, value, bits);
    return data;
}

// Each row damages one thing in a spec, and the file is then built anew around the altered hint
// data. The document must still open and count as linearized, so that the failure stays within the
// tables.
TEST(HintTables, DamageMakesThemInvalidWithItsWarning)
{
    const Damage damages[] = {
        {"S of 0", [](LinearizedSpec *s, const LinearizedFile &) { s->sharedTableOffset = 0; },
         "Invalid shared object hint table offset"},
        {"least objects 0",
         [](LinearizedSpec *s, const LinearizedFile &f) { s->hintData = withBits(f, leastObjectsBit, 0, 32); },
         "Invalid least number of objects reading page offset hints table", 0},
        {"objects delta of 33 bits",
         [](LinearizedSpec *s, const LinearizedFile &f) { s->hintData = withBits(f, objectsDeltaBitsBit, 33, 16); },
         "Invalid number of bits needed to represent the difference between the greatest and least number of "
         "objects in a page",
         0},
        {"page length delta of 33 bits",
         [](LinearizedSpec *s, const LinearizedFile &f) { s->hintData = withBits(f, pageLengthDeltaBitsBit, 33, 16); },
         "Invalid number of bits reading page offset hints table"},
        {"ends in the middle of the lengths",
         [](LinearizedSpec *s, const LinearizedFile &) {
             // The section positions depend on the number of pages, so a twelve-page file is built
             // first to find where its lengths start. The data is then cut 2 bytes into that
             // section, while the spec keeps 12 pages for the final build.
             s->numPages = 12;
             const LinearizedFile twelve = buildLinearized(*s);
             s->hintData = twelve.hintData.substr(0, static_cast<size_t>(twelve.sections.lengths) + 2);
         },
         nullptr, 12},
        {"more shared references than identifiers",
         [](LinearizedSpec *s, const LinearizedFile &f) { s->hintData = withBits(f, sharedCountBitsBit, 16, 16); },
         "Invalid number of shared objects"},
        {"a count past the limit",
         [](LinearizedSpec *s, const LinearizedFile &f) {
             // At a width of 32 bits each count takes 4 bytes. The 8 bytes kept from the start of
             // the counts therefore hold those of entries 0 and 1, and the extra 32 bits in the
             // patch position below select entry 1.
             std::string data = withBits(f, sharedCountBitsBit, 32, 16);
             patchBits(&data, sharedIdBitsBit, 32, 16);
             data.resize(static_cast<size_t>(f.sections.sharedCounts) + 8);
             patchBits(&data, 8u * static_cast<size_t>(f.sections.sharedCounts) + 32, 536870911, 32);
             s->hintData = data;
         },
         "Invalid number of shared objects"},
        {"no shared groups",
         [](LinearizedSpec *s, const LinearizedFile &f) {
             // sharedTable is a byte position, hence the factor 8. The group count is the fourth
             // 32-bit item of the shared object header, after the first object's number, its
             // location and the first-page group count, so it starts at bit 96.
             s->hintData = withBits(f, 8u * static_cast<size_t>(f.sections.sharedTable) + 96, 0, 32);
         },
         "Invalid number of shared object groups"},
        {"more first-page groups than groups",
         [](LinearizedSpec *s, const LinearizedFile &f) {
             // The undamaged file has 2 groups, so 3 is the smallest first-page count that exceeds
             // the total.
             s->hintData = withBits(f, 8u * static_cast<size_t>(f.sections.sharedTable) + 64, 3, 32);
         },
         "Invalid number of first page shared object groups"},
        {"group objects of 33 bits",
         [](LinearizedSpec *s, const LinearizedFile &f) {
             // Bit 128 follows the four 32-bit items. The width stored there may not exceed 32,
             // the size of the values it describes.
             s->hintData = withBits(f, 8u * static_cast<size_t>(f.sections.sharedTable) + 128, 33, 16);
         },
         "Invalid shared object groups bit length"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        LinearizedSpec spec;
        const LinearizedFile plain = buildLinearized(spec);
        // The spec is still the default one here; the row changes it, and only the second build
        // below contains the damage.
        d.apply(&spec, plain);
        const LinearizedFile file = buildLinearized(spec);
        ErrorLog log;
        auto doc = openPdf(file.bytes);
        ASSERT_TRUE(doc->isOk());
        ASSERT_TRUE(doc->isLinearized());
        HintTables *hints = doc->getHints();
        ASSERT_NE(hints, nullptr);
        EXPECT_FALSE(hints->isValid());
        EXPECT_EQ(hints->getNumPages(), d.pagesAfter);
        if (d.message) {
            // Expects the warning exactly once, so a reader that went on and reported the same
            // damage again would fail too.
            EXPECT_EQ(log.count(d.message), 1) << testing::PrintToString(log.all());
        }
    }
}

// Damage to the file around the tables: the linearization dictionary's H entry or the hint object.
TEST(HintTables, UnreadableHintStreams)
{
    const struct
    {
        const char *name;
        bool split;
        // 0 and 1 are the offset and length of the primary hint stream, 2 and 3 those of the
        // overflow stream, which are there only when split is set.
        int hIndex;           // which H element to replace
        // Must be 10 characters long, like the number it replaces. Null means the old number plus
        // 3, which moves the offset past the start of the hint object.
        const char *newValue; // its new text
        const char *message;
    } cases[] = {
        {"past the end of the file", false, 1, "2000000000", "Found EOF while reading hints"},
        {"overflow past the end", true, 3, "2000000000", "Found EOF while reading hints2"},
        {"into the middle of the object", false, 0, nullptr, "Failed parsing hints table object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinearizedSpec spec;
        spec.splitHints = c.split;
        std::string bytes = buildLinearized(spec).bytes;
        // The H elements are written at a fixed width of 10 digits after "/H [ ".
        const size_t first = bytes.find("/H [ ") + 5;
        // Each element takes 10 digits and a space, so element 3 starts 33 characters after the
        // first.
        const size_t at = first + 11 * static_cast<size_t>(c.hIndex);
        const std::string value =
            c.newValue ? std::string(c.newValue) : linearized_detail::number10(std::stoull(bytes.substr(at, 10)) + 3);
        // Replacing 10 characters with 10 keeps the file's length. If it changed, the file would
        // no longer match its linearization dictionary and getHints would return null instead of
        // invalid tables.
        bytes.replace(at, 10, value);
        ErrorLog log;
        auto doc = openPdf(bytes);
        ASSERT_TRUE(doc->isOk());
        ASSERT_NE(doc->getHints(), nullptr);
        EXPECT_FALSE(doc->getHints()->isValid());
        EXPECT_EQ(log.count(c.message), 1) << testing::PrintToString(log.all());
    }
}

// Here getHints returns null, which differs from the damage tests above: those get a HintTables
// object whose isValid is false. Callers have to handle both.
TEST(HintTables, OnlyForFilesWhoseLengthMatches)
{
    // A page tree alone: not linearized, no tables.
    auto plain = openPdf(buildPagesPdf({plainPage}));
    ASSERT_TRUE(plain->isOk());
    EXPECT_EQ(plain->getHints(), nullptr);

    // One byte more than L says: an ordinary file now.
    auto grown = openPdf(buildLinearized(LinearizedSpec()).bytes + "\n");
    ASSERT_TRUE(grown->isOk());
    EXPECT_EQ(grown->getHints(), nullptr);
}

// The bytes are a5, 0f and ff, read from the highest bit down. a5 is 1010 0101, so the first bit
// is 1 and the next three are 010, which is 2. All ones is the answer to a read that cannot be
// done, so a caller cannot tell it from 32 real one bits by the value alone.
TEST(HintTables, BitReader)
{
    const std::string bytes = "\xA5\x0F\xFF";
    MemStream str(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
    ASSERT_TRUE(str.rewind());
    HintBitReader reader(&str);
    EXPECT_EQ(reader.readBits(0), 0u);
    // A negative width fails without using up any bits: the next read still gets the first bit of
    // a5.
    EXPECT_EQ(reader.readBits(-1), 0xFFFFFFFFu);
    EXPECT_EQ(reader.readBits(1), 1u);
    EXPECT_EQ(reader.readBits(3), 0x2u);
    reader.resetBits(); // drops the rest of the first byte
    // Starts at 0f after the reset and crosses a byte border: the 8 bits of 0f and the upper half
    // of ff make 0x0ff.
    EXPECT_EQ(reader.readBits(12), 0x0FFu);
    EXPECT_EQ(reader.readBits(4), 0xFu);
    // All 24 bits are used up by now, but atEnd turns true only after a read has run out of data.
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.readBits(1), 0xFFFFFFFFu);
    EXPECT_TRUE(reader.atEnd());
    // A width of 0 needs no data, so it gives 0 even at the end; a table column whose width is 0
    // depends on this.
    EXPECT_EQ(reader.readBits(0), 0u);
    EXPECT_EQ(reader.readBits(2), 0xFFFFFFFFu);
}

//------------------------------------------------------------------------
// Files that qpdf linearized, against what qpdf reads of them
//------------------------------------------------------------------------

// The values of one "qpdf --show-linearization" listing: the key-value lines of each section.
struct QpdfLinearization
{
    std::map<std::string, uint64_t> top, pageHeader, sharedHeader, other;
    std::vector<std::map<std::string, uint64_t>> pages, groups;
    // Runs parallel to pages: the parser adds an entry to both at each page heading, and an entry
    // stays empty when the page has no shared references.
    std::vector<std::vector<uint64_t>> identifiers;
};

// Goes through the listing line by line and keeps a pointer to the map of the current section. A
// heading moves the pointer, and a key-value line stores into it.
QpdfLinearization parseQpdfLinearization(const std::string &text)
{
    QpdfLinearization q;
    // Points into q, at times at the last element of a vector. Growing a vector can move its
    // elements, so each emplace_back below is followed by a new assignment before the pointer is
    // used again.
    std::map<std::string, uint64_t> *section = &q.top;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Page Offsets Hint Table") {
            section = &q.pageHeader;
        } else if (line == "Shared Objects Hint Table") {
            section = &q.sharedHeader;
        } else if (line.rfind("Page ", 0) == 0 && line.back() == ':') {
            q.pages.emplace_back();
            q.identifiers.emplace_back();
            section = &q.pages.back();
        } else if (line.rfind("Shared Object ", 0) == 0 && line.back() == ':') {
            q.groups.emplace_back();
            section = &q.groups.back();
        } else if (!line.empty() && line.find(':') == std::string::npos) {
            section = &q.other; // a table the library does not read, such as the outlines hint table
        } else if (const size_t colon = line.rfind(": "); colon != std::string::npos) {
            // Drops the indentation and splits at the last ": ", so "  nobjects: 3" gives the key
            // nobjects and the value 3. Empty lines have no such separator and fall through.
            const size_t start = line.find_first_not_of(' ');
            const std::string key = line.substr(start, colon - start);
            const char *value = line.c_str() + colon + 2;
            // stoull throws on text that is not a number, so values that do not begin with a digit
            // are left out.
            if (*value < '0' || *value > '9') {
                continue;
            }
            // The identifiers go into a list instead of the map because their order is compared
            // later. They belong to the page heading read last, so one has to come before them.
            if (key.rfind("identifier ", 0) == 0) {
                q.identifiers.back().push_back(std::stoull(value));
            } else {
                (*section)[key] = std::stoull(value);
            }
        }
    }
    return q;
}

// Every value that qpdf prints and the tables hold. qpdf shows the first page's object and shared-reference
// counts, which the tables leave at 0 because its objects are numbered apart.
void expectTablesMatchQpdf(PDFDoc *doc, const QpdfLinearization &q)
{
    // at() throws when qpdf's listing lacks a key, so a changed listing format fails the test;
    // operator[] would quietly supply 0.
    LinearizationParams *lin = doc->getLinearization();
    EXPECT_EQ(q.top.at("file_size"), lin->getLength());
    EXPECT_EQ(q.top.at("first_page_object"), static_cast<uint64_t>(lin->getFirstPageObject()));
    EXPECT_EQ(q.top.at("npages"), static_cast<uint64_t>(lin->getNumPages()));
    EXPECT_EQ(q.top.at("H_offset"), lin->getPrimaryHintOffset());
    EXPECT_EQ(q.top.at("H_length"), lin->getPrimaryHintLength());

    HintTables *hints = doc->getHints();
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->isValid());
    const HintTables::PageOffsetHeader &h = hints->getPageOffsetHeader();
    // Pairs qpdf's names with the fields of the page offset header, so that a mismatch is reported
    // under the name used in the listing.
    const std::pair<const char *, uint32_t> header[] = {
        {"min_nobjects", h.leastObjects},
        {"first_page_offset", h.firstPageLocation},
        {"nbits_delta_nobjects", h.objectsDeltaBits},
        {"min_page_length", h.leastPageLength},
        {"nbits_delta_page_length", h.pageLengthDeltaBits},
        {"min_content_offset", h.leastContentOffset},
        {"nbits_delta_content_offset", h.contentOffsetDeltaBits},
        {"min_content_length", h.leastContentLength},
        {"nbits_delta_content_length", h.contentLengthDeltaBits},
        {"nbits_nshared_objects", h.sharedCountBits},
        {"nbits_shared_identifier", h.sharedIdBits},
        {"nbits_shared_numerator", h.numeratorBits},
        {"shared_denominator", h.denominator},
    };
    for (const auto &[key, value] : header) {
        EXPECT_EQ(q.pageHeader.at(key), value) << key;
    }

    ASSERT_EQ(static_cast<size_t>(hints->getNumPages()), q.pages.size());
    XRef *xref = doc->getXRef();
    for (int i = 0; i < hints->getNumPages(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q.pages[i].at("length"), hints->getPageLength(i));
        // Each page's section starts with its page object.
        EXPECT_EQ(hints->getPageOffset(i), xref->getEntry(hints->getPageObjectNumber(i))->offset);
        // Only the length and the offset are compared for the first page; the counts after this
        // line differ there by design.
        if (i == 0) {
            continue;
        }
        EXPECT_EQ(q.pages[i].at("nobjects"), hints->getPageNumObjects(i));
        EXPECT_EQ(q.pages[i].at("nshared_objects"), hints->getPageNumSharedObjects(i));
        const std::span<const unsigned int> ids = hints->getPageSharedObjectIds(i);
        EXPECT_EQ(q.identifiers[i], std::vector<uint64_t>(ids.begin(), ids.end()));
    }

    const HintTables::SharedObjectHeader &s = hints->getSharedObjectHeader();
    EXPECT_EQ(q.sharedHeader.at("first_shared_obj"), s.firstObjectNumber);
    EXPECT_EQ(q.sharedHeader.at("nshared_first_page"), s.firstPageGroups);
    EXPECT_EQ(q.sharedHeader.at("nshared_total"), s.groups);
    EXPECT_EQ(q.sharedHeader.at("nbits_nobjects"), s.groupObjectsBits);
    EXPECT_EQ(q.sharedHeader.at("min_group_length"), s.leastGroupLength);
    EXPECT_EQ(q.sharedHeader.at("nbits_delta_group_length"), s.groupLengthDeltaBits);
    // The groups of the first page come first, so this is also the index of the first group
    // outside it. When it equals the number of groups, there is no such group and no offset to
    // compare.
    const int u = static_cast<int>(s.firstPageGroups);
    if (u < hints->getNumSharedGroups()) {
        // qpdf shows the location with the hint stream counted, as the groups' offsets are.
        EXPECT_EQ(q.sharedHeader.at("first_shared_offset"), hints->getGroupOffset(u));
        EXPECT_EQ(hints->getGroupOffset(u), xref->getEntry(static_cast<int>(s.firstObjectNumber))->offset);
    }
    ASSERT_EQ(static_cast<size_t>(hints->getNumSharedGroups()), q.groups.size());
    for (int g = 0; g < hints->getNumSharedGroups(); ++g) {
        EXPECT_EQ(q.groups[g].at("group length"), hints->getGroupLength(g)) << g;
        // First-page groups hold a count of 0 in the tables and are left out, as are groups for
        // which the listing has no nobjects line.
        if (g >= u && q.groups[g].count("nobjects")) {
            EXPECT_EQ(q.groups[g].at("nobjects"), hints->getGroupNumObjects(g)) << g;
        }
    }
}

// Pages through the hint tables are the page tree's pages.
void expectSamePagesAsThePageTree(PDFDoc *doc)
{
    // Comes before any page is requested: without a usable linearization, the comparison would not
    // exercise the tables.
    ASSERT_TRUE(doc->checkLinearization());
    const int n = doc->getNumPages();
    ASSERT_EQ(n, doc->getCatalog()->getNumPages());
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        Page *page = doc->getPage(i);
        Page *treePage = doc->getCatalog()->getPage(i);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(treePage, nullptr);
        // The two lookups must give separate objects. If both returned the same Page, the
        // comparisons below would compare it with itself and pass.
        EXPECT_NE(page, treePage) << "the page came from the page tree";
        EXPECT_EQ(page->getRef(), treePage->getRef());
        EXPECT_EQ(page->getNum(), i);
        EXPECT_EQ(*page->getMediaBox(), *treePage->getMediaBox());
        EXPECT_EQ(*page->getCropBox(), *treePage->getCropBox());
        EXPECT_EQ(page->getRotate(), treePage->getRotate());
    }
}

std::string fixture(const std::string &name)
{
    return testsupport::readFile(testsupport::dataPath("document/" + name));
}

TEST(HintTables, QpdfFixturesMatchQpdf)
{
    // Expected values: tests/data/document/*.linearization.txt, written by make_linearized.py.
    const struct
    {
        const char *name;
        // Given as the user password, the last argument of openPdf; null stands for a file that
        // opens without one.
        const char *password;
    } files[] = {{"qpdf-linearized", nullptr},
                 {"linearized-shared", nullptr},
                 {"linearized-objstm", nullptr},
                 {"linearized-inherited", nullptr},
                 {"linearized-aes256", "user"}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        std::optional<GooString> password;
        if (f.password) {
            password = GooString(f.password);
        }
        // Created before the file is opened and checked after the pages are read, so a warning
        // from any step in between fails the fixture.
        ErrorLog log;
        auto doc = openPdf(fixture(std::string(f.name) + ".pdf"), {}, password);
        ASSERT_TRUE(doc->isOk());
        expectTablesMatchQpdf(doc.get(), parseQpdfLinearization(fixture(std::string(f.name) + ".linearization.txt")));
        expectSamePagesAsThePageTree(doc.get());
        EXPECT_TRUE(log.all().empty()) << testing::PrintToString(log.all());
    }
}

TEST(HintTables, DebianDocumentationLinearizedByQpdf)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    int tried = 0;
    for (const char *path : {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", "/usr/share/doc/gnuplot/gnuplot.pdf",
                             "/usr/share/doc/asymptote/CAD.pdf"}) {
        if (!std::filesystem::exists(path)) {
            continue;
        }
        SCOPED_TRACE(path);
        ++tried;
        testsupport::TempOutputFile out("linearized.pdf");
        int status = 0;
        testsupport::runCommand(std::string("qpdf --linearize '") + path + "' " + out.path(), &status);
        ASSERT_NE(status, 2) << "qpdf failed"; // 3: it warned
        // Lists the linearized copy and not the source file, since the offsets and lengths must be
        // those of the bytes opened below.
        const std::string listing = testsupport::runCommand(std::string("qpdf --show-linearization ") + out.path());
        auto doc = openPdf(out.contents());
        ASSERT_TRUE(doc->isOk());
        expectTablesMatchQpdf(doc.get(), parseQpdfLinearization(listing));
        expectSamePagesAsThePageTree(doc.get());
    }
    // Skips instead of passing when no document was found, so the result shows that nothing was
    // compared.
    if (tried == 0) {
        GTEST_SKIP() << "none of the documentation PDFs is installed";
    }
}

} // namespace
