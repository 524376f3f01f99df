/*
 * Checks bounds-checked reads of big- and little-endian integers from a byte buffer, and the
 * loading of such a buffer from a file. Most tests read the same ten bytes at positions inside,
 * across and far beyond the end. A read that fails returns 0 and clears the caller's flag, which
 * no later read sets again, so the flag has to start as true. The file tests also compare the
 * exact error messages.
 */
#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiBase.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<unsigned char> bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> out;
    for (int v : values) {
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

// Ten bytes whose values show byte order and sign extension.
const std::vector<unsigned char> ten = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x80, 0xff, 0xfe, 0x7f, 0x90});

// Lets a table row name the getter it exercises; doRead turns the value into the call.
enum class Read
{
    S8,
    U8,
    S16BE,
    U16BE,
    S32BE,
    U32BE,
    U32LE
};

// long long holds the results of both signed and unsigned 32-bit getters unchanged, so 0xfffe7f90
// stays positive and -2130706817 stays negative in the same column.
long long doRead(const FoFiBase &f, Read read, int pos, bool *ok)
{
    switch (read) {
    case Read::S8:
        return f.getS8(pos, ok);
    case Read::U8:
        return f.getU8(pos, ok);
    case Read::S16BE:
        return f.getS16BE(pos, ok);
    case Read::U16BE:
        return f.getU16BE(pos, ok);
    case Read::S32BE:
        return f.getS32BE(pos, ok);
    case Read::U32BE:
        return f.getU32BE(pos, ok);
    case Read::U32LE:
        return f.getU32LE(pos, ok);
    }
    return 0;
}

TEST(FoFiBaseTest, TypedReadsAtAndPastTheEnd)
{
    struct Case
    {
        Read read;
        int pos;
        bool valid;
        long long value;
    };
    // The signed rows start at the byte 0x80: S16BE at 5 reads 0x80ff, which is 33023 - 65536 =
    // -32513. U32BE fits at 6, taking the last four bytes, but not at 7. Positions near INT_MAX
    // are there because adding the read size to them would overflow an int.
    const Case cases[] = {
        {Read::U8, 0, true, 0x01},          {Read::U8, 9, true, 0x90},      {Read::U8, 10, false, 0},
        {Read::U8, -1, false, 0},           {Read::U8, INT_MIN, false, 0},  {Read::S8, 5, true, -128},
        {Read::S8, 8, true, 127},           {Read::S8, 10, false, 0},       {Read::U16BE, 8, true, 0x7f90},
        {Read::U16BE, 9, false, 0},         {Read::U16BE, -1, false, 0},    {Read::U16BE, INT_MAX, false, 0},
        {Read::S16BE, 5, true, -32513},     {Read::S16BE, 0, true, 0x0102}, {Read::S16BE, 9, false, 0},
        {Read::U32BE, 6, true, 0xfffe7f90}, {Read::U32BE, 7, false, 0},     {Read::U32BE, INT_MAX - 3, false, 0},
        {Read::U32BE, INT_MAX, false, 0},   {Read::U32BE, -4, false, 0},    {Read::S32BE, 5, true, -2130706817},
        {Read::S32BE, 0, true, 0x01020304}, {Read::S32BE, 7, false, 0},     {Read::U32LE, 0, true, 0x04030201},
        {Read::U32LE, 6, true, 0x907ffeff}, {Read::U32LE, 7, false, 0},
    };
    const FoFiBase f(ten);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << static_cast<int>(c.read) << " at " << c.pos);
        bool ok = true;
        EXPECT_EQ(doRead(f, c.read, c.pos, &ok), c.value);
        EXPECT_EQ(ok, c.valid);
    }
}

TEST(FoFiBaseTest, VariableSizeReads)
{
    struct Case
    {
        int pos;
        int size;
        bool valid;
        unsigned int value;
    };
    // A size of zero or less reads nothing and succeeds with 0. Five bytes do not fit the result,
    // so the first is shifted out: 01 02 03 04 05 gives 0x02030405.
    const Case cases[] = {
        {0, 0, true, 0},          {0, -3, true, 0},         {0, 1, true, 0x01},         {0, 3, true, 0x010203},
        {0, 4, true, 0x01020304}, {0, 5, true, 0x02030405}, {6, 4, true, 0xfffe7f90},   {7, 4, false, 0},
        {10, 1, false, 0},        {-1, 2, false, 0},        {INT_MAX - 1, 2, false, 0}, {INT_MAX, 1, false, 0},
    };
    const FoFiBase f(ten);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " " << c.size);
        bool ok = true;
        EXPECT_EQ(f.getUVarBE(c.pos, c.size, &ok), c.value);
        EXPECT_EQ(ok, c.valid);
    }
}

