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

// The n pairs of object number and offset that open the stream, within its first `first` bytes; `source` is
// left where the objects' area begins.
bool readOffsetTable(XRef *xref, Stream *source, Goffset first, std::vector<int> &nums, std::vector<Goffset> &offsets)
{
    // The parser must be gone before the stream closes: its lexer may still hold part of the stream's buffer.
    Parser parser(xref, std::make_unique<EmbedStream>(source, Object(objNull), true, first, false), false);
    for (size_t i = 0; i < nums.size(); ++i) {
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
}

} // namespace

ObjectStreamParser::ObjectStreamParser(XRef *xrefA, int objStrNumA, int recursion) : xref(xrefA), objStrNum(objStrNumA)
{
    ok = parse(recursion);
    if (!ok) {
        nObjects = 0;
        bytes.clear();
        parsed.clear();
        objs.clear();
        objNums.clear();
        offsets.clear();
    }
}

bool ObjectStreamParser::parse(int recursion)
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
    first = firstObj.getIntOrInt64();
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
    nObjects = n;
    objNums.assign(n, 0);
    offsets.assign(n, 0);
    objs.clear();
    objs.resize(n);

    if (keepBytes(s)) {
        s->close();
        MemStream kept(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
        if (!readOffsetTable(xref, &kept, first, objNums, offsets)) {
            return false;
        }
        parsed.assign(n, false);
        unparsed = n;
        return true;
    }

    bytes.clear();
    bytes.shrink_to_fit();
    if (!s->rewind()) {
        return false;
    }
    const bool tableRead = readOffsetTable(xref, s, first, objNums, offsets);
    if (tableRead) {
        parseAll(s);
    }
    s->close();
    return tableRead;
}

bool ObjectStreamParser::keepBytes(Stream *s)
{
    unsigned char chunk[16384];
    int got;
    while ((got = s->fetchChars(sizeof(chunk), chunk)) > 0) {
        if (bytes.size() + static_cast<size_t>(got) > maxKeptBytes) {
            return false;
        }
        bytes.append(reinterpret_cast<const char *>(chunk), static_cast<size_t>(got));
    }
    return true;
}

void ObjectStreamParser::parseAll(Stream *s)
{
    // Offsets count from First, and the first object may lie beyond the end of the offset table.
    skip(s, offsets[0]);
    for (int i = 0; i < nObjects; ++i) {
        const bool last = i == nObjects - 1;
        const Goffset length = last ? 0 : offsets[i + 1] - offsets[i];
        Parser parser(xref, std::make_unique<EmbedStream>(s, Object(objNull), !last, length, false), false);
        objs[i] = parser.getObj(0);
        drain(parser);
    }
}

Object ObjectStreamParser::parseKept(int objIdx) const
{
    // Offsets count from First; an object ends where the next begins, the last at the end of the data.
    const auto size = static_cast<Goffset>(bytes.size());
    const auto at = [&](Goffset offset) { return first > size - offset ? size : first + offset; };
    const Goffset start = at(offsets[objIdx]);
    const Goffset end = objIdx == nObjects - 1 ? size : at(offsets[objIdx + 1]);
    Parser parser(xref, std::make_unique<MemStream>(bytes.data(), start, end - start, Object(objNull)), false);
    return parser.getObj(0);
}

Object ObjectStreamParser::objectAt(int objIdx, int objNum) const
{
    if (objIdx < 0 || objIdx >= nObjects || objNums[objIdx] != objNum) {
        return Object(objNull);
    }
    std::scoped_lock locker(mutex);
    if (!parsed.empty() && !parsed[objIdx]) {
        objs[objIdx] = parseKept(objIdx);
        parsed[objIdx] = true;
        if (--unparsed == 0) {
            std::string().swap(bytes);
        }
    }
    return objs[objIdx].copy();
}
