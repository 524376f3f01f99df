// GfxColorSpace::parse: names, arrays and dictionaries to colour spaces, with the Default spaces of the
// resource chain and the bounds on nesting and on the size of one parse.
#include <array>
#include <optional>
#include <string_view>

#include "base/Error.h"
#include "graphics/Function.h"
#include "graphics/GfxCIEColorSpace.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxICCBasedColorSpace.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxPatternColorSpace.h"
#include "graphics/GfxResourceServices.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxState.h"
#include "objects/Array.h"
#include "objects/Object.h"

namespace {

// Shared by one outermost parse and every parse nested in it on the same thread, the Default spaces included.
struct ParseContext
{
    int spaces = 0;
    bool budgetReported = false;
    FunctionParseState functions;
};

thread_local ParseContext *activeContext = nullptr;

// Opens the context on the outermost parse of a thread and closes it when that parse returns. Nested parses
// run through the family parsers, whose signatures carry only the depth, so the context travels beside them.
class ParseScope
{
public:
    ParseScope()
    {
        if (!activeContext) {
            own.emplace();
            activeContext = &*own;
        }
    }
    ~ParseScope()
    {
        if (own) {
            activeContext = nullptr;
        }
    }
    ParseScope(const ParseScope &) = delete;
    ParseScope &operator=(const ParseScope &) = delete;

