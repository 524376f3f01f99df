#ifndef CORVANE_TESTS_FILTERS_JBIG2TESTSUPPORT_H
#define CORVANE_TESTS_FILTERS_JBIG2TESTSUPPORT_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filters/JBIG2Stream.h"
#include "tests/filters/DecoderTestSupport.h"
#include "tests/support/JBIG2Fixtures.h"
#include "tests/support/TestSupport.h"

// Builders of JBIG2 data for the tests: segments, an MQ encoder written from the standard's encoding
// procedures, and generic and refinement region coders that form every context pixel by pixel from lists of
// template pixels, the independent model that the decoder's shift registers are checked against.
namespace jbig2test {

inline std::string u8(unsigned int v)
{
    return std::string(1, static_cast<char>(v & 0xff));
}
inline std::string u16(unsigned int v)
{
    return u8(v >> 8) + u8(v);
}
inline std::string u32(unsigned int v)
{
    return u16(v >> 16) + u16(v);
}

// A segment: header (short or long referred-to form as the count needs, referred-to numbers sized by the
// segment's number, a 1-byte page association) and data; `length` replaces the data length.
inline std::string segment(unsigned int number, unsigned int type, const std::string &data,
                           const std::vector<unsigned int> &refs = {}, long long length = -1)
{
    std::string s = u32(number) + u8(type);
    if (refs.size() <= 4) {
        s += u8(static_cast<unsigned int>(refs.size()) << 5);
    } else {
        s += u32(0xe0000000u | static_cast<unsigned int>(refs.size()));
        s += std::string((refs.size() + 8) / 8, '\0');
    }
    for (unsigned int r : refs) {
        s += number <= 256 ? u8(r) : number <= 65536 ? u16(r) : u32(r);
    }
    s += u8(1);
    s += u32(length >= 0 ? static_cast<unsigned int>(length) : static_cast<unsigned int>(data.size()));
    return s + data;
}

inline std::string pageInfoData(unsigned int w, unsigned int h, int defPixel = 0, unsigned int striping = 0)
{
    return u32(w) + u32(h) + u32(0) + u32(0) + u8(defPixel ? 4 : 0) + u16(striping);
}

inline std::string pageInfo(unsigned int w, unsigned int h, int defPixel = 0, unsigned int striping = 0)
{
    return segment(0, 48, pageInfoData(w, h, defPixel, striping));
}

inline std::string regionInfo(unsigned int w, unsigned int h, int x, int y, unsigned int op = 0)
{
    return u32(w) + u32(h) + u32(static_cast<unsigned int>(x)) + u32(static_cast<unsigned int>(y)) + u8(op);
}

// The MQ encoder of the standard's Annex E (INITENC, ENCODE, RENORME, BYTEOUT, FLUSH), over its own contexts.
class MQEncoder
{
public:
    MQEncoder() : states(1 << 17, 0), mps(1 << 17, 0) {}
    void encode(unsigned int cx, int bit)
    {
        static constexpr unsigned int qe[47] = {
            0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
            0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
            0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
            0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
        static constexpr unsigned char nmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                   33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
        static constexpr unsigned char nlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                                   15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
        const int i = states[cx];
        const unsigned int q = qe[i];
        if (bit == mps[cx]) {
            a -= q;
            if ((a & 0x8000) == 0) {
                if (a < q) {
                    a = q;
                } else {
                    c += q;
                }
                states[cx] = nmps[i];
                renorm();
            } else {
                c += q;
            }
        } else {
            a -= q;
            if (a < q) {
                c += q;
            } else {
                a = q;
            }
            if (i == 0 || i == 6 || i == 14) {
                mps[cx] ^= 1;
            }
            states[cx] = nlps[i];
            renorm();
        }
    }
    // Carries on the first `count` contexts of another coding, as a segment using retained contexts does.
    void keepContexts(const MQEncoder &from, unsigned int count)
    {
        std::copy_n(from.states.begin(), count, states.begin());
        std::copy_n(from.mps.begin(), count, mps.begin());
    }
    // The coded bytes, closed by the marker 0xFF 0xAC.
    std::string flush()
    {
        const unsigned int tempc = c + a;
        c |= 0xffff;
        if (c >= tempc) {
            c -= 0x8000;
        }
        c <<= ct;
        byteOut();
        c <<= ct;
        byteOut();
        if (b != 0xff) {
            out.push_back(static_cast<char>(b));
            b = 0xff;
        }
        out.push_back(static_cast<char>(b));
        out.push_back(static_cast<char>(0xac));
        // The first byte out is the encoder's dummy one.
        return out.substr(1);
    }

private:
    void renorm()
    {
        do {
            a <<= 1;
            c <<= 1;
            if (--ct == 0) {
                byteOut();
            }
        } while ((a & 0x8000) == 0);
    }
    void byteOut()
    {
        if (b == 0xff) {
            out.push_back(static_cast<char>(b));
            b = c >> 20;
            c &= 0xfffff;
            ct = 7;
        } else if (c < 0x8000000) {
            out.push_back(static_cast<char>(b));
            b = c >> 19;
            c &= 0x7ffff;
            ct = 8;
        } else {
            ++b;
            if (b == 0xff) {
                c &= 0x7ffffff;
                out.push_back(static_cast<char>(b));
                b = c >> 20;
                c &= 0xfffff;
                ct = 7;
            } else {
                out.push_back(static_cast<char>(b));
                b = c >> 19;
                c &= 0x7ffff;
                ct = 8;
            }
        }
    }

    std::vector<int> states;
    std::vector<int> mps;
    unsigned int a = 0x8000;
    unsigned int c = 0;
    int ct = 12;
    unsigned int b = 0;
    std::string out;
};

// A bitmap one byte a pixel, 0 outside.
struct Bits
{
    int w = 0;
    int h = 0;
    std::vector<unsigned char> p;

