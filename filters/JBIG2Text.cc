// The symbol dictionary and text region segments of JBIG2Stream, and the text region decoding procedure.
#include <algorithm>
#include <climits>

#include "base/Error.h"
#include "filters/JBIG2Dictionaries.h"
#include "filters/JBIG2Stream.h"

JBIG2SymbolDict::~JBIG2SymbolDict() = default;

namespace {

// A segment length with this value is not known in advance, so outOfData cannot compare a byte
// count with it and asks the decoders instead.
constexpr unsigned int unknownLength = 0xffffffff;
// What the arithmetic and Huffman decoders may read ahead of the data they decode.
constexpr unsigned long long readAheadMargin = 16;
// What one symbol costs beside its pixels: its place in the symbol table, its bitmap object and list entry,
// and the allocator's bookkeeping.
constexpr unsigned long long symbolOverhead = sizeof(JBIG2Bitmap) + 2 * sizeof(void *) + 32;

// Finds the smallest number of bits that can number count symbols: 4 symbols give 2, 5 give 3. A
// single symbol needs no bits with arithmetic coding, but a Huffman code has at least one. The
// shift is 64 bits wide because a count close to UINT_MAX takes bits up to 32.
unsigned int codeLengthFor(unsigned long long count, bool huff)
{
    if (count <= 1) {
        return huff ? 1 : 0;
    }
    unsigned int bits = 0;
    while ((1ULL << bits) < count) {
        ++bits;
    }
    return bits;
}

// Positions and sizes are summed in long long and pass through this test before they are narrowed
// to int, so the sums themselves cannot overflow on the way.
bool fitsInt(long long v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// floor(v / 2), as an arithmetic shift gives it.
long long halfDown(long long v)
{
    // Plain division rounds towards zero, so negative values need their own form: -3 gives -((3 +
    // 1) / 2) = -2, where -3 / 2 would give -1. Even values are unaffected: -4 gives -(5 / 2) =
    // -2.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

// Adds up what every decoder has consumed in this segment and compares it with the segment's
// length. The decoding loops call it on each pass, because the decoders can go on delivering
// values after the data has ended and a loop driven by a count from the data would otherwise run
// on.
bool JBIG2Stream::outOfData()
{
    // Past a marker the arithmetic decoder reads nothing, but what it decodes there is not data either.
    const unsigned long long consumed = static_cast<unsigned long long>(byteCounter) + arithDecoder.getByteCounter() +
                                        arithDecoder.getMarkerByteCount() + huffDecoder.getByteCounter() +
                                        mmrDecoder.getByteCounter();
    // Without a known length there is no total to compare with, so the end is taken from the
    // decoders' own end-of-data state, or from the arithmetic decoder having gone more than the
    // margin past a marker.
    const bool out = segDataLength == unknownLength
                         ? arithDecoder.reachedEndOfData() || huffDecoder.reachedEndOfData() ||
                               arithDecoder.getMarkerByteCount() > readAheadMargin
                         : consumed > segDataLength + readAheadMargin;
    // segOutOfData limits the message to one per segment. It also stays set for the callers, which
    // use it to tell data that ran out from data that was bad.
    if (out && !segOutOfData) {
        error(errSyntaxError, currentPos(), "JBIG2 segment reads beyond the end of its data");
        segOutOfData = true;
    }
    return out;
}

// The choice of coding rests on table alone: null means arithmetic decoding with stats, so callers
// leave their table pointers null in that mode. A false result is not always an error: the loops
// over height classes and strips take it as the end of the class or strip.
bool JBIG2Stream::decodeInteger(int *x, const JBIG2HuffmanLine *table, ArithmeticDecoderStats *stats)
{
    return table ? huffDecoder.decodeValue(x, table) : arithDecoder.decodeInt(x, stats);
}

// Prepares the arithmetic integer decoders for a new segment. Symbols within one segment share
// these statistics, so this belongs at the start of a segment and not before each symbol. Returns
// false if the symbol ID contexts are too large or the memory budget refuses them.
bool JBIG2Stream::resetIntegerContexts(unsigned int symCodeLen)
{
    // At the limit of 29 the size computed below is 2^30; longer codes are refused before anything
    // is reset.
    if (symCodeLen > 29) {
        return false;
    }
    for (auto *stats : {&iadhStats, &iadwStats, &iaexStats, &iaaiStats, &iadtStats, &iaitStats, &iafsStats, &iadsStats,
                        &iardxStats, &iardyStats, &iardwStats, &iardhStats, &iariStats}) {
        (*stats)->reset();
    }
    // Symbol IDs are decoded bit by bit, with the bits so far selecting the context, so the table
    // has to grow with the code length: 3 bits give 16 contexts.
    const unsigned int size = 1u << (symCodeLen + 1);
    // Statistics of the right size are cleared and kept, which leaves their existing charge in
    // place.
    if (iaidStats->isValid() && iaidStats->getContextSize() == size) {
        iaidStats->reset();
        return true;
    }
    // The old statistics and their charge go first, so that the old and the new size do not have
    // to fit the budget together.
    iaidStats.reset();
    iaidCharge.reset();
    auto charge = std::make_unique<JBIG2MemoryCharge>(&memoryBudget, size);
    if (!charge->isOk()) {
        // Even on failure iaidStats must point to an object, since the next call dereferences it
        // to look at its size. Two contexts are enough for that.
        iaidStats = std::make_unique<ArithmeticDecoderStats>(1 << 1);
        return false;
    }
    iaidStats = std::make_unique<ArithmeticDecoderStats>(size);
    // The charge becomes a member beside the statistics it pays for, so it is held until they are
    // replaced.
    iaidCharge = std::move(charge);
    return iaidStats->isValid();
}

//------------------------------------------------------------------------
// Symbol dictionaries
//------------------------------------------------------------------------

bool JBIG2Stream::readSymbolDictionarySeg(unsigned int segNum, const std::vector<unsigned int> &refSegs)
{
    unsigned int flags = 0, numExSyms, numNewSyms;
    int sdATX[4] = {0, 0, 0, 0}, sdATY[4] = {0, 0, 0, 0}, sdrATX[2] = {0, 0}, sdrATY[2] = {0, 0};
    // A failed read is not acted on at once: ok makes the later header reads be skipped, and the
    // error is reported in one place after them.
    bool ok = readUWord(&flags);
    const bool huff = flags & 1;
    const bool refAgg = (flags >> 1) & 1;
    const unsigned int huffDH = (flags >> 2) & 3, huffDW = (flags >> 4) & 3;
    const bool huffBMSize = (flags >> 6) & 1, huffAggInst = (flags >> 7) & 1;
    const bool contextUsed = (flags >> 8) & 1, contextRetained = (flags >> 9) & 1;
    const int sdTemplate = static_cast<int>((flags >> 10) & 3), sdrTemplate = static_cast<int>((flags >> 12) & 1);
    // Generic template 0 has four adaptive pixels and the other templates have one. With Huffman
    // coding none are present, since the bitmaps are then stored raw or decoded with noAT.
    if (ok && !huff) {
        for (int i = 0; i < (sdTemplate == 0 ? 4 : 1) && ok; ++i) {
            ok = readByte(&sdATX[i]) && readByte(&sdATY[i]);
        }
    }
    // Only refinement template 0 has adaptive pixels, two of them. They are present in either
    // coding mode, because refinement bitmaps are arithmetic coded in both.
    if (ok && refAgg && sdrTemplate == 0) {
        ok = readByte(&sdrATX[0]) && readByte(&sdrATY[0]) && readByte(&sdrATX[1]) && readByte(&sdrATY[1]);
    }
    if (!ok || !readULong(&numExSyms) || !readULong(&numNewSyms)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }

    unsigned long long numInputSyms = 0;
    const JBIG2SymbolDict *inputDict = nullptr;
    std::vector<const JBIG2SymbolDict *> inputDicts;
    std::vector<const JBIG2HuffmanLine *> userTables;
    // The order of the references matters twice: it numbers the input symbols, and it is the order
    // in which custom code tables are handed out. After the loop inputDict is the last dictionary
    // referenced, the one whose contexts may be carried over.
    for (unsigned int ref : refSegs) {
        const JBIG2Segment *seg = findSegmentByNumber(ref);
        if (!seg) {
            return false;
        }
        if (seg->segmentType() == jbig2SegSymbolDict) {
            inputDict = static_cast<const JBIG2SymbolDict *>(seg);
            inputDicts.push_back(inputDict);
            numInputSyms += inputDict->getSize();
        } else if (seg->segmentType() == jbig2SegCodeTable) {
            userTables.push_back(static_cast<const JBIG2CodeTable *>(seg)->getHuffTable());
        }
    }
    // The sum is formed in 64 bits and cannot wrap. Keeping it within UINT_MAX lets symbol numbers
    // be held in unsigned int later on.
    if (numInputSyms + numNewSyms > UINT_MAX) {
        error(errSyntaxError, currentPos(), "Too many input symbols in JBIG2 symbol dictionary");
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    const unsigned long long numSyms = numInputSyms + numNewSyms;
    // The code length covers the input symbols and all new ones, including those not decoded yet,
    // and stays the same for the whole segment: 5 input and 4 new symbols make 9, so IDs take 4
    // bits.
    const unsigned int symCodeLen = codeLengthFor(numSyms, huff);
    // This allows up to 2^30 symbols. With arithmetic coding resetIntegerContexts is stricter and
    // stops at 2^29.
    if (symCodeLen > 30) {
        return false;
    }
    // The symbol table and the new symbols are sized by counts from the data: paid for first.
    JBIG2MemoryCharge tableCharge(&memoryBudget, numSyms * sizeof(void *) + numNewSyms * symbolOverhead);
    if (!tableCharge.isOk()) {
        return false;
    }
    // These pointers are borrowed: the input dictionaries own the first part of the table and
    // newSyms the rest. The new bitmaps live on the heap, so moving their unique_ptrs does not
    // invalidate the entries.
    std::vector<const JBIG2Bitmap *> syms;
    syms.reserve(static_cast<size_t>(numSyms));
    for (const JBIG2SymbolDict *dict : inputDicts) {
        for (size_t i = 0; i < dict->getSize(); ++i) {
            syms.push_back(dict->getBitmap(i));
        }
    }
    std::vector<std::unique_ptr<JBIG2Bitmap>> newSyms;
    newSyms.reserve(numNewSyms);

    const JBIG2HuffmanLine *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr, *aggInstTable = nullptr;
    if (huff) {
        size_t next = 0;
        // Each field that asks for a custom table takes the next referenced one, so the four
        // selections below must stay in this order. If the height and the bitmap size both use
        // custom tables, they get the first and the second. Running out gives null.
        const auto user = [&]() { return next < userTables.size() ? userTables[next++] : nullptr; };
        // Each selection yields null if the one before it did, so testing aggInstTable alone is
        // enough to find a missing table anywhere in the chain.
        dhTable = huffDH == 0 ? huffTableD : huffDH == 1 ? huffTableE : user();
        dwTable = dhTable ? (huffDW == 0 ? huffTableB : huffDW == 1 ? huffTableC : user()) : nullptr;
        bmSizeTable = dwTable ? (huffBMSize ? user() : huffTableA) : nullptr;
        aggInstTable = bmSizeTable ? (huffAggInst ? user() : huffTableA) : nullptr;
        if (!aggInstTable) {
            error(errSyntaxError, currentPos(), "Missing code table in JBIG2 symbol dictionary");
            return false;
        }
        huffDecoder.reset();
    } else {
        // The contexts of the last input dictionary are the starting point when the flags ask for
        // them; otherwise null is passed. This happens once per segment, so what is learned from
        // one symbol helps to decode the next.
        if (!resetGenericContexts(sdTemplate,
                                  contextUsed && inputDict ? inputDict->getGenericRegionStats() : nullptr) ||
            !resetIntegerContexts(symCodeLen)) {
            return false;
        }
        // The arithmetic decoder starts on the bytes at the current position, so it may only be
        // started after the whole header has been read.
        arithDecoder.initDecoder();
    }
    // Refinement contexts are needed with Huffman coding too, because the refinement bitmaps
    // themselves are arithmetic coded there.
    if (refAgg && !resetRefinementContexts(sdrTemplate, contextUsed && inputDict ? inputDict->getRefinementRegionStats()
                                                                                 : nullptr)) {
        return false;
    }

    // Height classes.
    std::vector<long long> classWidths;
    // The height is carried from one class to the next as a running sum: deltas 12 and 3 give
    // classes of height 12 and 15. Being 64 bits wide, it can take any int delta before the limits
    // are checked.
    long long symHeight = 0;
    while (newSyms.size() < numNewSyms) {
        // A class may end without having added a symbol, so the number of passes is not bounded by
        // numNewSyms. Charging work for each pass, here and per symbol below, bounds it.
        if (outOfData() || !chargeWork(1)) {
            return false;
        }
        int dh = 0;
        decodeInteger(&dh, dhTable, iadhStats.get());
        // A negative delta must leave a height of at least 1: from 12, a delta of -11 is accepted
        // and -12 is refused. The value is widened before negation because -INT_MIN does not fit
        // in int.
        if (dh < 0 && -static_cast<long long>(dh) >= symHeight) {
            error(errSyntaxError, currentPos(), "Bad delta-height value in JBIG2 symbol dictionary");
            return false;
        }
        symHeight += dh;
        // This also guarantees that the height fits in int where it is narrowed below.
        if (symHeight > 0x40000000) {
            error(errSyntaxError, currentPos(), "Bad height value in JBIG2 symbol dictionary");
            return false;
        }
        // Unlike the height, the width starts from 0 in each class: deltas 10, 2 and -3 give
        // widths of 10, 12 and 9.
        long long symWidth = 0, totalWidth = 0;
        // classWidths is empty at this point, so this is the index in newSyms of the class's first
        // symbol.
        const size_t classStart = newSyms.size() + classWidths.size();
        for (;;) {
            if (outOfData() || !chargeWork(1)) {
                return false;
            }
            int dw;
            // A decode that yields no value is the normal end of the class. The class is read up
            // to this point even when all the announced symbols have been found.
            if (!decodeInteger(&dw, dwTable, iadwStats.get())) {
                break;
            }
            if (dw < 0 && -static_cast<long long>(dw) >= symWidth) {
                error(errSyntaxError, currentPos(), "Bad delta-height value in JBIG2 symbol dictionary");
                return false;
            }
            // In the Huffman form without refinement the symbols of the current class exist only
            // as widths so far, so both lists are counted.
            if (newSyms.size() + classWidths.size() >= numNewSyms) {
                error(errSyntaxError, currentPos(), "Too many symbols in JBIG2 symbol dictionary");
                return false;
            }
            symWidth += dw;
            // Widths beyond any bitmap's are refused by the bitmap; this keeps them in range of int.
            const int w = static_cast<int>(std::min<long long>(symWidth, INT_MAX));
            const int h = static_cast<int>(symHeight);
            // In this form a class stores all its widths first and then a single bitmap for all
            // its symbols, so only the width is noted here. The total becomes the width of that
            // bitmap and must fit in int.
            if (huff && !refAgg) {
                totalWidth += symWidth;
                if (totalWidth > INT_MAX) {
                    error(errSyntaxError, currentPos(), "Bad width value in JBIG2 symbol dictionary");
                    return false;
                }
                classWidths.push_back(symWidth);
                continue;
            }
            std::unique_ptr<JBIG2Bitmap> symbol;
            if (refAgg) {
                int refAggNum;
                if (!decodeInteger(&refAggNum, aggInstTable, iaaiStats.get())) {
                    return false;
                }
                // A symbol can refer only to the input symbols and to new ones already finished.
                // This equals the current size of syms.
                const unsigned int known = static_cast<unsigned int>(numInputSyms + newSyms.size());
                // With exactly one instance a shorter form is used: just a symbol ID and an offset
                // for the refinement, without strips or positions.
                if (refAggNum != 1) {
                    // An aggregate symbol is a text region of its own, coded with fixed tables.
                    const JBIG2TextRegionParams p{.huff = huff,
                                                  .refine = true,
                                                  .width = w,
                                                  .height = h,
                                                  .numInstances = static_cast<unsigned int>(refAggNum),
                                                  .logStrips = 0,
                                                  .symCodeTable = nullptr,
                                                  .symCodeLen = symCodeLen,
                                                  .defPixel = 0,
                                                  .combOp = jbig2CombOr,
                                                  .transposed = false,
                                                  .refCorner = 1,
                                                  .sOffset = 0,
                                                  .fsTable = huffTableF,
                                                  .dsTable = huffTableH,
                                                  .dtTable = huffTableK,
                                                  .rdwTable = huffTableO,
                                                  .rdhTable = huffTableO,
                                                  .rdxTable = huffTableO,
                                                  .rdyTable = huffTableO,
                                                  .rsizeTable = huffTableA,
                                                  .rTemplate = sdrTemplate,
                                                  .rATX = sdrATX,
                                                  .rATY = sdrATY};
                    // The table holds the input symbols and the new ones decoded so far.
                    symbol = readTextRegion(p, syms);
                    if (!symbol) {
                        // If the data ran out, outOfData has already reported it, and a second
                        // message would only hide the cause.
                        if (!segOutOfData) {
                            error(errSyntaxError, currentPos(), "NULL bitmap in readTextRegion");
                        }
                        return false;
                    }
                } else {
                    unsigned int symID;
                    int refDX = 0, refDY = 0;
                    // The short form reads its fields with fixed tables. bmSize is decoded only to
                    // get past it. The bitmap that follows is arithmetic coded, so the Huffman
                    // decoder drops its buffered bits and the arithmetic decoder is started afresh
                    // for each symbol, while the refinement contexts carry on.
                    if (huff) {
                        symID = huffDecoder.readBits(symCodeLen);
                        int bmSize;
                        huffDecoder.decodeValue(&refDX, huffTableO);
                        huffDecoder.decodeValue(&refDY, huffTableO);
                        huffDecoder.decodeValue(&bmSize, huffTableA);
                        huffDecoder.reset();
                        arithDecoder.initDecoder();
                    } else {
                        // These are the same statistics readTextRegion uses, so symbols with one
                        // instance and symbols with several keep adapting the same contexts.
                        symID = arithDecoder.decodeIAID(symCodeLen, iaidStats.get());
                        arithDecoder.decodeInt(&refDX, iardxStats.get());
                        arithDecoder.decodeInt(&refDY, iardyStats.get());
                    }
                    // The ID can name a symbol that does not exist yet, as its length allows for
                    // all of them. With 5 input symbols and 2 new ones finished, known is 7 and an
                    // ID of 7 or more is refused.
                    if (symID >= known) {
                        error(errSyntaxError, currentPos(), "Invalid symbol ID in JBIG2 symbol dictionary");
                        return false;
                    }
                    const JBIG2Bitmap *ref = syms[symID];
                    // An entry can be null, because a refinement that produced no bitmap is still
                    // given its place in the table. Keeping the place keeps the numbering of later
                    // symbols right.
                    if (!ref || !ref->isOk()) {
                        error(errSyntaxError, currentPos(),
                              "Invalid ref bitmap for symbol ID {0:ud} in JBIG2 symbol dictionary", symID);
                        return false;
                    }
                    symbol = readRefinementBitmap(w, h, sdrTemplate, false, ref, refDX, refDY, sdrATX, sdrATY);
                }
            } else {
                symbol = readGenericBitmap(false, w, h, sdTemplate, false, false, nullptr, sdATX, sdATY, 0);
                if (!symbol) {
                    error(errSyntaxError, currentPos(), "NULL bitmap in readGenericBitmap");
                    return false;
                }
            }
            // The raw pointer has to be taken before the move, which leaves symbol empty. Both
            // lists grow together, so syms always holds the input symbols followed by newSyms.
            syms.push_back(symbol.get());
            newSyms.push_back(std::move(symbol));
        }

        // The class's collective bitmap, cut into its symbols left to right.
        if (huff && !refAgg) {
            int bmSize;
            if (!huffDecoder.decodeValue(&bmSize, bmSizeTable)) {
                return false;
            }
            // The collective bitmap starts on a byte boundary, so the bits left over from the size
            // field are dropped.
            huffDecoder.reset();
            std::unique_ptr<JBIG2Bitmap> collective;
            const int w = static_cast<int>(totalWidth), h = static_cast<int>(symHeight);
            // A size of 0 stands for an uncompressed bitmap, whose bytes are copied as they are.
            // Any other size is the number of bytes of coded data handed to readGenericBitmap.
            if (bmSize == 0) {
                collective = newRegionBitmap(w, h);
                if (!collective) {
                    return false;
                }
                unsigned char *data = collective->getDataPtr();
                const long long bytes = collective->getDataSize();
                unsigned int c;
                // At the end of the data the rest stays 0.
                for (long long k = 0; k < bytes && readUByte(&c); ++k) {
                    data[k] = static_cast<unsigned char>(c);
                }
            } else {
                const int noAT[4] = {0, 0, 0, 0};
                collective = readGenericBitmap(true, w, h, 0, false, false, nullptr, noAT, noAT,
                                               static_cast<unsigned int>(bmSize));
                if (!collective) {
                    error(errSyntaxError, currentPos(), "collBitmap was null");
                    return false;
                }
            }
            // x is the left edge of the next symbol: widths 10, 12 and 9 are cut at 0, 10 and 22
            // from a bitmap 31 wide.
            long long x = 0;
            for (size_t k = classStart; k < classStart + classWidths.size(); ++k) {
                const long long width = classWidths[k - classStart];
                auto symbol = collective->copyArea(static_cast<int>(x), 0, static_cast<int>(width), h);
                if (!symbol) {
                    return false;
                }
                x += width;
                syms.push_back(symbol.get());
                newSyms.push_back(std::move(symbol));
            }
            // The widths have become entries in newSyms. Left here, they would be counted twice
            // against numNewSyms in the next class and shift its symbols.
            classWidths.clear();
        }
    }

    // Export: runs alternate from "not exported".
    auto listCharge = std::make_unique<JBIG2MemoryCharge>(&memoryBudget, numExSyms * symbolOverhead);
    if (!listCharge->isOk()) {
        return false;
    }
    // The dictionary gets copies of its own, so it depends neither on the dictionaries it imported
    // from nor on newSyms, which is destroyed on return.
    std::vector<std::unique_ptr<JBIG2Bitmap>> exported;
    exported.reserve(numExSyms);
    bool exporting = false;
    // exporting flips after each run, also after one skipped by continue. With 9 symbols, the runs
    // 5 and 4 leave out the first five and export the last four; the runs 0 and 9 export them all.
    for (unsigned long long pos = 0; pos < numSyms; exporting = !exporting) {
        if (outOfData() || !chargeWork(1)) {
            return false;
        }
        int run = 0;
        decodeInteger(&run, huff ? huffTableA : nullptr, iaexStats.get());
        // An empty run moves nothing but still switches between skipping and exporting. As such
        // runs could repeat without end, each pass is charged as work.
        if (run <= 0) {
            continue;
        }
        // Both limits are tested before a run is copied, so syms is not indexed past its end and
        // exported does not outgrow the count that was paid for.
        if (pos + static_cast<unsigned long long>(run) > numSyms ||
            (exporting && exported.size() + static_cast<unsigned long long>(run) > numExSyms)) {
            error(errSyntaxError, currentPos(), "Too many exported symbols in JBIG2 symbol dictionary");
            return false;
        }
        if (exporting) {
            for (unsigned long long k = pos; k < pos + static_cast<unsigned long long>(run); ++k) {
                auto copy = std::make_unique<JBIG2Bitmap>(syms[k]);
                // A symbol that could not be copied (the budget has reported it) would be a bitmap without pixels.
                if (syms[k] && !copy->isOk()) {
                    return false;
                }
                exported.push_back(std::move(copy));
            }
        }
        pos += static_cast<unsigned long long>(run);
    }
    // Too many symbols are caught inside the loop, so a difference here means too few.
    if (exported.size() != numExSyms) {
        error(errSyntaxError, currentPos(), "Too few symbols in JBIG2 symbol dictionary");
        return false;
    }
    auto dict = std::make_unique<JBIG2SymbolDict>(segNum, std::move(exported), std::move(listCharge));
    // The contexts are copied because the stream's own are reset for later segments. A later
    // dictionary that refers to this one last can start from them.
    if (contextRetained && !huff) {
        dict->setGenericRegionStats(genericRegionStats->copy());
        if (refAgg) {
            dict->setRefinementRegionStats(refinementRegionStats->copy());
        }
    }
    pageSegments.push_back(std::move(dict));
    return true;
}

//------------------------------------------------------------------------
// Text regions
//------------------------------------------------------------------------

bool JBIG2Stream::readTextRegionSeg(unsigned int segNum, bool imm, const std::vector<unsigned int> &refSegs)
{
    JBIG2RegionInfo info;
    unsigned int flags = 0, huffFlags = 0, numInstances;
    int rATX[2] = {0, 0}, rATY[2] = {0, 0};
    bool ok = readRegionInfo(&info) && readUWord(&flags);
    const bool huff = flags & 1, refine = (flags >> 1) & 1;
    const unsigned int logStrips = (flags >> 2) & 3, refCorner = (flags >> 4) & 3;
    const bool transposed = (flags >> 6) & 1;
    const unsigned int combOp = (flags >> 7) & 3;
    const int defPixel = static_cast<int>((flags >> 9) & 1);
    int sOffset = static_cast<int>((flags >> 10) & 0x1f);
    // The offset is a signed 5-bit field: 0x0f is 15, 0x10 becomes 16 - 32 = -16 and 0x1f becomes
    // 31 - 32 = -1.
    if (sOffset & 0x10) {
        sOffset -= 0x20;
    }
    const int rTemplate = static_cast<int>((flags >> 15) & 1);
    // The word that selects the code tables is present only with Huffman coding, and it comes
    // before the refinement pixels, so these reads cannot be swapped.
    if (ok && huff) {
        ok = readUWord(&huffFlags);
    }
    if (ok && refine && rTemplate == 0) {
        ok = readByte(&rATX[0]) && readByte(&rATY[0]) && readByte(&rATX[1]) && readByte(&rATY[1]);
    }
    if (!ok || !readULong(&numInstances)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }

    unsigned long long numSyms = 0;
    std::vector<const JBIG2SymbolDict *> dicts;
    std::vector<const JBIG2HuffmanLine *> userTables;
    // Symbol IDs run through the referenced dictionaries in order. If the first has 5 symbols, ID
    // 6 is the second symbol of the second dictionary.
    for (unsigned int ref : refSegs) {
        const JBIG2Segment *seg = findSegmentByNumber(ref);
        if (!seg) {
            error(errSyntaxError, currentPos(), "Invalid segment reference in JBIG2 text region");
            return false;
        }
        if (seg->segmentType() == jbig2SegSymbolDict) {
            dicts.push_back(static_cast<const JBIG2SymbolDict *>(seg));
            numSyms += dicts.back()->getSize();
            // Tested after each dictionary; the total can therefore be narrowed to unsigned int
            // when the ID code is built.
            if (numSyms > UINT_MAX) {
                error(errSyntaxError, currentPos(), "Too many symbols in JBIG2 text region");
                return false;
            }
        } else if (seg->segmentType() == jbig2SegCodeTable) {
            userTables.push_back(static_cast<const JBIG2CodeTable *>(seg)->getHuffTable());
        }
    }
    JBIG2MemoryCharge tableCharge(&memoryBudget, numSyms * sizeof(void *));
    if (!tableCharge.isOk()) {
        return false;
    }
    std::vector<const JBIG2Bitmap *> syms;
    syms.reserve(static_cast<size_t>(numSyms));
    for (const JBIG2SymbolDict *dict : dicts) {
        for (size_t i = 0; i < dict->getSize(); ++i) {
            syms.push_back(dict->getBitmap(i));
        }
    }
    // This length is what arithmetic coding reads for an ID. With Huffman coding the IDs get a
    // code table of their own below, and the length is merely checked against its limit.
    const unsigned int symCodeLen = codeLengthFor(numSyms, huff);

    // The Huffman tables are chosen below.
    JBIG2TextRegionParams p{.huff = huff,
                            .refine = refine,
                            .width = static_cast<int>(info.width),
                            .height = static_cast<int>(info.height),
                            .numInstances = numInstances,
                            .logStrips = logStrips,
                            .symCodeTable = nullptr,
                            .symCodeLen = symCodeLen,
                            .defPixel = defPixel,
                            .combOp = combOp,
                            .transposed = transposed,
                            .refCorner = refCorner,
                            .sOffset = sOffset,
                            .fsTable = nullptr,
                            .dsTable = nullptr,
                            .dtTable = nullptr,
                            .rdwTable = nullptr,
                            .rdhTable = nullptr,
                            .rdxTable = nullptr,
                            .rdyTable = nullptr,
                            .rsizeTable = nullptr,
                            .rTemplate = rTemplate,
                            .rATX = rATX,
                            .rATY = rATY};
    // p.symCodeTable will point into this vector, so it must outlive the call to readTextRegion
    // and must not be resized once the pointer is set.
    std::vector<JBIG2HuffmanLine> symCodeLines;
    JBIG2MemoryCharge symCodeCharge(&memoryBudget, huff ? (numSyms + 1) * sizeof(JBIG2HuffmanLine) : 0);
    if (!symCodeCharge.isOk()) {
        return false;
    }
    if (huff) {
        size_t next = 0;
        bool missing = false;
        // Custom tables are handed out in the order of the assignments below, which must therefore
        // not be rearranged. A shortage is remembered in missing and tested once, after all eight
        // selections.
        const auto user = [&]() {
            const JBIG2HuffmanLine *t = next < userTables.size() ? userTables[next++] : nullptr;
            missing = missing || !t;
            return t;
        };
        const unsigned int fs = huffFlags & 3, ds = (huffFlags >> 2) & 3, dt = (huffFlags >> 4) & 3;
        const unsigned int rdw = (huffFlags >> 6) & 3, rdh = (huffFlags >> 8) & 3, rdx = (huffFlags >> 10) & 3,
                           rdy = (huffFlags >> 12) & 3, rsize = (huffFlags >> 14) & 1;
        p.fsTable = fs == 0 ? huffTableF : fs == 1 ? huffTableG : user();
        p.dsTable = ds == 0 ? huffTableH : ds == 1 ? huffTableI : ds == 2 ? huffTableJ : user();
        p.dtTable = dt == 0 ? huffTableK : dt == 1 ? huffTableL : dt == 2 ? huffTableM : user();
        p.rdwTable = rdw == 0 ? huffTableN : rdw == 1 ? huffTableO : user();
        p.rdhTable = rdh == 0 ? huffTableN : rdh == 1 ? huffTableO : user();
        p.rdxTable = rdx == 0 ? huffTableN : rdx == 1 ? huffTableO : user();
        p.rdyTable = rdy == 0 ? huffTableN : rdy == 1 ? huffTableO : user();
        p.rsizeTable = rsize == 0 ? huffTableA : user();
        if (missing) {
            error(errSyntaxError, currentPos(), "Missing code table in JBIG2 text region");
            return false;
        }
        huffDecoder.reset();

        // The symbol IDs' own code: its code lengths run-length coded with a table read first.
        JBIG2HuffmanLine runLengthTab[36];
        // The 35 run codes have 4-bit prefix lengths. Codes 0 to 31 are plain code lengths. The
        // others are given values above 256 so that one number tells kind and count: code 32
        // yields 259 to 262, code 33 yields 515 to 522, and code 34 yields 523 to 650.
        for (int i = 0; i < 35; ++i) {
            const unsigned int prefixLen = huffDecoder.readBits(4);
            runLengthTab[i] = {i < 32    ? i
                               : i == 32 ? 259
                               : i == 33 ? 515
                                         : 523,
                               prefixLen,
                               i < 32    ? 0u
                               : i == 32 ? 2u
                               : i == 33 ? 3u
                                         : 7u,
                               0};
        }
        // The end entry follows the 35 real lines and is not included in the count passed to
        // buildCodeTable.
        runLengthTab[35] = {0, 0, jbig2HuffmanEOT, 0};
        if (!JBIG2HuffmanReader::buildCodeTable(runLengthTab, 35)) {
            return false;
        }
        symCodeLines.resize(static_cast<size_t>(numSyms) + 1);
        for (unsigned long long i = 0; i < numSyms;) {
            if (outOfData() || !chargeWork(1)) {
                return false;
            }
            int j;
            if (!huffDecoder.decodeValue(&j, runLengthTab)) {
                error(errSyntaxError, currentPos(), "Bad symbol ID code lengths in JBIG2 text region");
                return false;
            }
            unsigned int len, repeat;
            // Values below 257 are a length for one symbol. From there to 512 the previous length
            // is repeated, so 259 means 3 times; above that come zero lengths, so 523 means 11 of
            // them. A length of 0 gives the symbol no code.
            if (j < 257) {
                len = static_cast<unsigned int>(j);
                repeat = 1;
            } else if (j < 513) {
                // A repeat at the very start has no previous length, so symbol 0 is given length 0
                // and the repeat goes on from there. Without this the index i - 1 would wrap.
                if (i == 0) {
                    symCodeLines[i++].prefixLen = 0;
                }
                len = symCodeLines[i - 1].prefixLen;
                repeat = static_cast<unsigned int>(j - 256);
            } else {
                len = 0;
                repeat = static_cast<unsigned int>(j - 512);
            }
            // A run that reaches past the last symbol is cut off there, which keeps the end
            // entry's place untouched.
            for (unsigned int k = 0; k < repeat && i < numSyms; ++k, ++i) {
                symCodeLines[i].prefixLen = len;
            }
        }
        // The decoded value is the symbol ID itself. With a rangeLen of 0 no further bits follow
        // the prefix.
        for (unsigned long long i = 0; i < numSyms; ++i) {
            symCodeLines[i].val = static_cast<int>(i);
            symCodeLines[i].rangeLen = 0;
        }
        symCodeLines[numSyms] = {0, 0, jbig2HuffmanEOT, 0};
        if (!JBIG2HuffmanReader::buildCodeTable(symCodeLines.data(), static_cast<unsigned int>(numSyms))) {
            return false;
        }
        // The instances start on a byte boundary after the code lengths, so the rest of the
        // current byte is dropped.
        huffDecoder.reset();
        p.symCodeTable = symCodeLines.data();
    } else {
        // The contexts and the decoder are set up here and not in readTextRegion, because a symbol
        // dictionary calls that method once for each aggregate symbol and needs the contexts to
        // carry over between calls.
        if (!resetIntegerContexts(symCodeLen)) {
            return false;
        }
        arithDecoder.initDecoder();
    }
    if (refine && !resetRefinementContexts(rTemplate, nullptr)) {
        return false;
    }

    auto bitmap = readTextRegion(p, syms);
    if (!bitmap) {
        // Bad data in the instances cost the region, not the segment; running out of data costs both.
        return !segOutOfData && !workReported;
    }
    if (imm) {
        return composeIntoPage(*bitmap, info);
    }
    bitmap->setSegNum(segNum);
    pageSegments.push_back(std::move(bitmap));
    return true;
}

// Decodes the symbol instances and draws them into a new bitmap. They come in strips: T is the
// position across the strips, S the position along one. Normally S is x and T is y; transposed
// swaps them. The caller must have set up the decoders and contexts. Null means that the region
// could not be completed.
std::unique_ptr<JBIG2Bitmap> JBIG2Stream::readTextRegion(const JBIG2TextRegionParams &p,
                                                         const std::vector<const JBIG2Bitmap *> &syms)
{
    // Both values serve as bit counts, and logStrips as a shift, so they are limited before use.
    if (p.symCodeLen > 31 || p.logStrips > 31) {
        return nullptr;
    }
    auto bitmap = newRegionBitmap(p.width, p.height);
    if (!bitmap) {
        return nullptr;
    }
    bitmap->fill(p.defPixel);
    const long long strips = 1LL << p.logStrips;
    const size_t numSyms = syms.size();
    const long long twiceHeight = 2LL * p.height;

    int dt;
    decodeInteger(&dt, p.huff ? p.dtTable : nullptr, iadtStats.get());
    // The first value is stored with its sign reversed, and all strip positions are multiples of
    // strips. With logStrips 2, a first value of 1 gives -4; a following delta of 3 moves the
    // strip to -4 + 12 = 8.
    long long stripT = -static_cast<long long>(dt) * strips;
    if (!fitsInt(stripT)) {
        return nullptr;
    }
    long long firstS = 0;
    unsigned int inst = 0;
    while (inst < p.numInstances) {
        if (outOfData() || !chargeWork(1)) {
            return nullptr;
        }
        decodeInteger(&dt, p.huff ? p.dtTable : nullptr, iadtStats.get());
        stripT += static_cast<long long>(dt) * strips;
        int fs;
        decodeInteger(&fs, p.huff ? p.fsTable : nullptr, iafsStats.get());
        // The start of a strip is relative to the start of the strip before it, not to where that
        // one ended. That is why firstS is kept apart from curS.
        firstS += fs;
        if (!fitsInt(stripT) || !fitsInt(firstS)) {
            return nullptr;
        }
        long long curS = firstS;
        for (;;) {
            if (outOfData() || !chargeWork(1)) {
                return nullptr;
            }
            long long curT = 0;
            // With strips of height 1 no offset is stored and curT stays 0. Otherwise it places
            // the symbol inside the strip: a strip at 8 and an offset of 2 give t = 10.
            if (p.logStrips > 0) {
                if (p.huff) {
                    curT = huffDecoder.readBits(p.logStrips);
                } else {
                    int t;
                    arithDecoder.decodeInt(&t, iaitStats.get());
                    curT = t;
                }
            }
            const long long t = stripT + curT;
            if (!fitsInt(t)) {
                return nullptr;
            }
            unsigned int symID;
            if (!p.huff) {
                symID = arithDecoder.decodeIAID(p.symCodeLen, iaidStats.get());
            } else if (p.symCodeTable) {
                // If v is left at -1, the cast turns it into the largest unsigned value, which the
                // range test below rejects.
                int v = -1;
                huffDecoder.decodeValue(&v, p.symCodeTable);
                symID = static_cast<unsigned int>(v);
            } else {
                // Without an ID code table, as for aggregate symbols in a dictionary, the ID is
                // stored in a fixed number of bits.
                symID = huffDecoder.readBits(p.symCodeLen);
            }
            if (symID >= numSyms) {
                error(errSyntaxError, currentPos(), "Invalid symbol number in JBIG2 text region");
                // A bad ID costs only its own instance: nothing is drawn, and decoding goes on
                // with the next distance. If more than 2048 instances are still to come, counting
                // this one, the region is given up.
                if (p.numInstances - inst > 2048) {
                    return nullptr;
                }
            } else {
                const JBIG2Bitmap *symbol = syms[symID];
                std::unique_ptr<JBIG2Bitmap> refined;
                int ri = 0;
                if (p.refine) {
                    if (p.huff) {
                        ri = static_cast<int>(huffDecoder.readBit());
                    } else if (!arithDecoder.decodeInt(&ri, iariStats.get())) {
                        return nullptr;
                    }
                }
                // ri says for each instance whether the symbol is used as it is or refined first.
                // It stays 0 when the region has no refinement.
                if (ri) {
                    int rdw, rdh, rdx, rdy;
                    if (!decodeInteger(&rdw, p.huff ? p.rdwTable : nullptr, iardwStats.get()) ||
                        !decodeInteger(&rdh, p.huff ? p.rdhTable : nullptr, iardhStats.get()) ||
                        !decodeInteger(&rdx, p.huff ? p.rdxTable : nullptr, iardxStats.get()) ||
                        !decodeInteger(&rdy, p.huff ? p.rdyTable : nullptr, iardyStats.get())) {
                        return nullptr;
                    }
                    // As in the symbol dictionary, the size is read only to get past it, and the
                    // arithmetic decoder is started on the bytes that follow.
                    if (p.huff) {
                        int bmSize;
                        if (!huffDecoder.decodeValue(&bmSize, p.rsizeTable)) {
                            return nullptr;
                        }
                        huffDecoder.reset();
                        arithDecoder.initDecoder();
                    }
                    if (!symbol || !symbol->isOk()) {
                        return nullptr;
                    }
                    const long long w = static_cast<long long>(symbol->getWidth()) + rdw;
                    const long long h = static_cast<long long>(symbol->getHeight()) + rdh;
                    // Half of the size change is added to the offset, rounded down, so the change
                    // is spread over both sides. With rdw -3 and rdx 1, dx is -2 + 1 = -1.
                    const long long dx = halfDown(rdw) + rdx, dy = halfDown(rdh) + rdy;
                    if (!fitsInt(w) || !fitsInt(h) || !fitsInt(dx) || !fitsInt(dy)) {
                        return nullptr;
                    }
                    refined = readRefinementBitmap(static_cast<int>(w), static_cast<int>(h), p.rTemplate, false, symbol,
                                                   static_cast<int>(dx), static_cast<int>(dy), p.rATX, p.rATY);
                    if (!refined) {
                        return nullptr;
                    }
                    // symbol now points to the bitmap held by refined, which lives until the
                    // instance has been drawn. The entry in syms is left unchanged.
                    symbol = refined.get();
                }
                if (!symbol) {
                    return nullptr;
                }
                // An exported entry copied from no symbol has no size and no pixels.
                if (symbol->getHeight() <= 0 || !symbol->isOk()) {
                    error(errSyntaxError, currentPos(), "Invalid symbol bitmap height");
                    return nullptr;
                }
                const long long wi = symbol->getWidth(), hi = symbol->getHeight();
                // The reference corner is 0 for bottom left, 1 for top left, 2 for bottom right
                // and 3 for top right.
                const bool bottom = p.refCorner == 0 || p.refCorner == 2, right = p.refCorner >= 2;
                long long x, y;
                if (!p.transposed) {
                    x = curS;
                    // t names the row of the reference corner. For a bottom corner the top row
                    // lies above it: t = 10 and a height of 12 put the symbol on rows -1 to 10.
                    // Left and right make no difference here, since the symbol begins at curS
                    // either way.
                    y = bottom ? t - (hi - 1) : t;
                    // Rows more than twice the region's height down are taken as a sign of bad
                    // data and end the region. The transposed branch makes the same test on curS,
                    // which is its row.
                    if (y > twiceHeight) {
                        error(errSyntaxError, currentPos(), "Invalid JBIG2 combine");
                        return nullptr;
                    }
                    // curS moves to the symbol's last column, and the next distance counts from
                    // there: a symbol 8 wide at 20 leaves 27, and a distance of 3 with no offset
                    // puts the next one at 30. This happens even if the symbol is not drawn.
                    curS += wi - 1;
                } else {
                    if (curS > twiceHeight) {
                        error(errSyntaxError, currentPos(), "Invalid JBIG2 combine");
                        return nullptr;
                    }
                    x = right ? t - (wi - 1) : t;
                    y = curS;
                    curS += hi - 1;
                }
                // A place beyond the range of int lies wholly outside the region.
                if (fitsInt(x) && fitsInt(y)) {
                    const int px = static_cast<int>(x), py = static_cast<int>(y);
                    // The work is charged by the area that will be drawn, and before drawing, so
                    // many instances of a large symbol use up the allowance even though they take
                    // little data.
                    if (!chargeWork(static_cast<unsigned long long>(bitmap->drawnArea(*symbol, px, py)))) {
                        return nullptr;
                    }
                    bitmap->drawBitmap(*symbol, px, py, p.combOp);
                }
            }
            ++inst;
            int ds;
            // A decode that yields no value ends the strip, and the outer loop goes on with the
            // next one if instances remain.
            if (!decodeInteger(&ds, p.huff ? p.dsTable : nullptr, iadsStats.get())) {
                break;
            }
            // When all instances have been read, a further distance in place of the end of the
            // strip is ignored and the region counts as complete.
            if (inst >= p.numInstances) {
                return bitmap;
            }
            curS += static_cast<long long>(ds) + p.sOffset;
            if (!fitsInt(curS)) {
                return nullptr;
            }
        }
    }
    return bitmap;
}
