// Images, image masks, explicit and colour-key masks at every level: the samples in line after the operator,
// or from an array of strings where the data cannot follow in the file.

#include <algorithm>
#include <memory>

#include "base/Error.h"
#include "objects/Dict.h"
#include "filters/Encoders.h"
#include "filters/FlateEncoder.h"
#include "base/GooString.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/ImageStream.h"
#include "postscript/PSImageData.h"
#include "postscript/PSOutputDev.h"

namespace {

// The byte length of the raw samples, in 64 bits so that no size wraps.
long long sampleBytes(int width, int height, int comps, int bits)
{
    // Rows are padded to whole bytes: a row of 10 one-bit pixels takes (10 + 7) / 8 = 2 bytes, so
    // three such rows take 6.
    return static_cast<long long>(height) * ((static_cast<long long>(width) * comps * bits + 7) / 8);
}

// FixedLengthEncoder is given an int length, so a larger size is capped at the greatest int
// instead of wrapping to a negative one.
int clampLen(long long len)
{
    return len > 0x7fffffff ? 0x7fffffff : static_cast<int>(len);
}

// Converts a 16.16 fixed-point component, where 65536 is full intensity, to the nearest byte.
// 32768 gives (32768 * 255 + 32768) >> 16 = 128, and 65536 gives 255. Values outside the range are
// clamped rather than wrapped.
unsigned char colToByteRounded(int v)
{
    const int b = (v * 255 + 0x8000) >> 16;
    return static_cast<unsigned char>(b < 0 ? 0 : b > 255 ? 255 : b);
}

// A null pointer counts as no reference, so callers may pass the object on unchecked.
bool isReference(const Object *ref)
{
    return ref && ref->isRefObject();
}

} // namespace

//------------------------------------------------------------------------
// The operations of the interpreter
//------------------------------------------------------------------------

void PSOutputDev::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert,
                                bool /*interpolate*/, bool inlineImg)
{
    // A mask has one component of one bit. The null colour map passed on is what tells the doImage
    // methods to paint with the current colour through the mask operators.
    const int len = clampLen(sampleBytes(width, height, 1, 1));
    if (isLevel1()) {
        doImageL1(ref, nullptr, invert, inlineImg, str, width, height, len, nullptr, nullptr, 0, 0, false);
    } else if (isLevel3()) {
        doImageL3(state, ref, nullptr, invert, inlineImg, str, width, height, len, nullptr, nullptr, 0, 0, false);
    } else {
        doImageL2(state, ref, nullptr, invert, inlineImg, str, width, height, len, nullptr, nullptr, 0, 0, false);
    }
}

bool PSOutputDev::setSoftMaskFromImageMask(GfxState * /*state*/, Object * /*ref*/, Stream *str, int width, int height,
                                           bool invert, bool /*inlineImg*/, double * /*baseMatrix*/)
{
    // From level 2 on, the mask is turned into a clip that stays in force until
    // unsetSoftMaskFromImageMask writes the matching pdfImClipEnd. At level 1 neither call writes
    // anything, so the two level tests must stay alike.
    if (!isLevel1()) {
        maskToClippingPath(str, width, height, invert);
    }
    return true;
}

void PSOutputDev::unsetSoftMaskFromImageMask(GfxState * /*state*/, double * /*baseMatrix*/)
{
    if (!isLevel1()) {
        writePS("pdfImClipEnd\n");
    }
}

void PSOutputDev::drawImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                            GfxImageColorMap *colorMap, bool /*interpolate*/, const int *maskColors, bool inlineImg)
{
    // The length is that of the samples as stored, before any colour conversion, because it limits
    // how much is read from the stream.
    const int len =
        clampLen(sampleBytes(width, height, colorMap->getNumPixelComps(), colorMap->getBits()));
    switch (level) {
    case psLevel1:
        doImageL1(ref, colorMap, false, inlineImg, str, width, height, len, maskColors, nullptr, 0, 0, false);
        break;
    case psLevel1Sep:
        doImageL1Sep(ref, colorMap, false, inlineImg, str, width, height, len, maskColors, nullptr, 0, 0, false);
        break;
    case psLevel2:
    case psLevel2Sep:
        doImageL2(state, ref, colorMap, false, inlineImg, str, width, height, len, maskColors, nullptr, 0, 0, false);
        break;
    case psLevel3:
    case psLevel3Sep:
        doImageL3(state, ref, colorMap, false, inlineImg, str, width, height, len, maskColors, nullptr, 0, 0, false);
        break;
    }
    // Cleared for colour images but left alone by drawImageMask: PostScript lets a cached Type 3
    // glyph paint with imagemask, but not with image.
    t3Cacheable = false;
}

void PSOutputDev::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height,
                                  GfxImageColorMap *colorMap, bool /*interpolate*/, Stream *maskStr, int maskWidth,
                                  int maskHeight, bool maskInvert, bool /*maskInterpolate*/)
{
    const int len =
        clampLen(sampleBytes(width, height, colorMap->getNumPixelComps(), colorMap->getBits()));
    // The colour key is passed as null and inlineImg as false, so the methods below see the mask
    // stream as the image's one mask. Levels 1 and 2 turn it into a clip, while level 3 can hand
    // it to the printer as a mask dictionary.
    switch (level) {
    case psLevel1:
        doImageL1(ref, colorMap, false, false, str, width, height, len, nullptr, maskStr, maskWidth, maskHeight,
                  maskInvert);
        break;
    case psLevel1Sep:
        doImageL1Sep(ref, colorMap, false, false, str, width, height, len, nullptr, maskStr, maskWidth, maskHeight,
                     maskInvert);
        break;
    case psLevel2:
    case psLevel2Sep:
        doImageL2(state, ref, colorMap, false, false, str, width, height, len, nullptr, maskStr, maskWidth,
                  maskHeight, maskInvert);
        break;
    case psLevel3:
    case psLevel3Sep:
        doImageL3(state, ref, colorMap, false, false, str, width, height, len, nullptr, maskStr, maskWidth,
                  maskHeight, maskInvert);
        break;
    }
    t3Cacheable = false;
}