    Bits(int wA, int hA) : w(wA), h(hA), p(static_cast<size_t>(wA) * hA, 0) {}
    int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : p[static_cast<size_t>(y) * w + x]; }
    void set(int x, int y, int v) { p[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(v); }
    // Rows of (w + 7) / 8 bytes, 1 black, padding 0.
    std::string packed() const
    {
        const int line = (w + 7) / 8;
        std::string s(static_cast<size_t>(line) * h, '\0');
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (at(x, y)) {
                    s[static_cast<size_t>(y) * line + x / 8] |= static_cast<char>(0x80 >> (x % 8));
                }
            }
        }
        return s;
    }
    // Pseudo-random strokes: a picture with the structure of scanned text, so that contexts matter.
    static Bits picture(int w, int h, unsigned int seed)
    {
        Bits b(w, h);
        unsigned int r = seed * 2654435761u + 1;
        auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
        for (int n = 0; n < w * h / 40 + 1; ++n) {
            const int x0 = static_cast<int>(next() % static_cast<unsigned int>(w));
            const int y0 = static_cast<int>(next() % static_cast<unsigned int>(h));
            const int len = static_cast<int>(next() % 9);
            const bool across = next() & 1;
            for (int k = 0; k < len; ++k) {
                const int x = across ? x0 + k : x0, y = across ? y0 : y0 + k;
                if (x < w && y < h) {
                    b.set(x, y, 1);
                }
            }
        }
        return b;
    }
};

// The pixels of a context from bit 0 up: offsets from the pixel being decoded; the adaptive pixels are named
// by their index (0-3) in `at` (in the reference for `ref`).
struct ContextPixel
{
    int dx;
    int dy;
    int at = -1;
    bool ref = false;
};

// The generic templates in the standard's numbering.
inline std::vector<ContextPixel> genericTemplate(int templ)
{
    switch (templ) {
    case 0:
        return {{-1, 0},  {-2, 0},  {-3, 0},   {-4, 0},   {0, 0, 0}, {2, -1}, {1, -1},  {0, -1},
                {-1, -1}, {-2, -1}, {0, 0, 1}, {0, 0, 2}, {1, -2},   {0, -2}, {-1, -2}, {0, 0, 3}};
    case 1:
        return {{-1, 0},  {-2, 0},  {-3, 0}, {0, 0, 0}, {2, -1}, {1, -1}, {0, -1},
                {-1, -1}, {-2, -1}, {2, -2}, {1, -2},   {0, -2}, {-1, -2}};
    case 2:
        return {{-1, 0}, {-2, 0}, {0, 0, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}};
    default:
        return {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {0, 0, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}};
    }
}
inline constexpr unsigned int genericSLTP[4] = {0x9b25, 0x0795, 0x00e5, 0x0195};

// The refinement templates; any numbering serves, as long as the typical-prediction context is the pattern of
// the reference pixel alone.
inline std::vector<ContextPixel> refinementTemplate(int templ)
{
    if (templ == 0) {
        return {{0, 0, -1, true},  {-1, 0},           {0, -1},           {1, -1},          {0, 0, 0},
                {0, -1, -1, true}, {1, -1, -1, true}, {-1, 0, -1, true}, {1, 0, -1, true}, {-1, 1, -1, true},
                {0, 1, -1, true},  {1, 1, -1, true},  {0, 0, 1, true}};
    }
    return {{0, 0, -1, true},  {-1, 0},           {-1, -1},         {0, -1},          {1, -1},
            {0, -1, -1, true}, {-1, 0, -1, true}, {1, 0, -1, true}, {0, 1, -1, true}, {1, 1, -1, true}};
}
inline constexpr unsigned int refinementSLTP = 1; // bit 0: the reference pixel

struct AT
{
    int dx;
    int dy;
};

// The adaptive pixels of template 0 at their default places.
inline const std::vector<AT> nominalAT = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};

inline unsigned int context(const std::vector<ContextPixel> &pixels, const Bits &cur, const Bits *ref, int x, int y,
                            int refDX, int refDY, const std::vector<AT> &at)
{
    unsigned int cx = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const ContextPixel &px = pixels[i];
        int dx = px.dx, dy = px.dy;
        if (px.at >= 0) {
            dx = at[static_cast<size_t>(px.at)].dx;
            dy = at[static_cast<size_t>(px.at)].dy;
        }
        // Pixels of the bitmap being coded that come after this one in raster order are not decoded yet: 0.
        const bool decoded = dy < 0 || (dy == 0 && dx < 0);
        const int v = px.ref ? ref->at(x - refDX + dx, y - refDY + dy) : decoded ? cur.at(x + dx, y + dy) : 0;
        cx |= static_cast<unsigned int>(v) << i;
    }
    return cx;
}

