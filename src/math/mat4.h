// 4x4 matrices in GL's layout: column-major, element (row r, column c) at index 4c + r, column 3
// holding the translation, vectors multiplied as columns on the right. Handed to GL untransposed.
#pragma once

#include "math/vec3.h"

struct Mat4 {
    float elements[16] = {};

    float& at(int row, int column) { return elements[4 * column + row]; }
    float at(int row, int column) const { return elements[4 * column + row]; }
};

// 1 on the diagonal, 0 elsewhere.
Mat4 identity();

// a·b: b acts on a vector first, a last.
Mat4 multiply(const Mat4& a, const Mat4& b);

// m·T(v): the translation by v applies before m.
Mat4 translate(const Mat4& m, const Vec3& v);

// m·R(angle, axis): a right-handed turn by angle radians about axis (any non-zero length).
Mat4 rotate(const Mat4& m, float angle, const Vec3& axis);

// Right-handed view from eye towards centre; up need not be unit length.
Mat4 lookAt(const Vec3& eye, const Vec3& centre, const Vec3& up);

// GL projection mapping view depth -near to -1 and -far to +1; fovy in radians.
Mat4 perspective(float fovy, float aspect, float near, float far);
