#ifndef CORVANE_GRAPHICS_GFXDEVICENCOLORSPACE_H
#define CORVANE_GRAPHICS_GFXDEVICENCOLORSPACE_H

// A DeviceN space: up to 32 named colorants, each component the tint of one, with a tint transform into an
// alternate space for devices that do not have them.

#include <memory>
#include <string>
#include <vector>

#include "graphics/Function.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"

class Array;

class GfxDeviceNColorSpace : public GfxColorSpace
{
public:
    using ColorantSpaces = std::vector<std::unique_ptr<GfxSeparationColorSpace>>;

    // The names set the flags: the space is non-marking when every name is None; the overprint mask has the
    // bits of the process colorants named, the four process bits for any spot colorant, and every bit for All.
    GfxDeviceNColorSpace(int nCompsA, std::vector<std::string> &&namesA, std::unique_ptr<GfxColorSpace> &&altA,
                         std::unique_ptr<Function> &&funcA, ColorantSpaces &&colorantSpacesA);
    // As the first, with the mapping, non-marking flag and mask given rather than worked out from the names.
    GfxDeviceNColorSpace(int nCompsA, std::vector<std::string> &&namesA, std::unique_ptr<GfxColorSpace> &&altA,
                         std::unique_ptr<Function> &&funcA, ColorantSpaces &&colorantSpacesA,
                         const std::vector<int> &mappingA, bool nonMarkingA, unsigned int overprintMaskA);
    ~GfxDeviceNColorSpace() override;

    // [/DeviceN names alternate tintTransform attributes?]; null (after a message, except where the tint
    // transform fails to parse, takes more inputs than there are names or has fewer outputs than the
    // alternate space has components) when it is not a usable space. Names past the 32nd are dropped. The
    // alternate is parsed at recursion + 1; the Separation spaces of the attributes' Colorants dictionary at
    // recursion, and those that fail are left out.
    static std::unique_ptr<GfxDeviceNColorSpace> parse(GfxResourceLookup *res, const Array &arr, GfxOutputServices *out,
                                                       GfxState *state, int recursion);

    std::unique_ptr<GfxColorSpace> copy() const override;
    GfxColorSpaceKind getKind() const override { return csDeviceN; }

    void getGray(const GfxColor *color, GfxGray *gray) const override;
    void getRGB(const GfxColor *color, GfxRGB *rgb) const override;
    void getCMYK(const GfxColor *color, GfxCMYK *cmyk) const override;
    // Each mapped component on its channel, or the CMYK conversion when the space has no mapping.
    void getDeviceN(const GfxColor *color, GfxColor *deviceN) const override;

    // Process colorants paint their channels, None nothing, and every other colorant a spot channel of the
    // list, appending one for a colorant the list lacks: the space's own alternate and tint transform when it
    // has one component, else its Colorants entry of that name. A colorant that cannot have a channel (the
    // list is full, its channel has a different tint transform, or there is no Colorants entry for it) leaves
    // the mapping empty and the mask at every channel; the colour then goes through CMYK. A null list changes
    // nothing.
    void createMapping(GfxSpotSeparationList *spotSeparations, int maxSpotChannels) override;

    int getComponentCount() const override { return nComps; }
    // Full tint of every colorant.
    void getDefaultColor(GfxColor *color) const override;
    bool isNonMarkingSpace() const override { return nonMarking; }

    const std::string &getColorantName(int i) const { return names[static_cast<size_t>(i)]; }
    const std::vector<std::string> &getColorantNames() const { return names; }
    GfxColorSpace *getAlt() const { return alt.get(); }
    const Function *getFunc() const { return func.get(); }
    const ColorantSpaces &getColorantSpaces() const { return colorantSpaces; }

private:
    void toAlternate(const GfxColor *color, GfxColor *altColor) const;
    const GfxSeparationColorSpace *findColorantSpace(const std::string &colorant) const;
    // The device channel of spot colorant `i`; -1 (after a message) when it cannot have one.
    int mapSpot(int i, GfxSpotSeparationList &spotSeparations, int maxSpots, int maxSpotChannels) const;

    int nComps;
    std::vector<std::string> names;
    std::unique_ptr<GfxColorSpace> alt;
    std::unique_ptr<Function> func;
    bool nonMarking;
    ColorantSpaces colorantSpaces;
};

#endif
