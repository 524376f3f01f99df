#ifndef CORVANE_GRAPHICS_GFXRESOURCESERVICES_H
#define CORVANE_GRAPHICS_GFXRESOURCESERVICES_H

// What colour-space, pattern and shading parsing need of the content-stream interpreter, which sits above this
// layer: the interpreter's resource chain (GfxResources) and its output devices (OutputDev) derive from these
// classes, and the parsers take them as pointers, so callers hand in a GfxResources* or OutputDev* unchanged.

#include <string_view>

#include "graphics/GfxICCBasedColorSpace.h"
#include "objects/Object.h"

// One node of the chain of resource dictionaries, searched from this node outward.
class GfxResourceLookup
{
public:
    virtual ~GfxResourceLookup() = default;

    // The first value that is not null for `name` in the ColorSpace dictionaries along the chain, references
    // resolved; a null object when no node has the name. Reports nothing.
    virtual Object lookupColorSpace(std::string_view name) const = 0;

protected:
    GfxResourceLookup() = default;
    GfxResourceLookup(const GfxResourceLookup &) = default;
    GfxResourceLookup &operator=(const GfxResourceLookup &) = default;
};

// The output device a parse is made for. Parsers hand it on unchanged to nested colour-space parsing; what a
// parser keeps per device is reached through it.
class GfxOutputServices
{
public:
    virtual ~GfxOutputServices() = default;

    // The device's cache of parsed ICC-based colour spaces, which ICC-based parsing reads and fills whenever it
    // is given this device. It lives as long as the device and has no lock: one device serves one interpreter
    // at a time.
    GfxICCSpaceCache *getIccColorSpaceCache() { return &iccSpaceCache; }

protected:
    GfxOutputServices() = default;
    GfxOutputServices(const GfxOutputServices &) = delete;
    GfxOutputServices &operator=(const GfxOutputServices &) = delete;

private:
    GfxICCSpaceCache iccSpaceCache;
};

#endif
