// Opens arbitrary bytes as the profile of an ICCBased space and converts through it. Byte 0 gives N (0 to 5)
// and the alternate, byte 1 the rendering intent; the rest is the profile. The space is parsed for no state,
// then again for a state whose display profile is the parsed profile itself, so that odd profiles also stand on
// the display side (multi-colorant, Lab, gray outputs). Single colours, every row form and the PostScript
// colour-space array are made from both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "document/PageAttrs.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

constexpr const char *intents[] = {"Perceptual", "RelativeColorimetric", "Saturation", "AbsoluteColorimetric"};
constexpr const char *alternates[] = {nullptr, "DeviceGray", "DeviceRGB", "DeviceCMYK"};

std::unique_ptr<GfxICCBasedColorSpace> parseSpace(const uint8_t *data, size_t size, int n, const char *alternate,
                                                  GfxState *state)
{
    auto dict = std::make_unique<Dict>(nullptr);
    dict->add("N", Object(n));
    if (alternate) {
        dict->add("Alternate", Object(objName, alternate));
    }
    auto stream = std::make_unique<MemStream>(reinterpret_cast<const char *>(data), 0, static_cast<Goffset>(size),
                                              Object(std::move(dict)));
    Array arr(nullptr);
    arr.add(Object(objName, "ICCBased"));
    arr.add(Object(std::unique_ptr<Stream>(std::move(stream))));
    return GfxICCBasedColorSpace::parse(arr, nullptr, state, 0);
}

void convert(GfxICCBasedColorSpace &space, const uint8_t *data, size_t size)
{
    const int n = space.getComponentCount();
    GfxColor color = {};
    for (int point = 0; point < 6; ++point) {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = size ? data[(static_cast<size_t>(point) * 7 + static_cast<size_t>(i)) % size] : 0;
            // Fractions mostly; Lab-sized values and out-of-range ones now and then.
            color.c[i] = point == 4 ? (b - 128) * 65536 : point == 5 ? (b - 128) * 4096 : byteToComp(b);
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
    constexpr int pixels = 17;
    std::vector<unsigned char> in(static_cast<size_t>(pixels) * 4);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = size ? data[i % size] : 0;
    }
    std::vector<unsigned char> out(static_cast<size_t>(pixels) * 8);
    std::vector<unsigned int> words(pixels);
    if (space.useGetRGBLine()) {
        space.getRGBLine(in.data(), words.data(), pixels);
        space.getRGBLine(in.data(), out.data(), pixels);
        space.getRGBXLine(in.data(), out.data(), pixels);
    }
    if (space.useGetCMYKLine()) {
        space.getCMYKLine(in.data(), out.data(), pixels);
    }
    if (space.useGetDeviceNLine()) {
        space.getDeviceNLine(in.data(), out.data(), pixels);
    }
    space.getPostScriptCSA();
    space.getDefaultColor(&color);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Real profiles are a few kilobytes; lcms2's tables grow with larger ones and add only time.
    if (size < 2 || size > 65536) {
        return 0;
    }
    setErrorCallback(quiet);
    const int n = data[0] % 6;
    const char *alternate = alternates[(data[0] >> 4) % 4];
    const char *intent = intents[data[1] % 4];
    {
        std::unique_ptr<GfxICCBasedColorSpace> space = parseSpace(data + 2, size - 2, n, alternate, nullptr);
        if (space) {
            convert(*space, data, size);
            const PDFRectangle box(0, 0, 100, 100);
            GfxState state(72, 72, &box, 0, false);
            state.setRenderingIntent(intent);
            if (space->getProfile()) {
                state.setDisplayProfile(space->getProfile());
            }
            std::unique_ptr<GfxICCBasedColorSpace> onItself = parseSpace(data + 2, size - 2, n, alternate, &state);
            if (onItself) {
                convert(*onItself, data, size);
                std::unique_ptr<GfxColorSpace> copy = onItself->copy();
                onItself.reset();
                convert(static_cast<GfxICCBasedColorSpace &>(*copy), data, size);
            }
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
