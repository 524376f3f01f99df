/*
 * Builds Huffman tables and decodes numbers with them, bit by bit from a byte source. The standard
 * tables are sorted, given codes and closed by end lines at compile time; a table read from the
 * data gets the same form at run time through buildCodeTable, and both ways share assignCodes.
 * decodeValue walks such a table from the shortest code to the longest, taking prefix bits with
 * readBit and the offset with readBits. These two share one buffered byte, so their calls can be
 * mixed at any bit position. A table has to be sorted and ended before decodeValue gets it.
 */
#include "filters/JBIG2HuffmanReader.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/Error.h"

namespace {

// Canonical codes for lines already ordered by prefix length: the first gets 0, each next one the previous
// code plus one, shifted left by the growth in length. False when a step exceeds 31 bits.
constexpr bool assignCodes(JBIG2HuffmanLine *table, unsigned int count)
{
    unsigned int prevLen = 0;
    unsigned int code = 0;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int len = table[i].prefixLen;
        if (i > 0) {
            // In sorted order len is not below prevLen. If it were, the unsigned difference would
            // wrap to a huge number and the table would be refused here. The bound also keeps the
            // shift below the width of the type.
            if (len - prevLen > 31) {
                return false;
            }
            // Lengths 1, 2, 3, 3 give the codes 0, 10, 110 and 111, none of which begins another.
            code = (code + 1) << (len - prevLen);
        }
        table[i].prefix = code;
        prevLen = len;
    }
    return true;
}

// A line of a standard table as the standard lists it.
struct StandardLine
{
    // A length of 0 marks a line without a code, which standardTable drops.
    unsigned int prefixLen;
    unsigned int rangeLen; // or one of the markers
    int rangeLow;
};

template <size_t N> struct StandardTable
{
    std::array<JBIG2HuffmanLine, N + 1> lines;
    bool ok;
};

// The table ordered by prefix length, lines of equal length in the listed order, lines of length 0 dropped,
// codes assigned, closed by end lines.
template <size_t N> constexpr StandardTable<N> standardTable(const StandardLine (&lines)[N])
{
    StandardTable<N> built{};
    auto &table = built.lines;
    unsigned int kept = 0;
    for (const StandardLine &l : lines) {
        if (l.prefixLen == 0) {
            continue;
        }
        // Insertion after every line that is not longer keeps the order among equal lengths.
        unsigned int at = kept;
        // In tableB3 the line for -256 is listed first with length 8, and each shorter line moves
        // in ahead of it. It ends up next to last, with code 11111110, and the lower-range line of
        // the same length follows with 11111111.
        while (at > 0 && table[at - 1].prefixLen > l.prefixLen) {
            table[at] = table[at - 1];
            --at;
        }
        table[at] = JBIG2HuffmanLine{l.rangeLow, l.prefixLen, l.rangeLen, 0};
        ++kept;
    }
    built.ok = assignCodes(table.data(), kept);
    // At least one entry is left, because the array has room for one line more than is listed.
    // Table B.1 keeps 4 of its 5 lines, so entries 4 and 5 become end lines.
    for (unsigned int i = kept; i <= N; ++i) {
        table[i] = JBIG2HuffmanLine{0, 0, jbig2HuffmanEOT, 0};
    }
    return built;
}

constexpr unsigned int low = jbig2HuffmanLOW;
constexpr unsigned int oob = jbig2HuffmanOOB;

// B.1 to B.15: the ordinary lines, then the lower-range, upper-range and out-of-band lines.
constexpr StandardLine tableB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {0, low, -1}, {3, 32, 65808}};
constexpr StandardLine tableB2[] = {{1, 0, 0},  {2, 0, 1},    {3, 0, 2},   {4, 3, 3},
                                    {5, 6, 11}, {0, low, -1}, {6, 32, 75}, {6, oob, 0}};
constexpr StandardLine tableB3[] = {{8, 8, -256}, {1, 0, 0},      {2, 0, 1},   {3, 0, 2},  {4, 3, 3},
                                    {5, 6, 11},   {8, low, -257}, {7, 32, 75}, {6, oob, 0}};
constexpr StandardLine tableB4[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {0, low, -1}, {5, 32, 76}};
constexpr StandardLine tableB5[] = {{7, 8, -255}, {1, 0, 1},  {2, 0, 2},      {3, 0, 3},
                                    {4, 3, 4},    {5, 6, 12}, {7, low, -256}, {6, 32, 76}};
constexpr StandardLine tableB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512},    {4, 7, -256}, {5, 6, -128},
                                    {5, 5, -64},    {4, 5, -32},   {2, 7, 0},       {3, 7, 128},  {3, 8, 256},
                                    {4, 9, 512},    {4, 10, 1024}, {6, low, -2049}, {6, 32, 2048}};
constexpr StandardLine tableB7[] = {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256},  {5, 6, -128},    {5, 5, -64},
                                    {4, 5, -32},   {4, 5, 0},    {5, 5, 32},    {5, 6, 64},      {4, 7, 128},
                                    {3, 8, 256},   {3, 9, 512},  {3, 10, 1024}, {5, low, -1025}, {5, 32, 2048}};
