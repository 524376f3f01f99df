#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "filters/FlateStream.h"
#include "filters/LZWStream.h"
#include "objects/StreamPredictor.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/TestSupport.h"

using filtertest::lzwCodes9;
using filtertest::memStream;
using filtertest::readByChar;
using filtertest::readByChunks;
using filtertest::zlibCompress;

namespace {

std::string predicted(const std::string &rawRows, int predictor, int columns, int colors, int bits)
{
    FlateStream s(memStream(zlibCompress(rawRows)), predictor, columns, colors, bits);
    return readByChar(&s);
}

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

TEST(RowPredictor, MatchesRowsWrittenByLibpngAndLibtiff)
{
    // PNG data from PIL and cairo (libpng), with filter tags chosen per row and all five kinds present;
    // TIFF strips from libtiff with horizontal differencing; expected rows as PIL reads the images back.
    std::ifstream list(testsupport::dataPath("filters/predictors.txt"));
    std::string line;
    int cases = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        int predictor, columns, colors, bits;
        fields >> name >> predictor >> columns >> colors >> bits;
        const std::string z = testsupport::readFile(testsupport::dataPath("filters/" + name + ".z"));
        const std::string raw = testsupport::readFile(testsupport::dataPath("filters/" + name + ".raw"));
        FlateStream byChar(memStream(z), predictor, columns, colors, bits);
        EXPECT_TRUE(readByChar(&byChar) == raw) << name;
        FlateStream byChunk(memStream(z), predictor, columns, colors, bits);
        EXPECT_TRUE(readByChunks(&byChunk, 100) == raw) << name;
        ++cases;
    }
    EXPECT_GE(cases, 8);
}

TEST(RowPredictor, PngMethodsByHand)
{
    // Rows of two 2-byte pixels (Colors 2): a first row with tag 2 (Up) adds zeros, tags above 4 copy.
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}), bytes({1, 2, 3, 4, 2, 3, 4, 5})},
        {bytes({1, 1, 2, 3, 4}), bytes({1, 2, 4, 6})},
        {bytes({0, 9, 8, 7, 6, 7, 1, 1, 1, 1}), bytes({9, 8, 7, 6, 1, 1, 1, 1})},
        // Average: (left + up) / 2 + raw, the left of the first pixel being 0.
        {bytes({0, 10, 20, 30, 40, 3, 1, 1, 1, 1}), bytes({10, 20, 30, 40, 6, 11, 19, 26})},
        // Paeth picks left, up or upper-left, whichever is nearest to left + up - upper-left.
        {bytes({0, 10, 20, 30, 40, 4, 5, 5, 1, 200}), bytes({10, 20, 30, 40, 15, 25, 31, 240})},
        // Results wrap modulo 256.
        {bytes({0, 200, 200, 200, 200, 2, 100, 100, 100, 100}), bytes({200, 200, 200, 200, 44, 44, 44, 44})},
    };
    // Every PNG predictor value reads the method from each row's tag.
    for (int predictor = 10; predictor <= 15; ++predictor) {
        for (const Case &c : cases) {
            EXPECT_EQ(predicted(c.in, predictor, 2, 2, 8), c.out) << predictor;
        }
    }
    // A row cut short keeps the previous row's tail; a row without its first byte ends the data.
    EXPECT_EQ(predicted(bytes({0, 1, 2, 3, 4, 0, 9}), 12, 2, 2, 8), bytes({1, 2, 3, 4, 9, 2, 3, 4}));
    EXPECT_EQ(predicted(bytes({0, 1, 2, 3, 4, 0}), 12, 2, 2, 8), bytes({1, 2, 3, 4}));
}

