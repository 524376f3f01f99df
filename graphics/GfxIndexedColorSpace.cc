/*
 * Turns palette indices into colours of a base space, one at a time or a row at a time, and leaves
 * the conversion to the output colour model to that base. Parsing builds the base first, since its
 * component count fixes the size of an entry, and then fills the table from a string or stream.
 * Single colours go through mapColorToBase, which decodes table bytes to component values, while
 * rows go through expandRow, which hands the raw bytes to the base's row converters. Both paths
 * read the same lookup table; the row path also writes a buffer held in the object.
 */
#include "graphics/GfxIndexedColorSpace.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Error.h"
#include "base/GooString.h"
#include "objects/Array.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

// Table entries for every possible index byte.
constexpr size_t tableEntries = GfxIndexedColorSpace::maxIndexHigh + 1;

// Writes the table entry of each index byte; `lookup` has an entry (possibly zero) for every byte value.
template <size_t n>
void expandFixed(const unsigned char *lookup, const unsigned char *in, unsigned char *out, int length)
{
    for (int i = 0; i < length; ++i, out += n) {
        // With n = 3, index byte 2 selects the bytes at offsets 6 to 8.
        const unsigned char *entry = lookup + in[i] * n;
        for (size_t k = 0; k < n; ++k) {
            out[k] = entry[k];
        }
    }
}

void expandAny(const unsigned char *lookup, size_t n, const unsigned char *in, unsigned char *out, int length)
{
    for (int i = 0; i < length; ++i, out += n) {
        std::memcpy(out, lookup + in[i] * n, n);
    }
}

} // namespace

// Members are initialised in the order the class declares them, so base already holds the moved
// pointer when getComponentCount() is called, and nBaseComps is set before lookup is sized. Moving
// base below them in the class would break this. baseA must not be null. A three-component base
// gets 768 bytes whatever indexHigh is.
GfxIndexedColorSpace::GfxIndexedColorSpace(std::unique_ptr<GfxColorSpace> &&baseA, int indexHighA)
    : base(std::move(baseA)), indexHigh(std::clamp(indexHighA, 0, maxIndexHigh)), nBaseComps(base->getComponentCount()),
      lookup(tableEntries * static_cast<size_t>(nBaseComps), 0)
{
    overprintMask = base->getOverprintMask();
}

GfxIndexedColorSpace::~GfxIndexedColorSpace() = default;

std::unique_ptr<GfxIndexedColorSpace> GfxIndexedColorSpace::parse(GfxResourceLookup *res, const Array &arr,
                                                                  GfxOutputServices *out, GfxState *state,
                                                                  int recursion)
{
    if (arr.getLength() != 4) {
        error(errSyntaxWarning, -1, "Bad Indexed color space");
        return nullptr;
    }
    Object baseObj = arr.get(1);
    std::unique_ptr<GfxColorSpace> baseA = GfxColorSpace::parse(res, &baseObj, out, state, recursion + 1);
    if (!baseA) {
        error(errSyntaxWarning, -1, "Bad Indexed color space (base color space)");
        return nullptr;
    }
    const Object hival = arr.get(2);
    if (!hival.isInt()) {
        error(errSyntaxWarning, -1, "Bad Indexed color space (hival)");
        return nullptr;
    }
    int indexHighA = hival.getInt();
    if (indexHighA < 0 || indexHighA > maxIndexHigh) {
        const int recovered = indexHighA < 0 ? 0 : maxIndexHigh;
        error(errSyntaxWarning, -1,
              "Bad Indexed color space (invalid indexHigh value, was {0:d} using {1:d} to try to recover)", indexHighA,
              recovered);
        indexHighA = recovered;
    }
    // The space owns the base from here on, so a failing readTable frees both on return.
    auto space = std::make_unique<GfxIndexedColorSpace>(std::move(baseA), indexHighA);
    if (!space->readTable(arr.get(3))) {
        return nullptr;
    }
    return space;
}

bool GfxIndexedColorSpace::readTable(const Object &obj)
{
    if (obj.isStream()) {
        return readTableStream(obj.getStream());
    }
    if (obj.isString()) {
        const GooString &table = *obj.getString();
        // Only a string that is too short is refused; surplus bytes are ignored. A hival of 15
        // over a three-component base needs 16 × 3 = 48 bytes.
        if (table.size() < tableBytes()) {
            error(errSyntaxWarning, -1, "Bad Indexed color space (lookup table string too short)");
            return false;
        }
        std::copy_n(table.begin(), tableBytes(), lookup.begin());
        return true;
    }
    error(errSyntaxWarning, -1, "Bad Indexed color space (lookup table)");
    return false;
}

// Palettes cut short are common in files from broken writers; the missing bytes read as zero.
bool GfxIndexedColorSpace::readTableStream(Stream *str)
{
    if (!str->rewind()) {
        error(errSyntaxWarning, -1, "Bad Indexed color space (stream rewind failed)");
        return false;
    }
    const int wanted = static_cast<int>(tableBytes());
    const int got = wanted > 0 ? str->fetchChars(wanted, lookup.data()) : 0;
    // Nothing is written here: the missing bytes are still zero from the constructor. The message
    // comes once per missing byte, so 45 bytes out of 48 give three. A negative count is treated
    // as nothing read.
    for (int i = std::max(got, 0); i < wanted; ++i) {
        error(errSyntaxWarning, -1, "Bad Indexed color space (lookup table stream too short) padding with zeroes");
    }
    str->close();
    return true;
}

