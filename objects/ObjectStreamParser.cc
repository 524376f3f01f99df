#include "objects/ObjectStreamParser.h"

#include <algorithm>
#include <memory>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// The parser reads ahead, partly in place in the stream's buffer; what it left unread in its window is
// skipped so that the next object starts at its own offset. Asking the parser for its stream settles what its
// lexer took in place; none is left once the lexer has read to the end.
void drain(const Parser &parser)
{
    Stream *s = parser.getStream();
    if (!s) {
        return;
    }
    unsigned char scratch[4096];
    while (s->fetchChars(sizeof(scratch), scratch) > 0) {
    }
}

// Drops n bytes (fewer when the data end first).
void skip(Stream *s, Goffset n)
{
    unsigned char scratch[4096];
    while (n > 0) {
        const int got = s->fetchChars(static_cast<int>(std::min<Goffset>(n, sizeof(scratch))), scratch);
        if (got <= 0) {
            return;
        }
        n -= got;
    }
}

} // namespace

ObjectStreamParser::ObjectStreamParser(XRef *xref, int objStrNumA, int recursion) : objStrNum(objStrNumA)
{
    ok = parse(xref, recursion);
    if (!ok) {
        objs.clear();
        objNums.clear();
    }
}

bool ObjectStreamParser::parse(XRef *xref, int recursion)
{
    Object objStr = xref->fetch(objStrNum, 0, recursion);
    if (!objStr.isStream()) {
        return false;
    }
    Stream *s = objStr.getStream();

    Object nObj = s->getDict()->lookup("N", recursion);
    if (!nObj.isInt() || nObj.getInt() <= 0) {
        return false;
    }
    const int n = nObj.getInt();

    Object firstObj = s->getDict()->lookup("First", recursion);
    if (!(firstObj.isInt() || firstObj.isInt64())) {
        return false;
    }
    const Goffset first = firstObj.getIntOrInt64();
    if (first < 0) {
        return false;
    }

    if (n > maxObjects) {
        error(errSyntaxError, -1, "Too many objects in an object stream");
        return false;
    }

    if (!s->rewind()) {
        return false;
    }

    std::vector<int> nums(n);
    std::vector<Goffset> offsets(n);

    // The parser must be gone before the stream closes: its lexer may still hold part of the stream's buffer.
    const bool tableRead = [&] {
        Parser parser(xref, std::make_unique<EmbedStream>(s, Object(objNull), true, first, false), false);
        for (int i = 0; i < n; ++i) {
            Object num = parser.getObj(0);
            Object off = parser.getObj(0);
            if (!num.isInt() || !(off.isInt() || off.isInt64())) {
                return false;
            }
            nums[i] = num.getInt();
            offsets[i] = off.getIntOrInt64();
            if (nums[i] < 0 || offsets[i] < 0 || (i > 0 && offsets[i] < offsets[i - 1])) {
                return false;
            }
        }
        drain(parser);
        return true;
    }();
    if (!tableRead) {
        s->close();
        return false;
    }

    // Offsets count from First, and the first object may lie beyond the end of the offset table.
    skip(s, offsets[0]);

    std::vector<Object> parsed(n);
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const Goffset length = last ? 0 : offsets[i + 1] - offsets[i];
        Parser parser(xref, std::make_unique<EmbedStream>(s, Object(objNull), !last, length, false), false);
        parsed[i] = parser.getObj(0);
        drain(parser);
    }
    s->close();

    nObjects = n;
    objs = std::move(parsed);
    objNums = std::move(nums);
    return true;
}

Object ObjectStreamParser::objectAt(int objIdx, int objNum) const
{
    if (objIdx < 0 || objIdx >= nObjects || objNums[objIdx] != objNum) {
        return Object(objNull);
    }
    return objs[objIdx].copy();
}
