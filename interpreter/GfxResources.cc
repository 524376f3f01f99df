#include "interpreter/GfxResources.h"

#include <memory>
#include <string>
#include <utility>

#include "base/Error.h"
#include "fonts/GfxFontDict.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

GfxResources::GfxResources(XRef *xrefA, Dict *resDict, GfxResources *nextA)
    : fontsRef(Ref::INVALID()), gStateCache(gStateCacheSize), xref(xrefA), next(nextA)
{
    if (!resDict) {
        fonts = Object(objNull);
        xObjDict = Object(objNull);
        colorSpaceDict = Object(objNull);
        patternDict = Object(objNull);
        shadingDict = Object(objNull);
        gStateDict = Object(objNull);
        propertiesDict = Object(objNull);
        return;
    }
    // A copy bound to this interpreter's table: a display with a private table must not fetch through the
    // document's.
    const std::unique_ptr<Dict> copy = resDict->copy(xref);
    fonts = copy->lookup("Font", &fontsRef);
    xObjDict = copy->lookup("XObject");
    colorSpaceDict = copy->lookup("ColorSpace");
    patternDict = copy->lookup("Pattern");
    shadingDict = copy->lookup("Shading");
    gStateDict = copy->lookup("ExtGState");
    propertiesDict = copy->lookup("Properties");
}

GfxResources::~GfxResources() = default;

std::shared_ptr<GfxFont> GfxResources::lookupFont(std::string_view name) const
{
    for (const GfxResources *res = this; res; res = res->next) {
        if (!res->fonts.isDictObject()) {
            continue;
        }
        if (!res->fontDict) {
            res->fontDict = std::make_unique<GfxFontDict>(res->xref, res->fontsRef, res->fonts.getDictPtr());
        }
        if (std::shared_ptr<GfxFont> font = res->fontDict->lookup(name)) {
            return font;
        }
    }
    const std::string text(name);
    error(errSyntaxError, -1, "Unknown font tag '{0:r}'", &text);
    return nullptr;
}

std::shared_ptr<GfxFont> GfxResources::lookupFont(std::string_view name)
{
    return std::as_const(*this).lookupFont(name);
}

Object GfxResources::lookupInChain(Object GfxResources::*subDict, std::string_view name, bool fetch) const
{
    for (const GfxResources *res = this; res; res = res->next) {
        const Object &dict = res->*subDict;
        if (!dict.isDictObject()) {
            continue;
        }
        Object obj = fetch ? dict.getDictPtr()->lookup(name) : dict.getDictPtr()->lookupNF(name).copy();
        if (!obj.isNullObject()) {
            return obj;
        }
    }
    return Object(objNull);
}

Object GfxResources::lookupReported(Object GfxResources::*subDict, std::string_view name, bool fetch,
                                    const char *missing) const
{
    Object obj = lookupInChain(subDict, name, fetch);
    if (obj.isNullObject()) {
        const std::string text(name);
        error(errSyntaxError, -1, missing, &text);
    }
    return obj;
}

Object GfxResources::lookupXObject(std::string_view name) const
{
    return lookupReported(&GfxResources::xObjDict, name, true, "XObject '{0:r}' is unknown");
}

Object GfxResources::lookupXObjectNF(std::string_view name) const
{
    return lookupReported(&GfxResources::xObjDict, name, false, "XObject '{0:r}' is unknown");
}

Object GfxResources::lookupMarkedContentNF(std::string_view name, bool reportMissing) const
{
    if (!reportMissing) {
        return lookupInChain(&GfxResources::propertiesDict, name, false);
    }
    return lookupReported(&GfxResources::propertiesDict, name, false, "Marked Content '{0:r}' is unknown");
}

Object GfxResources::lookupColorSpace(std::string_view name) const
{
    return lookupInChain(&GfxResources::colorSpaceDict, name, true);
}

Object GfxResources::lookupGStateNF(std::string_view name) const
{
    return lookupReported(&GfxResources::gStateDict, name, false, "ExtGState '{0:r}' is unknown");
}

Object GfxResources::lookupGState(std::string_view name)
{
    Object obj = lookupGStateNF(name);
    if (!obj.isRefObject()) {
        return obj;
    }
    const Ref ref = obj.getRefValue();
    if (Object *cached = gStateCache.lookup(ref)) {
        return cached->copy();
    }
    auto fetched = std::make_unique<Object>(xref ? xref->fetch(ref) : Object(objNull));
    Object result = fetched->copy();
    gStateCache.put(ref, std::move(fetched));
    return result;
}

std::unique_ptr<GfxPattern> GfxResources::lookupPattern(std::string_view name, OutputDev *out, GfxState *state)
{
    for (GfxResources *res = this; res; res = res->next) {
        if (!res->patternDict.isDictObject()) {
            continue;
        }
        Ref ref = Ref::INVALID();
        Object obj = res->patternDict.getDictPtr()->lookup(name, &ref);
        if (!obj.isNullObject()) {
            // A direct pattern leaves the invalid reference, whose number -1 marks it.
            return GfxPattern::parse(this, &obj, out, state, ref.num);
        }
    }
    const std::string text(name);
    error(errSyntaxError, -1, "Unknown pattern '{0:r}'", &text);
    return nullptr;
}

std::unique_ptr<GfxShading> GfxResources::lookupShading(std::string_view name, OutputDev *out, GfxState *state)
{
    Object obj = lookupInChain(&GfxResources::shadingDict, name, true);
    if (obj.isNullObject()) {
        return nullptr;
    }
    return GfxShading::parse(this, &obj, out, state);
}
