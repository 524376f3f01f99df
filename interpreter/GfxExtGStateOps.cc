/*
 * Applies a named graphics-state dictionary to the current state. The operator looks the
 * dictionary up in the resources, then hands it to one helper per group of entries: line
 * parameters, transparency, transfer functions, soft mask and font. Nearly every accepted value is
 * first stored in the state and then announced to the output device, which is passed that state,
 * so the two calls must stay in this order. An entry that is missing or of an unusable type
 * generally leaves the earlier setting in force, so dictionaries applied one after another add up.
 */
#include "interpreter/Gfx.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "fonts/GfxFont.h"
#include "graphics/Function.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"

// Graphics-state parameter dictionaries: the gs operator applies the entries it knows, always in the same
// order, whatever order the file stores them in.

namespace {

// The components of a soft mask's backdrop: a colour holds at most this many.
constexpr int maxBackdropComps = gfxColorMaxComps;

// Both names mean that no function is to be parsed. The transfer code turns them into an empty
// list, the soft mask code into a null function.
bool isDefaultFunctionName(const Object &obj)
{
    return obj.isNameEqual("Identity") || obj.isNameEqual("Default");
}

// A soft mask's /BC: numbers as 16.16 components; other elements and components past the array stay 0.
GfxColor readBackdrop(const Object &bc)
{
    GfxColor backdrop{};
    // The smaller of the two lengths keeps the loop inside both the array and the colour, so an
    // empty array gives an all-zero backdrop.
    const int n = std::min(bc.arrayGetLength(), maxBackdropComps);
    for (int i = 0; i < n; ++i) {
        const Object comp = bc.getArrayItem(i);
        if (comp.isNum()) {
            // For example, 0.5 becomes 32768 and 1 becomes 65536.
            backdrop.c[i] = saturatingCast<GfxColorComp>(comp.getNumber() * 65536.0);
        }
    }
    return backdrop;
}

} // namespace

// A name the resources do not define is ignored silently, while a resource that is not a
// dictionary is reported; neither changes the state.
void Gfx::opSetExtGState(Object args[], int /*numArgs*/)
{
    const std::string &name = args[0].getNameString();
    const Object obj = res->lookupGState(name);
    if (obj.isNullObject()) {
        return;
    }
    if (!obj.isDictObject()) {
        error(errSyntaxError, getPos(), "ExtGState '{0:r}' is wrong type", &name);
        return;
    }
    // The reference points to the dictionary held by obj, so obj has to stay alive until the last
    // helper has returned.
    const Dict &dict = *obj.getDictPtr();
    if (printCommands) {
        printf("  gfx state dict: ");
        obj.print(stdout);
        printf("\n");
        fflush(stdout);
    }
    applyGStateLineParams(dict);
    applyGStateTransparency(dict);
    applyGStateTransfer(dict);
    const Object alphaIsShape = dict.lookup("AIS");
    if (alphaIsShape.isBool()) {
        state->setAlphaIsShape(alphaIsShape.getBool());
        out->updateAlphaIsShape(state);
    }
    const Object textKnockout = dict.lookup("TK");
    if (textKnockout.isBool()) {
        state->setTextKnockout(textKnockout.getBool());
        out->updateTextKnockout(state);
    }
    // By now the line, transparency and transfer entries of this same dictionary are in the state,
    // while its font and intent are not.
    applyGStateSoftMask(dict);
    applyGStateFont(dict, name);
    // Last, so that a soft mask's group above was drawn under the intent in force before the operator.
    const Object intent = dict.lookup("RI");
    if (intent.isName()) {
        state->setRenderingIntent(intent.getNameString());
    }
}

