#ifndef CORVANE_FONTFILES_FONTFILEWRITER_H
#define CORVANE_FONTFILES_FONTFILEWRITER_H

#include <string>
#include <string_view>

#include "base/GooString.h"
#include "fontfiles/FoFiBase.h"

// The sink of a font-program converter, and a formatter that reuses one buffer for the lines it writes: the
// converters write thousands of short lines, and a string per line would cost an allocation each.
class FontFileWriter
{
public:
    FontFileWriter(FontFileOutputFunc outputFuncA, void *outputStreamA)
        : outputFunc(outputFuncA), outputStream(outputStreamA)
    {
    }
    void operator()(std::string_view s) const { outputFunc(outputStream, s); }
    void fmt(const char *format, auto... args)
    {
        scratch.clear();
        GooString::appendf(scratch, format, args...);
        outputFunc(outputStream, scratch);
    }

private:
    FontFileOutputFunc outputFunc;
    void *outputStream;
    std::string scratch;
};

#endif
