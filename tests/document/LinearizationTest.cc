/*
 * Feeds short in-memory files to LinearizationParams and checks the value each getter returns and
 * what it reports. A Reading builds the file around one first object and hands it to the
 * parameters under test. Tests open their ErrorLog after the Reading, so the messages they expect
 * come from the getter calls. A rejected value reads as 0, which is also what an absent one gives,
 * so the log is what tells the two apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/Linearization.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/document/ErrorLog.h"

using doctest::ErrorLog;

namespace {

// The parameters read from a file that begins with the header, a comment line and `firstObject`.
struct Reading
{
    // Members are initialized in declaration order: stream takes its pointer and size from bytes,
    // and params takes the address of stream, so bytes, stream and params must stay declared in
    // that order.
    explicit Reading(const std::string &firstObject)
        : bytes("%PDF-1.5\n%\xe2\xe3\xcf\xd3\n" + firstObject + "\nendobj\n"),
          stream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)), params(&stream)
    {
    }
    std::string bytes;
    MemStream stream;
    LinearizationParams params;
};

TEST(Linearization, ReadsTheFirstObject)
{
    // Every number differs, so a getter that reads the wrong key fails. P counts from 0: 2 is the
    // last page that N 3 allows.
    Reading r("1 0 obj << /Linearized 1 /L 1234 /H [ 600 130 ] /O 7 /E 2000 /N 3 /T 1100 /P 2 >>");
    ErrorLog log;
    EXPECT_EQ(r.params.getLength(), 1234u);
    EXPECT_EQ(r.params.getPrimaryHintOffset(), 600u);
    EXPECT_EQ(r.params.getPrimaryHintLength(), 130u);
    EXPECT_EQ(r.params.getSecondaryHintOffset(), 0u);
    EXPECT_EQ(r.params.getSecondaryHintLength(), 0u);
    EXPECT_EQ(r.params.getFirstPageObject(), 7);
    EXPECT_EQ(r.params.getFirstPageEnd(), 2000u);
    EXPECT_EQ(r.params.getNumPages(), 3);
    EXPECT_EQ(r.params.getMainXRefEntriesOffset(), 1100u);
    EXPECT_EQ(r.params.getFirstPageNumber(), 2);
    EXPECT_TRUE(log.all().empty()) << "a hint array of two elements has no second table, silently";
}

TEST(Linearization, NotLinearizedGivesZerosSilently)
{
    // In turn: a zero version, no version key, an array, a stream in place of a plain dictionary,
    // a dictionary without its object header, and no object at all.
    for (const char *first :
         {"1 0 obj << /Linearized 0 /L 99 >>", "1 0 obj << /L 99 >>", "1 0 obj [ 1 2 3 ]",
          "1 0 obj << /Linearized 1 /L 99 /Length 0 >> stream\n\nendstream", "<< /Linearized 1 /L 99 >>", "garbage"}) {
        SCOPED_TRACE(first);
        Reading r(first);
        ErrorLog log;
        EXPECT_EQ(r.params.getLength(), 0u);
        EXPECT_EQ(r.params.getPrimaryHintOffset(), 0u);
        EXPECT_EQ(r.params.getNumPages(), 0);
        EXPECT_EQ(r.params.getMainXRefEntriesOffset(), 0u);
        // Must run before getFirstPageNumber(), which logs even for these files.
        EXPECT_TRUE(log.all().empty());
        // The first page must lie below a page count of 0: that comparison fails and says so.
        EXPECT_EQ(r.params.getFirstPageNumber(), 0);
        EXPECT_TRUE(log.contains("First page in linearization table is invalid"));
    }
}

TEST(Linearization, InvalidValuesAreReported)
{
    const struct
    {
        const char *dict;
        // Holds only getters that return unsigned int; page count, first page number and first
        // page object are checked after the loop.
        unsigned int (LinearizationParams::*getter)() const;
        const char *message;
    } cases[] = {
        {"/L -5", &LinearizationParams::getLength, "Length in linearization table is invalid"},
        {"/L 12.5", &LinearizationParams::getLength, "Length in linearization table is invalid"},
        {"/H 7", &LinearizationParams::getPrimaryHintOffset, "Hints table offset in linearization table is invalid"},
        {"/H [0 10]", &LinearizationParams::getPrimaryHintOffset,
         "Hints table offset in linearization table is invalid"},
        {"/H [10 /x]", &LinearizationParams::getPrimaryHintLength,
         "Hints table length in linearization table is invalid"},
        {"/H [10 20 0 5]", &LinearizationParams::getSecondaryHintOffset,
         "Second hints table offset in linearization table is invalid"},
        {"/H [10 20 30 -1]", &LinearizationParams::getSecondaryHintLength,
         "Second hints table length in linearization table is invalid"},
        {"/E 0", &LinearizationParams::getFirstPageEnd, "First page end offset in linearization table is invalid"},
        {"/T (x)", &LinearizationParams::getMainXRefEntriesOffset,
         "Main Xref offset in linearization table is invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dict);
        // A real 1.0 has to count as linearized like the integer 1, or the getter would return 0
        // without the expected message.
        Reading r(std::string("1 0 obj << /Linearized 1.0 ") + c.dict + " >>");
        ErrorLog log;
        // The outer parentheses are needed because a call binds tighter than .* does.
        EXPECT_EQ((r.params.*c.getter)(), 0u);
        EXPECT_TRUE(log.contains(c.message));
    }

    // With N 5 the pages run from 0 to 4, so P 5 is the first value out of range.
    Reading four("1 0 obj << /Linearized 1 /H [10 20 30 40] /N 5 /P 5 /O 0 >>");
    ErrorLog log;
    EXPECT_EQ(four.params.getSecondaryHintOffset(), 30u);
    EXPECT_EQ(four.params.getSecondaryHintLength(), 40u);
    EXPECT_EQ(four.params.getFirstPageNumber(), 0);
    EXPECT_TRUE(log.contains("First page in linearization table is invalid")) << "P equal to N";
    EXPECT_EQ(four.params.getFirstPageObject(), 0);
    EXPECT_TRUE(log.contains("Object number of first page in linearization table is invalid"));

    // In a linearized file a missing N is reported, whereas a file that is not linearized gives 0
    // pages silently.
    Reading noPages("1 0 obj << /Linearized 1 >>");
    ErrorLog log2;
    EXPECT_EQ(noPages.params.getNumPages(), 0);
    EXPECT_TRUE(log2.contains("Page count in linearization table is invalid"));
}

} // namespace
