/*
 * Reads a bare CFF font from memory or a file and turns its dictionaries, charset and encoding
 * into plain tables for the rest of the font code. The public make functions and load end in
 * parse, which gives either a fully read font or null. Its steps depend on each other: the leading
 * INDEXes first, then the dictionaries, then the CharStrings INDEX, whose count sets the glyph
 * number that the FDSelect, charset and encoding readers need. Dictionary operands pass through
 * one shared stack, ops and nOps, which getOp fills and which must be used before the next entry
 * is read. Most readers report failure through the shared flag parsedOk, which parse sets once and
 * the rest only clear.
 */
#include "fontfiles/FoFiType1C.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "base/gstrtod.h"
#include "fontfiles/CFFTables.h"
#include "fontfiles/FontEncodingTables.h"

namespace {

// Positions computed from values in the font can leave the int range; clamped, they still fail every read.
int clampPos(long long pos)
{
    return static_cast<int>(std::clamp<long long>(pos, INT_MIN, INT_MAX));
}

// The subroutine-number bias of a Subrs INDEX with that many elements.
int subrBias(int count)
{
    // Charstrings call subroutine i as i minus this bias, so that short operands reach as many as
    // possible. With 1239 subroutines, operand -107 calls number 0; with 1240, operand -1131 does.
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// A real of the CFF DICT form is at most this many characters long; longer ones end here.
constexpr int maxRealChars = 64;

} // namespace

std::unique_ptr<FoFiType1C> FoFiType1C::make(std::vector<unsigned char> &&bytes)
{
    auto font = std::make_unique<FoFiType1C>(std::move(bytes), PrivateTag());
    // The conditional builds a new pointer from its chosen branch, so font has to be moved: a
    // unique_ptr cannot be copied.
    return font->parse() ? std::move(font) : nullptr;
}

std::unique_ptr<FoFiType1C> FoFiType1C::make(std::span<const unsigned char> bytes)
{
    auto font = std::make_unique<FoFiType1C>(bytes, PrivateTag());
    return font->parse() ? std::move(font) : nullptr;
}

// A file that cannot be read and a file that cannot be parsed both give null; the caller cannot
// tell them apart.
std::unique_ptr<FoFiType1C> FoFiType1C::load(const char *path)
{
    std::optional<std::vector<unsigned char>> bytes = readFile(path);
    return bytes ? make(std::move(*bytes)) : nullptr;
}

FoFiType1C::FoFiType1C(std::vector<unsigned char> &&bytes, PrivateTag) : FoFiBase(std::move(bytes)) {}

FoFiType1C::FoFiType1C(std::span<const unsigned char> bytes, PrivateTag) : FoFiBase(bytes) {}

FoFiType1C::~FoFiType1C() = default;

const char *FoFiType1C::getName() const
{
    return name ? name->c_str() : nullptr;
}

// Filled by buildEncoding, which parse skips for fonts whose Top DICT opens with opROS or
// opSyntheticBase. The table is either a static one or lies in ownedEncoding, so callers must not
// free it nor use it after the font is gone.
const char *const *FoFiType1C::getEncodingA() const
{
    return encoding;
}

// Reads the stack as the last readDictEntry left it; the next call to that method overwrites the
// operands.
int FoFiType1C::intOperand(int i) const
{
    return saturatingCast<int>(ops[i].num);
}

bool FoFiType1C::parse()
{
    parsedOk = true;
    // Some producers put one stray byte before the header.
    bool ok = true;
    // A CFF header opens with major version 1, so any other first byte is taken for the stray one.
    // Offsets in the font count from the header, which is why the start of the data moves once
    // here instead of each read being corrected.
    if (fileLength > 0 && getU8(0, &ok) != 1) {
        ++fileData;
        --fileLength;
    }
    // Generous for fonts whose font dictionaries share one Private DICT, linear in the font's length all the same.
    privateScanBudget = 16LL * fileLength + 65536;
    if (!readHeaderAndIndexes() || !readFontDicts()) {
        return false;
    }
    // Position 0 is the header, so no CharStrings INDEX can begin there, and a font without one
    // has no glyphs to offer.
    if (topDict.charStringsOffset <= 0) {
        return false;
    }
    getIndex(topDict.charStringsOffset, &charStringsIdx, &parsedOk);
    if (!parsedOk) {
        return false;
    }
    // Must be set before the calls below: the FDSelect array and a custom charset are sized by it,
    // and the encoding reader stops at it.
    nGlyphs = charStringsIdx.len;
    if (topDict.firstOp == opROS) {
        readFDSelect();
        if (!parsedOk) {
            return false;
        }
    }
    if (!readCharset()) {
        return false;
    }
    if (topDict.firstOp != opROS && topDict.firstOp != opSyntheticBase) {
        buildEncoding();
    }
    // buildEncoding returns nothing and reports through the flag, so a broken custom encoding
    // rejects the whole font here.
    return parsedOk;
}

// The four INDEXes follow one another with no offsets of their own, so each is found only from the
// end of the one before. Byte 2 of the header is the header's size and so the start of the first.
bool FoFiType1C::readHeaderAndIndexes()
{
    const int hdrSize = getU8(2, &parsedOk);
    getIndex(hdrSize, &nameIdx, &parsedOk);
    getIndex(nameIdx.endPos, &topDictIdx, &parsedOk);
    getIndex(topDictIdx.endPos, &stringIdx, &parsedOk);
    getIndex(stringIdx.endPos, &gsubrIdx, &parsedOk);
    // One check is enough for all four reads: after a failure the positions are still clamped
    // ints, later reads are bounds-checked, and none of them sets the flag again.
    if (!parsedOk) {
        return false;
    }
    gsubrBias = subrBias(gsubrIdx.len);
    if (nameIdx.len < 1) {
        return false;
    }
    Type1CIndexVal val;
    // Element 0 here belongs with element 0 of the Top DICT INDEX in readTopDict; further fonts of
    // a set are not read.
    getIndexVal(nameIdx, 0, &val, &parsedOk);
    if (!parsedOk || !checkRegion(val.pos, val.len)) {
        return false;
    }
    name.emplace(reinterpret_cast<const char *>(fileData + val.pos), static_cast<size_t>(val.len));
    return true;
}

// The Top DICT, and the Private DICT of an 8-bit font or the FDArray of a CID-keyed one.
bool FoFiType1C::readFontDicts()
{
    readTopDict();
    if (!parsedOk) {
        return false;
    }
    if (topDict.firstOp != opROS) {
        // An 8-bit font is treated as having a single font dictionary, so its private values sit
        // at index 0 just as those of a CID-keyed font with one entry.
        nFDs = 1;
        privateDicts.resize(1);
        readPrivateDict(topDict.privateOffset, topDict.privateSize, privateDicts[0]);
        return parsedOk;
    }
    if (topDict.fdArrayOffset == 0) {
        // A CID-keyed font without an FDArray is accepted and gets one dictionary of default
        // values.
        nFDs = 1;
        privateDicts.resize(1);
        return true;
    }
    Type1CIndex fdIdx;
    getIndex(topDict.fdArrayOffset, &fdIdx, &parsedOk);
    if (!parsedOk || fdIdx.len < 1) {
        return false;
    }
    nFDs = fdIdx.len;
    privateDicts.resize(static_cast<size_t>(nFDs));
    for (int i = 0; i < nFDs && parsedOk; ++i) {
        Type1CIndexVal val;
        getIndexVal(fdIdx, i, &val, &parsedOk);
        if (parsedOk) {
            readFD(val.pos, val.len, privateDicts[static_cast<size_t>(i)]);
        }
    }
    return parsedOk;
}

// In a DICT the operands precede their operator. This collects tokens until an operator arrives,
// takes it off the stack and returns it, leaving nOps as the operand count. The bytes 239, 247,
// 92, 18 give operands 100 and 200 and return 18. The result -1 means either the end of the DICT
// or a failed read, and parsedOk tells which; operands left without an operator are ignored.
int FoFiType1C::readDictEntry(int *pos, int end)
{
    nOps = 0;
    while (*pos < end) {
        *pos = getOp(*pos, false, &parsedOk);
        if (!parsedOk) {
            return -1;
        }
        // A full stack drops the operator as well, so the entry never completes.
        if (nOps > 0 && !ops[nOps - 1].isNum) {
            --nOps;
            return ops[nOps].op;
        }
    }
    return -1;
}

void FoFiType1C::readTopDict()
{
    topDict = Type1CTopDict();
    Type1CIndexVal val;
    getIndexVal(topDictIdx, 0, &val, &parsedOk);
    if (!parsedOk) {
        return;
    }
    int pos = val.pos;
    const int end = val.pos + val.len;
    for (int op; (op = readDictEntry(&pos, end)) >= 0;) {
        // CFF puts ROS first in the Top DICT of a CID-keyed font, so the first operator decides
        // which kind of font this is, and the rest of parsing branches on it.
        if (topDict.firstOp < 0) {
            topDict.firstOp = op;
        }
        switch (op) {
        case 0:
            topDict.versionSID = intOperand(0);
            break;
        case 1:
            topDict.noticeSID = intOperand(0);
            break;
        // Two-byte operators start with 12, and getOp returns them as 0x0C00 plus the second byte:
        // 12 7 becomes 0x0C07.
        case 0x0C00:
            topDict.copyrightSID = intOperand(0);
            break;
        case 2:
            topDict.fullNameSID = intOperand(0);
            break;
        case 3:
            topDict.familyNameSID = intOperand(0);
            break;
        case 4:
            topDict.weightSID = intOperand(0);
            break;
        case 0x0C01:
            topDict.isFixedPitch = intOperand(0);
            break;
        case 0x0C02:
            topDict.italicAngle = operand(0);
            break;
        case 0x0C03:
            topDict.underlinePosition = operand(0);
            break;
        case 0x0C04:
            topDict.underlineThickness = operand(0);
            break;
        case 0x0C05:
            topDict.paintType = intOperand(0);
            break;
        case 0x0C06:
            topDict.charstringType = intOperand(0);
            break;
        case 0x0C07:
            for (int i = 0; i < 6; ++i) {
                topDict.fontMatrix[static_cast<size_t>(i)] = operand(i);
            }
            topDict.hasFontMatrix = true;
            break;
        case 13:
            topDict.uniqueID = intOperand(0);
            break;
        case 5:
            for (int i = 0; i < 4; ++i) {
                topDict.fontBBox[static_cast<size_t>(i)] = operand(i);
            }
            break;
        case 0x0C08:
            topDict.strokeWidth = operand(0);
            break;
        case 15:
            topDict.charsetOffset = intOperand(0);
            break;
        case 16:
            topDict.encodingOffset = intOperand(0);
            break;
        case 17:
            topDict.charStringsOffset = intOperand(0);
            break;
        // The size comes before the offset: operands 100 and 200 mean 100 bytes at position 200.
        case 18:
            topDict.privateSize = intOperand(0);
            topDict.privateOffset = intOperand(1);
            break;
        case opROS:
            topDict.registrySID = intOperand(0);
            topDict.orderingSID = intOperand(1);
            topDict.supplement = intOperand(2);
            break;
        case 0x0C24:
            topDict.fdArrayOffset = intOperand(0);
            break;
        case 0x0C25:
            topDict.fdSelectOffset = intOperand(0);
            break;
        default:
            break;
        }
    }
}

void FoFiType1C::readPrivateDict(int offset, int size, Type1CPrivateDict &dict)
{
    // Defaults go in before any test, so each early return below leaves a usable dictionary rather
    // than the values of an earlier read.
    dict = Type1CPrivateDict();
    const long long end = static_cast<long long>(offset) + size;
    if (offset == 0 || size == 0 || end > INT_MAX || end < INT_MIN) {
        return;
    }
    // A range beyond the bytes fails at the first read past them, so only the part inside counts.
    const long long scanned = std::clamp<long long>(std::min<long long>(end, fileLength) - offset, 0, size);
    // Many entries of an FDArray may point at the same bytes, so the bytes scanned are charged to
    // one budget for the whole font: 16 * 1000 + 65536 = 81536 for a font of 1000 bytes. Running
    // out is not a parse failure. The value -1 marks the warning as given and, being below any
    // scanned length of 0 or more, refuses every later range as well.
    if (scanned > privateScanBudget) {
        if (privateScanBudget >= 0) {
            error(errSyntaxWarning, -1, "CFF font's Private DICTs overlap too much: the rest keep their defaults");
            privateScanBudget = -1;
        }
        return;
    }
    privateScanBudget -= scanned;
    int pos = offset;
    for (int op; (op = readDictEntry(&pos, static_cast<int>(end))) >= 0;) {
        applyPrivateEntry(op, offset, dict);
    }
}

void FoFiType1C::applyPrivateEntry(int op, int offset, Type1CPrivateDict &dict)
{
    switch (op) {
    case 6:
        // The array fields have fixed room; the delta readers store what fits and return how many
        // values they stored.
        dict.nBlueValues = getDeltaIntArray(dict.blueValues);
        break;
    case 7:
        dict.nOtherBlues = getDeltaIntArray(dict.otherBlues);
        break;
    case 8:
        dict.nFamilyBlues = getDeltaIntArray(dict.familyBlues);
        break;
    case 9:
        dict.nFamilyOtherBlues = getDeltaIntArray(dict.familyOtherBlues);
        break;
    case 0x0C09:
        dict.blueScale = operand(0);
        break;
    case 0x0C0A:
        dict.blueShift = intOperand(0);
        break;
    case 0x0C0B:
        dict.blueFuzz = intOperand(0);
        break;
    case 10:
        dict.stdHW = operand(0);
        // The flag tells a stem width that the font states from one that it leaves out, which the
        // number alone could not show.
        dict.hasStdHW = true;
        break;
    case 11:
        dict.stdVW = operand(0);
        dict.hasStdVW = true;
        break;
    case 0x0C0C:
        dict.nStemSnapH = getDeltaFPArray(dict.stemSnapH);
        break;
    case 0x0C0D:
        dict.nStemSnapV = getDeltaFPArray(dict.stemSnapV);
        break;
    case 0x0C0E:
        dict.forceBold = operand(0) != 0;
        dict.hasForceBold = true;
        break;
    case 0x0C0F:
        dict.forceBoldThreshold = operand(0);
        break;
    case 0x0C11:
        dict.languageGroup = intOperand(0);
        break;
    case 0x0C12:
        dict.expansionFactor = operand(0);
        break;
    case 0x0C13:
        dict.initialRandomSeed = intOperand(0);
        break;
    // The Subrs INDEX lies relative to the Private DICT; a sum beyond the int range is out of the bytes anyway.
    case 19:
        dict.subrsOffset = clampPos(static_cast<long long>(offset) + intOperand(0));
        break;
    case 20:
        dict.defaultWidthX = operand(0);
        // Records whether the width was written as a real or as an integer, which the double no
        // longer shows.
        dict.defaultWidthXFP = ops[0].isFP;
        break;
    case 21:
        dict.nominalWidthX = operand(0);
        dict.nominalWidthXFP = ops[0].isFP;
        break;
    default:
        break;
    }
}

void FoFiType1C::readFD(int offset, int length, Type1CPrivateDict &dict)
{
    // The matrix is held here until the end because readPrivateDict resets the whole dictionary:
    // written straight into dict, a FontMatrix that comes before the Private operator would be
    // lost.
    std::array<double, 6> fontMatrix{};
    bool hasFontMatrix = false;
    bool hasPrivate = false;
    int pos = offset;
    for (int op; !hasPrivate && (op = readDictEntry(&pos, offset + length)) >= 0;) {
        if (op == 0x0C07) {
            for (int i = 0; i < 6; ++i) {
                fontMatrix[static_cast<size_t>(i)] = operand(i);
            }
            hasFontMatrix = true;
        } else if (op == 18) {
            // With fewer than two operands the size or the offset would be whatever an earlier
            // entry left in the slot, so the font is rejected.
            if (nOps < 2) {
                parsedOk = false;
                return;
            }
            readPrivateDict(intOperand(1), intOperand(0), dict);
            hasPrivate = true;
        }
    }
    if (!parsedOk) {
        return;
    }
    if (!hasPrivate) {
        readPrivateDict(0, 0, dict);
    }
    if (hasFontMatrix) {
        dict.fontMatrix = fontMatrix;
        dict.hasFontMatrix = true;
    }
}

// Each operand is the difference from the value before it: -15, 15, 400, 10 become -15, 0, 400,
// 410. An infinite operand or a sum outside the int range ends the array, and the values before it
// are kept.
int FoFiType1C::getDeltaIntArray(std::span<int> out) const
{
    const int n = std::min(nOps, static_cast<int>(out.size()));
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const double x = ops[static_cast<size_t>(i)].num;
        if (std::isinf(x)) {
            break;
        }
        sum += saturatingCast<int>(x);
        if (sum < INT_MIN || sum > INT_MAX) {
            break;
        }
        out[static_cast<size_t>(count++)] = static_cast<int>(sum);
    }
    return count;
}

