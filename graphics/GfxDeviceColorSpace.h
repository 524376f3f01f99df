#ifndef CORVANE_GRAPHICS_GFXDEVICECOLORSPACE_H
#define CORVANE_GRAPHICS_GFXDEVICECOLORSPACE_H

// The device colour spaces: DeviceGray, DeviceRGB (with DeviceRGBA, an RGB space with a fourth, alpha
// component) and DeviceCMYK. Every output device's colours rest on their fixed arithmetic.

#include <memory>

#include "graphics/GfxColorSpace.h"

// DeviceCMYK's interpolation in the cube of measured ink colours, for c, m, y, k in 0..1, results unclamped.
// Spaces that reach CMYK through a profile show it the way DeviceCMYK would.
void gfxCMYKCubeToRGB(double c, double m, double y, double k, double *r, double *g, double *b);

class GfxDeviceGrayColorSpace : public GfxColorSpace
{
public:
    GfxDeviceGrayColorSpace();
    ~GfxDeviceGrayColorSpace() override;

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csDeviceGray; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    void getGrayLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    bool useGetRGBLine() const override { return true; }
    bool useGetGrayLine() const override { return true; }
    bool useGetCMYKLine() const override { return true; }
    bool useGetDeviceNLine() const override { return true; }

    int getComponentCount() const override { return 1; }
    void getDefaultColor(GfxColor *color) const override;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace
{
public:
    GfxDeviceRGBColorSpace();
    ~GfxDeviceRGBColorSpace() override;

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csDeviceRGB; }

    // 0.3 r + 0.59 g + 0.11 b, rounded; the gray row uses 16-bit weights and truncates, so the two differ
    // slightly.
    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    void getGrayLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    bool useGetRGBLine() const override { return true; }
    bool useGetGrayLine() const override { return true; }
    bool useGetCMYKLine() const override { return true; }
    bool useGetDeviceNLine() const override { return true; }

    int getComponentCount() const override { return 3; }
    void getDefaultColor(GfxColor *color) const override;
};

// Converts like DeviceRGB and ignores the alpha component. Its rows hold four bytes a pixel, as its component
// count says, and the row converters step over the alpha byte.
class GfxDeviceRGBAColorSpace : public GfxDeviceRGBColorSpace
{
public:
    GfxDeviceRGBAColorSpace();
    ~GfxDeviceRGBAColorSpace() override;

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csDeviceRGBA; }

    void getGrayLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    int getComponentCount() const override { return 4; }

    // R, G, B, A bytes in; words (A << 24) + (R·A >> 8 << 16) + (G·A >> 8 << 8) + (B·A >> 8) out. The division is
    // by 256, so full white gives 0xFFFEFEFE.
    static void getARGBPremultipliedLine(const unsigned char *in, unsigned int *out, int length);
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace
{
public:
    GfxDeviceCMYKColorSpace();
    ~GfxDeviceCMYKColorSpace() override;

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csDeviceCMYK; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    // Interpolates in a 16-corner CMYK cube of measured ink colours rather than taking 1 - c - k.
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    // The RGB rows evaluate the cube on byte / 255 and truncate, so they can differ by one from the
    // single-colour conversion.
    void getRGBLine(const unsigned char *in, unsigned int *out, int length) override;
    void getRGBLine(const unsigned char *in, unsigned char *out, int length) override;
    void getRGBXLine(const unsigned char *in, unsigned char *out, int length) override;
    void getCMYKLine(const unsigned char *in, unsigned char *out, int length) override;
    void getDeviceNLine(const unsigned char *in, unsigned char *out, int length) override;

    bool useGetRGBLine() const override { return true; }
    bool useGetCMYKLine() const override { return true; }
    bool useGetDeviceNLine() const override { return true; }

    int getComponentCount() const override { return 4; }
    void getDefaultColor(GfxColor *color) const override;

private:
    class RGBRowCache;

    RGBRowCache &rowCache();

    // Made on the first RGB row: the interpreter creates a DeviceCMYK space for every "k" operator, and only
    // image rows use it.
    std::unique_ptr<RGBRowCache> rgbRowCache;
};

#endif
