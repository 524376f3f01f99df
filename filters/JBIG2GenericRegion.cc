// The generic region and generic refinement region procedures of JBIG2Stream, and the readers of their segments.
#include <algorithm>
#include <climits>
#include <cstring>

#include "base/Error.h"
#include "base/gmem.h"
#include "filters/FaxCodes.h"
#include "filters/JBIG2Stream.h"

namespace {

// The pixels of one bitmap row that contexts take for the pixels of consecutive output bytes: a window that
// starts `offset` pixels from each output byte's first pixel, 0 outside the bitmap (its padding bits included).
// The row is read a byte per output byte, into a 24-bit shift register.
class RowWindow
{
public:
    // The row y of bitmap (none when outside it) for output byte 0, the window starting at pixel `first`.
    // `reload` rereads all three bytes at each output byte, for a row that is still being written.
    void start(const JBIG2Bitmap &bitmap, long long y, long long first, bool reloadA = false)
    {
        reload = reloadA;
        if (y < 0 || y >= bitmap.getHeight()) {
            row = nullptr;
            reg = 0;
            shift = 8;
            return;
        }
        row = bitmap.getDataPtr() + y * bitmap.getLineSize();
        line = bitmap.getLineSize();
        lastMask = bitmap.getLastByteMask();
        q = first >> 3;
        shift = 8 + static_cast<int>(first & 7);
        load();
    }
    void next()
    {
        if (!row) {
            return;
        }
        ++q;
        if (reload) {
            load();
        } else {
            reg = ((reg << 8) | byteAt(q + 2)) & 0xffffff;
        }
    }
    // The window with its first pixel in bit 31; at least 17 pixels of it are valid.
    unsigned int word() const { return reg << shift; }

private:
    unsigned int byteAt(long long i) const
    {
        if (i < 0 || i >= line) {
            return 0;
        }
        return i == line - 1 ? row[i] & lastMask : row[i];
    }
    void load() { reg = (byteAt(q) << 16) | (byteAt(q + 1) << 8) | byteAt(q + 2); }

    const unsigned char *row = nullptr;
    long long q = 0;
    int line = 0;
    unsigned int lastMask = 0xff;
    unsigned int reg = 0;
    int shift = 8;
    bool reload = false;
};

// One adaptive pixel of a context, at (dx, dy) from the pixel being decoded. Pixels of the current row just
// decoded come from the row's own register; others from their row in memory.
struct AdaptivePixel
{
    bool fromLine = false;
    int lineShift = 0;
    RowWindow window;
    unsigned int word = 0;

    // The current row's register holds the last 32 pixels decoded.
    void start(const JBIG2Bitmap &bitmap, int y, int dx, int dy, bool decodedBitmap)
    {
        fromLine = decodedBitmap && dy == 0 && dx < 0 && dx >= -32;
        lineShift = -dx - 1;
        if (decodedBitmap && dy == 0 && dx >= 0) {
            // Not decoded yet: 0.
            window.start(bitmap, -1, 0);
        } else if (!fromLine) {
            window.start(bitmap, static_cast<long long>(y) + dy, dx, decodedBitmap && dy == 0);
        }
    }
    void load() { word = window.word(); }
    void next() { window.next(); }
    unsigned int bit(unsigned int line0) const { return fromLine ? (line0 >> lineShift) & 1 : word >> 31; }
};

// The contexts of typical prediction: the pattern of the pseudo-pixel SLTP in each template's numbering.
constexpr unsigned int genericSLTPContext[4] = {0x9b25, 0x0795, 0x00e5, 0x0195};
constexpr unsigned int refinementSLTPContext[2] = {0x0010, 0x0008};
constexpr unsigned int genericContextCount[4] = {1u << 16, 1u << 13, 1u << 10, 1u << 10};
constexpr unsigned int refinementContextCount[2] = {1u << 13, 1u << 10};

// The generic region decoding procedure for one template, arithmetically coded. Contexts are numbered as the
// standard numbers them: the pixel left of the current one in bit 0, rows further up in higher bits, the
// adaptive pixels at their places among them.
template <int Template> struct GenericTemplate;

// Each template's rows as windows, and the context they give. With the adaptive pixels at their default places
// (the nominal ones) these lie within the windows, which then start further left: the context is the windows'
// bits under one mask each, as the standard's numbering puts them.
template <> struct GenericTemplate<0>
{
    // Row y-1 from x-2 (5 pixels), row y-2 from x-1 (3 pixels); nominal: from x-3 (7) and x-2 (5).
    static constexpr int row1Start = -2, row2Start = -1, numAT = 4;
    static constexpr int row1Nominal = -3, row2Nominal = -2;
    static constexpr unsigned int atBits[4] = {4, 10, 11, 15};
    static constexpr int nominalAT[4][2] = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
    static unsigned int context(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0xf) | ((w1 >> 22) & 0x3e0) | ((w2 >> 17) & 0x7000);
    }
    static unsigned int nominalContext(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0xf) | ((w1 >> 21) & 0x7f0) | ((w2 >> 16) & 0xf800);
    }
};

