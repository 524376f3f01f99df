#ifndef CORVANE_GRAPHICS_GFXCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXCOLORSPACE_H

// The colour-space interface: every space converts one colour, or one row of 8-bit image samples, to gray, RGB,
// CMYK and the eight-channel DeviceN layout of the raster device.
//
// Row buffers, the same for every space:
//   input         getComponentCount() bytes a pixel, 0..255 for 0.0..1.0 (an Indexed space: one index byte)
//   gray          1 byte, 0 black, 255 white
//   RGB words     one 32-bit word (R << 16) + (G << 8) + B, top byte 0
//   RGB bytes     R, G, B
//   RGBX          R, G, B, 255
//   CMYK          C, M, Y, K
//   DeviceN       8 bytes: cyan, magenta, yellow, black, then the four spot channels
// A caller asks the matching use flag first and otherwise converts pixel by pixel through the single-colour
// operations.
//
// Device channels: 0 cyan, 1 magenta, 2 yellow, 3 black, 4 + i the spot channel holding entry i of the device's
// spot separation list. Bit n of an overprint mask stands for channel n.

#include <memory>
#include <string_view>
#include <vector>

#include "graphics/GfxColor.h"

class Function;
class GfxOutputServices;
class GfxResourceLookup;
class GfxSeparationColorSpace;
class GfxState;
class Object;

enum GfxColorSpaceKind
{
    csDeviceGray = 0,
    csCalGray = 1,
    csDeviceRGB = 2,
    csCalRGB = 3,
    csDeviceCMYK = 4,
    csLab = 5,
    csICCBased = 6,
    csIndexed = 7,
    csSeparation = 8,
    csDeviceN = 9,
    csPattern = 10,
    csDeviceRGBA = 11,
};

// The device's list of spot separations, one per spot channel in channel order.
using GfxSpotSeparationList = std::vector<std::unique_ptr<GfxSeparationColorSpace>>;

constexpr unsigned int gfxProcessChannelsMask = 0x0f;
constexpr unsigned int gfxAllChannelsMask = 0xffffffff;
// Channels 0..3 are cyan, magenta, yellow and black; the spot channels follow.
constexpr int gfxProcessChannels = 4;
// A GfxColor in the device layout has room for this many spot channels, and an overprint mask bits for them.
constexpr int gfxMaxSpotChannels = gfxColorMaxComps - gfxProcessChannels;

class GfxColorSpace
{
public:
    GfxColorSpace();
    virtual ~GfxColorSpace();
    GfxColorSpace(const GfxColorSpace &) = delete;
    GfxColorSpace &operator=(const GfxColorSpace &) = delete;

    virtual std::unique_ptr<GfxColorSpace> copy() const = 0;
    virtual GfxColorSpaceKind getKind() const = 0;

    // Spaces nest at most this deep inside one another (recursion 0 to 8).
    static constexpr int maxNesting = 8;
    // Spaces parsed for one outermost parse, nested ones and the Default spaces looked up on the way included.
    // A DeviceN names each colorant's Separation beside its alternate, so a few objects that name one another
    // describe a tree whose size grows exponentially with the depth; real spaces have a few dozen nodes.
    static constexpr int maxSpacesPerParse = 1024;

    // Builds a space from a name, an array or a dictionary; null (after a message) when it describes none.
    // `recursion` is the nesting depth, 0 at an outermost call. The device gray, RGB and CMYK families become
    // the DefaultGray, DefaultRGB and DefaultCMYK spaces of `res` when it has them, else the state's default
    // spaces. `out` is handed on to nested parses. res, out and state may be null.
    static std::unique_ptr<GfxColorSpace> parse(GfxResourceLookup *res, Object *csObj, GfxOutputServices *out,
                                                GfxState *state, int recursion = 0);

    virtual void getGray(const GfxColor *color, GfxGray *gray) const = 0;
    virtual void getRGB(const GfxColor *color, GfxRGB *rgb) const = 0;
    virtual void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const = 0;
    // Fills all gfxColorMaxComps entries in the device channel layout.
    virtual void getDeviceN(const GfxColor *color, GfxColor *deviceN) const = 0;

    // Row converters (formats above). A space that does not implement one reports an internal error and leaves
    // the output untouched; its use flag says so beforehand.
    virtual void getGrayLine(const unsigned char *in, unsigned char *out, int length);
    virtual void getRGBLine(const unsigned char *in, unsigned int *out, int length);
    virtual void getRGBLine(const unsigned char *in, unsigned char *out, int length);
    virtual void getRGBXLine(const unsigned char *in, unsigned char *out, int length);
    virtual void getCMYKLine(const unsigned char *in, unsigned char *out, int length);
    virtual void getDeviceNLine(const unsigned char *in, unsigned char *out, int length);

    // Assigns device channels to the components against the device's spot list (which it may extend up to
    // `maxSpotChannels` entries); only spaces with spot colorants do anything.
    virtual void createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels);

    // Both getRGBLine forms and getRGBXLine.
    virtual bool useGetRGBLine() const { return false; }
    virtual bool useGetGrayLine() const { return false; }
    virtual bool useGetCMYKLine() const { return false; }
    virtual bool useGetDeviceNLine() const { return false; }

    virtual int getComponentCount() const = 0;
    // The colour set when the space is selected.
    virtual void getDefaultColor(GfxColor *color) const = 0;
    // Per component, the lowest value and the span onto which image samples 0..maxImgPixel map when an image
    // has no Decode array.
    virtual void getDefaultRanges(double *decodeLow, double *decodeRange, int maxImgPixel) const;
    virtual bool isNonMarkingSpace() const { return false; }
    virtual unsigned int getOverprintMask() const { return overprintMask; }

    // Entry i is the device channel that component i paints, or -1; empty when the colour falls back to CMYK.
    const std::vector<int> &getMapping() const { return channelMapping; }

    // The device channel (0..3) of a process colorant name, -1 for any other name.
    static int processChannelOf(std::string_view colorantName);

    static int getNumColorSpaceModes();
    // "DeviceGray" .. "DeviceRGBA" for the kinds 0..11; null for any other value.
    static const char *getColorSpaceModeName(int kind);

protected:
    // A tint transform for a space being parsed. Every function parsed within one outermost colour-space parse
    // shares one allowance of sample tables and sub-functions, for the reason of maxSpacesPerParse.
    static std::unique_ptr<Function> parseTintTransform(const Object &funcObj);
    // The alternate-space colour of `nTints` tints (color->c[0 .. nTints - 1]): the tints as doubles through
    // `func`, its first alt.getComponentCount() outputs back to components.
    static void tintsToAlternate(Function &func, const GfxColor *color, int nTints, const GfxColorSpace &alt,
                                 GfxColor *altColor);
    // The device layout of a colour that keeps to the process channels: its getCMYK result in channels 0..3,
    // every other channel 0.
    void getDeviceNThroughCMYK(const GfxColor *color, GfxColor *deviceN) const;

    unsigned int overprintMask = gfxProcessChannelsMask;
    std::vector<int> channelMapping;
};

#endif
