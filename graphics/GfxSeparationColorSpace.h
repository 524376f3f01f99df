#ifndef CORVANE_GRAPHICS_GFXSEPARATIONCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXSEPARATIONCOLORSPACE_H

// A Separation space: one named colorant (ink), its component the tint from 0 (none) to 1 (full), with a tint
// transform into an alternate space for devices that do not have the colorant.

#include <memory>

#include "base/GooString.h"
#include "graphics/Function.h"
#include "graphics/GfxColorSpace.h"

class Array;

class GfxSeparationColorSpace : public GfxColorSpace
{
public:
    // The colorant name sets the overprint mask: Cyan 0x01, Magenta 0x02, Yellow 0x04, Black 0x08, All every
    // channel, any other name (None included) the four process channels. None paints nothing.
    GfxSeparationColorSpace(std::unique_ptr<GooString> nameA, std::unique_ptr<GfxColorSpace> altA,
                            std::unique_ptr<Function> funcA);
    ~GfxSeparationColorSpace() override;

    // [/Separation name alternate tintTransform]; null (after a message, except where the tint transform
    // fails to parse or has fewer outputs than the alternate space has components) when it is not a usable
    // space. The alternate is parsed at recursion + 1.
    static std::unique_ptr<GfxSeparationColorSpace> parse(GfxResourceLookup *res, const Array &arr,
                                                          GfxOutputServices *out, GfxState *state, int recursion);

    std::unique_ptr<GfxColorSpace> copy() const override;
    // A deep copy that keeps the channel mapping, the overprint mask and the non-marking flag.
    std::unique_ptr<GfxSeparationColorSpace> copyAsOwnType() const;
    GfxColorSpaceKind getKind() const override { return csSeparation; }

    // Gray and RGB of Black over a DeviceGray alternate, and CMYK of the four process colorants whatever the
    // alternate, come from the tint directly; everything else goes through the tint transform.
    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    // The tint on each mapped channel, or the CMYK conversion when the space has no mapping.
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    // A process colorant paints its own channel. All paints every process channel and every spot channel the
    // list holds now. A spot colorant takes the list's channel of that name, or a new one appended to the list;
    // a full list, or a channel of that name with a different tint transform, leaves the mapping empty, and
    // the colour then goes through CMYK. A null list changes nothing.
    void createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels) override;

    int getComponentCount() const override { return 1; }
    // Full tint.
    void getDefaultColor(GfxColor *color) const override;
    bool isNonMarkingSpace() const override { return nonMarking; }

    const GooString *getName() const { return name.get(); }
    GfxColorSpace *getAlt() const { return alt.get(); }
    const Function *getFunc() const { return func.get(); }
    // Evaluating a function updates its cache of the last result.
    Function *getFunc() { return func.get(); }

private:
    GfxSeparationColorSpace(std::unique_ptr<GooString> nameA, std::unique_ptr<GfxColorSpace> altA,
                            std::unique_ptr<Function> funcA, bool nonMarkingA, unsigned int overprintMaskA,
                            const std::vector<int> &mappingA);

    void toAlternate(const GfxColor *color, GfxColor *altColor) const;
    bool isBlackOverGray() const;
    void mapEveryChannel(const GfxSpotSeparationList &spotSeparations, int maxSpots);

    std::unique_ptr<GooString> name;
    std::unique_ptr<GfxColorSpace> alt;
    std::unique_ptr<Function> func;
    bool nonMarking;
};

#endif
