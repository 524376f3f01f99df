#ifndef CORVANE_GRAPHICS_GFXIMAGECOLORMAP_H
#define CORVANE_GRAPHICS_GFXIMAGECOLORMAP_H

// The colours of an image's samples: its bits per component, Decode array and colour space, turned once into
// tables of at most 256 entries per component, through which single pixels and whole rows convert to gray,
// RGB, CMYK and the DeviceN layout. Every image pixel of a page goes through one.
//
// Pixels and rows hold one byte per component, each 0 .. 2^bits - 1 (the high byte for more than 8 bits).
// The row formats are those of GfxColorSpace.

#include <array>
#include <memory>
#include <vector>

#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"

class Object;

class GfxImageColorMap
{
public:
    // `decode` is a null object (or a null pointer) or an array of low, high pairs, one pair per component of
    // the space; extra pairs are ignored after a warning. Check isOk() afterwards: bits outside 1..30, too
    // few or non-numeric Decode entries, or no colour space make an invalid map, whose conversions give 0.
    GfxImageColorMap(int bitsA, Object *decode, std::unique_ptr<GfxColorSpace> &&colorSpaceA);
    // A deep copy: the colour space, the tables and the matte colour.
    GfxImageColorMap(const GfxImageColorMap &other);
    GfxImageColorMap &operator=(const GfxImageColorMap &) = delete;
    ~GfxImageColorMap();

    bool isOk() const { return ok; }
    GfxColorSpace *getColorSpace() const { return colorSpace.get(); }
    int getNumPixelComps() const { return nComps; }
    int getBits() const { return bits; }
    double getDecodeLow(int i) const { return decodeLow[i]; }
    double getDecodeHigh(int i) const { return decodeLow[i] + decodeRange[i]; }

    // The Matte colour of a soft mask, which the interpreter sets and the raster device reads.
    bool getUseMatte() const { return useMatte; }
    const GfxColor *getMatteColor() const { return &matteColor; }
    void setMatteColor(const GfxColor *color);

    // One pixel. An Indexed or Separation image converts through its base or alternate space.
    void getGray(const unsigned char *x, GfxGray *gray) const;
    void getRGB(const unsigned char *x, GfxRGB *rgb) const;
    void getCMYK(const unsigned char *x, GfxCMYK *cmyk) const;
    void getDeviceN(const unsigned char *x, GfxColor *deviceN) const;
    // The pixel as a colour of the image's own space, decoded without the tables.
    void getColor(const unsigned char *x, GfxColor *color) const;

    // Rows of `length` pixels. The input row may be rewritten in place.
    void getGrayLine(unsigned char *in, unsigned char *out, int length);
    void getRGBLine(unsigned char *in, unsigned int *out, int length);
    void getRGBLine(unsigned char *in, unsigned char *out, int length);
    void getRGBXLine(unsigned char *in, unsigned char *out, int length);
    void getCMYKLine(unsigned char *in, unsigned char *out, int length);
    void getDeviceNLine(unsigned char *in, unsigned char *out, int length);

    // Whether the space behind the rows (the base or alternate space of an Indexed or Separation image) has
    // the matching row converter; the raster device then prefers rows to pixels.
    bool useRGBLine() const;
    bool useCMYKLine() const;
    bool useDeviceNLine() const;

private:
    enum RowKind
    {
        grayRow,
        rgbWordRow,
        rgbByteRow,
        rgbxRow,
        cmykRow,
        deviceNRow,
        rowKinds
    };

    // The output of one pixel value 0..255 for each value, for the images of one component: a row is then one
    // lookup a pixel. Built on the first row of its kind, by the same conversion a row would make.
    struct Palette
    {
        bool built = false;
        // Words, so that the RGB word row can be read and written as unsigned int.
        std::vector<unsigned int> words;
        // For the DeviceN row: the channel mappings it was built under.
        std::vector<int> spaceMapping, mappingSpaceMapping;
    };

    static constexpr int tableSize = 256;
    static int outputBytes(RowKind kind);
    static bool hasRowConverter(const GfxColorSpace &space, RowKind kind);
    static void convertRowIn(GfxColorSpace &space, RowKind kind, const unsigned char *in, unsigned char *out,
                             int length);

    bool readDecode(Object *decode);
    void buildComponentTables();
    void buildIndexedTables();
    void buildSeparationTables();
    void buildByteLookup(bool decodeIsArray);

    void componentColor(const unsigned char *x, GfxColor *color) const;
    void baseColor(unsigned char x, GfxColor *color) const;
    // The pixel's colour converted by the mapping space (from the base tables) or by the colour space (from
    // the component tables).
    template <typename Out>
    void convertPixel(const unsigned char *x, Out *out, bool throughMapping,
                      void (GfxColorSpace::*convert)(const GfxColor *, Out *) const) const;
    // Whether getDeviceN leaves the mapping space out: the colour space keeps channels of its own (a
    // Separation on a spot channel).
    bool deviceNKeepsOwnChannels() const;
    void writePixel(RowKind kind, const unsigned char *x, unsigned char *out) const;

    // The space whose row converter serves `kind`; null when the pixels convert one by one.
    GfxColorSpace *rowSpace(RowKind kind) const;
    void convertRow(RowKind kind, unsigned char *in, unsigned char *out, int length);
    const unsigned char *palette(RowKind kind);
    void buildPalette(RowKind kind, Palette &p);

    std::unique_ptr<GfxColorSpace> colorSpace;
    int bits;
    int nComps = 0;
    int maxPixel = 0;
    // The Indexed space's base or the Separation space's alternate, owned by colorSpace; null otherwise.
    GfxColorSpace *mappingSpace = nullptr;
    int nMappingComps = 0;
    // tableSize entries a component: component i, value p at i × tableSize + p.
    std::vector<GfxColorComp> componentTables;
    std::vector<GfxColorComp> baseTables;
    // The bytes the row converters read, for value p at p × (components) + component; empty when rows pass
    // the samples through unchanged.
    std::vector<unsigned char> byteLookup;
    double decodeLow[gfxColorMaxComps] = {};
    double decodeRange[gfxColorMaxComps] = {};
    bool useMatte = false;
    GfxColor matteColor = {};
    bool ok = true;
    std::array<Palette, rowKinds> palettes;
};

#endif