template <> struct GenericTemplate<1>
{
    // Row y-1 from x-2 (5 pixels; nominal 6), row y-2 from x-1 (4 pixels).
    static constexpr int row1Start = -2, row2Start = -1, numAT = 1;
    static constexpr int row1Nominal = -2, row2Nominal = -1;
    static constexpr unsigned int atBits[4] = {3, 0, 0, 0};
    static constexpr int nominalAT[1][2] = {{3, -1}};
    static unsigned int context(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0x7) | ((w1 >> 23) & 0x1f0) | ((w2 >> 19) & 0x1e00);
    }
    static unsigned int nominalContext(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0x7) | ((w1 >> 23) & 0x1f8) | ((w2 >> 19) & 0x1e00);
    }
};

template <> struct GenericTemplate<2>
{
    // Row y-1 from x-2 (4 pixels; nominal 5), row y-2 from x-1 (3 pixels).
    static constexpr int row1Start = -2, row2Start = -1, numAT = 1;
    static constexpr int row1Nominal = -2, row2Nominal = -1;
    static constexpr unsigned int atBits[4] = {2, 0, 0, 0};
    static constexpr int nominalAT[1][2] = {{2, -1}};
    static unsigned int context(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0x3) | ((w1 >> 25) & 0x78) | ((w2 >> 22) & 0x380);
    }
    static unsigned int nominalContext(unsigned int line0, unsigned int w1, unsigned int w2)
    {
        return (line0 & 0x3) | ((w1 >> 25) & 0x7c) | ((w2 >> 22) & 0x380);
    }
};

template <> struct GenericTemplate<3>
{
    // Row y-1 from x-3 (5 pixels; nominal 6); no row y-2.
    static constexpr int row1Start = -3, row2Start = 0, numAT = 1;
    static constexpr int row1Nominal = -3, row2Nominal = 0;
    static constexpr unsigned int atBits[4] = {4, 0, 0, 0};
    static constexpr int nominalAT[1][2] = {{2, -1}};
    static unsigned int context(unsigned int line0, unsigned int w1, unsigned int /*w2*/)
    {
        return (line0 & 0xf) | ((w1 >> 22) & 0x3e0);
    }
    static unsigned int nominalContext(unsigned int line0, unsigned int w1, unsigned int /*w2*/)
    {
        return (line0 & 0xf) | ((w1 >> 22) & 0x3f0);
    }
};

template <int Template> bool hasNominalAT(const int *atx, const int *aty)
{
    using T = GenericTemplate<Template>;
    for (int i = 0; i < T::numAT; ++i) {
        if (atx[i] != T::nominalAT[i][0] || aty[i] != T::nominalAT[i][1]) {
            return false;
        }
    }
    return true;
}

struct GenericParams
{
    bool tpgdOn;
    const JBIG2Bitmap *skip; // null: no skipping
    const int *atx;
    const int *aty;
    // Whether the end of the data ends decoding (without a bitmap) or fill bytes are decoded on.
    bool stopAtEnd;
};

