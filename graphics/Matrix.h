#ifndef CORVANE_GRAPHICS_MATRIX_H
#define CORVANE_GRAPHICS_MATRIX_H

// An affine matrix in the PDF convention: m = a, b, c, d, e, f maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix
{
    double m[6];

    // Writes the inverse to `other`; a singular matrix (determinant exactly 0) writes the identity and returns
    // false.
    bool invertTo(Matrix *other) const;
    // Both apply the translation or scaling before the matrix.
    void translate(double tx, double ty);
    void scale(double sx, double sy);

    void transform(double x, double y, double *tx, double *ty) const
    {
        *tx = m[0] * x + m[2] * y + m[4];
        *ty = m[1] * x + m[3] * y + m[5];
    }
};

#endif
