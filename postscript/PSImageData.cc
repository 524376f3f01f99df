// DeviceN re-coding, image data as arrays of strings, mask clips as rectangles and hexadecimal sample lines.

#include "postscript/PSImageData.h"

#include <algorithm>
#include <cmath>

#include "graphics/Function.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "objects/ImageStream.h"
#include "postscript/PSOutputDev.h"

//------------------------------------------------------------------------
// DeviceNRecoder
//------------------------------------------------------------------------

DeviceNRecoder::DeviceNRecoder(Stream *strA, int widthA, int heightA, GfxImageColorMap *colorMapA)
    : FilterStream(strA), width(widthA), height(heightA), colorMap(colorMapA)
{
    // The cast is unchecked: the color map must have a DeviceN color space.
    auto *space = static_cast<GfxDeviceNColorSpace *>(colorMap->getColorSpace());
    if (space->getFunc()) {
        func = space->getFunc()->copy();
    }
    // One pixel becomes one byte for each component of the alternate space, limited to 32.
    bufSize = std::min(32, space->getAlt()->getComponentCount());
}

DeviceNRecoder::~DeviceNRecoder()
{
    // The image reader was built on str, so it goes first. The source itself is deleted only if it
    // is an encoder; any other stream is not owned here.
    imgStr.reset();
    if (str->isEncoder()) {
        delete str;
    }
}

