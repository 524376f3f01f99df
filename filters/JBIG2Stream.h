#ifndef CORVANE_FILTERS_JBIG2STREAM_H
#define CORVANE_FILTERS_JBIG2STREAM_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filters/ArithmeticDecoder.h"
#include "filters/JBIG2Bitmap.h"
#include "filters/JBIG2ByteReader.h"
#include "filters/JBIG2HuffmanReader.h"
#include "filters/JBIG2MMRReader.h"
#include "objects/Object.h"
#include "objects/Stream.h"

// What one JBIG2 stream may cost. Its data are small beside the sizes they declare (a segment of 30 bytes asks
// for a region of gigabytes and has it decoded on fill bytes), so the page bitmap has a ceiling, and the memory
// held beside the page and the pixels decoded and drawn in one pass are held to budgets that grow with the
// declared page, each with a fixed allowance for what comes before any page (the globals).
struct JBIG2Limits
{
    // 2^31 pixels: about four A0 pages scanned at 600 dpi.
    unsigned long long maxPageBytes = 1ULL << 28;
    unsigned long long memoryPerPageByte = 4;
    unsigned long long memoryAllowance = 64ULL << 20;
    unsigned long long workPerPagePixel = 16;
    unsigned long long workAllowance = 1ULL << 26;
};

// The region segment information field that starts every region segment.
struct JBIG2RegionInfo
{
    unsigned int width;
    unsigned int height;
    int x;
    int y;
    unsigned int combOp;
};

// What a text region decoding is given beside the symbols: the fields of a text region segment, or those a
// symbol dictionary's aggregate symbols imply.
struct JBIG2TextRegionParams
{
    bool huff;
    bool refine;
    int width;
    int height;
    unsigned int numInstances;
    unsigned int logStrips;
    const JBIG2HuffmanLine *symCodeTable; // null: symbol IDs are plain symCodeLen-bit numbers (Huffman)
    unsigned int symCodeLen;
    int defPixel;
    unsigned int combOp;
    bool transposed;
    unsigned int refCorner; // 0 bottom left, 1 top left, 2 bottom right, 3 top right
    int sOffset;
    const JBIG2HuffmanLine *fsTable, *dsTable, *dtTable, *rdwTable, *rdhTable, *rdxTable, *rdyTable, *rsizeTable;
    int rTemplate;
    const int *rATX;
    const int *rATY;
};

// Decodes JBIG2 data in the embedded form of PDF (segments without a file header), optionally preceded by the
// segments of the JBIG2Globals stream, into one page, delivered as rows of (width + 7) / 8 bytes, leftmost pixel
// in the most significant bit, inverted (a black pixel reads as a 0 bit).
class JBIG2Stream : public OwnedFilterStream
{
public:
    // globalsStreamA is kept when it is a stream, globalsStreamRefA when it is a reference.
    JBIG2Stream(std::unique_ptr<Stream> strA, Object &&globalsStreamA, const Object &globalsStreamRefA,
                const JBIG2Limits &limitsA = JBIG2Limits());
    ~JBIG2Stream() override;

    StreamKind getKind() const override { return strJBIG2; }
    // Decodes the page; false when a segment failed (what was composed before it is still delivered).
    [[nodiscard]] bool rewind() override;
    void close() override;
    Goffset getPos() override;
    int getChar() override { return (dataPtr && dataPtr < dataEnd) ? (*dataPtr++ ^ 0xff) : EOF; }
    int lookChar() override { return (dataPtr && dataPtr < dataEnd) ? (*dataPtr ^ 0xff) : EOF; }
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;

    virtual const Object &globalsObject() const { return globalsStream; }
    virtual Ref globalsRef() const { return globalsStreamRef; }

private:
    // Segments
    bool decodeSegments();
    bool readSegmentHeader(unsigned int segNum, unsigned int *segType, std::vector<unsigned int> *refSegs,
                           unsigned int *segLength);
    bool skipUnknownSegment(unsigned int segLength);
    bool checkSegmentLength(unsigned int segLength);
    bool readPageInformationSeg();
    bool readRegionInfo(JBIG2RegionInfo *info);
    bool readGenericRegionSeg(unsigned int segNum, bool imm, unsigned int length);
    bool readGenericRefinementRegionSeg(unsigned int segNum, bool imm, const std::vector<unsigned int> &refSegs);
    JBIG2Segment *findSegmentByNumber(unsigned int segNum);
    void removeSegmentByNumber(unsigned int segNum);