std::unique_ptr<GfxColorSpace> GfxIndexedColorSpace::copy() const
{
    auto space = std::make_unique<GfxIndexedColorSpace>(base->copy(), indexHigh);
    // The whole table is copied, including the zero entries past indexHigh that expandRow relies
    // on. The row buffer is not, so the copy grows its own.
    space->lookup = lookup;
    return space;
}

GfxColor *GfxIndexedColorSpace::mapColorToBase(const GfxColor *color, GfxColor *baseColor) const
{
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    base->getDefaultRanges(low, range, indexHigh);
    // Adding one half before the cast rounds to the nearest index: 2.4 becomes 2 and 2.6 becomes
    // 3.
    const int index = saturatingCast<int>(compToDouble(color->c[0]) + 0.5);
    if (index < 0 || index > indexHigh) {
        // Reading the zero padding instead would give low[j], which differs from 0 when a base
        // range does not start there.
        std::fill(baseColor->c, baseColor->c + nBaseComps, 0);
        return baseColor;
    }
    const unsigned char *entry = lookup.data() + static_cast<size_t>(index) * static_cast<size_t>(nBaseComps);
    for (int j = 0; j < nBaseComps; ++j) {
        // Byte 0 gives the low end of the component's range and 255 the high end; with low -100
        // and range 200, byte 51 gives -60.
        baseColor->c[j] = doubleToComp(low[j] + entry[j] / 255.0 * range[j]);
    }
    return baseColor;
}

void GfxIndexedColorSpace::getGray(const GfxColor *color, GfxGray *gray) const
{
    GfxColor baseColor;
    base->getGray(mapColorToBase(color, &baseColor), gray);
}

void GfxIndexedColorSpace::getRGB(const GfxColor *color, GfxRGB *rgb) const
{
    GfxColor baseColor;
    base->getRGB(mapColorToBase(color, &baseColor), rgb);
}

void GfxIndexedColorSpace::getCMYK(const GfxColor *color, GfxCMYK *cmyk) const
{
    GfxColor baseColor;
    base->getCMYK(mapColorToBase(color, &baseColor), cmyk);
}

void GfxIndexedColorSpace::getDeviceN(const GfxColor *color, GfxColor *deviceN) const
{
    GfxColor baseColor;
    base->getDeviceN(mapColorToBase(color, &baseColor), deviceN);
}

const unsigned char *GfxIndexedColorSpace::expandRow(const unsigned char *in, int length)
{
    const size_t n = static_cast<size_t>(nBaseComps);
    const size_t pixels = length > 0 ? static_cast<size_t>(length) : 0;
    // The buffer grows but never shrinks, and the returned pointer holds only until the next call.
    // Since every row method shares it, two threads must not convert rows through the same space
    // at once. A length of zero or less needs no room, and the loops then do not run.
    if (expandedRow.size() < pixels * n) {
        expandedRow.resize(pixels * n);
    }
    unsigned char *out = expandedRow.data();
    // The fixed sizes give the inner copy loop a constant length; other counts take the memcpy
    // route with the same result.
    switch (n) {
    case 0:
        break;
    case 1:
        expandFixed<1>(lookup.data(), in, out, length);
        break;
    case 3:
        expandFixed<3>(lookup.data(), in, out, length);
        break;
    case 4:
        expandFixed<4>(lookup.data(), in, out, length);
        break;
    default:
        expandAny(lookup.data(), n, in, out, length);
        break;
    }
    return out;
}

void GfxIndexedColorSpace::getRGBLine(const unsigned char *in, unsigned int *out, int length)
{
    base->getRGBLine(expandRow(in, length), out, length);
}

void GfxIndexedColorSpace::getRGBLine(const unsigned char *in, unsigned char *out, int length)
{
    base->getRGBLine(expandRow(in, length), out, length);
}

void GfxIndexedColorSpace::getRGBXLine(const unsigned char *in, unsigned char *out, int length)
{
    base->getRGBXLine(expandRow(in, length), out, length);
}

void GfxIndexedColorSpace::getCMYKLine(const unsigned char *in, unsigned char *out, int length)
{
    base->getCMYKLine(expandRow(in, length), out, length);
}

void GfxIndexedColorSpace::getDeviceNLine(const unsigned char *in, unsigned char *out, int length)
{
    base->getDeviceNLine(expandRow(in, length), out, length);
}

void GfxIndexedColorSpace::createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels)
{
    base->createMapping(spotSeparations, maxSpotChannels);
}

void GfxIndexedColorSpace::getDefaultColor(GfxColor *color) const
{
    color->c[0] = 0;
}

void GfxIndexedColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const
{
    decodeLow[0] = 0;
    // The range equals the largest sample, so decoding leaves samples unchanged: sample 7 of a
    // 4-bit image gives 0 + 7 × 15 / 15 = 7.
    decodeRange[0] = maxImgPixel;
}