template <int Template, bool Nominal>
bool decodeGenericArith(JBIG2Bitmap *bitmap, ArithmeticDecoder *dec, ArithmeticDecoderStats *stats,
                        const GenericParams &p)
{
    using T = GenericTemplate<Template>;
    constexpr int numAT = Nominal ? 0 : T::numAT;
    const int w = bitmap->getWidth(), h = bitmap->getHeight(), line = bitmap->getLineSize();
    unsigned char *data = bitmap->getDataPtr();
    RowWindow row1, row2;
    AdaptivePixel at[4];
    bool ltp = false;
    for (int y = 0; y < h; ++y) {
        unsigned char *out = data + static_cast<long long>(y) * line;
        if (p.tpgdOn) {
            if (dec->decodeBit(genericSLTPContext[Template], stats)) {
                ltp = !ltp;
            }
            if (ltp) {
                if (y > 0) {
                    std::memcpy(out, out - line, static_cast<size_t>(line));
                }
                continue;
            }
        }
        row1.start(*bitmap, y - 1, Nominal ? T::row1Nominal : T::row1Start);
        if (Template != 3) {
            row2.start(*bitmap, y - 2, Nominal ? T::row2Nominal : T::row2Start);
        }
        for (int i = 0; i < numAT; ++i) {
            at[i].start(*bitmap, y, p.atx[i], p.aty[i], true);
        }
        const unsigned char *skipRow =
            p.skip ? p.skip->getDataPtr() + static_cast<long long>(y) * p.skip->getLineSize() : nullptr;
        unsigned int line0 = 0;
        for (int bx = 0; bx < line; ++bx) {
            if (bx > 0) {
                row1.next();
                row2.next();
                for (int i = 0; i < numAT; ++i) {
                    at[i].next();
                }
            }
            unsigned int w1 = row1.word(), w2 = row2.word();
            for (int i = 0; i < numAT; ++i) {
                at[i].load();
            }
            const unsigned int skipByte = skipRow ? skipRow[bx] : 0;
            const int n = std::min(8, w - 8 * bx);
            unsigned int outByte = 0;
            for (int i = 0; i < n; ++i) {
                unsigned int bit = 0;
                if (!(skipByte & (0x80u >> i))) {
                    unsigned int cx = Nominal ? T::nominalContext(line0, w1, w2) : T::context(line0, w1, w2);
                    for (int j = 0; j < numAT; ++j) {
                        cx |= at[j].bit(line0) << T::atBits[j];
                    }
                    bit = static_cast<unsigned int>(dec->decodeBit(cx, stats));
                    if (p.stopAtEnd && dec->reachedEndOfData()) {
                        return false;
                    }
                }
                outByte |= bit << (7 - i);
                line0 = (line0 << 1) | bit;
                w1 <<= 1;
                w2 <<= 1;
                for (int j = 0; j < numAT; ++j) {
                    at[j].word <<= 1;
                }
            }
            out[bx] = static_cast<unsigned char>(outByte);
        }
    }
    return true;
}

// The black pixels [x0, x1) of a row.
void setRun(unsigned char *row, int x0, int x1)
{
    if (x0 >= x1) {
        return;
    }
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const unsigned int m0 = 0xffu >> (x0 & 7);
    const unsigned int m1 = (0xff00u >> (((x1 - 1) & 7) + 1)) & 0xff;
    if (b0 == b1) {
        row[b0] |= static_cast<unsigned char>(m0 & m1);
        return;
    }
    row[b0] |= static_cast<unsigned char>(m0);
    if (b1 > b0 + 1) {
        std::memset(row + b0 + 1, 0xff, static_cast<size_t>(b1 - b0 - 1));
    }
    row[b1] |= static_cast<unsigned char>(m1);
}

// Runs are summed from make-up codes; the sum is capped so that a hostile chain of them cannot overflow while
// still marking the row as too long.
constexpr int maxRunSum = 1 << 30;

