#ifndef CORVANE_RASTER_DADAZUBITMAP_H
#define CORVANE_RASTER_DADAZUBITMAP_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "filters/DadazuBitmapCMYKEncoder.h"
#include "graphics/GfxColorSpace.h"
#include "raster/DadazuTypes.h"

class ImgWriter;
class JpegWriter;

// The separation spaces that give the spot channels of a DeviceN8 pixel their meaning: entry i describes spot
// channel i. The raster device maps colour spaces onto a bitmap's list, which then gains the new spots.
using DadazuSeparationList = GfxSpotSeparationList;

enum DadazuImageFileFormat : int
{
    dadazuImageFileFormatJpeg = 0, // JPEG in RGB
    dadazuImageFileFormatPng = 1,
    dadazuImageFileFormatTiff = 2,
    dadazuImageFileFormatJpegCMYK = 3,
};

// The raster the rasteriser draws into: rows of pixels in one DadazuColorMode layout, each row padded to a
// multiple of `rowPad` bytes, stored top-down or bottom-up, with an optional 8-bit alpha plane (always top-down,
// rows of exactly `width` bytes, 255 = opaque).
//
// Pixel (x, y) starts at getDataPtr() + y * getRowSize() + x * bytes a pixel (Mono1: byte x / 8, bit 7 - x % 8);
// the row size is negative for a bottom-up bitmap. Allocation failures never abort: they leave the data (or the
// alpha plane) null, and every operation then does nothing or fails.
//
// It is the CMYK raster source of the PostScript writer's bitmap encoder (filters/), through getCMYKLine.
class DadazuBitmap : public CMYKRasterSource
{
public:
    // Alpha handling of the XBGR conversions. Without an alpha plane the alpha modes act as opaque.
    enum ConversionMode : int
    {
        conversionOpaque = 0,             // X = 255
        conversionAlpha = 1,              // X = the alpha byte
        conversionAlphaPremultiplied = 2, // colour multiplied by alpha, X = the alpha byte
    };

    // Optional settings of writeImgFile.
    struct WriteImgParams
    {
        int jpegQuality = -1; // applied only when not negative
        bool jpegProgressive = false;
        std::string tiffCompression; // a TIFF compression name, empty for none
        bool jpegOptimize = false;
        int pngCompressionLevel = -1; // 0 to 9; other values keep the writer's default
    };

    // The block is not cleared. The bitmap keeps copies of the separation spaces.
    DadazuBitmap(int width, int height, int rowPad, DadazuColorMode mode, bool withAlpha, bool topDown = true,
                 const DadazuSeparationList *separationList = nullptr);
    ~DadazuBitmap() override;
    DadazuBitmap(const DadazuBitmap &) = delete;
    DadazuBitmap &operator=(const DadazuBitmap &) = delete;

    // Same size, padding, mode, row direction and alpha presence, with the pixels, alpha and separations
    // copied.
    static std::unique_ptr<DadazuBitmap> copy(const DadazuBitmap &source);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getRowSize() const { return rowSize; }
    int getRowPad() const { return rowPad; }
    DadazuColorMode getMode() const { return mode; }
    // The pixels and alpha, every row cleared that was left to be cleared when touched (clearRowsWhenTouched)
    // and the alpha plane filled that was left to be filled when read (fillAlphaWhenRead).
    unsigned char *getDataPtr()
    {
        settleColorRows();
        return data;
    }
    const unsigned char *getDataPtr() const
    {
        settleColorRows();
        return data;
    }
    unsigned char *getAlphaPtr()
    {
        settleRows();
        return alpha;
    }
    const unsigned char *getAlphaPtr() const
    {
        settleRows();
        return alpha;
    }
    bool hasData() const { return data != nullptr; }
    bool hasAlpha() const { return alpha != nullptr; }

