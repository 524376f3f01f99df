#include "interpreter/Gfx.h"

#include <algorithm>

#include "base/Error.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxPatternColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"

// Colour operators: the fill and stroke colour spaces, colours and patterns of the state.

namespace {

// A colour operand; pattern names among the components count as 0.
GfxColorComp operandComp(const Object &arg)
{
    return arg.isNum() ? doubleToComp(arg.getNumber()) : 0;
}

// The first `n` operands as components, every later component 0.
GfxColor operandColor(const Object args[], int n)
{
    GfxColor color{};
    n = std::min(n, gfxColorMaxComps);
    for (int i = 0; i < n; ++i) {
        color.c[i] = operandComp(args[i]);
    }
    return color;
}

// Whether `space` is the plain device space of an operator of `nComps` operands when the state has no default
// space of its own for it. Such a space carries nothing but its kind, so the one in place serves again where
// the operator would install a fresh copy: the page's many g, rg and k operators then allocate nothing.
bool holdsPlainDeviceSpace(const GfxState &state, const GfxColorSpace *space, int nComps)
{
    if (!space) {
        return false;
    }
    switch (nComps) {
    case 1:
        return !state.getDefaultGrayColorSpace() && space->getKind() == csDeviceGray;
    case 3:
        return !state.getDefaultRGBColorSpace() && space->getKind() == csDeviceRGB;
    case 4:
        return !state.getDefaultCMYKColorSpace() && space->getKind() == csDeviceCMYK;
    default:
        return false;
    }
}

} // namespace

bool Gfx::colorLocked() const
{
    return !displayTypes.empty() && displayTypes.back() == DisplayType::type3Glyph && !charProcColorLocks.empty() &&
           charProcColorLocks.back();
}

void Gfx::installColorSpace(bool stroke, std::unique_ptr<GfxColorSpace> colorSpace)
{
    if (stroke) {
        state->setStrokeColorSpace(std::move(colorSpace));
    } else {
        state->setFillColorSpace(std::move(colorSpace));
    }
    announceColorSpace(stroke);
}

void Gfx::announceColorSpace(bool stroke)
{
    if (stroke) {
        out->updateStrokeColorSpace(state);
    } else {
        out->updateFillColorSpace(state);
    }
}

void Gfx::installColor(bool stroke, const GfxColor &color)
{
    if (stroke) {
        state->setStrokeColor(&color);
        out->updateStrokeColor(state);
    } else {
        state->setFillColor(&color);
        out->updateFillColor(state);
    }
}

//------------------------------------------------------------------------
// Device colours
//------------------------------------------------------------------------

void Gfx::setDeviceColor(bool stroke, Object args[], int nComps)
{
    if (colorLocked()) {
        return;
    }
    if (stroke) {
        state->setStrokePattern(nullptr);
    } else {
        state->setFillPattern(nullptr);
    }

    const char *defaultName = nComps == 1 ? "DefaultGray" : nComps == 3 ? "DefaultRGB" : "DefaultCMYK";
    std::unique_ptr<GfxColorSpace> colorSpace;
    Object defaultObj = res->lookupColorSpace(defaultName);
    if (!defaultObj.isNullObject()) {
        colorSpace = GfxColorSpace::parse(res.get(), &defaultObj, out, state, 0);
    }
    // A gray or RGB fill refuses a Default space of more components than the operator gives; strokes and CMYK
    // fills take any Default space that parsed.
    const bool fits = stroke || nComps == 4 || (colorSpace && colorSpace->getComponentCount() <= nComps);
    if (!colorSpace || !fits) {
        if (holdsPlainDeviceSpace(*state, stroke ? state->getStrokeColorSpace() : state->getFillColorSpace(), nComps)) {
            announceColorSpace(stroke);
        } else {
            installColorSpace(stroke, nComps == 1   ? state->copyDefaultGrayColorSpace()
                                      : nComps == 3 ? state->copyDefaultRGBColorSpace()
                                                    : state->copyDefaultCMYKColorSpace());
        }
    } else {
        installColorSpace(stroke, std::move(colorSpace));
    }

    GfxColor color = stroke ? *state->getStrokeColor() : *state->getFillColor();
    for (int i = 0; i < nComps; ++i) {
        color.c[i] = doubleToComp(args[i].getNumber());
    }
    installColor(stroke, color);
}

void Gfx::opSetFillGray(Object args[], int /*numArgs*/)
{
    setDeviceColor(false, args, 1);
}

void Gfx::opSetStrokeGray(Object args[], int /*numArgs*/)
{
    setDeviceColor(true, args, 1);
}

