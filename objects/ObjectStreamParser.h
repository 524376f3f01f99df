#ifndef CORVANE_OBJECTS_OBJECTSTREAMPARSER_H
#define CORVANE_OBJECTS_OBJECTSTREAMPARSER_H

#include <mutex>
#include <string>
#include <vector>

#include "base/gtypes.h"
#include "objects/Object.h"

class Stream;
class XRef;

// One object stream. Its decoded bytes are kept and each object is parsed on its first request: a page's
// first fetch into a stream of a few hundred objects then costs one object, not all of them. The table keeps
// it for its whole life, and copies of the table share it.
class ObjectStreamParser
{
public:
    // The most objects one stream may hold; more is taken as hostile.
    static constexpr int maxObjects = 1000000;
    // Decoded data beyond this are not kept: such a stream is parsed whole on construction instead, so that
    // a small stream that inflates enormously costs no more memory than the objects it holds.
    static constexpr size_t maxKeptBytes = 64u << 20;

    ObjectStreamParser(XRef *xref, int objStrNumA, int recursion);

    ObjectStreamParser(const ObjectStreamParser &) = delete;
    ObjectStreamParser &operator=(const ObjectStreamParser &) = delete;

    bool isValid() const { return ok; }
    int getObjStrNum() const { return objStrNum; }
    int getNumObjects() const { return nObjects; }

    // A copy of the object at `objIdx` when that slot holds object `objNum`; null otherwise. Safe from several
    // threads, including those fetching through different copies of the table.
    Object objectAt(int objIdx, int objNum) const;

private:
    bool parse(int recursion);
    // Reads the whole decoded stream into `bytes`; false when it would exceed maxKeptBytes.
    bool keepBytes(Stream *s);
    void parseAll(Stream *s);
    // Object objIdx from the kept bytes; the caller holds `mutex`.
    Object parseKept(int objIdx) const;

    // The table that made this parser: the objects it parses belong to it, whichever copy asks first.
    XRef *xref;
    int objStrNum;
    int nObjects = 0;
    Goffset first = 0;
    std::vector<int> objNums;
    std::vector<Goffset> offsets;
    bool ok = false;

    mutable std::mutex mutex;
    mutable std::string bytes;
    // Objects not yet parsed, counted so that the bytes go once every object has been parsed.
    mutable int unparsed = 0;
    mutable std::vector<bool> parsed;
    mutable std::vector<Object> objs;
};

#endif