constexpr StandardLine tableB8[] = {{8, 3, -15},   {9, 1, -7},    {8, 1, -5},  {9, 0, -3},  {7, 0, -2},  {4, 0, -1},
                                    {2, 1, 0},     {5, 0, 2},     {6, 0, 3},   {3, 4, 4},   {6, 1, 20},  {4, 4, 22},
                                    {4, 5, 38},    {5, 6, 70},    {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646},
                                    {9, low, -16}, {9, 32, 1670}, {2, oob, 0}};
constexpr StandardLine tableB9[] = {{8, 4, -31},   {9, 2, -15},   {8, 2, -11},   {9, 1, -7},  {7, 1, -5},  {4, 1, -3},
                                    {3, 1, -1},    {3, 1, 1},     {5, 1, 3},     {6, 1, 5},   {3, 5, 7},   {6, 2, 39},
                                    {4, 5, 43},    {4, 6, 75},    {5, 7, 139},   {5, 8, 267}, {6, 8, 523}, {7, 9, 779},
                                    {6, 11, 1291}, {9, low, -32}, {9, 32, 3339}, {2, oob, 0}};
constexpr StandardLine tableB10[] = {
    {7, 4, -21}, {8, 0, -5},  {7, 0, -4},    {5, 0, -3},    {2, 2, -2},    {5, 0, 2},     {6, 0, 3},
    {7, 0, 4},   {8, 0, 5},   {2, 6, 6},     {5, 5, 70},    {6, 5, 102},   {6, 6, 134},   {6, 7, 198},
    {6, 8, 326}, {6, 9, 582}, {6, 10, 1094}, {7, 11, 2118}, {8, low, -22}, {8, 32, 4166}, {2, oob, 0}};
constexpr StandardLine tableB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},   {4, 1, 5},   {5, 1, 7},
                                     {5, 2, 9},  {6, 2, 13}, {7, 2, 17},  {7, 3, 21},  {7, 4, 29},
                                     {7, 5, 45}, {7, 6, 77}, {0, low, 0}, {7, 32, 141}};
constexpr StandardLine tableB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},   {5, 0, 5},  {5, 1, 6},
                                     {6, 1, 8},  {7, 0, 10}, {7, 1, 11},  {7, 2, 13}, {7, 3, 17},
                                     {7, 4, 25}, {8, 5, 41}, {0, low, 0}, {8, 32, 73}};
constexpr StandardLine tableB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},   {5, 0, 4},   {4, 1, 5},
                                     {3, 3, 7},  {6, 1, 15}, {6, 2, 17},  {6, 3, 21},  {6, 4, 29},
                                     {6, 5, 45}, {7, 6, 77}, {0, low, 0}, {7, 32, 141}};
// Both open-ended lines have length 0 and are dropped, so this table can yield only -2 to 2. The
// value 0 has code 0, and the others take 100 to 111 in ascending order.
constexpr StandardLine tableB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}, {0, low, -3}, {0, 32, 3}};
constexpr StandardLine tableB15[] = {{7, 4, -24}, {6, 2, -8},    {5, 1, -4}, {4, 0, -2}, {3, 0, -1},
                                     {1, 0, 0},   {3, 0, 1},     {4, 0, 2},  {5, 1, 3},  {6, 2, 5},
                                     {7, 4, 9},   {7, low, -25}, {7, 32, 25}};

constexpr auto builtB1 = standardTable(tableB1);
constexpr auto builtB2 = standardTable(tableB2);
constexpr auto builtB3 = standardTable(tableB3);
constexpr auto builtB4 = standardTable(tableB4);
constexpr auto builtB5 = standardTable(tableB5);
constexpr auto builtB6 = standardTable(tableB6);
constexpr auto builtB7 = standardTable(tableB7);
constexpr auto builtB8 = standardTable(tableB8);
constexpr auto builtB9 = standardTable(tableB9);
constexpr auto builtB10 = standardTable(tableB10);
constexpr auto builtB11 = standardTable(tableB11);
constexpr auto builtB12 = standardTable(tableB12);
constexpr auto builtB13 = standardTable(tableB13);
constexpr auto builtB14 = standardTable(tableB14);
constexpr auto builtB15 = standardTable(tableB15);
// A table whose codes could not be assigned stops the build, so decoding needs no check for it.
static_assert(builtB1.ok && builtB2.ok && builtB3.ok && builtB4.ok && builtB5.ok && builtB6.ok && builtB7.ok &&
              builtB8.ok && builtB9.ok && builtB10.ok && builtB11.ok && builtB12.ok && builtB13.ok && builtB14.ok &&
              builtB15.ok);

} // namespace