//------------------------------------------------------------------------
// Mask clips
//------------------------------------------------------------------------

bool PSOutputDev::maskToClippingPath(Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert, bool *asPath)
{
    // Cleared before the early returns so that the caller reads a defined value on failure too.
    if (asPath) {
        *asPath = false;
    }
    // A width of zero is refused, but a height of zero goes on to finish with no rows added.
    if (maskWidth <= 0 || maskHeight < 0) {
        return false;
    }
    ImageStream imgStr(maskStr, maskWidth, 1, 1);
    // The rectangles are set up only after the mask can be read, so a failure here returns before
    // any row has been handed over.
    if (!imgStr.rewind()) {
        return false;
    }
    // Without inversion a 0 sample paints, as in a PDF image mask; maskInvert makes it the 1
    // samples.
    const unsigned char paintedValue = maskInvert ? 1 : 0;
    std::vector<unsigned char> painted(static_cast<size_t>(maskWidth));
    PSClipRects rects(this, maskWidth, maskHeight);
    for (int y = 0; y < maskHeight; ++y) {
        const unsigned char *line = imgStr.getLine();
        if (!line) {
            // A mask that ends early still gets its clip, made from the rows read so far, and the
            // method returns true, so the caller must end that clip.
            break;
        }
        for (int x = 0; x < maskWidth; ++x) {
            painted[static_cast<size_t>(x)] = line[x] == paintedValue;
        }
        rects.addRow(painted.data());
    }
    // finish reports whether the clip was written as a path. doImageL2 needs the answer for a
    // colour key, because the two forms are ended by different operators.
    const bool path = rects.finish();
    if (asPath) {
        *asPath = path;
    }
    imgStr.close();
    maskStr->close();
    return true;
}

bool PSOutputDev::colorKeyToClippingPath(Stream *str, int width, int height, GfxImageColorMap *colorMap,
                                         const int *maskColors, bool *asPath)
{
    *asPath = false;
    // Unlike maskToClippingPath, this method needs a non-null asPath, which it sets without a
    // test.
    if (width <= 0 || height < 0) {
        return false;
    }
    const int nComps = colorMap->getNumPixelComps();
    ImageStream imgStr(str, width, nComps, colorMap->getBits());
    if (!imgStr.rewind()) {
        return false;
    }
    std::vector<unsigned char> visible(static_cast<size_t>(width));
    PSClipRects rects(this, width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned char *line = imgStr.getLine();
        if (!line) {
            break;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned char *pix = line + static_cast<size_t>(x) * static_cast<size_t>(nComps);
            bool inside = true;
            // A pixel is masked out only if every component lies within its min and max pair, and
            // the first one outside ends the loop. With 250..255 for three components, (252, 251,
            // 255) is hidden while (252, 100, 255) stays visible. The comparison uses the samples
            // as read, without the colour map's decoding.
            for (int j = 0; inside && j < nComps; ++j) {
                inside = pix[j] >= maskColors[2 * j] && pix[j] <= maskColors[2 * j + 1];
            }
            visible[static_cast<size_t>(x)] = !inside;
        }
        rects.addRow(visible.data());
    }
    *asPath = rects.finish();
    imgStr.close();
    // The whole image has been read just to build the clip. The caller reads the same stream a
    // second time for the data, so it is closed here.
    str->close();
    return true;
}

//------------------------------------------------------------------------
// Level 1
//------------------------------------------------------------------------

void PSOutputDev::writeInlineArrayL1(Stream *str, int len)
{
    // The chain owns the encoders, while enc is just a pointer to the last one, so the chain has
    // to live until reading is done.
    PSImageChain chain;
    Stream *enc = chain.add(std::make_unique<FixedLengthEncoder>(str, len));
    enc = chain.add(std::make_unique<ASCIIHexEncoder>(enc));
    if (!enc->rewind()) {
        return;
    }
    writePS("[<");
    int col = 0;
    for (;;) {
        const int c = enc->getChar();
        // The encoder's own end mark is dropped, because the closing bracket of the last string is
        // written below.
        if (c == EOF || c == '>') {
            break;
        }
        if (c == '\n' || c == '\r') {
            // The encoder's line breaks are skipped so that col counts hex digits only.
            continue;
        }
        // Starts a new string after 240 digits, or 120 bytes. The limit must be even, since a
        // string ending on half a pair would be padded with a zero digit.
        if (col == 240) {
            writePS(">\n<");
            col = 0;
        }
        writePSChar(static_cast<char>(c));
        ++col;
    }
    writePS(">]\n");
    // The index of the next string to read, left on the stack above the array.
    writePS("0\n");
    enc->close();
}