    ParseContext &context() { return *activeContext; }

private:
    std::optional<ParseContext> own;
};

// Takes one space from the allowance of the current parse; false (reported once) when it is used up.
bool takeSpace(ParseContext &context)
{
    if (context.spaces < GfxColorSpace::maxSpacesPerParse) {
        ++context.spaces;
        return true;
    }
    if (!context.budgetReported) {
        context.budgetReported = true;
        error(errSyntaxError, -1, "Color space holds more than {0:d} nested color spaces",
              GfxColorSpace::maxSpacesPerParse);
    }
    return false;
}

enum class DeviceFamily
{
    gray,
    rgb,
    cmyk,
    none
};

// The device family a name selects; the abbreviations G, RGB and CMYK count only where `abbreviations` says.
DeviceFamily deviceFamilyOf(const Object &name, bool abbreviations)
{
    if (name.isNameEqual("DeviceGray") || (abbreviations && name.isNameEqual("G"))) {
        return DeviceFamily::gray;
    }
    if (name.isNameEqual("DeviceRGB") || (abbreviations && name.isNameEqual("RGB"))) {
        return DeviceFamily::rgb;
    }
    if (name.isNameEqual("DeviceCMYK") || (abbreviations && name.isNameEqual("CMYK"))) {
        return DeviceFamily::cmyk;
    }
    return DeviceFamily::none;
}

std::unique_ptr<GfxColorSpace> stateDefault(DeviceFamily family, const GfxState *state)
{
    switch (family) {
    case DeviceFamily::gray:
        return state ? state->copyDefaultGrayColorSpace() : std::make_unique<GfxDeviceGrayColorSpace>();
    case DeviceFamily::rgb:
        return state ? state->copyDefaultRGBColorSpace() : std::make_unique<GfxDeviceRGBColorSpace>();
    default:
        return state ? state->copyDefaultCMYKColorSpace() : std::make_unique<GfxDeviceCMYKColorSpace>();
    }
}

// The space a device family stands for: the resource chain's Default space of that family when it has one
// (parsed without resources, so that it cannot name a Default space again), else the state's default space.
// A Default space that does not parse gives null, not the device space.
std::unique_ptr<GfxColorSpace> defaultSpace(DeviceFamily family, GfxResourceLookup *res, GfxOutputServices *out,
                                            GfxState *state)
{
    if (res) {
        const char *name = family == DeviceFamily::gray  ? "DefaultGray"
                           : family == DeviceFamily::rgb ? "DefaultRGB"
                                                         : "DefaultCMYK";
        Object obj = res->lookupColorSpace(name);
        if (!obj.isNullObject() && !obj.isNone()) {
            return GfxColorSpace::parse(nullptr, &obj, out, state, 0);
        }
    }
    return stateDefault(family, state);
}

using FamilyParser = std::unique_ptr<GfxColorSpace> (*)(GfxResourceLookup *res, const Array &arr,
                                                        GfxOutputServices *out, GfxState *state, int recursion);

template <typename Space>
std::unique_ptr<GfxColorSpace> parseFamily(GfxResourceLookup *res, const Array &arr, GfxOutputServices *out,
                                           GfxState *state, int recursion)
{
    return Space::parse(res, arr, out, state, recursion);
}

// The CIE-based spaces take only the array and the state: they nest no space and know no device.
template <typename Space>
std::unique_ptr<GfxColorSpace> parseCIEFamily(GfxResourceLookup *, const Array &arr, GfxOutputServices *,
                                              GfxState *state, int)
{
    return Space::parse(arr, state);
}

// An ICCBased space parses its Alternate without resources and keeps its spaces in the device's cache.
std::unique_ptr<GfxColorSpace> parseICCBasedFamily(GfxResourceLookup *, const Array &arr, GfxOutputServices *out,
                                                   GfxState *state, int recursion)
{
    return GfxICCBasedColorSpace::parse(arr, out, state, recursion);
}

struct Family
{
    std::string_view name;
    FamilyParser parse;
};

constexpr std::array<Family, 9> families = {{
    {"CalGray", &parseCIEFamily<GfxCalGrayColorSpace>},
    {"CalRGB", &parseCIEFamily<GfxCalRGBColorSpace>},
    {"Lab", &parseCIEFamily<GfxLabColorSpace>},
    {"ICCBased", &parseICCBasedFamily},
    {"Indexed", &parseFamily<GfxIndexedColorSpace>},
    {"I", &parseFamily<GfxIndexedColorSpace>},
    {"Separation", &parseFamily<GfxSeparationColorSpace>},
    {"DeviceN", &parseFamily<GfxDeviceNColorSpace>},
    {"Pattern", &parseFamily<GfxPatternColorSpace>},
}};

std::unique_ptr<GfxColorSpace> parseName(GfxResourceLookup *res, const Object &name, GfxOutputServices *out,
                                         GfxState *state)
{
    const DeviceFamily family = deviceFamilyOf(name, true);
    if (family != DeviceFamily::none) {
        return defaultSpace(family, res, out, state);
    }
    if (name.isNameEqual("Pattern")) {
        return std::make_unique<GfxPatternColorSpace>(nullptr);
    }
    error(errSyntaxWarning, -1, "Bad color space '{0:r}'", &name.getNameString());
    return nullptr;
}

std::unique_ptr<GfxColorSpace> parseArray(GfxResourceLookup *res, const Array &arr, GfxOutputServices *out,
                                          GfxState *state, int recursion)
{
    if (arr.getLength() == 0) {
        error(errSyntaxWarning, -1, "Bad color space - expected name or array or dict");
        return nullptr;
    }
    const Object head = arr.get(0);
    const DeviceFamily family = deviceFamilyOf(head, true);
    if (family != DeviceFamily::none) {
        return defaultSpace(family, res, out, state);
    }
    if (head.isName()) {
        for (const Family &f : families) {
            if (head.getNameString() == f.name) {
                return f.parse(res, arr, out, state, recursion);
            }
        }
    }
    error(errSyntaxWarning, -1, "Bad color space");
    return nullptr;
}

std::unique_ptr<GfxColorSpace> parseDict(GfxResourceLookup *res, const Object &dict, GfxOutputServices *out,
                                         GfxState *state)
{
    const DeviceFamily family = deviceFamilyOf(dict.dictLookupFetched("ColorSpace"), false);
    if (family == DeviceFamily::none) {
        error(errSyntaxWarning, -1, "Bad color space dict'");
        return nullptr;
    }
    return defaultSpace(family, res, out, state);
}

} // namespace

std::unique_ptr<GfxColorSpace> GfxColorSpace::parse(GfxResourceLookup *res, Object *csObj, GfxOutputServices *out,
                                                    GfxState *state, int recursion)
{
    if (recursion > maxNesting) {
        error(errSyntaxError, -1, "Loop detected in color space objects");
        return nullptr;
    }
    ParseScope scope;
    if (!takeSpace(scope.context())) {
        return nullptr;
    }
    if (csObj && csObj->isName()) {
        return parseName(res, *csObj, out, state);
    }
    if (csObj && csObj->isArray()) {
        return parseArray(res, *csObj->getArray(), out, state, recursion);
    }
    if (csObj && csObj->isDictObject()) {
        return parseDict(res, *csObj, out, state);
    }
    error(errSyntaxWarning, -1, "Bad color space - expected name or array or dict");
    return nullptr;
}

std::unique_ptr<Function> GfxColorSpace::parseTintTransform(const Object &funcObj)
{
    ParseScope scope;
    RefRecursionChecker usedParents;
    return Function::parse(funcObj, usedParents, scope.context().functions);
}
