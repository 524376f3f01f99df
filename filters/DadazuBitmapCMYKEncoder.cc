#include "filters/DadazuBitmapCMYKEncoder.h"

#include <algorithm>

CMYKRasterSource::~CMYKRasterSource() = default;

DadazuBitmapCMYKEncoder::DadazuBitmapCMYKEncoder(const CMYKRasterSource *bitmapA)
    : bitmap(bitmapA), rowBytes(static_cast<size_t>(std::max(bitmapA->getCMYKRasterWidth(), 0)) * 4),
      height(std::max(bitmapA->getCMYKRasterHeight(), 0)), buf(rowBytes, 0), bufIndex(rowBytes), nextRow(height - 1)
{
}

DadazuBitmapCMYKEncoder::~DadazuBitmapCMYKEncoder() = default;

bool DadazuBitmapCMYKEncoder::rewind()
{
    bufIndex = rowBytes;
    nextRow = height - 1;
    return true;
}

bool DadazuBitmapCMYKEncoder::fillBuf()
{
    if (bufIndex < rowBytes) {
        return true;
    }
    // An empty row would never fill the buffer: a bitmap without width has no data.
    if (nextRow < 0 || rowBytes == 0) {
        return false;
    }
    bitmap->readCMYKRow(nextRow, buf.data());
    --nextRow;
    bufIndex = 0;
    return true;
}

int DadazuBitmapCMYKEncoder::getChar()
{
    return fillBuf() ? buf[bufIndex++] : EOF;
}

int DadazuBitmapCMYKEncoder::lookChar()
{
    return fillBuf() ? buf[bufIndex] : EOF;
}

// The bytes delivered so far. The row in the buffer is the one after nextRow, so the rows before it number
// height - 2 - nextRow; at the start the used-up buffer counts as that row's end, which gives 0.
Goffset DadazuBitmapCMYKEncoder::getPos()
{
    return static_cast<Goffset>(height - 2 - nextRow) * static_cast<Goffset>(rowBytes) +
           static_cast<Goffset>(bufIndex);
}

void DadazuBitmapCMYKEncoder::setPos(Goffset pos, int dir)
{
    if (rowBytes == 0) {
        return;
    }
    const Goffset rb = static_cast<Goffset>(rowBytes);
    // Positions come from the caller: one outside the data ends it rather than reading a row the bitmap lacks.
    if (pos < 0 || pos / rb >= height) {
        nextRow = -1;
        bufIndex = rowBytes;
        return;
    }
    const int row = dir < 0 ? static_cast<int>(pos / rb) : height - 1 - static_cast<int>(pos / rb);
    bitmap->readCMYKRow(row, buf.data());
    nextRow = row - 1;
    bufIndex = static_cast<size_t>(dir < 0 ? rb - 1 - pos % rb : pos % rb);
}
