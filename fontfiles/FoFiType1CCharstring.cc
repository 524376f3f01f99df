// Type 2 charstrings to Type 1 charstrings, and the eexec and string output the font-program writers share.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/SaturatingCast.h"
#include "fontfiles/FoFiType1C.h"
#include "fontfiles/PostScriptNames.h"

namespace {

// Type 1 charstring operators.
constexpr char t1Hstem = 1, t1Vstem = 3, t1Vmoveto = 4, t1Rlineto = 5, t1Hlineto = 6, t1Vlineto = 7,
               t1Rrcurveto = 8, t1Closepath = 9, t1Hsbw = 13, t1Endchar = 14, t1Rmoveto = 21, t1Hmoveto = 22,
               t1Vhcurveto = 30, t1Hvcurveto = 31, t1Escape = 12, t1Seac = 6, t1Div = 12;

// Any fixed bytes do: the interpreter drops the first lenIV (4) bytes of a charstring after decrypting it.
constexpr char fillerBytes[4] = {0, 0, 0, 0};

// Type 2 allows ten levels of subroutine calls; deeper chains come only from broken or hostile fonts.
constexpr size_t maxSubrDepth = 64;
// A Type 1 charstring is read into one PostScript string by RD.
constexpr size_t maxCharstringLength = 65535;
// What one conversion may spend, in tokens read and bytes of charstrings written. Without a bound a small font
// of many glyphs, each calling a subroutine chain that fills its 64 KB, would write gigabytes, and a
// CIDFontType 0 program holds all its charstrings in memory. The URW fonts use about 3 times their length
// (subroutines expanded, the short curve forms spelt out); the floor leaves room for small subsets whose few
// glyphs share large subroutines, and the ceiling lies far above the largest CJK fonts (65535 glyphs in some tens
// of megabytes).
constexpr long long minConversionWork = 1LL << 20;
// The budget follows the font's length. Below 16384 bytes the floor of 1048576 decides, above 8 MB
// (2^29 / 64) the ceiling; a font of 100000 bytes gets 6400000.
constexpr long long conversionWorkPerFontByte = 64;
constexpr long long maxConversionWork = 1LL << 29;

// One step of the Type 1 encryption (eexec and charstrings alike): the cipher byte of p, the register advanced
// over it. Unsigned: the product passes the int range.
unsigned char encryptByte(unsigned char p, unsigned short &r)
{
    // The plain byte is masked with the high byte of r, and the cipher byte feeds the next state,
    // so bytes must pass here once and in output order. With r = 55665 (0xD971) a zero byte
    // becomes 0xD9.
    const auto c = static_cast<unsigned char>(p ^ (r >> 8));
    r = static_cast<unsigned short>((static_cast<unsigned int>(c) + r) * 52845u + 22719u);
    return c;
}

// Subroutine operands are stored minus this bias. With 200 subroutines the operand -107 calls
// number 0 and 92 calls number 199; with 1240 of them number 0 is written as -1131.
int subrBias(int count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

void appendBigEndian32(std::string &buf, unsigned int v)
{
    buf += static_cast<char>(v >> 24);
    buf += static_cast<char>(v >> 16);
    buf += static_cast<char>(v >> 8);
    buf += static_cast<char>(v);
}

// The value of a sum or negation written as a real when any operand that went into it was one.
struct Value
{
    double num;
    bool isFP;
};

Value operator+(Value a, Value b)
{
    return {a.num + b.num, a.isFP || b.isFP};
}

Value operator-(Value a)
{
    return {-a.num, a.isFP};
}

} // namespace

// Resets what the glyphs of one conversion share. Each converter calls it before its first
// cvtGlyph; without that, a budget spent by an earlier conversion would refuse the new glyphs.
void FoFiType1C::startConversion()
{
    workLeft = std::clamp(conversionWorkPerFontByte * fileLength, minConversionWork, maxConversionWork);
    limitReported = false;
    glyphFailed = false;
    glyphChain.clear();
}

// Only the first limit met in a conversion is reported; a later one of another kind takes effect
// silently.
void FoFiType1C::reportLimit(const char *message)
{
    if (!limitReported) {
        error(errSyntaxWarning, -1, message);
        limitReported = true;
    }
}

// An overlong glyph fails alone, while a spent budget also sets workLeft to 0, which makes
// cvtGlyph refuse the glyphs that follow. The length is compared as a signed number because
// workLeft can be -1 here, after the decrement in cvtGlyph.
bool FoFiType1C::glyphLimitReached(const std::string &charBuf)
{
    const size_t length = charBuf.size() - glyphStart;
    if (length > maxCharstringLength) {
        reportLimit("CFF glyph expands beyond the 65535 bytes of a Type 1 charstring: it is left out");
        glyphFailed = true;
    } else if (static_cast<long long>(length) > workLeft) {
        reportLimit("CFF font's charstrings expand too far: the glyphs after the limit are left out");
        glyphFailed = true;
        workLeft = 0;
    }
    return glyphFailed;
}

const Type1COp &FoFiType1C::slot(int i) const
{
    // An index outside the array gets this default operand, so the caller still receives a valid
    // reference.
    static const Type1COp zero;
    return i >= 0 && i < maxOps ? ops[static_cast<size_t>(i)] : zero;
}

void FoFiType1C::writeOperand(int i, std::string &charBuf) const
{
    cvtNum(slot(i).num, slot(i).isFP, charBuf);
}

void FoFiType1C::cvtNum(double x, bool isFP, std::string &charBuf)
{
    if (isFP) {
        if (x >= -32768 && x < 32768) {
            // x × 256 / 256: Type 1 charstrings have no real numbers.
            const int y = saturatingCast<int>(x * 256.0);
            // 0.5 becomes the integer 128, then 256 and div: FF 00 00 00 80, FF 00 00 01 00, 0C
            // 0C.
            charBuf += static_cast<char>(255);
            appendBigEndian32(charBuf, static_cast<unsigned int>(y));
            // The explicit length is needed because the bytes include zeros, at which a plain C
            // string would end.
            charBuf.append("\xff\x00\x00\x01\x00", 5);
            charBuf += t1Escape;
            charBuf += t1Div;
            return;
        }
        // Too large for the divide form: rounded, so that the operator still gets every operand.
        x = std::round(x);
    }
    const int v = saturatingCast<int>(x);
    // One byte from 32 to 246 holds the number; 0 is written as 139.
    if (v >= -107 && v <= 107) {
        charBuf += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        // The first byte, 247 to 250, carries the high part. 500 gives 392 after the subtraction,
        // so 248 and 136, read back as 1 * 256 + 136 + 108.
        charBuf += static_cast<char>((v - 108) / 256 + 247);
        charBuf += static_cast<char>((v - 108) % 256);
    } else if (v >= -1131 && v <= -108) {
        // The mirror of the positive form with first bytes 251 to 254: -500 is written as 252 and
        // 136.
        charBuf += static_cast<char>((-v - 108) / 256 + 251);
        charBuf += static_cast<char>((-v - 108) % 256);
    } else {
        charBuf += static_cast<char>(255);
        appendBigEndian32(charBuf, static_cast<unsigned int>(v));
    }
}

// Writes the hsbw that a Type 1 charstring must start with, its side bearing always 0. A width
// operand is a difference from nominalWidthX: with a nominal width of 500, an operand of 80 gives
// 580. Callers pass useOp only when there is at least one operand.
void FoFiType1C::cvtGlyphWidth(bool useOp, std::string &charBuf, const Type1CPrivateDict &pDict)
{
    double width = pDict.defaultWidthX;
    bool isFP = pDict.defaultWidthXFP;
    if (useOp) {
        width = pDict.nominalWidthX + ops[0].num;
        isFP = pDict.nominalWidthXFP || ops[0].isFP;
        // The width is the lowest operand. Moving the others down lets the operator code read its
        // own operands from slot 0, with or without a width.
        std::copy(ops.begin() + 1, ops.begin() + nOps, ops.begin());
        --nOps;
    }
    cvtNum(0, false, charBuf);
    cvtNum(width, isFP, charBuf);
    charBuf += t1Hsbw;
}

// Converts one charstring, calling itself through cvtSubrCall for subroutines, whose code lands
// inline in the same buffer. Only the top call sets up the glyph state, and only it encrypts, once
// the expansion is complete. The chain holds the offsets of the charstrings now open, and callers
// hand it over empty for a top call.
void FoFiType1C::cvtGlyph(int offset, int nBytes, std::string &charBuf, const Type1CIndex &subrIdx,
                          const Type1CPrivateDict &pDict, bool top, std::vector<int> &chain)
{
    // A charstring that is already open would call itself without end, directly or through others,
    // so the repeated call adds nothing.
    if (std::find(chain.begin(), chain.end(), offset) != chain.end()) {
        return;
    }
    if (top) {
        glyphStart = charBuf.size();
        // Set anew for each glyph, so one that grew too long does not affect the next, while an
        // exhausted budget does.
        glyphFailed = workLeft <= 0;
        if (glyphFailed) {
            return;
        }
        charBuf.append(fillerBytes, sizeof fillerBytes);
        nOps = 0;
        nHints = 0;
        awaitingWidth = true;
        openPath = false;
    }
    chain.push_back(offset);
    // Computed in long long because offset plus length can pass the int range.
    const long long end = static_cast<long long>(offset) + nBytes;
    int pos = offset;
    while (pos < end && !glyphFailed) {
        bool ok = true;
        pos = getOp(pos, true, &ok);
        if (!ok) {
            break;
        }
        // Tokens in subroutines are charged too, so nested calls that write no bytes still use up
        // the budget.
        if (--workLeft < 0) {
            glyphLimitReached(charBuf);
            break;
        }
        // Numbers stay on the stack until an operator arrives; the operator is taken off the top,
        // leaving just its operands.
        if (nOps > 0 && !ops[static_cast<size_t>(nOps - 1)].isNum) {
            --nOps;
            cvtOperator(ops[static_cast<size_t>(nOps)].op, &pos, charBuf, subrIdx, pDict, chain);
            glyphLimitReached(charBuf);
        }
    }
    // Only nested repeats are blocked: once closed, the same subroutine may be called again by
    // this glyph.
    chain.pop_back();
    if (!top) {
        return;
    }
    if (glyphFailed) {
        // Drops the partial glyph, filler included, so the buffer is as it was before the call.
        charBuf.resize(glyphStart);
        return;
    }
    workLeft -= static_cast<long long>(charBuf.size() - glyphStart);
    // The charstring key. It starts afresh for each glyph because an interpreter decrypts
    // charstrings one by one, and the filler bytes are encrypted along with the rest.
    unsigned short r = 4330;
    for (size_t i = glyphStart; i < charBuf.size(); ++i) {
        charBuf[i] = static_cast<char>(encryptByte(static_cast<unsigned char>(charBuf[i]), r));
    }
}

// One Type 2 operator, its operands on the stack, as Type 1 operators.
void FoFiType1C::cvtOperator(int op, int *pos, std::string &charBuf, const Type1CIndex &subrIdx,
                             const Type1CPrivateDict &pDict, std::vector<int> &chain)
{
    // In Type 2 the width may precede the operands of the first stem, mask, move or endchar
    // operator. Only that first one can take it, and its test on the operand count tells whether a
    // width is there.
    auto width = [&](bool useOp) {
        if (awaitingWidth) {
            cvtGlyphWidth(useOp, charBuf, pDict);
            awaitingWidth = false;
        }
    };
    // Type 2 closes a contour implicitly at the next move or at the end; Type 1 needs the operator
    // written out.
    auto close = [&] {
        if (openPath) {
            charBuf += t1Closepath;
            openPath = false;
        }
    };
    auto value = [&](int i) { return Value{slot(i).num, slot(i).isFP}; };
    auto putValue = [&](Value v) { cvtNum(v.num, v.isFP, charBuf); };
    // Operands by stack slot, `zero` standing for the integer 0; emit adds the operator.
    static constexpr int zero = -1;
    auto put = [&](std::initializer_list<int> slots) {
        for (const int i : slots) {
            i == zero ? cvtNum(0, false, charBuf) : writeOperand(i, charBuf);
        }
    };
    auto emit = [&](std::initializer_list<int> slots, char t1Op) {
        put(slots);
        charBuf += t1Op;
    };
    auto draw = [&] {
        openPath = true;
        nOps = 0;
    };
    // Counted before width() may remove an operand, so code that loops over operands after it must
    // read nOps again, as the stem case does.
    int n = nOps;
    switch (op) {
    case 1:
    case 3: {
        width(n % 2 == 1);
        n = nOps;
        // Type 2 gives each stem relative to the end of the one before, Type 1 from the origin.
        // Operands 100 20 300 25 become stems 100 20 and 420 25.
        Value edge{0, false};
        for (int i = 0; i + 1 < n; i += 2) {
            const Value y = value(i), dy = value(i + 1);
            if (dy.num >= 0) {
                putValue(edge + y);
                putValue(dy);
            } else {
                // A negative extent is turned round: 700 -20 becomes 680 20. The running edge
                // below still moves by the signed values.
                putValue(edge + y + dy);
                putValue(-dy);
            }
            edge = edge + y + dy;
            charBuf += op == 1 ? t1Hstem : t1Vstem;
        }
        nHints += n / 2;
        nOps = 0;
        break;
    }
    case 18:
    // These stems are counted but not written; the count is needed to find the length of the masks
    // that follow.
    case 23:
        width(n % 2 == 1);
        nHints += nOps / 2;
        nOps = 0;
        break;
    case 19:
    case 20:
        width(n % 2 == 1);
        // Operands left before a mask are further stems. The mask takes one bit per stem and is
        // skipped, so 10 stems mean 2 bytes; otherwise its bytes would be read as operators.
        nHints += nOps / 2;
        *pos = static_cast<int>(std::min<long long>(static_cast<long long>(*pos) + (nHints + 7) / 8, INT_MAX));
        nOps = 0;
        break;
    case 21:
        width(n == 3);
        close();
        emit({0, 1}, t1Rmoveto);
        nOps = 0;
        break;
    case 22:
    case 4:
        width(n == 2);
        close();
        emit({0}, op == 22 ? t1Hmoveto : t1Vmoveto);
        nOps = 0;
        break;
    case 5:
        for (int i = 0; i + 1 < n; i += 2) {
            emit({i, i + 1}, t1Rlineto);
        }
        draw();
        break;
    case 6:
    case 7:
        for (int i = 0; i < n; ++i) {
            // Directions alternate, starting horizontal for 6 and vertical for 7.
            emit({i}, (i % 2 == 0) == (op == 6) ? t1Hlineto : t1Vlineto);
        }
        draw();
        break;
    case 8:
        for (int i = 0; i + 5 < n; i += 6) {
            emit({i, i + 1, i + 2, i + 3, i + 4, i + 5}, t1Rrcurveto);
        }
        draw();
        break;
    case 24: {
        int i = 0;
        // The last two operands belong to the closing line: of 14, slots 0 to 11 make two curves
        // and 12 and 13 the line.
        for (; i < n - 2; i += 6) {
            emit({i, i + 1, i + 2, i + 3, i + 4, i + 5}, t1Rrcurveto);
        }
        if (n - i >= 2) {
            emit({i, i + 1}, t1Rlineto);
        }
        draw();
        break;
    }
    case 25: {
        int i = 0;
        // The last six operands are kept for the curve: of 10, slots 0 to 3 make two lines and the
        // curve starts at slot 4.
        for (; i < n - 6; i += 2) {
            emit({i, i + 1}, t1Rlineto);
        }
        emit({i, i + 1, i + 2, i + 3, i + 4, i + 5}, t1Rrcurveto);
        draw();
        break;
    }
    case 26: {
        int i = 0;
        // Both tangents are vertical, so x parts are zero. An odd count means that the first curve
        // alone has a starting x, in slot 0.
        if (n % 2 == 1) {
            emit({0, 1, 2, 3, zero, 4}, t1Rrcurveto);
            i = 5;
        }
        for (; i + 3 < n; i += 4) {
            emit({zero, i, i + 1, i + 2, zero, i + 3}, t1Rrcurveto);
        }
        draw();
        break;
    }
    case 27: {
        int i = 0;
        // The horizontal counterpart. The extra operand is the starting y but comes first, hence
        // slots 1 and 0 in swapped order.
        if (n % 2 == 1) {
            emit({1, 0, 2, 3, 4, zero}, t1Rrcurveto);
            i = 5;
        }
        for (; i + 3 < n; i += 4) {
            emit({i, zero, i + 1, i + 2, i + 3, zero}, t1Rrcurveto);
        }
        draw();
        break;
    }
    case 30:
    case 31: {
        // Curves alternate between starting vertical and starting horizontal. With 9 operands the
        // first four make a short curve and the last five the general one.
        bool vertical = op == 30;
        for (int i = 0; i + 3 < n; i += 4) {
            // A fifth operand moves the end point off the tangent: one general curve.
            if (n - i == 5) {
                if (vertical) {
                    emit({zero, i, i + 1, i + 2, i + 3, i + 4}, t1Rrcurveto);
                } else {
                    emit({i, zero, i + 1, i + 2, i + 4, i + 3}, t1Rrcurveto);
                }
                break;
            }
            emit({i, i + 1, i + 2, i + 3}, vertical ? t1Vhcurveto : t1Hvcurveto);
            vertical = !vertical;
        }
        draw();
        break;
    }
    case 14:
        width(n == 1 || n == 5);
        close();
        if (nOps == 0) {
            charBuf += t1Endchar;
        } else if (nOps == 4) {
            // Four operands build an accented character from two others. Type 1 wants the accent's
            // side bearing in front, which is 0 like the one in hsbw, and seac ends the charstring
            // itself.
            put({zero, 0, 1, 2, 3});
            charBuf += t1Escape;
            charBuf += t1Seac;
        }
        nOps = 0;
        break;
    case 0x0C23: // flex: the depth operand is dropped
        emit({0, 1, 2, 3, 4, 5}, t1Rrcurveto);
        emit({6, 7, 8, 9, 10, 11}, t1Rrcurveto);
        draw();
        break;
    case 0x0C22: // hflex
        emit({0, zero, 1, 2, 3, zero}, t1Rrcurveto);
        // The second curve undoes the rise of the first by the negated slot 2, so the flex ends at
        // its starting height.
        put({4, zero, 5});
        putValue(-value(2));
        emit({6, zero}, t1Rrcurveto);
        draw();
        break;
    case 0x0C24: // hflex1
        emit({0, 1, 2, 3, 4, zero}, t1Rrcurveto);
        put({5, zero, 6, 7, 8});
        // The last y step cancels the earlier ones: steps of 5, 20 and -18 give -7.
        putValue(-(value(1) + value(3) + value(7)));
        charBuf += t1Rrcurveto;
        draw();
        break;
    case 0x0C25: { // flex1: the last point returns to the start in the smaller direction
        emit({0, 1, 2, 3, 4, 5}, t1Rrcurveto);
        Value dx{0, false}, dy{0, false};
        for (int k = 0; k < 10; k += 2) {
            dx = dx + value(k);
            dy = dy + value(k + 1);
        }
        put({6, 7, 8, 9});
        // The single last operand runs along the larger total. With sums of 100 and 3 it is the x
        // step, and y gets -3.
        if (std::fabs(dx.num) > std::fabs(dy.num)) {
            put({10});
            putValue(-dy);
        } else {
            putValue(-dx);
            put({10});
        }
        charBuf += t1Rrcurveto;
        draw();
        break;
    }
    case 10:
    // The stack is kept across the call and the return, since a subroutine may use its caller's
    // operands or leave some for it.
    case 29:
        cvtSubrCall(op == 29, charBuf, subrIdx, pDict, chain);
        break;
    case 11:
        break;
    case 15:
        // Writes nothing of its own, but can still be the operator that brings the width.
        width(n > 0);
        nOps = 0;
        break;
    default:
        // An operator without a case is dropped with its operands, which would otherwise shift
        // those of the next one.
        nOps = 0;
        break;
    }
}

// Expands a subroutine in place, as the output has no subroutines. The number is taken off the
// stack first; a call that cannot be resolved then adds nothing and the glyph goes on.
void FoFiType1C::cvtSubrCall(bool global, std::string &charBuf, const Type1CIndex &subrIdx,
                             const Type1CPrivateDict &pDict, std::vector<int> &chain)
{
    if (nOps == 0) {
        return;
    }
    --nOps;
    const Type1CIndex &index = global ? gsubrIdx : subrIdx;
    // A negative position marks a missing INDEX, as localSubrs sets it.
    if (index.pos < 0) {
        return;
    }
    // The sum is taken in long long because a saturated operand plus the bias can pass the int
    // range.
    const long long number = static_cast<long long>(saturatingCast<int>(ops[static_cast<size_t>(nOps)].num)) +
                             (global ? gsubrBias : subrBias(index.len));
    if (number < 0 || number >= index.len) {
        return;
    }
    bool ok = true;
    Type1CIndexVal val;
    getIndexVal(index, static_cast<int>(number), &val, &ok);
    if (!ok || val.pos == chain.back()) {
        return;
    }
    // The chain also holds the glyph itself, so 65 entries mean 64 open subroutines.
    if (chain.size() > maxSubrDepth) {
        reportLimit("CFF charstring subroutines nest deeper than 64 levels: the deeper calls are dropped");
        return;
    }
    cvtGlyph(val.pos, val.len, charBuf, subrIdx, pDict, false, chain);
}

// For text only: the length comes from strlen, so binary charstrings must go through
// eexecWriteCharstring.
void FoFiType1C::eexecWrite(Type1CEexecBuf &eb, const char *s)
{
    eexecWriteCharstring(eb, reinterpret_cast<const unsigned char *>(s), std::strlen(s));
}

// The register in eb runs on through the whole encrypted section, so all of it must be written in
// order through the same eb. Glyph bytes arrive already encrypted as charstrings and get this
// second layer here. Each byte makes two digits, so a line ends after exactly 32 bytes.
void FoFiType1C::eexecWriteCharstring(Type1CEexecBuf &eb, const unsigned char *s, size_t n)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = encryptByte(s[i], eb.r1);
        eb.outputFunc(eb.outputStream, std::string_view(&hexDigits[c >> 4], 1));
        eb.outputFunc(eb.outputStream, std::string_view(&hexDigits[c & 0x0f], 1));
        eb.line += 2;
        if (eb.line == 64) {
            eb.outputFunc(eb.outputStream, "\n");
            eb.line = 0;
        }
    }
}

