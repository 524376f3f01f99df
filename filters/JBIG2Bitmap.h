#ifndef CORVANE_FILTERS_JBIG2BITMAP_H
#define CORVANE_FILTERS_JBIG2BITMAP_H

#include <cstdlib>
#include <memory>

// What a decoded JBIG2 segment that later segments refer to holds.
enum JBIG2SegmentType
{
    jbig2SegBitmap,
    jbig2SegSymbolDict,
    jbig2SegPatternDict,
    jbig2SegCodeTable
};

// A decoded segment kept for later segments, found by its number.
class JBIG2Segment
{
public:
    explicit JBIG2Segment(unsigned int segNumA) : segNum(segNumA) {}
    virtual ~JBIG2Segment();
    JBIG2Segment(const JBIG2Segment &) = delete;
    JBIG2Segment &operator=(const JBIG2Segment &) = delete;

    virtual JBIG2SegmentType segmentType() const = 0;
    unsigned int getSegNum() const { return segNum; }
    void setSegNum(unsigned int segNumA) { segNum = segNumA; }

private:
    unsigned int segNum;
};

// The memory one JBIG2 stream may hold in bitmaps and buffers whose sizes its data declare. Stream data are
// small beside what they can ask for: a few bytes describe a region of gigabytes, so every such allocation is
// checked here before it is made, and a request beyond the limit fails (reported once per stream pass).
class JBIG2MemoryBudget
{
public:
    void setLimit(unsigned long long limitA) { limit = limitA; }
    unsigned long long getLimit() const { return limit; }
    unsigned long long getUsed() const { return used; }
    // Takes `bytes` from the budget; false, reported, when they are not left.
    bool reserve(unsigned long long bytes);
    void release(unsigned long long bytes) { used -= bytes < used ? bytes : used; }
    // Reports the next failure again.
    void rearm() { reported = false; }

private:
    unsigned long long limit = 0;
    unsigned long long used = 0;
    bool reported = false;
};

// Holds `bytes` of a budget for its lifetime (temporary buffers of a decoding).
class JBIG2MemoryCharge
{
public:
    JBIG2MemoryCharge(JBIG2MemoryBudget *budgetA, unsigned long long bytesA)
        : budget(budgetA), bytes(bytesA), ok(!budgetA || budgetA->reserve(bytesA))
    {
    }
    ~JBIG2MemoryCharge()
    {
        if (budget && ok) {
            budget->release(bytes);
        }
    }
    JBIG2MemoryCharge(const JBIG2MemoryCharge &) = delete;
    JBIG2MemoryCharge &operator=(const JBIG2MemoryCharge &) = delete;
    bool isOk() const { return ok; }
    // Takes `more` bytes as well; false (reported) when they are not left, the charge then unchanged.
    bool add(unsigned long long more)
    {
        if (!ok || (budget && !budget->reserve(more))) {
            return false;
        }
        bytes += more;
        return true;
    }

private:
    JBIG2MemoryBudget *budget;
    unsigned long long bytes;
    bool ok;
};

// The combination operators of regions and symbols.
enum JBIG2CombinationOperator
{
    jbig2CombOr,
    jbig2CombAnd,
    jbig2CombXor,
    jbig2CombXnor,
    jbig2CombReplace
};

// A 1-bit raster: rows from the top, 8 pixels a byte with the leftmost in the most significant bit, 1 black.
// Bits after a row's last pixel are padding. The data end with one more byte, always 0.
class JBIG2Bitmap : public JBIG2Segment
{
public:
    // Without data (reported) when the size breaks the limits, the budget (when given) has no room or memory
    // runs out. The pixels start undefined: every creator fills them.
    JBIG2Bitmap(unsigned int segNumA, int widthA, int heightA, JBIG2MemoryBudget *budgetA = nullptr);
    // A copy of the pixels under segment number 0, charged to the same budget; without data when the source is
    // null or has none, or the copy cannot be had.
    explicit JBIG2Bitmap(const JBIG2Bitmap *other);
    ~JBIG2Bitmap() override;

    JBIG2SegmentType segmentType() const override { return jbig2SegBitmap; }

    bool isOk() const { return data != nullptr; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getLineSize() const { return line; }
    unsigned char *getDataPtr() { return data.get(); }
    const unsigned char *getDataPtr() const { return data.get(); }
    // The bytes of the rows (the closing byte not counted).
    long long getDataSize() const { return static_cast<long long>(line) * height; }
    // The mask of the pixels in the last byte of a row.
    unsigned int getLastByteMask() const { return 0xffu << ((8 - width % 8) % 8) & 0xff; }

    // 0 or 1; 0 for any position outside the bitmap.
    int pixelAt(int x, int y) const
    {
        if (!data || x < 0 || x >= width || y < 0 || y >= height) {
            return 0;
        }
        return (data.get()[static_cast<long long>(y) * line + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void setPixel(int x, int y)
    {
        data.get()[static_cast<long long>(y) * line + (x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    void clearToZero();
    void clearToOne();
    void fill(int pixel)
    {
        if (pixel) {
            clearToOne();
        } else {
            clearToZero();
        }
    }

    // A new bitmap (segment number 0, charged to areaBudget, by default this one's) whose pixel (i, j) is
    // pixelAt(x + i, y + j); null when this bitmap has no data or the new one cannot be created.
    std::unique_ptr<JBIG2Bitmap> copyArea(int x, int y, int w, int h) const { return copyArea(x, y, w, h, budget); }
    std::unique_ptr<JBIG2Bitmap> copyArea(int x, int y, int w, int h, JBIG2MemoryBudget *areaBudget) const;
    // Grows to newHeight rows, the new ones filled with fillBit. False (reported) when the size breaks the limits
    // or memory or the budget runs out; the bitmap is then unchanged.
    bool growRows(int newHeight, int fillBit);
    // Combines src into this bitmap with its top left corner at (x, y). Pixels of this bitmap outside src's
    // rectangle, and padding bits, are never changed; an unknown operator changes nothing.
    void drawBitmap(const JBIG2Bitmap &src, int x, int y, unsigned int combOp);
    // The number of pixels of src that drawBitmap at (x, y) touches.
    long long drawnArea(const JBIG2Bitmap &src, int x, int y) const;

private:
    struct FreeDeleter
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    // Allocates height * line + 1 bytes for the current size; false (reported) when they cannot be had.
    bool allocate();

    int width;
    int height;
    int line;
    std::unique_ptr<unsigned char, FreeDeleter> data;
    JBIG2MemoryBudget *budget;
    unsigned long long charged = 0;
};

#endif
