/*
 * Checks affine matrices: inversion, and how translate and scale combine with what a matrix
 * already does. Expected matrices are compared exactly, all six numbers at once through values(),
 * and points sent through transform confirm the results a second way.
 */
#include <gtest/gtest.h>

#include <array>

#include "graphics/Matrix.h"

namespace {

std::array<double, 6> values(const Matrix &m)
{
    return {m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]};
}

TEST(Matrix, InvertTo)
{
    struct Case
    {
        Matrix in;
        bool ok;
        std::array<double, 6> expected;
    };
    const Case cases[] = {
        {{{2, 0, 0, 4, 10, 20}}, true, {0.5, 0, 0, 0.25, -5, -5}},
        {{{1, 0, 0, 1, 0, 0}}, true, {1, 0, 0, 1, 0, 0}},
        {{{0, 1, -1, 0, 3, 4}}, true, {0, -1, 1, 0, -4, 3}},
        // Singular: the identity comes out.
        {{{1, 2, 2, 4, 0, 0}}, false, {1, 0, 0, 1, 0, 0}},
        {{{0, 0, 0, 0, 5, 5}}, false, {1, 0, 0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        // Nines appear in no expected result, so a singular input passes only if invertTo really
        // writes the identity.
        Matrix out{{9, 9, 9, 9, 9, 9}};
        EXPECT_EQ(c.in.invertTo(&out), c.ok);
        EXPECT_EQ(values(out), c.expected);
        if (c.ok) {
            // The inverse undoes the matrix.
            double x, y, bx, by;
            c.in.transform(3, -7, &x, &y);
            out.transform(x, y, &bx, &by);
            EXPECT_DOUBLE_EQ(bx, 3);
            EXPECT_DOUBLE_EQ(by, -7);
        }
    }

    // Source and destination are the same object, so invertTo must not read an entry that it has
    // already overwritten.
    Matrix self{{2, 0, 0, 4, 10, 20}};
    EXPECT_TRUE(self.invertTo(&self));
    EXPECT_EQ(values(self), (std::array<double, 6>{0.5, 0, 0, 0.25, -5, -5}));
}

TEST(Matrix, TranslateAndScaleApplyBeforeTheMatrix)
{
    Matrix m{{2, 0, 0, 3, 0, 0}};
    m.translate(1, 1);
    EXPECT_EQ(values(m), (std::array<double, 6>{2, 0, 0, 3, 2, 3}));

    // The offset goes through the quarter turn first: (2, 3) becomes (-3, 2), and added to (5, 6)
    // that gives (2, 8).
    Matrix r{{0, 1, -1, 0, 5, 6}};
    r.translate(2, 3);
    EXPECT_EQ(values(r), (std::array<double, 6>{0, 1, -1, 0, 2, 8}));
    r.scale(2, -1);
    EXPECT_EQ(values(r), (std::array<double, 6>{0, 2, 1, 0, 2, 8}));

    double x, y;
    r.transform(1, 1, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 10);
    // Transforming by the scaled matrix equals scaling the point first.
    Matrix unscaled{{0, 1, -1, 0, 2, 8}};
    double ux, uy;
    unscaled.transform(2, -1, &ux, &uy);
    EXPECT_EQ(x, ux);
    EXPECT_EQ(y, uy);
}

} // namespace
