/*
 * Checks the byte streams through their public calls: in-memory and file windows, filter chains,
 * the recording and one-shot embedded stream, a buffered device base class and an output stream
 * that counts its position. Most tests cut a window out of a patterned string, move or read
 * through it, and compare the bytes and the absolute position with the matching substring. Small
 * local streams stand in for a filter, an endless source and a logging device, so that
 * destruction, memory exhaustion and the size of each read become visible. Where a call is not
 * supported, the reported messages are captured and compared in order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooFile.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;

// Each run of 26 letters is a permutation of the alphabet, because 7 and 26 share no factor, and
// the i / 26 term shifts the next run by one. Index 0 gives 'a', 1 gives 'h' and 26 gives 'b', so
// a read that is off by a few bytes or by one run shows up. The text repeats after 676 bytes.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return s;
}

// Reads from the current position without rewinding, so callers choose the start, and it consumes
// the EOF that ends the loop. The int is compared with EOF before it is narrowed to char.
std::string readAll(Stream &str)
{
    std::string out;
    for (int c; (c = str.getChar()) != EOF;) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The Length of 3 serves as a marker that tests look up to prove which dictionary they reached; it
// need not match the stream, as with the 50-byte windows below.
Object streamDict()
{
    auto d = std::make_unique<Dict>(nullptr);
    d->add("Length", Object(3));
    return Object(std::move(d));
}

// A filter that upper-cases its source, and tells when it is destroyed.
class UpperFilter : public OwnedFilterStream
{
public:
    // Ownership of the source passes to the base class. The flag is optional, and when given it
    // must outlive the filter, since the destructor writes to it.
    UpperFilter(std::unique_ptr<Stream> src, StreamKind kindA, bool *destroyedA = nullptr)
        : OwnedFilterStream(std::move(src)), kind(kindA), destroyed(destroyedA)
    {
    }
    ~UpperFilter() override
    {
        if (destroyed) {
            *destroyed = true;
        }
    }
    StreamKind getKind() const override { return kind; }
    bool rewind() override { return str->rewind(); }
    int getChar() override { return upper(str->getChar()); }
    int lookChar() override { return upper(str->lookChar()); }
    // Passes false down whatever it was given, because the source below a filter is not the last
    // stream in the chain.
    bool isBinary(bool /*last*/ = true) const override { return str->isBinary(false); }

private:
    // EOF is negative, so it falls outside the range a to z and passes through unchanged.
    static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
    StreamKind kind;
    bool *destroyed;
};

// Covers the three line endings, lines longer than the buffer, and sizes too small to hold a
// character.
TEST(Stream, GetLine)
{
    struct Row
    {
        std::string data;
        int size;
        std::vector<std::string> lines;
    };
    // With size 3 a call stores two characters and the terminator. "abcdef\n" therefore comes back
    // as ab, cd and ef, and the newline still waiting in the stream yields one more, empty line.
    const Row rows[] = {
        {"ab\r\ncd", 100, {"ab", "cd"}},
        {"ab\rcd", 100, {"ab", "cd"}},
        {"ab\n\ncd\n", 100, {"ab", "", "cd"}},
        {"abcdef\n", 3, {"ab", "cd", "ef", ""}},
        {"abc", 1, {"", "", ""}}, // size 1 stores only the terminator and reads nothing
        {"", 100, {}},
    };
    for (const Row &row : rows) {
        MemStream str(row.data.data(), 0, static_cast<Goffset>(row.data.size()), Object(objNull));
        std::vector<std::string> lines;
        char buf[100];
        // The guard bounds the size 1 row, where getLine succeeds on every call without consuming
        // input and would loop forever.
        for (int guard = 0; guard < 10 && str.getLine(buf, row.size); ++guard) {
            lines.emplace_back(buf);
        }
        if (row.size == 1) {
            EXPECT_EQ(lines.size(), 10u); // never advances
        } else {
            EXPECT_EQ(lines, row.lines) << row.data;
        }
    }
    MemStream str("ab", 0, 2, Object(objNull));
    char buf[4];
    // A negative size is refused before anything is read, so the position stays at 0.
    EXPECT_EQ(str.getLine(buf, -1), nullptr);
    EXPECT_EQ(str.getPos(), 0);
}