// The changing elements of one MMR row, in the form the fax decoders use: codingLine[a0i] is a0, and the
// parity of a0i tells its colour.
struct MMRRow
{
    int *codingLine;
    const int *refLine;
    int refLen;
    int width;
    int a0i = 0;
    Goffset pos = 0;

    int ref(int i) const { return i < refLen ? refLine[i] : width; }
    int last() const { return codingLine[a0i]; }
    void addPixels(long long a1, int blackPixels)
    {
        if (a1 > codingLine[a0i]) {
            if (a1 > width) {
                error(errSyntaxError, pos, "JBIG2 MMR row is wrong length ({0:d})",
                      static_cast<int>(std::min<long long>(a1, INT_MAX)));
                a1 = width;
            }
            if ((a0i & 1) ^ blackPixels) {
                ++a0i;
            }
            codingLine[a0i] = static_cast<int>(a1);
        }
    }
    void addPixelsNeg(long long a1, int blackPixels)
    {
        if (a1 > codingLine[a0i]) {
            addPixels(a1, blackPixels);
        } else if (a1 < codingLine[a0i]) {
            if (a1 < 0) {
                error(errSyntaxError, pos, "Invalid JBIG2 MMR code");
                a1 = 0;
            }
            while (a0i > 0 && a1 <= codingLine[a0i - 1]) {
                --a0i;
            }
            codingLine[a0i] = static_cast<int>(a1);
        }
    }
    // b1: the first changing element of the reference line right of a0 with the colour opposite to a0's.
    void advanceB1(int *b1i) const
    {
        while (ref(*b1i) <= last() && ref(*b1i) < width) {
            *b1i += 2;
        }
    }
};

int readMMRRun(JBIG2MMRReader *reader, bool black)
{
    int total = 0;
    int code;
    do {
        code = black ? reader->readBlackRun() : reader->readWhiteRun();
        total = std::min(total + code, maxRunSum);
    } while (code >= 64);
    return total;
}

// Decodes the modes of one row into row.codingLine.
void decodeMMRRow(MMRRow *row, JBIG2MMRReader *reader, JBIG2ByteReader *input)
{
    const int w = row->width;
    row->codingLine[0] = 0;
    row->a0i = 0;
    int b1i = 0;
    int blackPixels = 0;
    while (row->last() < w) {
        row->pos = input->getPos();
        const int code = reader->readModeCode();
        switch (code) {
        case twoDimPass:
            row->addPixels(row->ref(b1i + 1), blackPixels);
            if (row->ref(b1i + 1) < w) {
                b1i += 2;
            }
            break;
        case twoDimHoriz: {
            const int run1 = readMMRRun(reader, blackPixels);
            const int run2 = readMMRRun(reader, !blackPixels);
            row->addPixels(static_cast<long long>(row->last()) + run1, blackPixels);
            if (row->last() < w) {
                row->addPixels(static_cast<long long>(row->last()) + run2, blackPixels ^ 1);
            }
            row->advanceB1(&b1i);
            break;
        }
        case twoDimVert0:
        case twoDimVertR1:
        case twoDimVertR2:
        case twoDimVertR3:
        case twoDimVertL1:
        case twoDimVertL2:
        case twoDimVertL3: {
            static constexpr int offsets[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
            const int d = offsets[code];
            if (d >= 0) {
                row->addPixels(static_cast<long long>(row->ref(b1i)) + d, blackPixels);
            } else {
                row->addPixelsNeg(static_cast<long long>(row->ref(b1i)) + d, blackPixels);
            }
            blackPixels ^= 1;
            if (row->last() < w) {
                if (d >= 0 || b1i == 0) {
                    ++b1i;
                } else {
                    --b1i;
                }
                row->advanceB1(&b1i);
            }
            break;
        }
        case -1:
            // The end of the data (reported by the reader when the bits form no code): the rest stays white.
            row->addPixels(w, 0);
            break;
        default:
            error(errSyntaxError, input->getPos(), "Illegal code in JBIG2 MMR bitmap data");
            row->addPixels(w, 0);
            break;
        }
    }
}

// The windows of the refinement contexts. Those are numbered with the reference pixels in the low bits (the
// 3 x 3 neighbourhood of the reference pixel from the bottom right, then the adaptive one) and the pixels of the
// bitmap being decoded above them (the row above from the right, the adaptive one, the pixel to the left), so
// that the typical-prediction pseudo-pixel, whose context is the reference pixel alone, is 0x0010 and 0x0008.
struct RefinementWindows
{
    RowWindow decoded;  // row y-1 of the bitmap being decoded
    RowWindow refAbove; // reference rows around the reference pixel, from its left neighbour
    RowWindow refCentre;
    RowWindow refBelow;
    AdaptivePixel a1; // in the bitmap being decoded
    AdaptivePixel a2; // in the reference
};

} // namespace

