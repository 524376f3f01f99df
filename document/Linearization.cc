/*
 * Reads the linearization dictionary at the start of a file and hands out its entries as checked
 * numbers. The constructor keeps the dictionary in linDict only if it recognises it; otherwise
 * linDict stays null. The getters look their entry up on each call, mostly through positiveEntry
 * and hintEntry, and use 0 to mean that there is no usable value.
 */
#include "document/Linearization.h"

#include <cstring>
#include <memory>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Array.h"
#include "objects/Parser.h"
#include "objects/Stream.h"

LinearizationParams::LinearizationParams(BaseStream *str)
{
    linDict = Object(objNull);
    if (!str || !str->rewind()) {
        return;
    }
    Parser parser(nullptr, str->makeSubStream(str->getStart(), false, 0, Object(objNull)), false);
    Object obj1 = parser.getObj();
    Object obj2 = parser.getObj();
    Object obj3 = parser.getObj();
    Object obj4 = parser.getObj();
    // The file must open with an indirect object holding a dictionary, such as "12 0 obj <<
    // /Linearized 1 >>". isCmd has to be tested before getCmd is compared.
    if (obj1.isInt() && obj2.isInt() && obj3.isCmd() && strcmp(obj3.getCmd(), "obj") == 0 && obj4.isDictObject()) {
        Object lin = obj4.dictLookupFetched("Linearized");
        if (lin.isNum() && lin.getNumber() > 0) {
            linDict = std::move(obj4);
        }
    }
}

LinearizationParams::~LinearizationParams() = default;

// Without a dictionary the result is 0 and no warning is given. The result is never negative, so
// the getters that return unsigned int convert it without change.
int LinearizationParams::positiveEntry(const char *key, const char *message) const
{
    if (!linDict.isDictObject()) {
        return 0;
    }
    int value = 0;
    if (linDict.getDictPtr()->lookupInt(key, std::nullopt, &value) && value > 0) {
        return value;
    }
    error(errSyntaxWarning, -1, message);
    return 0;
}

// index must be below minLength, which keeps the array access in range. With H as [1200 340],
// index 0 gives 1200, while index 2 with minLength 4 gives 0, silently when quietWhenShort is set.
// A long enough array with a bad value still warns.
int LinearizationParams::hintEntry(int index, int minLength, const char *message, bool quietWhenShort) const
{
    if (!linDict.isDictObject()) {
        return 0;
    }
    Object hints = linDict.dictLookupFetched("H");
    if (hints.isArray() && hints.arrayGetLength() >= minLength) {
        Object value = hints.getArrayItem(index);
        if (value.isInt() && value.getInt() > 0) {
            return value.getInt();
        }
    } else if (quietWhenShort) {
        return 0;
    }
    error(errSyntaxWarning, -1, message);
    return 0;
}

unsigned int LinearizationParams::getLength() const
{
    return positiveEntry("L", "Length in linearization table is invalid");
}

unsigned int LinearizationParams::getPrimaryHintOffset() const
{
    return hintEntry(0, 2, "Hints table offset in linearization table is invalid", false);
}

unsigned int LinearizationParams::getPrimaryHintLength() const
{
    return hintEntry(1, 2, "Hints table length in linearization table is invalid", false);
}

unsigned int LinearizationParams::getSecondaryHintOffset() const
{
    return hintEntry(2, 4, "Second hints table offset in linearization table is invalid", true);
}

unsigned int LinearizationParams::getSecondaryHintLength() const
{
    return hintEntry(3, 4, "Second hints table length in linearization table is invalid", true);
}

int LinearizationParams::getFirstPageObject() const
{
    return positiveEntry("O", "Object number of first page in linearization table is invalid");
}

unsigned int LinearizationParams::getFirstPageEnd() const
{
    return positiveEntry("E", "First page end offset in linearization table is invalid");
}

int LinearizationParams::getNumPages() const
{
    return positiveEntry("N", "Page count in linearization table is invalid");
}

unsigned int LinearizationParams::getMainXRefEntriesOffset() const
{
    return positiveEntry("T", "Main Xref offset in linearization table is invalid");
}

int LinearizationParams::getFirstPageNumber() const
{
    int first = 0;
    if (linDict.isDictObject()) {
        // P is optional: absent means the first page is page 0.
        Object p = linDict.dictLookupFetched("P");
        if (p.isInt()) {
            first = p.getInt();
        } else if (!p.isNullObject()) {
            // Marks a P of the wrong type, so that it fails the range check below and is reported.
            first = -1;
        }
    }
    const int numPages = getNumPages();
    // Pages count from 0 here: with N 10, a P of 9 is accepted and a P of 10 gives 0 with a
    // warning. When getNumPages returns 0, no value passes.
    if (first >= 0 && first < numPages) {
        return first;
    }
    error(errSyntaxWarning, -1, "First page in linearization table is invalid");
    return 0;
}
