/*
 * Inverts an affine matrix, or puts a translation or scaling in front of it, working on its six
 * numbers in place.
 */
#include "graphics/Matrix.h"

bool Matrix::invertTo(Matrix *other) const
{
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0) {
        *other = Matrix{{1, 0, 0, 1, 0, 0}};
        return false;
    }
    const double i = 1 / det;
    // Built apart so that a matrix may be inverted into itself.
    const Matrix inverse{
        {m[3] * i, -m[1] * i, -m[2] * i, m[0] * i, (m[2] * m[5] - m[3] * m[4]) * i, (m[1] * m[4] - m[0] * m[5]) * i}};
    *other = inverse;
    return true;
}

void Matrix::translate(double tx, double ty)
{
    // The offset passes through the linear part first: under a scale of 2, tx = 3 adds 6 to m[4].
    m[4] += tx * m[0] + ty * m[2];
    m[5] += tx * m[1] + ty * m[3];
}

void Matrix::scale(double sx, double sy)
{
    m[0] *= sx;
    m[1] *= sx;
    m[2] *= sy;
    m[3] *= sy;
}