//------------------------------------------------------------------------
// Context tables
//------------------------------------------------------------------------

namespace {

bool resetStats(std::unique_ptr<ArithmeticDecoderStats> *stats, unsigned int size,
                const ArithmeticDecoderStats *prevStats)
{
    if (prevStats && prevStats->getContextSize() == size) {
        if ((*stats)->getContextSize() == size) {
            (*stats)->copyFrom(*prevStats);
        } else {
            *stats = prevStats->copy();
        }
    } else if ((*stats)->getContextSize() == size) {
        (*stats)->reset();
    } else {
        *stats = std::make_unique<ArithmeticDecoderStats>(size);
    }
    return (*stats)->isValid();
}

} // namespace

bool JBIG2Stream::resetGenericContexts(int templ, const ArithmeticDecoderStats *prevStats)
{
    return resetStats(&genericRegionStats, genericContextCount[templ & 3], prevStats);
}

bool JBIG2Stream::resetRefinementContexts(int templ, const ArithmeticDecoderStats *prevStats)
{
    return resetStats(&refinementRegionStats, refinementContextCount[templ & 1], prevStats);
}

//------------------------------------------------------------------------
// Generic regions
//------------------------------------------------------------------------

std::unique_ptr<JBIG2Bitmap> JBIG2Stream::newRegionBitmap(int w, int h)
{
    // The work is counted before anything is allocated, so that a region the page cannot pay for costs nothing.
    if (w > 0 && h > 0 && !chargeWork(static_cast<unsigned long long>(w) * static_cast<unsigned int>(h))) {
        return nullptr;
    }
    auto bitmap = std::make_unique<JBIG2Bitmap>(0, w, h, &memoryBudget);
    if (!bitmap->isOk()) {
        return nullptr;
    }
    bitmap->clearToZero();
    return bitmap;
}

std::unique_ptr<JBIG2Bitmap> JBIG2Stream::readGenericBitmap(bool mmr, int w, int h, int templ, bool tpgdOn,
                                                            bool useSkip, const JBIG2Bitmap *skip, const int *atx,
                                                            const int *aty, unsigned int mmrDataLength)
{
    if (mmr) {
        return readGenericMMRBitmap(w, h, mmrDataLength);
    }
    auto bitmap = newRegionBitmap(w, h);
    if (!bitmap) {
        return nullptr;
    }
    const int numAT = templ == 0 ? 4 : 1;
    for (int i = 0; i < numAT; ++i) {
        if (atx[i] < -128 || atx[i] > 127 || aty[i] < -128 || aty[i] > 0 || (aty[i] == 0 && atx[i] >= 0)) {
            return nullptr;
        }
    }
    if (!genericRegionStats->isValid() || genericRegionStats->getContextSize() < genericContextCount[templ & 3]) {
        return nullptr;
    }
    // Templates 2 and 3 decode on past the end only when their adaptive pixel lies far off; template 0 always.
    const bool stopAtEnd = templ == 1 || (templ >= 2 && atx[0] >= -8 && atx[0] <= 8);
    const GenericParams params{tpgdOn,
                               useSkip && skip && skip->getWidth() == w && skip->getHeight() == h ? skip : nullptr, atx,
                               aty, stopAtEnd};
    ArithmeticDecoderStats *stats = genericRegionStats.get();
    bool ok;
    switch (templ) {
    case 0:
        ok = hasNominalAT<0>(atx, aty) ? decodeGenericArith<0, true>(bitmap.get(), &arithDecoder, stats, params)
                                       : decodeGenericArith<0, false>(bitmap.get(), &arithDecoder, stats, params);
        break;
    case 1:
        ok = hasNominalAT<1>(atx, aty) ? decodeGenericArith<1, true>(bitmap.get(), &arithDecoder, stats, params)
                                       : decodeGenericArith<1, false>(bitmap.get(), &arithDecoder, stats, params);
        break;
    case 2:
        ok = hasNominalAT<2>(atx, aty) ? decodeGenericArith<2, true>(bitmap.get(), &arithDecoder, stats, params)
                                       : decodeGenericArith<2, false>(bitmap.get(), &arithDecoder, stats, params);
        break;
    default:
        ok = hasNominalAT<3>(atx, aty) ? decodeGenericArith<3, true>(bitmap.get(), &arithDecoder, stats, params)
                                       : decodeGenericArith<3, false>(bitmap.get(), &arithDecoder, stats, params);
        break;
    }
    if (!ok) {
        return nullptr;
    }
    return bitmap;
}