// The same running sums kept as doubles: 50, 10, 5.5 become 50, 60, 65.5.
int FoFiType1C::getDeltaFPArray(std::span<double> out) const
{
    const int n = std::min(nOps, static_cast<int>(out.size()));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += ops[static_cast<size_t>(i)].num;
        out[static_cast<size_t>(i)] = sum;
    }
    return n;
}

// An INDEX is a 16-bit count, an offset size, count + 1 offsets and then the data. After a failure
// the fields still hold clamped positions, so the caller must test the flag before relying on
// them.
void FoFiType1C::getIndex(int pos, Type1CIndex *index, bool *ok) const
{
    index->pos = pos;
    index->len = getU16BE(pos, ok);
    // An empty INDEX is its count alone, with no offset size or offsets, so what follows starts
    // two bytes on.
    if (index->len == 0) {
        index->offSize = 0;
        index->startPos = index->endPos = clampPos(static_cast<long long>(pos) + 2);
        return;
    }
    index->offSize = getU8(clampPos(static_cast<long long>(pos) + 2), ok);
    if (index->offSize < 1 || index->offSize > 4) {
        *ok = false;
    }
    // Offsets count from the byte before the data, hence the final - 1. With pos 4, one element
    // and offset size 1, the offsets lie at 7 and 8, the data starts at 9 and startPos is 8; a
    // last offset of 6 then puts endPos at 14, just after five bytes of data.
    const long long startPos = static_cast<long long>(pos) + 3 + (index->len + 1LL) * index->offSize - 1;
    if (startPos < 0 || startPos >= fileLength) {
        *ok = false;
    }
    index->startPos = clampPos(startPos);
    const long long lastOffsetPos =
        static_cast<long long>(pos) + 3 + static_cast<long long>(index->len) * index->offSize;
    const long long endPos = startPos + getUVarBE(clampPos(lastOffsetPos), index->offSize, ok);
    // An end equal to the file length is accepted, since an INDEX may be the last thing in the
    // font.
    if (endPos < startPos || endPos > fileLength) {
        *ok = false;
    }
    index->endPos = clampPos(endPos);
}