const JBIG2HuffmanLine *const huffTableA = builtB1.lines.data();
const JBIG2HuffmanLine *const huffTableB = builtB2.lines.data();
const JBIG2HuffmanLine *const huffTableC = builtB3.lines.data();
const JBIG2HuffmanLine *const huffTableD = builtB4.lines.data();
const JBIG2HuffmanLine *const huffTableE = builtB5.lines.data();
const JBIG2HuffmanLine *const huffTableF = builtB6.lines.data();
const JBIG2HuffmanLine *const huffTableG = builtB7.lines.data();
const JBIG2HuffmanLine *const huffTableH = builtB8.lines.data();
const JBIG2HuffmanLine *const huffTableI = builtB9.lines.data();
const JBIG2HuffmanLine *const huffTableJ = builtB10.lines.data();
const JBIG2HuffmanLine *const huffTableK = builtB11.lines.data();
const JBIG2HuffmanLine *const huffTableL = builtB12.lines.data();
const JBIG2HuffmanLine *const huffTableM = builtB13.lines.data();
const JBIG2HuffmanLine *const huffTableN = builtB14.lines.data();
const JBIG2HuffmanLine *const huffTableO = builtB15.lines.data();

// The low bufLen bits of buf are the unread ones, taken from the highest down. The null argument
// means that the end of the data is not reported to the caller.
unsigned int JBIG2HuffmanReader::readBit()
{
    if (bufLen == 0) {
        buf = readByte(nullptr);
        bufLen = 8;
    }
    --bufLen;
    return (buf >> bufLen) & 1;
}

// Returns the next n bits, first bit highest, for n up to 32. With 3 bits buffered and n = 13 it
// takes those 3, one whole byte and the top 2 bits of another, leaving 6 in the buffer.
unsigned int JBIG2HuffmanReader::readBits(unsigned int n, bool *endOfData)
{
    if (n <= bufLen) {
        const unsigned int x = (buf >> (bufLen - n)) & ((1u << n) - 1);
        bufLen -= n;
        return x;
    }
    // With an empty buffer the mask is 0, which keeps used-up bits of buf out of the result.
    unsigned int x = buf & ((1u << bufLen) - 1);
    n -= bufLen;
    bufLen = 0;
    for (; n >= 8; n -= 8) {
        x = (x << 8) | readByte(endOfData);
    }
    if (n > 0) {
        buf = readByte(endOfData);
        bufLen = 8 - n;
        x = (x << n) | (buf >> bufLen);
    }
    return x;
}

// Stores the decoded number in x and returns true. It returns false, leaving x unchanged, both for
// the out-of-band code and when no line matches, so the caller cannot tell these two apart.
bool JBIG2HuffmanReader::decodeValue(int *x, const JBIG2HuffmanLine *table)
{
    unsigned int len = 0;
    unsigned int prefix = 0;
    for (unsigned int i = 0; table[i].rangeLen != jbig2HuffmanEOT; ++i) {
        // Bits are only ever added, which is why the lines must be sorted by length. With
        // huffTableA the bits 10 miss the first line and match the second, whose 8 offset bits
        // 00000101 then give 16 + 5 = 21.
        while (len < table[i].prefixLen) {
            prefix = (prefix << 1) | readBit();
            ++len;
        }
        if (prefix == table[i].prefix) {
            // Range sums wrap in 32 bits, as the data make them.
            const unsigned int base = static_cast<unsigned int>(table[i].val);
            // Both markers are tested before the general case, so that neither is taken for a
            // number of bits to read. A lower-range line subtracts its offset: from -257 an offset
            // of 3 gives -260.
            if (table[i].rangeLen == jbig2HuffmanOOB) {
                return false;
            }
            if (table[i].rangeLen == jbig2HuffmanLOW) {
                *x = static_cast<int>(base - readBits(32));
            } else if (table[i].rangeLen > 0) {
                *x = static_cast<int>(base + readBits(table[i].rangeLen));
            } else {
                *x = table[i].val;
            }
            return true;
        }
    }
    return false;
}

// Sorts the table in place and assigns its codes. The table must hold count + 1 entries with the
// end line at index count. Lengths 3, 0, 1, 3 become 1, 3, 3 with codes 0, 100 and 101, and the
// end line moves to index 3.
bool JBIG2HuffmanReader::buildCodeTable(JBIG2HuffmanLine *table, unsigned int count)
{
    // Lines of length 0 have to go: sorted to the front, the first would get code 0 and match in
    // decodeValue before a bit was read. The stable order matters because equal lengths get their
    // codes in the order of the data.
    JBIG2HuffmanLine *const end =
        std::stable_partition(table, table + count, [](const JBIG2HuffmanLine &l) { return l.prefixLen != 0; });
    // stable_sort falls back to sorting in place when it cannot have a buffer, so a table of any size is sorted
    // without failing.
    std::stable_sort(table, end,
                     [](const JBIG2HuffmanLine &a, const JBIG2HuffmanLine &b) { return a.prefixLen < b.prefixLen; });
    // When nothing was dropped, the end line is copied onto itself. When everything was, the table
    // is just an end line, and decodeValue returns false without reading.
    const auto kept = static_cast<unsigned int>(end - table);
    // The end line follows the last kept line; the dropped ones after it are never reached.
    table[kept] = table[count];
    if (!assignCodes(table, kept)) {
        error(errSyntaxError, -1, "Failed to build table for JBIG2 stream");
        return false;
    }
    return true;
}