// Must run before data is read, since it creates the pixel reader that fillBuf needs.
bool DeviceNRecoder::rewind()
{
    imgStr = std::make_unique<ImageStream>(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
    pixelIdx = 0;
    // No bufSize exceeds 32, so this index marks the buffer as used up and nothing from an earlier
    // pass is left to read.
    bufIdx = 32;
    bufSize = std::min(32, static_cast<GfxDeviceNColorSpace *>(colorMap->getColorSpace())->getAlt()->getComponentCount());
    return imgStr->rewind();
}

// Converts one pixel: samples to DeviceN components, then through the tint transform to bytes of
// the alternate space. Returns false at the end of the image or the data, before rewind, or when
// the space has no function.
bool DeviceNRecoder::fillBuf()
{
    // The product is taken in 64 bits, since 50000 by 50000 pixels already exceeds an int.
    if (!imgStr || !func || pixelIdx >= static_cast<long long>(width) * height) {
        return false;
    }
    unsigned char pixBuf[gfxColorMaxComps];
    if (!imgStr->getPixel(pixBuf)) {
        return false;
    }
    GfxColor color;
    colorMap->getColor(pixBuf, &color);
    auto *space = static_cast<GfxDeviceNColorSpace *>(colorMap->getColorSpace());
    double in[gfxColorMaxComps] = {};
    const int nIn = std::min(space->getComponentCount(), gfxColorMaxComps);
    for (int i = 0; i < nIn; ++i) {
        // Color components are fixed point with 65536 as 1.0, so 32768 becomes 0.5.
        in[i] = color.c[i] / 65536.0;
    }
    double outVals[gfxColorMaxComps] = {};
    func->transform(in, outVals);
    for (int i = 0; i < bufSize; ++i) {
        // Rounds to the nearest byte and clamps, as a function may return values outside 0 to 1:
        // 0.5 gives 128 and 1.2 gives 255.
        const double v = outVals[i] * 255 + 0.5;
        buf[i] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
    }
    bufIdx = 0;
    ++pixelIdx;
    return true;
}

//------------------------------------------------------------------------
// Arrays of strings
//------------------------------------------------------------------------

PSStringArrayWriter::PSStringArrayWriter(PSOutputDev *outA, long long totalStringsA, bool hexA)
    : out(outA), totalStrings(totalStringsA), hex(hexA)
{
}

// PostScript arrays are limited to 65535 elements, so the strings go into subarrays of an outer
// array that must already be on the stack. A total of 70000 gives subarray 0 with 65535 slots and
// subarray 1 with 4465. The current subarray stays on the stack above the outer one.
void PSStringArrayWriter::startSubArrayIfNeeded()
{
    // The check waits for the next string, so a last subarray that is exactly full is not followed
    // by an empty one.
    if (subOpen && indexInSub >= 65535) {
        out->writePS("pop\n");
        subOpen = false;
    }
    if (!subOpen) {
        const long long subIndex = written / 65535;
        const long long left = totalStrings - written;
        out->writePSFmt("{0:d} array 1 index {1:d} 2 index put\n", static_cast<int>(std::min(left, 65535LL)),
                        static_cast<int>(subIndex));
        subOpen = true;
        indexInSub = 0;
    }
}

void PSStringArrayWriter::beginString()
{
    startSubArrayIfNeeded();
    // The dup leaves the subarray on the stack after the put in endString has consumed its copy.
    out->writePSFmt(hex ? "dup {0:d} <" : "dup {0:d} <~", indexInSub);
    stringOpen = true;
}

void PSStringArrayWriter::addToken(const char *s, int len)
{
    out->writePSBuf(s, static_cast<size_t>(len));
}

void PSStringArrayWriter::endString()
{
    out->writePS(hex ? "> put\n" : "~> put\n");
    stringOpen = false;
    ++written;
    ++indexInSub;
}

// Closes the string left open by writeStrings, or writes an empty one if none is open. So
// totalStrings must be the result of countStrings plus one, and one more with emptyEndString.
void PSStringArrayWriter::finish(bool emptyEndString)
{
    if (!stringOpen) {
        beginString();
    }
    endString();
    if (emptyEndString) {
        startSubArrayIfNeeded();
        // Without a dup, this put consumes the subarray itself, so only the outer array remains to
        // be popped.
        out->writePSFmt("{0:d} <> put\n", indexInSub);
    } else {
        out->writePS("pop\n");
    }
    out->writePS("pop\n");
}

// Counts only strings that reach stringLength; a shorter remainder is left out. The cutting rule
// must match writeStrings, or the arrays would be declared with the wrong size.
long long PSStringSplitter::countStrings(Stream *str)
{
    long long closed = 0;
    int len = 0;
    forEachToken(str, [&](const char * /*s*/, int n) {
        len += n;
        if (len >= stringLength) {
            ++closed;
            len = 0;
        }
    });
    return closed;
}

void PSStringSplitter::writeStrings(Stream *str, PSStringArrayWriter &writer)
{
    int len = 0;
    bool open = false;
    forEachToken(str, [&](const char *s, int n) {
        if (!open) {
            writer.beginString();
            open = true;
        }
        writer.addToken(s, n);
        len += n;
        // A token is never split, so a string may run past the limit by part of one token. With a
        // limit of 100 and tokens of 3 characters, it closes at 102.
        if (len >= stringLength) {
            writer.endString();
            open = false;
            len = 0;
        }
    });
}

//------------------------------------------------------------------------
// Mask clips
//------------------------------------------------------------------------

PSClipRects::PSClipRects(PSOutputDev *outA, int widthA, int heightA) : out(outA), width(widthA), height(heightA)
{
    open.reserve(64);
    next.reserve(64);
    closed.reserve(64);
}

// Scales pixels to the unit square, with rows counted from the bottom. In an image of 100 by 50,
// columns 10 to 29 of rows 5 to 14 from the top give "0.1 0.7 0.2 0.2 re".
void PSClipRects::writeRe(int x0, int lowRow, int w, int rows)
{
    out->writePSFmt("{0:.6g} {1:.6g} {2:.6g} {3:.6g} re\n", static_cast<double>(x0) / width,
                    static_cast<double>(lowRow) / height, static_cast<double>(w) / width,
                    static_cast<double>(rows) / height);
}

// Finishes a rectangle whose rows end before yEnd. Rectangles are held back until there are
// maxArrayRects of them; then the held ones are written as a path and later ones follow directly.
void PSClipRects::emit(const Rect &r, int yEnd)
{
    if (streaming) {
        writeRe(r.x0, height - yEnd, r.x1 - r.x0, yEnd - r.y0);
        return;
    }
    closed.push_back({r.x0, r.x1, r.y0, yEnd});
    if (static_cast<int>(closed.size()) >= maxArrayRects) {
        out->writePS("gsave newpath\n");
        streaming = true;
        for (const ClosedRect &c : closed) {
            writeRe(c.x0, height - c.y1, c.x1 - c.x0, c.y1 - c.y0);
        }
        closed.clear();
        closed.shrink_to_fit();
    }
}

// Takes the rows from top to bottom, width bytes each, and merges the painted runs with the open
// rectangles, both sorted by left edge. A rectangle grows only if a run has exactly its edges. If
// columns 2 to 4 are open since row 0 and row 3 paints 2 to 5, the old one ends after row 2 and a
// new one starts at row 3.
void PSClipRects::addRow(const unsigned char *painted)
{
    next.clear();
    size_t i = 0;
    int x = 0;
    for (;;) {
        int x0 = x;
        while (x0 < width && !painted[x0]) {
            ++x0;
        }
        if (x0 >= width) {
            for (; i < open.size(); ++i) {
                emit(open[i], y);
            }
            break;
        }
        int x1 = x0 + 1;
        while (x1 < width && painted[x1]) {
            ++x1;
        }
        for (;;) {
            if (i >= open.size()) {
                next.push_back({x0, x1, y});
                break;
            }
            const Rect &r = open[i];
            // Later runs start even further right, so nothing in this row can continue this
            // rectangle.
            if (r.x0 < x0) {
                emit(r, y);
                ++i;
                continue;
            }
            // The index stays put, because a later run may still match this open rectangle.
            if (x0 < r.x0) {
                next.push_back({x0, x1, y});
                break;
            }
            if (r.x1 == x1) {
                // Carrying the rectangle over unchanged keeps its first row, which is how it grows
                // downward.
                next.push_back(r);
            } else {
                emit(r, y);
                next.push_back({x0, x1, y});
            }
            ++i;
            break;
        }
        x = x1;
    }
    open.swap(next);
    ++y;
}

// Returns true if the clip was written as a path, after a gsave that is not undone here, and false
// if it was written as an array for pdfImClip.
bool PSClipRects::finish()
{
    for (const Rect &r : open) {
        emit(r, y);
    }
    open.clear();
    if (streaming) {
        out->writePS("clip\n");
        return true;
    }
    // Four numbers describe one rectangle, so three rectangles need an array of 12.
    out->writePSFmt("{0:d} array 0\n", static_cast<int>(closed.size() * 4));
    for (const ClosedRect &c : closed) {
        out->writePSFmt("[{0:d} {1:d} {2:d} {3:d}] pr\n", c.x0, height - c.y1, c.x1 - c.x0, c.y1 - c.y0);
    }
    out->writePSFmt("pop {0:d} {1:d} pdfImClip\n", width, height);
    closed.clear();
    return false;
}

//------------------------------------------------------------------------
// Hexadecimal sample lines
//------------------------------------------------------------------------

void PSHexLines::flush()
{
    if (len == 0) {
        return;
    }
    // Only hexadecimal output gets a line end, since in binary data it would count as a sample
    // byte. The buffer must keep one byte free for it.
    if (!binary) {
        buf[len++] = '\n';
    }
    out->writePSBuf(buf, static_cast<size_t>(len));
    len = 0;
}