void FoFiType1C::getIndexVal(const Type1CIndex &index, int i, Type1CIndexVal *value, bool *ok) const
{
    // The offset size is tested again because the INDEX may come from a failed getIndex.
    if (i < 0 || i >= index.len || index.offSize < 1 || index.offSize > 4) {
        *ok = false;
        return;
    }
    // Element i runs from offset i to offset i + 1. With startPos 8 and offsets 1 and 6, element 0
    // starts at 9 and is 5 bytes long.
    const long long offsetPos = static_cast<long long>(index.pos) + 3 + static_cast<long long>(i) * index.offSize;
    const long long p0 = index.startPos + static_cast<long long>(getUVarBE(clampPos(offsetPos), index.offSize, ok));
    const long long p1 =
        index.startPos + static_cast<long long>(getUVarBE(clampPos(offsetPos + index.offSize), index.offSize, ok));
    // Both ends must lie within the INDEX, which also makes the casts to int below lossless. Equal
    // ends are an element of length 0, which is allowed. On failure value is left as it was, so
    // callers test the flag before using it.
    if (p0 < index.startPos || p0 > index.endPos || p1 <= index.startPos || p1 > index.endPos || p1 < p0) {
        *ok = false;
        return;
    }
    value->pos = static_cast<int>(p0);
    value->len = static_cast<int>(p1 - p0);
}

