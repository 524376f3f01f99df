// Objects added, changed and removed in memory, and the cross-reference sections written from a table.

#include <gtest/gtest.h>

#include "base/GooString.h"
#include "tests/objects/XRefTestSupport.h"
#include "tests/support/StringOutStream.h"
#include "tests/support/TestSupport.h"

using namespace xreftest;

namespace {

using testsupport::StringOutStream;

// An object of an object stream has generation 0 while its entry's gen field holds its index in the stream.
TEST(XRefEditTest, RemovedCompressedObjectGoesToGenerationOne)
{
    XRef x;
    x.add(0, 65535, 0, false);
    x.add(1, 0, 0, true);
    // Typed by hand as compressed, the entry's gen of 47 is an index, so removal has to count from
    // generation 0 and store 1. Treating it as a generation would give 48.
    x.getEntry(1)->type = xrefEntryCompressed;
    x.getEntry(1)->gen = 47;
    x.removeIndirectObject({1, 0});
    EXPECT_EQ(x.getEntry(1)->gen, 1);
    // The freed number 1 is taken before a new number 2, with the generation that the removal
    // stored.
    EXPECT_EQ(x.addIndirectObject(Object(10)), (Ref{1, 1}));
}

TEST(XRefEditTest, RemovedNumbersAreReusedWithTheNextGeneration)
{
    XRef x;
    // Entry 0 is free with generation 65535, so it is not up for reuse and the first object added
    // gets number 1.
    x.add(0, 65535, 0, false);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(x.addIndirectObject(Object(i)), (Ref{i, 0}));
    }
    EXPECT_TRUE(x.hasChanges());
    x.removeIndirectObject({5, 0});
    // Once its object is removed, the old reference yields a none object, and the entry already
    // holds the generation for the next user.
    EXPECT_TRUE(x.fetch(5, 0).isNone());
    EXPECT_EQ(x.getEntry(5)->gen, 1);
    // Reuse comes before growth: the freed 5 is handed out, not 7, and the new generation keeps
    // old references to 5 0 from matching the new object.
    EXPECT_EQ(x.addIndirectObject(Object(50)), (Ref{5, 1}));
    EXPECT_EQ(x.fetch(5, 1).getInt(), 50);

    // A generation of 65535 is final: the number is never handed out again.
    x.add(3, 65535, 0, false);
    // The entry was just set free at the final generation, so this removal must leave 65535 in
    // place and not step to 65536.
    x.removeIndirectObject({3, 65535});
    EXPECT_EQ(x.getEntry(3)->gen, 65535);
    // Number 5 is in use again and 3 is used up, so the table grows by one and hands out 7.
    EXPECT_EQ(x.addIndirectObject(Object(7)), (Ref{7, 0}));

    Object changed(99);
    x.setModifiedObject(&changed, {2, 0});
    EXPECT_EQ(x.fetch(2, 0).getInt(), 99);
    EXPECT_TRUE(x.getEntry(2)->getFlag(XRefEntry::Updated));

    // The table now has entries 0 to 7, so the three calls cover a number past the end, a negative
    // number and an existing entry that is free. Each is expected to log its own message once.
    ErrorLog log;
    x.removeIndirectObject({100, 0});
    x.setModifiedObject(&changed, {-1, 0});
    x.setModifiedObject(&changed, {3, 65535});
    EXPECT_EQ(log.count("XRef::removeIndirectObject on unknown ref: 100, 0"), 1);
    EXPECT_EQ(log.count("XRef::setModifiedObject on unknown ref: -1, 0"), 1);
    EXPECT_EQ(log.count("XRef::setModifiedObject on ref: 3, 65535 that is marked as free. This will cause a memory "
                        "leak"),
              1);

    // A number this large is refused with false, and the count of 11 below shows that the table
    // did not grow for it.
    EXPECT_FALSE(x.add(33554431, 0, 0, true));
    EXPECT_TRUE(x.add(Ref{10, 0}, 1234, true));
    // Adding number 10 to a table that ended at 7 makes 11 entries, 0 to 10. The skipped numbers 8
    // and 9 become free entries.
    EXPECT_EQ(x.getEntryCount(), 11);
    EXPECT_EQ(x.getEntry(9)->type, xrefEntryFree);
    EXPECT_EQ(x.getEntry(10)->offset, 1234);
}