void PSOutputDev::doImageL1(Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg, Stream *str,
                            int width, int height, int len, const int *maskColors, Stream *maskStr, int maskWidth,
                            int maskHeight, bool maskInvert)
{
    bool clipped = false;
    // A mask stream becomes a clip around the image, since level 1 has no masked image operator.
    // The result is remembered because the clip must be ended only if it was begun.
    if (maskStr && !maskColors) {
        clipped = maskToClippingPath(maskStr, maskWidth, maskHeight, maskInvert);
    }

    // Inside a procedure the samples cannot follow the operator in the file, so a mask's data is
    // put on the stack first, as an array with its counters, and pdfImM1a draws from there.
    if (!colorMap && (insideProcedure || preloadResources)) {
        if (inlineImg || !isReference(ref)) {
            writeInlineArrayL1(str, len);
        } else {
            const Ref r = ref->getRefValue();
            // Defines the data under the name that the next line reads, so this call has to come
            // first.
            setupImage(r, str, false, nullptr, 0, 0);
            writePSFmt("ImData_{0:d}_{1:d} 0 0\n", r.num, r.gen);
        }
        // The matrix turns the unit square upside down, because the samples start with the top
        // row. For 100 by 50 it is [100 0 0 -50 0 50], which sends y = 1 to row 0 and y = 0 to row
        // 50.
        writePSFmt("{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1a\n", width, height,
                   invert ? "true" : "false", width, -height, height);
    } else if (colorMap) {
        // The operator is told 8 bits whatever the image's own depth, since every pixel is
        // converted to one gray byte below.
        writePSFmt("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1{5:s}\n", width, height, width, -height, height,
                   binaryData ? "Bin" : "");
        ImageStream imgStr(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
        if (imgStr.rewind()) {
            PSHexLines lines(this, binaryData);
            unsigned char pixBuf[gfxColorMaxComps];
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (!imgStr.getPixel(pixBuf)) {
                        break;
                    }
                    GfxGray gray;
                    colorMap->getGray(pixBuf, &gray);
                    lines.put(colToByteRounded(gray));
                }
            }
            lines.flush();
            imgStr.close();
        }
        str->close();
    } else {
        writePSFmt("{0:d} {1:d} {2:s} [{3:d} 0 0 {4:d} 0 {5:d}] pdfImM1{6:s}\n", width, height,
                   invert ? "true" : "false", width, -height, height, binaryData ? "Bin" : "");
        if (str->rewind()) {
            PSHexLines lines(this, binaryData);
            // Mask rows are copied as packed bytes without being looked at; the inversion is left
            // to the flag given to the operator. The product is kept in 64 bits, as width and
            // height come from the document.
            const long long rowBytes = (static_cast<long long>(width) + 7) / 8;
            for (long long i = 0, n = rowBytes * height; i < n; ++i) {
                const int c = str->getChar();
                if (c == EOF) {
                    break;
                }
                lines.put(static_cast<unsigned char>(c));
            }
            lines.flush();
        }
        str->close();
    }

    // Ends the clip begun by maskToClippingPath, after the image's data so that the image is drawn
    // inside it.
    if (clipped) {
        writePS("pdfImClipEnd\n");
    }
}