// The text is built in the caller's buffer, so it lasts only until that buffer is used again. A
// negative SID gives an empty string without an error, whereas one past the String INDEX clears
// the flag.
const char *FoFiType1C::getString(int sid, StringBuffer &buffer, bool *ok) const
{
    buffer[0] = '\0';
    if (sid < 0) {
        return buffer.data();
    }
    if (sid < cffNumStandardStrings) {
        // The longest standard string has 19 characters.
        std::strncpy(buffer.data(), cffStandardStrings[sid], buffer.size() - 1);
        buffer[buffer.size() - 1] = '\0';
        return buffer.data();
    }
    // CFF has 391 standard strings, so SID 391 is element 0 of the font's own String INDEX.
    sid -= cffNumStandardStrings;
    if (sid >= stringIdx.len) {
        *ok = false;
        return buffer.data();
    }
    Type1CIndexVal val;
    getIndexVal(stringIdx, sid, &val, ok);
    if (!*ok || !checkRegion(val.pos, val.len)) {
        *ok = false;
        return buffer.data();
    }
    // Strings in the font have a length and no terminator. They are cut to leave room for one, and
    // at the first NUL, since callers see the result as a C string.
    const int n = std::min(val.len, static_cast<int>(buffer.size()) - 1);
    const auto *bytes = reinterpret_cast<const char *>(fileData + val.pos);
    const void *zero = std::memchr(bytes, 0, static_cast<size_t>(n));
    const size_t length = zero ? static_cast<size_t>(static_cast<const char *>(zero) - bytes) : static_cast<size_t>(n);
    std::memcpy(buffer.data(), bytes, length);
    buffer[length] = '\0';
    return buffer.data();
}