// Each entry is tested for its type, which also covers a missing one. LC, LJ and D go through the
// handlers of the matching page operators, so both routes share one implementation.
void Gfx::applyGStateLineParams(const Dict &dict)
{
    Object value = dict.lookup("LW");
    if (value.isNum()) {
        state->setLineWidth(value.getNumber());
        out->updateLineWidth(state);
    }
    value = dict.lookup("LC");
    if (value.isInt()) {
        // The address of a single object serves as an operand array of length one.
        opSetLineCap(&value, 1);
    }
    value = dict.lookup("LJ");
    if (value.isInt()) {
        opSetLineJoin(&value, 1);
    }
    value = dict.lookup("ML");
    if (value.isNum()) {
        state->setMiterLimit(value.getNumber());
        out->updateMiterLimit(state);
    }
    value = dict.lookup("D");
    if (value.isArray()) {
        if (value.arrayGetLength() != 2) {
            error(errSyntaxError, getPos(), "Number of args mismatch for /D in ExtGState");
        } else {
            // With /D [[3 2] 0], dash[0] is the array [3 2] and dash[1] is 0, the two operands
            // opSetDash expects. A flat [3 2] also has two elements, but its first is a number, so
            // it is skipped without an error.
            Object dash[2] = {value.getArrayItem(0), value.getArrayItem(1)};
            if (dash[0].isArray() && dash[1].isNum()) {
                opSetDash(dash, 2);
            }
        }
    }
    value = dict.lookup("FL");
    if (value.isNum()) {
        state->setFlatness(saturatingCast<int>(value.getNumber()));
        out->updateFlatness(state);
    }
}

void Gfx::applyGStateTransparency(const Dict &dict)
{
    const Object blendMode = dict.lookup("BM");
    if (!blendMode.isNullObject()) {
        // The initial value is never installed by itself: when parsing fails, the blend mode
        // already in the state remains.
        GfxBlendMode mode = gfxBlendNormal;
        if (GfxState::parseBlendMode(blendMode, &mode)) {
            state->setBlendMode(mode);
            out->updateBlendMode(state);
        } else {
            error(errSyntaxError, getPos(), "Invalid blend mode in ExtGState");
        }
    }
    Object value = dict.lookup("ca");
    if (value.isNum()) {
        // Values outside the range are pulled to its ends: 1.5 becomes 1 and -0.2 becomes 0.
        state->setFillOpacity(std::clamp(value.getNumber(), 0.0, 1.0));
        out->updateFillOpacity(state);
    }
    value = dict.lookup("CA");
    if (value.isNum()) {
        state->setStrokeOpacity(std::clamp(value.getNumber(), 0.0, 1.0));
        out->updateStrokeOpacity(state);
    }
    // Kept in an object of its own because value is overwritten below, and the OP branch still has
    // to know whether op was given. OP true alone sets both flags; OP true with op false sets
    // stroke on and fill off; op alone leaves stroke untouched.
    const Object fillOverprint = dict.lookup("op");
    if (fillOverprint.isBool()) {
        state->setFillOverprint(fillOverprint.getBool());
        out->updateFillOverprint(state);
    }
    value = dict.lookup("OP");
    if (value.isBool()) {
        state->setStrokeOverprint(value.getBool());
        out->updateStrokeOverprint(state);
        // Without op of its own, OP stands for both.
        if (!fillOverprint.isBool()) {
            state->setFillOverprint(value.getBool());
            out->updateFillOverprint(state);
        }
    }
    value = dict.lookup("OPM");
    if (value.isInt()) {
        state->setOverprintMode(value.getInt());
        out->updateOverprintMode(state);
    }
    value = dict.lookup("SA");
    if (value.isBool()) {
        state->setStrokeAdjust(value.getBool());
        out->updateStrokeAdjust(state);
    }
}

// The list is built completely before the state is touched, so any failure returns with the
// previous transfer intact. What reaches the state holds zero, one or four functions.
void Gfx::applyGStateTransfer(const Dict &dict)
{
    Object value = dict.lookup("TR2");
    // TR counts only when TR2 is absent or null. A TR2 of an invalid type is reported below and
    // does not fall back to TR.
    if (value.isNullObject()) {
        value = dict.lookup("TR");
    }
    if (value.isNullObject()) {
        return;
    }
    std::vector<std::unique_ptr<Function>> funcs;
    // This test must come before the general name case, which would pass Identity or Default to
    // the function parser.
    if (isDefaultFunctionName(value)) {
        // The empty list: no transfer.
    } else if (value.isArray() && value.arrayGetLength() == 4) {
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<Function> func = Function::parse(value.getArrayItem(i));
            if (!func) {
                // One bad function out of four discards the whole set, including those already
                // parsed.
                return;
            }
            funcs.push_back(std::move(func));
        }
    } else if (value.isName() || value.isDictObject() || value.isStream()) {
        std::unique_ptr<Function> func = Function::parse(value);
        if (!func) {
            return;
        }
        funcs.push_back(std::move(func));
    } else {
        error(errSyntaxError, getPos(), "Invalid transfer function in ExtGState");
        return;
    }
    state->setTransfer(std::move(funcs));
    out->updateTransfer(state);
}

