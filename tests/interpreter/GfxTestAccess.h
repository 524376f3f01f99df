#ifndef CORVANE_TESTS_INTERPRETER_GFXTESTACCESS_H
#define CORVANE_TESTS_INTERPRETER_GFXTESTACCESS_H

#include "interpreter/Gfx.h"

// What the tests reach of an interpreter beyond its public interface: the page's work budget and nested
// displays the way the form and glyph code runs them.
class GfxTestAccess
{
public:
    static GfxPageBudget &budget(Gfx &gfx) { return *gfx.budget; }
    static int displayDepth(const Gfx &gfx) { return gfx.displayDepth; }
    static int updateLevel(const Gfx &gfx) { return gfx.updateLevel; }
    static int stackHeight(const Gfx &gfx) { return gfx.stackHeight; }
    // What a hidden optional-content section sets while it is open.
    static void setOptionalContentVisible(Gfx &gfx, bool visible) { gfx.ocState = visible; }
    static const double *baseMatrix(const Gfx &gfx) { return gfx.baseMatrix; }

    // What the image operators do for an image mask whose fill is a pattern.
    static void patternImageMask(Gfx &gfx, Object *ref, Stream *str, int width, int height, bool invert, bool inlineImg)
    {
        gfx.doPatternImageMask(ref, str, width, height, invert, inlineImg);
    }

    // Runs content one nesting level deeper.
    static void displayNested(Gfx &gfx, Object *content, Gfx::DisplayType type = Gfx::DisplayType::form)
    {
        ++gfx.displayDepth;
        gfx.display(content, type);
        --gfx.displayDepth;
    }
};

#endif