void FoFiType1C::push(const Type1COp &op)
{
    // Values beyond the capacity are dropped without an error; getOp still returns the position
    // after them, so reading goes on in step.
    if (nOps >= maxOps) {
        return;
    }
    Type1COp &slot = ops[static_cast<size_t>(nOps++)];
    slot.isNum = op.isNum;
    slot.isFP = op.isFP;
    // Only the member that isNum selects is written, so a reader has to test isNum before taking
    // either.
    if (op.isNum) {
        slot.num = op.num;
    } else {
        slot.op = op.op;
    }
}

// Decodes one token of a DICT or a charstring, pushes it and returns the position after it. The
// two forms share most number codes, but 29 and 30 are numbers only in a DICT and 255 only in a
// charstring; elsewhere these bytes fall through to the last branch and become operators.
int FoFiType1C::getOp(int pos, bool charstring, bool *ok)
{
    const int b0 = getU8(pos, ok);
    const long long at = pos;
    Type1COp token;
    long long next = at + 1;
    auto number = [&token](double value, bool isFP) {
        token.num = value;
        token.isFP = isFP;
    };
    auto op = [&token](int code) {
        token.isNum = false;
        token.op = code;
    };
    if (b0 == 28) {
        number(getS16BE(clampPos(at + 1), ok), false);
        next = at + 3;
    } else if (b0 == 29 && !charstring) {
        number(getS32BE(clampPos(at + 1), ok), false);
        next = at + 5;
    } else if (b0 == 30 && !charstring) {
        double value = 0;
        next = readReal(clampPos(at + 1), &value, ok);
        number(value, true);
    } else if (b0 == 12) {
        op(0x0C00 + getU8(clampPos(at + 1), ok));
        next = at + 2;
    } else if (b0 >= 32 && b0 <= 246) {
        // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
        number(b0 - 139, false);
    } else if (b0 >= 247 && b0 <= 250) {
        // Two bytes carry on from there: 247 0 is 108 and 250 255 is 768 + 255 + 108 = 1131. The
        // next branch mirrors this from -108 to -1131.
        number((b0 - 247) * 256 + getU8(clampPos(at + 1), ok) + 108, false);
        next = at + 2;
    } else if (b0 >= 251 && b0 <= 254) {
        number(-(b0 - 251) * 256 - getU8(clampPos(at + 1), ok) - 108, false);
        next = at + 2;
    } else if (b0 == 255 && charstring) {
        // A 16.16 fixed-point number: the bytes 00 01 80 00 are 98304, and 98304 / 65536 = 1.5.
        number(getS32BE(clampPos(at + 1), ok) / 65536.0, true);
        next = at + 5;
    } else {
        op(b0);
    }
    // After a failed read the caller stops at the cleared flag; nothing half-read reaches the stack.
    if (*ok) {
        push(token);
    }
    return clampPos(next);
}

