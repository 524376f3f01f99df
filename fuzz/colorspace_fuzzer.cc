// Parses arbitrary bytes as up to two PDF objects: the first is parsed as a colour space, the second, when it is
// a dictionary, serves as the ColorSpace dictionary of the resources (for the Default spaces). The space and a
// copy convert colours taken from the input, and both are mapped onto a list of four spot channels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/Error.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxResourceServices.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

class DictResources : public GfxResourceLookup
{
public:
    explicit DictResources(const Object &colorSpacesA) : colorSpaces(colorSpacesA) {}
    Object lookupColorSpace(std::string_view name) const override
    {
        return colorSpaces.isDictObject() ? colorSpaces.dictLookupFetched(name) : Object(objNull);
    }

private:
    const Object &colorSpaces;
};

void convert(const GfxColorSpace &space, const uint8_t *data, size_t size)
{
    GfxColor color;
    for (int point = 0; point < 4; ++point) {
        for (int i = 0; i < gfxColorMaxComps; ++i) {
            const uint8_t b = size ? data[(static_cast<size_t>(point) * 37 + i) % size] : 0;
            // Mostly 0..1, with some components well outside.
            color.c[i] = point == 3 ? (b - 128) * 4096 : byteToComp(b);
        }
        GfxGray gray;
        GfxRGB rgb;
        GfxCMYK cmyk;
        GfxColor deviceN;
        space.getGray(&color, &gray);
        space.getRGB(&color, &rgb);
        space.getCMYK(&color, &cmyk);
        space.getDeviceN(&color, &deviceN);
    }
    space.getDefaultColor(&color);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Sample tables and programs grow with the data; larger inputs add nothing but time.
    if (size > 65536) {
        return 0;
    }
    setErrorCallback(quiet);
    {
        XRef xref;
        const char *bytes = reinterpret_cast<const char *>(data);
        Parser parser(&xref, std::make_unique<MemStream>(bytes, 0, static_cast<Goffset>(size), Object(objNull)), true);
        Object csObj = parser.getObj();
        const Object colorSpaces = parser.getObj();
        DictResources resources(colorSpaces);
        if (std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(&resources, &csObj, nullptr, nullptr)) {
            GfxSpotSeparationList spots;
            convert(*space, data, size);
            space->createMapping(&spots, 4);
            convert(*space, data, size);
            std::unique_ptr<GfxColorSpace> copy = space->copy();
            space.reset();
            copy->createMapping(&spots, 4);
            convert(*copy, data, size);
            for (const auto &spot : spots) {
                convert(*spot, data, size);
            }
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