    // Composition into the page
    bool growPageFor(const JBIG2RegionInfo &info);
    bool composeIntoPage(const JBIG2Bitmap &bitmap, const JBIG2RegionInfo &info);
    void setPageBudgets();
    // Counts decoded or drawn pixels against the work budget (or the given limit); false, reported once a pass,
    // when they exceed it.
    bool chargeWork(unsigned long long pixels);
    bool chargeWork(unsigned long long pixels, unsigned long long limit);

    // Generic and refinement regions
    bool resetGenericContexts(int templ, const ArithmeticDecoderStats *prevStats);
    bool resetRefinementContexts(int templ, const ArithmeticDecoderStats *prevStats);
    std::unique_ptr<JBIG2Bitmap> readGenericBitmap(bool mmr, int w, int h, int templ, bool tpgdOn, bool useSkip,
                                                   const JBIG2Bitmap *skip, const int *atx, const int *aty,
                                                   unsigned int mmrDataLength);
    std::unique_ptr<JBIG2Bitmap> readGenericMMRBitmap(int w, int h, unsigned int mmrDataLength);
    std::unique_ptr<JBIG2Bitmap> readRefinementBitmap(int w, int h, int templ, bool tpgrOn,
                                                      const JBIG2Bitmap *refBitmap, int refDX, int refDY,
                                                      const int *atx, const int *aty);
    // Symbol dictionaries and text regions
    bool readSymbolDictionarySeg(unsigned int segNum, const std::vector<unsigned int> &refSegs);
    bool readTextRegionSeg(unsigned int segNum, bool imm, const std::vector<unsigned int> &refSegs);
    std::unique_ptr<JBIG2Bitmap> readTextRegion(const JBIG2TextRegionParams &p,
                                                const std::vector<const JBIG2Bitmap *> &syms);
    bool resetIntegerContexts(unsigned int symCodeLen);
    // An integer from the Huffman table, or (table null) from the arithmetic contexts; false for out-of-band.
    bool decodeInteger(int *x, const JBIG2HuffmanLine *table, ArithmeticDecoderStats *stats);
    // Whether the decoders have read beyond the current segment's data (reported once a segment): the loops of
    // symbol and text coding that the data need not advance stop there.
    bool outOfData();

    // Patterns, halftone regions and code tables
    bool readPatternDictionarySeg(unsigned int segNum, unsigned int length);
    bool readHalftoneRegionSeg(unsigned int segNum, bool imm, const std::vector<unsigned int> &refSegs);
    bool readCodeTableSeg(unsigned int segNum);

    // A bitmap sized by the data: checked against the budgets, then created and cleared; null when that fails.
    std::unique_ptr<JBIG2Bitmap> newRegionBitmap(int w, int h);

    // Field reads from the current segment, each byte counted; false at the end of the data.
    bool readByte(int *x);
    bool readUByte(unsigned int *x);
    bool readUWord(unsigned int *x);
    bool readULong(unsigned int *x);
    bool readLong(int *x);
    Goffset currentPos() const { return input.getPos(); }

    Object globalsStream;
    Ref globalsStreamRef;
    JBIG2Limits limits;

    unsigned int pageW = 0;
    unsigned int pageH = 0;
    unsigned int curPageH = 0;
    unsigned int pageDefPixel = 0;

    // The budget is declared before everything it charges, so that it outlives them.
    JBIG2MemoryBudget memoryBudget;
    unsigned long long workLimit = 0;
    unsigned long long workUsed = 0;
    bool workReported = false;

    std::unique_ptr<JBIG2Bitmap> pageBitmap;
    std::vector<std::unique_ptr<JBIG2Segment>> pageSegments;
    std::vector<std::unique_ptr<JBIG2Segment>> globalSegments;
    unsigned char *dataPtr = nullptr;
    unsigned char *dataEnd = nullptr;

    JBIG2ByteReader input;
    unsigned int byteCounter = 0;
    unsigned int segDataLength = 0;
    bool segOutOfData = false;
    ArithmeticDecoder arithDecoder;
    std::unique_ptr<ArithmeticDecoderStats> genericRegionStats;
    std::unique_ptr<ArithmeticDecoderStats> refinementRegionStats;
    // The integer and symbol-ID contexts of symbol dictionaries and text regions.
    std::unique_ptr<ArithmeticDecoderStats> iadhStats, iadwStats, iaexStats, iaaiStats, iadtStats, iaitStats, iafsStats,
        iadsStats, iardxStats, iardyStats, iardwStats, iardhStats, iariStats, iaidStats;
    // The symbol-ID contexts are sized by the data.
    std::unique_ptr<JBIG2MemoryCharge> iaidCharge;
    JBIG2HuffmanReader huffDecoder;
    JBIG2MMRReader mmrDecoder;
};

#endif