void Gfx::opSetFillCMYKColor(Object args[], int /*numArgs*/)
{
    setDeviceColor(false, args, 4);
}

void Gfx::opSetStrokeCMYKColor(Object args[], int /*numArgs*/)
{
    setDeviceColor(true, args, 4);
}

void Gfx::opSetFillRGBColor(Object args[], int /*numArgs*/)
{
    setDeviceColor(false, args, 3);
}

void Gfx::opSetStrokeRGBColor(Object args[], int /*numArgs*/)
{
    setDeviceColor(true, args, 3);
}

//------------------------------------------------------------------------
// Colour spaces
//------------------------------------------------------------------------

void Gfx::setColorSpace(bool stroke, Object *name)
{
    if (colorLocked()) {
        return;
    }
    if (stroke) {
        state->setStrokePattern(nullptr);
    }
    // A name the resources do not define may still be a family name such as DeviceRGB or Pattern.
    Object resource = res->lookupColorSpace(name->getNameString());
    std::unique_ptr<GfxColorSpace> colorSpace =
        GfxColorSpace::parse(res.get(), resource.isNullObject() ? name : &resource, out, state, 0);
    if (!colorSpace) {
        error(errSyntaxError, getPos(), stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
        return;
    }
    if (!stroke) {
        state->setFillPattern(nullptr);
    }
    // Spaces set only their own components; the others start at 0 instead of undefined values.
    GfxColor color{};
    colorSpace->getDefaultColor(&color);
    installColorSpace(stroke, std::move(colorSpace));
    installColor(stroke, color);
}

void Gfx::opSetFillColorSpace(Object args[], int /*numArgs*/)
{
    setColorSpace(false, &args[0]);
}

void Gfx::opSetStrokeColorSpace(Object args[], int /*numArgs*/)
{
    setColorSpace(true, &args[0]);
}

//------------------------------------------------------------------------
// Colours in the current space
//------------------------------------------------------------------------

void Gfx::setColor(bool stroke, Object args[], int numArgs)
{
    if (colorLocked()) {
        return;
    }
    const GfxColorSpace *colorSpace = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    if (numArgs != colorSpace->getComponentCount()) {
        error(errSyntaxError, getPos(),
              stroke ? "Incorrect number of arguments in 'SC' command"
                     : "Incorrect number of arguments in 'sc' command");
        return;
    }
    if (stroke) {
        state->setStrokePattern(nullptr);
    } else {
        state->setFillPattern(nullptr);
    }
    installColor(stroke, operandColor(args, numArgs));
}

void Gfx::opSetFillColor(Object args[], int numArgs)
{
    setColor(false, args, numArgs);
}

void Gfx::opSetStrokeColor(Object args[], int numArgs)
{
    setColor(true, args, numArgs);
}

void Gfx::setColorN(bool stroke, Object args[], int numArgs)
{
    if (colorLocked()) {
        return;
    }
    const char *wrongCount =
        stroke ? "Incorrect number of arguments in 'SCN' command" : "Incorrect number of arguments in 'scn' command";
    const GfxColorSpace *colorSpace = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    if (colorSpace->getKind() != csPattern) {
        if (numArgs != colorSpace->getComponentCount()) {
            error(errSyntaxError, getPos(), wrongCount);
            return;
        }
        if (stroke) {
            state->setStrokePattern(nullptr);
        } else {
            state->setFillPattern(nullptr);
        }
        installColor(stroke, operandColor(args, numArgs));
        return;
    }

    // An uncoloured pattern takes its colour in the underlying space from the operands before its name.
    if (numArgs >= 2) {
        const GfxColorSpace *under = static_cast<const GfxPatternColorSpace *>(colorSpace)->getUnderlyingSpace();
        if (!under || numArgs - 1 != under->getComponentCount()) {
            error(errSyntaxError, getPos(), wrongCount);
            return;
        }
        installColor(stroke, operandColor(args, numArgs - 1));
    }
    if (numArgs >= 1 && args[numArgs - 1].isName()) {
        if (std::unique_ptr<GfxPattern> pattern = res->lookupPattern(args[numArgs - 1].getNameString(), out, state)) {
            if (stroke) {
                state->setStrokePattern(std::move(pattern));
            } else {
                state->setFillPattern(std::move(pattern));
            }
        }
    }
}

void Gfx::opSetFillColorN(Object args[], int numArgs)
{
    setColorN(false, args, numArgs);
}

void Gfx::opSetStrokeColorN(Object args[], int numArgs)
{
    setColorN(true, args, numArgs);
}
