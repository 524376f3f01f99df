#include "interpreter/Gfx.h"

#include "base/Error.h"
#include "objects/Parser.h"
#include "objects/Stream.h"

// Inline images. Until images are drawn, BI reads past the image so that its data never reach the operator
// parser.

void Gfx::opBeginImage(Object /*args*/[], int /*numArgs*/)
{
    skipInlineImage();
}

void Gfx::skipInlineImage()
{
    Object obj = parser->getObj();
    while (!obj.isEOF() && !(obj.isCmd() && std::string_view(obj.getCmd()) == "ID")) {
        obj = parser->getObj();
    }
    if (obj.isEOF()) {
        error(errSyntaxError, getPos(), "End of file in inline image");
        return;
    }
    // The parser stopped reading right after the single white-space byte that follows ID; the data run up
    // to the first "EI".
    Stream *str = parser->getStream();
    if (!str) {
        return;
    }
    int c1 = str->getChar();
    int c2 = str->getChar();
    while (c2 != EOF && !(c1 == 'E' && c2 == 'I')) {
        c1 = c2;
        c2 = str->getChar();
    }
}

void Gfx::opImageData(Object /*args*/[], int /*numArgs*/)
{
    error(errInternal, getPos(), "Got 'ID' operator");
}

void Gfx::opEndImage(Object /*args*/[], int /*numArgs*/)
{
    error(errInternal, getPos(), "Got 'EI' operator");
}
