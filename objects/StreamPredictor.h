#ifndef CORVANE_OBJECTS_STREAMPREDICTOR_H
#define CORVANE_OBJECTS_STREAMPREDICTOR_H

#include <cstdio>
#include <cstdlib>
#include <memory>

class Stream;

// Undoes the PNG (10 to 15) and TIFF (2) row predictors of the LZW and Flate decoders. The decoder owns it and
// hands it raw output through getRawChar and getRawChars; the decoder then delivers the predictor's rows.
// Rows are decoded in place in one buffer whose first pixel-bytes bytes stay zero as the left neighbour of the
// first pixel.
class RowPredictor
{
public:
    RowPredictor(Stream *strA, int predictorA, int widthA, int nCompsA, int nBitsA);
    ~RowPredictor();
    RowPredictor(const RowPredictor &) = delete;
    RowPredictor &operator=(const RowPredictor &) = delete;

    // False when the parameters are rejected; the decoder then runs without a predictor.
    bool isOk() const { return ok; }
    // Back to the state after construction, for the decoder's rewind.
    void reset();

    int getChar()
    {
        if (rowIndex >= rowBytes && !decodeNextRow()) {
            return EOF;
        }
        return predLine[rowIndex++];
    }
    int lookChar()
    {
        if (rowIndex >= rowBytes && !decodeNextRow()) {
            return EOF;
        }
        return predLine[rowIndex];
    }
    int getChars(int nChars, unsigned char *buffer);

    // Decodes the next row; false at the end of the data.
    bool decodeNextRow();

private:
    void decodeRowBytes(int method, int from, int to, const int *raw);
    void undoTiff();

    Stream *str;
    int predictor;
    int width;
    int nComps;
    int nBits;
    int nVals;
    int pixBytes;
    int rowBytes;
    std::unique_ptr<unsigned char[], decltype(&free)> predLine;
    std::unique_ptr<int[]> rawChunk;
    int rawChunkSize = 0;
    // Upper-left neighbours of the PNG Paeth method: the previous row's bytes one pixel back.
    unsigned char upperLeft[64];
    int rowIndex;
    bool ok;
    // The row could not be allocated: the stream ends.
    bool broken = false;
};

#endif