// The arithmetic coding of a generic region (the bitmap's pixels, or with typical prediction the rows marked
// in `typical`, which must equal the row above (row 0: all 0), coded as skipped).
inline std::string encodeGeneric(const Bits &bits, int templ, const std::vector<AT> &at, bool tpgdOn = false,
                                 const std::vector<int> &typical = {})
{
    MQEncoder enc;
    const std::vector<ContextPixel> pixels = genericTemplate(templ);
    bool ltp = false;
    for (int y = 0; y < bits.h; ++y) {
        if (tpgdOn) {
            const bool rowTypical = std::find(typical.begin(), typical.end(), y) != typical.end();
            enc.encode(genericSLTP[templ], rowTypical != ltp);
            ltp = rowTypical;
            if (ltp) {
                continue;
            }
        }
        for (int x = 0; x < bits.w; ++x) {
            enc.encode(context(pixels, bits, nullptr, x, y, 0, 0, at), bits.at(x, y));
        }
    }
    return enc.flush();
}

// The arithmetic coding of a refinement of ref into bits (typical prediction on for the rows in `typical`,
// whose pixels with a uniform 3 x 3 reference neighbourhood must equal it).
inline std::string encodeRefinement(const Bits &bits, const Bits &ref, int templ, int refDX, int refDY,
                                    const std::vector<AT> &at, bool tpgrOn = false,
                                    const std::vector<int> &typical = {})
{
    MQEncoder enc;
    const std::vector<ContextPixel> pixels = refinementTemplate(templ);
    bool ltp = false;
    for (int y = 0; y < bits.h; ++y) {
        if (tpgrOn) {
            const bool rowTypical = std::find(typical.begin(), typical.end(), y) != typical.end();
            enc.encode(refinementSLTP, rowTypical != ltp);
            ltp = rowTypical;
        }
        for (int x = 0; x < bits.w; ++x) {
            if (ltp) {
                int sum = 0;
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        sum += ref.at(x - refDX + i, y - refDY + j);
                    }
                }
                if (sum == 0 || sum == 9) {
                    continue;
                }
            }
            enc.encode(context(pixels, bits, &ref, x, y, refDX, refDY, at), bits.at(x, y));
        }
    }
    return enc.flush();
}

// One decoding pass over the data (and globals, when given): the rewind's result, the page as rows with 1 for
// black, and the messages.
struct Decoded
{
    bool ok = false;
    std::string page;
    std::vector<std::string> messages;
};

inline Decoded decode(const std::string &data, const std::string *globals = nullptr,
                      const JBIG2Limits &limits = JBIG2Limits())
{
    decodertest::ErrorCapture errors;
    Object globalsObj;
    if (globals) {
        globalsObj = Object(decodertest::memStream(*globals));
    }
    JBIG2Stream s(decodertest::memStream(data), std::move(globalsObj), Object(), limits);
    Decoded d;
    d.ok = s.rewind();
    for (int c; (c = s.getChar()) != EOF;) {
        d.page.push_back(static_cast<char>(c ^ 0xff));
    }
    s.close();
    d.messages = errors.all();
    return d;
}

// The pixels of rows of width w (padding dropped), for comparisons.
inline std::string pixelsOf(const std::string &rows, int w)
{
    const int line = (w + 7) / 8;
    std::string s = rows;
    for (size_t y = 0; (y + 1) * static_cast<size_t>(line) <= s.size(); ++y) {
        s[(y + 1) * line - 1] &= static_cast<char>(0xff << ((8 - w % 8) % 8));
    }
    return s;
}

// A stream and what one decoding pass of it gives: the rewind's result, the page's pixels (rows of `width`) and
// the messages.
struct StreamCase
{
    const char *name;
    std::string stream;
    bool ok;
    std::string page;
    std::vector<std::string> messages;
};

inline void expectDecodes(const StreamCase &c, int width)
{
    const Decoded d = decode(c.stream);
    EXPECT_EQ(d.ok, c.ok) << c.name;
    EXPECT_EQ(d.messages, c.messages) << c.name;
    EXPECT_EQ(pixelsOf(d.page, width), c.page) << c.name;
}

using testsupport::jbig2Data;

// The rows of a committed PBM file.
inline std::string pbmRows(const std::string &relative, int *w = nullptr, int *h = nullptr)
{
    const std::string pbm = jbig2Data(relative);
    size_t pos = pbm.find('\n');
    const size_t dims = pos + 1;
    pos = pbm.find('\n', dims);
    int width = 0, height = 0;
    std::sscanf(pbm.c_str() + dims, "%d %d", &width, &height);
    if (w) {
        *w = width;
    }
    if (h) {
        *h = height;
    }
    return pbm.substr(pos + 1);
}

} // namespace jbig2test

#endif