// The nibbles of a DICT real, high nibble first: digits, '.', 'e', "e-", a space, '-', and 0xf at the end.
int FoFiType1C::readReal(int pos, double *value, bool *ok) const
{
    // Indexed by nibble. The bytes e1 a5 ff spell "-1.5", and 5c 2f spells "5e-2", the c nibble
    // giving two characters.
    static constexpr char nibbleChars[] = "0123456789.ee -";
    char text[maxRealChars + 1];
    int n = 0;
    bool done = false;
    while (!done) {
        const int byte = getU8(pos, ok);
        if (!*ok) {
            // value stays unset here; getOp sees the cleared flag and does not push the token.
            return pos;
        }
        ++pos; // inside the bytes, so below INT_MAX
        for (const int nibble : {byte >> 4, byte & 0x0f}) {
            if (nibble == 0x0f) {
                done = true;
                break;
            }
            text[n++] = nibbleChars[nibble];
            // The second character is added only while there is room, so n never passes
            // maxRealChars and the terminator fits in the one extra byte.
            if (nibble == 0x0c && n < maxRealChars) {
                text[n++] = '-';
            }
            if (n == maxRealChars) {
                done = true;
                break;
            }
        }
    }
    text[n] = '\0';
    *value = gatof(text);
    return pos;
}

