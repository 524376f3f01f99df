#ifndef CORVANE_POSTSCRIPT_PSIMAGEDATA_H
#define CORVANE_POSTSCRIPT_PSIMAGEDATA_H

// The pieces the PostScript writer's image code is built from: the re-coding of DeviceN samples, the encoder
// chains, image data as arrays of strings, the rectangles of mask clips and lines of hexadecimal samples.

#include <memory>
#include <vector>

#include "objects/Stream.h"

class Function;
class GfxImageColorMap;
class ImageStream;
class PSOutputDev;

// DeviceN samples converted through the space's tint transform into its alternate space, 8 bits a component,
// for the levels whose image operators have no DeviceN. Every rewind starts again from the first pixel, so
// that a pass that only counts bytes and the pass that writes them see the same data.
class DeviceNRecoder : public FilterStream
{
public:
    // The source is borrowed unless it is an encoder; the colour map is borrowed.
    DeviceNRecoder(Stream *strA, int widthA, int heightA, GfxImageColorMap *colorMapA);
    ~DeviceNRecoder() override;

    StreamKind getKind() const override { return strWeird; }
    [[nodiscard]] bool rewind() override;
    int getChar() override { return (bufIdx >= bufSize && !fillBuf()) ? EOF : buf[bufIdx++]; }
    int lookChar() override { return (bufIdx >= bufSize && !fillBuf()) ? EOF : buf[bufIdx]; }
    std::optional<std::string> getPSFilter(int /*psLevel*/, const char * /*indent*/) override { return {}; }
    bool isBinary(bool /*last*/ = true) const override { return true; }
    bool isEncoder() const override { return true; }

private:
    bool fillBuf();

    int width, height;
    GfxImageColorMap *colorMap;
    std::unique_ptr<Function> func;
    std::unique_ptr<ImageStream> imgStr;
    long long pixelIdx = 0;
    int buf[32];
    int bufIdx = 32;
    int bufSize = 0;
};

// A chain of encoders over a borrowed stream. Each encoder destroys the encoder below it, so the chain keeps
// only its top.
class PSImageChain
{
public:
    PSImageChain() = default;
    PSImageChain(const PSImageChain &) = delete;
    PSImageChain &operator=(const PSImageChain &) = delete;

    // Puts an encoder over the current top and answers it.
    Stream *add(std::unique_ptr<Stream> encoder)
    {
        (void)top.release();
        top = std::move(encoder);
        return top.get();
    }

private:
    std::unique_ptr<Stream> top;
};

// Writes image data as the strings of an array of sub-arrays of at most 65535 strings each.
class PSStringArrayWriter
{
public:
    PSStringArrayWriter(PSOutputDev *outA, long long totalStringsA, bool hexA);

    // Starts the next string.
    void beginString();
    void addToken(const char *s, int len);
    void endString();
    // Closes the open string, adds the empty end string where the decoder needs one and ends the arrays.
    void finish(bool emptyEndString);

private:
    void startSubArrayIfNeeded();

    PSOutputDev *out;
    long long totalStrings;
    bool hex;
    long long written = 0; // strings started
    int indexInSub = 0;
    bool subOpen = false;
    bool stringOpen = false;
};

// Reads the ASCII layer of an encoder chain as the tokens of its encoding, without line breaks, up to the
// end marker, and groups them into strings of at least 226 characters.
class PSStringSplitter
{
public:
    static constexpr int stringLength = 226;

    explicit PSStringSplitter(bool hexA) : hex(hexA) {}

    // The number of strings the data closes (a last, shorter string not counted).
    long long countStrings(Stream *str);
    void writeStrings(Stream *str, PSStringArrayWriter &writer);

    // Calls token(chars, len) for every token and answers whether the data ended at the end marker.
    template<class TokenFn> void forEachToken(Stream *str, TokenFn token);

private:
    bool hex;
};

template<class TokenFn> inline void PSStringSplitter::forEachToken(Stream *str, TokenFn token)
{
    const int groupLen = hex ? 2 : 5;
    const char endMarker = hex ? '>' : '~';
    char group[5];
    int n = 0;
    unsigned char block[4096];
    for (;;) {
        const int got = str->fetchChars(static_cast<int>(sizeof(block)), block);
        if (got <= 0) {
            break;
        }
        for (int i = 0; i < got; ++i) {
            const char c = static_cast<char>(block[i]);
            if (c == '\n' || c == '\r') {
                continue;
            }
            if (c == endMarker) {
                if (n > 0) {
                    token(group, n);
                }
                return;
            }
            if (!hex && c == 'z' && n == 0) {
                token(&c, 1);
                continue;
            }
            group[n++] = c;
            if (n == groupLen) {
                token(group, n);
                n = 0;
            }
        }
    }
    if (n > 0) {
        token(group, n);
    }
}


// The rectangles of the painted pixels of a mask, merged down the rows, written as a clip. Only the open
// rectangles of one row and fewer than 16384 closed ones are ever held: once the 16384th closes the clip is
// written as a path while the rows are still read.
class PSClipRects
{
public:
    static constexpr int maxArrayRects = 16384;

    PSClipRects(PSOutputDev *outA, int widthA, int heightA);

    // The next row, one flag a column: non-zero where the pixel is painted.
    void addRow(const unsigned char *painted);
    // Writes what remains. Answers whether the clip became a path ("gsave newpath" ... "clip").
    bool finish();

private:
    struct Rect
    {
        int x0, x1, y0;
    };
    struct ClosedRect
    {
        int x0, x1, y0, y1;
    };

    void emit(const Rect &r, int yEnd);
    void writeRe(int x0, int lowRow, int w, int rows);

    PSOutputDev *out;
    int width, height;
    int y = 0;
    std::vector<Rect> open, next;
    std::vector<ClosedRect> closed;
    bool streaming = false;
};

// Samples as lines of 64 lower-case hexadecimal digits, or as bytes in blocks of 64.
class PSHexLines
{
public:
    PSHexLines(PSOutputDev *outA, bool binaryA) : out(outA), binary(binaryA) {}
    ~PSHexLines() { flush(); }
    PSHexLines(const PSHexLines &) = delete;
    PSHexLines &operator=(const PSHexLines &) = delete;

    void put(unsigned char c)
    {
        if (binary) {
            buf[len++] = static_cast<char>(c);
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            buf[len++] = digits[c >> 4];
            buf[len++] = digits[c & 0x0f];
        }
        if (len >= 64) {
            flush();
        }
    }
    void flush();

private:
    PSOutputDev *out;
    bool binary;
    char buf[72];
    int len = 0;
};

#endif
