#include "interpreter/Gfx.h"

#include <cstdio>
#include <string_view>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"

// Marked content and compatibility sections. Sections tagged OC hide their content when their group or
// membership dictionary is off, Span sections may carry a replacement text, and every section and marked
// point reaches the device. BX and EX silence unknown operators between them.

//------------------------------------------------------------------------
// The marked-content stack
//------------------------------------------------------------------------

void Gfx::pushMarkedContent()
{
    pushMarkedContentEntry({MarkedContentKind::other, false});
}

void Gfx::pushMarkedContentEntry(MarkedContentEntry entry)
{
    if (entry.hidden) {
        // A hidden form run for a device that counts characters hides its content without a section; a
        // section closing inside it must leave its content hidden.
        if (hiddenSections == 0) {
            hiddenOutsideSections = !ocState;
        }
        ++hiddenSections;
        ocState = false;
    }
    mcStack.push_back(entry);
}

void Gfx::popMarkedContent()
{
    if (mcStack.empty()) {
        return;
    }
    const MarkedContentEntry entry = mcStack.back();
    mcStack.pop_back();
    if (entry.hidden && --hiddenSections == 0) {
        ocState = !hiddenOutsideSections;
    }
}

//------------------------------------------------------------------------
// Operators
//------------------------------------------------------------------------

void Gfx::opBeginMarkedContent(Object args[], int numArgs)
{
    MarkedContentEntry entry{MarkedContentKind::other, false};
    const bool hasProps = numArgs == 2;
    const std::string_view tag = args[0].getNameString();
    const OCGs *ocgs = catalog ? catalog->getOptionalContent() : nullptr;
    const bool optionalContent = ocgs && tag == "OC";
    // A property list given by name is looked up once: as stored for the optional-content test, resolved for
    // the Span test and the device. Only those tests need the entry; for the device a missing one is no fault.
    Object storedProps;
    Object namedProps;
    if (hasProps && args[1].isName()) {
        storedProps = res->lookupMarkedContentNF(args[1].getNameString(), optionalContent || tag == "Span");
        namedProps = storedProps.fetch(xref);
    }
    const Object *props = hasProps ? (args[1].isName() ? &namedProps : &args[1]) : nullptr;

    if (optionalContent) {
        beginOptionalContent(entry, *ocgs, hasProps ? &args[1] : nullptr, storedProps);
    } else if (props && tag == "Span") {
        beginSpanActualText(entry, *props);
    }

    if (printCommands) {
        printf("  marked content: %s ", args[0].getName());
        if (hasProps) {
            args[1].print(stdout);
        }
        printf("\n");
        fflush(stdout);
    }

    pushMarkedContentEntry(entry);
    // Every section that opens is told, a named one with its resolved properties, so that devices keeping a
    // stack of sections see each end matched by a beginning.
    out->beginMarkedContent(args[0].getName(), props && props->isDictObject() ? props->getDictPtr() : nullptr);
}

void Gfx::beginOptionalContent(MarkedContentEntry &entry, const OCGs &ocgs, const Object *operand,
                               const Object &storedProps)
{
    if (!operand) {
        error(errSyntaxError, getPos(), "insufficient arguments for Marked Content");
        return;
    }
    if (!operand->isName()) {
        error(errSyntaxError, getPos(), "Unexpected MC Type: {0:d}", static_cast<int>(operand->getType()));
        return;
    }
    entry.kind = MarkedContentKind::optionalContent;
    if (storedProps.isNullObject()) {
        error(errSyntaxError, getPos(), "DID NOT find {0:r}", &operand->getNameString());
        return;
    }
    entry.hidden = !ocgs.optContentIsVisible(storedProps);
}

void Gfx::beginSpanActualText(MarkedContentEntry &entry, const Object &props)
{
    if (!props.isDictObject()) {
        return;
    }
    const Object actualText = props.getDictPtr()->lookup("ActualText");
    if (actualText.isString()) {
        out->beginActualText(state, actualText.getString());
        entry.kind = MarkedContentKind::actualText;
    }
}

void Gfx::opEndMarkedContent(Object /*args*/[], int /*numArgs*/)
{
    if (mcStack.empty()) {
        error(errSyntaxWarning, getPos(), "Mismatched EMC operator");
        return;
    }
    const bool actualText = mcStack.back().kind == MarkedContentKind::actualText;
    popMarkedContent();
    if (actualText) {
        out->endActualText(state);
    }
    out->endMarkedContent(state);
}

void Gfx::opMarkPoint(Object args[], int numArgs)
{
    if (printCommands) {
        printf("  mark point: %s ", args[0].getName());
        if (numArgs == 2) {
            args[1].print(stdout);
        }
        printf("\n");
        fflush(stdout);
    }
    if (numArgs == 2 && args[1].isDictObject()) {
        out->markPoint(args[0].getName(), args[1].getDictPtr());
    } else {
        out->markPoint(args[0].getName());
    }
}

void Gfx::opBeginIgnoreUndef(Object /*args*/[], int /*numArgs*/)
{
    ++ignoreUndef;
}

void Gfx::opEndIgnoreUndef(Object /*args*/[], int /*numArgs*/)
{
    if (ignoreUndef > 0) {
        --ignoreUndef;
    }
}