TEST(Stream, WholeStreamHelpers)
{
    const std::string data = pattern(5000);
    MemStream str(data.data(), 0, 5000, Object(objNull));
    // The result is the number of bytes really skipped, 5000 here, not the 10000 asked for.
    EXPECT_EQ(str.discardChars(10000), 5000u);
    std::string all = "x";
    // The stream stands at its end after the discard, yet the whole data arrives: the helper
    // starts over from the beginning and appends to what the string already holds.
    str.readAllIntoString(&all);
    EXPECT_EQ(all, "x" + data);

    // The sizes sit on both sides of the growth steps: 4096 fills the first allocation exactly,
    // 4097 forces one more step, 8192 fills two and 9000 needs a third.
    for (size_t n : {0, 1, 4096, 4097, 8192, 9000}) {
        const std::string bytes = pattern(n);
        MemStream s(bytes.data(), 0, static_cast<Goffset>(n), Object(objNull));
        std::vector<unsigned char> out = s.toUnsignedChars(4096, 4096);
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes) << n;
    }
    // Bytes byte by byte through a stream without bulk reads.
    const std::string small = "hello";
    // The small arguments make the output grow one byte at a time, from 2 to the 5 bytes of the
    // word.
    UpperFilter upper(std::make_unique<MemStream>(small.data(), 0, 5, Object(objNull)), strWeird);
    EXPECT_EQ(upper.toUnsignedChars(2, 1), (std::vector<unsigned char>{'H', 'E', 'L', 'L', 'O'}));
    // The conversion has read to the end, so without this rewind the discard would find nothing to
    // skip.
    ASSERT_TRUE(upper.rewind());
    EXPECT_EQ(upper.discardChars(3), 3u);
    EXPECT_EQ(upper.getChar(), 'L');
}

// Ten bytes do not fit the initial 4, and adding 0x7ffffffe to 4 gives a size above the largest
// int. The call then reports one error and returns an empty vector, not the bytes read so far.
TEST(Stream, ToUnsignedCharsRefusesToGrowPastIntRange)
{
    ErrorCapture capture;
    const std::string data = pattern(10);
    MemStream str(data.data(), 0, 10, Object(objNull));
    EXPECT_TRUE(str.toUnsignedChars(4, 0x7ffffffe).empty());
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.formatted()[0], "7 -1 toUnsignedChars size grew too much");
}

TEST(Stream, DefaultsReportInternalErrors)
{
    ErrorCapture capture;
    MemStream mem("abc", 0, 3, Object(objNull));
    UpperFilter filter(std::make_unique<MemStream>("abc", 0, 3, Object(objNull)), strWeird);
    // Preset to 7 so that a write by the unsupported call would be noticed.
    int raw[2] = {7, 7};
    unsigned char buf[2];
    EXPECT_EQ(mem.getRawChar(), EOF);
    mem.getRawChars(2, raw);
    EXPECT_EQ(raw[0], 7);
    EXPECT_EQ(filter.getChars(2, buf), 0);
    filter.setPos(0);
    // One record per call, in call order, which also proves that none of the four calls reports
    // twice.
    EXPECT_EQ(capture.formatted(),
              (std::vector<std::string>{"7 -1 Internal: called getRawChar() on non-predictor stream",
                                        "7 -1 Internal: called getRawChars() on non-predictor stream",
                                        "7 -1 Internal: called getChars() on non-predictor stream",
                                        "7 -1 Internal: called setPos() on FilterStream"}));
    // Still usable afterwards.
    EXPECT_EQ(filter.getChar(), 'A');
}

// Builds a Flate-kind filter over a Crypt-kind filter over a memory stream, then checks that
// queries travel down the chain and that destroying the top destroys what lies below.
TEST(Stream, FilterChainsForwardAndOwnDownward)
{
    bool innerGone = false;
    bool outerGone = false;
    const std::string data = "abc";
    auto base = std::make_unique<MemStream>(data.data(), 0, 3, streamDict());
    // The raw pointers are taken before each unique_ptr is moved into the next filter. They stay
    // valid until outer is reset.
    BaseStream *basePtr = base.get();
    auto inner = std::make_unique<UpperFilter>(std::move(base), strCrypt, &innerGone);
    Stream *innerPtr = inner.get();
    auto outer = std::make_unique<UpperFilter>(std::move(inner), strFlate, &outerGone);

    EXPECT_EQ(basePtr->getNextStream(), nullptr);
    EXPECT_EQ(outer->getNextStream(), innerPtr);
    EXPECT_EQ(outer->getBaseStream(), basePtr);
    EXPECT_EQ(outer->getUndecodedStream(), basePtr);
    EXPECT_EQ(outer->getDict(), basePtr->getDict());
    // Compares pointers, so the filter must hand out the very dictionary object of the base and
    // not an equal copy.
    EXPECT_EQ(outer->getDictObject(), basePtr->getDictObject());
    EXPECT_EQ(outer->getDict()->lookup("Length").getInt(), 3);
    // The outer filter is not of the Crypt kind itself; it answers true because one further down
    // is. The base has nothing below it to ask and answers false.
    EXPECT_TRUE(outer->isEncrypted());
    EXPECT_TRUE(innerPtr->isEncrypted());
    EXPECT_FALSE(basePtr->isEncrypted());
    EXPECT_EQ(outer->getPSFilter(2, ""), std::optional<std::string>(""));
    EXPECT_FALSE(outer->isBinary());
    EXPECT_TRUE(basePtr->isBinary(true));

    ASSERT_TRUE(outer->rewind());
    EXPECT_EQ(outer->getChar(), 'A');
    // The position is the base stream's own, which has moved by one byte for one decoded
    // character.
    EXPECT_EQ(outer->getPos(), 1);
    // Skips both filters and takes the next byte straight from the base, hence the lower-case 'b'.
    // It uses that byte up.
    EXPECT_EQ(outer->getUnfilteredChar(), 'b');
    ASSERT_TRUE(outer->unfilteredRewind());
    EXPECT_EQ(outer->getChar(), 'A');

    outer.reset();
    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(innerGone);

    UpperFilter plain(std::make_unique<MemStream>(data.data(), 0, 3, Object(objNull)), strFlate);
    EXPECT_FALSE(plain.isEncrypted());
}

