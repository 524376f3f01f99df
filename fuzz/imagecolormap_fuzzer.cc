// Parses arbitrary bytes as a colour space and a Decode object (two PDF objects), then builds image colour maps
// over the space for bit depths taken from the input, and converts rows and single pixels of samples taken
// from the input through every conversion, before and after mapping the space onto four spot channels, and
// through a copy of the map.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

constexpr int pixels = 67;

void convert(GfxImageColorMap &map, const uint8_t *data, size_t size)
{
    const int comps = map.getNumPixelComps();
    // An invalid map may have any depth.
    const int maxPixel = (1 << std::clamp(map.getBits(), 1, 8)) - 1;
    // Samples of the map's depth, and now and then bytes past it, which callers should not hand in.
    std::vector<unsigned char> samples(static_cast<size_t>(pixels) * (comps > 0 ? comps : 1));
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t b = size ? data[(i * 31) % size] : 0;
        samples[i] = static_cast<unsigned char>(i % 13 == 0 ? b : b % (maxPixel + 1));
    }
    std::vector<unsigned char> in, out(static_cast<size_t>(pixels) * 8);
    std::vector<unsigned int> words(pixels);
    auto fresh = [&] { return in = samples, in.data(); };
    map.getGrayLine(fresh(), out.data(), pixels);
    map.getRGBLine(fresh(), words.data(), pixels);
    map.getRGBLine(fresh(), out.data(), pixels);
    map.getRGBXLine(fresh(), out.data(), pixels);
    map.getCMYKLine(fresh(), out.data(), pixels);
    map.getDeviceNLine(fresh(), out.data(), pixels);
    for (int i = 0; i < pixels; i += 11) {
        const unsigned char *x = samples.data() + static_cast<size_t>(i) * comps;
        GfxGray gray;
        GfxRGB rgb;
        GfxCMYK cmyk;
        GfxColor color;
        map.getGray(x, &gray);
        map.getRGB(x, &rgb);
        map.getCMYK(x, &cmyk);
        map.getDeviceN(x, &color);
        map.getColor(x, &color);
    }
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
        Object decode = parser.getObj();
        if (std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(nullptr, &csObj, nullptr, nullptr)) {
            const int depths[] = {1, 2, 4, 8, 16, size ? data[size - 1] % 34 - 1 : 0};
            for (const int bits : depths) {
                GfxImageColorMap map(bits, &decode, space->copy());
                convert(map, data, size);
                GfxSpotSeparationList spots;
                map.getColorSpace()->createMapping(&spots, 4);
                convert(map, data, size);
                GfxImageColorMap copy(map);
                convert(copy, data, size);
            }
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
