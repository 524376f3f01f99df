// Pages that PostScript cannot express (transparency, or at level 1 image masks painted with patterns), or that
// the caller wants as pixels: drawn by the raster device in stripes and written as images in the page frame.

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/Error.h"
#include "document/Page.h"
#include "filters/DadazuBitmapCMYKEncoder.h"
#include "filters/Encoders.h"
#include "filters/FlateEncoder.h"
#include "graphics/GfxState.h"
#include "interpreter/PreScanOutputDev.h"
#include "objects/Stream.h"
#include "postscript/PSImageData.h"
#include "postscript/PSOutputDev.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace {

// One pass of the raster stays near this many pixels.
constexpr long long maxStripePixels = 20000000;

// The raster's size in whole pixels, or -1 where it does not fit.
long long rasterExtent(double dpi, double length)
{
    // A point is 1/72 inch, so 612 points at 300 dpi give 2550 pixels.
    const double v = dpi * length / 72;
    // The negated test also catches NaN, which fails any comparison. The upper bound keeps the
    // result within an int, so the caller can multiply two extents in long long without overflow.
    if (!(v >= 0) || v >= 2147483648.0) {
        return -1;
    }
    // The fraction is cut off: 595 points at 100 dpi come to 826.39 and yield 826.
    return static_cast<long long>(v);
}

// The bitmap's rows from the top of the stripe down, for any row direction.
const unsigned char *rowFromTop(const DadazuBitmap *bitmap, int i)
{
    const int rowSize = bitmap->getRowSize();
    // A negative row size means that higher row numbers lie lower in memory. With 3 rows and a row
    // size of -10, i = 0, 1, 2 gives offsets -20, -10, 0, so a growing i moves up in memory in
    // both cases.
    const int y = rowSize < 0 ? bitmap->getHeight() - 1 - i : i;
    return bitmap->getDataPtr() + static_cast<ptrdiff_t>(y) * rowSize;
}

} // namespace

// Decides whether the page goes out as vector PostScript. True tells the caller to draw it through
// this device; false means that rasterizePage has already written the page from start to end, so
// drawing it again would duplicate it.
bool PSOutputDev::checkPageSlice(Page *page, double /*hDPI*/, double /*vDPI*/, int rotateA, bool useMediaBox,
                                 bool crop, int sliceX, int sliceY, int sliceW, int sliceH, bool printing,
                                 PageAbortCheck abortCheck, void *abortCheckData,
                                 PageAnnotDisplayDecide annotDisplayDecide, void *annotDisplayDecideData)
{
    postInit();
    if (forceRasterize == psRasterizeNever) {
        return true;
    }
    // In this mode the page is interpreted once just to look for features that need pixels. Any
    // setting other than this one and psRasterizeNever goes straight to rasterizing.
    if (forceRasterize == psRasterizeWhenNeeded) {
        PreScanOutputDev scan(level);
        // The scan asks what the page contains, not how it looks, so 72 dpi does whatever the
        // output resolution is.
        page->displaySlice(&scan, 72, 72, rotateA, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                           abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData);
        if (!scan.hasTransparency() && !scan.hasLevel1PatternImage()) {
            return true;
        }
    }
    rasterizePage(page, rotateA, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing, abortCheck,
                  abortCheckData, annotDisplayDecide, annotDisplayDecideData);
    return false;
}