// The window covers offsets 10 up to but not including 30 of a 40-byte buffer. Positions are
// offsets into the whole buffer, so a rewound stream reports 10 and not 0.
TEST(MemStream, WindowArithmetic)
{
    const std::string data = pattern(40);
    MemStream str(data.data(), 10, 20, Object(objNull));
    EXPECT_EQ(str.getKind(), strWeird);
    ASSERT_TRUE(str.rewind());
    EXPECT_EQ(str.getPos(), 10);
    EXPECT_EQ(str.getChar(), data[10] & 0xff);

    struct Row
    {
        Goffset pos;
        int dir;
        Goffset expected;
    };
    // A negative dir counts back from the window end, and results are clamped to 10 through 30. So
    // {5, -1} gives 30 - 5 = 25, {99, -1} gives -69 and is raised to 10, and {-3, -1} gives 33 and
    // is lowered to 30. The LLONG rows check that extreme values clamp too, without wrapping
    // round.
    const Row rows[] = {{0, 0, 10},   {15, 0, 15},  {35, 0, 30},  {5, -1, 25},         {0, -1, 30},
                        {20, -1, 10}, {99, -1, 10}, {-3, -1, 30}, {LLONG_MAX, -1, 10}, {LLONG_MIN, 0, 10}};
    for (const Row &row : rows) {
        str.setPos(row.pos, row.dir);
        EXPECT_EQ(str.getPos(), row.expected) << row.pos << " " << row.dir;
    }

    ASSERT_TRUE(str.rewind());
    unsigned char buf[100];
    // A request beyond the window is cut to the 20 bytes it holds; the next one returns 0.
    EXPECT_EQ(str.getChars(100, buf), 20);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 20), data.substr(10, 20));
    EXPECT_EQ(str.getChars(100, buf), 0);
    EXPECT_EQ(str.lookChar(), EOF);

    // The start moves from 10 to 17 while the end stays at 30, so the length shrinks from 20 to
    // 13. The read position goes to the new start, which is why no rewind is needed before
    // reading.
    str.moveStart(7);
    EXPECT_EQ(str.getLength(), 13);
    EXPECT_EQ(str.getStart(), 17);
    EXPECT_EQ(str.getPos(), 17);
    EXPECT_EQ(readAll(str), data.substr(17, 13));
}

TEST(MemStream, SubStreamsAndCopiesStayInsideTheWindow)
{
    const std::string data = pattern(100);
    MemStream str(data.data(), 10, 50, streamDict());
    struct Row
    {
        Goffset start;
        bool limited;
        Goffset length;
        Goffset expectedStart;
        std::string expected;
    };
    // The parent ends at offset 60, and substreams are cut there: start 50 with length 30 keeps 10
    // bytes, and start 200 becomes an empty window at 60. A negative start is raised to 0, not to
    // the parent's start of 10. A negative length counts as unlimited, so start 30 runs on for 30
    // bytes.
    const Row rows[] = {
        {20, true, 5, 20, data.substr(20, 5)},   {20, false, 5, 20, data.substr(20, 40)},
        {50, true, 30, 50, data.substr(50, 10)}, {200, true, 5, 60, ""},
        {-5, true, 3, 0, data.substr(0, 3)},     {30, true, -1, 30, data.substr(30, 30)},
    };
    for (const Row &row : rows) {
        std::unique_ptr<Stream> sub = str.makeSubStream(row.start, row.limited, row.length, Object(objNull));
        ASSERT_TRUE(sub->rewind());
        EXPECT_EQ(sub->getPos(), row.expectedStart);
        EXPECT_EQ(readAll(*sub), row.expected) << row.start;
    }
    ASSERT_TRUE(str.rewind());
    str.getChar();
    // The copy begins at the start of the window with its own position, while the original stays
    // one byte in, at 11.
    std::unique_ptr<BaseStream> c = str.copy();
    EXPECT_EQ(c->getPos(), 10);
    EXPECT_EQ(readAll(*c), data.substr(10, 50));
    EXPECT_NE(c->getDict(), nullptr);
    EXPECT_EQ(c->getDict()->lookup("Length").getInt(), 3);
    EXPECT_EQ(str.getPos(), 11);
}

