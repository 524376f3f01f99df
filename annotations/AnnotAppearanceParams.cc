/*
 * Turns the /BE and /IF dictionaries into plain values when the objects are constructed, replacing
 * unusable entries with defaults. Both constructors look entries up at once, so `dict` must not be
 * null.
 */
#include "annotations/AnnotAppearanceParams.h"

#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// The character of a one-character name, or 0 for anything else.
char singleCharName(const Object &obj)
{
    return obj.isName() && obj.getNameString().size() == 1 ? obj.getNameString()[0] : 0;
}

// An icon placement fraction: numbers inside 0..1; a non-number is 0, a number outside the range centres.
double placement(const Object &obj)
{
    if (!obj.isNum()) {
        return 0;
    }
    const double v = obj.getNumber();
    return v < 0 || v > 1 ? 0.5 : v;
}

} // namespace

AnnotBorderEffectInfo::AnnotBorderEffectInfo(Dict *dict)
{
    // The intensity is read only for a cloudy effect; otherwise both members keep their defaults.
    if (singleCharName(dict->lookup("S")) == 'C') {
        effectType = borderEffectCloudy;
        const Object intensityObj = dict->lookup("I");
        intensity = intensityObj.isNum() ? intensityObj.getNumber() : 0;
    }
}

AnnotIconFitParams::AnnotIconFitParams(Dict *dict)
{
    switch (singleCharName(dict->lookup("SW"))) {
    case 'B':
        scaleWhen = scaleBigger;
        break;
    case 'S':
        scaleWhen = scaleSmaller;
        break;
    case 'N':
        scaleWhen = scaleNever;
        break;
    default:
        scaleWhen = scaleAlways;
        break;
    }
    // Anything but "A", a missing entry included, scales proportionally.
    scale = singleCharName(dict->lookup("S")) == 'A' ? scaleAnamorphic : scaleProportional;

    const Object placementObj = dict->lookup("A");
    // An array of another length is ignored and the icon stays centred. [1.5 0.2] gives left 0.5
    // and bottom 0.2, the first being out of range.
    if (placementObj.isArray() && placementObj.arrayGetLength() == 2) {
        left = placement(placementObj.getArrayItem(0));
        bottom = placement(placementObj.getArrayItem(1));
    }
    const Object fullyBoundsObj = dict->lookup("FB");
    fullyBounds = fullyBoundsObj.isBool() && fullyBoundsObj.getBool();
}
