#ifndef CORVANE_TESTS_SUPPORT_TESTRESOURCES_H
#define CORVANE_TESTS_SUPPORT_TESTRESOURCES_H

// A resource chain and an output device for tests of the graphics layer, which sees the interpreter's
// resources and devices only through GfxResourceLookup and GfxOutputServices: each node of the chain holds one
// ColorSpace dictionary and points to the enclosing node.

#include <string_view>
#include <utility>

#include "graphics/GfxResourceServices.h"
#include "objects/Object.h"

namespace testsupport {

class TestResources : public GfxResourceLookup
{
public:
    // `colorSpaces` is the node's ColorSpace dictionary (anything else counts as none); `next` may be null and
    // must outlive this node.
    explicit TestResources(Object colorSpacesA, const TestResources *nextA = nullptr)
        : colorSpaces(std::move(colorSpacesA)), next(nextA)
    {
    }

    Object lookupColorSpace(std::string_view name) const override
    {
        for (const TestResources *node = this; node; node = node->next) {
            if (node->colorSpaces.isDictObject()) {
                Object obj = node->colorSpaces.dictLookupFetched(name);
                if (!obj.isNullObject()) {
                    return obj;
                }
            }
        }
        return Object(objNull);
    }

private:
    Object colorSpaces;
    const TestResources *next;
};

// An output device as the graphics layer sees one, with the cache of parsed ICC-based spaces every device
// has; it may be reused for several documents and display profiles.
class TestOutputDevice : public GfxOutputServices
{
};

} // namespace testsupport

#endif