    // Clearing left to the rows' first use: row y becomes `rowBytes` (abs(getRowSize()) bytes of colour, padding
    // included) and alpha bytes `alphaValue` only when touchRow reaches it or anything reads the bitmap whole, so
    // that a page is not written once to clear it and again to draw or flatten it. Needs pixel data.
    void clearRowsWhenTouched(std::vector<unsigned char> rowBytes, unsigned char alphaValue);
    // Row y as cleared, without settling the other rows (a row outside the bitmap is only pointed at).
    unsigned char *touchRow(int y)
    {
        settleRow(y);
        return data + static_cast<ptrdiff_t>(y) * rowSize;
    }
    // Row y for the pixel pipeline and the flattening, which never let the colour under alpha 0 reach a result
    // and write every pixel whose alpha they make non-zero whole. A row cleared to alpha 0 in a mode of whole
    // colour pixels (Mono8, RGB8, BGR8, XBGR8) then gets only its alpha cleared (its colour too on a fresh
    // block): its colour stays owed where its alpha is 0, and whatever reads that colour otherwise (touchRow,
    // getDataPtr and every reader of the whole bitmap) gets the cleared colour written there first, over
    // whatever the pipeline left under alpha 0. Other rows are cleared as touchRow clears them.
    unsigned char *drawingRow(int y)
    {
        if (rowPending(y)) {
            startRow(y);
        }
        return data + static_cast<ptrdiff_t>(y) * rowSize;
    }
    // The alpha of row y as cleared, or null without an alpha plane.
    unsigned char *touchAlphaRow(int y)
    {
        if (rowPending(y)) {
            startRow(y);
        }
        settleAlphaFill();
        return alpha ? alpha + static_cast<ptrdiff_t>(y) * width : nullptr;
    }
    // Every alpha byte becomes `value`, written only when the alpha plane is read or drawn on: a flattened page
    // is opaque, and most of its readers never look at its alpha. Rows waiting for their clearing are cleared
    // first.
    void fillAlphaWhenRead(unsigned char value);
    // Whether row y still waits for its clearing, untouched; the caller that writes the row whole then says so
    // with rowWritten instead of touching it.
    bool rowPending(int y) const { return rowState(y) == RowState::pending; }
    // Whether row y was drawn on with its colour owed under alpha 0 (drawingRow).
    bool rowOwesColor(int y) const { return rowState(y) == RowState::colorOwed; }
    // The caller wrote every colour pixel of row y (a pending row's alpha is then the caller's too).
    void rowWritten(int y);
    // The colour bytes and the alpha a pending row is cleared to.
    const std::vector<unsigned char> &pendingRowBytes() const { return pendingRow; }
    unsigned char pendingRowAlpha() const { return pendingAlpha; }
    DadazuSeparationList &getSeparationList() { return separationList; }
    const DadazuSeparationList &getSeparationList() const { return separationList; }

    // The pixel in canonical component order (gray; R, G, B, and X for XBGR8; C, M, Y, K; plus four spots for
    // DeviceN8); Mono1 gives 0 or 255. Nothing is written outside the bitmap or without data.
    void getPixel(int x, int y, DadazuColorPtr pixel) const;
    // The caller must know that the alpha plane exists and (x, y) lies inside.
    unsigned char getAlpha(int x, int y) const
    {
        settleRows();
        return alpha[static_cast<size_t>(y) * width + x];
    }

    // Hands the pixel block to the caller, who frees it with free(), or gives it back with
    // returnDisownedDadazuPlane(DadazuPlaneKind::color, block, getDataBytes()) for the next bitmap of its size.
    // For a bottom-up bitmap the pointer is the start of row 0, which is not the start of the block: only take
    // the data of top-down bitmaps.
    unsigned char *takeData();
    // The size of the pixel block, as allocated.
    size_t getDataBytes() const { return dataBytes; }

    // One row converted into a caller buffer of width * 3, width * 4 and width * 4 bytes. Nothing is written for
    // a row outside the bitmap or without data. CMYK8 and DeviceN8 pixels go through the corners of the CMYK
    // cube. With a separation list, the spot channels of a DeviceN8 pixel add their separations' CMYK to the
    // process channels, which the RGB conversions then limit to 1; without one they are ignored. Other modes use
    // the plain device formulas.
    void getRGBLine(int y, unsigned char *line) const;
    void getXBGRLine(int y, unsigned char *line, ConversionMode conversionMode = conversionOpaque) const;
    void getCMYKLine(int y, unsigned char *line) const;

    // Converts the pixels in place to top-down XBGR8 with rows of 4 * width bytes.
    bool convertToXBGR(ConversionMode conversionMode = conversionOpaque);

    // The file writers return dadazuOk, dadazuErrOpenFile when the named file cannot be opened,
    // dadazuErrModeMismatch when writeAlphaPGMFile finds no alpha plane, and dadazuErrGeneric for any other
    // failure (an unsupported mode or format, a writer or write error). Rows go out top row first whatever the
    // row direction. A caller's stream is flushed but stays open.

    // PBM for Mono1, PGM for Mono8, PPM for the RGB modes; CMYK8 and DeviceN8 are not supported.
    DadazuResult writePNMFile(const char *fileName);
    DadazuResult writePNMFile(FILE *f);
    DadazuResult writeAlphaPGMFile(const char *fileName);

