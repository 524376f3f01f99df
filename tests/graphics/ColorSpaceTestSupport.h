#ifndef CORVANE_TESTS_GRAPHICS_COLORSPACETESTSUPPORT_H
#define CORVANE_TESTS_GRAPHICS_COLORSPACETESTSUPPORT_H

// Colour spaces for the tests, parsed from the objects of a small PDF file built from bytes.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "objects/Object.h"
#include "tests/graphics/FunctionTestSupport.h"

namespace colorspacetest {

constexpr GfxColorComp one = gfxColorComp1;

// Exponential tint transforms: tint 0 gives C0, tint 1 gives C1.
inline std::string exponential(const std::string &c0, const std::string &c1)
{
    return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}
// Tint t to gray 1 - t, to RGB (1, 1 - t, 1 - t), to CMYK (0, t, 0, 0).
inline const std::string toGray = exponential("1", "0");
inline const std::string toRGB = exponential("1 1 1", "1 0 0");
inline const std::string toCMYK = exponential("0 0 0 0", "0 1 0 0");

// A sampled tint transform of one input and one output over 8-bit samples.
inline std::string sampled(const std::string &samples)
{
    return functiontest::streamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [" +
                                        std::to_string(samples.size()) + "] /BitsPerSample 8",
                                    samples);
}

// A file whose objects 2, 3, ... are the bodies.
class SpaceFile
{
public:
    explicit SpaceFile(const std::vector<std::string> &bodies) : objects(bodies) {}

    Object fetch(int num) { return objects.fetch(num); }
    // Object num parsed as a colour space.
    std::unique_ptr<GfxColorSpace> parse(int num = 2, GfxResourceLookup *res = nullptr, GfxState *state = nullptr,
                                         int recursion = 0)
    {
        Object obj = fetch(num);
        return GfxColorSpace::parse(res, &obj, nullptr, state, recursion);
    }

private:
    functiontest::PdfObjects objects;
};

// The space of object 2 of a file made of the bodies.
inline std::unique_ptr<GfxColorSpace> parseSpace(const std::vector<std::string> &bodies)
{
    SpaceFile file(bodies);
    return file.parse();
}

// A parsed space of a known class; null when the parse failed or gave another class.
template <typename Space> std::unique_ptr<Space> parseAs(const std::vector<std::string> &bodies)
{
    std::unique_ptr<GfxColorSpace> space = parseSpace(bodies);
    if (!dynamic_cast<Space *>(space.get())) {
        return nullptr;
    }
    return std::unique_ptr<Space>(static_cast<Space *>(space.release()));
}

inline std::unique_ptr<GfxSeparationColorSpace>
separation(const std::string &name, const std::string &alt = "/DeviceGray", const std::string &func = toGray)
{
    return parseAs<GfxSeparationColorSpace>({"[/Separation /" + name + " " + alt + " " + func + "]"});
}

inline GfxColor colorOf(std::initializer_list<GfxColorComp> comps)
{
    GfxColor color;
    std::fill(std::begin(color.c), std::end(color.c), 0);
    std::copy(comps.begin(), comps.end(), color.c);
    return color;
}

inline std::vector<GfxColorComp> deviceNOf(const GfxColorSpace &space, const GfxColor &color)
{
    GfxColor out;
    space.getDeviceN(&color, &out);
    return std::vector<GfxColorComp>(out.c, out.c + gfxColorMaxComps);
}

// 32 device channels, the given ones set.
inline std::vector<GfxColorComp> channels(std::initializer_list<std::pair<int, GfxColorComp>> set)
{
    std::vector<GfxColorComp> out(gfxColorMaxComps, 0);
    for (const auto &[channel, value] : set) {
        out[static_cast<size_t>(channel)] = value;
    }
    return out;
}

} // namespace colorspacetest

#endif