TEST(MemStream, AutoFreeOwnsItsBytes)
{
    std::vector<char> bytes = {'x', 'y', 'z'};
    auto str = std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull));
    EXPECT_FALSE(str->keepsFiltersOnWrite());
    str->setKeepsFiltersOnWrite(true);
    EXPECT_TRUE(str->keepsFiltersOnWrite());
    EXPECT_EQ(str->getLength(), 3);
    std::unique_ptr<Stream> sub = str->makeSubStream(1, false, 0, Object(objNull));
    ASSERT_TRUE(str->rewind());
    EXPECT_EQ(readAll(*str), "xyz");
    // The substream is read without a rewind, after its parent has been read to the end: it starts
    // at its own first byte and keeps its own position.
    EXPECT_EQ(readAll(*sub), "yz");
}

class FileStreamTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, which this depends on: the data must exist
    // before the temporary file is filled from it, and the file before it is opened. Destruction
    // in reverse order closes the handle before the temporary file goes away.
    FileStreamTest() : data(pattern(40000)), temp(data), file(GooFile::open(temp.path())) {}

    std::string data;
    testsupport::TempFile temp;
    std::unique_ptr<GooFile> file;
};

TEST_F(FileStreamTest, LimitedWindowEndsInsideABuffer)
{
    // The last start puts the 100-byte window across offset 16384, while the first two lie near
    // the beginning of the file.
    for (Goffset start : {0LL, 5LL, 16380LL}) {
        FileStream str(file.get(), start, true, 100, Object(objNull));
        EXPECT_EQ(str.getKind(), strFile);
        ASSERT_TRUE(str.rewind());
        EXPECT_EQ(readAll(str), data.substr(start, 100));
        EXPECT_EQ(str.getPos(), start + 100);
    }
    // The window would end at 40090, but the file ends at 40000, so 10 bytes come back.
    FileStream tail(file.get(), 39990, true, 100, Object(objNull));
    ASSERT_TRUE(tail.rewind());
    EXPECT_EQ(readAll(tail), data.substr(39990));
}

TEST_F(FileStreamTest, BulkReadsCrossBuffers)
{
    FileStream str(file.get(), 3, false, 0, Object(objNull));
    ASSERT_TRUE(str.rewind());
    EXPECT_TRUE(str.hasGetChars());
    std::vector<unsigned char> buf(20000);
    // This single read fills the buffer first, so the bulk read below has to begin with buffered
    // bytes and then go on to the file.
    EXPECT_EQ(str.getChar(), data[3]);
    ASSERT_EQ(str.getChars(20000, buf.data()), 20000);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), data.substr(4, 20000));
    EXPECT_EQ(str.getPos(), 20004);
    // Only 19996 bytes are left, so the count falls short; the end of the file is reported as 0 on
    // the call after that.
    EXPECT_EQ(str.getChars(20000, buf.data()), 40000 - 20004);
    EXPECT_EQ(str.getChars(20000, buf.data()), 0);
    EXPECT_EQ(str.getChars(0, buf.data()), 0);

    ASSERT_TRUE(str.rewind());
    std::string all;
    str.readAllIntoString(&all);
    EXPECT_EQ(all, data.substr(3));
}

TEST_F(FileStreamTest, SetPosFromTheEnd)
{
    const std::string thousand = data.substr(0, 1000);
    testsupport::TempFile small(thousand);
    auto smallFile = GooFile::open(small.path());
    FileStream str(smallFile.get(), 0, false, 0, Object(objNull));
    // The stream has no length limit, so the distance is taken from the file size: 1000 - 100 =
    // 900. A distance of 5000 would land before the file and is clamped to 0.
    str.setPos(100, -1);
    EXPECT_EQ(str.getPos(), 900);
    EXPECT_EQ(str.getChar(), thousand[900]);
    str.setPos(5000, -1);
    EXPECT_EQ(str.getPos(), 0);
    EXPECT_EQ(str.getChar(), thousand[0]);
    str.setPos(998);
    EXPECT_EQ(readAll(str), thousand.substr(998));
}