std::unique_ptr<JBIG2Bitmap> JBIG2Stream::readGenericMMRBitmap(int w, int h, unsigned int mmrDataLength)
{
    auto bitmap = newRegionBitmap(w, h);
    if (!bitmap) {
        return nullptr;
    }
    mmrDecoder.reset();
    // Two lines of changing elements; the reference line may also be read two places beyond its last.
    int count;
    const bool sizeOk = !checkedAdd(w, 2, &count);
    JBIG2MemoryCharge charge(&memoryBudget, sizeOk ? 2ULL * count * sizeof(int) : 0);
    if (!charge.isOk()) {
        return nullptr;
    }
    struct FreeDeleter
    {
        void operator()(int *p) const { std::free(p); }
    };
    std::unique_ptr<int, FreeDeleter> codingLine(
        sizeOk ? static_cast<int *>(checkedAllocCount(count, sizeof(int), true)) : nullptr);
    std::unique_ptr<int, FreeDeleter> refLine(sizeOk ? static_cast<int *>(checkedAllocCount(count, sizeof(int), true))
                                                     : nullptr);
    if (!codingLine || !refLine) {
        error(errSyntaxError, currentPos(), "Bad width in JBIG2 generic bitmap");
        return nullptr;
    }
    std::fill(codingLine.get(), codingLine.get() + count, w);

    MMRRow row{codingLine.get(), refLine.get(), 0, w};
    unsigned char *data = bitmap->getDataPtr();
    for (int y = 0; y < h; ++y) {
        int i = 0;
        for (; codingLine.get()[i] < w; ++i) {
            refLine.get()[i] = codingLine.get()[i];
        }
        refLine.get()[i] = w;
        refLine.get()[i + 1] = w;
        row.refLen = i + 2;
        decodeMMRRow(&row, &mmrDecoder, &input);
        unsigned char *out = data + static_cast<long long>(y) * bitmap->getLineSize();
        for (int j = 0; j + 1 <= row.a0i && codingLine.get()[j] < w; j += 2) {
            setRun(out, codingLine.get()[j], std::min(codingLine.get()[j + 1], w));
        }
    }

    if (mmrDataLength & 0x80000000) {
        // A length left open: the data end with an end-of-block code.
        if (mmrDecoder.read24Bits() != 0x001001) {
            error(errSyntaxError, currentPos(), "Missing EOFB in JBIG2 MMR bitmap data");
        }
    } else if (!mmrDecoder.skipTo(mmrDataLength)) {
        error(errSyntaxError, currentPos(), "Error in mmrDecoder skikpping");
        return nullptr;
    }
    return bitmap;
}

