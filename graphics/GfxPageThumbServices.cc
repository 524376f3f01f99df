/*
 * Supplies page thumbnails with colour conversion by wrapping the graphics colour classes behind
 * the PageThumb interfaces. A colour space object is parsed, moved into an image colour map and
 * returned inside an adapter that the caller owns.
 */
#include <memory>

#include "document/Page.h"
#include "document/PageAttrs.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxState.h"

namespace {

class GfxThumbColorMap : public PageThumbColorMap
{
public:
    explicit GfxThumbColorMap(std::unique_ptr<GfxImageColorMap> &&mapA) : map(std::move(mapA)) {}

    int getNumPixelComps() const override { return map->getNumPixelComps(); }
    int getBits() const override { return map->getBits(); }
    void getRGB(const unsigned char *pixel, int rgb[3]) override
    {
        // The components are passed on as GfxRGB holds them, without rescaling to bytes.
        GfxRGB c;
        map->getRGB(pixel, &c);
        rgb[0] = c.r;
        rgb[1] = c.g;
        rgb[2] = c.b;
    }

private:
    std::unique_ptr<GfxImageColorMap> map;
};

class GfxPageThumbServices : public PageThumbServices
{
public:
    std::unique_ptr<PageThumbColorMap> makeColorMap(Object *colorSpace, int bits, Object *decode,
                                                    Failure *failure) override
    {
        // A thumbnail has no resources and no device: its space is parsed in a scratch state.
        const PDFRectangle box;
        GfxState state(72, 72, &box, 0, false);
        std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(nullptr, colorSpace, nullptr, &state);
        // *failure is written only when null is returned, and tells a bad space from a bad map.
        if (!space) {
            *failure = Failure::colorSpace;
            return nullptr;
        }
        auto map = std::make_unique<GfxImageColorMap>(bits, decode, std::move(space));
        if (!map->isOk()) {
            *failure = Failure::colorMap;
            return nullptr;
        }
        return std::make_unique<GfxThumbColorMap>(std::move(map));
    }
};

} // namespace

PageThumbServices *getBuiltinPageThumbServices()
{
    // Built on the first call and shared by all later ones; callers must not delete it.
    static GfxPageThumbServices services;
    return &services;
}
