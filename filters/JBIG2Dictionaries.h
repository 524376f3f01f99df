#ifndef CORVANE_FILTERS_JBIG2DICTIONARIES_H
#define CORVANE_FILTERS_JBIG2DICTIONARIES_H

#include <memory>
#include <vector>

#include "filters/ArithmeticDecoder.h"
#include "filters/JBIG2Bitmap.h"
#include "filters/JBIG2HuffmanReader.h"

// The symbols a symbol dictionary segment exports, in order, with the contexts it retains for the
// dictionaries that refer to it. The list stays charged (`listCharge`) while the dictionary lives.
class JBIG2SymbolDict : public JBIG2Segment
{
public:
    JBIG2SymbolDict(unsigned int segNumA, std::vector<std::unique_ptr<JBIG2Bitmap>> &&symbolsA,
                    std::unique_ptr<JBIG2MemoryCharge> &&listChargeA)
        : JBIG2Segment(segNumA), symbols(std::move(symbolsA)), listCharge(std::move(listChargeA))
    {
    }
    ~JBIG2SymbolDict() override;

    JBIG2SegmentType segmentType() const override { return jbig2SegSymbolDict; }
    size_t getSize() const { return symbols.size(); }
    const JBIG2Bitmap *getBitmap(size_t i) const { return i < symbols.size() ? symbols[i].get() : nullptr; }

    void setGenericRegionStats(std::unique_ptr<ArithmeticDecoderStats> stats) { genericRegionStats = std::move(stats); }
    void setRefinementRegionStats(std::unique_ptr<ArithmeticDecoderStats> stats)
    {
        refinementRegionStats = std::move(stats);
    }
    const ArithmeticDecoderStats *getGenericRegionStats() const { return genericRegionStats.get(); }
    const ArithmeticDecoderStats *getRefinementRegionStats() const { return refinementRegionStats.get(); }

private:
    std::vector<std::unique_ptr<JBIG2Bitmap>> symbols;
    std::unique_ptr<JBIG2MemoryCharge> listCharge;
    std::unique_ptr<ArithmeticDecoderStats> genericRegionStats;
    std::unique_ptr<ArithmeticDecoderStats> refinementRegionStats;
};

// The patterns of a pattern dictionary segment, all of one size, in pattern order. The list itself stays
// charged (`listCharge`) while the dictionary lives: its length comes from the data.
class JBIG2PatternDict : public JBIG2Segment
{
public:
    JBIG2PatternDict(unsigned int segNumA, std::vector<std::unique_ptr<JBIG2Bitmap>> &&patternsA,
                     std::unique_ptr<JBIG2MemoryCharge> &&listChargeA)
        : JBIG2Segment(segNumA), patterns(std::move(patternsA)), listCharge(std::move(listChargeA))
    {
    }
    ~JBIG2PatternDict() override;

    JBIG2SegmentType segmentType() const override { return jbig2SegPatternDict; }
    size_t getSize() const { return patterns.size(); }
    const JBIG2Bitmap *getBitmap(size_t i) const { return i < patterns.size() ? patterns[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<JBIG2Bitmap>> patterns;
    std::unique_ptr<JBIG2MemoryCharge> listCharge;
};

// A user Huffman table of a tables segment: its lines with codes assigned, closed by the end line. The lines
// stay charged to the stream's budget while the table lives.
class JBIG2CodeTable : public JBIG2Segment
{
public:
    JBIG2CodeTable(unsigned int segNumA, std::vector<JBIG2HuffmanLine> &&linesA,
                   std::unique_ptr<JBIG2MemoryCharge> &&chargeA)
        : JBIG2Segment(segNumA), lines(std::move(linesA)), charge(std::move(chargeA))
    {
    }
    ~JBIG2CodeTable() override;

    JBIG2SegmentType segmentType() const override { return jbig2SegCodeTable; }
    const JBIG2HuffmanLine *getHuffTable() const { return lines.data(); }

private:
    std::vector<JBIG2HuffmanLine> lines;
    std::unique_ptr<JBIG2MemoryCharge> charge;
};

#endif