TEST_F(FileStreamTest, RewindAndCloseRestoreTheReadOffset)
{
    FileStream str(file.get(), 0, false, 0, Object(objNull));
    // This moves the read offset of the file to 30000. The rewind below saves that value before it
    // goes to the start, and close puts it back.
    str.setPos(30000);
    // A nested pass over the stream: close puts the next refill back where the outer reader left it.
    ASSERT_TRUE(str.rewind());
    EXPECT_EQ(str.getPos(), 0);
    EXPECT_EQ(str.getChar(), data[0]);
    str.close();
    str.moveStart(0); // empties the buffer without moving the read offset
    // The refill starts at 30000, where close left the offset, and not at 1, where the nested pass
    // stopped.
    EXPECT_EQ(str.getChar(), data[30000]);
    // A second close without a rewind changes nothing.
    str.close();
    EXPECT_EQ(str.getChar(), data[30001]);
}

// In contrast to the memory stream, moving the start by 7 keeps the length at 50, so the window
// goes from 10..60 to 17..67.
TEST_F(FileStreamTest, MoveStartCopyAndSubStreams)
{
    FileStream str(file.get(), 10, true, 50, streamDict());
    str.moveStart(7);
    EXPECT_EQ(str.getLength(), 50);
    EXPECT_EQ(str.getStart(), 17);
    ASSERT_TRUE(str.rewind());
    EXPECT_EQ(str.getPos(), 17);
    EXPECT_EQ(readAll(str), data.substr(17, 50)); // the length is kept, so the window end moves too
    EXPECT_FALSE(str.getNeedsEncryptionOnSave());
    str.setNeedsEncryptionOnSave(true);
    EXPECT_TRUE(str.getNeedsEncryptionOnSave());

    std::unique_ptr<BaseStream> c = str.copy();
    ASSERT_TRUE(c->rewind());
    EXPECT_EQ(c->getDict()->lookup("Length").getInt(), 3);
    EXPECT_EQ(readAll(*c), data.substr(17, 50));

    // The start is an offset into the file and is not confined to the parent's window, which ends
    // at 67. The last 1000 bytes of the file are read.
    std::unique_ptr<Stream> sub = str.makeSubStream(39000, false, 0, Object(objNull));
    ASSERT_TRUE(sub->rewind());
    EXPECT_EQ(readAll(*sub), data.substr(39000));
    // Hostile windows read nothing instead of failing.
    for (Goffset start : {-100LL, 1LL << 62, LLONG_MAX}) {
        // For the two large starts, start plus length exceeds what Goffset can hold. The rewind
        // must still succeed and the first read must give EOF.
        std::unique_ptr<Stream> bad = str.makeSubStream(start, true, LLONG_MAX, Object(objNull));
        ASSERT_TRUE(bad->rewind());
        EXPECT_EQ(bad->getChar(), EOF) << start;
    }
}

TEST(FileOutStream, Positions)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("head", f);
    {
        // The file already holds the 4 bytes of "head", so counting starts at 4 instead of 0.
        FileOutStream out(f, 4);
        EXPECT_EQ(out.getPos(), 4);
        out.put('x');
        const unsigned char bytes[] = {1, 2, 3};
        out.write(bytes);
        out.printf("%i %i obj\r\n", 12, 0);
        // The formatted text "12 0 obj\r\n" is 10 characters long, which brings the total to 18.
        EXPECT_EQ(out.getPos(), 4 + 1 + 3 + 10);
        // Closing the output stream leaves the FILE open; the test goes on to read from it and
        // closes it itself.
        out.close();
    }
    // A FILE must be repositioned between writing and reading, and the check starts from the first
    // byte anyway.
    std::rewind(f);
    char buf[32] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), f), 18u);
    // The literal is split after \x03 because the digits of "12" would otherwise be taken as part
    // of the hexadecimal escape.
    EXPECT_EQ(std::string(buf, 18), std::string("headx\x01\x02\x03"
                                                "12 0 obj\r\n"));
    std::fclose(f);
}

} // namespace

namespace {

Object noDict()
{
    return Object(objNone);
}

// With recording on, bytes are kept as they are read, and each rewind replays them. A single end
// marker closes the replay, and reading then goes on in the source.
TEST(EmbedStream, RecordingReplaysWhatWasReadThenContinues)
{
    const std::string data = "abcdefghij";
    MemStream src(data.data(), 0, 10, Object(objNull));
    // The stream borrows src, which must outlive it. Here it is unlimited, so the length of 0 has
    // no effect, and the last argument turns recording on.
    EmbedStream embed(&src, noDict(), false, 0, true);
    EXPECT_EQ(embed.getKind(), strWeird);
    EXPECT_TRUE(embed.rewind()); // nothing read yet
    std::string first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(static_cast<char>(embed.getChar()));
    }
    EXPECT_EQ(first, "abcde");
    ASSERT_TRUE(embed.rewind());
    EXPECT_EQ(embed.getPos(), 0);
    EXPECT_EQ(embed.lookChar(), 'a');
    EXPECT_EQ(readAll(embed), "abcde"); // the replay ends with one EOF
    EXPECT_EQ(embed.getPos(), 5);
    EXPECT_EQ(readAll(embed), "fghij"); // then the source goes on

