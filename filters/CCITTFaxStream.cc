#include "filters/CCITTFaxStream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <span>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/gmem.h"
#include "filters/FaxCodes.h"
#include "objects/FilterChain.h"
#include "objects/Object.h"

namespace {

constexpr int endOfLineCode = 0x001;
// Runs are summed from make-up codes; capping the sum keeps hostile streams of make-up codes from
// overflowing while still marking the row as too long.
constexpr int maxRunSum = 1 << 30;

} // namespace

// The code readers and the row helpers are defined inline so that the row decoders can fold them in: a row of
// a scanned page makes hundreds of these calls.

CCITTFaxStream::CCITTFaxStream(std::unique_ptr<Stream> strA, int encodingA, bool endOfLineA, bool byteAlignA,
                               int columnsA, int rowsA, bool endOfBlockA, bool blackA, int damagedRowsBeforeErrorA)
    : OwnedFilterStream(std::move(strA)), encoding(encodingA), endOfLine(endOfLineA), byteAlign(byteAlignA),
      columns(columnsA), rows(rowsA), endOfBlock(endOfBlockA), black(blackA),
      damagedRowsBeforeError(damagedRowsBeforeErrorA), eof(false), nextLine2D(encodingA < 0), row(0), inputBuf(0),
      inputBits(0), refEnd(0), a0i(0), err(false), outputBits(0), buf(EOF)
{
    if (columns < 1) {
        columns = 1;
    } else if (columns > INT_MAX - 2) {
        columns = INT_MAX - 2;
        fprintf(stderr, "Bogus memory allocation size\n");
    }
    // Without both lines (sizes that do not fit, or no memory) the stream delivers nothing. The lines hold a row's
    // changing elements, so they start small and grow with what the data put in a row, up to their full size.
    int bytes;
    if (checkedMultiply(columns + 2, static_cast<int>(sizeof(int)), &bytes)) {
        fprintf(stderr, "Bogus memory allocation size\n");
    } else {
        const int initial = std::min(columns + 1, initialLineCapacity);
        codingLine.reset(static_cast<int *>(checkedAllocCount(initial, sizeof(int), true)));
        refLine.reset(static_cast<int *>(checkedAllocCount(initial, sizeof(int), true)));
        if (codingLine && refLine) {
            codingCapacity = refCapacity = initial;
        } else {
            codingLine.reset();
            refLine.reset();
        }
    }
    resetState();
}

CCITTFaxStream::~CCITTFaxStream() = default;

void CCITTFaxStream::resetState()
{
    row = 0;
    nextLine2D = encoding < 0;
    inputBuf = 0;
    inputBits = 0;
    a0i = 0;
    outputBits = 0;
    buf = EOF;
    refEnd = 0;
    err = false;
    dataEnded = false;
    if (codingLine && refLine) {
        eof = false;
        codingLine.get()[0] = columns;
    } else {
        eof = true;
    }
}

bool CCITTFaxStream::growLine(std::unique_ptr<int, FreeDeleter> *line, int *capacity, int needed)
{
    // A row uses at most columns + 1 entries; doubling keeps the growth amortised.
    const int doubled = *capacity <= INT_MAX / 2 ? *capacity * 2 : INT_MAX;
    const int newCapacity = std::min(columns + 1, std::max(needed, doubled));
    if (newCapacity < needed) {
        return false;
    }
    auto *grown = static_cast<int *>(checkedAllocCount(newCapacity, sizeof(int), true));
    if (!grown) {
        return false;
    }
    std::copy(line->get(), line->get() + *capacity, grown);
    line->reset(grown);
    *capacity = newCapacity;
    return true;
}

bool CCITTFaxStream::unfilteredRewind()
{
    resetState();
    return str->unfilteredRewind();
}

bool CCITTFaxStream::rewind()
{
    resetState();
    const bool ok = str->rewind();
    if (eof) {
        return ok;
    }
    int code;
    while ((code = lookBits(12)) == 0) {
        eatBits(1);
    }
    // Data that open with an end-of-line code carry one before every row.
    if (code == endOfLineCode) {
        eatBits(12);
        endOfLine = true;
    }
    if (encoding > 0) {
        nextLine2D = !lookBits(1);
        eatBits(1);
    }
    return ok;
}

inline int CCITTFaxStream::lookBits(int n)
{
    while (inputBits < n) {
        const int c = str->getChar();
        if (c == EOF) {
            if (inputBits == 0) {
                return EOF;
            }
            // Near the end the caller may ask for more bits than remain; a short code may still be there, so
            // the missing low bits read as 0.
            return static_cast<int>((inputBuf << (n - inputBits)) & (0xffffffffu >> (32 - n)));
        }
        inputBuf = (inputBuf << 8) | static_cast<unsigned int>(c);
        inputBits += 8;
    }
    return static_cast<int>((inputBuf >> (inputBits - n)) & (0xffffffffu >> (32 - n)));
}

