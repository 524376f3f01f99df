#include "interpreter/Gfx.h"

#include "base/Error.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

// XObjects: images, forms and the PostScript fragments that only PostScript devices use.

namespace {

// Brackets an XObject with its OPI dictionary on every way out of the operator.
class OpiScope
{
public:
    OpiScope(OutputDev *outA, GfxState *stateA, Dict *dict) : out(outA), state(stateA), opi(dict->lookup("OPI"))
    {
        if (opi.isDictObject()) {
            out->opiBegin(state, opi.getDictPtr());
        }
    }
    ~OpiScope()
    {
        if (opi.isDictObject()) {
            out->opiEnd(state, opi.getDictPtr());
        }
    }
    OpiScope(const OpiScope &) = delete;
    OpiScope &operator=(const OpiScope &) = delete;

private:
    OutputDev *out;
    GfxState *state;
    Object opi;
};

} // namespace

void Gfx::opXObject(Object args[], int /*numArgs*/)
{
    if (!ocState && !out->wantsCharCount()) {
        return;
    }
    const std::string &name = args[0].getNameString();
    Object obj = res->lookupXObject(name);
    if (obj.isNullObject()) {
        return;
    }
    if (!obj.isStream()) {
        error(errSyntaxError, getPos(), "XObject '{0:r}' is wrong type", &name);
        return;
    }
    Dict *dict = obj.streamGetDict();
    OpiScope opi(out, state, dict);
    const Object subtype = dict->lookup("Subtype");
    if (!subtype.isName()) {
        error(errSyntaxError, getPos(), "XObject subtype is missing or wrong type");
        return;
    }
    if (subtype.isNameEqual("Image")) {
        // A device that wants no images never has their data read.
        if (out->wantsNonText() && chargeXObject()) {
            Object ref = res->lookupXObjectNF(name);
            doImage(&ref, obj.getStream(), false);
        }
    } else if (subtype.isNameEqual("Form")) {
        // Forms are drawn once the nested-stream drawing is in place.
    } else if (subtype.isNameEqual("PS")) {
        const Object level1 = dict->lookup("Level1");
        out->psXObject(obj.getStream(), level1.isStream() ? level1.getStream() : nullptr);
    } else {
        error(errSyntaxError, getPos(), "Unknown XObject subtype '{0:s}'", subtype.getName());
    }
}