    // A second replay covers everything read so far, in bulk too.
    ASSERT_TRUE(embed.rewind());
    unsigned char buf[16];
    // The replay now holds ten bytes: 4 come back here and the remaining 6 on the next call,
    // although 16 are asked for.
    EXPECT_EQ(embed.getChars(4, buf), 4);
    EXPECT_EQ(embed.getChars(16, buf), 6); // the end of the source was read, but only real bytes are recorded
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 6), "efghij");
    // In bulk, -1 marks the end of the replay, like the single EOF above. The following 0 means
    // that the source itself has ended.
    EXPECT_EQ(embed.getChars(16, buf), -1);
    EXPECT_EQ(embed.getChars(16, buf), 0);
    EXPECT_EQ(embed.getChars(0, buf), 0);
}

TEST(EmbedStream, LimitedAndOneShot)
{
    const std::string data = "abcdefghij";
    MemStream src(data.data(), 0, 10, Object(objNull));
    // Limited to 3 bytes and without recording, so rewind succeeds until something has been read
    // and fails afterwards.
    EmbedStream embed(&src, noDict(), true, 3, false);
    EXPECT_TRUE(embed.rewind());
    unsigned char buf[8];
    EXPECT_EQ(embed.getChars(2, buf), 2);
    EXPECT_EQ(embed.getChar(), 'c');
    EXPECT_EQ(embed.lookChar(), EOF);
    EXPECT_EQ(embed.getChar(), EOF);
    EXPECT_EQ(embed.getChars(8, buf), 0);
    EXPECT_FALSE(embed.rewind());
    EXPECT_EQ(embed.getPos(), 3);
    EXPECT_EQ(src.getChar(), 'd'); // the source is left right behind the embedded data

    MemStream src2(data.data(), 0, 10, Object(objNull));
    EmbedStream bulk(&src2, noDict(), true, 4, false);
    // The limit of 4 also cuts a single bulk request, although the source has more bytes.
    EXPECT_EQ(bulk.getChars(8, buf), 4);
    EXPECT_EQ(bulk.getChars(8, buf), 0);
}

TEST(EmbedStream, UnsupportedOperationsReportAndCarryOn)
{
    ErrorCapture capture;
    const std::string data = "abc";
    MemStream src(data.data(), 0, 3, Object(objNull));
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("W", Object(2));
    EmbedStream embed(&src, Object(std::move(dict)), false, 0, false);
    // The creating calls return null and the positioning calls have no effect. Each reports one
    // message.
    EXPECT_EQ(embed.copy(), nullptr);
    EXPECT_EQ(embed.makeSubStream(0, false, 0, Object(objNull)), nullptr);
    embed.setPos(2);
    EXPECT_EQ(embed.getStart(), 0);
    embed.moveStart(1);
    EXPECT_EQ(capture.formatted(), (std::vector<std::string>{"7 -1 Called copy() on EmbedStream",
                                                             "7 -1 Called makeSubStream() on EmbedStream",
                                                             "7 -1 Internal: called setPos() on EmbedStream",
                                                             "7 -1 Internal: called getStart() on EmbedStream",
                                                             "7 -1 Internal: called moveStart() on EmbedStream"}));
    // Still the first byte: neither setPos(2) nor moveStart(1) has moved the stream.
    EXPECT_EQ(embed.getChar(), 'a');
    EXPECT_EQ(embed.getDict()->lookup("W").getInt(), 2);
    EXPECT_EQ(embed.getUnfilteredChar(), 'b');
}

#if defined(__SANITIZE_ADDRESS__)
#define STREAM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a compiler without __has_feature could not parse the call if it
// shared a condition with the defined test.
#define STREAM_TEST_ASAN 1
#endif
#endif

