#ifndef CORVANE_INTERPRETER_GFXRESOURCES_H
#define CORVANE_INTERPRETER_GFXRESOURCES_H

// One node of the chain of resource dictionaries that names in a content stream resolve through. Nested
// content (forms, glyph procedures, patterns, annotation appearances) pushes a node of its own whose names
// hide those of the enclosing content; every lookup searches from the node it is asked on outward. The
// interpreter owns the chain; a node never owns the node it encloses.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "graphics/GfxResourceServices.h"
#include "graphics/LruCache.h"
#include "objects/Object.h"

class Dict;
class GfxDocFonts;
class GfxFont;
class GfxFontDict;
class GfxPattern;
class GfxShading;
class GfxState;
class OutputDev;
class XRef;

// The fonts of the Font dictionaries that one page's interpreters meet, each dictionary's built once. Pattern
// cells and glyph procedures push a resource node for every cell and glyph drawn, and each new node would
// otherwise build its fonts again: a glyph that fills with a pattern of small cells showing text does that tens
// of thousands of times. A dictionary is known by its reference or, when it is written out directly, by its
// entries as long as each refers to a font object; one of direct fonts is built for its node alone. The fonts
// themselves come from the document's, when there is one, so that pages and displays do not build them again.
class GfxFontDictCache
{
public:
    explicit GfxFontDictCache(GfxDocFonts *docFontsA = nullptr);
    ~GfxFontDictCache();
    GfxFontDictCache(const GfxFontDictCache &) = delete;
    GfxFontDictCache &operator=(const GfxFontDictCache &) = delete;

    // The fonts of fontDict (stored under fontDictRef, or the invalid reference), built through xref.
    std::shared_ptr<GfxFontDict> get(XRef *xref, Ref fontDictRef, const Dict *fontDict);

private:
    // A page names a handful of Font dictionaries; the least recently used one beyond these is rebuilt when met
    // again.
    static constexpr int capacity = 32;
    static std::string keyOf(Ref fontDictRef, const Dict *fontDict);
    LruCache<std::string, std::shared_ptr<GfxFontDict>> dicts;
    GfxDocFonts *docFonts;
};

class GfxResources : public GfxResourceLookup
{
public:
    // resDict may be null: such a node answers every lookup from the nodes it encloses in. fontDicts, when
    // given, is where the node's fonts come from; null takes that of the enclosing node, if any.
    GfxResources(XRef *xrefA, Dict *resDict, GfxResources *nextA, GfxFontDictCache *fontDictsA = nullptr);
    ~GfxResources() override;
    GfxResources(const GfxResources &) = delete;
    GfxResources &operator=(const GfxResources &) = delete;

    // The font of a resource name, or null after a message. Each node builds the fonts of its Font
    // dictionary once, on its first font lookup, and shares them.
    std::shared_ptr<GfxFont> lookupFont(std::string_view name);
    std::shared_ptr<GfxFont> lookupFont(std::string_view name) const;

    // Each returns a null object when no node has the name. The messages name it, except for colour spaces
    // (a missing name is then a colour-space family name the caller parses itself).
    Object lookupXObject(std::string_view name) const;
    Object lookupXObjectNF(std::string_view name) const;
    // reportMissing false: a missing name is no fault to the caller and goes without a message.
    Object lookupMarkedContentNF(std::string_view name, bool reportMissing = true) const;
    Object lookupColorSpace(std::string_view name) const override;
    // The graphics-state parameter dictionary, fetched once per node while it stays among the most recently
    // used ones.
    Object lookupGState(std::string_view name);
    Object lookupGStateNF(std::string_view name) const;
    // The pattern or shading of a name, parsed for the device and state; null when no node has the name (a
    // missing pattern is reported, a missing shading not) or it does not parse.
    std::unique_ptr<GfxPattern> lookupPattern(std::string_view name, OutputDev *out, GfxState *state);
    std::unique_ptr<GfxShading> lookupShading(std::string_view name, OutputDev *out, GfxState *state);

    GfxResources *getNext() const { return next; }

private:
    // The graphics-state dictionaries a node keeps fetched: pages switch between a few of them constantly.
    static constexpr int gStateCacheSize = 2;

    // The first entry of `name` in the chosen sub-dictionary of a node, along the chain outward: resolved or
    // as stored. Null when no node has it.
    Object lookupInChain(Object GfxResources::*subDict, std::string_view name, bool fetch) const;
    // The same, reporting a missing name with the message format `missing`.
    Object lookupReported(Object GfxResources::*subDict, std::string_view name, bool fetch, const char *missing) const;

    Ref fontsRef;
    // Built (or taken from fontDicts) on the first font lookup in this node; a lookup on a constant node may
    // build it too. Nodes shared between threads (a form's default resources, drawn by widgets of several
    // pages) build it once for all of them.
    mutable std::once_flag fontDictOnce;
    mutable std::shared_ptr<GfxFontDict> fontDict;
    GfxFontDictCache *fontDicts;
    Object fonts;
    Object xObjDict;
    Object colorSpaceDict;
    Object patternDict;
    Object shadingDict;
    Object gStateDict;
    LruCache<Ref, Object> gStateCache;
    XRef *xref;
    Object propertiesDict;
    GfxResources *next;
};

#endif