void FoFiType1C::readFDSelect()
{
    fdSelect.clear();
    if (nGlyphs == 0) {
        return;
    }
    // Glyphs that nothing below assigns stay with font dictionary 0; that holds for a font without
    // an FDSelect and for formats other than 0 and 3.
    fdSelect.assign(static_cast<size_t>(nGlyphs), 0);
    const int offset = topDict.fdSelectOffset;
    if (offset == 0) {
        return;
    }
    const int format = getU8(offset, &parsedOk);
    if (!parsedOk) {
        return;
    }
    if (format == 0) {
        if (!checkRegion(offset + 1, nGlyphs)) {
            parsedOk = false;
            return;
        }
        std::memcpy(fdSelect.data(), fileData + offset + 1, fdSelect.size());
    } else if (format == 3) {
        // Format 3 stores ranges of a first glyph and a dictionary number, each ending where the
        // next begins, with one closing glyph number after the last. First 0, dictionary 2, next
        // 10, dictionary 1, next 25 gives glyphs 0 to 9 dictionary 2 and glyphs 10 to 24
        // dictionary 1.
        const int nRanges = getU16BE(clampPos(offset + 1LL), &parsedOk);
        int first = getU16BE(clampPos(offset + 3LL), &parsedOk);
        long long pos = offset + 5LL;
        for (int i = 0; i < nRanges && parsedOk; ++i, pos += 3) {
            const int fd = getU8(clampPos(pos), &parsedOk);
            const int next = getU16BE(clampPos(pos + 1), &parsedOk);
            // Ordered bounds no greater than nGlyphs keep the fill below inside the vector.
            if (!parsedOk || first > next || next > nGlyphs) {
                parsedOk = false;
                return;
            }
            std::fill(fdSelect.begin() + first, fdSelect.begin() + next, static_cast<unsigned char>(fd));
            first = next;
        }
    }
}

bool FoFiType1C::readCharset()
{
    const int offset = topDict.charsetOffset;
    // Values 0 to 2 name predefined charsets instead of positions. Their lengths need not match
    // nGlyphs, so code that indexes charset by glyph stops at the smaller of the two.
    switch (offset) {
    case 0:
        charset = isoAdobeCharset;
        charsetLength = isoAdobeCharsetLength;
        return true;
    case 1:
        charset = expertCharset;
        charsetLength = expertCharsetLength;
        return true;
    case 2:
        charset = expertSubsetCharset;
        charsetLength = expertSubsetCharsetLength;
        return true;
    default:
        break;
    }
    std::vector<unsigned short> sids(static_cast<size_t>(nGlyphs), 0);
    bool ok = true;
    const int format = getU8(offset, &ok);
    if (ok && format == 0 && nGlyphs > 1) {
        // Glyph 0 is not stored and keeps SID 0, so the array starts with glyph 1: five glyphs
        // take 8 bytes.
        const int pos = offset + 1;
        ok = checkRegion(pos, 2 * (nGlyphs - 1));
        for (int g = 1; ok && g < nGlyphs; ++g) {
            sids[static_cast<size_t>(g)] = static_cast<unsigned short>(getU16BE(pos + 2 * (g - 1), &ok));
        }
    } else if (ok && (format == 1 || format == 2)) {
        ok = readRangeCharset(offset + 1, format == 2, sids);
    }
    if (!ok) {
        return false;
    }
    // charset points into this vector, which therefore has to stay unchanged as long as the font
    // is in use.
    ownedCharset = std::move(sids);
    charset = ownedCharset.data();
    charsetLength = nGlyphs;
    return true;
}

// Ranges of a first SID and a count of the SIDs that follow it, 8-bit counts or 16-bit ones, until every glyph
// after glyph 0 has its SID; SIDs beyond the last glyph are ignored.
bool FoFiType1C::readRangeCharset(int pos, bool wideCounts, std::vector<unsigned short> &sids) const
{
    bool ok = true;
    long long p = pos;
    for (int g = 1; g < nGlyphs;) {
        const int first = getU16BE(clampPos(p), &ok);
        const int nLeft = wideCounts ? getU16BE(clampPos(p + 2), &ok) : getU8(clampPos(p + 2), &ok);
        if (!ok) {
            return false;
        }
        p += wideCounts ? 4 : 3;
        // The count excludes the first SID, hence <=: first 34 with count 2 gives 34, 35 and 36.
        // Each range thus covers at least one glyph, so the outer loop always moves on.
        for (int k = 0; k <= nLeft && g < nGlyphs; ++k) {
            // SIDs are 16-bit: a range running past 65535 wraps, as the stored values of any other reader would.
            sids[static_cast<size_t>(g++)] = static_cast<unsigned short>(first + k);
        }
    }
    return true;
}