// Writes one complete page as images: startPage, then a stripe at a time through displaySlice and
// writeRasterStripe, then endPage. Once startPage has run, a way out of this method has to pass
// through endPage.
void PSOutputDev::rasterizePage(Page *page, int rotateA, bool useMediaBox, bool crop, int sliceX, int sliceY,
                                int sliceW, int sliceH, bool printing, PageAbortCheck abortCheck,
                                void *abortCheckData, PageAnnotDisplayDecide annotDisplayDecide,
                                void *annotDisplayDecideData)
{
    // The page frame, as for a vector page.
    {
        PDFRectangle box;
        // makeBox gets a pointer to this copy, so the caller's crop reaches displaySlice below
        // unchanged.
        bool boxCrop = crop;
        page->makeBox(rasterResolution, rasterResolution, rotateA, useMediaBox, false, sliceX, sliceY, sliceW, sliceH,
                      &box, &boxCrop);
        int r = (page->getRotate() + rotateA) % 360;
        // The remainder keeps the sign of its left operand in C++: a page rotation of 0 with
        // rotateA = -90 leaves -90, which becomes 270 here.
        if (r < 0) {
            r += 360;
        }
        GfxState state(rasterResolution, rasterResolution, &box, r, false);
        startPage(page->getNum(), &state, xref);
    }

    DadazuColorMode rasterMode;
    unsigned char paperColor[dadazuMaxColorComps] = {};
    bool rasterOverprint = overprintSimulation;
    switch (processColorFormat) {
    case dadazuModeMono8:
        rasterMode = dadazuModeMono8;
        paperColor[0] = 255;
        break;
    case dadazuModeCMYK8:
        // The DeviceN raster is used when overprint is simulated or the output is above level 1;
        // writeRasterStripe then brings its pixels back to four components. In both CMYK modes
        // paperColor stays zero, which is no ink, while the gray and RGB modes need 255 for white.
        if (overprintSimulation || !isLevel1()) {
            rasterMode = dadazuModeDeviceN8;
            rasterOverprint = true;
        } else {
            rasterMode = dadazuModeCMYK8;
            rasterOverprint = false;
        }
        break;
    case dadazuModeRGB8:
        rasterMode = dadazuModeRGB8;
        paperColor[0] = paperColor[1] = paperColor[2] = 255;
        break;
    default:
        error(errUnimplemented, -1, "Unsupported processColorMode. Falling back to RGB8.");
        // The member itself is changed, not just the local mode, because writeRasterStripe
        // consults processColorFormat again when it picks the data source.
        processColorFormat = dadazuModeRGB8;
        rasterMode = dadazuModeRGB8;
        paperColor[0] = paperColor[1] = paperColor[2] = 255;
        break;
    }

    auto raster = std::make_unique<DadazuOutputDev>(rasterMode, 1, paperColor, false, dadazuThinLineDefault,
                                                    rasterOverprint);
    raster->setFontAntialias(rasterAntialias);
    raster->setVectorAntialias(rasterAntialias);
    raster->setDisplayProfile(getDisplayProfile());
    raster->setDefaultGrayProfile(getDefaultGrayProfile());
    raster->setDefaultRGBProfile(getDefaultRGBProfile());
    raster->setDefaultCMYKProfile(getDefaultCMYKProfile());
    raster->startDoc(doc);

    const double hDPI2 = rasterResolution * xScale;
    const double vDPI2 = rasterResolution * yScale;
    long long width, height;
    // A negative slice size stands for the whole page, measured from the media or crop box, and
    // the slice origin is then reset to zero.
    if (sliceW < 0 || sliceH < 0) {
        const PDFRectangle *box = useMediaBox ? page->getMediaBox() : page->getCropBox();
        width = rasterExtent(hDPI2, box->x2 - box->x1);
        height = rasterExtent(vDPI2, box->y2 - box->y1);
        sliceX = sliceY = 0;
    } else {
        width = sliceW;
        height = sliceH;
    }
    // Catches an empty page and the -1 from rasterExtent as well as a raster of more than 2^31 - 1
    // pixels.
    if (width <= 0 || height <= 0 || width * height > 0x7fffffffLL) {
        // The page setup is written; the page still ends, so that the document stays well formed.
        raster.reset();
        endPage();
        return;
    }
    // Both divisions round up, so that the stripes cover the full height. A raster of 5000 by 9001
    // is 45,005,000 pixels and needs 3 stripes of 3001 rows, the last one holding the remaining
    // 2999.
    const long long stripes = (width * height + maxStripePixels - 1) / maxStripePixels;
    const long long stripeH = (height + stripes - 1) / stripes;
    const int pageRotate = page->getRotate();

    for (long long y = sliceY; y < height; y += stripeH) {
        // The last stripe stops at the page's edge.
        const long long h = std::min(stripeH, height - y);
        PDFRectangle box;
        bool boxCrop = crop;
        // Rotation 0 is passed here because the frame's state was already built with the rotation;
        // the box gives the stripe's place in that frame.
        page->makeBox(hDPI2, vDPI2, 0, useMediaBox, false, sliceX, static_cast<double>(y), static_cast<double>(width),
                      static_cast<double>(h), &box, &boxCrop);
        // The angle offsets the page's own rotation: 90 gives 270, and 0 gives 360 % 360 = 0.
        page->displaySlice(raster.get(), hDPI2, vDPI2, (360 - pageRotate) % 360, useMediaBox, crop, sliceX,
                           static_cast<int>(y), static_cast<int>(width), static_cast<int>(h), printing,
                           abortCheck, abortCheckData, annotDisplayDecide, annotDisplayDecideData);
        writePS("gsave\n");
        // Maps the unit square, into which the image is painted, onto the stripe's box. The gsave
        // and grestore around it keep one stripe's matrix from piling up on the next.
        writePSFmt("[{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] concat\n", box.x2 - box.x1, 0.0, 0.0,
                   box.y2 - box.y1, box.x1, box.y1);
        DadazuBitmap *bitmap = raster->getBitmap();
        // Without a usable bitmap the stripe stays blank, but the gsave is still matched by its
        // grestore.
        if (bitmap && bitmap->getDataPtr() && bitmap->getWidth() > 0 && bitmap->getHeight() > 0) {
            writeRasterStripe(bitmap);
        }
        writePS("grestore\n");
    }

    raster.reset();
    endPage();
}