TEST(XRefEditTest, EmptyTableNumbersFromZero)
{
    XRef empty;
    // With no entry 0 in place, number 0 itself is handed out. This is why the other tests add
    // entry 0 before they add objects.
    EXPECT_EQ(empty.addIndirectObject(Object(1)), (Ref{0, 0}));
    EXPECT_EQ(empty.addIndirectObject(Object(2)), (Ref{1, 0}));
}

// The table of an incremental update: entry 0, six untouched entries and two new objects.
void fillUpdateTable(XRef *x)
{
    x->add(0, 65535, 0, false);
    for (int i = 1; i <= 6; ++i) {
        // These are free entries with generation 0 and offset 0. A partial write leaves them out,
        // while a full write links them into the free chain.
        x->add(i, 0, 0, false);
    }
    x->add(7, 0, 100, true);
    x->add(8, 0, 200, true);
}

TEST(XRefWriteTest, ClassicSectionsSkipUntouchedEntries)
{
    XRef x;
    fillUpdateTable(&x);
    StringOutStream out;
    x.writeTableToFile(&out, false);
    // Entry 0 is written although it is free, and skipping 1 to 6 splits the output into the
    // subsections "0 1" and "7 2". The row of entry 0 still names 1 as the next free object.
    EXPECT_EQ(out.data, "xref\r\n"
                        "0 1\r\n"
                        "0000000001 65535 f\r\n"
                        "7 2\r\n"
                        "0000000100 00000 n\r\n"
                        "0000000200 00000 n\r\n");

    StringOutStream all;
    x.writeTableToFile(&all, true);
    // The first 31 bytes are "xref" with its line end (6), the subsection header (5) and one row
    // of 20.
    EXPECT_EQ(all.data.substr(0, 31), "xref\r\n0 9\r\n0000000001 65535 f\r\n");
    EXPECT_NE(all.data.find("0000000000 00000 f\r\n"), std::string::npos); // entry 6 ends the free chain
    // A row has 20 bytes with its two-byte line end, so nine rows after the 11 header bytes make
    // 191.
    EXPECT_EQ(all.data.size(), 11 + 9 * 20u);
}

TEST(XRefWriteTest, StreamRowsWidenBeyondFourGigabytes)
{
    struct Case
    {
        Goffset offset;
        int width;
    };
    // 0x100000000 is the first offset that does not fit in 4 bytes, so the second case must switch
    // the offset field to 8.
    for (const Case c : {Case{200, 4}, Case{0x100000000LL, 8}}) {
        SCOPED_TRACE(c.width);
        XRef x;
        fillUpdateTable(&x);
        // Adding number 8 again replaces the offset 200 set by fillUpdateTable, so that one entry
        // decides the width.
        x.add(8, 0, c.offset, true);
        GooString buf;
        Dict dict(&x);
        x.writeStreamToBuffer(&buf, &dict, &x);
        EXPECT_EQ(render(dict.lookupNF("W")), "[1 " + std::to_string(c.width) + " 2]");
        EXPECT_EQ(render(dict.lookupNF("Index")), "[0 1 7 2]");
        EXPECT_EQ(render(dict.lookupNF("Type")), "/XRef");
        // A row takes 1 + width + 2 bytes, so the three rows come to 21 bytes at width 4 and 33 at
        // width 8.
        ASSERT_EQ(buf.size(), 3u * (3 + c.width));
        // The expected rows are entries 0, 7 and 8. For the free entry 0 the middle field is the
        // next free object, 1, and not an offset.
        const std::string rows = xrefStreamData(
            {{0, 1, 65535}, {1, 100, 0}, {1, static_cast<unsigned long long>(c.offset), 0}}, 1, c.width, 2);
        EXPECT_EQ(buf.toStr(), rows);
    }
}

