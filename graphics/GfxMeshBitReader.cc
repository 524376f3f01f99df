#include "graphics/GfxMeshBitReader.h"

#include <cmath>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"

//------------------------------------------------------------------------
// GfxMeshBitReader
//------------------------------------------------------------------------

GfxMeshBitReader::GfxMeshBitReader(Stream *strA) : str(strA)
{
    // A stream that cannot be rewound has no data to give.
    atEnd = !str->rewind();
}

GfxMeshBitReader::~GfxMeshBitReader()
{
    str->close();
}

bool GfxMeshBitReader::nextByte()
{
    if (bufPos == bufLen) {
        if (atEnd) {
            return false;
        }
        bufLen = std::max(str->fetchChars(static_cast<int>(sizeof buf), buf), 0);
        bufPos = 0;
        if (bufLen < static_cast<int>(sizeof buf)) {
            atEnd = true;
        }
        if (bufLen == 0) {
            return false;
        }
    }
    curByte = buf[bufPos++];
    bitsLeft = 8;
    return true;
}

bool GfxMeshBitReader::takeBits(int n, unsigned int *val)
{
    unsigned int acc = 0;
    while (n > 0) {
        if (bitsLeft == 0 && !nextByte()) {
            return false;
        }
        // At most 8 bits at a time, so the shifts stay below the width of the accumulator.
        const int take = std::min(n, bitsLeft);
        bitsLeft -= take;
        acc = (acc << take) | ((curByte >> bitsLeft) & ((1u << take) - 1));
        n -= take;
    }
    *val = acc;
    return true;
}

//------------------------------------------------------------------------
// GfxMeshHeader
//------------------------------------------------------------------------

namespace {

// The integer entry `key` into *value; false with the warning for a missing or non-integer entry, or the
// warning for a value outside [low, high].
bool readBitWidth(Dict *dict, const char *key, int low, int high, int *value)
{
    const Object obj = dict->lookup(key);
    if (!obj.isInt()) {
        error(errSyntaxWarning, -1, "Missing or invalid {0:s} in shading dictionary", key);
        return false;
    }
    if (obj.getInt() < low || obj.getInt() > high) {
        error(errSyntaxWarning, -1, "Invalid {0:s} in shading dictionary", key);
        return false;
    }
    *value = obj.getInt();
    return true;
}

// The step between neighbouring raw values of `bits` bits that spread [low, high].
double scaleFor(double low, double high, int bits)
{
    return (high - low) / (std::ldexp(1.0, bits) - 1);
}

} // namespace

bool GfxMeshHeader::read(int type, Dict *dict)
{
    if (!readBitWidths(type, dict) || !readDecode(dict)) {
        return false;
    }
    xScale = scaleFor(xMin, xMax, bitsPerCoordinate);
    yScale = scaleFor(yMin, yMax, bitsPerCoordinate);
    for (int i = 0; i < nComps; ++i) {
        cScale[i] = scaleFor(cMin[i], cMax[i], bitsPerComponent);
    }
    return true;
}

bool GfxMeshHeader::readBitWidths(int type, Dict *dict)
{
    // A field is read into a 32-bit value; wider fields, zero and negative widths would make the shifts of
    // the reader and the scales meaningless. Colour components keep one bit less, as they always have.
    if (!readBitWidth(dict, "BitsPerCoordinate", 1, 32, &bitsPerCoordinate) ||
        !readBitWidth(dict, "BitsPerComponent", 1, 31, &bitsPerComponent)) {
        return false;
    }
    if (type != 5) {
        // Flags are 2, 4 or 8 bits wide in files; a byte is the most that means anything.
        return readBitWidth(dict, "BitsPerFlag", 1, 8, &bitsPerFlag);
    }
    const Object rowObj = dict->lookup("VerticesPerRow");
    if (!rowObj.isInt()) {
        error(errSyntaxWarning, -1, "Missing or invalid VerticesPerRow in shading dictionary");
        return false;
    }
    verticesPerRow = rowObj.getInt();
    return true;
}

bool GfxMeshHeader::readDecode(Dict *dict)
{
    const Object decodeObj = dict->lookup("Decode");
    const int length = decodeObj.isArray() ? decodeObj.arrayGetLength() : 0;
    // The coordinate ranges and then one range per component, as far as both ends are given.
    nComps = std::min((length - 4) / 2, gfxColorMaxComps);
    double values[4 + 2 * gfxColorMaxComps];
    bool ok = length >= 6;
    for (int i = 0; ok && i < 4 + 2 * nComps; ++i) {
        const Object elem = decodeObj.getArrayItem(i);
        ok = elem.isNum();
        values[i] = ok ? elem.getNumber() : 0;
    }
    if (!ok) {
        error(errSyntaxWarning, -1, "Missing or invalid Decode array in shading dictionary");
        return false;
    }
    xMin = values[0];
    xMax = values[1];
    yMin = values[2];
    yMax = values[3];
    for (int i = 0; i < nComps; ++i) {
        cMin[i] = values[4 + 2 * i];
        cMax[i] = values[5 + 2 * i];
    }
    return true;
}

bool GfxMeshHeader::readPoint(GfxMeshBitReader *reader, double *x, double *y) const
{
    unsigned int rawX, rawY;
    if (!reader->takeBits(bitsPerCoordinate, &rawX) || !reader->takeBits(bitsPerCoordinate, &rawY)) {
        return false;
    }
    *x = xMin + rawX * xScale;
    *y = yMin + rawY * yScale;
    return true;
}

bool GfxMeshHeader::readColor(GfxMeshBitReader *reader, double *values) const
{
    for (int i = 0; i < nComps; ++i) {
        unsigned int raw;
        if (!reader->takeBits(bitsPerComponent, &raw)) {
            return false;
        }
        values[i] = cMin[i] + raw * cScale[i];
    }
    return true;
}