// Writes one bitmap as an image filling the current unit square, so the caller must have set the
// matrix. Plain level 1 sends gray bytes, separated level 1 sends CMYK planes or gray, and levels
// 2 and 3 run the pixels through a chain of encoders whose decoders are named in the image
// dictionary.
void PSOutputDev::writeRasterStripe(DadazuBitmap *bitmap)
{
    const int w = bitmap->getWidth();
    const int h = bitmap->getHeight();

    if (level == psLevel1) {
        // The matrix flips the rows: y = 1, the top of the unit square, maps to -h + h = 0, the
        // first row sent. The "Bin" suffix must agree with the flag given to PSHexLines, since it
        // selects the procedure that reads the data.
        writePSFmt("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1{5:s}\n", w, h, w, -h, h, binaryData ? "Bin" : "");
        PSHexLines lines(this, binaryData);
        for (int i = 0; i < h; ++i) {
            const unsigned char *row = rowFromTop(bitmap, i);
            for (int x = 0; x < w; ++x) {
                lines.put(row[x]);
            }
        }
        lines.flush();
        return;
    }

    if (level == psLevel1Sep) {
        // CMYK rows from the top, whatever the raster's own pixel layout.
        DadazuBitmapCMYKEncoder cmyk(bitmap);
        std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
        auto readRow = [&]() { return cmyk.fetchChars(w * 4, row.data()) == w * 4; };
        bool gray = false;
        // The gray test stops at the first pixel whose cyan, magenta and yellow differ. It uses up
        // the encoder's rows, hence the second rewind before the data is written.
        if (grayDetection && cmyk.rewind()) {
            gray = true;
            for (int i = 0; gray && i < h && readRow(); ++i) {
                for (int x = 0; gray && x < w; ++x) {
                    const unsigned char *p = row.data() + 4 * static_cast<size_t>(x);
                    gray = p[0] == p[1] && p[1] == p[2];
                }
            }
        }
        // Checked before the operator line goes out, because pdfIm1 without its data would consume
        // the PostScript that follows.
        if (!cmyk.rewind()) {
            return;
        }
        writePSFmt("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1{5:s}{6:s}\n", w, h, w, -h, h, gray ? "" : "Sep",
                   binaryData ? "Bin" : "");
        PSHexLines lines(this, binaryData);
        for (int i = 0; i < h; ++i) {
            // The operator line has promised h rows, so a row that cannot be read is replaced by
            // zeros, meaning no ink, to keep the byte count right.
            if (!readRow()) {
                std::fill(row.begin(), row.end(), 0);
            }
            if (gray) {
                for (int x = 0; x < w; ++x) {
                    const unsigned char *p = row.data() + 4 * static_cast<size_t>(x);
                    if (!(processColors & 8) && (p[0] || p[3])) {
                        processColors |= 8;
                    }
                    // Turns ink into brightness, with 255 as white. Cyan 100 and black 200 would
                    // give -45, which is held at 0.
                    lines.put(static_cast<unsigned char>(std::max(0, (255 - p[0]) - p[3])));
                }
            } else {
                // A row goes out plane by plane, not pixel by pixel: for two pixels the order is
                // C0 C1 M0 M1 Y0 Y1 K0 K1. A component's bit in processColors is set once a
                // nonzero value of it turns up.
                for (int comp = 0; comp < 4; ++comp) {
                    for (int x = 0; x < w; ++x) {
                        const unsigned char v = row[4 * static_cast<size_t>(x) + static_cast<size_t>(comp)];
                        if (v) {
                            processColors |= 1u << comp;
                        }
                        lines.put(v);
                    }
                }
            }
        }
        lines.flush();
        return;
    }

    // Levels 2 and 3.
    const DadazuColorMode bitmapMode = bitmap->getMode();
    std::unique_ptr<Stream> source;
    int comps;
    if (processColorFormat == dadazuModeCMYK8 && bitmapMode == dadazuModeDeviceN8) {
        source = std::make_unique<DadazuBitmapCMYKEncoder>(bitmap);
        comps = 4;
    } else {
        comps = bitmapMode == dadazuModeMono8 ? 1 : bitmapMode == dadazuModeRGB8 ? 3 : 4;
        // The rows lie in memory from the top of the stripe down in either row direction.
        const unsigned char *base = rowFromTop(bitmap, 0);
        // The length counts no padding, so the bitmap's rows must follow one another without gaps.
        source = std::make_unique<MemStream>(reinterpret_cast<const char *>(base), 0,
                                             static_cast<Goffset>(comps) * w * h, Object(objNull));
    }

    bool gray = comps == 1;
    bool converted = false;
    if (grayDetection && comps > 1 && source->rewind()) {
        bool allGray = true;
        std::vector<unsigned char> row(static_cast<size_t>(w) * static_cast<size_t>(comps));
        for (int i = 0; allGray && i < h; ++i) {
            if (source->fetchChars(w * comps, row.data()) != w * comps) {
                break;
            }
            for (int x = 0; allGray && x < w; ++x) {
                const unsigned char *p = row.data() + static_cast<size_t>(x) * static_cast<size_t>(comps);
                // For CMYK the fourth component is not compared, since black ink is neutral
                // whatever its amount.
                allGray = p[0] == p[1] && p[1] == p[2];
            }
        }
        source->close();
        gray = converted = allGray;
    }

    // Declared after source, so the chain is destroyed first, while the stream its encoders read
    // from still exists.
    PSImageChain chain;
    Stream *top = source.get();
    if (converted) {
        top = chain.add(comps == 4 ? std::unique_ptr<Stream>(std::make_unique<CMYKGrayEncoder>(top))
                                   : std::unique_ptr<Stream>(std::make_unique<RGBGrayEncoder>(top)));
    }
    const char *compression;
    // The encoder and the decoder named in compression must be chosen together, or the printer
    // could not undo the data.
    if (isLevel3() && flateAllowed) {
        top = chain.add(std::make_unique<FlateEncoder>(top));
        compression = "    /FlateDecode filter\n";
    } else if (lzwAllowed) {
        top = chain.add(std::make_unique<LZWEncoder>(top));
        compression = "    /LZWDecode filter\n";
    } else {
        top = chain.add(std::make_unique<RunLengthEncoder>(top));
        compression = "    /RunLengthDecode filter\n";
    }
    // A form is a procedure: its data cannot follow in the file, so it becomes an array of strings.
    const bool asArray = mode == psOutModeForm;
    const bool binary = binaryData && !asArray;
    if (!binary) {
        top = addASCIIEncoder(chain, top);
    }

    // Written ahead of the dictionary, so that the array is already on the operand stack when
    // image runs.
    if (asArray) {
        writeEncodedArray(top);
    }
    if (gray) {
        writePS("/DeviceGray setcolorspace\n");
    } else if (comps == 3) {
        writePS("/DeviceRGB setcolorspace\n");
    } else {
        writePS("/DeviceCMYK setcolorspace\n");
    }
    writePS("<<\n  /ImageType 1\n");
    writePSFmt("  /Width {0:d}\n", w);
    writePSFmt("  /Height {0:d}\n", h);
    writePSFmt("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", w, -h, h);
    writePS("  /BitsPerComponent 8\n");
    if (gray) {
        // Converted samples are amounts of ink, so the reversed range paints 0 as white; a raster
        // that was gray from the start has 0 as black.
        writePS(converted ? "  /Decode [1 0]\n" : "  /Decode [0 1]\n");
    } else if (comps == 3) {
        writePS("  /Decode [0 1 0 1 0 1]\n");
    } else {
        writePS("  /Decode [0 1 0 1 0 1 0 1]\n");
    }
    if (asArray) {
        // The array goes below the dictionary, where pdfImStr finds it.
        writePS("  /DataSource { pdfImStr }\n");
        writePS(compression);
        writePS(">>\n");
        writePS("image\npop pop\n");
        processColors |= gray ? 8u : 15u;
        return;
    }
    writePS("  /DataSource currentfile\n");
    if (!binary) {
        // Decoders are listed in the reverse order of encoding: the ASCII layer was added last and
        // has to come off first.
        writePS(hexEncoding ? "    /ASCIIHexDecode filter\n" : "    /ASCII85Decode filter\n");
    }
    writePS(compression);
    writePS(">>\n");

    if (binary) {
        // The "image" line and the line feed after the data are part of the data section.
        writePSFmt("%%BeginData: {0:d} Binary Bytes\n", countChainBytes(top) + 7);
    }
    writePS("image\n");
    writeChainBytes(top);
    writePS("\n");
    if (binary) {
        writePS("%%EndData\n");
    }
    // Here the inks are recorded by color space, without looking at the pixels: bit 8 for black
    // alone, 15 for the four process colors, RGB included.
    processColors |= gray ? 8u : 15u;
}