// A file whose table was written by XRef itself, in either form, read back and checked by qpdf.
TEST(XRefWriteTest, WrittenSectionsReadBack)
{
    for (const bool asStream : {false, true}) {
        SCOPED_TRACE(asStream ? "stream" : "table");
        PdfBuilder b;
        XRef table;
        table.add(0, 65535, 0, false);
        table.add(1, 0, b.addObject(1, 0, "<< /Type /Catalog /Pages 2 0 R >>"), true);
        table.add(2, 0, b.addObject(2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), true);
        table.add(3, 0, b.addObject(3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"), true);
        // The position is taken before the section is appended, because startxref has to name the
        // section's first byte.
        const Goffset pos = b.offset();
        if (asStream) {
            // The stream is an object itself and must be in the table before its rows are made. It
            // starts at pos, so nothing may be appended until it is added below, and Size becomes
            // 5 instead of 4.
            table.add(4, 0, pos, true);
            GooString rows;
            Dict dict(&table);
            table.writeStreamToBuffer(&rows, &dict, &table);
            std::string entries;
            for (const char *key : {"Type", "Index", "W"}) {
                // Only the keys that describe the rows come from the writer's dictionary; Size and
                // Root are supplied by hand below.
                entries += std::string("/") + key + " " + render(dict.lookupNF(key)) + " ";
            }
            b.addObject(4, 0, streamObjectBody(entries + "/Size 5 /Root 1 0 R", rows.toStr()));
        } else {
            StringOutStream out;
            table.writeTableToFile(&out, true);
            b.append(out.data + "trailer\r\n<< /Size 4 /Root 1 0 R >>\r\n");
        }
        b.addStartXRef(pos);

        OpenedTable t(b.data);
        ASSERT_TRUE(t.xref->isValid());
        // Without this check a faulty section could go unnoticed, since a rebuild by scanning
        // might find the same objects.
        EXPECT_FALSE(t.wasReconstructed);
        EXPECT_EQ(t.xref->hasStreamSection(), asStream);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(t.xref->getEntry(i)->offset, b.objectOffset(i));
            EXPECT_TRUE(t.xref->fetch(i, 0).isDictObject());
        }
        EXPECT_EQ(t.xref->getEntry(0)->gen, 65535);

        if (testsupport::haveTool("qpdf")) {
            testsupport::TempFile file(b.data, "written.pdf");
            int status = -1;
            // Standard error is joined to the output so that warnings printed there reach the
            // search below.
            const std::string out = testsupport::runCommand("qpdf --check '" + file.path() + "' 2>&1", &status);
            EXPECT_EQ(status, 0) << out;
            EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        }
    }
}

TEST(XRefDocInfoTest, InfoIsCreatedIndirectAndRemoved)
{
    {
        // A direct Info dictionary in the trailer is replaced by a new, empty, indirect one.
        OpenedTable t([]() {
            PdfBuilder b;
            b.addObject(1, 0, "<< /Type /Catalog >>");
            const Goffset pos = b.addClassicSection({1}, "/Size 2 /Root 1 0 R /Info << /Title (direct) >>");
            b.addStartXRef(pos);
            return b.data;
        }());
        ASSERT_TRUE(t.xref->isValid());
        Ref ref = Ref::INVALID();
        Object info = t.xref->createDocInfoIfNeeded(&ref);
        ASSERT_TRUE(info.isDictObject());
        // The title of the direct dictionary is not carried over.
        EXPECT_EQ(info.getDictPtr()->getLength(), 0);
        // The file has objects 0 and 1, so the new dictionary takes number 2.
        EXPECT_EQ(ref, (Ref{2, 0}));
        EXPECT_EQ(render(t.xref->getDocInfoNF()), "2 0 R");
        EXPECT_TRUE(t.xref->getDocInfo().isDictObject());

        // A second call finds the indirect one.
        Ref again = Ref::INVALID();
        t.xref->createDocInfoIfNeeded(&again);
        EXPECT_EQ(again, ref);

        t.xref->removeDocInfo();
        EXPECT_TRUE(t.xref->getDocInfoNF().isNullObject());
        // Removal drops the trailer's reference and also frees the object, whose entry moves on to
        // generation 1.
        EXPECT_TRUE(t.xref->fetch(2, 0).isNone());
        EXPECT_EQ(t.xref->getEntry(2)->gen, 1);
    }
}

TEST(XRefDocInfoTest, TablesWithoutTrailerHaveNoInfo)
{
    XRef x;
    // Starting from a valid-looking reference shows that the call resets it when there is no
    // trailer to hold an Info entry.
    Ref ref{3, 3};
    EXPECT_TRUE(x.createDocInfoIfNeeded(&ref).isNullObject());
    EXPECT_EQ(ref, Ref::INVALID());
    EXPECT_TRUE(x.getDocInfo().isNullObject());
    x.removeDocInfo();
    x.markUnencrypted();
    // With no trailer, neither the removal nor the marking may count as an edit.
    EXPECT_FALSE(x.hasChanges());
}

TEST(XRefEditTest, StreamObjectsKeepTheirBytes)
{
    XRef x;
    x.add(0, 65535, 0, false);
    const std::vector<char> bytes = {'x', '\x9c', 'a', 'b'};
    // A copy of the bytes is handed over, so the original is still there for the comparison at the
    // end.
    const Ref ref =
        x.addStreamObject(std::make_unique<Dict>(&x), std::vector<char>(bytes), StreamCompression::Compress);
    Object s = x.fetch(ref.num, ref.gen);
    ASSERT_TRUE(s.isStream());
    // Asking for compression sets the Filter entry, and Length is the number of bytes given.
    EXPECT_EQ(render(s), "stream<< /Filter /FlateDecode /Length 4 >>");
    // Nothing is compressed here: the stored bytes are the ones given.
    Stream *raw = s.getStream()->getBaseStream();
    ASSERT_TRUE(raw->rewind());
    std::string stored;
    // The character is kept as an int so that EOF stays distinct from every byte value.
    for (int c; (c = raw->getChar()) != EOF;) {
        stored += static_cast<char>(c);
    }
    EXPECT_EQ(stored, std::string(bytes.begin(), bytes.end()));
}

TEST(XRefFlagsTest, MarkUnencryptedWalksLongChainsWithoutRecursion)
{
    // A chain far longer than any call stack could follow, with a loop back to the start.
    constexpr int chainLength = 100000;
    XRef x;
    x.add(0, 65535, 0, false);
    for (int i = 1; i <= chainLength; ++i) {
        auto dict = std::make_unique<Dict>(&x);
        // Each object points to the next and the last one back to 1, so the walk ends only if it
        // notices objects it has already marked.
        dict->add("Next", Object(Ref{i == chainLength ? 1 : i + 1, 0}));
        dict->add("Kids", Object(std::make_unique<Array>(&x)));
        // Numbers are handed out in order; many additions must not rescan the table each time.
        ASSERT_EQ(x.addIndirectObject(Object(std::move(dict))).num, i);
    }
    x.markUnencrypted(Object(Ref{1, 0}));
    for (int i = 1; i <= chainLength; ++i) {
        // ASSERT stops at the first unmarked entry, which avoids up to 100000 failure messages.
        ASSERT_TRUE(x.getEntry(i)->getFlag(XRefEntry::Unencrypted)) << i;
    }
    // Nothing in the chain refers to entry 0, so marking must follow references and not simply
    // cover the whole table.
    EXPECT_FALSE(x.getEntry(0)->getFlag(XRefEntry::Unencrypted));
}

TEST(XRefFlagsTest, SpecialFlagsMarkStreamsLeftOutOfARewrite)
{
    // Objects 3 and 4 in object stream 2; the cross-reference stream is object 5.
    OpenedTable t(objectStreamFile("3 0 4 5 ", "(abc)<< /K 7 >>", "2", {{3, 0}, {4, 1}}));
    ASSERT_TRUE(t.xref->isValid());
    t.xref->scanSpecialFlags();
    EXPECT_TRUE(t.xref->getEntry(2)->getFlag(XRefEntry::DontRewrite));
    // An object stream is encrypted like other streams, whereas a cross-reference stream is not,
    // so only object 5 carries both flags.
    EXPECT_FALSE(t.xref->getEntry(2)->getFlag(XRefEntry::Unencrypted));
    EXPECT_TRUE(t.xref->getEntry(5)->getFlag(XRefEntry::DontRewrite));
    EXPECT_TRUE(t.xref->getEntry(5)->getFlag(XRefEntry::Unencrypted));
    EXPECT_FALSE(t.xref->getEntry(1)->getFlag(XRefEntry::DontRewrite));
}

} // namespace