// A missing entry keeps the current mask and None clears it. Otherwise the mask dictionary is
// unpacked and doSoftMask is called; each error that returns early does so before that call.
void Gfx::applyGStateSoftMask(const Dict &dict)
{
    const Object softMask = dict.lookup("SMask");
    if (softMask.isNullObject()) {
        return;
    }
    if (softMask.isNameEqual("None")) {
        out->clearSoftMask(state);
        return;
    }
    if (!softMask.isDictObject()) {
        error(errSyntaxError, getPos(), "Invalid soft mask in ExtGState");
        return;
    }
    const Dict &maskDict = *softMask.getDictPtr();
    // Any other value of S, or none, gives false.
    const bool alpha = maskDict.lookup("S").isNameEqual("Alpha");

    std::unique_ptr<Function> transferFunc;
    const Object transfer = maskDict.lookup("TR");
    if (!transfer.isNullObject() && !isDefaultFunctionName(transfer)) {
        transferFunc = Function::parse(transfer);
        // A mask function must map one number to one number. A bad one is dropped after the error,
        // and the mask is still made, with a null function.
        if (!transferFunc || transferFunc->getInputSize() != 1 || transferFunc->getOutputSize() != 1) {
            error(errSyntaxError, getPos(), "Invalid transfer function in soft mask in ExtGState");
            transferFunc.reset();
        }
    }

    const Object backdropObj = maskDict.lookup("BC");
    Object group = maskDict.lookup("G");
    if (!group.isStream()) {
        error(errSyntaxError, getPos(), "Invalid soft mask in ExtGState - missing group");
        return;
    }
    const Object groupDict = group.streamGetDict()->lookup("Group");
    if (!groupDict.isDictObject()) {
        error(errSyntaxError, getPos(), "Invalid soft mask in ExtGState - missing group");
        return;
    }
    std::unique_ptr<GfxColorSpace> blendingColorSpace;
    Object colorSpace = groupDict.getDictPtr()->lookup("CS");
    // The pointer stays null when CS is absent or does not parse, and doSoftMask is then called
    // with null.
    if (!colorSpace.isNullObject()) {
        blendingColorSpace = GfxColorSpace::parse(res.get(), &colorSpace, out, state, 0);
    }
    const Object isolatedObj = groupDict.getDictPtr()->lookup("I");
    const Object knockoutObj = groupDict.getDictPtr()->lookup("K");
    const bool isolated = isolatedObj.isBool() && isolatedObj.getBool();
    const bool knockout = knockoutObj.isBool() && knockoutObj.getBool();

    // The backdrop comes from BC if that is an array, else from the blending space's default
    // colour, else it stays zero. An empty BC array still counts as given and yields zeros, not
    // the default colour.
    GfxColor backdrop{};
    if (backdropObj.isArray()) {
        backdrop = readBackdrop(backdropObj);
    } else if (blendingColorSpace) {
        blendingColorSpace->getDefaultColor(&backdrop);
    }
    // The colour space and function are lent as raw pointers; this method owns them and frees them
    // on return.
    doSoftMask(&group, alpha, blendingColorSpace.get(), isolated, knockout, transferFunc.get(), backdrop);
}

void Gfx::applyGStateFont(const Dict &dict, const std::string &name)
{
    const Object font = dict.lookup("Font");
    if (!font.isArray()) {
        return;
    }
    if (font.arrayGetLength() != 2) {
        error(errSyntaxError, getPos(), "Number of args mismatch for /Font in ExtGState");
        return;
    }
    // Read without resolving it, because makeFont needs the reference itself besides the
    // dictionary. A font dictionary written directly into the array has no reference and is
    // ignored.
    const Object &fontRef = font.getArrayItemUnfetched(0);
    const Object size = font.getArrayItem(1);
    if (!fontRef.isRefObject() || !size.isNum()) {
        return;
    }
    // The same element again, this time resolved to the object it refers to.
    const Object fontDict = font.getArrayItem(0);
    if (!fontDict.isDictObject()) {
        return;
    }
    // Named by the graphics-state resource, and kept out of the resources' font dictionary: the same font
    // dictionary under a font resource name stays a font of its own.
    std::shared_ptr<GfxFont> made = GfxFont::makeFont(xref, name, fontRef.getRefValue(), fontDict.getDictPtr());
    state->setFont(std::move(made), size.getNumber());
    fontChanged = true;
}
