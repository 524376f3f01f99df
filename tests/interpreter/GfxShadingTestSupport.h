#ifndef CORVANE_TESTS_INTERPRETER_GFXSHADINGTESTSUPPORT_H
#define CORVANE_TESTS_INTERPRETER_GFXSHADINGTESTSUPPORT_H

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/GfxColor.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "tests/support/RecordingOutputDev.h"

namespace shadingtest {

// One fill the device got: the points of each subpath (closing points included), the box of all points in the
// space of the path, and the fill colour.
struct RecordedFill
{
    std::vector<int> subpathPoints;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    GfxColor color = {};
};

// A device that fills nothing itself and keeps what every fill looked like.
class FillRecorder : public testsupport::RecordingOutputDev
{
public:
    std::vector<RecordedFill> fills;

    void fill(GfxState *state) override
    {
        RecordingOutputDev::fill(state);
        RecordedFill f;
        f.color = *state->getFillColor();
        const GfxPath *path = state->getPath();
        bool first = true;
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            const GfxSubpath *sub = path->getSubpath(i);
            f.subpathPoints.push_back(sub->getNumPoints());
            for (int j = 0; j < sub->getNumPoints(); ++j) {
                const double x = sub->getX(j), y = sub->getY(j);
                f.xMin = first ? x : std::min(f.xMin, x);
                f.yMin = first ? y : std::min(f.yMin, y);
                f.xMax = first ? x : std::max(f.xMax, x);
                f.yMax = first ? y : std::max(f.yMax, y);
                first = false;
            }
        }
        fills.push_back(std::move(f));
    }
};

} // namespace shadingtest

#endif