bool JBIG2Stream::readGenericRegionSeg(unsigned int segNum, bool imm, unsigned int length)
{
    JBIG2RegionInfo info;
    unsigned int flags;
    if (!readRegionInfo(&info) || !readUByte(&flags)) {
        return false;
    }
    const bool mmr = flags & 1;
    const int templ = static_cast<int>((flags >> 1) & 3);
    const bool tpgdOn = (flags >> 3) & 1;
    int atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0};
    if (!mmr) {
        const int numAT = templ == 0 ? 4 : 1;
        for (int i = 0; i < numAT; ++i) {
            if (!readByte(&atx[i]) || !readByte(&aty[i])) {
                return false;
            }
        }
        if (!resetGenericContexts(templ, nullptr)) {
            return false;
        }
        arithDecoder.initDecoder();
    }
    auto bitmap = readGenericBitmap(mmr, static_cast<int>(info.width), static_cast<int>(info.height), templ, tpgdOn,
                                    false, nullptr, atx, aty, mmr ? length - 18 : 0);
    if (!bitmap) {
        return false;
    }
    if (!imm) {
        bitmap->setSegNum(segNum);
        pageSegments.push_back(std::move(bitmap));
        return true;
    }
    if (!composeIntoPage(*bitmap, info)) {
        return false;
    }
    if (length == 0xffffffff) {
        unsigned int rowCount;
        if (!readULong(&rowCount)) {
            return false;
        }
    }
    return true;
}

//------------------------------------------------------------------------
// Generic refinement regions
//------------------------------------------------------------------------

std::unique_ptr<JBIG2Bitmap> JBIG2Stream::readRefinementBitmap(int w, int h, int templ, bool tpgrOn,
                                                               const JBIG2Bitmap *refBitmap, int refDX, int refDY,
                                                               const int *atx, const int *aty)
{
    // A reference without pixels (a symbol that could not be had) refines nothing.
    if (!refBitmap || !refBitmap->isOk()) {
        return nullptr;
    }
    auto bitmap = newRegionBitmap(w, h);
    if (!bitmap) {
        return nullptr;
    }
    if (!refinementRegionStats->isValid() ||
        refinementRegionStats->getContextSize() < refinementContextCount[templ & 1]) {
        return nullptr;
    }
    ArithmeticDecoderStats *stats = refinementRegionStats.get();
    const int line = bitmap->getLineSize();
    unsigned char *data = bitmap->getDataPtr();
    RefinementWindows win;
    bool ltp = false;
    for (int y = 0; y < h; ++y) {
        if (tpgrOn && arithDecoder.decodeBit(refinementSLTPContext[templ & 1], stats)) {
            ltp = !ltp;
        }
        // The reference pixel of (x, y) is (x - refDX, y - refDY); its neighbourhood starts one to the left.
        const long long refY = static_cast<long long>(y) - refDY;
        const long long refX = -1LL - refDX;
        win.decoded.start(*bitmap, y - 1, templ == 0 ? 0 : -1);
        win.refAbove.start(*refBitmap, refY - 1, refX);
        win.refCentre.start(*refBitmap, refY, refX);
        win.refBelow.start(*refBitmap, refY + 1, refX);
        if (templ == 0) {
            win.a1.start(*bitmap, y, atx[0], aty[0], true);
            // The reference's adaptive pixel lies at its offset from the reference pixel, read through a window
            // of the reference's row at that offset.
            win.a2.window.start(*refBitmap, refY + aty[1], static_cast<long long>(atx[1]) - refDX);
        }
        unsigned char *out = data + static_cast<long long>(y) * line;
        unsigned int line0 = 0;
        for (int bx = 0; bx < line; ++bx) {
            if (bx > 0) {
                win.decoded.next();
                win.refAbove.next();
                win.refCentre.next();
                win.refBelow.next();
                if (templ == 0) {
                    win.a1.next();
                    win.a2.next();
                }
            }
            unsigned int wd = win.decoded.word(), wa = win.refAbove.word(), wc = win.refCentre.word(),
                         wb = win.refBelow.word();
            if (templ == 0) {
                win.a1.load();
                win.a2.load();
            }
            const int n = std::min(8, w - 8 * bx);
            unsigned int outByte = 0;
            for (int i = 0; i < n; ++i) {
                const unsigned int above = wa >> 29, centre = wc >> 29, below = wb >> 29;
                unsigned int bit;
                if (ltp && ((above & centre & below) == 7 || (above | centre | below) == 0)) {
                    bit = (centre >> 1) & 1;
                } else {
                    unsigned int cx;
                    if (templ == 0) {
                        cx = below | (centre << 3) | ((above & 3) << 6) | ((win.a2.word >> 31) << 8) |
                             ((wd >> 30) << 9) | (win.a1.bit(line0) << 11) | ((line0 & 1) << 12);
                    } else {
                        cx = (below & 3) | (centre << 2) | (((above >> 1) & 1) << 5) | ((wd >> 29) << 6) |
                             ((line0 & 1) << 9);
                    }
                    bit = static_cast<unsigned int>(arithDecoder.decodeBit(cx, stats));
                    if (arithDecoder.reachedEndOfData()) {
                        return nullptr;
                    }
                }
                outByte |= bit << (7 - i);
                line0 = (line0 << 1) | bit;
                wd <<= 1;
                wa <<= 1;
                wc <<= 1;
                wb <<= 1;
                win.a1.word <<= 1;
                win.a2.word <<= 1;
            }
            out[bx] = static_cast<unsigned char>(outByte);
        }
    }
    return bitmap;
}

