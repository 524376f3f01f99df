#ifndef CORVANE_OBJECTS_OBJECTSTREAMPARSER_H
#define CORVANE_OBJECTS_OBJECTSTREAMPARSER_H

#include <vector>

#include "objects/Object.h"

class XRef;

// One object stream, parsed completely on construction; the table keeps it for its whole life.
class ObjectStreamParser
{
public:
    // The most objects one stream may hold; more is taken as hostile.
    static constexpr int maxObjects = 1000000;

    ObjectStreamParser(XRef *xref, int objStrNumA, int recursion);

    ObjectStreamParser(const ObjectStreamParser &) = delete;
    ObjectStreamParser &operator=(const ObjectStreamParser &) = delete;

    bool isValid() const { return ok; }
    int getObjStrNum() const { return objStrNum; }
    int getNumObjects() const { return nObjects; }

    // A copy of the object at `objIdx` when that slot holds object `objNum`; null otherwise.
    Object objectAt(int objIdx, int objNum) const;

private:
    bool parse(XRef *xref, int recursion);

    int objStrNum;
    int nObjects = 0;
    std::vector<Object> objs;
    std::vector<int> objNums;
    bool ok = false;
};

#endif