// The glyph is converted into a buffer first because its length stands in front of it. A failed
// glyph writes nothing at all, so its name is absent from CharStrings.
void FoFiType1C::eexecCvtGlyph(Type1CEexecBuf &eb, const char *glyphName, int offset, int nBytes,
                               const Type1CIndex &subrIdx, const Type1CPrivateDict &pDict)
{
    glyphBuf.clear();
    glyphChain.clear();
    cvtGlyph(offset, nBytes, glyphBuf, subrIdx, pDict, true, glyphChain);
    if (glyphFailed) {
        return;
    }
    glyphEntry = "/";
    appendPSName(glyphEntry, glyphName);
    // The length includes the filler bytes. Exactly one space may follow RD, since readstring
    // takes the next bytes as data.
    GooString::appendf(glyphEntry, " {0:uld} RD ", static_cast<unsigned long>(glyphBuf.size()));
    eexecWrite(eb, glyphEntry.c_str());
    eexecWriteCharstring(eb, reinterpret_cast<const unsigned char *>(glyphBuf.data()), glyphBuf.size());
    eexecWrite(eb, " ND\n");
}

void FoFiType1C::writePSString(const char *s, FontFileOutputFunc outputFunc, void *outputStream)
{
    // Pieces of about 64 bytes, each ended by a backslash and a line end that the string does not hold.
    std::string piece = "(";
    for (; *s; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '(' || c == ')' || c == '\\') {
            piece += '\\';
            piece += static_cast<char>(c);
        } else if (c >= 32 && c <= 127) {
            piece += static_cast<char>(c);
        } else {
            piece += '\\';
            // Three octal digits are written even for small values, so a digit that follows cannot
            // be read as part of the escape; 233 becomes \351.
            piece += static_cast<char>('0' + ((c >> 6) & 7));
            piece += static_cast<char>('0' + ((c >> 3) & 7));
            piece += static_cast<char>('0' + (c & 7));
        }
        // Tested after a whole character, so no escape is split between two pieces.
        if (piece.size() >= 64) {
            piece += "\\\n";
            outputFunc(outputStream, piece);
            piece.clear();
        }
    }
    piece += ')';
    outputFunc(outputStream, piece);
}