#ifdef STREAM_TEST_ASAN
// An endless source of bytes, cheap to read in bulk.
class EndlessStream : public BaseStream
{
public:
    EndlessStream() : BaseStream(Object(objNone), 0) {}
    std::unique_ptr<BaseStream> copy() override { return nullptr; }
    std::unique_ptr<Stream> makeSubStream(Goffset, bool, Goffset, Object &&) override { return nullptr; }
    StreamKind getKind() const override { return strWeird; }
    bool rewind() override { return true; }
    int getChar() override
    {
        ++pos;
        return 'x';
    }
    int lookChar() override { return 'x'; }
    int getUnfilteredChar() override { return getChar(); }
    bool unfilteredRewind() override { return true; }
    Goffset getPos() override { return pos; }
    void setPos(Goffset, int) override {}
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override
    {
        // Fills whatever it is asked for and never reports an end, so a reader stops by its own
        // limit or failure.
        std::memset(buffer, 'x', nChars);
        pos += nChars;
        return nChars;
    }
    Goffset getStart() override { return 0; }
    void moveStart(Goffset) override {}

private:
    Goffset pos = 0;
};

// Reads until the recording can no longer grow; exits 0 when the stream then behaves as ended.
[[noreturn]] void recordUntilAllocationFails()
{
    bool ended = false;
    {
        // The inner scope destroys both streams before std::exit, which does not unwind locals.
        // The source is declared first because the embedded stream points to it.
        EndlessStream src;
        EmbedStream embed(&src, Object(objNone), false, 0, true);
        std::vector<unsigned char> buf(1 << 20);
        // At 1 MiB a call, 256 rounds go far past the 8 MB allocation cap; the bound ends the loop
        // if no failure occurs.
        for (int i = 0; i < 256 && !ended; ++i) {
            ended = embed.getChars(static_cast<int>(buf.size()), buf.data()) <= 0;
        }
        // After the failure single reads must see the end as well, and rewind must refuse, since
        // the recording no longer covers what was read.
        ended = ended && embed.getChar() == EOF && embed.lookChar() == EOF && !embed.rewind();
    }
    std::exit(ended ? 0 : 1);
}
#endif

// Inline images come with a length from the file; running out of memory while recording one must end that
// stream, not the process. The child runs with an allocation cap so that the failure comes quickly.
TEST(EmbedStreamDeathTest, RecordingThatCannotGrowEndsTheStreamWithAnError)
{
#ifndef STREAM_TEST_ASAN
    GTEST_SKIP() << "needs AddressSanitizer's allocation cap";
#else
    // This style starts the test program afresh for the child, so the sanitizer reads the changed
    // ASAN_OPTIONS at startup. A plain fork would keep the options already in force.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *previous = std::getenv("ASAN_OPTIONS");
    // Copied at once because setenv may invalidate the pointer from getenv. Afterwards previous is
    // tested only for null, to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    // Existing options are kept and joined with a colon. The null setting makes an oversized
    // allocation fail in the program instead of being ended by the sanitizer.
    const std::string capped =
        (saved.empty() ? "" : saved + ":") + "allocator_may_return_null=1:max_allocation_size_mb=8";
    setenv("ASAN_OPTIONS", capped.c_str(), 1);
    EXPECT_EXIT(recordUntilAllocationFails(), ::testing::ExitedWithCode(0),
                "Syntax Error \\([0-9]+\\): Embedded stream too large to keep for replay");
    if (previous) {
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
#endif
}

// A device over a string that logs how much each read asks for.
class StringDevice : public BaseSeekInputStream
{
public:
    // Keeps a reference to the string, which must outlive the device and its copies and
    // substreams.
    StringDevice(const std::string &dataA, Goffset startA, bool limitedA, Goffset lengthA)
        : BaseSeekInputStream(startA, limitedA, lengthA, Object(objNull)), data(dataA)
    {
    }
    // Closing can move the device through setCurrentPos, so it has to happen here, while this
    // class's overrides still exist; in the base destructor they would be gone.
    ~StringDevice() override { close(); }

    std::unique_ptr<BaseStream> copy() override
    {
        return std::make_unique<StringDevice>(data, getStart(), false, getLength());
    }
    std::unique_ptr<Stream> makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&) override
    {
        return std::make_unique<StringDevice>(data, startA, limitedA, lengthA);
    }

    std::vector<Goffset> reads;
    Goffset devicePos = 0;

private:
    Goffset currentPos() const override { return devicePos; }
    void setCurrentPos(Goffset offset) override { devicePos = offset; }
    Goffset read(char *buffer, Goffset size) override
    {
        // Logs the size requested, not the size delivered, and does so even when nothing is left
        // to read.
        reads.push_back(size);
        if (devicePos < 0 || devicePos >= static_cast<Goffset>(data.size())) {
            return 0;
        }
        const Goffset n = std::min<Goffset>(size, static_cast<Goffset>(data.size()) - devicePos);
        std::memcpy(buffer, data.data() + devicePos, n);
        devicePos += n;
        return n;
    }

    const std::string &data;
};