inline int CCITTFaxStream::readModeCode()
{
    int code = 0;
    if (endOfBlock) {
        if ((code = lookBits(faxModeLookBits)) != EOF) {
            const FaxCodeEntry &e = faxModeTable[code];
            if (e.length > 0) {
                eatBits(e.length);
                return e.value;
            }
        }
    } else {
        // The data may end without padding: try each length so that a short final code is still found.
        for (int n = 1; n <= faxModeLookBits; ++n) {
            if ((code = lookBits(n)) == EOF) {
                break;
            }
            code <<= faxModeLookBits - n;
            const FaxCodeEntry &e = faxModeTable[code];
            if (e.length == n) {
                eatBits(n);
                return e.value;
            }
        }
    }
    error(errSyntaxError, getPos(), "Bad two dim code ({0:04x}) in CCITTFax stream", code);
    return EOF;
}

inline int CCITTFaxStream::readWhiteCode()
{
    return readRunCode(false);
}

inline int CCITTFaxStream::readBlackCode()
{
    return readRunCode(true);
}

inline int CCITTFaxStream::readRunCode(bool blackRun)
{
    static constexpr int whiteLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    static constexpr int blackLengths[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const FaxCodeEntry *table = blackRun ? faxBlackTable.data() : faxWhiteTable.data();
    const int lookAhead = blackRun ? faxBlackLookBits : faxWhiteLookBits;
    const std::span<const int> lengths =
        blackRun ? std::span<const int>(blackLengths) : std::span<const int>(whiteLengths);
    int code = 0;
    if (endOfBlock) {
        code = lookBits(lookAhead);
        if (code == EOF) {
            dataEnded = true;
            return 1;
        }
        const FaxCodeEntry &e = table[code];
        if (e.length > 0) {
            eatBits(e.length);
            return e.value;
        }
    } else {
        // The data may end without padding: try each length so that a short final code is still found.
        for (const int n : lengths) {
            code = lookBits(n);
            if (code == EOF) {
                dataEnded = true;
                return 1;
            }
            code <<= lookAhead - n;
            const FaxCodeEntry &e = table[code];
            if (e.length == n) {
                eatBits(n);
                return e.value;
            }
        }
    }
    error(errSyntaxError, getPos(),
          blackRun ? "Bad black code ({0:04x}) in CCITTFax stream" : "Bad white code ({0:04x}) in CCITTFax stream",
          code);
    // A positive run keeps the row decoder moving.
    eatBits(1);
    return 1;
}

inline int CCITTFaxStream::readRun(bool blackRun)
{
    int total = 0;
    int code;
    do {
        code = blackRun ? readBlackCode() : readWhiteCode();
        total = std::min(total + code, maxRunSum);
    } while (code >= 64);
    return total;
}

inline void CCITTFaxStream::addPixels(long long a1, int blackPixels)
{
    int *line = codingLine.get();
    if (a1 > line[a0i]) {
        if (a1 > columns) {
            error(errSyntaxError, getPos(), "CCITTFax row is wrong length ({0:d})",
                  static_cast<int>(std::min<long long>(a1, INT_MAX)));
            err = true;
            a1 = columns;
        }
        if ((a0i & 1) ^ blackPixels) {
            if (a0i + 1 >= codingCapacity && !growLine(&codingLine, &codingCapacity, a0i + 2)) {
                // Out of memory: the row ends here, and the stream with it.
                codingLine.get()[a0i] = columns;
                eof = true;
                return;
            }
            ++a0i;
            line = codingLine.get();
        }
        line[a0i] = static_cast<int>(a1);
    }
}

inline void CCITTFaxStream::addPixelsNeg(long long a1, int blackPixels)
{
    int *line = codingLine.get();
    if (a1 > line[a0i]) {
        addPixels(a1, blackPixels);
    } else if (a1 < line[a0i]) {
        if (a1 < 0) {
            error(errSyntaxError, getPos(), "Invalid CCITTFax code");
            err = true;
            a1 = columns;
        }
        while (a0i > 0 && a1 <= line[a0i - 1]) {
            --a0i;
        }
        line[a0i] = static_cast<int>(a1);
    }
}

void CCITTFaxStream::reportBad2D(int code)
{
    error(errSyntaxError, getPos(), "Bad 2D code {0:04x} in CCITTFax stream", code);
    err = true;
}

// Moves b1 to the first changing element of the reference line right of a0 with the colour opposite to a0's;
// false (after reporting) when the reference line is overrun.
inline bool CCITTFaxStream::advanceB1(int code)
{
    const int a0 = codingLine.get()[a0i];
    while (ref(b1i) <= a0 && ref(b1i) < columns) {
        b1i += 2;
        if (b1i > columns + 1) {
            reportBad2D(code);
            return false;
        }
    }
    return true;
}

void CCITTFaxStream::decodeTwoDimRow()
{
    if (refCapacity < codingCapacity && !growLine(&refLine, &refCapacity, codingCapacity)) {
        // Out of memory: the part of the previous row that fits is the reference, white beyond it.
        eof = true;
    }
    const int *prev = codingLine.get();
    int *refs = refLine.get();
    const int limit = std::min(columns, refCapacity);
    int i = 0;
    for (; i < limit && prev[i] < columns; ++i) {
        refs[i] = prev[i];
    }
    refEnd = i;
    codingLine.get()[0] = 0;
    a0i = 0;
    b1i = 0;
    int blackPixels = 0;
    // Invariant: ref(b1i - 1) <= lastElement() < ref(b1i) < ref(b1i + 1) <= columns, except at the left edge
    // (codingLine[0] = ref(0) = 0) and at the right edge (ref(b1i) = ref(b1i + 1) = columns).
    while (lastElement() < columns && !err) {
        const int code = readModeCode();
        switch (code) {
        case twoDimPass:
            if (b1i + 1 < columns + 2) {
                addPixels(ref(b1i + 1), blackPixels);
                if (ref(b1i + 1) < columns) {
                    b1i += 2;
                }
            }
            break;
        case twoDimHoriz: {
            const int run1 = readRun(blackPixels);
            const int run2 = readRun(!blackPixels);
            addPixels(static_cast<long long>(lastElement()) + run1, blackPixels);
            if (lastElement() < columns) {
                addPixels(static_cast<long long>(lastElement()) + run2, blackPixels ^ 1);
            }
            advanceB1(code);
            break;
        }
        case twoDimVert0:
        case twoDimVertR1:
        case twoDimVertR2:
        case twoDimVertR3:
        case twoDimVertL1:
        case twoDimVertL2:
        case twoDimVertL3: {
            if (b1i > columns + 1) {
                reportBad2D(code);
                break;
            }
            static constexpr int offsets[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
            const int d = offsets[code];
            if (d >= 0) {
                addPixels(static_cast<long long>(ref(b1i)) + d, blackPixels);
            } else {
                addPixelsNeg(static_cast<long long>(ref(b1i)) + d, blackPixels);
            }
            blackPixels ^= 1;
            if (lastElement() < columns) {
                if (d >= 0 || b1i == 0) {
                    ++b1i;
                } else {
                    --b1i;
                }
                advanceB1(code);
            }
            break;
        }
        case EOF:
            addPixels(columns, 0);
            eof = true;
            break;
        default:
            reportBad2D(code);
            addPixels(columns, 0);
            break;
        }
    }
    // A row abandoned after an error is completed, so that it is delivered at its full width.
    if (lastElement() < columns) {
        addPixels(columns, 0);
    }
}

void CCITTFaxStream::decodeOneDimRow()
{
    codingLine.get()[0] = 0;
    a0i = 0;
    int blackPixels = 0;
    while (lastElement() < columns) {
        const int run = readRun(blackPixels);
        if (dataEnded) {
            // The data end inside the row: it is completed in one step, as a two-dimensional row is, rather than
            // one pixel per failed read (a cost that grew with Columns, and a striped row).
            addPixels(columns, 0);
            break;
        }
        addPixels(static_cast<long long>(lastElement()) + run, blackPixels);
        blackPixels ^= 1;
    }
}

// Reads what follows a row: end-of-line codes, fill bits, the next row's tag bit and the end of the block.
void CCITTFaxStream::finishRow()
{
    bool gotEOL = false;
    if (!endOfBlock && row == rows - 1) {
        eof = true;
    } else if (endOfLine || !byteAlign) {
        // With byte alignment and no end-of-line codes, zero fill bits followed by the zero bits that begin the
        // next row can look like an end-of-line code, so it is not looked for then.
        int code = lookBits(12);
        if (endOfLine) {
            while (code != EOF && code != endOfLineCode) {
                eatBits(1);
                code = lookBits(12);
            }
        } else {
            while (code == 0) {
                eatBits(1);
                code = lookBits(12);
            }
        }
        if (code == endOfLineCode) {
            eatBits(12);
            gotEOL = true;
        }
    }
    // Producers differ on whether rows are aligned after an end-of-line code; aligning only rows without one
    // reads both forms.
    if (byteAlign && !gotEOL) {
        inputBits &= ~7;
    }
    if (lookBits(1) == EOF) {
        eof = true;
    }
    if (!eof && encoding > 0) {
        nextLine2D = !lookBits(1);
        eatBits(1);
    }
    if (endOfBlock && !endOfLine && byteAlign) {
        // End-of-line codes were not looked for above; two in a row still mark the end of the block.
        if (lookBits(24) == 0x001001) {
            eatBits(12);
            gotEOL = true;
        }
    }
    if (endOfBlock && gotEOL) {
        if (lookBits(12) == endOfLineCode) {
            skipEndOfBlock();
        }
        return;
    }
    // Only data known to carry end-of-line codes are resynchronised; otherwise decoding on from where the
    // damaged row stopped recovers more rows.
    if (err && endOfLine) {
        resynchronise();
    }
}

// The end-of-facsimile-block code of T.6, or the return-to-control sequence of T.4 (six end-of-line codes).
void CCITTFaxStream::skipEndOfBlock()
{
    eatBits(12);
    if (encoding > 0) {
        lookBits(1);
        eatBits(1);
    }
    if (encoding >= 0) {
        for (int i = 0; i < 4; ++i) {
            if (lookBits(12) != endOfLineCode) {
                error(errSyntaxError, getPos(), "Bad RTC code in CCITTFax stream");
            }
            eatBits(12);
            if (encoding > 0) {
                lookBits(1);
                eatBits(1);
            }
        }
    }
    eof = true;
}

// After a damaged row, skips to the next end-of-line code. When the data end first, the stream ends after the
// damaged row, which is still delivered.
void CCITTFaxStream::resynchronise()
{
    int code;
    while (true) {
        code = lookBits(13);
        if (code == EOF) {
            eof = true;
            return;
        }
        if ((code >> 1) == endOfLineCode) {
            break;
        }
        eatBits(1);
    }
    eatBits(12);
    if (encoding > 0) {
        eatBits(1);
        nextLine2D = !(code & 1);
    }
}

bool CCITTFaxStream::decodeRow()
{
    if (eof) {
        return false;
    }
    err = false;
    if (nextLine2D) {
        decodeTwoDimRow();
    } else {
        decodeOneDimRow();
    }
    finishRow();
    const int *line = codingLine.get();
    if (line[0] > 0) {
        a0i = 0;
    } else {
        a0i = 1;
    }
    outputBits = line[a0i];
    if (row < INT_MAX) {
        ++row;
    }
    return true;
}

inline int CCITTFaxStream::assembleByte()
{
    const int *line = codingLine.get();
    int out;
    if (outputBits >= 8) {
        out = (a0i & 1) ? 0x00 : 0xff;
        outputBits -= 8;
        if (outputBits == 0 && line[a0i] < columns) {
            ++a0i;
            outputBits = line[a0i] - line[a0i - 1];
        }
    } else {
        int bits = 8;
        out = 0;
        do {
            if (outputBits > bits) {
                out <<= bits;
                if (!(a0i & 1)) {
                    out |= 0xff >> (8 - bits);
                }
                outputBits -= bits;
                bits = 0;
            } else {
                out <<= outputBits;
                if (!(a0i & 1)) {
                    out |= 0xff >> (8 - outputBits);
                }
                bits -= outputBits;
                outputBits = 0;
                if (line[a0i] < columns) {
                    ++a0i;
                    if (a0i > columns) {
                        error(errSyntaxError, getPos(), "Bad bits {0:04x} in CCITTFax stream", bits);
                        err = true;
                        break;
                    }
                    outputBits = line[a0i] - line[a0i - 1];
                } else if (bits > 0) {
                    out <<= bits;
                    bits = 0;
                }
            }
        } while (bits);
    }
    out &= 0xff;
    if (black) {
        out ^= 0xff;
    }
    return out;
}

int CCITTFaxStream::nextByte()
{
    if (outputBits == 0 && !decodeRow()) {
        return EOF;
    }
    return assembleByte();
}

std::optional<std::string> CCITTFaxStream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 2) {
        return {};
    }
    std::string invocation = "<< ";
    if (encoding != 0) {
        GooString::appendf(invocation, "/K {0:d} ", encoding);
    }
    if (endOfLine) {
        invocation.append("/EndOfLine true ");
    }
    if (byteAlign) {
        invocation.append("/EncodedByteAlign true ");
    }
    GooString::appendf(invocation, "/Columns {0:d} ", columns);
    if (rows != 0) {
        GooString::appendf(invocation, "/Rows {0:d} ", rows);
    }
    if (!endOfBlock) {
        invocation.append("/EndOfBlock false ");
    }
    if (black) {
        invocation.append("/BlackIs1 true ");
    }
    invocation.append(">> /CCITTFaxDecode filter\n");
    return appendPSFilter(str, psLevel, indent, invocation.c_str());
}

bool CCITTFaxStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}