bool JBIG2Stream::readGenericRefinementRegionSeg(unsigned int segNum, bool imm,
                                                 const std::vector<unsigned int> &refSegs)
{
    JBIG2RegionInfo info;
    unsigned int flags;
    if (!readRegionInfo(&info) || !readUByte(&flags)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    const int templ = static_cast<int>(flags & 1);
    const bool tpgrOn = (flags >> 1) & 1;
    int atx[2] = {0, 0}, aty[2] = {0, 0};
    if (templ == 0) {
        if (!readByte(&atx[0]) || !readByte(&aty[0]) || !readByte(&atx[1]) || !readByte(&aty[1])) {
            error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
            return false;
        }
    }
    if ((refSegs.empty() || imm) && !growPageFor(info)) {
        return false;
    }
    const JBIG2Bitmap *refBitmap = nullptr;
    std::unique_ptr<JBIG2Bitmap> pageArea;
    if (refSegs.size() > 1) {
        error(errSyntaxError, currentPos(), "Bad reference in JBIG2 generic refinement segment");
        return false;
    }
    if (refSegs.size() == 1) {
        JBIG2Segment *seg = findSegmentByNumber(refSegs[0]);
        if (!seg || seg->segmentType() != jbig2SegBitmap) {
            error(errSyntaxError, currentPos(), "Bad bitmap reference in JBIG2 generic refinement segment");
            return false;
        }
        refBitmap = static_cast<const JBIG2Bitmap *>(seg);
    } else {
        pageArea = pageBitmap->copyArea(info.x, info.y, static_cast<int>(info.width), static_cast<int>(info.height),
                                        &memoryBudget);
        refBitmap = pageArea.get();
    }
    if (!resetRefinementContexts(templ, nullptr)) {
        return false;
    }
    arithDecoder.initDecoder();
    auto bitmap = readRefinementBitmap(static_cast<int>(info.width), static_cast<int>(info.height), templ, tpgrOn,
                                       refBitmap, 0, 0, atx, aty);
    if (!bitmap) {
        error(errSyntaxError, currentPos(), "readGenericRefinementRegionSeg with null bitmap");
    } else if (imm) {
        if (!composeIntoPage(*bitmap, info)) {
            return false;
        }
    } else {
        bitmap->setSegNum(segNum);
        pageSegments.push_back(std::move(bitmap));
    }
    if (refSegs.size() == 1) {
        removeSegmentByNumber(refSegs[0]);
    }
    return true;
}
