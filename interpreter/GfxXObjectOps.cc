/*
 * Runs the operator that paints a named XObject and, for forms, carries the work through to the
 * drawing call. opXObject() resolves the name and branches on Subtype; a form then passes through
 * drawFormXObject(), which stops recursion and tells the device, doForm(), which settles
 * visibility, and drawFormStream(), which reads the geometry and transparency group. Two members
 * carry state across nested forms: formsDrawing holds the object numbers in progress, and ocState
 * says whether content is visible. Both are put back once the form is done.
 */
#include "interpreter/Gfx.h"

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Array.h"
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
    // A copy's destructor would send a second opiEnd for a single opiBegin.
    OpiScope(const OpiScope &) = delete;
    OpiScope &operator=(const OpiScope &) = delete;

private:
    OutputDev *out;
    GfxState *state;
    // Kept from construction so that the destructor makes the same decision and passes the same
    // dictionary as opiBegin got.
    Object opi;
};

} // namespace

void Gfx::opXObject(Object args[], int /*numArgs*/)
{
    // Hidden content is skipped here unless the device counts characters, since a form may hold
    // text that has to be counted.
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
            // The object is looked up again without resolving it, because obj is already the
            // stream and no longer tells its reference.
            Object ref = res->lookupXObjectNF(name);
            doImage(&ref, obj.getStream(), false);
        }
    } else if (subtype.isNameEqual("Form")) {
        if (chargeXObject()) {
            Object ref = res->lookupXObjectNF(name);
            drawFormXObject(&obj, ref);
        }
    } else if (subtype.isNameEqual("PS")) {
        const Object level1 = dict->lookup("Level1");
        out->psXObject(obj.getStream(), level1.isStream() ? level1.getStream() : nullptr);
    } else {
        error(errSyntaxError, getPos(), "Unknown XObject subtype '{0:s}'", subtype.getName());
    }
}

// A form that paints itself, directly or through other forms, is drawn once: the inner Do finds its object
// number among the forms in progress and skips it.
void Gfx::drawFormXObject(Object *obj, const Object &ref)
{
    const bool indirect = ref.isRefObject();
    // insert() reports false when the number is already in the set. Only the outer call that
    // inserted it reaches the erase below, so a form can be painted twice in a row but not inside
    // itself.
    if (indirect && !formsDrawing.insert(ref.getRefNumber()).second) {
        return;
    }
    if (indirect && out->handlesDrawForm()) {
        out->drawForm(ref.getRefValue());
    } else {
        const Ref id = indirect ? ref.getRefValue() : Ref::INVALID();
        // The calls stay paired even when doForm() returns early. MarkedContentOutputDev relies on
        // this: it pushes the id here, pops it in endForm(), and compares the top of that stack
        // with the stream it looks for.
        out->beginForm(obj, id);
        doForm(obj);
        out->endForm(obj, id);
    }
    if (indirect) {
        formsDrawing.erase(ref.getRefNumber());
    }
}

// On failure bbox may already hold the elements before the bad one, so callers must use it only
// when the result is true.
bool Gfx::parseFormBBox(const Object &obj, std::array<double, 4> *bbox, Goffset pos, const char *badValue)
{
    if (!obj.isArray()) {
        error(errSyntaxError, pos, "Bad form bounding box");
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const Object elem = obj.getArrayItem(i);
        if (!elem.isNum()) {
            error(errSyntaxError, pos, badValue);
            return false;
        }
        (*bbox)[static_cast<size_t>(i)] = elem.getNumber();
    }
    return true;
}

void Gfx::doForm(Object *str)
{
    Dict *dict = str->streamGetDict();
    const Object formType = dict->lookup("FormType");
    // A missing FormType counts as 1. Any other value, such as 2, is reported but the form is
    // still drawn.
    if (!formType.isNullObject() && !(formType.isInt() && formType.getInt() == 1)) {
        error(errSyntaxError, getPos(), "Unknown form type");
    }
    const Object length = dict->lookup("Length");
    if (length.isInt() && length.getInt() == 0) {
        return;
    }

    // Hidden forms still run for devices that count characters, which hear of their text but see nothing.
    const bool savedOcState = ocState;
    OCGs *ocgs = catalog ? catalog->getOptionalContent() : nullptr;
    if (ocgs && !ocgs->optContentIsVisible(dict->lookupNF("OC"))) {
        if (!out->wantsCharCount()) {
            return;
        }
        // Only ever lowered here: a visible form nested in a hidden one leaves the flag as it is
        // and stays hidden too.
        ocState = false;
    }
    drawFormStream(str, dict);
    ocState = savedOcState;
}

void Gfx::drawFormStream(Object *str, Dict *dict)
{
    std::array<double, 4> bbox{};
    if (!parseFormBBox(dict->lookup("BBox"), &bbox, getPos())) {
        return;
    }
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    const Object matrixObj = dict->lookup("Matrix");
    if (matrixObj.isArray()) {
        for (int i = 0; i < 6; ++i) {
            const Object elem = matrixObj.getArrayItem(i);
            // A non-numeric element becomes 0, while a Matrix that is no array leaves the
            // identity: [2 0 0 2 /X 5] gives 2 0 0 2 0 5.
            matrix[static_cast<size_t>(i)] = elem.isNum() ? elem.getNumber() : 0;
        }
    }
    const Object resObj = dict->lookup("Resources");
    // Borrowed from resObj, which must outlive the drawForm() calls below; null when the form has
    // no resource dictionary.
    Dict *resDict = resObj.isDictObject() ? resObj.getDictPtr() : nullptr;

    const Object group = dict->lookup("Group");
    if (!group.isDictObject() || !group.getDictPtr()->lookup("S").isNameEqual("Transparency")) {
        drawForm(str, resDict, matrix, bbox);
        return;
    }
    Dict *groupDict = group.getDictPtr();
    std::unique_ptr<GfxColorSpace> blendingColorSpace;
    Object csObj = groupDict->lookup("CS");
    if (!csObj.isNullObject()) {
        blendingColorSpace = GfxColorSpace::parse(res.get(), &csObj, out, state, 0);
    }
    const Object isolatedObj = groupDict->lookup("I");
    const bool isolated = isolatedObj.isBool() && isolatedObj.getBool();
    const Object knockoutObj = groupDict->lookup("K");
    const bool knockout = knockoutObj.isBool() && knockoutObj.getBool();
    // A non-isolated group that the device does not ask for and whose resources use no transparency looks
    // the same drawn without it.
    const bool transpGroup =
        isolated || out->checkTransparencyGroup(state, knockout) || checkTransparencyGroup(resDict);
    drawForm(str, resDict, matrix, bbox, transpGroup, false, blendingColorSpace.get(), isolated, knockout, false,
             nullptr, nullptr);
}
