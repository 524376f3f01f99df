#include "interpreter/Gfx.h"

#include <algorithm>

#include "base/Error.h"
#include "graphics/GfxColor.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"

// Nested content streams with resources, matrix and clip of their own: forms, pattern cells, appearances and
// the groups of soft masks, drawn plainly or as transparency groups.

namespace {

// A graphics-state parameter dictionary that makes drawing transparent: a blend mode other than Normal, an
// opacity below 1, alpha-is-shape or a soft mask.
bool gStateIsTransparent(const Dict &gState, Goffset pos)
{
    const Object blendMode = gState.lookup("BM");
    if (!blendMode.isNullObject()) {
        GfxBlendMode mode = gfxBlendNormal;
        if (!GfxState::parseBlendMode(blendMode, &mode)) {
            error(errSyntaxError, pos, "Invalid blend mode in ExtGState");
        } else if (mode != gfxBlendNormal) {
            return true;
        }
    }
    for (const char *key : {"ca", "CA"}) {
        const Object opacity = gState.lookup(key);
        if (opacity.isNum() && opacity.getNumber() < 1) {
            return true;
        }
    }
    const Object alphaIsShape = gState.lookup("AIS");
    if (alphaIsShape.isBool() && alphaIsShape.getBool()) {
        return true;
    }
    const Object softMask = gState.lookup("SMask");
    return !softMask.isNullObject() && !softMask.isNameEqual("None");
}

// A group's Matrix: missing or non-number entries of an array count 0; anything but an array is the identity.
std::array<double, 6> readFormMatrix(const Object &obj)
{
    if (!obj.isArray()) {
        return {1, 0, 0, 1, 0, 0};
    }
    std::array<double, 6> m{};
    for (int i = 0; i < 6; ++i) {
        const Object elem = obj.getArrayItem(i);
        m[i] = elem.isNum() ? elem.getNumber() : 0;
    }
    return m;
}

} // namespace

void Gfx::drawForm(Object *str, Dict *resDict, const std::array<double, 6> &matrix, const std::array<double, 4> &bbox,
                   bool transpGroup, bool softMask, GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                   bool alpha, Function *transferFunc, GfxColor *backdropColor)
{
    const bool group = transpGroup || softMask;
    pushResources(resDict);
    GfxState *outerState = saveStateStack();
    state->clearPath();

    state->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    out->updateCTM(state, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    clipToFormBBox(bbox);
    if (group) {
        beginFormGroup(bbox, blendingColorSpace, isolated, knockout, softMask);
    }

    // Patterns used inside the stream are placed relative to its space.
    double outerBaseMatrix[6];
    std::copy(baseMatrix, baseMatrix + 6, outerBaseMatrix);
    std::copy(state->getCTM(), state->getCTM() + 6, baseMatrix);
    GfxState *entryState = state;
    ++displayDepth;
    display(str, DisplayType::form);
    --displayDepth;
    repairFormStateStack(entryState);

    if (group) {
        out->endTransparencyGroup(state);
    }
    std::copy(outerBaseMatrix, outerBaseMatrix + 6, baseMatrix);
    restoreStateStack(outerState);
    popResources();

    if (softMask) {
        out->setSoftMask(state, bbox.data(), alpha, transferFunc, backdropColor);
    } else if (transpGroup) {
        out->paintTransparencyGroup(state, bbox.data());
    }
}

void Gfx::clipToFormBBox(const std::array<double, 4> &bbox)
{
    state->moveTo(bbox[0], bbox[1]);
    state->lineTo(bbox[2], bbox[1]);
    state->lineTo(bbox[2], bbox[3]);
    state->lineTo(bbox[0], bbox[3]);
    state->closePath();
    state->clip();
    out->clip(state);
    state->clearPath();
}

void Gfx::beginFormGroup(const std::array<double, 4> &bbox, GfxColorSpace *blendingColorSpace, bool isolated,
                         bool knockout, bool forSoftMask)
{
    // A group starts from a neutral state: the blend mode and opacities it was entered with apply when it
    // is painted, not to what it draws.
    if (state->getBlendMode() != gfxBlendNormal) {
        state->setBlendMode(gfxBlendNormal);
        out->updateBlendMode(state);
    }
    if (state->getFillOpacity() != 1) {
        state->setFillOpacity(1);
        out->updateFillOpacity(state);
    }
    if (state->getStrokeOpacity() != 1) {
        state->setStrokeOpacity(1);
        out->updateStrokeOpacity(state);
    }
    out->clearSoftMask(state);
    out->beginTransparencyGroup(state, bbox.data(), blendingColorSpace, isolated, knockout, forSoftMask);
}

void Gfx::repairFormStateStack(GfxState *entryState)
{
    if (state == entryState) {
        return;
    }
    bool entryBelow = false;
    for (const GfxState *s = state; s && !entryBelow; s = s->getSaved()) {
        entryBelow = s == entryState;
    }
    if (!entryBelow) {
        error(errSyntaxError, -1, "There's a form with more Q than q");
        return;
    }
    error(errSyntaxError, -1, "There's a form with more q than Q, trying to fix");
    while (state != entryState) {
        const GfxState *before = state;
        // Reports a restore that a state guard refuses.
        restoreState();
        if (state == before) {
            return;
        }
    }
}

void Gfx::doSoftMask(Object *str, bool alpha, GfxColorSpace *blendingColorSpace, bool isolated, bool knockout,
                     Function *transferFunc, const GfxColor &backdropColor)
{
    const Dict *dict = str->streamGetDict();
    const Object formType = dict->lookup("FormType");
    if (!formType.isNullObject() && !(formType.isInt() && formType.getInt() == 1)) {
        error(errSyntaxError, getPos(), "Unknown form type");
    }
    std::array<double, 4> bbox;
    if (!parseFormBBox(dict->lookup("BBox"), &bbox, getPos(), "Bad form bounding box (non number)")) {
        return;
    }
    const std::array<double, 6> matrix = readFormMatrix(dict->lookup("Matrix"));
    const Object resources = dict->lookup("Resources");
    Dict *resDict = resources.isDictObject() ? resources.getDictPtr() : nullptr;
    // Each mask covers the whole page in a device that rasterises it, and the group of one mask may set
    // further masks; counting them as XObjects keeps a page of nested masks within the page's budget.
    if (!chargeXObject()) {
        return;
    }
    GfxColor backdrop = backdropColor;
    drawForm(str, resDict, matrix, bbox, true, true, blendingColorSpace, isolated, knockout, alpha, transferFunc,
             &backdrop);
}

bool Gfx::checkTransparencyGroup(Dict *resDict)
{
    if (!resDict) {
        return false;
    }
    pushResources(resDict);
    bool transparent = false;
    const Object gStates = resDict->lookup("ExtGState");
    if (gStates.isDictObject()) {
        const Dict *names = gStates.getDictPtr();
        for (int i = 0; i < names->getLength() && !transparent; ++i) {
            const Object gState = res->lookupGState(names->getKey(i));
            transparent = gState.isDictObject() && gStateIsTransparent(*gState.getDictPtr(), getPos());
        }
    }
    popResources();
    return transparent;
}
