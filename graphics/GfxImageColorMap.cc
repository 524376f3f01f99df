/*
 * Converts the raw samples of an image to gray, RGB, CMYK or DeviceN output. The constructor
 * decodes every possible sample value once: into colour components for the single-pixel methods
 * and, where a row converter needs them, into bytes for the row methods. Indexed and Separation
 * images are taken a step further at that point, so their tables already hold colours of the base
 * or alternate space. The public row methods meet in convertRow, which copies from a cached
 * palette for one-component images, hands the row to a colour space's converter if there is one,
 * and otherwise goes pixel by pixel through writePixel. The tables stay fixed after construction,
 * while palettes are filled in on demand, and a failed construction leaves ok false, which the
 * conversions test first.
 */
#include "graphics/GfxImageColorMap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Error.h"
#include "graphics/Function.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "objects/Object.h"

namespace {

// Bytes a DeviceN row holds for each pixel. writePixel reads as many components from a GfxColor,
// so it must not exceed the length of that array.
constexpr int deviceNBytes = 8;

// A component value as the byte a row converter reads. Row bytes stand for the space's default range, so the
// value is first taken relative to that range (a Lab L* of 0..100, an ICC-based space's Range), and values
// beyond it (tint transforms without a Range, Decode arrays past the range) take its nearest end instead of
// wrapping. NaN, from an empty or infinite range, reads as the low end.
unsigned char normalisedByte(double v, double low, double range)
{
    const double x = (v - low) / range;
    // Written as a negated test because NaN fails every comparison: x <= 0 would let it through to
    // the conversion below. As an example of the other end, an L* of 120 with low 0 and range 100
    // gives x = 1.2 and returns 255.
    if (!(x > 0)) {
        return 0;
    }
    if (x >= 1) {
        return 255;
    }
    return compToByte(doubleToComp(x));
}

// Conversion results may lie outside 0..1 (a Separation's tint, unclamped CMYK shortcuts); they are clamped
// like every other byte the map writes.
unsigned char outputByte(GfxColorComp c)
{
    return compToByte(clampComp(c));
}

struct IdentityRow
{
    unsigned char value[256];
};

constexpr IdentityRow makeIdentityRow()
{
    IdentityRow row{};
    for (int i = 0; i < 256; ++i) {
        row.value[i] = static_cast<unsigned char>(i);
    }
    return row;
}

// The samples 0..255 in order: the row a palette of an image without a byte lookup is converted from.
constexpr IdentityRow identityRow = makeIdentityRow();

// The returned pointer is borrowed from the given space and lives only as long as it does. The
// copy constructor uses this to find the mapping space again inside its own copy.
GfxColorSpace *mappingSpaceOf(GfxColorSpace &space)
{
    switch (space.getKind()) {
    case csIndexed:
        return static_cast<GfxIndexedColorSpace &>(space).getBase();
    case csSeparation:
        return static_cast<GfxSeparationColorSpace &>(space).getAlt();
    default:
        return nullptr;
    }
}

// buildByteLookup asks this to avoid filling a table that no row converter would read.
bool hasAnyRowConverter(const GfxColorSpace &space)
{
    return space.useGetGrayLine() || space.useGetRGBLine() || space.useGetCMYKLine() || space.useGetDeviceNLine();
}

// Every pixel's n bytes of output from the palette entry of its sample.
template <size_t n>
void expandPalette(const unsigned char *palette, const unsigned char *in, unsigned char *out, int length)
{
    for (int i = 0; i < length; ++i) {
        // Entry v starts at byte n × v: with n = 3, sample 5 copies palette bytes 15 to 17. The
        // palette needs all 256 entries, since the sample is not checked.
        std::memcpy(out + n * static_cast<size_t>(i), palette + n * in[i], n);
    }
}

// Every component byte c of component j becomes lookup[c × n + j].
template <size_t n> void lookUpInPlace(const unsigned char *lookup, unsigned char *row, int length)
{
    for (int i = 0; i < length; ++i, row += n) {
        for (size_t j = 0; j < n; ++j) {
            // With n = 3, a byte of 10 in component 1 is replaced by lookup[31]. The old value is
            // lost, so a row may go through this only once.
            row[j] = lookup[row[j] * n + j];
        }
    }
}

void lookUpInPlace(const unsigned char *lookup, size_t n, unsigned char *row, int length)
{
    // The cases for 3 and 4 components only fix n at compile time for the common pixel sizes; the
    // default loop computes the same result for any n.
    switch (n) {
    case 3:
        lookUpInPlace<3>(lookup, row, length);
        break;
    case 4:
        lookUpInPlace<4>(lookup, row, length);
        break;
    default:
        for (int i = 0; i < length; ++i, row += n) {
            for (size_t j = 0; j < n; ++j) {
                row[j] = lookup[row[j] * n + j];
            }
        }
        break;
    }
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

GfxImageColorMap::GfxImageColorMap(int bitsA, Object *decode, std::unique_ptr<GfxColorSpace> &&colorSpaceA)
    : colorSpace(std::move(colorSpaceA)), bits(bitsA)
{
    // Returning here leaves nComps at 0 and all tables empty, so the conversions have to test ok
    // before they index a table.
    if (bits < 1 || bits > 30 || !colorSpace) {
        ok = false;
        return;
    }
    // 16-bit samples arrive as their high byte, so no table needs more than 256 entries.
    maxPixel = bits >= 8 ? 255 : (1 << bits) - 1;
    // Noted separately because readDecode fills decodeLow and decodeRange in either case, and
    // buildByteLookup could not tell afterwards where they came from.
    const bool decodeIsArray = decode && decode->isArray();
    if (!readDecode(decode)) {
        ok = false;
        // readDecode may have set nComps before it failed, for example on a non-numeric entry.
        // Zero keeps loops over the components from running on half-read ranges.
        nComps = 0;
        return;
    }
    // Needs nComps and the decode ranges from readDecode. Separation images use these tables too,
    // when getDeviceN converts through the space itself instead of its alternate.
    buildComponentTables();
    switch (colorSpace->getKind()) {
    case csIndexed:
        buildIndexedTables();
        break;
    case csSeparation:
        buildSeparationTables();
        break;
    default:
        buildByteLookup(decodeIsArray);
        break;
    }
}

// The palettes are left out on purpose of the copied members: they start unbuilt, and the copy
// makes its own on the first row of each kind.
GfxImageColorMap::GfxImageColorMap(const GfxImageColorMap &other)
    : colorSpace(other.colorSpace ? other.colorSpace->copy() : nullptr), bits(other.bits), nComps(other.nComps),
      maxPixel(other.maxPixel), nMappingComps(other.nMappingComps), componentTables(other.componentTables),
      baseTables(other.baseTables), byteLookup(other.byteLookup), useMatte(other.useMatte),
      matteColor(other.matteColor), ok(other.ok)
{
    // The pointer must lead into this object's own colour space. Taking over the other map's
    // pointer would leave it dangling once that map is destroyed.
    if (other.mappingSpace) {
        mappingSpace = mappingSpaceOf(*colorSpace);
    }
    std::copy(std::begin(other.decodeLow), std::end(other.decodeLow), decodeLow);
    std::copy(std::begin(other.decodeRange), std::end(other.decodeRange), decodeRange);
}

GfxImageColorMap::~GfxImageColorMap() = default;

bool GfxImageColorMap::readDecode(Object *decode)
{
    const int spaceComps = colorSpace->getComponentCount();
    // The decode arrays and the local range arrays of the table builders have gfxColorMaxComps
    // entries, so a larger count has to be refused before anything is written to them.
    if (spaceComps < 0 || spaceComps > gfxColorMaxComps) {
        return false;
    }
    if (!decode || decode->isNullObject()) {
        nComps = spaceComps;
        colorSpace->getDefaultRanges(decodeLow, decodeRange, maxPixel);
        return true;
    }
    if (!decode->isArray()) {
        return false;
    }
    // Integer division drops an unpaired last element: seven entries count as three pairs.
    nComps = decode->arrayGetLength() / 2;
    if (nComps < spaceComps) {
        return false;
    }
    if (nComps > spaceComps) {
        error(errSyntaxWarning, -1, "Too many elements in Decode array");
        nComps = spaceComps;
    }
    for (int i = 0; i < nComps; ++i) {
        const Object low = decode->getArrayItem(2 * i);
        const Object high = decode->getArrayItem(2 * i + 1);
        if (!low.isNum() || !high.isNum()) {
            return false;
        }
        decodeLow[i] = low.getNumber();
        // The range is signed. A Decode of [1 0] gives low 1 and range -1, which inverts the
        // component without any special case later.
        decodeRange[i] = high.getNumber() - decodeLow[i];
    }
    return true;
}

// Samples above maxPixel cannot come from an image of this depth; they read as maxPixel, so that any byte is
// a valid index into every table.
void GfxImageColorMap::buildComponentTables()
{
    componentTables.assign(static_cast<size_t>(nComps) * tableSize, 0);
    for (int i = 0; i < nComps; ++i) {
        GfxColorComp *table = &componentTables[static_cast<size_t>(i) * tableSize];
        for (int p = 0; p <= maxPixel; ++p) {
            // For 2-bit samples maxPixel is 3, so a Decode of [1 0] gives 1, 2/3, 1/3 and 0 for
            // samples 0 to 3, and the fill below repeats the 0 up to entry 255. maxPixel is at
            // least 1 here, as the constructor refuses fewer bits.
            table[p] = doubleToComp(decodeLow[i] + (p * decodeRange[i]) / maxPixel);
        }
        std::fill(table + maxPixel + 1, table + tableSize, table[maxPixel]);
    }
}

// Sample p selects the entry of index decodeLow + p × decodeRange / maxPixel, rounded and limited to the table.
void GfxImageColorMap::buildIndexedTables()
{
    // The two tables hold the same palette colours in different orders. baseTables keeps all
    // samples of one component together, for baseColor; byteLookup keeps the components of one
    // sample together, which is the pixel order row converters read.
    auto &indexed = static_cast<GfxIndexedColorSpace &>(*colorSpace);
    mappingSpace = indexed.getBase();
    nMappingComps = mappingSpace->getComponentCount();
    const int indexHigh = indexed.getIndexHigh();
    const unsigned char *lookup = indexed.getLookup();
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    mappingSpace->getDefaultRanges(low, range, indexHigh);
    const size_t n = static_cast<size_t>(nMappingComps);
    baseTables.assign(n * tableSize, 0);
    byteLookup.assign(n * tableSize, 0);
    for (int p = 0; p < tableSize; ++p) {
        const int q = std::min(p, maxPixel);
        // Adding 0.5 before the cast truncates rounds to the nearest index, so a value that
        // floating point leaves just under 7 still selects 7. The clamp then keeps the lookup
        // inside the palette: with indexHigh 9, a sample decoding to 12 selects entry 9.
        const double x = decodeLow[0] + (q * decodeRange[0]) / maxPixel + 0.5;
        const size_t index = static_cast<size_t>(std::clamp(saturatingCast<int>(x), 0, indexHigh));
        for (size_t k = 0; k < n; ++k) {
            const unsigned char b = lookup[index * n + k];
            // Scales the palette byte to the base component's own range: with low 0 and range 100,
            // a byte of 51 becomes 20.
            baseTables[k * tableSize + static_cast<size_t>(p)] = doubleToComp(low[k] + (b / 255.0) * range[k]);
            // The table byte is the entry's value taken relative to the base range already.
            byteLookup[static_cast<size_t>(p) * n + k] = b;
        }
    }
}

// Runs the tint transform once for each possible sample value, so that no pixel has to evaluate
// the function later. The results go into the same two layouts that buildIndexedTables fills.
void GfxImageColorMap::buildSeparationTables()
{
    auto &separation = static_cast<GfxSeparationColorSpace &>(*colorSpace);
    mappingSpace = separation.getAlt();
    nMappingComps = mappingSpace->getComponentCount();
    Function *func = separation.getFunc();
    // An Indexed alternate takes its indices unscaled, as the single-colour conversion rounds them.
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    mappingSpace->getDefaultRanges(low, range, 255);
    const size_t n = static_cast<size_t>(nMappingComps);
    baseTables.assign(n * tableSize, 0);
    byteLookup.assign(n * tableSize, 0);
    for (int p = 0; p < tableSize; ++p) {
        const int q = std::min(p, maxPixel);
        // Zeroed for each sample, so that an output the function does not write reads as 0 and not
        // as a leftover.
        double in[Function::maxArgs] = {};
        double out[Function::maxArgs] = {};
        in[0] = decodeLow[0] + (q * decodeRange[0]) / maxPixel;
        if (p <= maxPixel) {
            func->transform(in, out);
        }
        for (size_t k = 0; k < n; ++k) {
            GfxColorComp &comp = baseTables[k * tableSize + static_cast<size_t>(p)];
            unsigned char &byte = byteLookup[static_cast<size_t>(p) * n + k];
            // Entry maxPixel is already complete, because p only rises, so the entries above it
            // copy it without calling the function again. For 1-bit images the function runs for
            // samples 0 and 1, and entries 2 to 255 repeat entry 1.
            if (p > maxPixel) {
                comp = baseTables[k * tableSize + static_cast<size_t>(maxPixel)];
                byte = byteLookup[static_cast<size_t>(maxPixel) * n + k];
                continue;
            }
            // The component keeps the function's value without a clamp at this point, while the
            // byte is limited to the alternate's default range.
            comp = doubleToComp(out[k]);
            byte = normalisedByte(out[k], low[k], range[k]);
        }
    }
}

// Without a Decode array, 8-bit and deeper samples are the row bytes themselves.
void GfxImageColorMap::buildByteLookup(bool decodeIsArray)
{
    // An empty byteLookup is meaningful: convertRow then leaves the input row as it is, and
    // buildPalette starts from identityRow. Shallower samples need the table even without a Decode
    // array, since a 4-bit 15 has to reach the converter as 255.
    if ((!decodeIsArray && bits >= 8) || !hasAnyRowConverter(*colorSpace)) {
        return;
    }
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    // Same call as in readDecode for a missing Decode array, so in that case the normalised value
    // is simply q / maxPixel. A 4-bit sample of 5 gives 5/15 and a byte of about 85.
    colorSpace->getDefaultRanges(low, range, maxPixel);
    const size_t n = static_cast<size_t>(nComps);
    byteLookup.assign(n * tableSize, 0);
    for (int p = 0; p < tableSize; ++p) {
        const int q = std::min(p, maxPixel);
        for (size_t i = 0; i < n; ++i) {
            const double v = decodeLow[i] + (q * decodeRange[i]) / maxPixel;
            byteLookup[static_cast<size_t>(p) * n + i] = normalisedByte(v, low[i], range[i]);
        }
    }
}

void GfxImageColorMap::setMatteColor(const GfxColor *color)
{
    // The flag is never cleared again. The colour is copied, so the caller's object need not
    // outlive the call, but the pointer must not be null.
    useMatte = true;
    matteColor = *color;
}

//------------------------------------------------------------------------
// Single pixels
//------------------------------------------------------------------------

void GfxImageColorMap::componentColor(const unsigned char *x, GfxColor *color) const
{
    for (int i = 0; i < nComps; ++i) {
        // A byte cannot index past the 256 entries of a component, so no check is needed.
        // Components of color from nComps on are not written.
        color->c[i] = componentTables[static_cast<size_t>(i) * tableSize + x[i]];
    }
}

void GfxImageColorMap::baseColor(unsigned char x, GfxColor *color) const
{
    // One sample selects all the components here, as the tables were indexed by the image's single
    // component.
    for (int k = 0; k < nMappingComps; ++k) {
        color->c[k] = baseTables[static_cast<size_t>(k) * tableSize + x];
    }
}

// The member pointer lets one body serve all four output types. A caller passing throughMapping as
// true must have a mappingSpace, since it is used without a check.
template <typename Out>
void GfxImageColorMap::convertPixel(const unsigned char *x, Out *out, bool throughMapping,
                                    void (GfxColorSpace::*convert)(const GfxColor *, Out *) const) const
{
    GfxColor color;
    if (throughMapping) {
        baseColor(x[0], &color);
        (mappingSpace->*convert)(&color, out);
    } else {
        componentColor(x, &color);
        (colorSpace.get()->*convert)(&color, out);
    }
}

void GfxImageColorMap::getGray(const unsigned char *x, GfxGray *gray) const
{
    if (!ok) {
        *gray = 0;
        return;
    }
    convertPixel(x, gray, mappingSpace != nullptr, &GfxColorSpace::getGray);
}

void GfxImageColorMap::getRGB(const unsigned char *x, GfxRGB *rgb) const
{
    if (!ok) {
        rgb->r = rgb->g = rgb->b = 0;
        return;
    }
    convertPixel(x, rgb, mappingSpace != nullptr, &GfxColorSpace::getRGB);
}

void GfxImageColorMap::getCMYK(const unsigned char *x, GfxCMYK *cmyk) const
{
    if (!ok) {
        cmyk->c = cmyk->m = cmyk->y = cmyk->k = 0;
        return;
    }
    convertPixel(x, cmyk, mappingSpace != nullptr, &GfxColorSpace::getCMYK);
}

bool GfxImageColorMap::deviceNKeepsOwnChannels() const
{
    // An empty channel mapping, or a first entry of -1, means the space has no channel of its own,
    // and the colour then goes through the alternate.
    const std::vector<int> &mapping = colorSpace->getMapping();
    return !mapping.empty() && mapping[0] != -1;
}

void GfxImageColorMap::getDeviceN(const unsigned char *x, GfxColor *deviceN) const
{
    if (!ok) {
        std::fill(std::begin(deviceN->c), std::end(deviceN->c), 0);
        return;
    }
    // Unlike the gray, RGB and CMYK conversions, a mapping space alone does not decide the route:
    // a space with its own channels converts its decoded components directly.
    convertPixel(x, deviceN, mappingSpace && !deviceNKeepsOwnChannels(), &GfxColorSpace::getDeviceN);
}

// Decoded with maxPixel rather than 2^bits - 1: samples deeper than 8 bits arrive as their high byte, which
// 2^16 - 1 would scale down to almost nothing.
void GfxImageColorMap::getColor(const unsigned char *x, GfxColor *color) const
{
    for (int i = 0; i < nComps; ++i) {
        color->c[i] = doubleToComp(decodeLow[i] + decodeRange[i] * x[i] / maxPixel);
    }
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------

int GfxImageColorMap::outputBytes(RowKind kind)
{
    // The default covers the RGB word, RGBX and CMYK rows, at four bytes a pixel. Buffer sizes and
    // pixel offsets in the row code rest on these numbers.
    switch (kind) {
    case grayRow:
        return 1;
    case rgbByteRow:
        return 3;
    case deviceNRow:
        return deviceNBytes;
    default:
        return 4;
    }
}

bool GfxImageColorMap::hasRowConverter(const GfxColorSpace &space, RowKind kind)
{
    // One flag of the space answers for all three RGB layouts, which share the default.
    switch (kind) {
    case grayRow:
        return space.useGetGrayLine();
    case cmykRow:
        return space.useGetCMYKLine();
    case deviceNRow:
        return space.useGetDeviceNLine();
    default:
        return space.useGetRGBLine();
    }
}

// `out` holds outputBytes(kind) bytes a pixel; for the word row it is the byte view of unsigned int storage.
void GfxImageColorMap::convertRowIn(GfxColorSpace &space, RowKind kind, const unsigned char *in, unsigned char *out,
                                    int length)
{
    switch (kind) {
    case grayRow:
        space.getGrayLine(in, out, length);
        break;
    case rgbWordRow:
        // The cast needs storage aligned for unsigned int. Both sources provide it: the caller's
        // own unsigned int row, and the words of a Palette.
        space.getRGBLine(in, reinterpret_cast<unsigned int *>(out), length);
        break;
    case rgbByteRow:
        space.getRGBLine(in, out, length);
        break;
    case rgbxRow:
        space.getRGBXLine(in, out, length);
        break;
    case cmykRow:
        space.getCMYKLine(in, out, length);
        break;
    default:
        space.getDeviceNLine(in, out, length);
        break;
    }
}

// The fallback for a single pixel where no row converter applies. It goes through the public pixel
// methods, so rows made this way agree with them up to the clamping to bytes.
void GfxImageColorMap::writePixel(RowKind kind, const unsigned char *x, unsigned char *out) const
{
    switch (kind) {
    case grayRow: {
        GfxGray gray;
        getGray(x, &gray);
        out[0] = outputByte(gray);
        break;
    }
    case rgbWordRow:
    case rgbByteRow:
    case rgbxRow: {
        GfxRGB rgb;
        getRGB(x, &rgb);
        const unsigned char r = outputByte(rgb.r), g = outputByte(rgb.g), b = outputByte(rgb.b);
        if (kind == rgbWordRow) {
            // Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, leaving the
            // top byte 0: 0x12, 0x34, 0x56 become 0x00123456. The memcpy stores the word in the
            // machine's own byte order.
            const unsigned int word = (static_cast<unsigned int>(r) << 16) | (g << 8) | b;
            std::memcpy(out, &word, sizeof word);
        } else {
            out[0] = r;
            out[1] = g;
            out[2] = b;
            if (kind == rgbxRow) {
                out[3] = 255;
            }
        }
        break;
    }
    case cmykRow: {
        GfxCMYK cmyk;
        getCMYK(x, &cmyk);
        out[0] = outputByte(cmyk.c);
        out[1] = outputByte(cmyk.m);
        out[2] = outputByte(cmyk.y);
        out[3] = outputByte(cmyk.k);
        break;
    }
    default: {
        GfxColor deviceN;
        getDeviceN(x, &deviceN);
        for (int i = 0; i < deviceNBytes; ++i) {
            out[i] = outputByte(deviceN.c[i]);
        }
        break;
    }
    }
}

GfxColorSpace *GfxImageColorMap::rowSpace(RowKind kind) const
{
    if (mappingSpace) {
        // A Separation on a spot channel keeps its tint there, which the alternate's rows cannot do; its
        // DeviceN rows go pixel by pixel, as getDeviceN converts them.
        if (kind == deviceNRow && deviceNKeepsOwnChannels()) {
            return nullptr;
        }
        // If the mapping space has no converter, the image's own space is not tried instead: the
        // bytes in byteLookup are components of the mapping space, which the outer space's
        // converter would misread.
        return hasRowConverter(*mappingSpace, kind) ? mappingSpace : nullptr;
    }
    return hasRowConverter(*colorSpace, kind) ? colorSpace.get() : nullptr;
}

// Images of one component take every value through the conversion a row would make, once; the mapping of
// a DeviceN palette is checked on each row, since the device may map the space's channels again.
const unsigned char *GfxImageColorMap::palette(RowKind kind)
{
    // Rows of one map must not be converted from two threads at once, because this cache is filled
    // without a lock. The returned pointer holds until the palette of this kind is built again.
    Palette &p = palettes[kind];
    if (!p.built || (kind == deviceNRow && (p.spaceMapping != colorSpace->getMapping() ||
                                            (mappingSpace && p.mappingSpaceMapping != mappingSpace->getMapping())))) {
        buildPalette(kind, p);
    }
    return reinterpret_cast<const unsigned char *>(p.words.data());
}

void GfxImageColorMap::buildPalette(RowKind kind, Palette &p)
{
    const int outBytes = outputBytes(kind);
    // Rounded up to whole words: 256 entries of 3 bytes take 768 bytes, or 192 words.
    p.words.assign((static_cast<size_t>(tableSize) * outBytes + 3) / 4, 0);
    unsigned char *out = reinterpret_cast<unsigned char *>(p.words.data());
    if (GfxColorSpace *space = rowSpace(kind)) {
        // The lookup table itself serves as an input row of 256 pixels, one for each sample value.
        // For an Indexed image with a three-component base, that is 768 bytes in pixel order.
        convertRowIn(*space, kind, byteLookup.empty() ? identityRow.value : byteLookup.data(), out, tableSize);
    } else {
        for (int v = 0; v < tableSize; ++v) {
            const unsigned char x = static_cast<unsigned char>(v);
            writePixel(kind, &x, out + static_cast<size_t>(v) * outBytes);
        }
    }
    if (kind == deviceNRow) {
        // Remembered so that palette can notice a changed channel mapping. The other row kinds do
        // not depend on it and are built just once.
        p.spaceMapping = colorSpace->getMapping();
        p.mappingSpaceMapping = mappingSpace ? mappingSpace->getMapping() : std::vector<int>();
    }
    p.built = true;
}

// Writes length × outputBytes(kind) bytes to out, or nothing if length is not positive. An invalid
// map gives zero bytes throughout, including the fourth byte of RGBX pixels.
void GfxImageColorMap::convertRow(RowKind kind, unsigned char *in, unsigned char *out, int length)
{
    if (length <= 0) {
        return;
    }
    const int outBytes = outputBytes(kind);
    if (!ok) {
        std::memset(out, 0, static_cast<size_t>(length) * outBytes);
        return;
    }
    if (nComps == 1) {
        // Fetched once per row, as a DeviceN palette may be rebuilt by the call. The input row
        // stays unchanged on this path.
        const unsigned char *pal = palette(kind);
        switch (outBytes) {
        case 1:
            expandPalette<1>(pal, in, out, length);
            break;
        case 3:
            expandPalette<3>(pal, in, out, length);
            break;
        case 4:
            expandPalette<4>(pal, in, out, length);
            break;
        default:
            expandPalette<deviceNBytes>(pal, in, out, length);
            break;
        }
        return;
    }
    if (GfxColorSpace *space = rowSpace(kind)) {
        if (!byteLookup.empty()) {
            // Overwrites the caller's samples with converter bytes, so the same input row cannot
            // be converted a second time without being filled again.
            lookUpInPlace(byteLookup.data(), static_cast<size_t>(nComps), in, length);
        }
        convertRowIn(*space, kind, in, out, length);
        return;
    }
    for (int i = 0; i < length; ++i) {
        writePixel(kind, in + static_cast<size_t>(i) * nComps, out + static_cast<size_t>(i) * outBytes);
    }
}

void GfxImageColorMap::getGrayLine(unsigned char *in, unsigned char *out, int length)
{
    convertRow(grayRow, in, out, length);
}

void GfxImageColorMap::getRGBLine(unsigned char *in, unsigned int *out, int length)
{
    convertRow(rgbWordRow, in, reinterpret_cast<unsigned char *>(out), length);
}

void GfxImageColorMap::getRGBLine(unsigned char *in, unsigned char *out, int length)
{
    convertRow(rgbByteRow, in, out, length);
}

void GfxImageColorMap::getRGBXLine(unsigned char *in, unsigned char *out, int length)
{
    convertRow(rgbxRow, in, out, length);
}

void GfxImageColorMap::getCMYKLine(unsigned char *in, unsigned char *out, int length)
{
    convertRow(cmykRow, in, out, length);
}

void GfxImageColorMap::getDeviceNLine(unsigned char *in, unsigned char *out, int length)
{
    convertRow(deviceNRow, in, out, length);
}

bool GfxImageColorMap::useRGBLine() const
{
    // An invalid map may have no colour space at all, hence the null test below. The answer is
    // only a hint about speed: getRGBLine also works where this is false.
    const GfxColorSpace *space = mappingSpace ? mappingSpace : colorSpace.get();
    return space && space->useGetRGBLine();
}

bool GfxImageColorMap::useCMYKLine() const
{
    const GfxColorSpace *space = mappingSpace ? mappingSpace : colorSpace.get();
    return space && space->useGetCMYKLine();
}

bool GfxImageColorMap::useDeviceNLine() const
{
    // For a Separation that keeps its own channels this still reports the alternate's converter,
    // although rowSpace does not use it for DeviceN rows; those come from a palette built pixel by
    // pixel.
    const GfxColorSpace *space = mappingSpace ? mappingSpace : colorSpace.get();
    return space && space->useGetDeviceNLine();
}