TEST(FoFiBaseTest, CheckRegionNeverOverflows)
{
    struct Case
    {
        int pos;
        int size;
        bool inside;
    };
    // An empty region may sit right at the end, at 10, but not beyond it. A negative size is
    // refused here, unlike in getUVarBE. 0x7fffff00 + 0x100 is 2^31, one more than an int holds; a
    // wrapped negative sum would look as if it lay inside.
    const Case cases[] = {
        {0, 10, true},
        {10, 0, true},
        {9, 1, true},
        {9, 2, false},
        {11, 0, false},
        {0, -1, false},
        {-1, 1, false},
        {0x7fffff00, 0x100, false},
        {1, INT_MAX, false},
        {INT_MAX, 0, false},
        {INT_MAX, INT_MAX, false},
        {0, 11, false},
    };
    const FoFiBase f(ten);
    for (const Case &c : cases) {
        EXPECT_EQ(f.checkRegion(c.pos, c.size), c.inside) << c.pos << " " << c.size;
    }
}

TEST(FoFiBaseTest, FailedReadKeepsTheFlagCleared)
{
    // One flag serves the whole sequence, so a caller can make several reads and test it once at
    // the end.
    const FoFiBase f(ten);
    bool ok = true;
    EXPECT_EQ(f.getU16BE(0, &ok), 0x0102);
    EXPECT_TRUE(ok);
    // Needs the bytes 8 to 11, but the last one is at 9.
    EXPECT_EQ(f.getU32BE(8, &ok), 0U);
    EXPECT_FALSE(ok);
    // Later reads still answer, but nothing sets the flag back.
    EXPECT_EQ(f.getU8(1, &ok), 0x02);
    EXPECT_EQ(f.getU32LE(0, &ok), 0x04030201U);
    EXPECT_EQ(f.getUVarBE(0, 2, &ok), 0x0102U);
    EXPECT_FALSE(ok);
}

TEST(FoFiBaseTest, OwnedAndBorrowedBytes)
{
    std::vector<unsigned char> owned = ten;
    // Taken before the move, since afterwards the vector no longer holds this buffer.
    const unsigned char *storage = owned.data();
    const FoFiBase fromVector(std::move(owned));
    EXPECT_EQ(fromVector.getData(), storage); // moved, not copied
    EXPECT_EQ(fromVector.getLength(), 10);

    // The object points into ten itself, so borrowed bytes must outlive it. The span's length is
    // the limit: position 4 fails although ten has a byte there.
    const FoFiBase borrowed(std::span<const unsigned char>(ten.data(), 4));
    EXPECT_EQ(borrowed.getData(), ten.data());
    bool ok = true;
    EXPECT_EQ(borrowed.getU32BE(0, &ok), 0x01020304U);
    EXPECT_EQ(borrowed.getU8(4, &ok), 0);
    EXPECT_FALSE(ok);

    const FoFiBase empty(std::span<const unsigned char>{});
    ok = true;
    EXPECT_EQ(empty.getU8(0, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(empty.checkRegion(0, 0));
}

TEST(FoFiBaseTest, ReadFile)
{
    // The length is given because the text contains a NUL; without it the string would have two
    // bytes.
    const std::string contents("\x80\x01\0font program", 15);
    testsupport::TempFile file(contents);
    testsupport::ErrorCapture errors;
    const std::optional<std::vector<unsigned char>> read = FoFiBase::readFile(file.path().c_str());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), contents);

    testsupport::TempFile emptyFile("");
    const std::optional<std::vector<unsigned char>> empty = FoFiBase::readFile(emptyFile.path().c_str());
    // An empty file is a success with no bytes, distinct from the missing optional that reports a
    // failure.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(errors.records().empty());

    const std::string missing = file.path() + ".missing";
    EXPECT_FALSE(FoFiBase::readFile(missing.c_str()).has_value());
    ASSERT_EQ(errors.formatted(), std::vector<std::string>{"4 -1 Cannot open '" + missing + "'"});
}

// Positions are ints, so a file of 2^31 bytes or more must be refused rather than read in part. Sparse files
// give the lengths without the disk space.
TEST(FoFiBaseTest, ReadFileRefusesTwoGigabytesAndMore)
{
    // 2^31 is the first length an int cannot hold. The other two would look valid if cut to 32
    // bits: 2^32 + 10 would become 10, and the last one INT_MAX.
    for (const long long length : {1LL << 31, (1LL << 32) + 10, (1LL << 32) + (1LL << 31) - 1}) {
        SCOPED_TRACE(length);
        testsupport::TempFile file("x");
        // Extends the one-byte file to the wanted length. Where that fails, the skip leaves the
        // whole test, including the lengths still to come.
        if (truncate(file.path().c_str(), static_cast<off_t>(length)) != 0) {
            GTEST_SKIP() << "no sparse files of " << length << " bytes here";
        }
        // Created inside the loop, so it holds the message for this length alone.
        testsupport::ErrorCapture errors;
        EXPECT_FALSE(FoFiBase::readFile(file.path().c_str()).has_value());
        EXPECT_EQ(errors.formatted(), std::vector<std::string>{"4 -1 File '" + file.path() + "' is too large"});
    }
}

} // namespace