void PSOutputDev::doImageL1Sep(Object * /*ref*/, GfxImageColorMap *colorMap, bool /*invert*/, bool /*inlineImg*/,
                               Stream *str, int width, int height, int /*len*/, const int *maskColors,
                               Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert)
{
    bool clipped = false;
    if (maskStr && !maskColors) {
        clipped = maskToClippingPath(maskStr, maskWidth, maskHeight, maskInvert);
    }
    const int nComps = colorMap->getNumPixelComps();
    const int bits = colorMap->getBits();

    // The image is read up to twice: once to learn whether a single gray plane will do, then again
    // for output. Gray stays false if detection is off or the scan cannot start.
    bool gray = false;
    if (grayDetection) {
        ImageStream scan(str, width, nComps, bits);
        if (scan.rewind()) {
            gray = true;
            unsigned char pixBuf[gfxColorMaxComps];
            for (long long i = 0, n = static_cast<long long>(width) * height; gray && i < n; ++i) {
                if (!scan.getPixel(pixBuf)) {
                    break;
                }
                GfxCMYK cmyk;
                colorMap->getCMYK(pixBuf, &cmyk);
                const unsigned char c = colToByteRounded(cmyk.c), m = colToByteRounded(cmyk.m),
                                    yb = colToByteRounded(cmyk.y);
                // Cyan, magenta and yellow are compared after rounding to bytes, so differences
                // too small to print do not count. The first coloured pixel ends the scan; data
                // that ends early leaves the verdict reached so far.
                gray = c == m && m == yb;
            }
            scan.close();
        }
        // Closed so that the second pass can begin again at the first sample.
        str->close();
    }

    ImageStream imgStr(str, width, nComps, bits);
    if (!imgStr.rewind()) {
        str->close();
        // The clip is already in the output at this point, so it has to be ended before giving up.
        if (clipped) {
            writePS("pdfImClipEnd\n");
        }
        return;
    }
    // The name must match the data that follows: one byte per pixel without "Sep", four planes per
    // row with it, and raw bytes instead of hex with "Bin".
    writePSFmt("{0:d} {1:d} 8 [{2:d} 0 0 {3:d} 0 {4:d}] pdfIm1{5:s}{6:s}\n", width, height, width, -height, height,
               gray ? "" : "Sep", binaryData ? "Bin" : "");
    PSHexLines lines(this, binaryData);
    unsigned char pixBuf[gfxColorMaxComps];
    std::vector<unsigned char> row;
    if (!gray) {
        row.resize(static_cast<size_t>(width) * 4);
    }
    for (int y = 0; y < height; ++y) {
        if (gray) {
            // Bit 8 of processColors stands for black, the one ink this form uses. Once it is set,
            // later rows skip the test.
            const bool needBlack = !(processColors & 8);
            for (int x = 0; x < width; ++x) {
                if (!imgStr.getPixel(pixBuf)) {
                    break;
                }
                GfxCMYK cmyk;
                colorMap->getCMYK(pixBuf, &cmyk);
                const int c = colToByteRounded(cmyk.c), k = colToByteRounded(cmyk.k);
                if (needBlack && c + k > 0) {
                    processColors |= 8;
                }
                // As the three colours are equal, cyan stands for them all and is added to black.
                // The sum is turned into a brightness: c = 100 and k = 50 give 105, while c = 200
                // and k = 100 would fall below zero and are held at 0.
                lines.put(static_cast<unsigned char>(std::max(0, 255 - (c + k))));
            }
        } else {
            // All four process colours being noted already, there is nothing left to add, which
            // saves a call per pixel.
            const bool needProcess = (processColors & 15) != 15;
            for (int x = 0; x < width; ++x) {
                if (!imgStr.getPixel(pixBuf)) {
                    // Fills the rest of the row with zeros, meaning no ink. The planes are still
                    // written at full width, so an image whose data ends early gives the printer
                    // the number of bytes it waits for.
                    std::fill(row.begin() + 4 * x, row.end(), 0);
                    break;
                }
                GfxCMYK cmyk;
                colorMap->getCMYK(pixBuf, &cmyk);
                unsigned char *p = row.data() + 4 * static_cast<size_t>(x);
                p[0] = colToByteRounded(cmyk.c);
                p[1] = colToByteRounded(cmyk.m);
                p[2] = colToByteRounded(cmyk.y);
                p[3] = colToByteRounded(cmyk.k);
                if (needProcess) {
                    addProcessColor(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
                }
            }
            // The row was gathered pixel by pixel but is sent plane by plane. For a width of 2 the
            // order is C0 C1 M0 M1 Y0 Y1 K0 K1.
            for (int comp = 0; comp < 4; ++comp) {
                for (int x = 0; x < width; ++x) {
                    lines.put(row[4 * static_cast<size_t>(x) + static_cast<size_t>(comp)]);
                }
            }
        }
    }
    lines.flush();
    imgStr.close();
    str->close();
    if (clipped) {
        writePS("pdfImClipEnd\n");
    }
}

//------------------------------------------------------------------------
// Levels 2 and 3
//------------------------------------------------------------------------

void PSOutputDev::writeInlineArrayL2(Stream *str, int len, bool flate)
{
    // The compression chosen here must agree with the filter lines the callers put in the image
    // dictionary. doImageL2 passes flate as false and names LZW or run length; doImageL3 passes
    // flateAllowed and prefers in the same order. The ASCII layer needs no filter line, because
    // the PostScript scanner decodes string literals itself.
    PSImageChain chain;
    Stream *enc = chain.add(std::make_unique<FixedLengthEncoder>(str, len));
    if (flate) {
        enc = chain.add(std::make_unique<FlateEncoder>(enc));
    } else if (lzwAllowed) {
        enc = chain.add(std::make_unique<LZWEncoder>(enc));
    } else {
        enc = chain.add(std::make_unique<RunLengthEncoder>(enc));
    }
    writeEncodedArray(addASCIIEncoder(chain, enc));
}

void PSOutputDev::writeEncodedArray(Stream *enc)
{
    const bool ok = enc->rewind();
    // The array and its index are written even if the data cannot be read, so that the operators
    // that follow find the stack they expect.
    writePS(hexEncoding ? "[<" : "[<~");
    if (ok) {
        int col = 0;
        PSStringSplitter splitter(hexEncoding);
        splitter.forEachToken(enc, [&](const char *s, int n) {
            writePSBuf(s, static_cast<size_t>(n));
            col += n;
            // The limit is tested after a whole token, so a string may run slightly past 240
            // characters but is never cut inside a token.
            if (col > 240) {
                writePS(hexEncoding ? ">\n<" : "~>\n<~");
                col = 0;
            }
        });
        enc->close();
    }
    writePS(hexEncoding ? ">\n" : "~>\n");
    // An empty last string: the decoders may read past the end of the data.
    writePS("<>]\n");
    // The index that goes with the array; writePreloadedOperator pops both once the image is
    // drawn.
    writePS("0\n");
}

long long PSOutputDev::countChainBytes(Stream *chain)
{
    // Runs the complete chain once just to measure it, which costs a second encoding of the data.
    // The chain is closed at the end so that writeChainBytes can rewind it and produce the same
    // bytes.
    long long n = 0;
    if (chain->rewind()) {
        unsigned char block[4096];
        for (int got; (got = chain->fetchChars(static_cast<int>(sizeof(block)), block)) > 0;) {
            n += got;
        }
        chain->close();
    }
    return n;
}

void PSOutputDev::writeChainBytes(Stream *chain)
{
    if (chain->rewind()) {
        // Reads by blocks until nothing more is delivered. If the chain cannot be rewound, nothing
        // is written, and the caller still adds its end mark.
        unsigned char block[4096];
        for (int got; (got = chain->fetchChars(static_cast<int>(sizeof(block)), block)) > 0;) {
            writePSBuf(reinterpret_cast<const char *>(block), static_cast<size_t>(got));
        }
        chain->close();
    }
}

void PSOutputDev::dumpDataChain(Stream *chain, const std::string &opLine, bool inlineImg)
{
    const bool opi = opi13Depth > 0;
    if (opi) {
        // The length has to be known before the data is written, because the comment stands in
        // front of it. With 1000 bytes of data and the line "pdfIm", which is 6 bytes with its
        // line feed, the count is 1000 + 6 + 8 = 1014. Inline data is not measured, as that would
        // use up a pass over the stream.
        long long n = 0;
        if (inlineImg) {
            error(errSyntaxError, -1, "OPI in inline image");
        } else {
            n = countChainBytes(chain);
        }
        // The operator line, the data, the line feed after it and the end-of-data line.
        writePSFmt("%%BeginData: {0:d} Hex Bytes\n",
                   n + static_cast<long long>(opLine.size()) + static_cast<long long>(std::string_view("\n%-EOD-\n").size()));
    }
    writePS(opLine);
    writeChainBytes(chain);
    // Written even when the data could not be read, so that the prolog's reader finds the end.
    writePS("\n%-EOD-\n");
    if (opi) {
        writePS("%%EndData\n");
    }
}

namespace {

// The image operator line: the Separation form at the separable levels for 8-bit Separation images.
std::string imageOperatorLine(PSOutputDev *dev, GfxImageColorMap *colorMap, bool separable, bool mask,
                              std::string (*formatSep)(PSOutputDev *, GfxSeparationColorSpace *))
{
    // The result is a string rather than direct output because dumpDataChain adds its length to
    // the byte count. Other depths than 8 bits go through the ordinary operators even for a
    // Separation image.
    if (separable && colorMap && colorMap->getBits() == 8 &&
        colorMap->getColorSpace()->getKind() == csSeparation) {
        return formatSep(dev, static_cast<GfxSeparationColorSpace *>(colorMap->getColorSpace()));
    }
    return mask ? "pdfImM\n" : "pdfIm\n";
}


// The bytes an image's data line starts from: its stored bytes cut to the length given when it is written in
// line, else the stream as stored unless it is to be recompressed. `ascii` says whether they need an ASCII
// encoding on top.
Stream *imageSource(PSImageChain &chain, Stream *str, int len, bool asInline, bool recompress, bool *ascii)
{
    *ascii = recompress;
    // The cut at len matters for inline images, whose data sits in the page's content: reading on
    // would swallow what comes after the image.
    if (asInline) {
        return chain.add(std::make_unique<FixedLengthEncoder>(str, len));
    }
    // The stored bytes pass through still compressed, and the dictionary names the stream's own
    // filters to undo them. They get an ASCII layer only if they are binary.
    if (!recompress) {
        *ascii = str->isBinary();
        return str->getUndecodedStream();
    }
    // Reading this stream delivers decoded samples, ready for a new compression.
    return str;
}

} // namespace

std::string PSOutputDev::separationOperatorLine(PSOutputDev *dev, GfxSeparationColorSpace *sep)
{
    // The CMYK equivalent of the ink at full tint goes ahead of its name on the operator line.
    GfxColor color;
    color.c[0] = gfxColorComp1;
    GfxCMYK cmyk;
    sep->getCMYK(&color, &cmyk);
    std::string line = GooString::format("{0:.4g} {1:.4g} {2:.4g} {3:.4g} ", compToDouble(cmyk.c), compToDouble(cmyk.m),
                                         compToDouble(cmyk.y), compToDouble(cmyk.k))->toStr();
    // The string goes through the writers' capture so that the line can be measured before it is written.
    std::string name;
    {
        // Whatever is being captured already, such as a Type 3 glyph, is set aside and put back
        // afterwards. Without the restoring, the glyph's procedure would lose its text or later
        // output would go to the wrong place.
        std::unique_ptr<std::string> saved = std::move(dev->t3String);
        dev->t3String = std::make_unique<std::string>();
        dev->writePSString(sep->getName()->toStr());
        name = std::move(*dev->t3String);
        dev->t3String = std::move(saved);
    }
    return line + name + " pdfImSep\n";
}

// Writes entries only: the caller opens the dictionary, adds the data source and filters after
// this, and closes it.
void PSOutputDev::writeImageDict(GfxImageColorMap *colorMap, bool invert, int width, int height, bool recodeDeviceN)
{
    writePSFmt("  /Width {0:d}\n", width);
    writePSFmt("  /Height {0:d}\n", height);
    writePSFmt("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", width, -height, height);
    if (!colorMap) {
        writePS("  /BitsPerComponent 1\n");
        // Inverting a mask swaps the Decode pair, so the samples themselves can be sent unchanged.
        writePSFmt("  /Decode [{0:d} {1:d}]\n", invert ? 1 : 0, invert ? 0 : 1);
        return;
    }
    GfxColorSpace *space = colorMap->getColorSpace();
    // A recoded DeviceN image no longer has its own depth, because DeviceNRecoder's output is
    // declared as 8-bit components.
    if (recodeDeviceN) {
        writePS("  /BitsPerComponent 8\n");
    } else {
        writePSFmt("  /BitsPerComponent {0:d}\n", colorMap->getBits());
    }
    writePS("  /Decode [");
    // Here the Decode limits are scaled to the sample values: 0..1 at 8 bits is written as 0 255,
    // and at 4 bits as 0 15.
    if ((level == psLevel2Sep || level == psLevel3Sep) && space->getKind() == csSeparation) {
        const double maxValue = static_cast<double>((1 << colorMap->getBits()) - 1);
        writePSFmt("{0:.4g} {1:.4g}", colorMap->getDecodeLow(0) * maxValue, colorMap->getDecodeHigh(0) * maxValue);
    } else if (recodeDeviceN) {
        // The recoded samples belong to the alternate space, so the pairs are counted by its
        // components and not by the number of inks.
        const int n = static_cast<GfxDeviceNColorSpace *>(space)->getAlt()->getComponentCount();
        for (int i = 0; i < n; ++i) {
            writePS(i > 0 ? " 0 1" : "0 1");
        }
    } else {
        for (int i = 0; i < colorMap->getNumPixelComps(); ++i) {
            if (i > 0) {
                writePS(" ");
            }
            writePSFmt("{0:.4g} {1:.4g}", colorMap->getDecodeLow(i), colorMap->getDecodeHigh(i));
        }
    }
    writePS("]\n");
}

// The choice must match the ASCIIHexDecode or ASCII85Decode lines written by doImageL2 and
// doImageL3, and the string brackets in writeEncodedArray. All of them test the same hexEncoding
// flag.
Stream *PSOutputDev::addASCIIEncoder(PSImageChain &chain, Stream *source) const
{
    if (hexEncoding) {
        return chain.add(std::make_unique<ASCIIHexEncoder>(source));
    }
    return chain.add(std::make_unique<ASCII85Encoder>(source));
}

void PSOutputDev::writePreloadedData(Object *ref, Stream *str, GfxImageColorMap *colorMap, int width, int height,
                                     int len, bool asInline, bool flate)
{
    // Leaves the data on the stack beneath the image dictionary that follows: the array and one
    // index here, or the named data and two counters below. writeDataSource and
    // writePreloadedOperator rely on this difference, so all three must be given the same
    // asInline.
    if (asInline) {
        writeInlineArrayL2(str, len, flate);
        return;
    }
    // Written again at every use, so that the name is defined just before it is read.
    const Ref r = ref->getRefValue();
    setupImage(r, str, false, colorMap, width, height);
    // The two zeros are the number of the sub-array and the index of the string within it.
    writePSFmt("ImData_{0:d}_{1:d} 0 0\n", r.num, r.gen);
}

// In the named case the procedure finds the data, a sub-array number and a string index on the
// stack. At index 65535 it moves to the next sub-array and restarts at 0. It then fetches the
// string and adds one to the index beneath it, so the string ends up on top as the result and the
// counters are ready for the next call.
void PSOutputDev::writeDataSource(bool preloaded, bool asInline)
{
    if (!preloaded) {
        writePS("  /DataSource currentfile\n");
    } else if (asInline) {
        writePS("  /DataSource { pdfImStr }\n");
    } else {
        // Walks the sub-arrays of 65535 strings.
        writePS("  /DataSource { dup 65535 ge { pop 1 add 0 } if 2 index 2 index get 1 index get exch 1 add exch }\n");
    }
}

// The operator consumes the dictionary, but the data and its counters are still on the stack. An
// inline array has one index, so two pops clear it; named data has two counters and takes a third.
void PSOutputDev::writePreloadedOperator(bool image, bool asInline)
{
    writePSFmt("{0:s}\n", image ? "image" : "imagemask");
    if (!asInline) {
        writePS("pop ");
    }
    writePS("pop pop\n");
}

void PSOutputDev::doImageL2(GfxState *state, Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg,
                            Stream *str, int width, int height, int len, const int *maskColors, Stream *maskStr,
                            int maskWidth, int maskHeight, bool maskInvert)
{
    bool clipped = false;
    bool clipAsPath = false;
    bool fromColorKey = false;
    // Level 2 has no colour key images, so the visible pixels are turned into a clip. Inline
    // images are left out, since building the clip reads all the samples before they can be
    // written.
    if (maskColors && colorMap && !inlineImg) {
        // Without the clip the hidden colours would be painted, so the image is not drawn at all.
        if (!colorKeyToClippingPath(str, width, height, colorMap, maskColors, &clipAsPath)) {
            return;
        }
        clipped = true;
        fromColorKey = true;
    } else if (maskStr) {
        clipped = maskToClippingPath(maskStr, maskWidth, maskHeight, maskInvert);
    }

    const bool deviceN = colorMap && colorMap->getColorSpace()->getKind() == csDeviceN;
    if (colorMap) {
        // The dictionary form of image takes its colours from the current colour space, which
        // therefore has to be set before the operator runs.
        dumpColorSpaceL2(state, colorMap->getColorSpace(), false, !(deviceN && isSeparable()), false);
        writePS(" setcolorspace\n");
    }

    const bool preloaded = preloadedCase();
    // An image without a reference cannot be named, so it is copied into the page as inline images are.
    const bool asInline = inlineImg || !isReference(ref);
    // Comes before the dictionary so that, once the operator has taken the dictionary, the data
    // source procedure finds the array and counters on top of the stack.
    if (preloaded) {
        writePreloadedData(ref, str, colorMap, width, height, len, asInline, false);
    }

    writePS("<<\n  /ImageType 1\n");
    writeImageDict(colorMap, invert, width, height, deviceN);
    writeDataSource(preloaded, asInline);

    // The filters: the stream's own where PostScript has them, else a re-compression.
    std::optional<std::string> ownFilters;
    bool recompress = false;
    if (preloaded && asInline) {
        // The inline array is always compressed.
        recompress = true;
    } else if (!(preloaded && decodePreloadedImages)) {
        // No value means that the stream's filters have no PostScript form at this level, and the
        // samples are then decoded and compressed anew. Named data with decodePreloadedImages set
        // skips this branch and gets no filter lines.
        ownFilters = str->getPSFilter(languageLevel(), "    ");
        // A DeviceN image has to be recoded to its alternate space, so its stored bytes cannot be
        // passed through even if the printer knows their filter.
        recompress = deviceN || asInline || !ownFilters;
    }
    const bool useLZW = lzwAllowed;
    // Each filter line works on the source left by the line before, so these must follow the
    // DataSource line directly. The printer removes the ASCII layer first and the compression
    // second, the reverse of the order in which the encoders are added below. Arrays need no ASCII
    // filter, since the scanner has decoded their strings.
    if (recompress) {
        if (!preloaded) {
            writePSFmt("    /ASCII{0:s}Decode filter\n", hexEncoding ? "Hex" : "85");
        }
        writePS(useLZW ? "    /LZWDecode filter\n" : "    /RunLengthDecode filter\n");
    } else if (ownFilters) {
        // Stored data that is not binary can stand in the file as it is, without another ASCII
        // layer.
        if (!preloaded && str->isBinary()) {
            writePSFmt("    /ASCII{0:s}Decode filter\n", hexEncoding ? "Hex" : "85");
        }
        writePS(*ownFilters);
    }

    if (preloaded) {
        writePS(">>\n");
        writePreloadedOperator(colorMap != nullptr, asInline);
    } else {
        // The chain owns the encoders and must stay alive until dumpDataChain has read the last
        // byte.
        PSImageChain chain;
        bool ascii;
        Stream *source = imageSource(chain, str, len, asInline, recompress, &ascii);
        if (deviceN) {
            // Recoding works on samples, so it has to come before the compression.
            source = chain.add(std::make_unique<DeviceNRecoder>(source, width, height, colorMap));
        }
        if (recompress) {
            if (useLZW) {
                source = chain.add(std::make_unique<LZWEncoder>(source));
            } else {
                source = chain.add(std::make_unique<RunLengthEncoder>(source));
            }
        }
        if (ascii) {
            source = addASCIIEncoder(chain, source);
        }
        // The dictionary must be complete before the operator line, because the data starts
        // directly after that line.
        writePS(">>\n");
        dumpDataChain(source, imageOperatorLine(this, colorMap, level == psLevel2Sep, !colorMap,
                                                &PSOutputDev::separationOperatorLine),
                      inlineImg);
    }

    if (clipped) {
        // A colour key clip that was written as a path is ended by a plain grestore, the other
        // clips by the prolog's operator. This is the use of the asPath result.
        writePS(fromColorKey && clipAsPath ? "grestore\n" : "pdfImClipEnd\n");
    }
}

void PSOutputDev::doImageL3(GfxState *state, Object *ref, GfxImageColorMap *colorMap, bool invert, bool inlineImg,
                            Stream *str, int width, int height, int len, const int *maskColors, Stream *maskStr,
                            int maskWidth, int maskHeight, bool maskInvert)
{
    const bool preloaded = preloadedCase();
    const bool asInline = inlineImg || !isReference(ref);
    const char *asciiName = hexEncoding ? "Hex" : "85";
    enum class Compression
    {
        none,
        flate,
        lzw,
        runLength
    };
    // One preference serves the image, its mask and the inline array, so the filter lines and the
    // encoders cannot disagree.
    const Compression preferred = flateAllowed ? Compression::flate : lzwAllowed ? Compression::lzw : Compression::runLength;
    // Expects a real compression: none would come out as the run length line.
    auto compressionLine = [](Compression c, const char *indent) {
        std::string s = indent;
        s += c == Compression::flate ? "/FlateDecode filter\n" : c == Compression::lzw ? "/LZWDecode filter\n" : "/RunLengthDecode filter\n";
        return s;
    };
    // The encoder counterpart of compressionLine; the two must be given the same value for the
    // printer to undo what was done here.
    auto compress = [](PSImageChain &chain, Stream *source, Compression c) -> Stream * {
        switch (c) {
        case Compression::flate:
            return chain.add(std::make_unique<FlateEncoder>(source));
        case Compression::lzw:
            return chain.add(std::make_unique<LZWEncoder>(source));
        case Compression::runLength:
            return chain.add(std::make_unique<RunLengthEncoder>(source));
        case Compression::none:
            break;
        }
        return source;
    };

    // An explicit mask is read first, as the mask stream of the image's data dictionary. An unnamed image's
    // mask has no array to be read from inside a procedure, so the image is then drawn unmasked.
    bool useMask = maskStr != nullptr && (!preloaded || !asInline);
    // Kept as a string because the place differs: the lines follow currentfile at once when the
    // mask is in the file, but go into the mask dictionary when it comes from an array.
    std::string maskFilterLines;
    if (useMask) {
        std::optional<std::string> maskOwn;
        bool maskRecompress = false;
        // The mask's filters are chosen by the same rules as the image's, but independently, so
        // one may be passed through while the other is compressed anew.
        if (!(preloaded && decodePreloadedImages)) {
            maskOwn = maskStr->getPSFilter(3, "  ");
            maskRecompress = !maskOwn;
        }
        if (maskRecompress) {
            if (!preloaded) {
                maskFilterLines += GooString::format("  /ASCII{0:s}Decode filter\n", asciiName)->toStr();
            }
            maskFilterLines += compressionLine(preferred, "  ");
        } else if (maskOwn) {
            if (!preloaded && maskStr->isBinary()) {
                maskFilterLines += GooString::format("  /ASCII{0:s}Decode filter\n", asciiName)->toStr();
            }
            maskFilterLines += *maskOwn;
        }
        if (preloaded) {
            const Ref r = ref->getRefValue();
            // Written at the use too: an image met only inside a procedure was not set up with the document.
            setupImage(r, maskStr, true, nullptr, 0, 0);
            writePSFmt("MaskData_{0:d}_{1:d} pdfMaskInit\n", r.num, r.gen);
        } else {
            // The mask's bytes follow the pdfMask line in the file and end at the marker. They
            // have to be consumed before the image's own data, which comes from the same file.
            writePS("currentfile\n");
            writePS(maskFilterLines);
            writePS("pdfMask\n");
            PSImageChain chain;
            Stream *source = maskStr;
            bool ascii = true;
            if (maskRecompress) {
                source = compress(chain, source, preferred);
            } else {
                // The mask can be passed on as stored, since its own filters were named in the
                // lines above.
                source = maskStr->getUndecodedStream();
                ascii = maskStr->isBinary();
            }
            if (ascii) {
                source = addASCIIEncoder(chain, source);
            }
            writeChainBytes(source);
            writePS("\n%-EOD-\n");
        }
    }

    const bool deviceN = colorMap && colorMap->getColorSpace()->getKind() == csDeviceN;
    if (colorMap) {
        dumpColorSpaceL2(state, colorMap->getColorSpace(), false, !(deviceN && isSeparable()), false);
        writePS(" setcolorspace\n");
    }
    // Placed after the mask and the colour space but ahead of the dictionaries, so that the
    // counters are on top of the stack when the operator calls the data source.
    if (preloaded) {
        writePreloadedData(ref, str, colorMap, width, height, len, asInline, flateAllowed);
    }

    // A type 3 image wraps two dictionaries, one for the samples and one for the mask. Interleave
    // type 3 says that each has its own source, which also allows them different sizes.
    if (useMask) {
        writePS("<<\n  /ImageType 3\n");
        writePS("  /InterleaveType 3\n");
        writePS("  /DataDict\n");
    }
    // Level 3 compares the colour key itself, so no clip is needed. The ranges are written
    // unscaled, because the printer tests the samples before decoding them.
    const bool colorKey = maskColors && colorMap;
    writePSFmt("<<\n  /ImageType {0:d}\n", colorKey ? 4 : 1);
    if (colorKey) {
        writePS("  /MaskColor [\n");
        for (int i = 0; i < colorMap->getNumPixelComps(); ++i) {
            writePSFmt("    {0:d} {1:d}\n", maskColors[2 * i], maskColors[2 * i + 1]);
        }
        writePS("  ]\n");
    }
    // DeviceN is not recoded here, as Level 3 has that colour space; the samples keep their own
    // depth and components.
    writeImageDict(colorMap, invert, width, height, false);
    writeDataSource(preloaded, asInline);

    std::optional<std::string> ownFilters;
    bool recompress = false;
    Compression used = Compression::none;
    if (preloaded && asInline) {
        recompress = true;
    } else if (!(preloaded && decodePreloadedImages)) {
        ownFilters = str->getPSFilter(3, "    ");
        // Unlike at level 2, DeviceN is no reason to compress again. Images copied into the page
        // are always compressed anew, because they start from samples cut to the given length.
        recompress = asInline || !ownFilters;
    }
    if (recompress) {
        used = preferred;
        if (!preloaded) {
            writePSFmt("    /ASCII{0:s}Decode filter\n", asciiName);
        }
        writePS(compressionLine(used, "    "));
    } else if (ownFilters) {
        if (!preloaded && str->isBinary()) {
            writePSFmt("    /ASCII{0:s}Decode filter\n", asciiName);
        }
        writePS(*ownFilters);
    }
    // Closes the image's dictionary, which with a mask is just the DataDict value of the outer
    // one.
    writePS(">>\n");

    if (useMask) {
        writePS("  /MaskDict\n");
        writePS("<<\n");
        writePS("  /ImageType 1\n");
        writePSFmt("  /Width {0:d}\n", maskWidth);
        writePSFmt("  /Height {0:d}\n", maskHeight);
        writePSFmt("  /ImageMatrix [{0:d} 0 0 {1:d} 0 {2:d}]\n", maskWidth, -maskHeight, maskHeight);
        writePS("  /BitsPerComponent 1\n");
        // The counterpart of paintedValue in maskToClippingPath: maskInvert changes which sample
        // value paints.
        writePSFmt("  /Decode [{0:d} {1:d}]\n", maskInvert ? 1 : 0, maskInvert ? 0 : 1);
        if (preloaded) {
            // The filter lines must come straight after the procedure, as they wrap it. In the
            // other case they have already been applied, ahead of pdfMask, and the dictionary just
            // names the resulting stream.
            writePS("  /DataSource {pdfMaskSrc}\n");
            writePS(maskFilterLines);
        } else {
            writePS("  /DataSource maskStream\n");
        }
        // Two dictionaries are closed here, the mask's and then the type 3 one around both.
        writePS(">>\n");
        writePS(">>\n");
    }

    if (preloaded) {
        writePreloadedOperator(colorMap != nullptr, asInline);
    } else {
        PSImageChain chain;
        bool ascii;
        Stream *source = imageSource(chain, str, len, asInline, recompress, &ascii);
        if (recompress) {
            // Uses the same value that produced the filter line in the dictionary, with the ASCII
            // layer added last because the printer removes it first.
            source = compress(chain, source, used);
        }
        if (ascii) {
            source = addASCIIEncoder(chain, source);
        }
        dumpDataChain(source, imageOperatorLine(this, colorMap, level == psLevel3Sep, !colorMap,
                                                &PSOutputDev::separationOperatorLine),
                      inlineImg);
        // Pairs with the pdfMask written above for a mask in the file, and must wait until the
        // image has been drawn with it.
        if (useMask) {
            writePS("pdfMaskEnd\n");
        }
    }
}
