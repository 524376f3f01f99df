#ifndef CORVANE_FILTERS_DADAZUBITMAPCMYKENCODER_H
#define CORVANE_FILTERS_DADAZUBITMAPCMYKENCODER_H

#include <vector>

#include "objects/Stream.h"

// A raster whose rows can be read as 8-bit CMYK pixels. The rasteriser's bitmap, a later layer, implements it,
// so that the encoder below reads bitmaps without knowing them.
class CMYKRasterSource
{
public:
    virtual ~CMYKRasterSource();
    virtual int getCMYKRasterWidth() const = 0;
    virtual int getCMYKRasterHeight() const = 0;
    // Row y as width * 4 bytes of cyan, magenta, yellow and black.
    virtual void readCMYKRow(int y, unsigned char *line) const = 0;
};

// The rows of a bitmap as CMYK bytes, from the last row up to the first: the order in which the PostScript
// writer's image operators take them. The bitmap is not owned.
class DadazuBitmapCMYKEncoder : public Stream
{
public:
    explicit DadazuBitmapCMYKEncoder(const CMYKRasterSource *bitmapA);
    ~DadazuBitmapCMYKEncoder() override;

    StreamKind getKind() const override { return strWeird; }
    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    int getUnfilteredChar() override { return getChar(); }
    [[nodiscard]] bool unfilteredRewind() override { return rewind(); }
    Goffset getPos() override;
    void setPos(Goffset pos, int dir = 0) override;
    bool isBinary(bool /*last*/ = true) const override { return true; }
    BaseStream *getBaseStream() override { return nullptr; }
    Stream *getUndecodedStream() override { return this; }
    Dict *getDict() override { return nullptr; }
    Object *getDictObject() override { return nullptr; }

private:
    bool fillBuf();

    const CMYKRasterSource *bitmap;
    size_t rowBytes;
    int height;
    std::vector<unsigned char> buf;
    size_t bufIndex;
    int nextRow;
};

#endif