    DadazuResult writeImgFile(DadazuImageFileFormat format, const char *fileName, double hDPI, double vDPI,
                              const WriteImgParams *params = nullptr);
    DadazuResult writeImgFile(DadazuImageFileFormat format, FILE *f, double hDPI, double vDPI,
                              const WriteImgParams *params = nullptr);
    // Through a writer made by the caller, handed rows in `imageWriterFormat`: RGB8 for every mode; Mono1 and
    // Mono8 rows unchanged for those modes; CMYK8 (the writer must support CMYK) converts every mode to CMYK.
    // CMYK8 and DeviceN8 bitmaps go out as CMYK whenever the writer supports it.
    DadazuResult writeImgFile(ImgWriter *writer, FILE *f, double hDPI, double vDPI, DadazuColorMode imageWriterFormat);
    static void setJpegParams(JpegWriter *writer, const WriteImgParams *params);

private:
    int getCMYKRasterWidth() const override { return width; }
    int getCMYKRasterHeight() const override { return height; }
    void readCMYKRow(int y, unsigned char *line) const override { getCMYKLine(y, line); }

    // The caches of a row conversion, kept across the rows of one whole-bitmap operation.
    struct RowConverter;

    void convertRGBLine(int y, unsigned char *line, RowConverter &converter) const;
    void convertXBGRLine(int y, unsigned char *line, ConversionMode conversionMode, RowConverter &converter) const;
    void convertCMYKLine(int y, unsigned char *line, RowConverter &converter) const;
    const unsigned char *row(int y) const { return data + static_cast<ptrdiff_t>(y) * rowSize; }
    unsigned char *row(int y) { return data + static_cast<ptrdiff_t>(y) * rowSize; }
    unsigned char *blockStart() const;
    bool hasRow(int y) const { return data && y >= 0 && y < height; }
    void applyAlphaInPlace(ConversionMode conversionMode);
    template <typename Convert> bool writeConvertedRows(ImgWriter *writer, size_t rowBytes, Convert convert) const;
    bool writeRowPointers(ImgWriter *writer);
    bool writeRows(ImgWriter *writer, DadazuColorMode imageWriterFormat);

    // Readers of the colour alone leave a pending alpha fill pending.
    void settleColorRows() const
    {
        if (unsettledCount > 0) {
            settleAllRows();
        }
    }
    void settleAlphaFill() const
    {
        if (alphaFillPending) {
            fillAlpha();
        }
    }
    void settleRows() const
    {
        settleColorRows();
        settleAlphaFill();
    }
    void settleRow(int y)
    {
        if (unsettledCount > 0 && rowState(y) != RowState::settled) {
            settleRowNow(y);
        }
    }
    enum class RowState : unsigned char
    {
        settled,
        pending,
        colorOwed,
    };
    RowState rowState(int y) const
    {
        return unsettledCount > 0 && y >= 0 && y < height ? rowStates[static_cast<size_t>(y)] : RowState::settled;
    }
    void startRow(int y);
    void settleRowNow(int y) const;
    void settleAllRows() const;
    void clearPendingRow(int y) const;
    void payOwedColor(int y) const;
    void markSettled(int y) const;
    void fillAlpha() const;

    int width;
    int height;
    int rowPad;
    int rowSize;
    DadazuColorMode mode;
    unsigned char *data = nullptr;
    unsigned char *alpha = nullptr;
    // The sizes the planes were allocated with, which their release needs.
    size_t dataBytes = 0;
    size_t alphaBytes = 0;
    DadazuSeparationList separationList;
    // Rows left to be cleared or with colour owed, their count, and what they are cleared to. Settled from const
    // readers too, which is why they are mutable; a bitmap is used by one thread at a time.
    mutable std::vector<RowState> rowStates;
    mutable int unsettledCount = 0;
    std::vector<unsigned char> pendingRow;
    unsigned char pendingAlpha = 0;
    // Whether drawingRow leaves a row's colour owed: set by clearRowsWhenTouched for the modes and alpha that
    // allow it. Only once every colour byte holds a written value (a block from the plane cache, or a bitmap
    // whose rows were all settled since) does it skip clearing the colour, so that nothing ever computes with
    // indeterminate bytes; either way the row's readers get the paper under alpha 0.
    bool colorMayBeOwed = false;
    mutable bool colorBytesWritten = false;
    // The alpha fill left for the first reader; never set while rows wait for their clearing.
    mutable bool alphaFillPending = false;
    unsigned char alphaFillValue = 0;
};

#endif
