/*
 * Reads groups of eight numbers into quadrilaterals, all or none.
 */
#include "annotations/AnnotQuadrilaterals.h"

#include "base/Error.h"
#include "objects/Array.h"

AnnotQuadrilaterals::AnnotQuadrilaterals(const Array &array)
{
    const int length = array.getLength();
    if (length == 0 || length % 8 != 0) {
        return;
    }
    const int count = length / 8;
    auto quads = std::make_unique<AnnotQuadrilateral[]>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        double q[8];
        for (int j = 0; j < 8; ++j) {
            // With i = 1 and j = 2 this is entry 10, the x2 of the second quadrilateral.
            const Object entry = array.get(i * 8 + j);
            if (!entry.isNum()) {
                error(errSyntaxError, -1, "Invalid QuadPoint in annot");
                return;
            }
            q[j] = entry.getNumber();
        }
        quads[i] = AnnotQuadrilateral(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    }
    quadrilaterals = std::move(quads);
    quadrilateralsLength = count;
}

// The length tests the member, not the emptied parameter, and so relies on quadrilaterals being
// declared first. A null array forces the length to 0, which makes valid refuse every index.
AnnotQuadrilaterals::AnnotQuadrilaterals(std::unique_ptr<AnnotQuadrilateral[]> &&quads, int count)
    : quadrilaterals(std::move(quads)), quadrilateralsLength(quadrilaterals ? count : 0)
{
}
