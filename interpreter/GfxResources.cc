/*
 * Resolves the names used in content streams along a chain of nodes, each holding the
 * subdictionaries of one resource dictionary and pointing through next to the node searched after
 * it. The first node with a non-null value wins, so inner names hide outer ones. Font dictionaries
 * are built at a node's first font lookup, through a GfxFontDictCache passed down the chain if
 * there is one, so that nodes created repeatedly can share fonts. Nodes do not own next or the
 * cache; both must outlive them.
 */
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

GfxFontDictCache::GfxFontDictCache(GfxDocFonts *docFontsA) : dicts(capacity), docFonts(docFontsA) {}

GfxFontDictCache::~GfxFontDictCache() = default;

std::string GfxFontDictCache::keyOf(Ref fontDictRef, const Dict *fontDict)
{
    if (fontDictRef != Ref::INVALID()) {
        return "R" + std::to_string(fontDictRef.num) + " " + std::to_string(fontDictRef.gen);
    }
    std::string key = "D";
    for (int i = 0; i < fontDict->getLength(); ++i) {
        const Object &entry = fontDict->getValNF(i);
        if (!entry.isRefObject()) {
            // A direct entry has no reference to identify it by, so the whole dictionary gets an
            // empty key, which get takes as not cacheable.
            return {};
        }
        const std::string_view name = fontDict->getKey(i);
        const Ref ref = entry.getRefValue();
        // The length prefix keeps name and number apart. F1 pointing to 5 0 gives "D2:F15 0;",
        // while F pointing to 15 0 gives "D1:F15 0;"; without the length both entries would read
        // the same and share the wrong fonts.
        key += std::to_string(name.size()) + ":" + std::string(name) + std::to_string(ref.num) + " " +
               std::to_string(ref.gen) + ";";
    }
    return key;
}

std::shared_ptr<GfxFontDict> GfxFontDictCache::get(XRef *xref, Ref fontDictRef, const Dict *fontDict)
{
    const std::string key = keyOf(fontDictRef, fontDict);
    if (key.empty()) {
        return std::make_shared<GfxFontDict>(xref, fontDictRef, fontDict, docFonts);
    }
    if (std::shared_ptr<GfxFontDict> *found = dicts.lookup(key)) {
        // Handing out a shared pointer keeps the fonts alive for a node that holds them even after
        // the cache has let go of its entry.
        return *found;
    }
    auto made = std::make_shared<GfxFontDict>(xref, fontDictRef, fontDict, docFonts);
    dicts.put(key, std::make_unique<std::shared_ptr<GfxFontDict>>(made));
    return made;
}

GfxResources::GfxResources(XRef *xrefA, Dict *resDict, GfxResources *nextA, GfxFontDictCache *fontDictsA)
    : fontsRef(Ref::INVALID()), fontDicts(fontDictsA ? fontDictsA : (nextA ? nextA->fontDicts : nullptr)),
      gStateCache(gStateCacheSize), xref(xrefA), next(nextA)
{
    // Null objects fail the isDictObject tests of the lookups, so a node without a dictionary is
    // passed over and the search goes on at next.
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
    // document's. Pattern cells and glyph procedures push a node for every cell and glyph, so a dictionary
    // already bound to the table is read as it is.
    std::unique_ptr<Dict> copy;
    const Dict *dict = resDict;
    if (resDict->getXRef() != xref) {
        copy = resDict->copy(xref);
        dict = copy.get();
    }
    // Also records the reference of the font dictionary, if it has one, which keyOf prefers as the
    // cache key.
    fonts = dict->lookup("Font", &fontsRef);
    xObjDict = dict->lookup("XObject");
    colorSpaceDict = dict->lookup("ColorSpace");
    patternDict = dict->lookup("Pattern");
    shadingDict = dict->lookup("Shading");
    gStateDict = dict->lookup("ExtGState");
    propertiesDict = dict->lookup("Properties");
}

GfxResources::~GfxResources() = default;

std::shared_ptr<GfxFont> GfxResources::lookupFont(std::string_view name) const
{
    for (const GfxResources *res = this; res; res = res->next) {
        if (!res->fonts.isDictObject()) {
            continue;
        }
        // Built at most once per node, even when several threads look up fonts: the others wait
        // until fontDict is set. The members changed here belong to res, the node being searched,
        // not to the one the search began at.
        std::call_once(res->fontDictOnce, [res] {
            res->fontDict = res->fontDicts
                                ? res->fontDicts->get(res->xref, res->fontsRef, res->fonts.getDictPtr())
                                : std::make_shared<GfxFontDict>(res->xref, res->fontsRef, res->fonts.getDictPtr());
        });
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
    // The cast selects the const overload; without it this method would call itself endlessly.
    return std::as_const(*this).lookupFont(name);
}

Object GfxResources::lookupInChain(Object GfxResources::*subDict, std::string_view name, bool fetch) const
{
    for (const GfxResources *res = this; res; res = res->next) {
        const Object &dict = res->*subDict;
        if (!dict.isDictObject()) {
            continue;
        }
        // With fetch, references are resolved, so one that leads to null lets the search continue
        // outwards. Without it the reference itself is returned and ends the search, whatever it
        // points to.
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
    // A missing name is not reported here; the caller just gets a null object.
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
    // Keyed by reference, not name, so two names for one object share an entry. The cache is that
    // of the node asked, even if an outer node supplied the name. Callers get copies, and the
    // entry stays with the cache.
    if (Object *cached = gStateCache.lookup(ref)) {
        return cached->copy();
    }
    auto fetched = std::make_unique<Object>(xref ? xref->fetch(ref) : Object(objNull));
    // Copied before the put, which moves fetched away and leaves it empty.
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
    // Returns null without a message, unlike lookupPattern, so reporting is left to the caller.
    if (obj.isNullObject()) {
        return nullptr;
    }
    return GfxShading::parse(this, &obj, out, state);
}
