#ifndef CORVANE_BENCH_BENCHCOLORSPACES_H
#define CORVANE_BENCH_BENCHCOLORSPACES_H

// Colour spaces for the benchmarks, parsed from PDF object text with no document around them.

#include <memory>
#include <string>

#include "graphics/GfxColorSpace.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

// The space that `text` describes; null when it describes none.
inline std::unique_ptr<GfxColorSpace> parseSpace(const std::string &text)
{
    XRef xref;
    Parser parser(
        &xref, std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull)), true);
    Object obj = parser.getObj();
    return GfxColorSpace::parse(nullptr, &obj, nullptr, nullptr);
}

#endif
