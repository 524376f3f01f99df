#ifndef CORVANE_GRAPHICS_GFXINDEXEDCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXINDEXEDCOLORSPACE_H

// An Indexed space: a palette of at most 256 colours of a base space, selected by a one-component index. Images
// with palettes use it; their rows expand through the table into rows of the base space.

#include <memory>
#include <vector>

#include "graphics/GfxColorSpace.h"

class Array;
class Stream;

class GfxIndexedColorSpace : public GfxColorSpace
{
public:
    static constexpr int maxIndexHigh = 255;

    // A table of indexHighA + 1 entries of the base's component count, all zero until the parser fills it.
    // indexHighA must lie in 0..maxIndexHigh.
    GfxIndexedColorSpace(std::unique_ptr<GfxColorSpace> &&baseA, int indexHighA);
    ~GfxIndexedColorSpace() override;

    // [/Indexed base hival lookup], the lookup a string or a stream; null (after a message) when it is not a
    // usable space. A hival outside 0..255 is replaced by the nearest end, and a stream too short for the
    // table is padded with zeroes (both reported). The base is parsed at recursion + 1.
    static std::unique_ptr<GfxIndexedColorSpace> parse(GfxResourceLookup *res, const Array &arr, GfxOutputServices *out,
                                                       GfxState *state, int recursion);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csIndexed; }

    // The base's conversion of the colour the index selects.
    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    // Each index byte becomes its table entry and the base converts the expanded row; an index above
    // getIndexHigh() expands to zero bytes. There is no gray row.
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    // The rows can only be as good as the base's: a base without a row converter (a CIE-based or a spot
    // colour base) makes the Indexed space answer false too, so that callers convert colour by colour.
    bool useGetRGBLine() const override { return base->useGetRGBLine(); }
    bool useGetCMYKLine() const override { return base->useGetCMYKLine(); }
    bool useGetDeviceNLine() const override { return base->useGetDeviceNLine(); }

    // The base's mapping; the Indexed space paints what its base paints.
    void createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels) override;
    unsigned int getOverprintMask() const override { return base->getOverprintMask(); }

    int getComponentCount() const override { return 1; }
    // Index 0.
    void getDefaultColor(GfxColor *color) const override;
    // Image samples 0..maxImgPixel are the indices themselves.
    void getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const override;

    // The base colour of an Indexed colour: the index is c[0] rounded; an index outside 0..getIndexHigh() gives
    // every base component 0. Returns baseColor.
    GfxColor *mapColorToBase(const GfxColor *color, GfxColor *baseColor) const;

    GfxColorSpace *getBase() const { return base.get(); }
    int getIndexHigh() const { return indexHigh; }
    // (getIndexHigh() + 1) × base component count bytes: entry i at i × count, each byte 0..255 standing for
    // the base component's default range.
    const unsigned char *getLookup() const { return lookup.data(); }
    // For a space built rather than parsed, whose table its maker fills.
    unsigned char *getLookup() { return lookup.data(); }

private:
    // The bytes of the entries 0..indexHigh.
    size_t tableBytes() const { return static_cast<size_t>(indexHigh + 1) * static_cast<size_t>(nBaseComps); }
    bool readTable(const Object &obj);
    bool readTableStream(Stream *str);
    // The row of base components for `length` index bytes, in a buffer kept for the next row.
    const unsigned char *expandRow(const unsigned char *in, int length);

    std::unique_ptr<GfxColorSpace> base;
    int indexHigh;
    int nBaseComps;
    // The entries, followed by zeroes up to 256 entries, so that any index byte expands without a test and
    // without reading past the table.
    std::vector<unsigned char> lookup;
    std::vector<unsigned char> expandedRow;
};

#endif