void FoFiType1C::buildEncoding()
{
    const int offset = topDict.encodingOffset;
    if (offset == 0) {
        encoding = standardGlyphEncoding;
        return;
    }
    if (offset == 1) {
        encoding = expertGlyphEncoding;
        return;
    }
    auto enc = std::make_unique<OwnedEncoding>();
    const int format = getU8(offset, &parsedOk);
    // The low seven bits are the format and the top bit announces a supplement: 0x81 is format 1
    // with one.
    const int supplementPos = readEncodingCodes(offset, format & 0x7f, *enc);
    if (parsedOk && (format & 0x80) && supplementPos > 0) {
        StringBuffer buffer;
        const int nSups = getU8(supplementPos, &parsedOk);
        // A supplement entry is three bytes, a code and a SID, and names its glyph directly
        // instead of going through the charset.
        for (long long i = 0, pos = supplementPos + 1LL; i < nSups && parsedOk; ++i, pos += 3) {
            const int code = getU8(clampPos(pos), &parsedOk);
            const int sid = getU16BE(clampPos(pos + 1), &parsedOk);
            enc->set(code, getString(sid, buffer, &parsedOk));
        }
    }
    // The table is published only when it was read completely; otherwise it is discarded with enc.
    if (parsedOk) {
        ownedEncoding = std::move(enc);
        encoding = ownedEncoding->table.data();
    }
}

// The codes of a custom encoding of format 0 or 1; returns where a supplement would follow them, or 0 for a format
// that has no known layout.
int FoFiType1C::readEncodingCodes(int offset, int format, OwnedEncoding &enc)
{
    if (format != 0 && format != 1) {
        return 0;
    }
    StringBuffer buffer;
    const int count = getU8(clampPos(offset + 1LL), &parsedOk);
    // Both limits matter: glyphs past nGlyphs do not exist, and charset must not be read beyond
    // its length.
    const int lastGlyph = std::min(nGlyphs, charsetLength);
    int g = 1;
    if (format == 0) {
        for (; g <= count && g < lastGlyph && parsedOk; ++g) {
            // Glyph 0 has no code, so glyph 1 takes the first byte after the count, at offset + 2.
            const int code = getU8(clampPos(offset + 1LL + g), &parsedOk);
            enc.set(code, getString(charset[g], buffer, &parsedOk));
        }
        // Computed from the stored count, not from g, so the supplement is found even when the
        // loop stopped early for lack of glyphs. Three codes at offset + 2 to offset + 4 put it at
        // offset + 5.
        return clampPos(offset + 2LL + count);
    }
    // Each range gives consecutive codes to consecutive glyphs: first 65 with count 2, met at
    // glyph 1, gives glyphs 1 to 3 the codes 65 to 67.
    for (int i = 0; i < count && parsedOk; ++i) {
        const int first = getU8(clampPos(offset + 2LL + 2 * i), &parsedOk);
        const int nLeft = getU8(clampPos(offset + 3LL + 2 * i), &parsedOk);
        for (int k = 0; k <= nLeft && g < lastGlyph && parsedOk; ++k, ++g) {
            // Codes past 255 are lost, but their glyphs are used up all the same.
            if (first + k < 256) {
                enc.set(first + k, getString(charset[g], buffer, &parsedOk));
            }
        }
    }
    return clampPos(offset + 2LL + 2 * count);
}

// In a CID-keyed font the charset holds CIDs instead of SIDs, and this inverts it: charset 0, 5, 3
// becomes the map 0, 0, 0, 2, 0, 1. CIDs without a glyph map to glyph 0, and of glyphs sharing a
// CID the last one wins. Other fonts give an empty map.
std::vector<int> FoFiType1C::getCIDToGIDMap() const
{
    if (topDict.firstOp != opROS) {
        return {};
    }
    const int n = std::min(nGlyphs, charsetLength);
    int maxCID = 0;
    for (int g = 0; g < n; ++g) {
        maxCID = std::max<int>(maxCID, charset[g]);
    }
    std::vector<int> map(static_cast<size_t>(maxCID) + 1, 0);
    for (int g = 0; g < n; ++g) {
        map[charset[g]] = g;
    }
    return map;
}