TEST(BaseSeekInputStream, RefillsEndOnDeviceBlocks)
{
    const std::string data = pattern(5000);
    StringDevice dev(data, 0, false, 5000);
    EXPECT_EQ(dev.getKind(), strWeird);
    dev.setPos(1000);
    EXPECT_EQ(dev.devicePos, 1000);
    unsigned char buf[3000];
    ASSERT_EQ(dev.getChars(3000, buf), 3000);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 3000), data.substr(1000, 3000));
    // The first refill takes 24 bytes to get from 1000 to the multiple 1024, and the later ones
    // take whole blocks. These reach 4096, so 96 bytes stay buffered while getPos reports the 4000
    // consumed.
    EXPECT_EQ(dev.reads, (std::vector<Goffset>{24, 1024, 1024, 1024}));
    EXPECT_EQ(dev.getPos(), 4000);
    EXPECT_EQ(readAll(dev), data.substr(4000));
    EXPECT_EQ(dev.getChars(10, buf), 0);
}

TEST(BaseSeekInputStream, WindowsAndPositions)
{
    const std::string data = pattern(5000);
    StringDevice dev(data, 100, true, 1500);
    dev.devicePos = 4321; // where some other reader of the device left it
    ASSERT_TRUE(dev.rewind());
    EXPECT_EQ(dev.devicePos, 100);
    EXPECT_EQ(dev.getPos(), 100);
    EXPECT_EQ(readAll(dev), data.substr(100, 1500));
    // The window runs from 100 to 1600: 1024 - 100 = 924 bytes reach the block edge, and 1600 -
    // 1024 = 576 remain. The end is then known without another device read.
    EXPECT_EQ(dev.reads, (std::vector<Goffset>{924, 576}));
    dev.close();
    EXPECT_EQ(dev.devicePos, 4321);

    dev.setPos(300, -1);
    EXPECT_EQ(dev.getPos(), 1200);
    EXPECT_EQ(dev.getChar(), data[1200] & 0xff);
    dev.setPos(9000, -1);
    EXPECT_EQ(dev.getPos(), 0);

    dev.moveStart(50);
    EXPECT_EQ(dev.getStart(), 150);
    EXPECT_EQ(dev.getPos(), 150);
    EXPECT_EQ(dev.devicePos, 0); // the device is not moved
    // Only now does the device move, to 150. The length is kept, so the window again yields 1500
    // bytes.
    ASSERT_TRUE(dev.rewind());
    EXPECT_EQ(readAll(dev), data.substr(150, 1500));

    // Unaligned negative positions cannot overrun the buffer.
    dev.setPos(-5);
    EXPECT_EQ(dev.getChar(), EOF);

    std::unique_ptr<Stream> sub = dev.makeSubStream(4990, false, 0, Object(objNull));
    ASSERT_TRUE(sub->rewind());
    EXPECT_EQ(readAll(*sub), data.substr(4990));
}

// Wraps a whole chain but reads the undecoded bytes at its bottom, while keeping the filters alive
// until the wrapper is destroyed.
TEST(BaseStreamStream, ReadsTheBaseOfAChainItOwns)
{
    bool chainGone = false;
    const std::string data = "abc";
    auto chain = std::make_unique<UpperFilter>(std::make_unique<MemStream>(data.data(), 0, 3, streamDict()), strFlate,
                                               &chainGone);
    // Fetched before the chain is moved away, to check that the wrapper exposes the same base
    // object.
    BaseStream *base = chain->getBaseStream();
    chain->rewind();
    {
        BaseStreamStream raw(std::move(chain));
        EXPECT_EQ(raw.getKind(), strWeird);
        EXPECT_EQ(raw.getBaseStream(), base);
        EXPECT_EQ(raw.getUndecodedStream(), base);
        EXPECT_EQ(raw.getNextStream(), nullptr);
        EXPECT_FALSE(raw.hasGetChars());
        EXPECT_TRUE(raw.isBinary(false));
        EXPECT_EQ(raw.getDict()->lookup("Length").getInt(), 3);
        EXPECT_EQ(raw.getDictObject(), base->getDictObject());
        EXPECT_EQ(raw.getPSFilter(3, ""), std::optional<std::string>(""));
        ASSERT_TRUE(raw.rewind());
        // Lower case shows that the upper-casing filter is bypassed.
        EXPECT_EQ(raw.getChar(), 'a');
        raw.close();
        // Close leaves the position where reading stopped.
        EXPECT_EQ(raw.getPos(), 1);
        raw.setPos(2);
        EXPECT_EQ(raw.lookChar(), 'c');
        // The byte seen by lookChar was not consumed, so it is read again here.
        EXPECT_EQ(readAll(raw), "c");
        EXPECT_FALSE(chainGone);
    }
    EXPECT_TRUE(chainGone);
}

} // namespace