// Undoes PNG rows of `pixBytes` bytes a pixel the plain way, each neighbour read from the rows themselves.
std::string pngReference(const std::string &in, int rowBytes, int pixBytes)
{
    std::string out;
    std::vector<int> prev(rowBytes, 0), cur(rowBytes, 0);
    for (size_t at = 0; at + rowBytes + 1 <= in.size(); at += rowBytes + 1) {
        const int tag = static_cast<unsigned char>(in[at]);
        for (int i = 0; i < rowBytes; ++i) {
            const int raw = static_cast<unsigned char>(in[at + 1 + i]);
            const int left = i >= pixBytes ? cur[i - pixBytes] : 0;
            const int up = prev[i];
            const int upLeft = i >= pixBytes ? prev[i - pixBytes] : 0;
            int pred = 0;
            if (tag == 1) {
                pred = left;
            } else if (tag == 2) {
                pred = up;
            } else if (tag == 3) {
                pred = (left + up) / 2;
            } else if (tag == 4) {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            cur[i] = (pred + raw) & 0xff;
            out.push_back(static_cast<char>(cur[i]));
        }
        prev = cur;
    }
    return out;
}

TEST(RowPredictor, WideRowsOfEveryMethodAcrossReadPieces)
{
    // Rows longer than the pieces raw bytes are fetched in, so that the left and upper-left neighbours cross
    // from one piece to the next; one-byte pixels (gray, and one-bit rows) and three-byte pixels.
    struct Case
    {
        int columns, colors, bits;
    };
    const Case cases[] = {{5003, 1, 8}, {9000 * 8 + 5, 1, 1}, {3001, 3, 8}, {4099, 1, 8}};
    unsigned seed = 7;
    for (const Case &c : cases) {
        const int rowBytes = (c.columns * c.colors * c.bits + 7) / 8;
        const int pixBytes = (c.colors * c.bits + 7) / 8;
        std::string rows;
        for (int tag : {1, 4, 3, 4, 2, 1, 0, 3}) {
            rows.push_back(static_cast<char>(tag));
            for (int i = 0; i < rowBytes; ++i) {
                seed = seed * 1103515245 + 12345;
                rows.push_back(static_cast<char>(seed >> 16));
            }
        }
        EXPECT_TRUE(predicted(rows, 15, c.columns, c.colors, c.bits) == pngReference(rows, rowBytes, pixBytes))
            << c.columns << " " << c.colors << " " << c.bits;
    }
}

// Undoes horizontal differencing sample by sample, the plain way.
std::string tiffReference(const std::string &row, int width, int colors, int bits)
{
    std::vector<unsigned> samples;
    for (int i = 0; i < width * colors; ++i) {
        unsigned v = 0;
        for (int b = 0; b < bits; ++b) {
            const int bit = i * bits + b;
            v = (v << 1) | ((static_cast<unsigned char>(row[bit / 8]) >> (7 - bit % 8)) & 1);
        }
        samples.push_back(v);
    }
    for (size_t i = colors; i < samples.size(); ++i) {
        samples[i] = (samples[i] + samples[i - colors]) & ((1u << bits) - 1);
    }
    std::string out = row;
    for (size_t i = 0; i < samples.size(); ++i) {
        for (int b = 0; b < bits; ++b) {
            const size_t bit = i * bits + b;
            const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
            out[bit / 8] =
                static_cast<char>((samples[i] >> (bits - 1 - b)) & 1 ? out[bit / 8] | mask : out[bit / 8] & ~mask);
        }
    }
    return out;
}

TEST(RowPredictor, TiffDifferencingAtEverySampleSize)
{
    EXPECT_EQ(predicted(bytes({0x80, 0x00}), 2, 16, 1, 1), bytes({0xff, 0xff}));
    EXPECT_EQ(predicted(bytes({1, 2, 3, 1, 1, 1, 2, 2, 2}), 2, 3, 3, 8), bytes({1, 2, 3, 2, 3, 4, 4, 5, 6}));
    struct Case
    {
        int width, colors, bits;
    };
    const Case cases[] = {{37, 1, 1}, {13, 3, 1}, {9, 2, 2},   {11, 1, 4}, {7, 3, 4},
                          {5, 1, 16}, {6, 3, 16}, {10, 1, 12}, {9, 2, 5}};
    // Pad bits after the last sample of a row carry nothing; the 1-bit path runs its parity through them.
    auto samplesOnly = [](std::string r, int width, int colors, int bits) {
        const int used = width * colors * bits % 8;
        if (used) {
            r.back() = static_cast<char>(r.back() & (0xff << (8 - used)));
        }
        return r;
    };
    std::string row;
    for (int i = 0; i < 128; ++i) {
        row.push_back(static_cast<char>(i * 37 + 11));
    }
    for (const Case &c : cases) {
        const size_t rowBytes = (c.width * c.colors * c.bits + 7) / 8;
        const std::string r1 = row.substr(0, rowBytes), r2 = row.substr(rowBytes, rowBytes);
        const std::string got = predicted(r1 + r2, 2, c.width, c.colors, c.bits);
        ASSERT_EQ(got.size(), 2 * rowBytes);
        for (int k = 0; k < 2; ++k) {
            const std::string &in = k ? r2 : r1;
            EXPECT_EQ(samplesOnly(got.substr(k * rowBytes, rowBytes), c.width, c.colors, c.bits),
                      samplesOnly(tiffReference(in, c.width, c.colors, c.bits), c.width, c.colors, c.bits))
                << c.width << " " << c.colors << " " << c.bits;
        }
    }
}

TEST(RowPredictor, RejectedParametersLeaveTheRawOutput)
{
    struct Case
    {
        int columns, colors, bits;
    };
    const Case cases[] = {{0, 1, 8}, {1, 0, 8},  {4, 33, 8},         {4, 1, 17},
                          {4, 1, 0}, {-3, 1, 8}, {0x40000000, 4, 8}, {0x7fffffff / 16 + 1, 1, 16}};
    const std::string rows = bytes({2, 1, 2, 3, 4, 2, 1, 1, 1, 1});
    for (const Case &c : cases) {
        FlateStream s(memStream(zlibCompress(rows)), 12, c.columns, c.colors, c.bits);
        EXPECT_EQ(readByChar(&s), rows) << c.columns << " " << c.colors << " " << c.bits;
        EXPECT_TRUE(s.getPSFilter(3, "").has_value());
    }
    RowPredictor ok(nullptr, 12, 4, 32, 16);
    EXPECT_TRUE(ok.isOk());
}

TEST(RowPredictor, LzwRowsAndRewinds)
{
    // Two PNG Up rows as LZW codes: clear, six literals, end.
    const std::string codes = lzwCodes9({256, 2, 1, 2, 2, 1, 1, 257});
    LZWStream s(memStream(codes), 12, 2, 1, 8, 1);
    EXPECT_EQ(readByChar(&s), bytes({1, 2, 2, 3}));
    EXPECT_EQ(readByChunks(&s, 3), bytes({1, 2, 2, 3}));
}

} // namespace
